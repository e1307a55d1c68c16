// The records behind GWorldPtr and GDHandle: an off-screen image (a port
// with its own pixels) and the device it draws for.
#pragma once

#include <lumora/imaging_types.h>
#include <lumora/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "graphics/region.h"

namespace lumora {

struct OpaqueGDevice {
  std::int16_t depth = 32;
  CTabHandle colorTable = nullptr;  // borrowed from the port that made it, or null
  Rect bounds{0, 0, 0, 0};
  bool isScreen = false;
};

// Pixel memory, zeroed. From calloc: fresh pages come zeroed from the
// kernel and are not written twice (an image is mostly erased or drawn over
// at once, and the screen's is seldom touched at all).
struct FreePixels {
  void operator()(std::uint8_t* p) const { std::free(p); }
};
using PixelMemory = std::unique_ptr<std::uint8_t[], FreePixels>;
inline PixelMemory ZeroedPixels(std::size_t bytes) {
  return PixelMemory(static_cast<std::uint8_t*>(std::calloc(bytes, 1)));
}

struct OpaqueGWorld {
  PixMap pixMap{};
  PixMap* pixMapPtr = nullptr;  // &pixMap; &pixMapPtr is the PixMapHandle
  PixelMemory pixels;
  Rect portRect{0, 0, 0, 0};
  std::uint32_t flags = 0;
  bool pixelsLocked = false;

  // The device this port draws for: its own, or the one it was given.
  std::unique_ptr<OpaqueGDevice> ownDevice;
  GDHandle device = nullptr;

  // Drawing state.
  RGBColor foreColor{0, 0, 0};
  RGBColor backColor{0xFFFF, 0xFFFF, 0xFFFF};
  std::uint8_t penPattern[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  Point penSize{1, 1};
  lumora::platform::graphics::Region clip;
  lumora::platform::graphics::Region update;  // area still to be drawn
  std::int16_t textFont = 0;
  std::int16_t textSize = 0;
  std::int16_t textMode = 0;
  std::int16_t textFace = 0;
};

}  // namespace lumora

namespace lumora::platform::graphics {

// The record of a live port, or nullptr.
OpaqueGWorld* PortRecord(GWorldPtr port);

// The port whose pixel map handle this is, or nullptr.
OpaqueGWorld* PortOfPixMapHandle(PixMapHandle pm);
bool IsScreenPort(const OpaqueGWorld* port);
// True for the screen's device and the device of any live port.
bool IsLiveDevice(GDHandle device);

// The pixels of every port are followed by this many bytes of their own
// block, so that readers that fetch whole vectors (libswscale) may read a
// little past the last pixel.
inline constexpr std::size_t kPixelReadSlack = 64;

// How many bytes after [p, p + size) may be read when that range lies within
// the pixels of a live port (the rest of its pixels and the slack); 0 when
// it does not.
std::size_t ReadableAfterPortPixels(const void* p, std::size_t size);

// Adds and removes ports from the set of live ones.
void RegisterPort(OpaqueGWorld* port);
void UnregisterPort(OpaqueGWorld* port);

// The current port's record (the screen port when none was set) and device.
OpaqueGWorld& CurrentPortRecord();
GDHandle CurrentDevice();
void SetCurrent(OpaqueGWorld* port, GDHandle device);

// The screen's device (32-bit), shared by every port without its own.
GDHandle ScreenDevice();

// Last error of the drawing operations that return nothing.
void SetLastDrawingError(OSErr err);
OSErr LastDrawingErrorValue();

}  // namespace lumora::platform::graphics
