// Bands of work run side by side: every band exactly once, the call
// returning only when all are done, and callers on several threads at once
// each getting all their bands done (the one that finds the helpers busy
// does its own).
#include "codecs/band_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using lumora::platform::codecs::BandsWorthMaking;
using lumora::platform::codecs::RunInBands;

TEST(BandPool, EveryBandRunsOnceBeforeTheCallReturns) {
  for (int count : {0, 1, 2, 3, 7, 64}) {
    SCOPED_TRACE(count);
    std::vector<std::atomic<int>> runs(std::size_t(count) + 1);
    RunInBands(count, [&](int band) {
      ASSERT_GE(band, 0);
      ASSERT_LT(band, count);
      runs[std::size_t(band)] += 1;
    });
    for (int band = 0; band < count; ++band) EXPECT_EQ(runs[std::size_t(band)], 1) << band;
  }
  EXPECT_GE(BandsWorthMaking(), 1);
}

TEST(BandPool, CallersOnSeveralThreadsEachGetAllTheirBands) {
  constexpr int kCallers = 4, kRounds = 50, kBands = 6;
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int c = 0; c < kCallers; ++c)
    callers.emplace_back([&] {
      for (int round = 0; round < kRounds; ++round) {
        std::atomic<int> sum{0};
        RunInBands(kBands, [&](int band) { sum += band + 1; });
        if (sum != kBands * (kBands + 1) / 2) ++wrong;
      }
    });
  for (auto& t : callers) t.join();
  EXPECT_EQ(wrong, 0);
}

}  // namespace
