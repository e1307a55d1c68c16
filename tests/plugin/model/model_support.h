// Helpers of the model tests: FileSpecs for paths, file contents, and small
// real movie files built through the host's movie operations.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace model_test {

inline constexpr lumora::Fixed kOne = 0x00010000;

lumora::FileSpec SpecFor(const std::string& path);
std::vector<std::uint8_t> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes);
lumora::Handle HandleWith(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> BytesOf(lumora::Handle h);
// A sample description of this format: the 16-byte header and a few bytes.
lumora::Handle NewDescription(lumora::OSType format, std::uint8_t tag);

// One call of AddMediaSampleData: `count` samples of bytes.size() / count
// bytes each, each lasting `duration` media units, under a description of
// `format` (samples of one format share one description).
struct SampleRun {
  std::vector<std::uint8_t> bytes;
  lumora::TimeValue duration = 100;
  std::int32_t count = 1;
  lumora::OSType format = lumora::FourCharCode("abcd");
};

// A movie file (time scale 600) created with its movie; tracks are added
// with samples written into the file and the whole media inserted at 0.
class TestMovie {
 public:
  explicit TestMovie(const std::string& path);
  ~TestMovie();
  TestMovie(const TestMovie&) = delete;
  TestMovie& operator=(const TestMovie&) = delete;

  lumora::Track AddTrack(lumora::OSType mediaType, lumora::TimeScale mediaScale,
                         const std::vector<SampleRun>& runs);
  // Stores the movie in its file and closes it; the movie stays in memory.
  void Store();

  lumora::Movie movie = nullptr;
  std::int16_t fileRef = 0;
  lumora::FileSpec spec{};
};

}  // namespace model_test

namespace model_test {

// An 86-byte image description in the in-memory layout (host order).
lumora::Handle NewImageDescription(lumora::OSType codec, int width, int height,
                                   std::uint32_t dataSize);
// A w x h JPEG test picture made by ffmpeg: its bytes (empty on failure).
std::vector<std::uint8_t> MakeJpeg(const std::string& dir, int width, int height);
// ffprobe's "codec_type,nb_frames" lines for the file's streams.
std::string ProbeStreams(const std::string& path);

}  // namespace model_test
