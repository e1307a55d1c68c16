// The Object Compressor's export path below the requests: measuring the
// source's frame rate, the two passes over the block plan (storing every
// view's frame once, then placing each view's run of samples), and copying
// the rest of the source movie around the new image track.
#pragma once

#include <lumora/types.h>

#include <cstdint>

#include "objectcompressor/object_compressor_globals.h"
#include "objectcompressor/video_source.h"

namespace vrx::objectcompressor {

// Frames per second from the movie's first steps (16.16), 0 when they are
// missing or implausible for the movie's time scale.
lumora::Fixed MeasureFrameRate(lumora::Movie movie);

// Copies every track but the image track into the output movie, with the
// track references among them ('imgt' and 'hott' from the object track to
// the new image and hotspot tracks first) and the 'NAVG' and 'ctyp' user
// data. Failures end the copying silently.
void CopyRestOfMovie(const ObjectMovieInfo& info, VideoSource* source);

}  // namespace vrx::objectcompressor
