/*
 * Turns the bytes of one image at a time into a Picture, either by pointing into uncompressed data
 * or by running a libavcodec decoder. Open settles the route: a type with AV_CODEC_ID_NONE never
 * gets a context, and DecodeAhead takes a null context_ as the sign to read pixels directly. The
 * Picture handed out owns nothing; its planes lie in the caller's data, in palette_ or in frame_.
 * With a codec, images that hold differences must come in coding order, since the context keeps
 * what came before.
 */
#include "codecs/decoder.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "core/faults.h"

namespace lumora::platform::codecs {
namespace {

// libavcodec's tags are little-endian four-character codes.
unsigned int TagOf(OSType type) {
  // Reverses the four bytes: 'jpeg', 0x6A706567, becomes 0x6765706A.
  return ((type >> 24) & 0xFF) | ((type >> 8) & 0xFF00) | ((type << 8) & 0xFF0000) |
         ((type << 24) & 0xFF000000u);
}

}  // namespace

OSErr Decoder::Open(const DescriptionInfo& description, std::unique_ptr<Decoder>* out) {
  InitCodecLibraries();
  const CodecType* type = FindCodecType(description.head.cType);
  if (!type || !CanDecode(*type)) return kNoCodecErr;
  std::unique_ptr<Decoder> d(new Decoder());
  d->description_ = description;
  d->type_ = type;
  d->palette_ = DefaultPalette();
  if (!description.palette.empty()) {
    // A description's palette may be short: entries it leaves out become opaque black and not the
    // default colours.
    d->palette_.fill(0xFF000000u);
    std::copy(description.palette.begin(), description.palette.end(), d->palette_.begin());
  }
  if (type->id == AV_CODEC_ID_NONE) {
    const int depth = description.head.depth;
    // DecodeUncompressed divides the depth by 8 for its bytes per pixel, so only these depths
    // pass.
    if (depth != 32 && depth != 24 && depth != 16 && depth != 8) return kCodecUnimplementedErr;
    *out = std::move(d);
    return kNoErr;
  }
  d->packet_ = av_packet_alloc();
  d->frame_ = av_frame_alloc();
  if (!d->packet_ || !d->frame_) return kCodecNoMemoryErr;
  // On failure the destructor of d frees whatever was allocated up to here, and *out stays
  // untouched.
  if (OSErr err = d->OpenContext()) return err;
  *out = std::move(d);
  return kNoErr;
}

OSErr Decoder::OpenContext() {
  avcodec_free_context(&context_);
  const AVCodec* codec = DecoderFor(*type_);
  context_ = avcodec_alloc_context3(codec);
  if (!context_) return kCodecNoMemoryErr;
  AVCodecContext* c = context_;
  const ImageDescription& head = description_.head;
  c->width = head.width;
  c->height = head.height;
  c->coded_width = c->width;
  c->coded_height = c->height;
  c->bits_per_coded_sample = head.depth;
  c->codec_tag = TagOf(type_->type);
  // With frame threads libavcodec returns pictures late, while Decode owes one for each packet.
  c->thread_count = 1;
  if (type_->id == AV_CODEC_ID_H264 || type_->id == AV_CODEC_ID_MPEG4)
    c->flags |= AV_CODEC_FLAG_LOW_DELAY;  // frames come back in decoding order, at once
  const std::vector<std::uint8_t> extra = description_.DecoderExtraData();
  if (!extra.empty()) {
    // The context frees this buffer itself, so it must come from FFmpeg's own allocator; the
    // zeroed padding is there because bit readers may run past the end.
    c->extradata =
        static_cast<std::uint8_t*>(av_mallocz(extra.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!c->extradata) return kCodecNoMemoryErr;
    std::memcpy(c->extradata, extra.data(), extra.size());
    c->extradata_size = static_cast<int>(extra.size());
  }
  if (avcodec_open2(c, codec, nullptr) < 0) return kCodecBadDataErr;
  paletteSent_ = false;
  framesDecoded_ = 0;
  return kNoErr;
}

Decoder::~Decoder() {
  // Nothing is called when nothing was opened: decoding uncompressed
  // pixels never loads the codec library.
  if (frame_) av_frame_free(&frame_);
  if (packet_) av_packet_free(&packet_);
  if (context_) avcodec_free_context(&context_);
}

OSErr Decoder::DecodeUncompressed(const std::uint8_t* data, std::size_t size, Picture* out) {
  const ImageDescription& h = description_.head;
  const int bytesPerPixel = h.depth / 8;
  const std::size_t minRow = std::size_t(h.width) * bytesPerPixel;
  // Rows may be padded: the data size divided by the height is the row size.
  const std::size_t stride = size / std::size_t(h.height);
  // A 10-pixel row of 24 bits needs 30 bytes; 4 such rows in 128 bytes give a stride of 32 and
  // pass, in 100 bytes a stride of 25 and fail.
  if (stride < minRow) return kCodecDataTooSmallErr;
  Picture p;
  p.width = h.width;
  p.height = h.height;
  p.format = FormatOfPixelSize(h.depth);
  if (type_->type == FourCharCode("WRAW")) {
    // A Windows bitmap's pixel order (see the transcoder).
    p.format = h.depth == 32   ? AV_PIX_FMT_BGRA
               : h.depth == 24 ? AV_PIX_FMT_BGR24
               : h.depth == 16 ? AV_PIX_FMT_RGB555LE
                               : p.format;
  }
  auto* base = const_cast<std::uint8_t*>(data);
  if (type_->type == FourCharCode("WRAW")) {
    // Starts at the last stored row and steps backwards, so the picture reads top-down without a
    // copy: 3 rows of 8 bytes begin at offset 16 with a linesize of -8.
    p.data[0] = base + stride * std::size_t(h.height - 1);
    p.linesize[0] = -static_cast<int>(stride);
  } else {
    p.data[0] = base;
    p.linesize[0] = static_cast<int>(stride);
  }
  if (p.format == AV_PIX_FMT_PAL8) p.data[1] = reinterpret_cast<std::uint8_t*>(palette_.data());
  *out = p;
  return kNoErr;
}

OSErr Decoder::Decode(const std::uint8_t* data, std::size_t size, Picture* out) {
  if (ShouldFail(FaultKind::kCodec)) return kCodecErr;
  return DecodeAhead(data, size, out);
}

OSErr Decoder::DecodeAhead(const std::uint8_t* data, std::size_t size, Picture* out) {
  if (!data || size == 0) return kCodecDataTooSmallErr;
  if (!context_) return DecodeUncompressed(data, size, out);
  // Keeps the size within the packet's int field.
  if (size > std::size_t{1} << 30) return kCodecBadDataErr;
  padded_.resize(size + AV_INPUT_BUFFER_PADDING_SIZE);
  std::memcpy(padded_.data(), data, size);
  std::memset(padded_.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  av_packet_unref(packet_);
  packet_->data = padded_.data();
  packet_->size = static_cast<int>(size);
  // libavcodec's PNG decoder adds an image whose packet is not marked as a key
  // frame to the image before it (its delta frames: 255, 254, 253 ... for the
  // same image again); our PNG images stand alone.
  if (type_->id == AV_CODEC_ID_PNG) packet_->flags |= AV_PKT_FLAG_KEY;
  // The palette goes along once per opened context; later images rely on the codec having kept it.
  if (!paletteSent_ && description_.head.depth <= 8) {
    std::uint8_t* side = av_packet_new_side_data(packet_, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    if (!side) return kCodecNoMemoryErr;
    std::memcpy(side, palette_.data(), AVPALETTE_SIZE);
  }
  paletteSent_ = true;
  av_frame_unref(frame_);
  int r = avcodec_send_packet(context_, packet_);
  packet_->data = nullptr;
  packet_->size = 0;
  av_packet_unref(packet_);
  if (r < 0) return kCodecBadDataErr;
  r = avcodec_receive_frame(context_, frame_);
  if (r == AVERROR(EAGAIN)) {
    // A decoder that holds frames back: drain it for this one, then start afresh.
    avcodec_send_packet(context_, nullptr);
    r = avcodec_receive_frame(context_, frame_);
    // Draining leaves the decoder at its end, where it refuses packets until this flush.
    avcodec_flush_buffers(context_);
  }
  if (r < 0) return kCodecBadDataErr;
  if (frame_->width != description_.head.width || frame_->height != description_.head.height)
    return kBadImageDescriptionErr;
  if (frame_->decode_error_flags || (frame_->flags & AV_FRAME_FLAG_CORRUPT))
    return kCodecBadDataErr;
  ++framesDecoded_;
  Picture p;
  p.width = frame_->width;
  p.height = frame_->height;
  p.format = static_cast<AVPixelFormat>(frame_->format);
  // Only pointers are copied; the av_frame_unref in the next call gives the planes up.
  for (int i = 0; i < 4; ++i) {
    p.data[i] = frame_->data[i];
    p.linesize[i] = frame_->linesize[i];
  }
  *out = p;
  return kNoErr;
}

}  // namespace lumora::platform::codecs
