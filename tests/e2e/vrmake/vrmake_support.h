// Helpers of the vrexport make tests: making movies, reading their VR
// structure through `vrexport info --json`, and what ffprobe and ffmpeg see.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "json_value.h"

namespace vrmake_test {

// Runs `vrexport make ARGS`; the exit status.
int Make(const std::vector<std::string>& args, std::string* err = nullptr);

// `vrexport info --json` of a file, parsed; fails the test when it cannot.
Json Info(const std::string& path);

struct ProbedStream {
  std::string type, tag;
  long long frames = -1;  // counted by decoding (-count_frames)
};
std::vector<ProbedStream> ProbeStreams(const std::string& path);

// Every frame of a movie's video stream (or of an image file) as packed
// RGB bytes, decoded by ffmpeg; filter is applied first when not empty.
std::vector<std::vector<std::uint8_t>> DecodeRgbFrames(const std::string& path, int videoIndex,
                                                       int width, int height,
                                                       const std::string& filter = "");

// Peak signal-to-noise ratio (dB) of two frames of the same size.
double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b);

std::vector<std::uint8_t> ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace vrmake_test
