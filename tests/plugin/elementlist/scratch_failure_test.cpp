// The scratch element of Sort, SwapElements and MoveElement, made to fail
// through the platform's allocation fault hook. The hook is read once per
// process, so each attempt runs in a child process (a death test) with
// LUMORA_FAULT=alloc:N, for N = 1, 2, ... until the failing allocation is
// the scratch block itself.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/result_code.h"
#include "list_helpers.h"
#include "model/element_list.h"

namespace vrx::model {
namespace {

using testing::Append;
using testing::Values;

enum Outcome { kThrewIntact = 0, kSetupFailed = 1, kSucceeded = 2, kWrong = 3 };

[[noreturn]] void RunScenario(int op) {
  ElementList list(4, nullptr, false);
  try {
    Append(list, {3, 1, 2});
  } catch (const ResultCode&) {
    std::_Exit(kSetupFailed);
  }
  try {
    if (op == 0) list.Sort();
    if (op == 1) list.SwapElements(1, 3);
    if (op == 2) list.MoveElement(1, 3);
  } catch (const ResultCode& e) {
    const bool intact = Values(list) == std::vector<std::int32_t>{3, 1, 2};
    std::_Exit(e.code == lumora::kMemFullErr && intact ? kThrewIntact : kWrong);
  }
  std::_Exit(kSucceeded);
}

std::vector<int>& Exits() {
  static std::vector<int> exits;
  return exits;
}

bool RecordExit(int status) {
  Exits().push_back(WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  return true;
}

// One operation per test: a death test's child runs the test body up to its
// own statement, so nothing may be asserted between the attempts.
class ScratchFailureDeathTest : public ::testing::TestWithParam<int> {};

TEST_P(ScratchFailureDeathTest, IsThrownAndLeavesTheList) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const int op = GetParam();
  Exits().clear();
  for (int n = 1; n <= 8; ++n) {
    setenv("LUMORA_FAULT", ("alloc:" + std::to_string(n)).c_str(), 1);
    EXPECT_EXIT(RunScenario(op), RecordExit, "");
  }
  unsetenv("LUMORA_FAULT");
  // Exactly one attempt hits the scratch block. The others fail in the
  // set-up, or succeed: a fault past the operation, or one the list's growth
  // absorbs by falling back to the exact size.
  int hits = 0;
  for (std::size_t i = 0; i < Exits().size(); ++i) {
    const int e = Exits()[i];
    if (e == kThrewIntact) ++hits;
    EXPECT_TRUE(e == kThrewIntact || e == kSetupFailed || e == kSucceeded)
        << "attempt " << i + 1 << " ended with " << e;
  }
  EXPECT_EQ(hits, 1);
}

INSTANTIATE_TEST_SUITE_P(SortSwapMove, ScratchFailureDeathTest, ::testing::Values(0, 1, 2));

}  // namespace
}  // namespace vrx::model
