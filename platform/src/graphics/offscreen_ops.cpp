// Off-screen images: creation with its depth, colour table and device,
// disposal, pixel access, and the current port and device.
#include <lumora/result_codes.h>

#include <cstdlib>
#include <new>

#include "core/faults.h"
#include "core/ops.h"
#include "graphics/color_table.h"
#include "graphics/current_port.h"
#include "graphics/port.h"
#include "memory/blocks.h"

namespace lumora::platform::graphics {
namespace {

// The temporary pool: off-screen images made with kOffscreenUseTempMem draw
// their pixels from it, and it may be smaller than memory as a whole.
struct TemporaryPool {
  // A negative limit means no limit, since the check in NewOffscreenImage applies only when the
  // limit is zero or more.
  BlockSize limit = -1;
  BlockSize used = 0;
  TemporaryPool() {
    // std::atoll gives 0 for text that doesn't start with a number, and a limit of 0 refuses
    // temporary images rather than lifting the limit.
    if (const char* env = std::getenv("LUMORA_TEMP_MEMORY")) limit = std::atoll(env);
  }
};

// Built on the first call, so the environment is read once, and later changes to the variable have
// no effect.
TemporaryPool& ThePool() {
  static TemporaryPool pool;
  return pool;
}

// Works the size out again from the pixel map, so its row bytes and bounds must not change between
// creation and disposal, or the pool total drifts.
BlockSize PixelBytes(const OpaqueGWorld& port) {
  return static_cast<BlockSize>(RowBytesOf(port.pixMap)) *
         (port.pixMap.bounds.bottom - port.pixMap.bounds.top);
}

void DestroyPort(OpaqueGWorld* port) {
  if (port->flags & kOffscreenUseTempMem) ThePool().used -= PixelBytes(*port);
  // The port's own device holds this same handle, so it is disposed of here once and not again for
  // the device.
  if (port->pixMap.pmTable) ops::DisposeHandleBlock(port->pixMap.pmTable);
  delete port;
}

}  // namespace
}  // namespace lumora::platform::graphics

namespace lumora::platform::ops {

using namespace lumora::platform::graphics;

// Replaces the limit from the environment and leaves the used count alone: a limit below what is
// in use refuses new temporary images but frees none.
void SetTemporaryMemoryLimit(BlockSize bytes) {
  ThePool().limit = bytes < 0 ? -1 : bytes;
}

// Once `out` is known to be non-null it is cleared, so a failed call leaves a null image there.
// Depth 0 means 32; `table` is read only at depth 8, where null selects the default colours.
OSErr NewOffscreenImage(GWorldPtr* out, std::int16_t depth, const Rect* bounds, CTabHandle table,
                        GDHandle device, std::uint32_t flags) {
  if (!out) return kParamErr;
  *out = nullptr;
  if (!bounds || IsEmptyRect(*bounds)) return kEmptyRectErr;
  if (depth == 0) depth = 32;
  if (depth != 8 && depth != 32) return kParamErr;
  const int width = bounds->right - bounds->left;
  const int height = bounds->bottom - bounds->top;
  // Rows are padded to 4 bytes; the row byte count must fit its 14 bits.
  const int rowBytes = (width * (depth / 8) + 3) & ~3;
  // The row bytes share a 16-bit field with the pixel map flag added below. A 32-bit image 4095
  // pixels wide needs 16380 bytes and fits; 4096 pixels need 16384 and are refused.
  if (rowBytes > kRowBytesMask) return kParamErr;
  std::vector<RGBColor> colors;
  if (depth == 8) {
    colors = table ? ReadColorTable(table) : DefaultColors8();
    if (colors.empty()) return kParamErr;
  }
  const BlockSize bytes = static_cast<BlockSize>(rowBytes) * height;
  TemporaryPool& pool = ThePool();
  const bool temporary = (flags & kOffscreenUseTempMem) != 0;
  // Reaching the limit exactly is allowed: with 600 of 1000 bytes used, 400 more pass and 401
  // fail.
  if (temporary && pool.limit >= 0 && pool.used + bytes > pool.limit) return kMemFullErr;
  if (ShouldFail(FaultKind::kAlloc)) return kMemFullErr;

  auto* port = new (std::nothrow) OpaqueGWorld();
  if (!port) return kMemFullErr;
  // The slack lies beyond the last row and isn't part of `bytes`, so the pool isn't charged for
  // it.
  port->pixels = ZeroedPixels(static_cast<std::size_t>(bytes) + kPixelReadSlack);
  if (!port->pixels) {
    delete port;
    return kMemFullErr;
  }
  PixMap& pm = port->pixMap;
  pm.baseAddr = reinterpret_cast<Ptr>(port->pixels.get());
  pm.rowBytes = static_cast<std::uint16_t>(kPixMapRowBytesFlag | rowBytes);
  pm.bounds = *bounds;
  pm.hRes = pm.vRes = 0x00480000;
  pm.pixelType = depth == 32 ? 16 : 0;
  pm.pixelSize = depth;
  pm.cmpCount = depth == 32 ? 3 : 1;
  pm.cmpSize = 8;
  pm.pixelFormat = static_cast<OSType>(depth);
  if (depth == 8) {
    pm.pmTable = NewColorTableHandle(colors);
    if (!pm.pmTable) {
      delete port;
      return kMemFullErr;
    }
  }
  port->pixMapPtr = &port->pixMap;
  port->portRect = *bounds;
  port->flags = flags;
  // Covers nearly the whole 16-bit coordinate range, so at first the port rectangle and pixel map
  // do the clipping.
  port->clip = Region(Rect{-32767, -32767, 32767, 32767});
  // The caller's device is borrowed only if the flag is set and the device is live; otherwise the
  // port gets a device of its own, which goes away with it.
  if ((flags & kOffscreenNoNewDevice) && IsLiveDevice(device)) {
    port->device = device;
  } else {
    port->ownDevice.reset(new (std::nothrow) OpaqueGDevice{depth, pm.pmTable, *bounds, false});
    if (!port->ownDevice) {
      DestroyPort(port);
      return kMemFullErr;
    }
    port->device = port->ownDevice.get();
  }
  if (temporary) pool.used += bytes;
  RegisterPort(port);
  *out = reinterpret_cast<GWorldPtr>(port);
  return kNoErr;
}

void DisposeOffscreen(GWorldPtr world) {
  OpaqueGWorld* port = PortRecord(world);
  if (!port || IsScreenPort(port)) {
    SetLastDrawingError(kParamErr);
    return;
  }
  // Unregister first, so the registry isn't left holding a pointer to a deleted port.
  UnregisterPort(port);
  DestroyPort(port);
}

// The handle is the address of a field inside the port record, so it is valid only while the port
// exists and must not be freed separately.
PixMapHandle GetOffscreenPixelMap(GWorldPtr world) {
  OpaqueGWorld* port = PortRecord(world);
  return port ? &port->pixMapPtr : nullptr;
}

// The lock is a flag, not a count: one unlock undoes several locks.
Boolean LockOffscreenPixels(PixMapHandle pm) {
  OpaqueGWorld* port = PortOfPixMapHandle(pm);
  if (!port) return false;
  port->pixelsLocked = true;
  return true;
}

void UnlockOffscreenPixels(PixMapHandle pm) {
  if (OpaqueGWorld* port = PortOfPixMapHandle(pm)) port->pixelsLocked = false;
}

Ptr GetPixelMapBase(PixMapHandle pm) {
  OpaqueGWorld* port = PortOfPixMapHandle(pm);
  return port ? port->pixMap.baseAddr : nullptr;
}

void GetCurrentGWorld(GWorldPtr* world, GDHandle* device) {
  if (world) *world = CurrentPort();
  if (device) *device = CurrentDevice();
}

void SetCurrentGWorld(GWorldPtr world, GDHandle device) {
  // With a null world the `device` argument is ignored and both current values are reset.
  if (!world) {
    SetCurrent(nullptr, nullptr);
    return;
  }
  GWorldPtr port = ResolvePort(world);
  // An unknown port records an error and leaves the current port and device as they were.
  if (!port) {
    SetLastDrawingError(kParamErr);
    return;
  }
  SetCurrent(PortRecord(port), device);
}

GDHandle GetOffscreenDevice(GWorldPtr world) {
  OpaqueGWorld* port = PortRecord(world);
  return port ? port->device : nullptr;
}

GDHandle GetMainScreenDevice() {
  return ScreenDevice();
}

// Liveness is checked before the device is read, so a device that isn't live gives 0.
std::int16_t GetDevicePixelDepth(GDHandle device) {
  return IsLiveDevice(device) ? device->depth : 0;
}

}  // namespace lumora::platform::ops
