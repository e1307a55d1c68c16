// The codec library loaded ahead, on a thread of its own. The shared
// platform loads libavcodec (and the hundred libraries it brings) the first
// time a codec is looked for, which takes tens of milliseconds; the first
// preview of a run would wait for it just when it compresses. Whoever is
// about to need a codec soon starts the load here and goes on with its work.
#pragma once

namespace lumora::platform::codecs {

// Starts loading the codec library once per process; returns at once. A
// load holds up the start of threads meanwhile, so the caller should have
// started its own; the resampling helpers are started first here.
void LoadCodecsAhead();

}  // namespace lumora::platform::codecs
