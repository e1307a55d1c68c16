/*
 * Recognises image files by their leading bytes, decodes them with libavcodec and turns the pixels
 * into packed ARGB with libswscale. DecodeImageFile reads a whole file into memory, takes one
 * frame from the decoder and gives it to a DecodedImage, which owns it from then on. Scaling the
 * whole image goes straight from that frame to RunScale, while scaling a part goes through an ARGB
 * copy of the whole. The format given to DecodeImageFile only picks the decoder, so callers
 * compare it with the file's content beforehand through ReadFileHead and SniffFormat.
 */
#include "importers/image_file_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include <lumora/graphics_import.h>
#include <lumora/result_codes.h>

#include <cstring>
#include <fstream>

#include "core/faults.h"

namespace lumora::platform::importers {
namespace {

// Files beyond this are refused before anything is read into memory.
constexpr std::uintmax_t kMaxFileSize = 512u << 20;
// Images beyond this many pixels are refused after decoding the header.
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 28;

AVCodecID CodecOf(ImageFormat format) {
  switch (format) {
    // A JPEG file is decoded as a single frame of Motion JPEG.
    case ImageFormat::kJpeg:
      return AV_CODEC_ID_MJPEG;
    case ImageFormat::kPng:
      return AV_CODEC_ID_PNG;
    case ImageFormat::kBmp:
      return AV_CODEC_ID_BMP;
    case ImageFormat::kTiff:
      return AV_CODEC_ID_TIFF;
    case ImageFormat::kGif:
      return AV_CODEC_ID_GIF;
  }
  // Reached only by a value outside the enumeration; no decoder is found for it, and
  // DecodeImageFile returns kNoCodecErr.
  return AV_CODEC_ID_NONE;
}

// The full-range ("J") YUV formats are the limited-range ones with a range flag.
AVPixelFormat PlainFormat(AVPixelFormat f, bool* fullRange) {
  *fullRange = true;
  switch (f) {
    case AV_PIX_FMT_YUVJ420P:
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      return AV_PIX_FMT_YUV411P;
    default:
      break;
  }
  *fullRange = false;
  return f;
}

// Lets a unique_ptr own the context, so each early return of RunScale frees it.
struct SwsDeleter {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};

// Writes dstH rows of exactly dstW * 4 bytes to `out`. The source pointers name the first pixel to
// read, so a part of an image is scaled by passing a shifted pointer with the full row length.
OSErr RunScale(const std::uint8_t* const* srcData, const int* srcStride, AVPixelFormat srcFormat,
               int srcW, int srcH, int dstW, int dstH, int flags, std::vector<std::uint8_t>* out) {
  bool fullRange = false;
  const AVPixelFormat plain = PlainFormat(srcFormat, &fullRange);
  std::unique_ptr<SwsContext, SwsDeleter> sws(sws_getContext(
      srcW, srcH, plain, dstW, dstH, AV_PIX_FMT_ARGB, flags, nullptr, nullptr, nullptr));
  if (!sws) return kCodecErr;
  // The plain format no longer says that its values span 0 to 255, so the source range is set to 1
  // and the other settings are passed back as read. Without this, full-range input would be
  // stretched as if it were limited-range, losing detail in shadows and highlights.
  if (fullRange || plain != srcFormat) {
    int* invTable;
    int* table;
    int srcRange, dstRange, brightness, contrast, saturation;
    if (sws_getColorspaceDetails(sws.get(), &invTable, &srcRange, &table, &dstRange, &brightness,
                                 &contrast, &saturation) >= 0)
      sws_setColorspaceDetails(sws.get(), invTable, 1, table, dstRange, brightness, contrast,
                               saturation);
  }
  // libswscale's vector code may store a little past the end of a row, so it
  // writes into rows padded to 64 bytes (with slack after the last one); the
  // rows are packed afterwards.
  const std::size_t packed = static_cast<std::size_t>(dstW) * 4;
  // Rounds up to a multiple of 64: 10 pixels take 40 bytes and get a row of 64, 16 pixels fit 64
  // exactly, and 17 take 68 and get 128.
  const std::size_t stride = (packed + 63) & ~std::size_t{63};
  try {
    out->assign(stride * static_cast<std::size_t>(dstH) + 64, 0);
  } catch (const std::bad_alloc&) {
    return kMemFullErr;
  }
  std::uint8_t* dst[4] = {out->data(), nullptr, nullptr, nullptr};
  int dstStride[4] = {static_cast<int>(stride), 0, 0, 0};
  // sws_scale returns the number of rows written, so anything but the full height is a failure.
  if (sws_scale(sws.get(), srcData, srcStride, 0, srcH, dst, dstStride) != dstH) return kCodecErr;
  // Row 0 is already in place. Going upwards, no row is overwritten before it has moved, but a row
  // can overlap its own new place, which needs memmove: with 40 bytes in rows of 64, row 1 moves
  // from 64..103 to 40..79.
  for (int y = 1; y < dstH; ++y)
    std::memmove(out->data() + packed * static_cast<std::size_t>(y),
                 out->data() + stride * static_cast<std::size_t>(y), packed);
  out->resize(packed * static_cast<std::size_t>(dstH));
  return kNoErr;
}

}  // namespace

const std::vector<FormatInfo>& AllFormats() {
  static const std::vector<FormatInfo> formats = {
      {ImageFormat::kJpeg, kJpegFileType, "JPEG", {"jpg", "jpeg", "jpe"}},
      {ImageFormat::kPng, kPngFileType, "PNG", {"png"}},
      {ImageFormat::kBmp, kBmpFileType, "BMP", {"bmp"}},
      {ImageFormat::kTiff, kTiffFileType, "TIFF", {"tif", "tiff"}},
      {ImageFormat::kGif, kGifFileType, "GIF", {"gif"}},
  };
  return formats;
}

const FormatInfo& InfoOf(ImageFormat format) {
  for (const FormatInfo& info : AllFormats())
    if (info.format == format) return info;
  // A format without an entry gets the first one, JPEG, so the order of the table matters.
  return AllFormats().front();
}

// Input shorter than a signature simply does not match it, so empty input gives nullopt.
std::optional<ImageFormat> SniffFormat(const std::uint8_t* p, std::size_t n) {
  auto starts = [&](const char* sig, std::size_t len) {
    return n >= len && std::memcmp(p, sig, len) == 0;
  };
  if (starts("\xFF\xD8\xFF", 3)) return ImageFormat::kJpeg;
  if (starts("\x89PNG\r\n\x1A\n", 8)) return ImageFormat::kPng;
  if (starts("GIF87a", 6) || starts("GIF89a", 6)) return ImageFormat::kGif;
  // The little-endian and big-endian TIFF marks contain a zero byte, so lengths are passed rather
  // than taken with strlen.
  if (starts("II*\0", 4) || starts("MM\0*", 4)) return ImageFormat::kTiff;
  // Two letters alone are weak evidence, so the 14 bytes of a BMP file header must be there too.
  if (starts("BM", 2) && n >= 14) return ImageFormat::kBmp;
  return std::nullopt;
}

OSErr ReadFileHead(const std::string& path, std::size_t count, std::vector<std::uint8_t>* out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return kFileNotFoundErr;
  out->assign(count, 0);
  in.read(reinterpret_cast<char*>(out->data()), static_cast<std::streamsize>(count));
  // Reaching the end early sets failbit but not badbit, so a short file is no error: 5 bytes read
  // out of 16 asked for leave `out` with 5.
  if (in.bad()) return kIOErr;
  out->resize(static_cast<std::size_t>(in.gcount()));
  return kNoErr;
}

DecodedImage::~DecodedImage() {
  av_frame_free(&frame_);
}
int DecodedImage::width() const {
  return frame_->width;
}
int DecodedImage::height() const {
  return frame_->height;
}

OSErr DecodedImage::ConvertWhole() {
  if (!wholeArgb_.empty()) return kNoErr;
  // Source and target sizes are equal, so point sampling is enough: no pixels need blending for a
  // change of size.
  return RunScale(frame_->data, frame_->linesize, static_cast<AVPixelFormat>(frame_->format),
                  width(), height(), width(), height(), SWS_POINT, &wholeArgb_);
}

OSErr DecodedImage::Scale(const Rect& source, int dstW, int dstH, int flags,
                          std::vector<std::uint8_t>* argb) {
  const int srcW = source.right - source.left, srcH = source.bottom - source.top;
  if (srcW <= 0 || srcH <= 0 || dstW <= 0 || dstH <= 0) return kEmptyRectErr;
  if (source.left < 0 || source.top < 0 || source.right > width() || source.bottom > height())
    return kParamErr;
  // The whole image scales from the decoder's own pixels in one pass; a part
  // of it from its ARGB form, where any pixel offset is a plain offset.
  if (srcW == width() && srcH == height())
    return RunScale(frame_->data, frame_->linesize, static_cast<AVPixelFormat>(frame_->format),
                    srcW, srcH, dstW, dstH, flags, argb);
  if (OSErr err = ConvertWhole()) return err;
  // For an image 100 wide, a part starting at top 2, left 5 begins at byte (2 * 100 + 5) * 4 =
  // 820. The stride stays that of the whole image, so each step down lands on the same column.
  const std::uint8_t* data[4] = {
      wholeArgb_.data() + (static_cast<std::size_t>(source.top) * width() + source.left) * 4,
      nullptr, nullptr, nullptr};
  const int stride[4] = {width() * 4, 0, 0, 0};
  return RunScale(data, stride, AV_PIX_FMT_ARGB, srcW, srcH, dstW, dstH, flags, argb);
}

OSErr DecodeImageFile(const std::string& path, ImageFormat format,
                      std::unique_ptr<DecodedImage>* out) {
  // Opened at its end so that tellg gives the size; the seek back to 0 must come before the read.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return kFileNotFoundErr;
  const std::streamoff size = in.tellg();
  if (size < 0) return kIOErr;
  if (static_cast<std::uintmax_t>(size) > kMaxFileSize) return kCodecSizeErr;
  if (size == 0) return kCodecBadDataErr;
  if (ShouldFail(FaultKind::kCodec)) return kCodecErr;
  // libavcodec may read past the end of its input, so the data is followed by the zeroed padding
  // it requires.
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  in.seekg(0);
  if (!in.read(reinterpret_cast<char*>(bytes.data()), size)) return kIOErr;

  const AVCodec* codec = avcodec_find_decoder(CodecOf(format));
  if (!codec) return kNoCodecErr;
  AVCodecContext* ctx = avcodec_alloc_context3(codec);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // The free functions accept null pointers and reset what they free, so this works at any stage,
  // even when only some of the allocations succeeded.
  auto release = [&] {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&ctx);
  };
  if (!ctx || !packet || !frame) {
    release();
    return kMemFullErr;
  }
  ctx->thread_count = 1;
  if (avcodec_open2(ctx, codec, nullptr) < 0) {
    release();
    return kCodecErr;
  }
  // The packet only borrows `bytes`; it has no buffer of its own, so freeing it leaves the vector
  // alone. The size fits an int thanks to kMaxFileSize.
  packet->data = bytes.data();
  packet->size = static_cast<int>(size);
  int got = avcodec_send_packet(ctx, packet);
  if (got >= 0) {
    got = avcodec_receive_frame(ctx, frame);
    // The decoder is holding its frame back for more input. A null packet tells it that none will
    // come, which makes it give out what it has.
    if (got == AVERROR(EAGAIN)) {
      avcodec_send_packet(ctx, nullptr);
      got = avcodec_receive_frame(ctx, frame);
    }
  }
  if (got < 0 || frame->width <= 0 || frame->height <= 0 || frame->format < 0) {
    release();
    return kCodecBadDataErr;
  }
  // The side limit lets sizes fit the 16-bit fields of a Rect. The area limit still bites below
  // it: 16384 by 16384 is exactly 2^28 and passes, while 32767 by 32767 is refused.
  if (frame->width > 32767 || frame->height > 32767 ||
      std::int64_t(frame->width) * frame->height > kMaxPixels) {
    release();
    return kCodecSizeErr;
  }
  auto image = std::unique_ptr<DecodedImage>(new DecodedImage());
  image->frame_ = frame;
  // The image owns the frame now; clearing the pointer makes release() free only the packet and
  // the context. The pixels are reference-counted and outlive the context.
  frame = nullptr;
  release();
  *out = std::move(image);
  return kNoErr;
}

}  // namespace lumora::platform::importers
