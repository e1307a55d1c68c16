// FileObject against real files: creating over an existing file, the closed
// state, writing and positioning, and unique names in a folder.
#include "model/file_object.h"

#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>

#include "host/host_ops.h"
#include "host/result_code.h"
#include "model_support.h"
#include "support/temp_dir.h"

namespace host = vrx::host;
using lumora::FourCharCode;
using model_test::ReadAll;
using model_test::SpecFor;
using model_test::WriteAll;
using vrx::ResultCode;
using vrx::model::FileExists;
using vrx::model::FileObject;
using vrx::model::MakeUniqueFileName;

namespace {

// The code a call throws, or 0.
std::int32_t Thrown(const std::function<void()>& call) {
  // Only a ResultCode becomes a number; another kind of exception passes through and fails the
  // test.
  try {
    call();
  } catch (const ResultCode& e) {
    return e.code;
  }
  return 0;
}

// The first byte of the name is its length and the text starts at byte 1, so the string is built
// from a count and not from a terminator.
std::string NameOf(const lumora::FileSpec& spec) {
  return std::string(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
}

TEST(FileObject, StartsClosedWithOrWithoutASpec) {
  FileObject none;
  EXPECT_FALSE(none.hasSpec);
  EXPECT_EQ(none.GetDataForkRef(), -1);
  EXPECT_EQ(none.spec.vRefNum, 0);
  EXPECT_EQ(std::int32_t{none.spec.parID}, 0);  // a copy: the field is packed
  EXPECT_EQ(none.spec.name[0], 0);

  testing_support::TempDir dir;
  const lumora::FileSpec spec = SpecFor(dir / "a.mov");
  FileObject file(spec);
  EXPECT_TRUE(file.hasSpec);
  EXPECT_EQ(file.GetDataForkRef(), -1);
  lumora::FileSpec out{};
  file.GetSpec(out);
  // Both structures start out zeroed, so the bytes behind the name's text can be compared along
  // with the rest.
  EXPECT_EQ(std::memcmp(&out, &spec, sizeof spec), 0);
}

TEST(FileObject, CreateReplacesAnExistingFile) {
  testing_support::TempDir dir;
  const std::string path = dir / "out.mov";
  WriteAll(path, {1, 2, 3, 4, 5});
  FileObject file(SpecFor(path));
  // The creator comes before the type here, while the host's query below takes the type first.
  file.CreateFile(FourCharCode("TVOD"), FourCharCode("MooV"), -1);
  EXPECT_TRUE(ReadAll(path).empty()) << "the old file was replaced by an empty one";
  lumora::OSType type = 0, creator = 0;
  ASSERT_EQ(host::GetFileTypeAndCreator(&file.spec, &type, &creator), 0);
  EXPECT_EQ(type, FourCharCode("MooV"));
  EXPECT_EQ(creator, FourCharCode("TVOD"));
}

TEST(FileObject, CreateOverAFileThatCannotBeDeletedThrowsTheDeletion) {
  testing_support::TempDir dir;
  const std::string path = dir / "busy.mov";
  WriteAll(path, {7, 7, 7});
  FileObject holder(SpecFor(path));
  // The open fork makes the file busy, so the deletion inside CreateFile fails. The holder stays
  // alive to the end of the test and is destroyed before the folder, which was declared earlier.
  holder.OpenDataFork(1);
  FileObject file(SpecFor(path));
  EXPECT_EQ(Thrown([&] { file.CreateFile(FourCharCode("TVOD"), FourCharCode("MooV"), -1); }),
            lumora::kFileBusyErr);
  EXPECT_EQ(ReadAll(path), (std::vector<std::uint8_t>{7, 7, 7})) << "the old file is untouched";
}

TEST(FileObject, ClosedForkOperationsFailWithoutAskingTheHost) {
  // The host answers -51 for the reference -1, which was never opened; the
  // object answers -38 before the host can see the call.
  std::int32_t position = 0;
  ASSERT_EQ(host::GetFileMark(-1, &position), lumora::kBadFileRefErr);

  testing_support::TempDir dir;
  const std::string path = dir / "f.bin";
  WriteAll(path, {1, 2, 3});
  // One object has no spec and the other has a spec but was never opened. Both must give the same
  // answer, because the check concerns the open fork and not the name.
  FileObject unnamed;
  FileObject named(SpecFor(path));
  struct Case {
    const char* name;
    std::function<void(FileObject&)> call;
  };
  const Case cases[] = {
      {"SetPosition", [](FileObject& f) { f.SetPosition(1); }},
      {"GetPosition", [](FileObject& f) { f.GetPosition(); }},
      {"SetLength", [](FileObject& f) { f.SetLength(0); }},
      {"GetLength", [](FileObject& f) { f.GetLength(); }},
  };
  for (const Case& c : cases) {
    for (FileObject* f : {&unnamed, &named}) {
      EXPECT_EQ(Thrown([&] { c.call(*f); }), lumora::kFileNotOpenErr) << c.name;
    }
  }
  EXPECT_EQ(ReadAll(path).size(), 3u) << "SetLength(0) did not reach the file";

  // Write has no test of its own: the host's answer for the reference comes through.
  std::int32_t count = 1;
  const std::uint8_t byte = 9;
  EXPECT_EQ(Thrown([&] { named.Write(&byte, count); }), lumora::kBadFileRefErr);
}

TEST(FileObject, WritesPositionsAndSizesAnOpenFork) {
  testing_support::TempDir dir;
  const std::string path = dir / "w.bin";
  FileObject file(SpecFor(path));
  file.CreateFile(FourCharCode("TVOD"), FourCharCode("MooV"), -1);
  // Permission 3 allows the writes that follow; the tests that just need an open fork pass 1.
  const std::int16_t ref = file.OpenDataFork(3);
  EXPECT_NE(ref, -1);
  EXPECT_EQ(file.GetDataForkRef(), ref);
  const char text[] = "abcdefghij";
  std::int32_t count = 10;
  file.Write(text, count);
  EXPECT_EQ(count, 10);
  EXPECT_EQ(file.GetPosition(), 10);
  // Moving back to 2 makes the next write replace bytes 2 to 4 ("cde" becomes "XYZ"). It ends at
  // 5, inside the 10 bytes, so the length must not change.
  file.SetPosition(2);
  EXPECT_EQ(file.GetPosition(), 2);
  count = 3;
  file.Write("XYZ", count);
  EXPECT_EQ(file.GetLength(), 10);
  // Growing the file from 10 to 12 adds two bytes, which the comparison at the end expects to be
  // zero.
  file.SetLength(12);
  EXPECT_EQ(file.GetLength(), 12);
  EXPECT_EQ(Thrown([&] { file.SetPosition(-5); }), lumora::kPositionErr);
  // Closed before the contents are read back through the path, so the check sees the finished
  // file.
  file.Close();
  EXPECT_EQ(file.GetDataForkRef(), -1);
  const std::vector<std::uint8_t> expected = {'a', 'b', 'X', 'Y', 'Z', 'f',
                                              'g', 'h', 'i', 'j', 0,   0};
  EXPECT_EQ(ReadAll(path), expected);
}

TEST(FileObject, OpenFailureLeavesItClosed) {
  testing_support::TempDir dir;
  FileObject file(SpecFor(dir / "missing.bin"));
  EXPECT_EQ(Thrown([&] { file.OpenDataFork(1); }), lumora::kFileNotFoundErr);
  // After a failed open the reference has to remain -1, the value that marks the closed state, or
  // a later Close would hand the host a reference that was never opened.
  EXPECT_EQ(file.GetDataForkRef(), -1);
}

TEST(FileObject, CloseIsIdempotentAndEndsClosedEvenWhenTheHostFails) {
  testing_support::TempDir dir;
  const std::string path = dir / "c.bin";
  WriteAll(path, {1});
  FileObject file(SpecFor(path));
  file.OpenDataFork(1);
  file.Close();
  EXPECT_EQ(Thrown([&] { file.Close(); }), 0) << "the second Close does nothing";

  // Close the reference behind the object's back: its own Close then fails
  // in the host, and still leaves the object closed.
  const std::int16_t ref = file.OpenDataFork(1);
  ASSERT_EQ(host::CloseFileRef(ref), 0);
  EXPECT_EQ(Thrown([&] { file.Close(); }), lumora::kFileNotOpenErr);
  EXPECT_EQ(file.GetDataForkRef(), -1);
  // Quiet again, because the failed Close above had already reset the reference to -1.
  EXPECT_EQ(Thrown([&] { file.Close(); }), 0);
}

TEST(FileObject, DestructionClosesTheForkAndDeleteNeverThrows) {
  testing_support::TempDir dir;
  const std::string path = dir / "d.bin";
  WriteAll(path, {1});
  {
    // This object goes out of scope with its fork open and no call to Close, so its destructor has
    // to do the closing.
    FileObject file(SpecFor(path));
    file.OpenDataFork(3);
  }
  FileObject file(SpecFor(path));
  EXPECT_TRUE(FileExists(file.spec));
  file.Delete();  // would fail with -47 if the fork were still open
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_FALSE(FileExists(file.spec));
  EXPECT_EQ(Thrown([&] { file.Delete(); }), 0) << "deleting a missing file is quiet";
  // Without a spec there is no file to name, and Delete must stay quiet here too.
  FileObject unnamed;
  EXPECT_EQ(Thrown([&] { unnamed.Delete(); }), 0);
}

// The name is cut to its first 12 bytes and a number is appended, which goes up by one while a
// file of that name exists. With start number 40 and three files in the way, "panorama_tour_node"
// skips panorama_tou40 to panorama_tou42 and becomes panorama_tou43.
TEST(MakeUniqueFileName, CutsTheNameAndCountsUpFromTheStartNumber) {
  struct Case {
    std::string name;
    int existing;  // candidates that exist already, from the start number on
    std::string base;
  };
  const Case cases[] = {
      {"abcdefghijklmnopqrst", 0, "abcdefghijkl"},
      {"abcdefghijkl", 0, "abcdefghijkl"},
      {"node", 1, "node"},
      {"panorama_tour_node", 3, "panorama_tou"},
      {"", 0, ""},
  };
  for (const Case& c : cases) {
    testing_support::TempDir dir;
    // A path needs some file name to give a spec in this folder, so the empty case borrows "x" and
    // the next line sets the length to 0.
    lumora::FileSpec spec = SpecFor(dir / (c.name.empty() ? "x" : c.name));
    spec.name[0] = std::uint8_t(c.name.size());
    // The host's start number moves on by one at every call.
    const std::int32_t start = host::QueryStartNumber() + 1;
    // The files in the way carry the cut base, not the full name, since those are the candidates
    // the function tries.
    for (int i = 0; i < c.existing; ++i) WriteAll(dir / (c.base + std::to_string(start + i)), {0});
    MakeUniqueFileName(spec);
    EXPECT_EQ(NameOf(spec), c.base + std::to_string(start + c.existing)) << c.name;
    // The name is only chosen: no file may have been created under it.
    EXPECT_FALSE(FileExists(spec));
  }
}

}  // namespace
