// The file, alias and data handler operations as a component reaches them:
// arguments packed into words by the typed wrappers and unpacked by the
// dispatcher (negative marks, 64-bit offsets, int16 references).
#include <gtest/gtest.h>
#include <lumora/data_handler.h>
#include <lumora/dialogs.h>
#include <lumora/host_call.h>
#include <lumora/imaging_types.h>
#include <lumora/result_codes.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/dispatcher_ops.h"
#include "support/temp_dir.h"

namespace {

namespace host = testing_support::host;

// Picks values that would come out changed if a word were cut short or widened without its sign.
TEST(FilesThroughTheDispatcher, MarksLengthsAndReferencesSurviveTheWords) {
  testing_support::TempDir tmp;
  lumora::FileSpec spec{};
  // The file does not exist yet, but the spec is filled in all the same and is what
  // CreateFileEntry works from.
  ASSERT_EQ(host::MakeFileSpecFromPath((tmp / "f.bin").c_str(), &spec), lumora::kFileNotFoundErr);
  ASSERT_EQ(
      host::CreateFileEntry(&spec, lumora::FourCharCode("TVOD"), lumora::FourCharCode("MooV"), -1),
      0);
  std::int16_t ref = 0;
  ASSERT_EQ(host::OpenFileDataFork(&spec, 3, &ref), 0);
  std::int32_t count = 10;
  ASSERT_EQ(host::WriteFileBytes(ref, &count, "0123456789"), 0);
  ASSERT_EQ(host::SetFileMark(ref, 2, -3), 0);  // a negative offset from the end
  std::int32_t mark = 0;
  ASSERT_EQ(host::GetFileMark(ref, &mark), 0);
  // Ten bytes less 3 gives 7. An offset that lost its sign on the way would not land there.
  EXPECT_EQ(mark, 7);
  // Mode 3 counts from the mark, so 7 - 8 = -1 lies before the start of the file and is refused.
  EXPECT_EQ(host::SetFileMark(ref, 3, -8), lumora::kPositionErr);
  // 6442450949 does not fit in 32 bits, and its low half has the top bit set, so both a lost high
  // half and a wrong sign extension would show.
  const std::int64_t far = (std::int64_t{6} << 30) + 5;  // sparse
  ASSERT_EQ(host::SetFileLength64(ref, far), 0);
  std::int64_t length = 0;
  ASSERT_EQ(host::GetFileLength64(ref, &length), 0);
  EXPECT_EQ(length, far);
  ASSERT_EQ(host::CloseFileRef(ref), 0);
  EXPECT_EQ(host::CloseFileRef(ref), lumora::kFileNotOpenErr);
  // A negative reference gets another error than one that was closed, so the sign has to survive
  // the trip as an int16.
  EXPECT_EQ(host::CloseFileRef(-1), lumora::kBadFileRefErr);
}

TEST(FilesThroughTheDispatcher, DataHandlerRequestsTravelAsWords) {
  testing_support::TempDir tmp;
  lumora::FileSpec spec{};
  // The result is not checked, because the file is still to be created and the spec is all that is
  // needed.
  host::MakeFileSpecFromPath((tmp / "out.mov").c_str(), &spec);
  lumora::Handle ref = nullptr;
  ASSERT_EQ(host::MakeAliasDataReference(&spec, &ref, 1), 0);
  lumora::Component c =
      host::FindDataHandlerFor(ref, lumora::kAliasDataReferenceType, lumora::kDataHandlerCanWrite);
  ASSERT_NE(c, nullptr);
  lumora::ComponentInstance dh = host::OpenComponentOf(c);
  ASSERT_NE(dh, nullptr);

  // Builds the request by hand. It has room for 8 words, and paramSize is given in bytes, so two
  // parameters are announced as twice the size of a Word.
  auto call = [&](std::int16_t what, std::initializer_list<lumora::Word> words) {
    lumora::ComponentRequest<8> request{};
    request.head.what = what;
    request.head.paramSize = static_cast<std::uint8_t>(words.size() * sizeof(lumora::Word));
    int i = 0;
    for (lumora::Word w : words) request.params[i++] = w;
    return _CallComponent(&request.head, dh);
  };
  using lumora::ToWord;
  // The handler has to know its file before it can create it, and has to have it open for writing
  // before data is sent.
  EXPECT_EQ(call(lumora::kDataHandlerSetDataReferenceSelect, {ToWord(ref)}), 0);
  EXPECT_EQ(call(lumora::kDataHandlerCreateDataFileSelect,
                 {ToWord(lumora::FourCharCode("TVOD")), ToWord<lumora::Boolean>(0)}),
            0);
  EXPECT_EQ(call(lumora::kDataHandlerOpenDataForWritingSelect, {}), 0);
  // 4294967312. With the high half lost it would be 16, and the size read back would be 20.
  const std::int64_t offset = (std::int64_t{1} << 32) + 16;  // high half set
  EXPECT_EQ(
      call(lumora::kDataHandlerWriteData64Select,
           {ToWord("mdat"), ToWord(offset), ToWord<std::int32_t>(4), ToWord<lumora::Boolean>(1)}),
      0);
  std::int64_t size = 0;
  EXPECT_EQ(call(lumora::kDataHandlerGetDataSize64Select, {ToWord(&size)}), 0);
  EXPECT_EQ(size, offset + 4);
  EXPECT_EQ(host::CloseComponentInstance(dh), 0);
  // Asks the file system after the handler is closed, so the result does not rest on the handler's
  // own account of the size.
  EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(tmp / "out.mov")), offset + 4);
  host::DisposeHandleBlock(ref);
}

}  // namespace
