// The loader of component libraries: shared libraries on the component path
// that carry a resource fork with registration records ('thng').
//
// The component path is the folder that holds Lumora.lmx, then the folders
// of LUMORA_COMPONENT_PATH (colon-separated). A library is read and its fork
// checked before it is loaded; one without a valid fork is never loaded.
// Every library or component that is not registered leaves a message saying
// which file and why.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumora::platform::components {

// The platform type of the registration records' platform entries that
// this platform loads.
inline constexpr std::int16_t kHostPlatformType = 4;

struct LibraryComponent {
  ComponentDescription description{};
  std::string name;  // from the record's name resource
  std::string info;  // from its description resource
  std::int32_t version = 0;
  std::uint32_t registrationFlags = 0;
  std::string entryName;  // the exported entry, from the platform entry's 'dlle'
};

struct LibraryScan {
  std::string path;
  std::vector<std::uint8_t> fork;  // empty when the library carries none
  std::vector<LibraryComponent> components;
  std::vector<std::string> messages;
};

// Reads a library file and its registration records without loading it.
LibraryScan ScanLibrary(const std::string& path);

// The folders of the component path, in search order, without repeats.
std::vector<std::string> ComponentSearchFolders();

// Scans the folders, loads the libraries that carry components and
// registers them; the messages are added to ComponentLoadMessages().
void LoadComponentLibraries(const std::vector<std::string>& folders);

const std::vector<std::string>& ComponentLoadMessages();

}  // namespace lumora::platform::components
