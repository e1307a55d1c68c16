// Files by FileSpec: names, the directory table, data forks and their marks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <lumora/result_codes.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "core/faults.h"
#include "core/ops.h"
#include "files/file_table.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
namespace files = lumora::platform::files;
namespace fs = std::filesystem;
using lumora::FileSpec;
using lumora::FourCharCode;
using lumora::OSErr;

namespace {

// A length byte followed by the characters, with no terminator: "a/b" becomes 3, 'a', '/', 'b'.
// The text may have at most 255 characters, the most that one byte can count.
std::vector<std::uint8_t> Pascal(const std::string& text) {
  std::vector<std::uint8_t> p(1 + text.size());
  p[0] = static_cast<std::uint8_t>(text.size());
  std::memcpy(p.data() + 1, text.data(), text.size());
  return p;
}

// Names of one level only, without "." and "..", which the iterator skips. As a set, the result
// does not depend on the order in which the file system lists them.
std::set<std::string> Listing(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
  return names;
}

// Replaces what the file held. The stream is a temporary, so it is flushed and closed by the end
// of the statement and the bytes are there for the next call.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A folder "dir" inside a folder "parent" inside a fresh temporary folder:
// anything that escaped "dir" would show in the listings of the other two.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    parent_ = tmp_.path() / "parent";
    dir_ = parent_ / "dir";
    fs::create_directories(dir_);
    dirId_ = files::DirectoryIdFor(dir_.string());
    // 0 is the answer for a path that is no directory. Every FileSpec of these tests is built on
    // this id, so a test cannot go on without it.
    ASSERT_NE(dirId_, 0);
  }
  void TearDown() override {
    // Armed faults live outside the fixture. Setting all three to 0 keeps one that a test armed
    // but never reached from failing a later test.
    lumora::platform::ArmFault(lumora::platform::FaultKind::kWrite, 0);
    lumora::platform::ArmFault(lumora::platform::FaultKind::kOpen, 0);
    lumora::platform::ArmFault(lumora::platform::FaultKind::kCreate, 0);
  }

  // Fills the record by hand instead of calling MakeFileSpec, which would refuse a bad name, so
  // that the other operations can be given bad names too. The name may have at most 255
  // characters.
  FileSpec Spec(const std::string& name) const {
    FileSpec spec{};
    spec.vRefNum = files::kVolumeRef;
    spec.parID = dirId_;
    spec.name[0] = static_cast<std::uint8_t>(name.size());
    std::memcpy(spec.name + 1, name.data(), name.size());
    return spec;
  }
  std::string PathIn(const std::string& name) const { return (dir_ / name).string(); }

  // Creates `name` holding `bytes` and opens it with the permission.
  std::int16_t OpenWith(const std::string& name, const std::string& bytes, std::int8_t perm) {
    WriteFile(PathIn(name), bytes);
    const FileSpec spec = Spec(name);
    std::int16_t ref = 0;
    EXPECT_EQ(ops::OpenFileDataFork(&spec, perm, &ref), 0);
    return ref;
  }

  testing_support::TempDir tmp_;
  fs::path parent_, dir_;
  std::int32_t dirId_ = 0;
};

// --- names -----------------------------------------------------------------

TEST_F(FilesTest, BadNamesAreRefusedByEveryOperationAndNothingEscapes) {
  // The explicit length keeps the NUL and the "b" in the string. Built from the literal alone it
  // would end at "a", which is a valid name.
  const std::string withNul("a\0b", 3);
  const std::vector<std::string> bad = {"",    ".",    "..",    "../escape",
                                        "a/b", "/abs", withNul, "..//x"};
  for (const std::string& name : bad) {
    SCOPED_TRACE("name \"" + name + "\"");
    const FileSpec spec = Spec(name);
    const auto pascal = Pascal(name);
    FileSpec out{};
    std::int16_t ref = 0;
    // This call takes the bare Pascal string, the ones below take the finished FileSpec, so both
    // ways in have to check the name.
    EXPECT_EQ(ops::MakeFileSpec(files::kVolumeRef, dirId_, pascal.data(), &out),
              lumora::kBadNameErr);
    EXPECT_EQ(ops::CreateFileEntry(&spec, FourCharCode("TVOD"), FourCharCode("MooV"), -1),
              lumora::kBadNameErr);
    EXPECT_EQ(ops::OpenFileDataFork(&spec, 3, &ref), lumora::kBadNameErr);
    EXPECT_EQ(ops::DeleteFileEntry(&spec), lumora::kBadNameErr);
    EXPECT_FALSE(files::IsValidName(spec.name));
  }
  // A create that followed "../escape" would leave its file in the parent, and one that went
  // further up would show in the temporary folder. All three levels must be as SetUp left them.
  EXPECT_TRUE(Listing(dir_).empty());
  EXPECT_EQ(Listing(parent_), std::set<std::string>{"dir"});
  EXPECT_EQ(Listing(tmp_.path()), std::set<std::string>{"parent"});
}

TEST_F(FilesTest, LongestNameIsAcceptedAndPathsEndingInDotsAreRefused) {
  // 255 is both the largest value of the length byte and the longest name accepted here.
  const FileSpec longest = Spec(std::string(255, 'n'));
  EXPECT_EQ(ops::CreateFileEntry(&longest, 0, 0, -1), 0);
  EXPECT_TRUE(fs::exists(PathIn(std::string(255, 'n'))));

  FileSpec out{};
  // The last component of a path becomes the name, so the rules for names apply to it: dots are
  // refused even though the directory exists, and "/" has no last component at all.
  EXPECT_EQ(ops::MakeFileSpecFromPath((dir_ / "..").c_str(), &out), lumora::kBadNameErr);
  EXPECT_EQ(ops::MakeFileSpecFromPath((dir_ / ".").c_str(), &out), lumora::kBadNameErr);
  EXPECT_EQ(ops::MakeFileSpecFromPath("/", &out), lumora::kBadNameErr);
  // A length of 256 does not fit the length byte and would wrap to 0, so it has to be refused
  // before the name is stored.
  EXPECT_EQ(ops::MakeFileSpecFromPath((dir_ / std::string(256, 'n')).c_str(), &out),
            lumora::kBadNameErr);
}

TEST_F(FilesTest, SymbolicLinkIsNotCreatedThrough) {
  // The target does not exist, so a create that followed the link would succeed and make "outside"
  // in the parent. The link itself must count as the existing name.
  fs::create_symlink(parent_ / "outside", dir_ / "link");
  const FileSpec spec = Spec("link");
  EXPECT_EQ(ops::CreateFileEntry(&spec, 0, 0, -1), lumora::kDuplicateNameErr);
  EXPECT_EQ(Listing(parent_), std::set<std::string>{"dir"});
}

// --- the directory table and FileSpecs -------------------------------------

TEST_F(FilesTest, OneDirectoryHasOneIdWhateverPathNamesIt) {
  // The id belongs to the directory, not to the text of the path: a detour through ".." and a
  // trailing slash lead to the same one.
  EXPECT_EQ(files::DirectoryIdFor((dir_ / ".." / "dir").string()), dirId_);
  EXPECT_EQ(files::DirectoryIdFor(dir_.string() + "/"), dirId_);
  EXPECT_NE(files::DirectoryIdFor(parent_.string()), dirId_);
  // A missing path and a plain file both give 0 instead of an id.
  EXPECT_EQ(files::DirectoryIdFor((dir_ / "missing").string()), 0);
  WriteFile(PathIn("plain"), "x");
  EXPECT_EQ(files::DirectoryIdFor(PathIn("plain")), 0);
  // The path comes back in canonical form, so the expected one is made canonical too. The
  // temporary folder may itself be reached through a link.
  EXPECT_EQ(files::DirectoryPathOf(files::kVolumeRef, dirId_), fs::canonical(dir_).string());
}

TEST_F(FilesTest, MakeFileSpecAnswersWhetherTheFileExists) {
  WriteFile(PathIn("there"), "x");
  const auto there = Pascal("there");
  const auto missing = Pascal("missing");
  FileSpec out{};
  EXPECT_EQ(ops::MakeFileSpec(files::kVolumeRef, dirId_, there.data(), &out), 0);
  EXPECT_EQ(std::int32_t{out.parID}, std::int32_t{dirId_});
  // Volume 0 is accepted like kVolumeRef. A missing file is reported as an error, yet the FileSpec
  // is filled in completely, so a caller can go on to create the file with it.
  EXPECT_EQ(ops::MakeFileSpec(0, dirId_, missing.data(), &out), lumora::kFileNotFoundErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out.name + 1), out.name[0]), "missing");
  EXPECT_EQ(std::int32_t{out.parID}, std::int32_t{dirId_});
  // The volume is right but the directory id is unknown. The call after it has a good id and an
  // unknown volume, and each case has its own error.
  EXPECT_EQ(ops::MakeFileSpec(files::kVolumeRef, 0x7FFFFFF0, there.data(), &out),
            lumora::kDirNotFoundErr);
  EXPECT_EQ(ops::MakeFileSpec(7, dirId_, there.data(), &out), lumora::kNoSuchVolumeErr);
}

TEST_F(FilesTest, PathsAndFileSpecsRoundTrip) {
  FileSpec spec{};
  // The file does not exist, but the FileSpec is still filled in, and the calls below rely on
  // that.
  EXPECT_EQ(ops::MakeFileSpecFromPath(PathIn("new.mov").c_str(), &spec), lumora::kFileNotFoundErr);
  EXPECT_EQ(std::int32_t{spec.parID}, std::int32_t{dirId_});
  char buffer[4096];
  ASSERT_EQ(ops::GetFileSpecPath(&spec, buffer, sizeof buffer), 0);
  EXPECT_EQ(std::string(buffer), (fs::canonical(dir_) / "new.mov").string());
  // Five bytes cannot hold the path, and the call reports that instead of handing back a shortened
  // one as a success.
  EXPECT_EQ(ops::GetFileSpecPath(&spec, buffer, 5), lumora::kParamErr);
  EXPECT_EQ(ops::MakeFileSpecFromPath((dir_ / "nodir" / "x").c_str(), &spec),
            lumora::kDirNotFoundErr);

  // A relative path names a file of the current directory.
  const fs::path cwd = fs::current_path();
  // The current directory belongs to the whole process. The result is therefore kept in a variable
  // and the old directory restored before anything is checked.
  fs::current_path(dir_);
  WriteFile(PathIn("here"), "x");
  FileSpec rel{};
  const OSErr relErr = ops::MakeFileSpecFromPath("here", &rel);
  fs::current_path(cwd);
  EXPECT_EQ(relErr, 0);
  EXPECT_EQ(std::int32_t{rel.parID}, std::int32_t{dirId_});
}

// --- create and delete -----------------------------------------------------

TEST_F(FilesTest, CreateRefusesAnExistingNameAndDeleteRemoves) {
  const FileSpec spec = Spec("movie.mov");
  // The creator comes before the type in this call, while GetFileTypeAndCreator answers the type
  // first.
  ASSERT_EQ(ops::CreateFileEntry(&spec, FourCharCode("TVOD"), FourCharCode("MooV"), -1), 0);
  EXPECT_TRUE(fs::is_regular_file(PathIn("movie.mov")));
  EXPECT_EQ(fs::file_size(PathIn("movie.mov")), 0u);
  EXPECT_EQ(ops::CreateFileEntry(&spec, 0, 0, -1), lumora::kDuplicateNameErr);
  EXPECT_EQ(ops::DeleteFileEntry(&spec), 0);
  EXPECT_FALSE(fs::exists(PathIn("movie.mov")));
  EXPECT_EQ(ops::DeleteFileEntry(&spec), lumora::kFileNotFoundErr);
}

TEST_F(FilesTest, TypeAndCreatorAreKeptWhereTheFileSystemAllows) {
  WriteFile(PathIn("probe"), "");
  // User attributes depend on the file system under the temporary folder. Trying one on a separate
  // file tells a lack of support from a failure of the code under test.
  if (::setxattr(PathIn("probe").c_str(), "user.probe", "x", 1, 0) != 0)
    GTEST_SKIP() << "no user attributes on this file system";
  const FileSpec spec = Spec("page.html");
  ASSERT_EQ(ops::CreateFileEntry(&spec, FourCharCode("R*ch"), FourCharCode("TEXT"), -1), 0);
  lumora::OSType type = 0, creator = 0;
  ASSERT_EQ(ops::GetFileTypeAndCreator(&spec, &type, &creator), 0);
  EXPECT_EQ(type, FourCharCode("TEXT"));
  EXPECT_EQ(creator, FourCharCode("R*ch"));
  char raw[4];
  // The attribute holds the four characters in reading order, not an integer in the byte order of
  // the machine. There is no terminator, so the string is built with its length.
  ASSERT_EQ(::getxattr(PathIn("page.html").c_str(), "user.lumora.type", raw, 4), 4);
  EXPECT_EQ(std::string(raw, 4), "TEXT");
}

TEST_F(FilesTest, DeleteOfAnOpenFileIsRefused) {
  const std::int16_t ref = OpenWith("busy", "data", 3);
  const FileSpec spec = Spec("busy");
  // The refusal lasts only as long as the reference is open: the same delete succeeds after the
  // close.
  EXPECT_EQ(ops::DeleteFileEntry(&spec), lumora::kFileBusyErr);
  EXPECT_TRUE(fs::exists(PathIn("busy")));
  EXPECT_EQ(ops::CloseFileRef(ref), 0);
  EXPECT_EQ(ops::DeleteFileEntry(&spec), 0);
}

// --- data forks ------------------------------------------------------------

TEST_F(FilesTest, OpenNeedsAnExistingFileAndAKnownPermission) {
  const FileSpec missing = Spec("missing");
  // Starts at a value no answer here would give, so the check below proves that a failed open sets
  // the reference to 0.
  std::int16_t ref = 99;
  EXPECT_EQ(ops::OpenFileDataFork(&missing, 3, &ref), lumora::kFileNotFoundErr);
  EXPECT_EQ(ref, 0);
  WriteFile(PathIn("f"), "x");
  const FileSpec f = Spec("f");
  // Permissions 1, 2 and 3 are used in these tests for reading, writing and both. The values just
  // outside that range must be refused although the file exists.
  EXPECT_EQ(ops::OpenFileDataFork(&f, 4, &ref), lumora::kParamErr);
  EXPECT_EQ(ops::OpenFileDataFork(&f, -1, &ref), lumora::kParamErr);
  fs::create_directory(dir_ / "sub");
  const FileSpec sub = Spec("sub");
  // A directory with that name is answered as if there were no file.
  EXPECT_EQ(ops::OpenFileDataFork(&sub, 1, &ref), lumora::kFileNotFoundErr);
}

TEST_F(FilesTest, WrittenBytesReadBackAndMoveTheMark) {
  const FileSpec spec = Spec("rw");
  ASSERT_EQ(ops::CreateFileEntry(&spec, 0, 0, -1), 0);
  std::int16_t ref = 0;
  ASSERT_EQ(ops::OpenFileDataFork(&spec, 3, &ref), 0);
  std::int32_t count = 11;
  ASSERT_EQ(ops::WriteFileBytes(ref, &count, "hello world"), 0);
  EXPECT_EQ(count, 11);
  std::int32_t mark = 0, length = 0;
  ASSERT_EQ(ops::GetFileMark(ref, &mark), 0);
  EXPECT_EQ(mark, 11);
  // Mode 1 counts from the start, so the mark lands on the "w" of "world".
  ASSERT_EQ(ops::SetFileMark(ref, 1, 6), 0);
  char buffer[16] = {};
  count = 10;
  // From mark 6 in a file of 11 bytes only 5 of the 10 wanted are left. The read delivers those 5
  // and still answers an end-of-file error, so a caller must look at the count as well.
  EXPECT_EQ(ops::ReadFileBytes(ref, &count, buffer), lumora::kEOFErr);
  EXPECT_EQ(count, 5);
  EXPECT_EQ(std::string(buffer, 5), "world");
  ASSERT_EQ(ops::GetFileLength(ref, &length), 0);
  EXPECT_EQ(length, 11);
  EXPECT_EQ(ops::CloseFileRef(ref), 0);
  std::ifstream in(PathIn("rw"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "hello world");
}

TEST_F(FilesTest, PermissionDecidesWhatARefMayDo) {
  const std::int16_t readOnly = OpenWith("ro", "abc", 1);
  std::int32_t count = 1;
  EXPECT_EQ(ops::WriteFileBytes(readOnly, &count, "x"), lumora::kWritePermissionErr);
  // A refused write reports 0 bytes done through the count, which is why the count is set again
  // before the read below.
  EXPECT_EQ(count, 0);
  EXPECT_EQ(ops::SetFileLength(readOnly, 0), lumora::kWritePermissionErr);
  char c = 0;
  count = 1;
  EXPECT_EQ(ops::ReadFileBytes(readOnly, &count, &c), 0);
  EXPECT_EQ(c, 'a');

  const std::int16_t writeOnly = OpenWith("wo", "abc", 2);
  count = 1;
  EXPECT_EQ(ops::ReadFileBytes(writeOnly, &count, &c), lumora::kPermissionErr);
  count = 1;
  // Opening for writing does not empty the file, and the mark starts at 0: "z" replaces only the
  // "a", so "abc" ends up as "zbc".
  EXPECT_EQ(ops::WriteFileBytes(writeOnly, &count, "z"), 0);
  ops::CloseFileRef(readOnly);
  ops::CloseFileRef(writeOnly);
  std::ifstream in(PathIn("wo"), std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "zbc");
}

TEST_F(FilesTest, ClosedAndUnknownRefsAreRefused) {
  const std::int16_t ref = OpenWith("c", "abc", 3);
  ASSERT_EQ(ops::CloseFileRef(ref), 0);
  struct Case {
    std::int16_t ref;
    OSErr want;
  };
  // A reference that was open once is told apart from numbers that name no reference: 0, a
  // negative one and one far beyond those in use. Every operation must give the same answer for
  // the same reference.
  for (const Case& c : {Case{ref, static_cast<OSErr>(lumora::kFileNotOpenErr)},
                        Case{0, static_cast<OSErr>(lumora::kBadFileRefErr)},
                        Case{-3, static_cast<OSErr>(lumora::kBadFileRefErr)},
                        Case{32000, static_cast<OSErr>(lumora::kBadFileRefErr)}}) {
    SCOPED_TRACE(c.ref);
    std::int32_t n32 = 1;
    std::int64_t n64 = 0;
    char byte = 0;
    EXPECT_EQ(ops::CloseFileRef(c.ref), c.want);
    EXPECT_EQ(ops::WriteFileBytes(c.ref, &n32, "x"), c.want);
    // The failed write may have changed the count, so the read gets a fresh one.
    n32 = 1;
    EXPECT_EQ(ops::ReadFileBytes(c.ref, &n32, &byte), c.want);
    EXPECT_EQ(ops::SetFileMark(c.ref, 1, 0), c.want);
    EXPECT_EQ(ops::GetFileMark(c.ref, &n32), c.want);
    EXPECT_EQ(ops::SetFileLength(c.ref, 0), c.want);
    EXPECT_EQ(ops::GetFileLength(c.ref, &n32), c.want);
    EXPECT_EQ(ops::GetFileLength64(c.ref, &n64), c.want);
  }
}

TEST_F(FilesTest, PositioningModes) {
  struct Case {
    std::int16_t mode;
    std::int32_t offset;
    OSErr want;
    std::int32_t mark;  // from a mark of 40 in a file of 100 bytes
  };
  // Mode 1 counts from the start, 2 from the end, 3 from the mark, and 0 ignores the offset. A
  // target before the start, such as 40 - 41 = -1, is refused and the mark stays at 40. A target
  // past the end, such as 100 + 1, is an error too but moves the mark to 100.
  const Case cases[] = {
      {1, 10, 0, 10},
      {1, 100, 0, 100},
      {2, -10, 0, 90},
      {2, 0, 0, 100},
      {3, 5, 0, 45},
      {3, -40, 0, 0},
      {0, 77, 0, 40},
      {3, -41, static_cast<OSErr>(lumora::kPositionErr), 40},
      {1, -1, static_cast<OSErr>(lumora::kPositionErr), 40},
      {1, 101, static_cast<OSErr>(lumora::kEOFErr), 100},
      {2, 1, static_cast<OSErr>(lumora::kEOFErr), 100},
      {9, 0, static_cast<OSErr>(lumora::kParamErr), 40},
  };
  const std::int16_t ref = OpenWith("pos", std::string(100, 'p'), 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " offset " << c.offset);
    // Every case starts from 40 again, since the one before may have moved the mark.
    ASSERT_EQ(ops::SetFileMark(ref, 1, 40), 0);
    EXPECT_EQ(ops::SetFileMark(ref, c.mode, c.offset), c.want);
    std::int32_t mark = -1;
    ASSERT_EQ(ops::GetFileMark(ref, &mark), 0);
    EXPECT_EQ(mark, c.mark);
  }
  ops::CloseFileRef(ref);
}

TEST_F(FilesTest, SetLengthGrowsWithZerosAndCutsTheMark) {
  const std::int16_t ref = OpenWith("len", "abcdef", 3);
  // Puts the mark at the end, 6, so that cutting the file to 3 bytes leaves it outside and it has
  // to be pulled back to 3.
  ASSERT_EQ(ops::SetFileMark(ref, 2, 0), 0);
  ASSERT_EQ(ops::SetFileLength(ref, 3), 0);
  std::int32_t mark = 0, length = 0;
  ops::GetFileMark(ref, &mark);
  ops::GetFileLength(ref, &length);
  EXPECT_EQ(mark, 3);
  EXPECT_EQ(length, 3);
  ASSERT_EQ(ops::SetFileLength(ref, 8), 0);
  ASSERT_EQ(ops::SetFileMark(ref, 1, 0), 0);
  char buffer[8];
  std::int32_t count = 8;
  ASSERT_EQ(ops::ReadFileBytes(ref, &count, buffer), 0);
  // The bytes cut off before must not come back when the file grows again: "def" is gone and zeros
  // stand in its place. The length 8 keeps those zeros in the expected string.
  EXPECT_EQ(std::string(buffer, 8), std::string("abc\0\0\0\0\0", 8));
  EXPECT_EQ(ops::SetFileLength(ref, -1), lumora::kParamErr);
  ops::CloseFileRef(ref);
}

// Growth gets its disk space at once where the file system can (the writes
// that fill it then allocate nothing), except growth far ahead, which stays
// sparse; either way the new bytes read as zeros.
TEST_F(FilesTest, GrowthIsAllocatedUnlessFarAhead) {
  const std::string probe = PathIn("probe");
  WriteFile(probe, "");
  const int fd = ::open(probe.c_str(), O_RDWR);
  // Tries whether this file system can reserve space at all. Where it cannot, the check of the
  // allocated size is left out, but the new bytes must still read as zeros.
  const bool canAllocate = fd >= 0 && ::fallocate(fd, 0, 0, 4096) == 0;
  if (fd >= 0) ::close(fd);
  const auto allocated = [&](const std::string& name) {
    struct stat st {};
    EXPECT_EQ(::stat(PathIn(name).c_str(), &st), 0);
    // st_blocks counts units of 512 bytes, whatever block size the file system uses.
    return std::int64_t(st.st_blocks) * 512;
  };
  const std::int16_t near = OpenWith("near", "abc", 3);
  // Grows the file by 8 MiB from 3 bytes, to 8388611, which is near enough for the space to be
  // reserved at once.
  ASSERT_EQ(ops::SetFileLength64(near, 3 + (std::int64_t{8} << 20)), 0);
  if (canAllocate) {
    EXPECT_GE(allocated("near"), std::int64_t{8} << 20);
  }
  // 5 MiB lies well inside the grown part, where nothing was ever written.
  ASSERT_EQ(ops::SetFileMark64(near, 1, std::int64_t{5} << 20), 0);
  char buffer[16];
  std::int32_t count = 16;
  ASSERT_EQ(ops::ReadFileBytes(near, &count, buffer), 0);
  EXPECT_EQ(std::string(buffer, 16), std::string(16, '\0'));
  ops::CloseFileRef(near);

  const std::int16_t far = OpenWith("far", "", 3);
  // A jump from nothing to 3 GiB counts as far ahead: less than 1 MiB may be taken on disk.
  ASSERT_EQ(ops::SetFileLength64(far, std::int64_t{3} << 30), 0);
  EXPECT_LT(allocated("far"), std::int64_t{1} << 20);
  ops::CloseFileRef(far);
}

TEST_F(FilesTest, PositionsBeyondTwoGigabytesNeedTheWideCalls) {
  const std::int16_t ref = OpenWith("big", "", 3);
  // 3221225472, above the 2147483647 that 32 bits can hold. The shift is done in 64 bits because
  // it would overflow an int.
  const std::int64_t big = (std::int64_t{3} << 30);  // sparse: no disk space is used
  ASSERT_EQ(ops::SetFileLength64(ref, big), 0);
  std::int32_t n32 = 0;
  std::int64_t n64 = 0;
  // The narrow call answers an error instead of a truncated length.
  EXPECT_EQ(ops::GetFileLength(ref, &n32), lumora::kFileBoundsErr);
  ASSERT_EQ(ops::GetFileLength64(ref, &n64), 0);
  EXPECT_EQ(n64, big);
  // Four bytes before the end, so the write of "tail" ends exactly at the end: the length stays
  // the same and the mark comes to 3 GiB, again too far for the narrow call.
  ASSERT_EQ(ops::SetFileMark64(ref, 2, -4), 0);
  std::int32_t count = 4;
  ASSERT_EQ(ops::WriteFileBytes(ref, &count, "tail"), 0);
  EXPECT_EQ(ops::GetFileMark(ref, &n32), lumora::kFileBoundsErr);
  ASSERT_EQ(ops::GetFileMark64(ref, &n64), 0);
  EXPECT_EQ(n64, big);
  ASSERT_EQ(ops::SetFileMark64(ref, 1, big - 4), 0);
  char tail[4];
  count = 4;
  ASSERT_EQ(ops::ReadFileBytes(ref, &count, tail), 0);
  EXPECT_EQ(std::string(tail, 4), "tail");
  ops::CloseFileRef(ref);
}

TEST_F(FilesTest, FlushChecksTheVolume) {
  const std::int16_t ref = OpenWith("fl", "abc", 3);
  EXPECT_EQ(ops::FlushVolumeRef(nullptr, 0), 0);
  EXPECT_EQ(ops::FlushVolumeRef(nullptr, files::kVolumeRef), 0);
  // Both 0 and kVolumeRef stand for the one volume there is here, and any other number is refused
  // even though no name is given.
  EXPECT_EQ(ops::FlushVolumeRef(nullptr, 12), lumora::kNoSuchVolumeErr);
  ops::CloseFileRef(ref);
}

// --- fault hooks -----------------------------------------------------------

TEST_F(FilesTest, InjectedFaultsFailAsTheRealFailureWould) {
  using lumora::platform::ArmFault;
  using lumora::platform::FaultKind;
  const std::int16_t ref = OpenWith("w", "", 3);
  // The number says which write from now on fails. With 2 the first succeeds, the second fails,
  // and the third succeeds again because a fault strikes once.
  ArmFault(FaultKind::kWrite, 2);
  std::int32_t count = 3;
  ASSERT_EQ(ops::WriteFileBytes(ref, &count, "one"), 0);
  count = 3;
  EXPECT_EQ(ops::WriteFileBytes(ref, &count, "two"), lumora::kDiskFullErr);
  EXPECT_EQ(count, 0);
  std::int32_t length = 0, mark = 0;
  ops::GetFileLength(ref, &length);
  ops::GetFileMark(ref, &mark);
  // The failed write must leave no trace: length and mark are still those after "one", so the
  // caller can simply try again.
  EXPECT_EQ(length, 3);
  EXPECT_EQ(mark, 3);
  count = 3;
  EXPECT_EQ(ops::WriteFileBytes(ref, &count, "two"), 0);
  ops::CloseFileRef(ref);

  ArmFault(FaultKind::kCreate, 1);
  const FileSpec created = Spec("created");
  EXPECT_EQ(ops::CreateFileEntry(&created, 0, 0, -1), lumora::kDiskFullErr);
  // A failed create must not leave an empty file behind.
  EXPECT_FALSE(fs::exists(PathIn("created")));

  ArmFault(FaultKind::kOpen, 1);
  const FileSpec w = Spec("w");
  std::int16_t again = 0;
  // The file exists and the permission is valid, so only the armed fault can make this open fail.
  EXPECT_EQ(ops::OpenFileDataFork(&w, 1, &again), lumora::kTooManyFilesOpenErr);
  EXPECT_EQ(again, 0);
}

// --- unique names ------------------------------------------------------------

TEST(QueryStartNumber, IsPositiveAndCountsUp) {
  // The two calls follow each other directly, as any other call in between would also take a
  // number.
  const std::int32_t first = ops::QueryStartNumber();
  const std::int32_t second = ops::QueryStartNumber();
  EXPECT_GT(first, 0);
  EXPECT_LT(first, 1000000);  // at most six digits after a 12-character base
  EXPECT_EQ(second, first + 1);
}

}  // namespace
