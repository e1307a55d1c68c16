/*
 * Decides whether a file is shown by walking the installed graphics importers and comparing the
 * file with each one, by extension or by type as the importer's flags tell. The first match ends
 * the walk and lists the file. Until then the answer stays at hide, so an importer that is skipped
 * never lists a file.
 */
#include "geometry/graphics_file_filter.h"

#include <lumora/graphics_import.h>

#include <cstring>

#include "host/host_ops.h"

namespace vrx::geometry {
namespace {

// A length-prefixed string; room for a length byte and 255 characters.
struct PascalText {
  std::uint8_t bytes[256] = {};
};

bool IsPadding(std::uint8_t c) {
  return c == ' ' || c == 0;
}

// The importer's extension: its subtype's four characters without trailing
// blanks and zero bytes.
PascalText ExtensionOfSubtype(lumora::OSType subtype) {
  PascalText text;
  std::uint8_t length = 4;
  // The highest byte of the type code is its first character, whatever the byte order of the
  // machine.
  for (int i = 0; i < 4; ++i) text.bytes[1 + i] = std::uint8_t(subtype >> (24 - 8 * i));
  while (length > 0 && IsPadding(text.bytes[length])) --length;
  text.bytes[0] = length;
  return text;
}

// Everything after the first '.' of the name, without trailing blanks and
// zero bytes; false when the name has no '.'.
bool ExtensionOfName(const std::uint8_t* name, PascalText* out) {
  const std::uint8_t length = name[0];
  const void* dot = std::memchr(name + 1, '.', length);
  if (!dot) return false;
  const auto start = static_cast<const std::uint8_t*>(dot) + 1;
  // The first dot counts, not the last: "a.tar.gz" gives the 6 characters "tar.gz", which no
  // four-character subtype can equal. A name that ends in its only dot gives an empty extension.
  std::size_t count = static_cast<std::size_t>(name + 1 + length - start);
  while (count > 0 && IsPadding(start[count - 1])) --count;
  out->bytes[0] = std::uint8_t(count);
  std::memcpy(out->bytes + 1, start, count);
  return true;
}

}  // namespace

bool HideNonGraphicsFile(const std::uint8_t* name, lumora::OSType fileType) {
  static const std::uint8_t kEmpty[1] = {0};
  // A null name then has no extension, while importers that go by file type can still match.
  if (!name) name = kEmpty;
  bool hide = true;
  const lumora::ComponentDescription anyImporter{lumora::kGraphicsImporterType, 0, 0, 0, 0};
  for (lumora::Component importer = host::FindComponentMatching(nullptr, &anyImporter); importer;
       importer = host::FindComponentMatching(importer, &anyImporter)) {
    lumora::ComponentDescription description{};
    if (host::GetComponentDescriptionOf(importer, &description, nullptr, nullptr, nullptr) != 0)
      continue;
    if (description.componentFlags & lumora::kImporterIdentifiesByExtension) {
      const PascalText importerExtension = ExtensionOfSubtype(description.componentSubType);
      PascalText fileExtension;
      if (!ExtensionOfName(name, &fileExtension)) continue;
      hide = !host::EqualPascalStrings(fileExtension.bytes, importerExtension.bytes, false, false);
    } else {
      hide = fileType != description.componentSubType;
    }
    if (!hide) break;
  }
  return hide;
}

lumora::Boolean GraphicsFileFilter(const lumora::ChooserFileInfo* file) {
  // Without a file record there is nothing to judge, so the entry is hidden.
  if (!file) return 1;
  return HideNonGraphicsFile(file->file.name, file->fileType) ? 1 : 0;
}

}  // namespace vrx::geometry
