// The half-size blur of a preview, as the Flattener makes it through two
// decompression sequences at the highest accuracy: a 1000 x 310 ARGB
// picture shrunk to 500 x 155 (area average) and enlarged back (cubic), on
// the calling thread and the band pool's helpers. And the shrink of a tile
// as a preview's tiles are drawn: 100 x 310 to 25 x 78, and a cylinder's
// tile on its side, 310 x 100 to 77 x 25.
//
//   build-x/bench/bench_resample_preview [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <libswscale/swscale.h>

#include <cstdint>
#include <random>
#include <vector>

#include "argb_view.h"
#include "codecs/argb_resampling.h"
#include "codecs/pixels.h"

namespace codecs = lumora::platform::codecs;

namespace {

struct Argb {
  Argb(int w, int h) : width(w), height(h), bytes(std::size_t(w) * std::size_t(h) * 4) {
    std::mt19937 random(3);
    for (auto& b : bytes) b = std::uint8_t(random());
  }
  codecs::Picture picture() { return ArgbView(bytes.data(), width, height); }
  int width, height;
  std::vector<std::uint8_t> bytes;
};

void BlurPreview(benchmark::State& state) {
  Argb preview(1000, 310), half(500, 155);
  for (auto _ : state) {
    codecs::ResampleArgb(preview.picture(), half.picture(), codecs::ArgbFilter::kArea);
    codecs::ResampleArgb(half.picture(), preview.picture(), codecs::ArgbFilter::kCubic);
    benchmark::DoNotOptimize(preview.bytes.data());
  }
}
BENCHMARK(BlurPreview)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Arguments: the tile's width and height, then the drawn tile's.
void ShrinkTile(benchmark::State& state) {
  Argb tile(int(state.range(0)), int(state.range(1)));
  Argb drawn(int(state.range(2)), int(state.range(3)));
  for (auto _ : state) {
    codecs::ResampleArgb(tile.picture(), drawn.picture(), codecs::ArgbFilter::kArea);
    benchmark::DoNotOptimize(drawn.bytes.data());
  }
}
BENCHMARK(ShrinkTile)
    ->Args({100, 310, 25, 78})
    ->Args({310, 100, 77, 25})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
