// The 'alis' data handler: found and opened for a reference, creating,
// opening and writing its file at 64-bit offsets, size queries, and the
// internal interface the movie writer uses.
#include <gtest/gtest.h>
#include <lumora/data_handler.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>
#include <sys/xattr.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "components/registry.h"
#include "core/faults.h"
#include "core/ops.h"
#include "datahandlers/data_handler_internal.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
namespace dh = lumora::platform::datahandlers;
namespace fs = std::filesystem;
using lumora::ComponentInstance;
using lumora::FileSpec;
using lumora::FourCharCode;
using lumora::Handle;
using lumora::OSErr;
using lumora::ToWord;

namespace {

// The first bytes of a file (at most `limit`: some are sparse and huge).
std::string Contents(const fs::path& path, std::size_t limit = 1 << 20) {
  std::ifstream in(path, std::ios::binary);
  // The whole limit is allocated before reading, then cut to the count really read, so a missing
  // file gives an empty string and a huge one costs no more than limit.
  std::string bytes(limit, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(limit));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

// A handler opened for an 'alis' reference to tmp/out.mov (not made yet).
class DataHandlerTest : public ::testing::Test {
 protected:
  // The handler is opened before its file exists, so tests that write must call Create and then
  // OpenForWriting themselves.
  void SetUp() override {
    path_ = tmp_.path() / "out.mov";
    ops::MakeFileSpecFromPath(path_.c_str(), &spec_);
    ASSERT_EQ(ops::MakeAliasDataReference(&spec_, &ref_, 1), 0);
    ASSERT_EQ(ops::OpenDataHandlerFor(ref_, lumora::kAliasDataReferenceType, nullptr, 0, nullptr,
                                      lumora::kDataHandlerCanWrite, &handler_),
              0);
    ASSERT_NE(handler_, nullptr);
  }
  // gtest runs this even when an ASSERT in SetUp failed, hence the check on handler_. The fault
  // goes first: it is set through a free function, outside the fixture, so one left armed could
  // reach the next test.
  void TearDown() override {
    lumora::platform::ArmFault(lumora::platform::FaultKind::kWrite, 0);
    if (handler_) ops::CloseComponentInstance(handler_);
    ops::DisposeHandleBlock(ref_);
  }

  // Sends a request straight to the open instance. The words must match the selector's parameters
  // in number and order, since a wrong count is answered with kBadComponentSelector.
  lumora::ComponentResult Call(std::int16_t selector, std::initializer_list<lumora::Word> words) {
    return lumora::platform::components::CallInstance(handler_, selector, words);
  }
  // Only the creator travels here; the file type is set by a separate request. Without
  // deleteExisting a file already there gives kDuplicateNameErr, with it the file ends up empty.
  lumora::ComponentResult Create(bool deleteExisting = false) {
    return Call(lumora::kDataHandlerCreateDataFileSelect,
                {ToWord(FourCharCode("TVOD")), ToWord<lumora::Boolean>(deleteExisting)});
  }
  lumora::ComponentResult OpenForWriting() {
    return Call(lumora::kDataHandlerOpenDataForWritingSelect, {});
  }
  // The handler receives a pointer into bytes, not a copy. A literal passed by a test becomes a
  // temporary that lives until the whole expression ends, which covers the call.
  lumora::ComponentResult Write64(const std::string& bytes, std::int64_t offset) {
    return Call(lumora::kDataHandlerWriteData64Select,
                {ToWord(bytes.data()), ToWord(offset),
                 ToWord(static_cast<std::int32_t>(bytes.size())), ToWord<lumora::Boolean>(1)});
  }
  // The size comes back through the pointer packed into the word; the return value is only the
  // result code.
  lumora::ComponentResult Size64(std::int64_t* size) {
    return Call(lumora::kDataHandlerGetDataSize64Select, {ToWord(size)});
  }
  lumora::ComponentResult Size32(std::int32_t* size) {
    return Call(lumora::kDataHandlerGetDataSize32Select, {ToWord(size)});
  }

  testing_support::TempDir tmp_;
  fs::path path_;
  FileSpec spec_{};
  Handle ref_ = nullptr;
  ComponentInstance handler_ = nullptr;
};

TEST(FindDataHandlerFor, FindsTheAliasHandlerForWhatItCanDo) {
  struct Case {
    const char* type;
    std::int32_t flags;
    bool found;
  };
  // A handler is found only if it offers every flag asked for. Reading and writing together
  // succeed, 0 asks for nothing and succeeds, and 0x40 fails although the type matches.
  const Case cases[] = {
      {"alis", lumora::kDataHandlerCanWrite, true},
      {"alis", lumora::kDataHandlerCanRead, true},
      {"alis", lumora::kDataHandlerCanRead | lumora::kDataHandlerCanWrite, true},
      {"alis", 0, true},
      {"alis", 0x40, false},  // streaming writes: not offered
      {"url ", lumora::kDataHandlerCanRead, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " flags " << c.flags);
    // The table keeps plain pointers, so the cast restores the array of four characters and a
    // terminator that FourCharCode takes. Each type must therefore be exactly four characters, as
    // the trailing space in the second type ensures.
    lumora::Component found = ops::FindDataHandlerFor(
        nullptr, FourCharCode(*reinterpret_cast<const char(*)[5]>(c.type)), c.flags);
    EXPECT_EQ(found != nullptr, c.found);
    // A null result carries no reason, so the code is read from LastMovieError, which must be 0
    // after a successful search.
    EXPECT_EQ(ops::LastMovieError(), c.found ? 0 : lumora::kCantFindHandlerErr);
    if (found) {
      lumora::ComponentDescription d{};
      ASSERT_EQ(ops::GetComponentDescriptionOf(found, &d, nullptr, nullptr, nullptr), 0);
      EXPECT_EQ(d.componentType, FourCharCode("dhlr"));
      EXPECT_EQ(d.componentSubType, FourCharCode("alis"));
      EXPECT_EQ(d.componentManufacturer, FourCharCode("lumo"));
    }
  }
}

TEST_F(DataHandlerTest, GivesItsReferenceBackAsAnAliasOfTheSameFile) {
  Handle alias = nullptr;
  ASSERT_EQ(Call(lumora::kDataHandlerGetDataReferenceAsTypeSelect,
                 {ToWord(FourCharCode("alis")), ToWord(&alias)}),
            0);
  FileSpec resolved{};
  ASSERT_EQ(ops::ResolveAliasToFileSpec(nullptr, alias, &resolved, nullptr), 0);
  EXPECT_EQ(std::int32_t{resolved.parID}, std::int32_t{spec_.parID});
  // Compares the count byte and the text only. For out.mov the count is 7, so 8 bytes are compared
  // and whatever follows in the name field is ignored.
  EXPECT_EQ(std::memcmp(resolved.name, spec_.name, spec_.name[0] + 1u), 0);
  ops::DisposeHandleBlock(alias);
  // The caller's reference is its own and stays usable.
  EXPECT_EQ(ops::ResolveAliasToFileSpec(nullptr, ref_, &resolved, nullptr), 0);

  // A type the handler cannot produce must leave the caller's handle null, so there is nothing to
  // dispose on this path.
  Handle other = nullptr;
  EXPECT_EQ(Call(lumora::kDataHandlerGetDataReferenceAsTypeSelect,
                 {ToWord(FourCharCode("url ")), ToWord(&other)}),
            lumora::kParamErr);
  EXPECT_EQ(other, nullptr);
}

TEST_F(DataHandlerTest, CreatesTheFileWithItsKind) {
  // The type has to be known before the file is made, because the create request brings only the
  // creator. The checks below expect the file to carry both.
  ASSERT_EQ(Call(lumora::kDataHandlerSetDataFileTypeSelect, {ToWord(FourCharCode("MooV"))}), 0);
  ASSERT_EQ(Create(), 0);
  ASSERT_TRUE(fs::is_regular_file(path_));
  EXPECT_EQ(Create(false), lumora::kDuplicateNameErr);
  lumora::OSType type = 0, creator = 0;
  ASSERT_EQ(ops::GetFileTypeAndCreator(&spec_, &type, &creator), 0);
  // A negative result means the attribute could not be found, so there is no stored type or
  // creator to compare. Creation and the duplicate check have already been tested by then.
  if (::getxattr(path_.c_str(), "user.lumora.type", nullptr, 0) < 0)
    GTEST_SKIP() << "no user attributes on this file system";
  EXPECT_EQ(type, FourCharCode("MooV"));
  EXPECT_EQ(creator, FourCharCode("TVOD"));
}

TEST_F(DataHandlerTest, WritesAtOffsetsAndAnswersTheSize) {
  struct Write {
    std::int64_t offset;
    std::string bytes;
  };
  struct Case {
    const char* what;
    std::vector<Write> writes;
    std::int64_t size;
    bool fitsIn32;
  };
  // The explicit length is needed because the literal begins with zero bytes, which would end an
  // ordinary C string. The two 8-byte headers make 16.
  const std::string header("\0\0\0\x08wide\0\0\0\0mdat", 16);
  const std::int64_t fiveGB = std::int64_t{5} << 30;  // sparse: no disk space is used
  // Each size is the furthest end of a write, not the sum of the lengths: one byte at 10 gives 11,
  // and ZZ at 2 inside abcdef leaves 6. The last case ends at 5368709123, beyond a signed 32-bit
  // size.
  const Case cases[] = {
      {"nothing written", {}, 0, true},
      {"the wide and mdat header", {{0, header}}, 16, true},
      {"header then frames", {{0, header}, {16, "frame1"}, {22, "frame2"}}, 28, true},
      {"a gap is zeros", {{10, "x"}}, 11, true},
      {"rewriting inside the data", {{0, "abcdef"}, {2, "ZZ"}}, 6, true},
      {"beyond 4 GB", {{0, header}, {fiveGB, "far"}}, fiveGB + 3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The file of the previous case is still there, and Create without deleteExisting would refuse
    // it as a duplicate.
    fs::remove(path_);
    ASSERT_EQ(Create(), 0);
    ASSERT_EQ(OpenForWriting(), 0);
    for (const Write& w : c.writes) ASSERT_EQ(Write64(w.bytes, w.offset), 0);
    std::int64_t size64 = -1;
    std::int32_t size32 = -1;
    ASSERT_EQ(Size64(&size64), 0);
    EXPECT_EQ(size64, c.size);
    // A size too large for 32 bits must be refused with an error, not returned cut short.
    EXPECT_EQ(Size32(&size32), c.fitsIn32 ? 0 : lumora::kFileBoundsErr);
    if (c.fitsIn32) {
      EXPECT_EQ(size32, c.size);
    }
    for (const Write& w : c.writes) {
      // Only the last write is sure to read back as written. After abcdef at 0 and ZZ at 2 the
      // file holds abZZef, so the first write would no longer match.
      if (&w != &c.writes.back()) continue;  // later writes may overlap earlier ones
      std::string back(w.bytes.size(), '?');
      ASSERT_EQ(Call(lumora::kDataHandlerReadData64Select,
                     {ToWord(back.data()), ToWord(w.offset),
                      ToWord(static_cast<std::int32_t>(back.size()))}),
                0);
      EXPECT_EQ(back, w.bytes);
    }
    // Closing here lets the next case remove, create and open the file afresh through the same
    // handler. The size on disk must then agree with the one the handler gave while the file was
    // open.
    ASSERT_EQ(Call(lumora::kDataHandlerCloseDataForWritingSelect, {}), 0);
    EXPECT_EQ(static_cast<std::int64_t>(fs::file_size(path_)), c.size);
  }
  // The limit of 16 matters because the last case left a file of more than 5 GB. Its start must
  // still be the header, untouched by the write far beyond it.
  EXPECT_EQ(Contents(path_, 16), header);
}

TEST_F(DataHandlerTest, ThirtyTwoBitWritesLandWhere64BitOnesDo) {
  ASSERT_EQ(Create(), 0);
  ASSERT_EQ(OpenForWriting(), 0);
  const std::string bytes = "0123";
  ASSERT_EQ(Call(lumora::kDataHandlerWriteData32Select,
                 {ToWord(bytes.data()), ToWord<std::uint32_t>(4), ToWord<std::int32_t>(4)}),
            0);
  ASSERT_EQ(Call(lumora::kDataHandlerCloseDataForWritingSelect, {}), 0);
  // The literal is split because \0 followed by 012 would be read as a longer octal escape. The
  // write began at 4, so four zero bytes come first, 8 in all.
  EXPECT_EQ(Contents(path_), std::string("\0\0\0\0"
                                         "0123",
                                         8));
}

// The order of the calls is the test: each early request meets a handler one step short of what it
// needs, first with no file, then with a file that is not open, and later with one already open.
TEST_F(DataHandlerTest, RequestsOutOfOrderOrMalformedAreRefused) {
  std::int64_t size = 0;
  EXPECT_EQ(Size64(&size), lumora::kFileNotFoundErr);     // no file yet
  EXPECT_EQ(OpenForWriting(), lumora::kFileNotFoundErr);  // not created
  EXPECT_EQ(Write64("x", 0), lumora::kFileNotOpenErr);    // not open
  ASSERT_EQ(Create(), 0);
  ASSERT_EQ(OpenForWriting(), 0);
  EXPECT_EQ(Write64("x", -1), lumora::kPositionErr);
  EXPECT_EQ(Create(true), lumora::kFileBusyErr);  // not under its own open file
  // A request with a wrong parameter count is refused before any word is read.
  EXPECT_EQ(Call(lumora::kDataHandlerWriteData64Select, {ToWord("x"), ToWord(0)}),
            lumora::kBadComponentSelector);
  EXPECT_EQ(Call(0x7777, {}), lumora::kBadComponentSelector);
  // The can-do request answers 0 or 1 rather than an error, so an unknown selector gives 0 here
  // although calling it directly is refused.
  EXPECT_EQ(Call(lumora::kComponentCanDoSelect, {ToWord<std::int16_t>(0x7777)}), 0);
  EXPECT_EQ(Call(lumora::kComponentCanDoSelect,
                 {ToWord<std::int16_t>(lumora::kDataHandlerWriteData64Select)}),
            1);

  // A cleared block has the form of a handle but holds no valid alias record.
  Handle junk = ops::NewClearedHandleBlock(24);
  EXPECT_EQ(Call(lumora::kDataHandlerSetDataReferenceSelect, {ToWord(junk)}),
            lumora::kInvalidDataRefErr);
  ops::DisposeHandleBlock(junk);
  // The handler keeps its earlier reference after a refused one.
  std::string path;
  ASSERT_EQ(dh::TargetPath(handler_, &path), 0);
  // The directory is made canonical because the temporary path may run through a symbolic link,
  // and TargetPath gives the resolved path.
  EXPECT_EQ(path, (fs::canonical(tmp_.path()) / "out.mov").string());
}

TEST_F(DataHandlerTest, SettingTheSameReferenceAgainKeepsTheFileOpenAnotherClosesIt) {
  ASSERT_EQ(Create(), 0);
  ASSERT_EQ(OpenForWriting(), 0);
  // The reference names the file already open, so the handler must not close it; the write that
  // follows needs no new OpenForWriting.
  ASSERT_EQ(Call(lumora::kDataHandlerSetDataReferenceSelect, {ToWord(ref_)}), 0);
  EXPECT_EQ(Write64("still", 0), 0);

  FileSpec other{};
  ops::MakeFileSpecFromPath((tmp_.path() / "other.mov").c_str(), &other);
  Handle otherRef = nullptr;
  ASSERT_EQ(ops::MakeAliasDataReference(&other, &otherRef, 1), 0);
  ASSERT_EQ(Call(lumora::kDataHandlerSetDataReferenceSelect, {ToWord(otherRef)}), 0);
  // After the change of target nothing is open until OpenForWriting is called again, so this write
  // must reach neither file. The first file keeps what was written before.
  EXPECT_EQ(Write64("x", 0), lumora::kFileNotOpenErr);
  ops::DisposeHandleBlock(otherRef);
  EXPECT_EQ(Contents(path_), "still");
}

TEST_F(DataHandlerTest, CreateWithDeleteExistingStartsAnEmptyFile) {
  std::ofstream(path_) << "old contents";
  ASSERT_EQ(Create(true), 0);
  EXPECT_EQ(fs::file_size(path_), 0u);
}

TEST_F(DataHandlerTest, AFullDiskFailsTheWriteAndLeavesTheDataAsItWas) {
  ASSERT_EQ(Create(), 0);
  ASSERT_EQ(OpenForWriting(), 0);
  ASSERT_EQ(Write64("keep", 0), 0);
  // The count of 1 makes the next write fail. The bytes for offset 4 are then lost, and the size
  // must stay at 4, the end of the word keep, rather than grow to 8.
  lumora::platform::ArmFault(lumora::platform::FaultKind::kWrite, 1);
  EXPECT_EQ(Write64("lost", 4), lumora::kDiskFullErr);
  std::int64_t size = 0;
  ASSERT_EQ(Size64(&size), 0);
  EXPECT_EQ(size, 4);
}

TEST_F(DataHandlerTest, InternalInterfaceWritesThroughTheSameFile) {
  int fd = -1;
  // A descriptor is available only while the file is open for writing, so the same call fails here
  // and succeeds after OpenForWriting.
  EXPECT_EQ(dh::WriteDescriptor(handler_, &fd), lumora::kFileNotOpenErr);
  ASSERT_EQ(Create(), 0);
  ASSERT_EQ(OpenForWriting(), 0);
  ASSERT_EQ(dh::WriteDescriptor(handler_, &fd), 0);
  EXPECT_GE(fd, 0);
  // Four bytes at offset 8 end at 12, and DataSize must count them although they did not come
  // through a component request.
  ASSERT_EQ(dh::WriteBytesAt(handler_, "moov", 4, 8), 0);
  std::int64_t size = 0;
  ASSERT_EQ(dh::DataSize(handler_, &size), 0);
  EXPECT_EQ(size, 12);
  std::vector<std::uint8_t> record;
  ASSERT_EQ(dh::DataReferenceRecord(handler_, &record), 0);
  // The record is compared by length only; it must be as long as the reference handed over in
  // SetUp.
  EXPECT_EQ(record.size(), static_cast<std::size_t>(ops::GetHandleBlockSize(ref_)));
  EXPECT_TRUE(dh::IsDataHandler(handler_));
  EXPECT_FALSE(dh::IsDataHandler(nullptr));
  std::string path;
  EXPECT_EQ(dh::TargetPath(nullptr, &path), lumora::kCantOpenHandlerErr);
}

TEST(OpenDataHandlerFor, RefusesWhatItCannotOpen) {
  // The pointer starts as a non-null dummy so that the check below proves a failed open sets it to
  // null.
  ComponentInstance handler = reinterpret_cast<ComponentInstance>(1);
  EXPECT_EQ(
      ops::OpenDataHandlerFor(nullptr, FourCharCode("url "), nullptr, 0, nullptr, 1, &handler),
      lumora::kCantFindHandlerErr);
  EXPECT_EQ(handler, nullptr);
  Handle junk = ops::NewClearedHandleBlock(30);
  // Here the type is one the handler serves and the reference itself is bad, so the code is
  // kInvalidDataRefErr instead of kCantFindHandlerErr. The same code must also stay readable
  // through LastMovieError.
  EXPECT_EQ(ops::OpenDataHandlerFor(junk, FourCharCode("alis"), nullptr, 0, nullptr, 1, &handler),
            lumora::kInvalidDataRefErr);
  EXPECT_EQ(handler, nullptr);
  EXPECT_EQ(ops::LastMovieError(), lumora::kInvalidDataRefErr);
  ops::DisposeHandleBlock(junk);
}

TEST(OpenDataHandlerFor, ResolvesARelativeAliasAgainstTheAnchor) {
  testing_support::TempDir tmp;
  fs::create_directories(tmp.path() / "a" / "media");
  std::ofstream(tmp.path() / "a" / "tour.mov") << "m";
  std::ofstream(tmp.path() / "a" / "media" / "clip") << "c";
  FileSpec movie{}, clip{};
  ops::MakeFileSpecFromPath((tmp.path() / "a" / "tour.mov").c_str(), &movie);
  ops::MakeFileSpecFromPath((tmp.path() / "a" / "media" / "clip").c_str(), &clip);
  Handle clipAlias = nullptr;
  // The alias is made while both files are still under a, and records the clip in relation to the
  // movie.
  ASSERT_EQ(ops::NewAliasForFile(&movie, &clip, &clipAlias), 0);
  // The rename must come after the alias is made and before movedMovie is. The old path
  // a/media/clip is then gone, while the clip still lies at media/clip beside the movie, which the
  // anchor now places under b.
  fs::rename(tmp.path() / "a", tmp.path() / "b");
  FileSpec movedMovie{};
  ops::MakeFileSpecFromPath((tmp.path() / "b" / "tour.mov").c_str(), &movedMovie);
  Handle anchor = nullptr;
  ASSERT_EQ(ops::MakeAliasDataReference(&movedMovie, &anchor, 0), 0);

  ComponentInstance handler = nullptr;
  ASSERT_EQ(ops::OpenDataHandlerFor(clipAlias, FourCharCode("alis"), anchor, FourCharCode("alis"),
                                    nullptr, lumora::kDataHandlerCanRead, &handler),
            0);
  std::string path;
  ASSERT_EQ(dh::TargetPath(handler, &path), 0);
  EXPECT_EQ(path, (fs::canonical(tmp.path()) / "b" / "media" / "clip").string());
  ops::CloseComponentInstance(handler);
  ops::DisposeHandleBlock(anchor);
  ops::DisposeHandleBlock(clipAlias);
}

}  // namespace
