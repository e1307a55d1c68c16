// A block handed to an unlocked handle replaces its old one; a locked or
// unknown handle keeps what it has.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/ops.h"
#include "memory/blocks.h"

namespace ops = lumora::platform::ops;
namespace memory = lumora::platform::memory;
using lumora::Handle;

namespace {

char* BytesOf(const char* text) {
  const std::size_t n = std::strlen(text);
  char* p = static_cast<char*>(std::malloc(n));
  std::memcpy(p, text, n);
  return p;
}

TEST(AdoptBlock, AnUnlockedHandleTakesTheBlockAndItsSize) {
  Handle h = ops::NewHandleBlock(100);
  char* bytes = BytesOf("adopted");
  ASSERT_TRUE(memory::AdoptBlock(h, bytes, 7));
  EXPECT_EQ(*h, bytes);
  EXPECT_EQ(ops::GetHandleBlockSize(h), 7);
  // It grows and shrinks as any block does.
  ops::SetHandleBlockSize(h, 1 << 16);
  ASSERT_EQ(ops::LastMemoryError(), 0);
  EXPECT_EQ(std::memcmp(*h, "adopted", 7), 0);
  ops::DisposeHandleBlock(h);
}

TEST(AdoptBlock, LockedAndUnknownHandlesKeepTheirBlocks) {
  Handle h = ops::NewHandleBlock(4);
  std::memcpy(*h, "keep", 4);
  ops::LockHandleBlock(h);
  char* const before = *h;
  char* bytes = BytesOf("other");
  EXPECT_FALSE(memory::AdoptBlock(h, bytes, 5));
  EXPECT_EQ(*h, before);
  EXPECT_EQ(ops::GetHandleBlockSize(h), 4);
  ops::UnlockHandleBlock(h);
  ops::DisposeHandleBlock(h);
  EXPECT_FALSE(memory::AdoptBlock(h, bytes, 5));  // disposed
  EXPECT_FALSE(memory::AdoptBlock(nullptr, bytes, 5));
  std::free(bytes);
}

}  // namespace
