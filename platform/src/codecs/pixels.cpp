#include "codecs/pixels.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

#include "codecs/argb_resampling.h"

extern "C" {
#include <libavutil/frame.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <thread>

namespace lumora::platform::codecs {
namespace {

// How far libswscale may read past the last pixel of a source row: 32 bytes
// with AVX2 vectors, doubled for wider ones.
constexpr int kReadSlack = 64;
// How many times smaller a packed picture may get and still be scaled in slices.
constexpr int kMaxSlicedShrink = 64;
// Pictures of this many pixels (on either side) are worth slice threads.
constexpr std::int64_t kThreadedPixels = std::int64_t{1} << 18;
constexpr unsigned kMaxScaleThreads = 4;

unsigned ScaleThreads() {
  static const unsigned threads =
      std::clamp(std::thread::hardware_concurrency(), 1u, kMaxScaleThreads);
  return threads;
}

// An AVFrame over pixels it does not own.
struct FrameView {
  AVFrame* frame = av_frame_alloc();
  FrameView(const Picture& p, std::size_t bytes) {
    if (!frame) return;
    frame->width = p.width;
    frame->height = p.height;
    frame->format = p.format;
    frame->data[0] = p.data[0];
    frame->linesize[0] = p.linesize[0];
    frame->buf[0] = av_buffer_create(
        p.data[0], bytes, [](void*, std::uint8_t*) {}, nullptr, 0);
  }
  ~FrameView() { av_frame_free(&frame); }
  bool ok() const { return frame && frame->buf[0]; }
};

std::uint32_t Argb(int r, int g, int b) {
  return 0xFF000000u | (std::uint32_t(r) << 16) | (std::uint32_t(g) << 8) | std::uint32_t(b);
}

Palette MakeDefaultPalette() {
  Palette p{};
  int n = 0;
  for (int i = 0; i < 215; ++i) {  // the cube without black
    const int r = 5 - i / 36, g = 5 - (i / 6) % 6, b = 5 - i % 6;
    p[n++] = Argb(r * 51, g * 51, b * 51);
  }
  static constexpr int kRamp[10] = {0xEE, 0xDD, 0xBB, 0xAA, 0x88, 0x77, 0x55, 0x44, 0x22, 0x11};
  for (int v : kRamp) p[n++] = Argb(v, 0, 0);
  for (int v : kRamp) p[n++] = Argb(0, v, 0);
  for (int v : kRamp) p[n++] = Argb(0, 0, v);
  for (int v : kRamp) p[n++] = Argb(v, v, v);
  p[n] = Argb(0, 0, 0);
  return p;
}

// Nearest palette entry for every 5-5-5 colour.
std::vector<std::uint8_t> NearestTable(const Palette& p, int count) {
  std::vector<std::uint8_t> t(1 << 15);
  for (int c = 0; c < (1 << 15); ++c) {
    const int r = ((c >> 10) & 31) * 255 / 31, g = ((c >> 5) & 31) * 255 / 31,
              b = (c & 31) * 255 / 31;
    int best = 0, bestDistance = 1 << 30;
    for (int i = 0; i < count; ++i) {
      const int dr = r - int((p[i] >> 16) & 0xFF), dg = g - int((p[i] >> 8) & 0xFF),
                db = b - int(p[i] & 0xFF);
      const int d = dr * dr + dg * dg + db * db;
      if (d < bestDistance) bestDistance = d, best = i;
    }
    t[c] = static_cast<std::uint8_t>(best);
  }
  return t;
}

// Contexts whose Scaler has gone, kept for the next Scaler of the same
// setup: a preview's blur or an encoder begun for each movie would otherwise
// rebuild libswscale's filters (and start its slice threads) every time. A
// context scales the same way whichever Scaler holds it.
class IdleContexts {
 public:
  // Never destroyed: Scalers held by other static objects may end after it.
  static IdleContexts& Instance() {
    static auto* idle = new IdleContexts;
    return *idle;
  }

  SwsContext* Take(const void* setup, std::size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
      if (it->setup.size() == size && std::memcmp(it->setup.data(), setup, size) == 0) {
        SwsContext* context = it->context;
        kept_.erase(it);
        return context;
      }
    return nullptr;
  }

  void Keep(const void* setup, std::size_t size, SwsContext* context) {
    if (!context) return;
    SwsContext* oldest = nullptr;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      if (kept_.size() == kKept) {
        oldest = kept_.front().context;
        kept_.erase(kept_.begin());
      }
      const auto* bytes = static_cast<const std::uint8_t*>(setup);
      kept_.push_back(Kept{std::vector<std::uint8_t>(bytes, bytes + size), context});
    }
    sws_freeContext(oldest);
  }

 private:
  static constexpr std::size_t kKept = 8;
  struct Kept {
    std::vector<std::uint8_t> setup;
    SwsContext* context;
  };
  std::mutex mutex_;
  std::vector<Kept> kept_;  // the oldest first
};

}  // namespace

const Palette& DefaultPalette() {
  static const Palette palette = MakeDefaultPalette();
  return palette;
}

AVPixelFormat FormatOfPixelSize(int pixelSize) {
  switch (pixelSize) {
    case 32:
      return AV_PIX_FMT_ARGB;
    case 24:
      return AV_PIX_FMT_RGB24;
    case 16:
      return AV_PIX_FMT_RGB555BE;
    case 8:
      return AV_PIX_FMT_PAL8;
    default:
      return AV_PIX_FMT_NONE;
  }
}

OSErr ViewOfPixMap(const PixMap& pm, const Rect* rect, Picture* out, Palette* palette) {
  if (!pm.baseAddr) return kParamErr;
  const AVPixelFormat format = FormatOfPixelSize(pm.pixelSize);
  if (format == AV_PIX_FMT_NONE) return kCodecUnimplementedErr;
  Rect r = rect ? *rect : pm.bounds;
  if (r.bottom <= r.top || r.right <= r.left) return kEmptyRectErr;
  if (r.top < pm.bounds.top || r.left < pm.bounds.left || r.bottom > pm.bounds.bottom ||
      r.right > pm.bounds.right)
    return kEmptyRectErr;
  const int bytesPerPixel = pm.pixelSize / 8;
  const int rowBytes = RowBytesOf(pm);
  if (rowBytes < (pm.bounds.right - pm.bounds.left) * bytesPerPixel) return kParamErr;
  Picture p;
  p.format = format;
  p.width = r.right - r.left;
  p.height = r.bottom - r.top;
  p.linesize[0] = rowBytes;
  p.data[0] = reinterpret_cast<std::uint8_t*>(pm.baseAddr) +
              std::ptrdiff_t{r.top - pm.bounds.top} * rowBytes +
              std::ptrdiff_t{r.left - pm.bounds.left} * bytesPerPixel;
  if (format == AV_PIX_FMT_PAL8) {
    *palette = DefaultPalette();
    if (pm.pmTable && *pm.pmTable) {
      const auto* table = reinterpret_cast<const ColorTable*>(*pm.pmTable);
      const int count = std::clamp(table->ctSize + 1, 0, 256);
      for (int i = 0; i < count; ++i) {
        const RGBColor& c = table->ctTable[i].rgb;
        (*palette)[i] = Argb(c.red >> 8, c.green >> 8, c.blue >> 8);
      }
    }
    p.data[1] = reinterpret_cast<std::uint8_t*>(palette->data());
    p.linesize[1] = 0;
  }
  *out = p;
  return kNoErr;
}

int ScaleFlagsForAccuracy(std::uint32_t accuracy, bool shrinking) {
  if (accuracy < 0x100) return SWS_POINT;
  if (accuracy < 0x200) return SWS_FAST_BILINEAR;
  if (accuracy < 0x300) return SWS_BILINEAR;
  return shrinking ? SWS_AREA : SWS_BICUBIC;
}

Scaler::~Scaler() {
  for (CachedContext& c : contexts_)
    IdleContexts::Instance().Keep(&c.setup, sizeof c.setup, c.context);
}

SwsContext* Scaler::ContextFor(const Setup& setup) {
  std::size_t at = 0;
  while (at < kContexts && contexts_[at].context && !(contexts_[at].setup == setup)) ++at;
  if (at == kContexts) {
    at = kContexts - 1;  // the least recently used one makes room
    IdleContexts::Instance().Keep(&contexts_[at].setup, sizeof(Setup), contexts_[at].context);
    contexts_[at] = CachedContext{};
  }
  if (!contexts_[at].context) {
    if (SwsContext* kept = IdleContexts::Instance().Take(&setup, sizeof setup)) {
      contexts_[at].context = kept;
      contexts_[at].setup = setup;
    }
  }
  if (!contexts_[at].context) {
    // The options sws_getContext sets, and the thread count.
    SwsContext* c = sws_alloc_context();
    if (!c) return nullptr;
    av_opt_set_int(c, "srcw", setup.sourceWidth, 0);
    av_opt_set_int(c, "srch", setup.sourceHeight, 0);
    av_opt_set_int(c, "src_format", setup.sourceFormat, 0);
    av_opt_set_int(c, "dstw", setup.width, 0);
    av_opt_set_int(c, "dsth", setup.height, 0);
    av_opt_set_int(c, "dst_format", setup.format, 0);
    av_opt_set_int(c, "sws_flags", setup.flags, 0);
    if (setup.threads > 1) av_opt_set_int(c, "threads", setup.threads, 0);
    if (sws_init_context(c, nullptr, nullptr) < 0) {
      sws_freeContext(c);
      return nullptr;
    }
    contexts_[at].context = c;
    contexts_[at].setup = setup;
  }
  std::rotate(contexts_.begin(), contexts_.begin() + std::ptrdiff_t(at),
              contexts_.begin() + std::ptrdiff_t(at) + 1);
  return contexts_[0].context;
}

OSErr Scaler::Scale(const Picture& s, const Picture& d, int flags) {
  if (s.width <= 0 || s.height <= 0 || d.width <= 0 || d.height <= 0) return kEmptyRectErr;
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(s.format);
  if (!desc || (desc->flags & AV_PIX_FMT_FLAG_HWACCEL)) return kCodecErr;
  const int planes = av_pix_fmt_count_planes(s.format);
  std::array<int, 4> rowBytes{};
  for (int p = 0; p < planes; ++p) {
    rowBytes[p] = av_image_get_linesize(s.format, s.width, p);
    if (rowBytes[p] <= 0 || !s.data[p] || std::abs(s.linesize[p]) < rowBytes[p]) return kParamErr;
  }
  if (s.format == d.format && s.width == d.width && s.height == d.height &&
      !(desc->flags & AV_PIX_FMT_FLAG_PAL)) {
    // libswscale copies whole strides here, past the width of either side:
    // copy exactly the pixels, so nothing beside the destination is touched.
    for (int p = 0; p < planes; ++p) {
      const int shift = (p == 1 || p == 2) ? desc->log2_chroma_h : 0;
      av_image_copy_plane(d.data[p], d.linesize[p], s.data[p], s.linesize[p], rowBytes[p],
                          -(-s.height >> shift));
    }
    return kNoErr;
  }
  // 32-bit pictures at the highest accuracies go through our own exact
  // filters, which read and write exactly the pixels.
  if (const ArgbFilter own = OwnArgbFilter(s, d, flags); own != ArgbFilter::kNone)
    return ResampleArgb(s, d, own);
  const int stride = std::abs(s.linesize[0]);
  if (planes == 1 && s.linesize[0] > 0 && s.format == AV_PIX_FMT_ARGB &&
      d.format == AV_PIX_FMT_ARGB && s.readSlack >= std::size_t(kReadSlack) &&
      (std::int64_t{s.width} * s.height >= kThreadedPixels ||
       std::int64_t{d.width} * d.height >= kThreadedPixels) &&
      ScaleThreads() > 1)
    return ScaleWithThreads(s, d, flags);
  SwsContext* context =
      ContextFor(Setup{s.width, s.height, s.format, d.width, d.height, d.format, flags, 1});
  if (!context) return kCodecErr;

  // libswscale's vector readers fetch whole registers, up to kReadSlack bytes
  // past a row's last pixel. Planar pictures come from libavcodec, whose
  // frames are padded; packed ones may be views of any memory (the data of a
  // raw image, a pixel map). Only the rows that lie within kReadSlack of the
  // picture's end in memory can be read past it (the last rows, or the first
  // of a picture stored bottom up): those few reach libswscale from a padded
  // copy, the others are read in place, in slices from top to bottom.
  if (planes > 1) {
    const int rows = sws_scale(context, s.data, s.linesize, 0, s.height, d.data, d.linesize);
    return rows == d.height ? kNoErr : static_cast<OSErr>(kCodecErr);
  }
  // Two rows at least, and slices of an even start: libswscale's converters
  // of packed RGB to 4:2:0 work in pairs of rows. Those of 24-bit RGB at the
  // same size read a row past the last of an odd height: such pictures go
  // whole, with a row of zeros on either side.
  const AVPixFmtDescriptor* out = av_pix_fmt_desc_get(d.format);
  const bool pairsOfRows = s.width == d.width && s.height == d.height && s.height % 2 &&
                           (s.format == AV_PIX_FMT_RGB24 || s.format == AV_PIX_FMT_BGR24) && out &&
                           out->log2_chroma_h > 0;
  // libswscale also crashes on slices of pictures shrunk some 300 times or
  // more: past kMaxSlicedShrink those go whole too.
  const bool whole =
      pairsOfRows || s.width > kMaxSlicedShrink * d.width || s.height > kMaxSlicedShrink * d.height;
  int edgeRows = std::max(2, (kReadSlack + stride - 1) / stride);
  if ((s.height - edgeRows) % 2) ++edgeRows;
  edgeRows = whole ? s.height : std::min(edgeRows, s.height);
  const std::size_t margin = pairsOfRows ? std::size_t(stride) : 0;
  const bool bottomUp = s.linesize[0] < 0;
  // The edge rows are copied as they lie in memory, with the same stride, so
  // libswscale reads the same bytes as in place, and zeros past the end.
  const int edgeFirst = bottomUp ? 0 : s.height - edgeRows;
  const std::uint8_t* low =
      s.data[0] + std::ptrdiff_t{bottomUp ? edgeRows - 1 : edgeFirst} * s.linesize[0];
  const std::size_t span = std::size_t(stride) * std::size_t(edgeRows - 1) + rowBytes[0];
  staging_.assign(margin + span + margin + kReadSlack, 0);
  std::memcpy(staging_.data() + margin, low, span);
  const std::uint8_t* edge =
      staging_.data() + margin + (bottomUp ? std::ptrdiff_t{stride} * (edgeRows - 1) : 0);
  int rows = 0;
  auto slice = [&](const std::uint8_t* first, int y, int height) {
    if (height <= 0) return;
    const std::uint8_t* const data[4] = {first, s.data[1], s.data[2], s.data[3]};
    rows += sws_scale(context, data, s.linesize, y, height, d.data, d.linesize);
  };
  if (bottomUp) {
    slice(edge, 0, edgeRows);
    slice(s.data[0] + std::ptrdiff_t{edgeRows} * s.linesize[0], edgeRows, s.height - edgeRows);
  } else {
    slice(s.data[0], 0, s.height - edgeRows);
    slice(edge, edgeFirst, edgeRows);
  }
  return rows == d.height ? kNoErr : static_cast<OSErr>(kCodecErr);
}

OSErr Scaler::ScaleWithThreads(const Picture& s, const Picture& d, int flags) {
  SwsContext* context = ContextFor(
      Setup{s.width, s.height, s.format, d.width, d.height, d.format, flags, int(ScaleThreads())});
  if (!context) return kCodecErr;
  const std::size_t sourceBytes =
      std::size_t(s.linesize[0]) * std::size_t(s.height - 1) + std::size_t(s.width) * 4;
  const std::size_t destinationBytes =
      std::size_t(d.linesize[0]) * std::size_t(d.height - 1) + std::size_t(d.width) * 4;
  FrameView in(s, sourceBytes), out(d, destinationBytes);
  if (!in.ok() || !out.ok()) return kCodecNoMemoryErr;
  return sws_scale_frame(context, out.frame, in.frame) < 0 ? static_cast<OSErr>(kCodecErr) : kNoErr;
}

bool OwnedPicture::Allocate(int width, int height, AVPixelFormat format) {
  const int size = av_image_get_buffer_size(format, width, height, 32);
  if (size < 0) return false;
  bytes.assign(static_cast<std::size_t>(size) + 64, 0);
  picture = Picture{};
  picture.width = width;
  picture.height = height;
  picture.format = format;
  // Align the first plane on 32 bytes inside the vector.
  const auto base = reinterpret_cast<std::uintptr_t>(bytes.data());
  std::uint8_t* aligned = bytes.data() + ((32 - base % 32) % 32);
  if (av_image_fill_arrays(picture.data, picture.linesize, aligned, format, width, height, 32) < 0)
    return false;
  return true;
}

void QuantizeToPalette(const Picture& argb, const Palette& palette, int count, std::uint8_t* out,
                       int outStride) {
  // The table of the last palette is kept: a picture draws many images into one map.
  static Palette lastPalette{};
  static int lastCount = 0;
  static std::vector<std::uint8_t> table;
  count = std::clamp(count, 1, 256);
  if (table.empty() || count != lastCount || palette != lastPalette) {
    table = NearestTable(palette, count);
    lastPalette = palette;
    lastCount = count;
  }
  for (int y = 0; y < argb.height; ++y) {
    const std::uint8_t* s = argb.data[0] + std::ptrdiff_t{y} * argb.linesize[0];
    std::uint8_t* d = out + std::ptrdiff_t{y} * outStride;
    for (int x = 0; x < argb.width; ++x, s += 4)
      d[x] = table[((s[1] >> 3) << 10) | ((s[2] >> 3) << 5) | (s[3] >> 3)];
  }
}

void QuantizeToDefaultPalette(const Picture& argb, std::uint8_t* out, int outStride) {
  QuantizeToPalette(argb, DefaultPalette(), 256, out, outStride);
}

}  // namespace lumora::platform::codecs
