// Pixels as the codecs see them: a view of planes in a libav pixel format,
// the views of pixel maps, the standard 256-colour palette, and scaling and
// format conversion (through libswscale, and filters of our own for 32-bit
// pictures at the highest accuracies).
#pragma once

#include <lumora/imaging_types.h>
#include <lumora/types.h>

#include <array>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace lumora::platform::codecs {

struct Picture {
  std::uint8_t* data[4] = {};
  int linesize[4] = {};
  int width = 0;
  int height = 0;
  AVPixelFormat format = AV_PIX_FMT_NONE;
  // Bytes that may be read past the end of the memory a packed picture
  // takes (the pixels of a port are followed by some); 0 = none known.
  std::size_t readSlack = 0;
};

// A palette as libswscale and libavcodec take it: 256 native-endian
// 0xAARRGGBB words.
using Palette = std::array<std::uint32_t, 256>;

// The standard 8-bit colour table (colour table id -1 of 8-bit images): the
// 6 x 6 x 6 colour cube from white down, then ramps of red, green, blue and
// grey, and black last.
const Palette& DefaultPalette();

// The libav format of a pixel map's pixels: 32 -> ARGB, 24 -> RGB24,
// 16 -> RGB555BE (xRGB 1-5-5-5 big-endian), 8 -> PAL8; NONE otherwise.
AVPixelFormat FormatOfPixelSize(int pixelSize);

// A view of the part `rect` (null = all) of a pixel map, in the map's
// coordinates. For 8-bit maps `palette` is filled from the map's colour table
// (or the default one) and the view's second plane points at it.
// kEmptyRectErr for an empty or outside rectangle, kParamErr for a map
// without pixels, kCodecUnimplementedErr for depths we cannot read.
OSErr ViewOfPixMap(const PixMap& pm, const Rect* rect, Picture* out, Palette* palette);

// The libswscale filter for a decompression accuracy (0 .. 0x400):
//   below 0x100 (minimum)  SWS_POINT
//   below 0x200 (low)      SWS_FAST_BILINEAR
//   below 0x300 (normal)   SWS_BILINEAR
//   0x300 and above        SWS_BICUBIC when enlarging, SWS_AREA when shrinking
// (for 32-bit pictures these two are our own exact area average and cubic
// convolution, codecs/argb_resampling.h). Conversions without scaling use
// SWS_BICUBIC, as the ffmpeg tool does.
int ScaleFlagsForAccuracy(std::uint32_t accuracy, bool shrinking);
inline constexpr int kConversionFlags = 4;  // SWS_BICUBIC

// Scales and converts one picture into another: 32-bit pictures at the
// highest accuracies through our own filters (codecs/argb_resampling.h),
// everything else through libswscale, in cached contexts: the
// few last sizes and formats each keep theirs, so that images of sizes that
// take turns (tiles mapped onto rows of uneven heights) do not rebuild the
// filters at every draw.
class Scaler {
 public:
  Scaler() = default;
  Scaler(const Scaler&) = delete;
  Scaler& operator=(const Scaler&) = delete;
  ~Scaler();
  // kCodecErr when libswscale refuses the formats or sizes, kParamErr for
  // rows shorter than the width. Reads nothing beyond the source's pixels.
  OSErr Scale(const Picture& source, const Picture& destination, int flags);

 private:
  struct Setup {
    int sourceWidth, sourceHeight, sourceFormat, width, height, format, flags;
    int threads;  // libswscale's own slice threads, for whole large pictures
    bool operator==(const Setup&) const = default;
  };
  // Large packed pictures that may be read past their end go whole to a
  // context with slice threads (the same pixels, several times faster).
  OSErr ScaleWithThreads(const Picture& source, const Picture& destination, int flags);
  struct CachedContext {
    Setup setup{};
    SwsContext* context = nullptr;
  };
  static constexpr std::size_t kContexts = 4;
  // The context of a setup, made when new; the most recent first.
  SwsContext* ContextFor(const Setup& setup);

  std::array<CachedContext, kContexts> contexts_{};
  std::vector<std::uint8_t> staging_;  // a padded copy of a packed source's edge rows
};

// An ARGB picture that owns its pixels.
struct OwnedPicture {
  std::vector<std::uint8_t> bytes;
  Picture picture;
  // Allocates width x height pixels of a packed or planar format (32-byte
  // aligned planes); false when the format is not supported.
  bool Allocate(int width, int height, AVPixelFormat format);
};

// Maps ARGB pixels to the nearest of the first `count` entries of a palette.
void QuantizeToPalette(const Picture& argb, const Palette& palette, int count, std::uint8_t* out,
                       int outStride);
// Maps ARGB pixels to the nearest entries of the default palette.
void QuantizeToDefaultPalette(const Picture& argb, std::uint8_t* out, int outStride);

}  // namespace lumora::platform::codecs
