// The current drawing port, for the families that draw into it directly
// (image decompression, graphics importers, dialogs).
//
// A port is an off-screen image (OpaqueGWorld). Families that own other
// drawable objects (a dialog's window) make them drawable by giving each one
// a port of its own and registering a resolver, so that SetCurrentPort and
// SetCurrentGWorld accept those objects too.
#pragma once

#include <lumora/imaging_types.h>
#include <lumora/types.h>

namespace lumora::platform::graphics {

// The current port and its pixel map; never null (a screen port is made on
// first use when no other port was set).
GWorldPtr CurrentPort();
PixMap* CurrentPixMap();

// The pixel map of a live port, or nullptr for anything else.
PixMap* PixMapOf(GWorldPtr port);

// True when `port` is a live off-screen image or port.
bool IsLivePort(GWorldPtr port);

// Maps an object of another family (a dialog, a window) to its port, or
// returns nullptr when the object is not one of that family's. At most one
// resolver per family; they are asked in the order they were added.
using PortResolver = GWorldPtr (*)(void* object);
void AddPortResolver(PortResolver resolver);

// The port `object` stands for: itself when it is a live port, else what a
// resolver says, else nullptr.
GWorldPtr ResolvePort(void* object);

}  // namespace lumora::platform::graphics
