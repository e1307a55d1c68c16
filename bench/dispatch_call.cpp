// Host operations called through the dispatcher, as a plug-in calls every
// one of them (a split makes about a hundred thousand calls): ones that do
// almost nothing of themselves, so that the time is mostly the dispatcher's
// own. One operation over and over, and six of different groups in an
// order that does not repeat soon, as a plug-in's calls come.
//
//   build-x/bench/bench_dispatch_call [--benchmark_repetitions=N]
#include <benchmark/benchmark.h>
#include <lumora/direct_ops.h>

#include <array>
#include <random>

namespace {

namespace host = lumora::direct::host;

void OneOperation(benchmark::State& state) {
  lumora::Handle h = host::NewHandleBlock(16);
  for (auto _ : state) benchmark::DoNotOptimize(host::GetHandleBlockSize(h));
  host::DisposeHandleBlock(h);
}
BENCHMARK(OneOperation);

void SixOperationsMixed(benchmark::State& state) {
  lumora::Handle h = host::NewHandleBlock(16);
  lumora::Rect r{0, 0, 10, 10};
  lumora::MatrixRecord m{};
  std::array<std::uint8_t, 4096> order{};
  std::mt19937 random(7);
  for (auto& o : order) o = std::uint8_t(random() % 6);
  std::size_t i = 0;
  for (auto _ : state) {
    switch (order[i++ % order.size()]) {
      case 0:
        benchmark::DoNotOptimize(host::GetHandleBlockSize(h));
        break;
      case 1:
        benchmark::DoNotOptimize(host::LastMovieError());
        break;
      case 2:
        benchmark::DoNotOptimize(host::FixedMultiply(0x10000, 0x20000));
        break;
      case 3:
        host::OffsetRectangle(&r, 0, 0);
        break;
      case 4:
        host::SetIdentityMatrix(&m);
        break;
      default:
        benchmark::DoNotOptimize(host::MakeFixedRatio(1, 2));
        break;
    }
  }
  benchmark::DoNotOptimize(r);
  benchmark::DoNotOptimize(m);
  host::DisposeHandleBlock(h);
}
BENCHMARK(SixOperationsMixed);

}  // namespace

BENCHMARK_MAIN();
