// Helpers of the Object Compressor component tests: an instance driven
// through component calls, object movies made by `vrexport make object`,
// and views decoded through the platform.
#pragma once

#include <gtest/gtest.h>
#include <lumora/component_call.h>
#include <lumora/types.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "objectcompressor/object_compressor_globals.h"

namespace compressor_test {

// An open instance of the Object Compressor ('spit', 'MooV', 'vrob').
class CompressorInstance {
 public:
  CompressorInstance();
  ~CompressorInstance();
  CompressorInstance(const CompressorInstance&) = delete;
  CompressorInstance& operator=(const CompressorInstance&) = delete;

  lumora::ComponentResult Call(std::int16_t selector, std::initializer_list<lumora::Word> params);
  lumora::ComponentResult GetSettings(lumora::AtomContainer* settings);
  lumora::ComponentResult SetSettings(lumora::AtomContainer settings);
  lumora::ComponentResult ExportToFile(const lumora::FileSpec& file, lumora::Movie movie);
  vrx::objectcompressor::ObjectCompressorGlobals& Storage();

  lumora::ComponentInstance instance = nullptr;
};

// A movie file opened read-only, disposed with the object.
class OpenMovie {
 public:
  explicit OpenMovie(const std::string& path);
  ~OpenMovie();
  OpenMovie(const OpenMovie&) = delete;
  OpenMovie& operator=(const OpenMovie&) = delete;
  lumora::Movie movie = nullptr;

 private:
  std::int16_t ref_ = 0;
};

// Runs `vrexport make object PATH` with the extra arguments.
void MakeObjectMovie(const std::string& path, const std::vector<std::string>& args);

lumora::FileSpec SpecFor(const std::string& path);
bool Exists(const std::string& path);
std::string ReadBytes(const std::string& path, std::size_t count);

// A settings container holding root atoms of four bytes each.
lumora::AtomContainer ContainerWith(
    const std::vector<std::pair<lumora::OSType, std::uint32_t>>& atoms);

// The big-endian four bytes of a root atom, or -1 when it is missing.
std::int64_t RootAtomValue(lumora::AtomContainer container, lumora::OSType type);

lumora::Track ImageTrack(lumora::Movie movie);  // the 'imgt' reference of the 'obje' track

// One decoded frame, 32-bit ARGB.
struct Frame {
  int width = 0, height = 0;
  std::vector<std::uint8_t> argb;
  int samples = 0;  // how many samples were decoded to make it
};

// Decodes the samples of `track`'s media from media time `from` up to
// `to` on a fresh decompression sequence and returns the last image.
Frame DecodeMediaRange(lumora::Track track, lumora::TimeValue from, lumora::TimeValue to);

double Psnr(const Frame& a, const Frame& b);

}  // namespace compressor_test
