// What the chooser dialog offers from a folder: its sub-folders, then the
// files the type list and the filter let through, by name.
#include "chooser/folder_listing.h"

#include <gtest/gtest.h>
#include <lumora/chooser.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace {

namespace chooser = lumora::platform::chooser;

// Lists what a graphics file filter would: names ending in .jpg or .png,
// in any case.
lumora::Boolean HideAllButImages(const lumora::ChooserFileInfo* info) {
  std::string name(reinterpret_cast<const char*>(info->file.name + 1), info->file.name[0]);
  for (char& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
  const auto endsWith = [&](const std::string& end) {
    return name.size() >= end.size() &&
           name.compare(name.size() - end.size(), end.size(), end) == 0;
  };
  return endsWith(".jpg") || endsWith(".png") ? 0 : 1;
}

const lumora::OSType kJpeg[] = {lumora::FourCharCode("JPEG")};

std::vector<std::string> Names(const chooser::FolderListing& listing) {
  std::vector<std::string> names;
  for (const auto& e : listing.entries) names.push_back(e.folder ? e.name + "/" : e.name);
  return names;
}

class FolderListing : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"b.png", "a.JPG", "notes.txt", ".hidden.jpg", "zz.jpg"})
      std::ofstream(dir_ / name) << "x";
    std::filesystem::create_directory(dir_ / "sub");
    std::filesystem::create_directory(dir_ / "Album");
    std::filesystem::create_directory(dir_ / ".cache");
  }
  testing_support::TempDir dir_;
};

TEST_F(FolderListing, FoldersFirstThenTheFilesTheRuleLets) {
  struct Case {
    const char* what;
    chooser::ListingRule rule;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"no filter", {}, {"Album/", "sub/", "a.JPG", "b.png", "notes.txt", "zz.jpg"}},
      {"images only",
       {&HideAllButImages, -1, nullptr},
       {"Album/", "sub/", "a.JPG", "b.png", "zz.jpg"}},
      // No file here carries a type: a list of types lets none through, and
      // folders stay.
      {"a type list", {nullptr, 1, kJpeg}, {"Album/", "sub/"}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Names(chooser::ListFolder(dir_.path(), c.rule)), c.expected) << c.what;
}

TEST_F(FolderListing, AFolderThatCannotBeReadListsNothing) {
  const chooser::FolderListing listing = chooser::ListFolder(dir_.path() / "missing", {});
  EXPECT_FALSE(listing.readable);
  EXPECT_TRUE(listing.entries.empty());
}

TEST_F(FolderListing, ALongFolderIsCutAtTheLimit) {
  const auto many = dir_.path() / "many";
  std::filesystem::create_directory(many);
  for (std::size_t i = 0; i < chooser::kMaxListedEntries + 3; ++i)
    std::ofstream(many / ("f" + std::to_string(i))) << "";
  const chooser::FolderListing listing = chooser::ListFolder(many, {});
  EXPECT_EQ(listing.entries.size(), chooser::kMaxListedEntries);
  EXPECT_EQ(listing.leftOut, 3u);
}

}  // namespace
