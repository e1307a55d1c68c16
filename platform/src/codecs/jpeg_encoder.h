// Baseline JPEG (JFIF) coding of our own: 8-bit samples, Y at full size
// with Cb and Cr at half size both ways (4:2:0), one interleaved scan,
// Huffman tables made for each picture from its symbol counts (the JPEG
// standard's Annex K.2), one quantization table scaled by a quantizer. It
// replaces libavcodec's encoder for 'jpeg' so that compressing a picture
// does not wait for the
// codec library (and the hundred libraries it brings) to load, which a
// flatten's preview otherwise did at every run; the files are plain
// baseline JPEG that any decoder reads.
//
// The quantizer has the meaning of libavcodec's qscale for its JPEG
// encoder, which this coder's sizes follow: 1 is the finest, 31 the
// coarsest of the quality range; each step of the table is MPEG-1's default
// intra matrix times quantizer / 8, rounded, from 1 to 255.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <vector>

#include "codecs/pixels.h"

namespace lumora::platform::codecs {

// Codes a YUVJ420P picture (full-range YCbCr, chroma planes of
// ceil(width / 2) x ceil(height / 2)) into `out` (replaced). Pictures of
// any size from 1 x 1 to 65535 on a side; edge blocks repeat the last
// column and row. kCodecNoMemoryErr (and `out` empty) without the memory.
OSErr EncodeBaselineJpeg(const Picture& yuv, double quantizer, std::vector<std::uint8_t>* out);

}  // namespace lumora::platform::codecs
