// Helpers of the movie operation tests: FileSpecs for paths, frames and
// movies made by the ffmpeg program, what ffprobe says about a file, and
// in-memory image descriptions.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace movieops_test {

lumora::FileSpec SpecFor(const std::string& path);
std::vector<std::uint8_t> ReadAll(const std::string& path);
void WriteAll(const std::string& path, const std::vector<std::uint8_t>& bytes);

// n JPEG frames of a test pattern, w x h: their paths.
std::vector<std::string> MakeJpegFrames(const std::string& dir, int n, int w, int h);

// Two video tracks (mjpeg, mpeg4), AAC audio and a mov_text track, 2 s.
std::string MakeFourTrackMovie(const std::string& dir);

struct Stream {
  std::string type;  // codec_type
  std::string tag;   // codec_tag_string
  long long frames = -1;
  double duration = -1;  // seconds
};
std::vector<Stream> Probe(const std::string& path);
// ffmpeg -f framemd5 of the n-th video stream: the hash lines.
std::string FrameMd5(const std::string& path, int videoIndex);

// An 86-byte image description in the in-memory layout (host order).
lumora::Handle NewImageDescription(lumora::OSType codec, int w, int h, std::uint32_t dataSize);
// A description of another media type: the header and some bytes as stored.
lumora::Handle NewPlainDescription(lumora::OSType format, const std::vector<std::uint8_t>& rest);

lumora::Handle HandleWith(const std::vector<std::uint8_t>& bytes);
std::vector<std::uint8_t> BytesOf(lumora::Handle h);

}  // namespace movieops_test
