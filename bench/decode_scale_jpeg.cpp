// Decoding and scaling 1,000 'jpeg' tiles of 256 x 256 to half size: ours
// (a decompression sequence through a halving matrix, accuracy 0x200 =
// bilinear) against the ffmpeg tool doing the same with the same filter on
// the same tiles, run side by side. Prints the medians and their ratio.
//
//   build-x/bench/bench_decode_scale_jpeg [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <lumora/image_compression.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "core/ops.h"

namespace ops = lumora::platform::ops;

namespace {

// The output size is written out again as 128:128 in FfmpegCommand, and both counts and sizes in
// main's printed line, so a change to either constant has to be carried there by hand.
constexpr int kTiles = 1000;
constexpr int kEdge = 256;

struct Tiles {
  std::vector<std::uint8_t> description;
  std::vector<std::vector<std::uint8_t>> data;
  std::string streamPath;  // the tiles one after the other, as an MJPEG stream
  std::string onePath;     // the first tile alone: ffmpeg's start-up and set-up cost
};

// 1,000 different tiles, each compressed on its own at normal quality.
const Tiles& TheTiles() {
  // Built on the first call and kept for the rest of the run, so the decoder and ffmpeg work on
  // the same compressed bytes.
  static const Tiles tiles = [] {
    Tiles t;
    std::vector<std::uint8_t> pixels(std::size_t(kEdge) * kEdge * 4);
    lumora::PixMap map{};
    map.baseAddr = reinterpret_cast<lumora::Ptr>(pixels.data());
    // A row is 256 * 4 = 1024 bytes, with the flag bit set in the same 16-bit field.
    map.rowBytes = std::uint16_t(lumora::kPixMapRowBytesFlag | (kEdge * 4));
    map.bounds = lumora::Rect{0, 0, kEdge, kEdge};
    map.pixelType = 16;
    map.pixelSize = 32;
    // CompressImageInto takes the map through a pointer to a pointer, so mapPtr has to outlive
    // every call in the loop.
    lumora::PixMap* mapPtr = &map;
    lumora::Handle desc = ops::NewHandleBlock(0);
    // Eight bytes a pixel, twice the raw picture. The compressor gets only the pointer, not the
    // size, so the room must be ample beforehand.
    std::vector<char> buffer(std::size_t(kEdge) * kEdge * 8);
    // The process id keeps two runs at the same time from writing over each other's files.
    t.streamPath = (std::filesystem::temp_directory_path() /
                    ("decode_scale_jpeg_" + std::to_string(getpid()) + ".mjpeg"))
                       .string();
    t.onePath = t.streamPath + ".one";
    // Both files are closed when the lambda returns, so their contents are flushed before ffmpeg
    // opens them.
    std::ofstream stream(t.streamPath, std::ios::binary);
    std::ofstream one(t.onePath, std::ios::binary);
    for (int i = 0; i < kTiles; ++i) {
      for (int y = 0; y < kEdge; ++y)
        for (int x = 0; x < kEdge; ++x) {
          // The tile number i shifts all three colours. Red wraps round: x = 255 in tile 1 gives
          // 262 & 0xFF = 6. Blue is a pattern of 24-pixel squares with the values 0, 100 and 200.
          std::uint8_t* p = &pixels[(std::size_t(y) * kEdge + x) * 4];
          p[0] = 0xFF;
          p[1] = std::uint8_t((x + i * 7) & 0xFF);
          p[2] = std::uint8_t(128 + 100 * std::sin((y + i) / 17.0));
          p[3] = std::uint8_t(((x / 24 + y / 24 + i) % 3) * 100);
        }
      if (ops::CompressImageInto(&mapPtr, nullptr, 0, lumora::kCodecNormalQuality,
                                 lumora::FourCharCode("jpeg"), nullptr, nullptr, 0, 0, nullptr,
                                 nullptr, desc, buffer.data()) != 0) {
        std::fprintf(stderr, "compressing tile %d failed\n", i);
        std::exit(1);
      }
      // Only the first dataSize bytes of the buffer belong to this tile; what follows may be left
      // from an earlier one.
      const auto* head = reinterpret_cast<const lumora::ImageDescription*>(*desc);
      t.data.emplace_back(buffer.data(), buffer.data() + head->dataSize);
      stream.write(buffer.data(), head->dataSize);
      if (i == 0) one.write(buffer.data(), head->dataSize);
    }
    // This is the last tile's description, and it serves for all of them: BM_Ours passes each
    // tile's own byte count with its frame.
    t.description.assign(*desc, *desc + ops::GetHandleBlockSize(desc));
    ops::DisposeHandleBlock(desc);
    return t;
  }();
  return tiles;
}

void BM_Ours(benchmark::State& state) {
  const Tiles& tiles = TheTiles();
  lumora::Handle desc = ops::NewHandleBlock(lumora::BlockSize(tiles.description.size()));
  std::copy(tiles.description.begin(), tiles.description.end(), *desc);
  lumora::GWorldPtr world = nullptr;
  const lumora::Rect half{0, 0, kEdge / 2, kEdge / 2};
  ops::NewOffscreenImage(&world, 32, &half, nullptr, nullptr, 0);
  lumora::MatrixRecord m{};
  // Fixed point with 16 fraction bits: 0x8000 / 0x10000 = 0.5, so 256 pixels become 128. The
  // corner element has 30 fraction bits, which makes 1 << 30 equal to 1.0.
  m.matrix[0][0] = m.matrix[1][1] = 0x8000;
  m.matrix[2][2] = 1 << 30;
  for (auto _ : state) {
    lumora::Word seq = 0;
    // Beginning and ending the sequence lie inside the timed loop, while the off-screen image and
    // the description handle are made outside it.
    if (ops::BeginDecompressionSequence(&seq, desc, world, nullptr, &m, 0, nullptr, 0, 0x200,
                                        nullptr) != 0) {
      state.SkipWithError("BeginDecompressionSequence failed");
      break;
    }
    for (const auto& tile : tiles.data)
      if (ops::DecompressSequenceFrameData(
              seq, reinterpret_cast<lumora::Ptr>(const_cast<std::uint8_t*>(tile.data())),
              std::int32_t(tile.size()), 0) != 0) {
        // The break leaves only the loop over the tiles, so the sequence is still ended below.
        state.SkipWithError("DecompressSequenceFrameData failed");
        break;
      }
    ops::EndDecompressionSequence(seq);
  }
  ops::DisposeOffscreen(world);
  ops::DisposeHandleBlock(desc);
}

std::string FfmpegCommand(const std::string& input) {
  return "ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -f mjpeg -i '" + input +
         "' -filter_threads 1 -vf scale=128:128:flags=bilinear -fps_mode passthrough"
         " -pix_fmt argb -f rawvideo -y /dev/null";
}

// The time covers the shell and ffmpeg's own start as well as the decoding, which is why
// BM_FfmpegOneTile exists.
void RunFfmpeg(benchmark::State& state, const std::string& input) {
  const std::string command = FfmpegCommand(input);
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("ffmpeg failed");
      break;
    }
}

void BM_Ffmpeg(benchmark::State& state) {
  RunFfmpeg(state, TheTiles().streamPath);
}
void BM_FfmpegOneTile(benchmark::State& state) {
  RunFfmpeg(state, TheTiles().onePath);
}

// One iteration is a full pass over the tiles, and the median is taken over seven. Real time is
// needed because ffmpeg works in a child process, whose CPU time is not counted in this one.
BENCHMARK(BM_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);
BENCHMARK(BM_Ffmpeg)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(7);
BENCHMARK(BM_FfmpegOneTile)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1)
    ->Repetitions(7);

// Keeps the medians so the ratio can be printed at the end.
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    // The function name carries no suffixes for iterations or repetitions, so main can look the
    // medians up by the plain names. The times are in each benchmark's unit, here milliseconds.
    for (const Run& r : runs)
      if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median")
        medians[r.run_name.function_name] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> medians;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  TheTiles();  // made before either side is timed
  MedianReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::filesystem::remove(TheTiles().streamPath);
  std::filesystem::remove(TheTiles().onePath);
  // A benchmark that was filtered out or gave no median reads as 0 here, and the checks below then
  // leave out its ratio.
  const double ours = reporter.medians["BM_Ours"], ffmpeg = reporter.medians["BM_Ffmpeg"];
  const double startup = reporter.medians["BM_FfmpegOneTile"];
  if (ours > 0 && ffmpeg > 0) {
    std::printf(
        "\n1000 jpeg tiles 256x256 -> 128x128 (medians): ours %.1f ms, ffmpeg %.1f ms, "
        "ratio %.2f (target <= 1.30)\n",
        ours, ffmpeg, ours / ffmpeg);
    // With ours 1200, ffmpeg 1000 and start-up 100, the first ratio is 1.20 and this one 1200 /
    // 900 = 1.33. The check keeps the divisor above zero.
    if (startup > 0 && ffmpeg > startup)
      std::printf("ffmpeg on one tile (start-up) %.1f ms; without it ffmpeg %.1f ms, ratio %.2f\n",
                  startup, ffmpeg - startup, ours / (ffmpeg - startup));
  }
  // The target is only printed; a ratio above it does not change the exit status.
  return 0;
}
