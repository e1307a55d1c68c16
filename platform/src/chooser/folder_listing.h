// The entries of one folder as the chooser dialog offers them: its
// sub-folders, then the files the listing rule lets through.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "chooser/listing_rule.h"

namespace lumora::platform::chooser {

struct FolderEntry {
  std::string name;
  bool folder = false;
};

struct FolderListing {
  std::vector<FolderEntry> entries;  // folders first, each group sorted by name
  std::size_t leftOut = 0;           // entries past kMaxListedEntries
  bool readable = true;              // false when the folder could not be read
};

// A pop-up holds at most this many entries; the rest can still be typed.
inline constexpr std::size_t kMaxListedEntries = 2000;

// Names starting with '.' are not shown, nor names no FileSpec can hold.
FolderListing ListFolder(const std::filesystem::path& folder, const ListingRule& rule);

}  // namespace lumora::platform::chooser
