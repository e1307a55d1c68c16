// Registers the importers of the five formats: once by file type and once
// per file-name extension (flag kImporterIdentifiesByExtension), and opens the
// right one for a file.
#include <lumora/graphics_import.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include "components/registry.h"
#include "core/ops.h"
#include "files/file_table.h"
#include "importers/graphics_importer.h"

namespace lumora::platform::importers {
namespace {

// The format is a template argument, so each instantiation is a distinct function of the plain
// entry signature and the shared ImporterEntry still learns which format it serves.
template <ImageFormat F>
ComponentResult EntryOf(ComponentParameters* params, Word storage) {
  return ImporterEntry(F, params, storage);
}

ComponentEntry EntryFor(ImageFormat format) {
  switch (format) {
    case ImageFormat::kJpeg:
      return &EntryOf<ImageFormat::kJpeg>;
    case ImageFormat::kPng:
      return &EntryOf<ImageFormat::kPng>;
    case ImageFormat::kBmp:
      return &EntryOf<ImageFormat::kBmp>;
    case ImageFormat::kTiff:
      return &EntryOf<ImageFormat::kTiff>;
    case ImageFormat::kGif:
      return &EntryOf<ImageFormat::kGif>;
  }
  // Reached only by a value outside the enumerators; each named format has returned above.
  return nullptr;
}

// An extension as a subtype: four characters, padded with blanks.
OSType ExtensionCode(const char* ext) {
  // Starting from blanks pads short extensions: "png" becomes 'png ', or 0x706E6720 with the first
  // character in the top byte. Characters after the fourth are dropped.
  char code[4] = {' ', ' ', ' ', ' '};
  for (int i = 0; i < 4 && ext[i]; ++i) code[i] = ext[i];
  // Going through uint8_t keeps a char of 0x80 or more from sign-extending into the higher bytes.
  return (OSType(std::uint8_t(code[0])) << 24) | (OSType(std::uint8_t(code[1])) << 16) |
         (OSType(std::uint8_t(code[2])) << 8) | OSType(std::uint8_t(code[3]));
}

void RegisterImporters() {
  using components::ComponentRecord;
  for (const FormatInfo& info : AllFormats()) {
    ComponentRecord byType;
    byType.description = {kGraphicsImporterType, info.fileType, kPlatformImporterManufacturer, 0,
                          0};
    byType.name = std::string(info.name) + " Image";
    byType.info = std::string("Reads ") + info.name + " image files";
    byType.version = 0x00010000;
    byType.entry = EntryFor(info.format);
    components::RegisterComponent(byType);
    for (const char* ext : info.extensions) {
      // The copy keeps the name, version and entry of the by-type record, so both registrations
      // run the same importer; only the subtype and the flag differ.
      ComponentRecord byExtension = byType;
      byExtension.description.componentSubType = ExtensionCode(ext);
      byExtension.description.componentFlags = kImporterIdentifiesByExtension;
      components::RegisterComponent(byExtension);
    }
  }
}

// Static initialization hands the registrar to the component registry; the comma expression exists
// only to give the constant a value.
const bool kRegistered = (components::AddRegistrar(&RegisterImporters), true);

}  // namespace
}  // namespace lumora::platform::importers

namespace lumora::platform::ops {

using namespace lumora::platform::importers;

// On success the caller owns the opened instance and must close it. After the argument check, any
// failure leaves *out null.
OSErr OpenImporterForFile(const FileSpec* file, ComponentInstance* out) {
  if (!file || !out) return kParamErr;
  *out = nullptr;
  OSErr err = kNoErr;
  std::optional<std::string> path = files::PathOf(*file, &err);
  // A missing path with no error recorded still has to be reported as a failure, hence the
  // fallback to kParamErr.
  if (!path) return err ? err : kParamErr;
  // Files carry no type here: their first bytes say what they are.
  std::vector<std::uint8_t> head;
  if (OSErr readErr = ReadFileHead(*path, 16, &head)) return readErr;
  std::optional<ImageFormat> format = SniffFormat(head.data(), head.size());
  if (!format) return kNoImporterErr;
  // With flags of zero, the extension flag in the last field restricts the search to components
  // that have it clear, that is, to the by-type registrations.
  const ComponentDescription want{kGraphicsImporterType, InfoOf(*format).fileType, 0, 0,
                                  kImporterIdentifiesByExtension};
  Component importer = FindComponentMatching(nullptr, &want);
  if (!importer) return kNoImporterErr;
  ComponentInstance instance = nullptr;
  if (OSErr openErr = OpenComponentInstance(importer, &instance)) return openErr;
  const ComponentResult result =
      components::CallInstance(instance, kSetImporterDataFileSelect, {ToWord(file)});
  // An instance that refused the file is closed here, since the caller never receives it and could
  // not release it.
  if (result != kNoErr) {
    CloseComponentInstance(instance);
    return static_cast<OSErr>(result);
  }
  *out = instance;
  return kNoErr;
}

}  // namespace lumora::platform::ops
