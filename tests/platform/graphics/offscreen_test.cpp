/*
 * Checks the life of offscreen images: creating them, drawing into them, making one current and
 * disposing of it, with refused arguments and failed allocations along the way. The ops calls work
 * on state shared by the whole process, such as the current port, the temporary memory limit and
 * the armed fault, so the tests that set a limit, a port or a fault undo that before they end.
 * Rectangles are written top, left, bottom, right.
 */
#include <gtest/gtest.h>

#include <vector>

#include "core/faults.h"
#include "graphics/current_port.h"
#include "graphics_fixture.h"

namespace lumora::platform::test {
namespace {

TEST(Offscreen, ThirtyTwoBitImageHasArgbRowsOfItsWidth) {
  GWorldPtr world = nullptr;
  const Rect bounds{0, 0, 30, 101};
  ASSERT_EQ(ops::NewOffscreenImage(&world, 32, &bounds, nullptr, nullptr, 0), kNoErr);
  PixMapHandle pm = ops::GetOffscreenPixelMap(world);
  ASSERT_NE(pm, nullptr);
  EXPECT_EQ((*pm)->pixelSize, 32);
  EXPECT_EQ((*pm)->rowBytes & kPixMapRowBytesFlag, kPixMapRowBytesFlag);
  // The field also carries flag bits, so the byte count must be taken through RowBytesOf: 101
  // pixels of 4 bytes give 404, with no padding at the end of a row.
  EXPECT_EQ(RowBytesOf(**pm), 404);
  EXPECT_EQ((*pm)->bounds.right, 101);
  EXPECT_TRUE(ops::LockOffscreenPixels(pm));
  EXPECT_EQ(ops::GetPixelMapBase(pm), (*pm)->baseAddr);
  // The whole pixel area is writable.
  std::fill_n((*pm)->baseAddr, RowBytesOf(**pm) * 30, 0x5A);
  ops::UnlockOffscreenPixels(pm);
  EXPECT_EQ(ops::GetDevicePixelDepth(ops::GetOffscreenDevice(world)), 32);
  ops::DisposeOffscreen(world);
  // Both values are stale by now, and the lookups must answer null for them.
  EXPECT_EQ(ops::GetOffscreenPixelMap(world), nullptr);
  EXPECT_EQ(ops::GetPixelMapBase(pm), nullptr);
}

TEST(Offscreen, EightBitImageUsesTheGivenOrTheStandardColourTable) {
  {
    CurrentOffscreen standard(8, {0, 0, 4, 4});
    ASSERT_NE(standard.world(), nullptr);
    const PixMap& pm = standard.pixMap();
    EXPECT_EQ(pm.pixelSize, 8);
    ASSERT_NE(pm.pmTable, nullptr);
    // ctSize holds the index of the last entry, not the number of entries, so 255 means 256
    // colours.
    EXPECT_EQ(reinterpret_cast<ColorTable*>(*pm.pmTable)->ctSize, 255);
    // Black erases to the last entry, white to the first.
    RGBColor black{0, 0, 0};
    ops::SetBackgroundColor(&black);
    Rect r{0, 0, 2, 2};
    ops::EraseRectangle(&r);
    EXPECT_EQ(standard.Index(1, 1), 255);
    EXPECT_EQ(standard.Index(3, 3), 0);  // zero-filled pixels are the first entry
  }
  // A two-entry table: drawing picks the nearest entry.
  std::vector<std::uint8_t> bytes(8 + 2 * 8, 0);
  ColorTable* t = reinterpret_cast<ColorTable*>(bytes.data());
  // Two entries, since ctSize is one less than the count; the buffer is 8 bytes of head and 8 for
  // each entry, 24 in all.
  t->ctSize = 1;
  t->ctTable[0] = {0, {0xFFFF, 0, 0}};
  // The second entry is reached through the raw buffer, at byte 8 + 8 = 16.
  reinterpret_cast<ColorSpec*>(bytes.data() + 8)[1] = {1, {0, 0, 0xFFFF}};
  Handle table = ops::NewHandleBlock(static_cast<BlockSize>(bytes.size()));
  ops::CopyBytes(bytes.data(), *table, static_cast<BlockSize>(bytes.size()));
  {
    CurrentOffscreen two(8, {0, 0, 4, 4}, table);
    ASSERT_NE(two.world(), nullptr);
    RGBColor bluish{0x1000, 0x1000, 0xE000};
    ops::SetBackgroundColor(&bluish);
    Rect r{0, 0, 4, 4};
    ops::EraseRectangle(&r);
    // The background is mostly blue, so it lies nearer to entry 1 (blue) than to entry 0 (red).
    EXPECT_EQ(two.Index(2, 2), 1);
  }
  // The test still owns the table after passing it in, and frees it once the image that was given
  // it has gone out of scope.
  ops::DisposeHandleBlock(table);
}

TEST(Offscreen, BadArgumentsGiveClearCodes) {
  // Starts as a non-null dummy so that the null check below proves that a failed call clears the
  // result.
  GWorldPtr world = reinterpret_cast<GWorldPtr>(1);
  const Rect ok{0, 0, 8, 8};
  const Rect empty{5, 5, 5, 9};
  const Rect inverted{8, 0, 0, 8};
  // 5000 pixels of 4 bytes would need rows of 20000 bytes; this is refused as a bad parameter, not
  // as an empty rectangle.
  const Rect tooWide{0, 0, 1, 5000};
  EXPECT_EQ(ops::NewOffscreenImage(&world, 32, &empty, nullptr, nullptr, 0), kEmptyRectErr);
  EXPECT_EQ(world, nullptr);
  EXPECT_EQ(ops::NewOffscreenImage(&world, 32, &inverted, nullptr, nullptr, 0), kEmptyRectErr);
  EXPECT_EQ(ops::NewOffscreenImage(&world, 32, nullptr, nullptr, nullptr, 0), kEmptyRectErr);
  EXPECT_EQ(ops::NewOffscreenImage(&world, 12, &ok, nullptr, nullptr, 0), kParamErr);
  EXPECT_EQ(ops::NewOffscreenImage(&world, 32, &tooWide, nullptr, nullptr, 0), kParamErr);
  EXPECT_EQ(ops::NewOffscreenImage(nullptr, 32, &ok, nullptr, nullptr, 0), kParamErr);
  // Three bytes cannot hold even the 8-byte head of a colour table.
  Handle notATable = ops::NewHandleBlock(3);
  EXPECT_EQ(ops::NewOffscreenImage(&world, 8, &ok, notATable, nullptr, 0), kParamErr);
  ops::DisposeHandleBlock(notATable);
}

TEST(Offscreen, TemporaryPoolLimitFailsFlagFourAndNotFlagZero) {
  const Rect bounds{0, 0, 64, 64};  // 16 KiB of pixels
  ops::SetTemporaryMemoryLimit(10000);
  GWorldPtr world = nullptr;
  EXPECT_EQ(ops::NewOffscreenImage(&world, 32, &bounds, nullptr, nullptr, kOffscreenUseTempMem),
            kMemFullErr);
  EXPECT_EQ(world, nullptr);
  ASSERT_EQ(ops::NewOffscreenImage(&world, 32, &bounds, nullptr, nullptr, 0), kNoErr);
  ops::DisposeOffscreen(world);
  // Within the limit it works, and disposing gives the pool back.
  ops::SetTemporaryMemoryLimit(20000);
  // Each image takes 16384 of the 20000 bytes, so the second round would already fail if disposing
  // did not return them.
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(ops::NewOffscreenImage(&world, 32, &bounds, nullptr, nullptr, kOffscreenUseTempMem),
              kNoErr);
    ops::DisposeOffscreen(world);
  }
  ops::SetTemporaryMemoryLimit(-1);
}

TEST(Offscreen, CurrentPortFollowsSetAndDispose) {
  GWorldPtr screen = nullptr;
  GDHandle screenDevice = nullptr;
  ops::GetCurrentGWorld(&screen, &screenDevice);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(screenDevice, ops::GetMainScreenDevice());
  GWorldPtr world = nullptr;
  const Rect bounds{10, 20, 30, 40};
  ASSERT_EQ(ops::NewOffscreenImage(&world, 32, &bounds, nullptr, nullptr, 0), kNoErr);
  // No device is given, and the image's own device becomes the current one, as the check below
  // shows.
  ops::SetCurrentGWorld(world, nullptr);
  GWorldPtr port = nullptr;
  GDHandle device = nullptr;
  ops::GetCurrentGWorld(&port, &device);
  EXPECT_EQ(port, world);
  EXPECT_EQ(device, ops::GetOffscreenDevice(world));
  EXPECT_EQ(graphics::CurrentPixMap(), *ops::GetOffscreenPixelMap(world));
  // The bounds start at (20, 10) rather than at zero, so these checks would notice a port
  // rectangle that was moved to the origin.
  Rect portRect{};
  ops::GetPortBoundsRect(world, &portRect);
  EXPECT_EQ(portRect.left, 20);
  EXPECT_EQ(portRect.bottom, 30);
  // The image is disposed of while it is current, so the screen must take its place; otherwise the
  // current port would point at freed memory.
  ops::DisposeOffscreen(world);
  ops::GetCurrentGWorld(&port, nullptr);
  EXPECT_EQ(port, screen);
  // A stale pointer is refused instead of becoming current.
  ops::SetCurrentGWorld(world, nullptr);
  EXPECT_EQ(ops::LastDrawingError(), kParamErr);
  ops::GetCurrentGWorld(&port, nullptr);
  EXPECT_EQ(port, screen);
}

TEST(Offscreen, ResolverLetsAnotherFamilysObjectStandForItsPort) {
  // The resolver captures nothing and this test does not unregister it, so what it reads has to
  // outlive the test body.
  static GWorldPtr dialogPort = nullptr;
  static int dialogObject = 0;
  const Rect bounds{0, 0, 8, 8};
  ASSERT_EQ(ops::NewOffscreenImage(&dialogPort, 32, &bounds, nullptr, nullptr, 0), kNoErr);
  graphics::AddPortResolver(
      [](void* object) { return object == &dialogObject ? dialogPort : GWorldPtr(nullptr); });
  ops::SetCurrentPort(reinterpret_cast<GWorldPtr>(&dialogObject));
  GWorldPtr port = nullptr;
  ops::GetCurrentPort(&port);
  EXPECT_EQ(port, dialogPort);
  ops::SetCurrentPort(nullptr);
  ops::DisposeOffscreen(dialogPort);
}

}  // namespace
}  // namespace lumora::platform::test

namespace lumora::platform::test {
namespace {

TEST(OffscreenFaults, FailedAllocationsLeaveNothingBehind) {
  const BlockSize before = ops::CountLiveBlocks();
  const Rect bounds{0, 0, 16, 16};
  GWorldPtr world = nullptr;
  // The number picks which allocation from here on fails: 1 is the next one, 2 the one after it,
  // and 0 switches the fault off.
  ArmFault(FaultKind::kAlloc, 1);
  EXPECT_EQ(ops::NewOffscreenImage(&world, 32, &bounds, nullptr, nullptr, 0), kMemFullErr);
  EXPECT_EQ(world, nullptr);
  // An 8-bit image's colour table is the second allocation.
  ArmFault(FaultKind::kAlloc, 2);
  EXPECT_EQ(ops::NewOffscreenImage(&world, 8, &bounds, nullptr, nullptr, 0), kMemFullErr);
  EXPECT_EQ(world, nullptr);
  ArmFault(FaultKind::kAlloc, 0);
  EXPECT_EQ(ops::CountLiveBlocks(), before);
}

TEST(OffscreenFaults, RecordingThatCannotMakeItsHandleFailsCleanly) {
  const Rect frame{0, 0, 4, 4};
  ASSERT_EQ(ops::OpenPictureRecording(&frame), kNoErr);
  // Armed only after the recording was opened, so the allocation that fails is one made while
  // closing it.
  ArmFault(FaultKind::kAlloc, 1);
  EXPECT_EQ(ops::ClosePictureRecording(), nullptr);
  EXPECT_EQ(ops::LastDrawingError(), kMemFullErr);
  ArmFault(FaultKind::kAlloc, 0);
  // The recording is closed all the same: a new one can start.
  EXPECT_EQ(ops::OpenPictureRecording(&frame), kNoErr);
  PicHandle picture = ops::ClosePictureRecording();
  EXPECT_NE(picture, nullptr);
  ops::DisposePictureData(picture);
}

}  // namespace
}  // namespace lumora::platform::test
