// Helpers of the movie format tests: real movie files made by the ffmpeg
// program, what ffprobe says about them, and field-by-field comparison of
// movie models.
#pragma once

#include <string>
#include <vector>

#include "movies/model.h"

namespace movieformat_test {

using lumora::platform::movies::MovieModel;

// Two video tracks (mjpeg, mpeg4 with B-frames), AAC audio and a mov_text
// track from a small subtitle file, 2 seconds; -f mov.
std::string MakeFourTrackMovie(const std::string& dir);
// PNG video, 16-bit PCM audio (constant sample size) and a timecode track
// starting at 01:00:00:00 that the video track refers to ('tmcd'), 1 second.
std::string MakePngPcmTimecodeMovie(const std::string& dir);

// The timecode ffprobe reads from a file's streams, or "".
std::string ProbeTimecode(const std::string& path);

struct ProbedStream {
  std::string codecType;   // "video", "audio", "subtitle", "data"
  std::string codecTag;    // codec_tag_string
  long long frames = -1;   // nb_frames (the sample table's count)
  long long packets = -1;  // nb_read_packets
  long long durationTs = -1;
  long long timeBaseDen = -1;
};

// ffprobe -show_streams -count_packets of a file; empty when ffprobe fails.
std::vector<ProbedStream> Probe(const std::string& path);

// ffmpeg -f framemd5 of one video stream: the hash lines only.
std::string VideoFrameMd5(const std::string& path, int videoIndex);

// The first field where two models differ, or "" when they are the same.
// Sample offsets and data references are compared only when asked (a
// flattened copy moves every sample).
std::string FirstDifference(const MovieModel& a, const MovieModel& b, bool withPlacement);

std::uint32_t Get32(const std::vector<unsigned char>& b, std::size_t at);
void Put32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v);

// Header offset of the atom at a path such as "moov/trak#2/mdia/minf/stbl/stsz"
// (#n: the n-th atom of that type among its siblings), or npos.
std::size_t Find(const std::vector<unsigned char>& b, const std::string& path);

std::vector<unsigned char> ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::vector<unsigned char>& bytes);

}  // namespace movieformat_test
