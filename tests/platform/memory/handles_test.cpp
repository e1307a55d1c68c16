/*
 * Exercises handles, whose blocks may move because callers reach them through a second pointer,
 * and plain blocks, which are used by address. Resizing, disposal and size queries leave their
 * outcome in LastMemoryError, so it is read right after the call; inserting, appending and
 * deleting return their code directly.
 */
#include <gtest/gtest.h>

#include <cstring>

#include <lumora/result_codes.h>

#include "core/ops.h"

namespace ops = lumora::platform::ops;
using lumora::Handle;

TEST(Handles, ResizeKeepsDataAndLockedBlocksDoNotMove) {
  Handle h = ops::NewHandleBlock(4);
  ASSERT_NE(h, nullptr);
  std::memcpy(*h, "abcd", 4);
  ops::SetHandleBlockSize(h, 1 << 20);
  ASSERT_EQ(ops::LastMemoryError(), 0);
  EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
  EXPECT_EQ(ops::GetHandleBlockSize(h), 1 << 20);

  // Cut to 8 bytes before locking, so growing to 2 MB asks for far more than the block holds. The
  // refusal must leave both address and size alone.
  ops::SetHandleBlockSize(h, 8);
  ops::LockHandleBlock(h);
  char* before = *h;
  ops::SetHandleBlockSize(h, 1 << 21);
  EXPECT_EQ(ops::LastMemoryError(), lumora::kMemLockedErr);
  EXPECT_EQ(*h, before);
  EXPECT_EQ(ops::GetHandleBlockSize(h), 8);
  ops::UnlockHandleBlock(h);
  ops::DisposeHandleBlock(h);
}

TEST(Handles, StaleAndForeignHandlesAreRefused) {
  Handle h = ops::NewHandleBlock(16);
  ops::DisposeHandleBlock(h);
  EXPECT_EQ(ops::GetHandleBlockSize(h), 0);
  EXPECT_EQ(ops::LastMemoryError(), lumora::kMemWZErr);
  // The address of a local pointer has the shape of a handle but was never handed out, so it gets
  // the same code as a disposed one.
  char* fake = nullptr;
  ops::DisposeHandleBlock(&fake);
  EXPECT_EQ(ops::LastMemoryError(), lumora::kMemWZErr);
  ops::GetHandleBlockSize(nullptr);
  EXPECT_EQ(ops::LastMemoryError(), lumora::kNilHandleErr);
}

TEST(Handles, InsertAppendDeleteAndDuplicate) {
  Handle h = ops::NewHandleBlock(0);
  ASSERT_EQ(ops::AppendBytesToHandle("world", 5, h), 0);
  ASSERT_EQ(ops::InsertBytesInHandle(h, 0, "hello ", 6), 0);
  ASSERT_EQ(ops::GetHandleBlockSize(h), 11);
  EXPECT_EQ(std::string(*h, 11), "hello world");
  // Bytes taken from the block itself survive its growth.
  ASSERT_EQ(ops::InsertBytesInHandle(h, 11, *h, 5), 0);
  EXPECT_EQ(std::string(*h, 16), "hello worldhello");
  // Removes 6 bytes from offset 5, the " world" in "hello worldhello", which leaves 10. Offset 11
  // is then past the end and refused.
  ASSERT_EQ(ops::DeleteBytesInHandle(h, 5, 6), 0);
  EXPECT_EQ(std::string(*h, 10), "hellohello");
  EXPECT_EQ(ops::DeleteBytesInHandle(h, 11, 1), lumora::kParamErr);
  Handle copy = ops::DuplicateHandleBlock(h);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(*copy, *h);
  EXPECT_EQ(std::string(*copy, 10), "hellohello");
  ops::DisposeHandleBlock(copy);
  ops::DisposeHandleBlock(h);
}

TEST(Blocks, ClearedBlocksAndSizes) {
  lumora::Ptr p = ops::AllocClearedBlock(100);
  ASSERT_NE(p, nullptr);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(p[i], 0);
  EXPECT_EQ(ops::GetBlockSize(p), 100);
  ops::FreeBlock(p);
  EXPECT_EQ(ops::LastMemoryError(), 0);
  ops::FreeBlock(p);  // a second free is refused, not a double free
  EXPECT_EQ(ops::LastMemoryError(), lumora::kMemWZErr);
  EXPECT_EQ(ops::AllocBlock(-1), nullptr);
  EXPECT_EQ(ops::LastMemoryError(), lumora::kParamErr);
}

TEST(Blocks, ReportedFreeMemoryCanBeLowered) {
  const auto real = ops::FreeMemoryAvailable();
  EXPECT_GT(real, 0);
  ops::SetReportedFreeMemory(4096);
  EXPECT_EQ(ops::FreeMemoryAvailable(), 4096);
  // -1 lifts the lowered figure, which would otherwise stay in force after this test.
  ops::SetReportedFreeMemory(-1);
  EXPECT_GT(ops::FreeMemoryAvailable(), 4096);
}
