// The platform's JPEG coder on a picture of a preview's size (1000 x 310,
// the preview of a 4000 x 1240 panorama at a quarter) at the Flattener's
// default quality (0x100, quantizer 23.5), and at normal quality (0x200,
// quantizer 16): the whole coding (colour conversion from ARGB, then the
// JPEG coding) on the calling thread and the band pool's helpers, as a
// preview is compressed.
//
//   build-x/bench/bench_encode_jpeg [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "argb_view.h"
#include "codecs/jpeg_encoder.h"
#include "codecs/pixels.h"
#include "codecs/yuv_conversion.h"

namespace codecs = lumora::platform::codecs;

namespace {

constexpr int kWidth = 1000, kHeight = 310;

// Smooth shading, sharp-edged bands and some grain, as in a panorama.
std::vector<std::uint8_t> ArgbPicture() {
  std::vector<std::uint8_t> argb(std::size_t(kWidth) * kHeight * 4);
  std::mt19937 random(7);
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      std::uint8_t* p = &argb[(std::size_t(y) * kWidth + std::size_t(x)) * 4];
      const double shade = 128 + 80 * std::sin(x / 37.0) * std::cos(y / 23.0);
      const int band = ((x / 50) + (y / 40)) % 3 == 0 ? 60 : 0;
      const int grain = int(random() % 17) - 8;
      p[0] = 255;
      p[1] = std::uint8_t(std::clamp(int(shade) + band + grain, 0, 255));
      p[2] = std::uint8_t(std::clamp(int(shade * 0.8) + grain, 0, 255));
      p[3] = std::uint8_t(std::clamp(255 - int(shade) + band / 2 + grain, 0, 255));
    }
  return argb;
}

void EncodePreview(benchmark::State& state) {
  std::vector<std::uint8_t> argb = ArgbPicture();
  const codecs::Picture source = ArgbView(argb.data(), kWidth, kHeight);
  const int chromaWidth = (kWidth + 1) / 2, chromaHeight = (kHeight + 1) / 2;
  std::vector<std::uint8_t> y(std::size_t(kWidth) * kHeight),
      cb(std::size_t(chromaWidth) * chromaHeight), cr(cb.size());
  codecs::Picture yuv;
  yuv.data[0] = y.data();
  yuv.data[1] = cb.data();
  yuv.data[2] = cr.data();
  yuv.linesize[0] = kWidth;
  yuv.linesize[1] = yuv.linesize[2] = chromaWidth;
  yuv.width = kWidth;
  yuv.height = kHeight;
  yuv.format = AV_PIX_FMT_YUVJ420P;
  const double quantizer = double(state.range(0)) / 10.0;
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    codecs::ArgbToFullRangeYuv420(source, yuv);
    if (codecs::EncodeBaselineJpeg(yuv, quantizer, &out) != 0) state.SkipWithError("coding failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = double(out.size());
}
BENCHMARK(EncodePreview)->Arg(235)->Arg(160)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
