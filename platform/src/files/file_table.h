// FileSpecs and real paths. The volume reference and directory id of a
// FileSpec name a real directory through a table the platform keeps
// (directory path <-> id, assigned on first use; one volume, reference
// kVolumeRef, for the whole file system). A name is at most 255 bytes and may
// not contain '/' or NUL, nor be "." or "..", so no FileSpec reaches outside
// its directory.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace lumora::platform::files {

inline constexpr std::int16_t kVolumeRef = -1;

// True when the length-prefixed name is acceptable as a file name.
bool IsValidName(const std::uint8_t* name);

// True for the volume references that name our one volume (kVolumeRef, and 0
// for "the default volume").
bool IsOurVolume(std::int16_t vRefNum);

// The directory id for an absolute directory path (assigned on first use),
// or 0 when the path is not an existing directory.
std::int32_t DirectoryIdFor(const std::string& directoryPath);

// The directory path of an id, if the id is known.
std::optional<std::string> DirectoryPathOf(std::int16_t vRefNum, std::int32_t dirId);

// The full path a FileSpec names, or an error code (bad name, unknown
// directory) in `error`.
std::optional<std::string> PathOf(const FileSpec& spec, OSErr* error = nullptr);

// A FileSpec for an absolute or relative path (its directory must exist).
std::optional<FileSpec> SpecForPath(const std::string& path, OSErr* error = nullptr);

// Forgets every id, as a new process would start. For tests of what must
// survive a new table (aliases resolve through their stored path).
void ResetDirectoryTableForTesting();

}  // namespace lumora::platform::files
