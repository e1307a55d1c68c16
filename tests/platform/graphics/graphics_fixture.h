// Helpers of the graphics tests: an off-screen image made current for the
// test and reading its pixels.
#pragma once

#include <gtest/gtest.h>
#include <lumora/imaging_types.h>
#include <lumora/result_codes.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/ops.h"
#include "files/file_table.h"
#include "support/run.h"

namespace lumora::platform::test {

namespace ops = lumora::platform::ops;

struct Argb {
  std::uint8_t a, r, g, b;
  bool operator==(const Argb&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Argb& p) {
  return os << "ARGB(" << int(p.a) << "," << int(p.r) << "," << int(p.g) << "," << int(p.b) << ")";
}

// Runs `ffmpeg` with these arguments and `path` last, then opens the movie it
// wrote and finds its first video track.
inline void MakeAndOpenMovie(std::vector<std::string> args, const std::string& path,
                             std::int16_t* ref, Movie* movie, Track* track) {
  args.push_back(path);
  auto made = testing_support::Run(args);
  ASSERT_EQ(made.status, 0) << made.err;
  auto spec = files::SpecForPath(path);
  ASSERT_TRUE(spec);
  ASSERT_EQ(ops::OpenMovieFileRef(&*spec, ref, 1), kNoErr);
  ASSERT_EQ(ops::LoadMovieFromFile(movie, *ref, nullptr, nullptr, 0, nullptr), kNoErr);
  *track = ops::FindIndexedTrack(*movie, 1, FourCharCode("vide"), 1);
  ASSERT_NE(*track, nullptr);
}

inline void CloseMovie(std::int16_t ref, Movie movie) {
  if (movie) ops::DisposeMovieObject(movie);
  if (ref) ops::CloseMovieFileRef(ref);
}

// An off-screen image that is the current port while it lives.
class CurrentOffscreen {
 public:
  CurrentOffscreen(std::int16_t depth, Rect bounds, CTabHandle table = nullptr) {
    ops::GetCurrentGWorld(&savedPort_, &savedDevice_);
    EXPECT_EQ(ops::NewOffscreenImage(&world_, depth, &bounds, table, nullptr, 0), kNoErr);
    if (world_) ops::SetCurrentGWorld(world_, nullptr);
  }
  ~CurrentOffscreen() {
    ops::SetCurrentGWorld(savedPort_, savedDevice_);
    if (world_) ops::DisposeOffscreen(world_);
  }
  GWorldPtr world() const { return world_; }
  PixMap& pixMap() const { return **ops::GetOffscreenPixelMap(world_); }

  const std::uint8_t* At(int h, int v) const {
    const PixMap& pm = pixMap();
    return reinterpret_cast<const std::uint8_t*>(pm.baseAddr) +
           (v - pm.bounds.top) * RowBytesOf(pm) + (h - pm.bounds.left) * (pm.pixelSize / 8);
  }
  Argb Pixel(int h, int v) const {
    const std::uint8_t* p = At(h, v);
    return {p[0], p[1], p[2], p[3]};
  }
  std::uint8_t Index(int h, int v) const { return *At(h, v); }

 private:
  GWorldPtr world_ = nullptr;
  GWorldPtr savedPort_ = nullptr;
  GDHandle savedDevice_ = nullptr;
};

inline constexpr Argb kWhite{0xFF, 0xFF, 0xFF, 0xFF};
inline constexpr Argb kBlack{0xFF, 0, 0, 0};

}  // namespace lumora::platform::test
