/*
 * Decides whether a file may be chosen: Offer checks the disk for a regular file, then asks Lists,
 * which matches the type before running the caller's filter.
 */
#include "chooser/listing_rule.h"

#include <sys/stat.h>

#include "core/ops.h"
#include "files/file_table.h"

namespace lumora::platform::chooser {

bool IsRegularFile(const FileSpec& spec) {
  const auto path = files::PathOf(spec);
  struct stat st {};
  return path && ::stat(path->c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool ListingRule::Lists(const FileSpec& spec) const {
  ChooserFileInfo info{};
  info.file = spec;
  ops::GetFileTypeAndCreator(&spec, &info.fileType, &info.creator);
  // A zero or negative count accepts every type; a positive one without an array lists nothing.
  if (typeCount > 0) {
    if (!types) return false;
    bool known = false;
    for (std::int16_t i = 0; i < typeCount && !known; ++i) known = types[i] == info.fileType;
    if (!known) return false;
  }
  return !(filter && filter(&info));
}

std::int32_t ListingRule::Offer(const FileSpec& spec) const {
  if (!IsRegularFile(spec)) return kChooserMissing;
  return Lists(spec) ? kChooserChose : kChooserHidden;
}

}  // namespace lumora::platform::chooser
