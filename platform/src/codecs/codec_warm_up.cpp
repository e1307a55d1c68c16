#include "codecs/codec_warm_up.h"

#include <mutex>
#include <system_error>
#include <thread>

#include "codecs/band_pool.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace lumora::platform::codecs {

void LoadCodecsAhead() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Loading holds up the start of other threads: the resampling helpers
    // start first.
    BandThreads();
    try {
      // Any call into the library loads it; a caller that needs it before
      // the load ends waits for it there.
      std::thread([] { avcodec_find_encoder(AV_CODEC_ID_MJPEG); }).detach();
    } catch (const std::system_error&) {
      // No thread: the library is loaded when first needed, as without this.
    }
  });
}

}  // namespace lumora::platform::codecs
