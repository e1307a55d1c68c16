/*
 * Keeps the process-wide drawing state: which ports are live, which port and device are current,
 * and the last drawing error. Callers' port pointers are looked up in the live set before use, so
 * a port must be registered to be recognised and unregistered when it goes away. With no current
 * port set, drawing falls back to a screen port built on first need. Objects that are not ports
 * themselves can be turned into one by registered resolver functions.
 */
#include "graphics/port.h"

#include <new>
#include <unordered_set>
#include <vector>

#include "graphics/current_port.h"

namespace lumora::platform::graphics {
namespace {

struct Ports {
  // Membership is the test for a valid port; the set does not own the records.
  std::unordered_set<OpaqueGWorld*> live;
  std::vector<PortResolver> resolvers;
  // Null stands for the screen port.
  OpaqueGWorld* current = nullptr;
  // Null means the device of the current port itself.
  GDHandle currentDevice = nullptr;
  OpaqueGWorld* screen = nullptr;
  OSErr lastError = 0;
};

// Allocated once and not freed, so the state is still usable while other static objects are
// destroyed at exit.
Ports& ThePorts() {
  static auto* p = new Ports();
  return *p;
}

constexpr std::int16_t kScreenWidth = 640;
constexpr std::int16_t kScreenHeight = 480;

// The port of the screen: the current port until another is set. Made on
// first use, with the screen's device.
OpaqueGWorld* ScreenPort() {
  Ports& p = ThePorts();
  if (p.screen) return p.screen;
  auto* port = new OpaqueGWorld();
  const int rowBytes = kScreenWidth * 4;
  // A row takes 640 * 4 = 2560 bytes, so the block is 2560 * 480 = 1228800 bytes of pixels plus 64
  // bytes of slack.
  port->pixels = ZeroedPixels(static_cast<std::size_t>(rowBytes) * kScreenHeight + kPixelReadSlack);
  if (!port->pixels) {
    delete port;
    throw std::bad_alloc();
  }
  port->portRect = Rect{0, 0, kScreenHeight, kScreenWidth};
  PixMap& pm = port->pixMap;
  pm.baseAddr = reinterpret_cast<Ptr>(port->pixels.get());
  pm.rowBytes = static_cast<std::uint16_t>(kPixMapRowBytesFlag | rowBytes);
  pm.bounds = port->portRect;
  pm.hRes = pm.vRes = 0x00480000;
  pm.pixelType = 16;
  pm.pixelSize = 32;
  pm.cmpCount = 3;
  pm.cmpSize = 8;
  pm.pixelFormat = 32;
  port->pixMapPtr = &port->pixMap;
  port->device = ScreenDevice();
  // Spans nearly the full 16-bit coordinate range, so the clip restricts nothing on the screen
  // until it is replaced.
  port->clip = Region(Rect{-32767, -32767, 32767, 32767});
  port->pixelsLocked = true;
  p.screen = port;
  // Without this the screen port would fail the liveness checks that other ports pass.
  p.live.insert(port);
  return port;
}

}  // namespace

GDHandle ScreenDevice() {
  static OpaqueGDevice device{32, nullptr, Rect{0, 0, kScreenHeight, kScreenWidth}, true};
  return &device;
}

// The pointer is only compared with the set's entries and not followed, so a stale or foreign one
// gives nullptr.
OpaqueGWorld* PortRecord(GWorldPtr port) {
  auto* record = reinterpret_cast<OpaqueGWorld*>(port);
  return record && ThePorts().live.count(record) ? record : nullptr;
}

// A pixel map handle is the address of the pixMapPtr field inside a port, so the owner is found by
// comparing addresses.
OpaqueGWorld* PortOfPixMapHandle(PixMapHandle pm) {
  if (!pm) return nullptr;
  for (OpaqueGWorld* port : ThePorts().live)
    if (&port->pixMapPtr == pm) return port;
  return nullptr;
}

bool IsScreenPort(const OpaqueGWorld* port) {
  return port && port == ThePorts().screen;
}

// The screen's device counts as live even before the screen port has been made. Another device is
// live only as long as some live port draws for it.
bool IsLiveDevice(GDHandle device) {
  if (!device) return false;
  if (device == ScreenDevice()) return true;
  for (OpaqueGWorld* port : ThePorts().live)
    if (port->device == device) return true;
  return false;
}

void RegisterPort(OpaqueGWorld* port) {
  ThePorts().live.insert(port);
}

void UnregisterPort(OpaqueGWorld* port) {
  Ports& p = ThePorts();
  p.live.erase(port);
  // A disposed port stops being current; drawing goes to the screen again.
  if (p.current == port) {
    p.current = nullptr;
    p.currentDevice = nullptr;
  }
}

OpaqueGWorld& CurrentPortRecord() {
  Ports& p = ThePorts();
  return p.current ? *p.current : *ScreenPort();
}

// A device set together with a port takes effect only while that port is current; with a null
// current port it is ignored.
GDHandle CurrentDevice() {
  Ports& p = ThePorts();
  if (p.current && p.currentDevice) return p.currentDevice;
  return CurrentPortRecord().device;
}

void SetCurrent(OpaqueGWorld* port, GDHandle device) {
  Ports& p = ThePorts();
  p.current = port;
  p.currentDevice = device;
}

void SetLastDrawingError(OSErr err) {
  ThePorts().lastError = err;
}
OSErr LastDrawingErrorValue() {
  return ThePorts().lastError;
}

GWorldPtr CurrentPort() {
  return reinterpret_cast<GWorldPtr>(&CurrentPortRecord());
}

PixMap* CurrentPixMap() {
  return &CurrentPortRecord().pixMap;
}

PixMap* PixMapOf(GWorldPtr port) {
  OpaqueGWorld* record = PortRecord(port);
  return record ? &record->pixMap : nullptr;
}

// A range inside a port's pixels gives at least kPixelReadSlack, so 0 can only mean that it lies
// outside. On the screen, the first 2560-byte row gives 1228800 - 2560 + 64 = 1226304, and the
// last row gives 64.
std::size_t ReadableAfterPortPixels(const void* p, std::size_t size) {
  const auto* first = static_cast<const std::uint8_t*>(p);
  Ports& ports = ThePorts();
  auto within = [&](const OpaqueGWorld* port) -> std::size_t {
    if (!port || !port->pixels) return 0;
    const PixMap& pm = port->pixMap;
    const std::uint8_t* base = port->pixels.get();
    const std::size_t bytes =
        std::size_t(RowBytesOf(pm)) * std::size_t(pm.bounds.bottom - pm.bounds.top);
    // The size is compared with the whole pixel area first, so an oversized range is refused
    // before its end is computed.
    if (first < base || size > bytes || first + size > base + bytes) return 0;
    return std::size_t(base + bytes - (first + size)) + kPixelReadSlack;
  };
  if (std::size_t n = within(ports.screen)) return n;
  for (const OpaqueGWorld* port : ports.live)
    if (std::size_t n = within(port)) return n;
  return 0;
}

bool IsLivePort(GWorldPtr port) {
  return PortRecord(port) != nullptr;
}

void AddPortResolver(PortResolver resolver) {
  ThePorts().resolvers.push_back(resolver);
}

// The object is tried as a port first, then the resolvers are asked in the order they were added.
// An answer that is not a live port is passed over, and a null object reaches the resolvers too.
GWorldPtr ResolvePort(void* object) {
  auto* asPort = static_cast<GWorldPtr>(object);
  if (IsLivePort(asPort)) return asPort;
  for (PortResolver resolve : ThePorts().resolvers)
    if (GWorldPtr port = resolve(object); IsLivePort(port)) return port;
  return nullptr;
}

}  // namespace lumora::platform::graphics
