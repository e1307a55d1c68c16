// Aliases: records made for FileSpecs resolve back to them, also through a
// new directory table, and damaged records are refused.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "aliases/alias_record.h"
#include "core/ops.h"
#include "files/file_table.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
namespace files = lumora::platform::files;
namespace aliases = lumora::platform::aliases;
namespace fs = std::filesystem;
using lumora::FileSpec;
using lumora::Handle;

namespace {

// The placeholder can equal no real path, so a spec without a path fails a comparison with a
// readable message.
std::string PathOf(const FileSpec& spec) {
  return files::PathOf(spec).value_or("<none>");
}

// The name starts with its length byte, so one more byte than the length is compared: 6 for
// \"f.mov\". What lies behind the name in the array is ignored.
bool SameSpec(const FileSpec& a, const FileSpec& b) {
  return a.vRefNum == b.vRefNum && a.parID == b.parID &&
         std::memcmp(a.name, b.name, std::size_t{a.name[0]} + 1) == 0;
}

class AliasTest : public ::testing::Test {
 protected:
  // A file that does not exist is accepted, since several tests need a spec for a target that is
  // still to be made or already moved.
  FileSpec SpecFor(const fs::path& path) {
    FileSpec spec{};
    const lumora::OSErr err = ops::MakeFileSpecFromPath(path.c_str(), &spec);
    EXPECT_TRUE(err == 0 || err == lumora::kFileNotFoundErr) << err;
    return spec;
  }
  static void Touch(const fs::path& path) { std::ofstream(path) << "x"; }

  testing_support::TempDir tmp_;
};

TEST_F(AliasTest, NewAliasResolvesToTheSameFileSpec) {
  Touch(tmp_.path() / "movie.mov");
  const FileSpec target = SpecFor(tmp_.path() / "movie.mov");
  Handle alias = nullptr;
  ASSERT_EQ(ops::NewAliasForFile(nullptr, &target, &alias), 0);
  FileSpec resolved{};
  // Starts at a value that is neither true nor false, so the 0 expected below must have been
  // written by the call.
  lumora::Boolean changed = 7;
  ASSERT_EQ(ops::ResolveAliasToFileSpec(nullptr, alias, &resolved, &changed), 0);
  EXPECT_TRUE(SameSpec(resolved, target));
  EXPECT_EQ(changed, 0);
  char path[4096];
  ASSERT_EQ(ops::GetAliasTargetPath(alias, path, sizeof path), 0);
  EXPECT_EQ(std::string(path), PathOf(target));
  ops::DisposeHandleBlock(alias);
}

TEST_F(AliasTest, ATargetNotYetMadeResolvesWhileItsFolderExists) {
  const FileSpec target = SpecFor(tmp_.path() / "out.mov");
  Handle ref = nullptr;
  ASSERT_EQ(ops::MakeAliasDataReference(&target, &ref, 1), 0);
  FileSpec resolved{};
  ASSERT_EQ(ops::ResolveAliasToFileSpec(nullptr, ref, &resolved, nullptr), 0);
  EXPECT_TRUE(SameSpec(resolved, target));
  // The data reference handle holds an alias record and nothing before it, so its bytes can be
  // parsed as they are.
  const auto fields = aliases::ParseAliasRecord(reinterpret_cast<std::uint8_t*>(*ref),
                                                ops::GetHandleBlockSize(ref));
  ASSERT_TRUE(fields);
  EXPECT_TRUE(fields->minimal);
  EXPECT_TRUE(fields->relativePath.empty());
  ops::DisposeHandleBlock(ref);

  fs::create_directory(tmp_.path() / "gone");
  const FileSpec inGone = SpecFor(tmp_.path() / "gone" / "f");
  Handle alias = nullptr;
  ASSERT_EQ(ops::NewMinimalAliasForFile(&inGone, &alias), 0);
  // The target was never there, so what changes the answer is the loss of its folder: the same
  // kind of alias resolved above while the folder existed.
  fs::remove(tmp_.path() / "gone");
  EXPECT_EQ(ops::ResolveAliasToFileSpec(nullptr, alias, &resolved, nullptr),
            lumora::kFileNotFoundErr);
  ops::DisposeHandleBlock(alias);
}

// A directory id has meaning only within one table, so a stored id may name the wrong folder
// later. The stored path has to win over it.
TEST_F(AliasTest, ANewDirectoryTableResolvesThroughTheStoredPath) {
  fs::create_directory(tmp_.path() / "media");
  Touch(tmp_.path() / "media" / "clip.mov");
  const FileSpec target = SpecFor(tmp_.path() / "media" / "clip.mov");
  const auto record = aliases::MakeAliasRecord(target);
  ASSERT_FALSE(record.empty());

  // As in another process: the table starts over and the old id now names
  // some other folder.
  files::ResetDirectoryTableForTesting();
  bool taken = false;
  // Registers new folders until one of them gets the id that is stored in the record. From then
  // on, resolving by id alone would lead to that folder, not to \"media\".
  for (int i = 0; i < 1000 && !taken; ++i) {
    const fs::path other = tmp_.path() / ("other" + std::to_string(i));
    fs::create_directory(other);
    taken = files::DirectoryIdFor(other.string()) == target.parID;
  }
  ASSERT_TRUE(taken);

  bool changed = false;
  lumora::OSErr err = 0;
  const auto resolved =
      aliases::ResolveAliasRecord(record.data(), record.size(), nullptr, &changed, &err);
  ASSERT_TRUE(resolved) << err;
  // The expected path is built from the canonical one, because the temporary directory may be
  // reached through a symbolic link.
  EXPECT_EQ(PathOf(*resolved), (fs::canonical(tmp_.path()) / "media" / "clip.mov").string());
  // The braces make a plain copy of each field, as EXPECT_NE would otherwise bind a reference to
  // it.
  EXPECT_NE(std::int32_t{resolved->parID}, std::int32_t{target.parID});
  EXPECT_TRUE(changed);
  EXPECT_EQ(aliases::ResolveAliasPath(record.data(), record.size()), PathOf(*resolved));
}

TEST_F(AliasTest, AnAliasRelativeToAMovieFollowsBothWhenTheyMoveTogether) {
  const fs::path a = tmp_.path() / "a";
  fs::create_directories(a / "media");
  Touch(a / "tour.mov");
  Touch(a / "media" / "node.mov");
  const FileSpec movie = SpecFor(a / "tour.mov");
  const FileSpec media = SpecFor(a / "media" / "node.mov");
  Handle alias = nullptr;
  // Giving the movie as the base makes the record keep the way from the movie to the media file,
  // besides the full path.
  ASSERT_EQ(ops::NewAliasForFile(&movie, &media, &alias), 0);

  fs::rename(a, tmp_.path() / "b");
  const FileSpec movedMovie = SpecFor(tmp_.path() / "b" / "tour.mov");
  FileSpec resolved{};
  lumora::Boolean changed = 0;
  // The full path still leads to \"a\", which is gone, so only the way from the moved movie can
  // find the file. As the target is now elsewhere, changed is set.
  ASSERT_EQ(ops::ResolveAliasToFileSpec(&movedMovie, alias, &resolved, &changed), 0);
  EXPECT_EQ(PathOf(resolved), (fs::canonical(tmp_.path()) / "b" / "media" / "node.mov").string());
  EXPECT_EQ(changed, 1);
  // Without a base only the old full path is left, and nothing exists there any more.
  EXPECT_EQ(ops::ResolveAliasToFileSpec(nullptr, alias, &resolved, &changed),
            lumora::kFileNotFoundErr);
  ops::DisposeHandleBlock(alias);
}

TEST_F(AliasTest, DamagedRecordsAreRefused) {
  const FileSpec target = SpecFor(tmp_.path() / "f.mov");
  const auto good = aliases::MakeAliasRecord(target);
  ASSERT_FALSE(good.empty());
  // Tries every length from 0 to one byte short of the whole, so a cut inside any field has to be
  // noticed.
  for (std::size_t n = 0; n < good.size(); ++n) {
    lumora::OSErr err = 0;
    EXPECT_FALSE(aliases::ResolveAliasRecord(good.data(), n, &err)) << "prefix " << n;
    EXPECT_EQ(err, lumora::kInvalidDataRefErr);
  }
  struct Damage {
    const char* what;
    std::size_t offset;
    std::uint8_t value;
  };
  // The name is a length byte followed by its characters. For \"f.mov\" the length at 18 is 5, the
  // characters fill 19 to 23, and the path's length field starts at 24.
  const std::size_t nameAt = 18;
  const std::size_t pathAt = nameAt + 1 + good[nameAt];
  // Each entry changes a single byte. The last offset is counted from the end, because the length
  // of the path depends on the temporary directory.
  const Damage damages[] = {
      {"signature", 0, 'x'},
      {"version", 5, 9},
      {"size beyond the data", 8, 0x7F},
      {"name length of zero", nameAt, 0},
      {"name holding a slash", nameAt + 1, '/'},
      {"path length beyond the record", pathAt, 0x7F},
      {"path not ending in the name", good.size() - 5, 'Z'},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.what);
    // Each case starts from a fresh copy, so only one byte is wrong at a time.
    auto bad = good;
    bad[d.offset] = d.value;
    lumora::OSErr err = 0;
    EXPECT_FALSE(aliases::ResolveAliasRecord(bad.data(), bad.size(), &err));
    EXPECT_EQ(err, lumora::kInvalidDataRefErr);
  }
}

TEST_F(AliasTest, OperationsRefuseBadArguments) {
  FileSpec resolved{};
  Handle alias = nullptr;
  EXPECT_EQ(ops::NewAliasForFile(nullptr, nullptr, &alias), lumora::kParamErr);
  // Starts from a valid spec, so that after the change to the name \"..\" with length 2 the name
  // is the only thing wrong.
  FileSpec badName = SpecFor(tmp_.path() / "x");
  badName.name[0] = 2;
  badName.name[1] = '.';
  badName.name[2] = '.';
  EXPECT_EQ(ops::NewAliasForFile(nullptr, &badName, &alias), lumora::kBadNameErr);
  // Neither failed call may leave a handle behind for the caller to dispose.
  EXPECT_EQ(alias, nullptr);
  EXPECT_EQ(ops::ResolveAliasToFileSpec(nullptr, nullptr, &resolved, nullptr), lumora::kParamErr);
  // Sixteen zero bytes read as a handle give a null block pointer, which is reported differently
  // from a handle that is itself null.
  char notAHandle[16] = {};
  EXPECT_EQ(ops::ResolveAliasToFileSpec(nullptr, reinterpret_cast<Handle>(notAHandle), &resolved,
                                        nullptr),
            lumora::kNilHandleErr);
  // A proper block this time, but its cleared contents are no alias record, so the refusal comes
  // from reading the data.
  Handle junk = ops::NewClearedHandleBlock(40);
  EXPECT_EQ(ops::ResolveAliasToFileSpec(nullptr, junk, &resolved, nullptr),
            lumora::kInvalidDataRefErr);
  ops::DisposeHandleBlock(junk);
}

}  // namespace
