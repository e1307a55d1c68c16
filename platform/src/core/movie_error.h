// The movie family's last error, shared by every family whose operations
// report through LastMovieError (movies, tracks, media, atom containers).
// Header-only so that any family can set it without a link-order dependency.
#pragma once

#include <lumora/types.h>

namespace lumora::platform {

inline OSErr& LastMovieErrorSlot() {
  static OSErr error = 0;
  return error;
}

// Records err as the last movie error and returns it, for `return Report(...)`.
inline OSErr SetLastMovieError(OSErr err) {
  LastMovieErrorSlot() = err;
  return err;
}

}  // namespace lumora::platform
