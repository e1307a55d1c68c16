#include "exporter/host_string_lists.h"

#include <lumora/movie_export.h>

namespace lumora::platform::exporter {
namespace {

struct HostString {
  OSType type, subType, manufacturer;
  std::int16_t listId, index;
  const char* text;
};

// The short type names the host gives the export components that ask it
// for theirs (the Object Compressor's GetShortTypeString).
constexpr HostString kHostStrings[] = {
    {kMovieExportComponentType, kMovieExportComponentSubType, kHostMovieExporterManufacturer,
     kExportShortTypeStringList, kShortTypeNameIndex, "Lumora Movie"},
    {kMovieExportComponentType, kMovieExportComponentSubType, FourCharCode("vrob"),
     kExportShortTypeStringList, kShortTypeNameIndex, "VR Object Movie"},
};

}  // namespace

const char* HostStringItem(const ComponentDescription& c, std::int16_t listId, std::int16_t index) {
  for (const HostString& s : kHostStrings)
    if (s.type == c.componentType && s.subType == c.componentSubType &&
        s.manufacturer == c.componentManufacturer && s.listId == listId && s.index == index)
      return s.text;
  return nullptr;
}

}  // namespace lumora::platform::exporter
