// Scoped pieces the preview builders share: the current port put back at
// the end of a build, and a locked 32-bit off-screen image.
#pragma once

#include <lumora/imaging_types.h>
#include <lumora/types.h>

#include <cstdint>

#include "flattener/half_scale_blur.h"
#include "host/host_ops.h"
#include "host/result_code.h"

namespace vrx::flattener {

// The current port and device, put back at the end of a build.
class PortSaver {
 public:
  PortSaver() { host::GetCurrentGWorld(&port_, &device_); }
  ~PortSaver() { host::SetCurrentGWorld(port_, device_); }
  PortSaver(const PortSaver&) = delete;
  PortSaver& operator=(const PortSaver&) = delete;

 private:
  lumora::GWorldPtr port_ = nullptr;
  lumora::GDHandle device_ = nullptr;
};

// A 32-bit off-screen image with its pixels locked for its lifetime.
class PreviewOffscreen {
 public:
  static constexpr std::int16_t kDepth = 32;

  explicit PreviewOffscreen(const lumora::Rect& bounds) : bounds_(bounds) {
    ThrowResult(NewOffscreenWithFallback(&image_, kDepth, bounds, nullptr, nullptr));
    pixels_ = host::GetOffscreenPixelMap(image_);
    host::LockOffscreenPixels(pixels_);
  }
  ~PreviewOffscreen() {
    host::UnlockOffscreenPixels(pixels_);
    host::DisposeOffscreen(image_);
  }
  PreviewOffscreen(const PreviewOffscreen&) = delete;
  PreviewOffscreen& operator=(const PreviewOffscreen&) = delete;

  lumora::GWorldPtr image() const { return image_; }
  lumora::PixMapHandle pixels() const { return pixels_; }
  const lumora::Rect& bounds() const { return bounds_; }
  void MakeCurrent() const { host::SetCurrentGWorld(image_, nullptr); }

 private:
  lumora::Rect bounds_;
  lumora::GWorldPtr image_ = nullptr;
  lumora::PixMapHandle pixels_ = nullptr;
};

}  // namespace vrx::flattener
