/*
 * Checks small host-side helpers against the host: the handle lock guard, the temporary block,
 * progress reporting and fixed-point conversion. The guard and block tests open an inner scope and
 * compare the host's lock state or live-block count after it, so what the destructor does becomes
 * visible. Failures arrive as a thrown ResultCode whose code is compared, and an ADD_FAILURE after
 * the call catches a missing throw. The progress tests send a ProgressLog's address through the
 * refCon word, which is how a static procedure reaches the test's own object.
 */
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <cstring>
#include <vector>

#include "host/handle_lock_guard.h"
#include "host/host_ops.h"
#include "host/progress.h"
#include "host/result_code.h"
#include "host/temp_block.h"

namespace host = vrx::host;
using lumora::Handle;

namespace {

TEST(HandleLockGuard, UnlocksOnlyWhatItLocked) {
  Handle h = host::NewHandleBlock(16);
  ASSERT_NE(h, nullptr);
  {
    vrx::HandleLockGuard guard(h);
    EXPECT_TRUE(guard.LockedHere());
    EXPECT_EQ(host::IsHandleBlockLocked(h), 1);
  }
  EXPECT_EQ(host::IsHandleBlockLocked(h), 0);

  // Locked by hand first, so the guard finds the block locked already and must leave that lock in
  // place when its scope ends.
  host::LockHandleBlock(h);
  {
    vrx::HandleLockGuard guard(h);
    EXPECT_FALSE(guard.LockedHere());
  }
  EXPECT_EQ(host::IsHandleBlockLocked(h), 1) << "a block locked before stays locked";
  host::UnlockHandleBlock(h);
  host::DisposeHandleBlock(h);

  vrx::HandleLockGuard none(nullptr);
  EXPECT_FALSE(none.LockedHere());
}

TEST(TempBlock, ClearedBlocksAreZeroAndFreedAtTheEnd) {
  // The count is taken relative to this value because blocks from elsewhere in the process may be
  // alive too.
  const auto before = host::CountLiveBlocks();
  {
    vrx::TempBlock block(64, true, true);
    ASSERT_TRUE(block);
    EXPECT_EQ(host::GetBlockSize(block.Get()), 64);
    EXPECT_EQ(std::vector<char>(block.Get(), block.Get() + 64), std::vector<char>(64, 0));
    EXPECT_EQ(host::CountLiveBlocks(), before + 1);
  }
  EXPECT_EQ(host::CountLiveBlocks(), before);
}

TEST(TempBlock, FailuresThrowTheLastMemoryErrorOrNoMemory) {
  // The host refuses a negative size as a bad argument, which is what
  // LastMemoryError then reports and what the block throws. (An impossible
  // size would stop the sanitizer build instead of failing the allocation.)
  try {
    vrx::TempBlock block(-1, true, false);
    ADD_FAILURE() << "no throw";
  } catch (const vrx::ResultCode& e) {
    EXPECT_EQ(e.code, lumora::kParamErr);
  }
  // With false as the second argument the same failure does not throw, so a caller has to test the
  // block before using Get.
  vrx::TempBlock quiet(-1, false, true);
  EXPECT_FALSE(quiet);
  EXPECT_EQ(quiet.Get(), nullptr);

  // A failure that the host left unexplained becomes -108.
  for (const auto& [last, thrown] :
       {std::pair<lumora::OSErr, std::int32_t>{0, -108}, {-50, -50}, {-117, -117}}) {
    try {
      vrx::ThrowAllocationFailure(last);
      ADD_FAILURE() << "no throw for " << last;
    } catch (const vrx::ResultCode& e) {
      EXPECT_EQ(e.code, thrown);
    }
  }
}

// A progress procedure that records its calls and answers what it is told.
struct ProgressLog {
  struct Call {
    lumora::Movie movie;
    std::int16_t message, operation;
    lumora::Fixed fraction;
  };
  std::vector<Call> calls;
  lumora::OSErr answer = 0;

  // Static, so that its address fits a plain procedure pointer; whatever it returns is what
  // ReportProgress sees as the answer.
  static lumora::OSErr Proc(lumora::Movie movie, std::int16_t message, std::int16_t operation,
                            lumora::Fixed fraction, lumora::Word refCon) {
    auto* log = reinterpret_cast<ProgressLog*>(refCon);
    log->calls.push_back({movie, message, operation, fraction});
    return log->answer;
  }
};

TEST(ReportProgress, SendsTheUpdateWithTheFractionDone) {
  ProgressLog log;
  auto* movie = reinterpret_cast<lumora::Movie>(0x1234);
  const auto refCon = reinterpret_cast<lumora::Word>(&log);
  vrx::ReportProgress(3, 12, movie, &ProgressLog::Proc, refCon, vrx::kProgressOperationExport);
  vrx::ReportProgress(2, 3, movie, &ProgressLog::Proc, refCon, vrx::kProgressOperationObjectExport);
  ASSERT_EQ(log.calls.size(), 2u);
  EXPECT_EQ(log.calls[0].movie, movie);
  EXPECT_EQ(log.calls[0].message, vrx::kProgressUpdate);
  EXPECT_EQ(log.calls[0].operation, 1);
  // 3 of 12 is 0.25, and 0.25 x 0x10000 = 0x4000.
  EXPECT_EQ(log.calls[0].fraction, 0x4000);
  EXPECT_EQ(log.calls[1].operation, 12);
  // 2/3 x 65536 = 43690.67, which rounds up to 43691 = 0xAAAB; cutting it off would give 0xAAAA.
  EXPECT_EQ(log.calls[1].fraction, 0xAAAB);

  // A stored procedure address works the same way.
  vrx::ReportProgress(1, 1, movie, reinterpret_cast<lumora::ProcAddress>(&ProgressLog::Proc),
                      refCon, 1);
  ASSERT_EQ(log.calls.size(), 3u);
  EXPECT_EQ(log.calls[2].fraction, 0x10000);
}

TEST(ReportProgress, WithoutAProcedureNothingHappens) {
  EXPECT_NO_THROW(
      vrx::ReportProgress(1, 2, nullptr, static_cast<vrx::ProgressProc>(nullptr), 0, 1));
  EXPECT_NO_THROW(
      vrx::ReportProgress(1, 2, nullptr, static_cast<lumora::ProcAddress>(nullptr), 0, 1));
}

TEST(ReportProgress, ANonzeroAnswerIsThrown) {
  ProgressLog log;
  log.answer = lumora::kUserCanceledErr;
  try {
    vrx::ReportProgress(5, 10, nullptr, &ProgressLog::Proc, reinterpret_cast<lumora::Word>(&log),
                        1);
    ADD_FAILURE() << "a cancel must be thrown";
  } catch (const vrx::ResultCode& e) {
    EXPECT_EQ(e.code, -128);
  }
  // The procedure was called once, so the throw follows from its answer.
  EXPECT_EQ(log.calls.size(), 1u);
}

TEST(HostFixedPoint, DoublesAndRatiosCrossTheHostInterface) {
  EXPECT_EQ(host::FixedAsDouble(0x18000), 1.5);
  EXPECT_EQ(host::DoubleToFixed(-0.25), -0x4000);
  EXPECT_EQ(host::MakeFixedFromLong(-2), -0x20000);
  // A zero denominator gives the largest positive Fixed instead of a division fault.
  EXPECT_EQ(host::MakeFixedRatio(1, 0), 0x7FFFFFFF);
  // -0x18000 is -1.5, so a half rounds away from zero: -2, not -1.
  EXPECT_EQ(host::RoundFixedToInteger(-0x18000), -2);
}

}  // namespace
