/*
 * Builds the material for the model tests: it turns paths into host file specs, moves bytes
 * between files, vectors and host handles, and makes movie files through host calls. A TestMovie
 * creates its file on construction, AddTrack adds samples and inserts the media, and Store writes
 * the movie and closes the file, so tracks have to be added before Store. The destructor releases
 * what is still open. Several host failures are reported as test expectations and not thrown, so
 * the caller keeps running after one. Handles returned here are the caller's to dispose of.
 */
#include "model_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <map>

#include "host/host_ops.h"
#include "support/run.h"

namespace model_test {

namespace host = vrx::host;

lumora::FileSpec SpecFor(const std::string& path) {
  lumora::FileSpec spec{};
  const lumora::OSErr result = host::MakeFileSpecFromPath(path.c_str(), &spec);
  // -43 means that the file does not exist, which is accepted because tests also need specs for
  // files they are about to create.
  EXPECT_TRUE(result == 0 || result == -43) << path << ": " << result;
  return spec;
}

// A file that cannot be opened reads as empty, just like a file without contents.
std::vector<std::uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

lumora::Handle HandleWith(const std::vector<std::uint8_t>& bytes) {
  lumora::Handle h = host::NewHandleBlock(lumora::BlockSize(bytes.size()));
  // The handle is dereferenced once to reach the block's bytes. A failed allocation is passed on
  // as null, and an empty vector skips the copy because its data pointer may be null.
  if (h && !bytes.empty()) std::memcpy(*h, bytes.data(), bytes.size());
  return h;
}

std::vector<std::uint8_t> BytesOf(lumora::Handle h) {
  const auto n = std::size_t(host::GetHandleBlockSize(h));
  return n ? std::vector<std::uint8_t>(*h, *h + n) : std::vector<std::uint8_t>{};
}

lumora::Handle NewDescription(lumora::OSType format, std::uint8_t tag) {
  // The fields go in by memcpy in host byte order: the size at 0, the format at 4 and the data
  // reference index at 14. The tag in the last byte keeps descriptions of different formats apart.
  std::vector<std::uint8_t> d(20, 0);
  const std::uint32_t size = 20;
  const std::uint16_t dataRefIndex = 1;
  std::memcpy(&d[0], &size, 4);
  std::memcpy(&d[4], &format, 4);
  std::memcpy(&d[14], &dataRefIndex, 2);
  d[19] = tag;
  return HandleWith(d);
}

TestMovie::TestMovie(const std::string& path) : spec(SpecFor(path)) {
  EXPECT_EQ(host::CreateMovieFileWithMovie(&spec, lumora::FourCharCode("TVOD"), 0,
                                           std::int32_t(0x90000000u), &fileRef, &movie),
            0);
  host::SetMovieTimeScaleTo(movie, 600);
}

TestMovie::~TestMovie() {
  // A reference of 0 means closed, which is what Store leaves behind, so the file is not closed
  // twice.
  if (fileRef) host::CloseMovieFileRef(fileRef);
  if (movie) host::DisposeMovieObject(movie);
}

lumora::Track TestMovie::AddTrack(lumora::OSType mediaType, lumora::TimeScale mediaScale,
                                  const std::vector<SampleRun>& runs) {
  // The track size is in 16.16 fixed point, so 64 x kOne stands for a width of 64.0.
  lumora::Track track = host::NewTrackInMovie(movie, 64 * kOne, 48 * kOne, 0);
  lumora::Media media = host::NewMediaForTrack(track, mediaType, mediaScale, nullptr, 0);
  EXPECT_NE(media, nullptr) << host::LastMovieError();
  std::map<lumora::OSType, lumora::Handle> descriptions;
  for (const SampleRun& run : runs) {
    lumora::Handle& desc = descriptions[run.format];
    // The lookup above has already inserted the entry, so the size counts it: the first format
    // gets tag 1 and the second gets 2.
    if (!desc) desc = NewDescription(run.format, std::uint8_t(descriptions.size()));
    lumora::Handle data = HandleWith(run.bytes);
    EXPECT_EQ(host::AddMediaSampleData(media, data, 0, std::uint32_t(run.bytes.size()),
                                       run.duration, desc, run.count, 0, nullptr),
              0);
    // The data belongs to this run alone and can go now, while the descriptions are kept until the
    // loop ends because a later run may share them.
    host::DisposeHandleBlock(data);
  }
  for (auto& [format, desc] : descriptions) host::DisposeHandleBlock(desc);
  // The duration is in media units: two samples of 100 give 200. Without runs it is 0 and nothing
  // is inserted.
  const lumora::TimeValue duration = host::GetMediaDurationValue(media);
  if (duration > 0) {
    EXPECT_EQ(host::InsertMediaRange(track, 0, 0, duration, kOne), 0);
  }
  return track;
}

void TestMovie::Store() {
  EXPECT_EQ(host::StoreMovieInFile(movie, fileRef, nullptr, nullptr), 0);
  EXPECT_EQ(host::CloseMovieFileRef(fileRef), 0);
  // Tells the destructor that the file is closed already.
  fileRef = 0;
}

}  // namespace model_test

namespace model_test {

namespace {
// The type decides how many bytes are written, so the calls below name it explicitly. The caller
// keeps at + sizeof v within the buffer.
template <class T>
void Put(std::vector<std::uint8_t>& b, std::size_t at, T v) {
  std::memcpy(b.data() + at, &v, sizeof v);
}
}  // namespace

lumora::Handle NewImageDescription(lumora::OSType codec, int width, int height,
                                   std::uint32_t dataSize) {
  // 86 is both the buffer's length and the size stored in its first field; the last field, 2 bytes
  // at 84, ends exactly there.
  std::vector<std::uint8_t> d(86, 0);
  Put<std::uint32_t>(d, 0, 86);
  Put<std::uint32_t>(d, 4, codec);
  Put<std::uint16_t>(d, 14, 1);
  Put<std::uint32_t>(d, 28, 0x200);
  Put<std::int16_t>(d, 32, std::int16_t(width));
  Put<std::int16_t>(d, 34, std::int16_t(height));
  Put<std::int32_t>(d, 36, 72 << 16);
  Put<std::int32_t>(d, 40, 72 << 16);
  Put<std::uint32_t>(d, 44, dataSize);
  Put<std::int16_t>(d, 48, 1);
  Put<std::int16_t>(d, 82, 24);
  Put<std::int16_t>(d, 84, -1);
  return HandleWith(d);
}

std::vector<std::uint8_t> MakeJpeg(const std::string& dir, int width, int height) {
  const std::string path = dir + "/picture.jpg";
  auto r =
      testing_support::Run({"ffmpeg", "-y", "-v", "error", "-nostdin", "-f", "lavfi", "-i",
                            "testsrc=size=" + std::to_string(width) + "x" + std::to_string(height),
                            "-frames:v", "1", path});
  return r.status == 0 ? ReadAll(path) : std::vector<std::uint8_t>{};
}

// The frames are counted by reading them, not taken from the file's header. On failure the error
// text is returned, so a comparison fails with the reason in view.
std::string ProbeStreams(const std::string& path) {
  auto r = testing_support::Run({"ffprobe", "-v", "error", "-count_frames", "-show_entries",
                                 "stream=codec_type,nb_read_frames", "-of", "csv=p=0", path});
  return r.status == 0 ? r.out : "ffprobe failed: " + r.err;
}

}  // namespace model_test
