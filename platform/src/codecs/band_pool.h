// Work on a large picture split into bands of rows, run side by side: the
// calling thread takes bands too, and a few helper threads, started the
// first time, take the others (each thread the same run of neighbouring
// bands from one call to the next, then what is left of the others'). Each
// band must write only its own rows, so that the result is the same however
// the bands fall on threads.
#pragma once

#include <cstdint>
#include <functional>

namespace lumora::platform::codecs {

// Pictures of at least this many pixels are worth working on in bands;
// below, handing bands to threads costs more than it saves.
inline constexpr std::int64_t kBandedPixels = std::int64_t{1} << 17;

// The number of bands worth making: three for each thread that takes them
// (the helpers and the caller), so that when a helper is slow to wake the
// others take its share instead of waiting for it.
int BandsWorthMaking();

// Runs work(band) for every band in [0, count) and returns when all are
// done. A second caller while one runs does its bands itself.
void RunInBands(int count, const std::function<void(int band)>& work);

}  // namespace lumora::platform::codecs
