/*
 * Reads a folder in one pass, sorting its entries into sub-folders and files, then joins the two
 * lists and cuts the result to the limit. A file must yield a FileSpec and pass
 * ListingRule::Lists, while folders bypass the rule.
 */
#include "chooser/folder_listing.h"

#include <algorithm>
#include <system_error>

#include "files/file_table.h"

namespace lumora::platform::chooser {

FolderListing ListFolder(const std::filesystem::path& folder, const ListingRule& rule) {
  namespace fs = std::filesystem;
  FolderListing listing;
  std::vector<FolderEntry> folders, files;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) {
    listing.readable = false;
    return listing;
  }
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    // The limit counts bytes, so a name with accented letters reaches it in fewer characters.
    if (name.empty() || name[0] == '.' || name.size() > 255) continue;
    std::error_code kindError;
    const fs::file_status status = it->status(kindError);  // through symbolic links
    if (kindError) continue;
    if (fs::is_directory(status)) {
      folders.push_back({name, true});
    } else if (fs::is_regular_file(status)) {
      const auto spec = platform::files::SpecForPath(it->path().string());
      if (spec && rule.Lists(*spec)) files.push_back({name, false});
    }
  }
  // Compares bytes, so "Zoo" comes before "apple".
  const auto byName = [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; };
  std::sort(folders.begin(), folders.end(), byName);
  std::sort(files.begin(), files.end(), byName);
  listing.entries = std::move(folders);
  listing.entries.insert(listing.entries.end(), files.begin(), files.end());
  // Cutting after the join drops files first: 1500 folders and 700 files leave 500 files, with
  // leftOut at 200.
  if (listing.entries.size() > kMaxListedEntries) {
    listing.leftOut = listing.entries.size() - kMaxListedEntries;
    listing.entries.resize(kMaxListedEntries);
  }
  return listing;
}

}  // namespace lumora::platform::chooser
