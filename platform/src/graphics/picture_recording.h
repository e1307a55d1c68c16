// Opening and closing the platform's one picture recording (the operations
// OpenPictureRecording and ClosePictureRecording sit on these).
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <vector>

namespace lumora::platform::graphics {

// kParamErr when a recording is already open.
OSErr BeginRecording(const Rect& frame);

// Ends the recording; on success `bytes` holds the picture. Returns the first
// failure met while recording (the picture is then dropped), or kParamErr
// when none was open.
OSErr EndRecording(std::vector<std::uint8_t>* bytes);

}  // namespace lumora::platform::graphics
