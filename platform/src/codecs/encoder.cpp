/*
 * Codes pictures of one fixed size along one of three routes: the platform's own JPEG coder, bare
 * pixels for uncompressed types, or a libavcodec context. Open picks the route, the pixel format,
 * the key frame spacing and, for quantizer codecs with a data rate, a rate control. EncodeFrame
 * checks the size, converts the picture, codes it and reports the result to the rate control if
 * there is one. frameIndex_ gives the position in the sequence, framesSinceOpen_ the frames since
 * the codec was opened. OpenCodec resets both, so code that goes on with a sequence saves and
 * restores frameIndex_.
 */
#include "codecs/encoder.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
}

#include "codecs/h264_stream.h"
#include "codecs/jpeg_encoder.h"
#include "codecs/yuv_conversion.h"
#include "core/faults.h"

namespace lumora::platform::codecs {
namespace {

// 0x400 stays distinct from 0x3FF because it asks H.264 for lossless coding.
std::uint32_t ClampQuality(std::uint32_t q) {
  return std::min<std::uint32_t>(q, 0x400);
}

// Level 0 (best) .. 1 (worst) of a quality, with 0x3FF and 0x400 both best.
double BadnessOf(std::uint32_t quality) {
  // Quality 0x200 gives 511 / 1023, about 0.4995; quality 0 gives 1.
  return double(0x3FF - std::min<std::uint32_t>(quality, 0x3FF)) / double(0x3FF);
}

// These encoders make a key frame when the frame's picture type asks for I; for others EncodeFrame
// has to reopen the codec to force one.
bool HonoursPictureType(AVCodecID id) {
  return id == AV_CODEC_ID_H264 || id == AV_CODEC_ID_MPEG4;
}

// The 'rpza' encoder skips blocks against the previous frame but marks no
// packet as a key frame: only its first frame after opening stands alone.
bool KeyOnlyAfterOpening(AVCodecID id) {
  return id == AV_CODEC_ID_RPZA;
}

// SVQ1 has no quantizer in its stream: the "qscale" only weighs bytes
// against distortion in its vector search, and its frames keep shrinking far
// beyond 31. Its worst quality reaches that far.
constexpr double kWorstSvq1Quantizer = 256;

}  // namespace

int FrameDurationMs(const EncoderSettings& s) {
  // The frame rate is 16.16 fixed point: 15 frames per second is 983040, which gives 66.67 and
  // rounds to 67 ms. It wins over frameDuration when both are set.
  if (s.frameRate > 0)
    return std::clamp(static_cast<int>(std::lround(65536.0 * 1000.0 / s.frameRate)), 1, 60000);
  if (s.frameDuration > 0) return static_cast<int>(std::min<std::uint32_t>(s.frameDuration, 60000));
  return 66;  // 15 frames per second
}

// Widened before multiplying, so the product cannot overflow an int: 640 x 480 gives 1843200 +
// 65536 = 1908736 bytes.
std::int64_t MaxCompressedSize(int width, int height) {
  return std::int64_t{width} * height * 6 + 65536;
}

double QuantizerForQuality(std::uint32_t quality) {
  return 1.0 + 30.0 * BadnessOf(quality);
}

double QuantizerForQuality(OSType codecType, std::uint32_t quality) {
  // Exponential, so that each step of quality changes the size by about the
  // same share; the normal quality (0x200) is qscale 16 as for the others.
  if (codecType == FourCharCode("SVQ1")) return std::pow(kWorstSvq1Quantizer, BadnessOf(quality));
  return QuantizerForQuality(quality);
}

// 256 for 'SVQ1' and 31 for the other types; the upper limit for quantizers a caller chooses.
double WorstQuantizer(OSType codecType) {
  return QuantizerForQuality(codecType, 0);
}

// Quantizer 16 becomes 64 * 2^5 = 2048 for Cinepak; elsewhere it is multiplied by FF_QP2LAMBDA,
// the unit libavcodec counts lambda in.
int LambdaForQuantizer(AVCodecID id, double quantizer) {
  // Cinepak's lambda weighs distortion against bytes over a far wider range
  // than a qscale: spread the quantizer over it exponentially (64 .. 65536).
  if (id == AV_CODEC_ID_CINEPAK)
    return static_cast<int>(std::lround(64.0 * std::exp2((quantizer - 1) / 3)));
  return static_cast<int>(std::lround(quantizer * FF_QP2LAMBDA));
}

OSErr Encoder::Open(const EncoderSettings& settings, int width, int height,
                    std::unique_ptr<Encoder>* out) {
  InitCodecLibraries();
  const CodecType* type = FindCodecType(settings.codecType);
  if (!type || !CanEncode(*type)) return kNoCodecErr;
  if (width <= 0 || height <= 0) return kEmptyRectErr;
  if (width > kMaxImageDimension || height > kMaxImageDimension ||
      std::int64_t{width} * height > kMaxImagePixels)
    return kCodecSizeErr;
  std::unique_ptr<Encoder> e(new Encoder());
  e->settings_ = settings;
  e->settings_.spatialQuality = ClampQuality(settings.spatialQuality);
  e->settings_.temporalQuality = ClampQuality(settings.temporalQuality);
  e->type_ = type;
  e->width_ = width;
  e->height_ = height;
  const int depth = settings.depth;
  switch (type->type) {
    case FourCharCode("jpeg"):
      e->format_ = AV_PIX_FMT_YUVJ420P, e->depth_ = 24;
      break;
    case FourCharCode("SVQ1"):
      e->format_ = AV_PIX_FMT_YUV410P, e->depth_ = 24;
      break;
    case FourCharCode("cvid"):
      e->format_ = AV_PIX_FMT_RGB24, e->depth_ = 24;
      break;
    case FourCharCode("mp4v"):
      e->format_ = AV_PIX_FMT_YUV420P, e->depth_ = 24;
      break;
    case FourCharCode("avc1"):
      // Lossless H.264 codes the RGB planes themselves (no chroma subsampling).
      e->rgbLossless_ = e->settings_.spatialQuality >= kCodecLosslessQuality &&
                        settings.dataRate == 0 && avcodec_find_encoder_by_name("libx264rgb");
      e->format_ = e->rgbLossless_ ? AV_PIX_FMT_RGB24 : AV_PIX_FMT_YUV420P;
      e->depth_ = 24;
      break;
    case FourCharCode("rpza"):
      e->format_ = AV_PIX_FMT_RGB555LE, e->depth_ = 16;
      break;
    case FourCharCode("smc "):
      e->format_ = AV_PIX_FMT_PAL8, e->depth_ = 8;
      break;
    case FourCharCode("png "):
      if (depth == 24 || depth == 16)
        e->format_ = AV_PIX_FMT_RGB24, e->depth_ = 24;
      else
        e->format_ = AV_PIX_FMT_RGBA, e->depth_ = 32;
      break;
    default:  // 'rle ' and 'raw '
      if (depth == 24)
        e->format_ = AV_PIX_FMT_RGB24, e->depth_ = 24;
      else if (depth == 16)
        e->format_ = AV_PIX_FMT_RGB555BE, e->depth_ = 16;
      else
        e->format_ = AV_PIX_FMT_ARGB, e->depth_ = 32;
      break;
  }
  // An interval of 1 makes each frame a key frame; 0, also used for a negative setting, leaves
  // only frame 0 as a key by position.
  if (!type->temporal || e->settings_.temporalQuality == 0)
    e->keyInterval_ = 1;
  else
    e->keyInterval_ = std::max(0, settings.keyFrameRate);
  e->description_.head =
      MakeDescriptionHead(*type, width, height, e->depth_, e->settings_.spatialQuality,
                          e->settings_.temporalQuality, 0);
  // The target is bytes per frame: 100000 bytes a second at 67 ms a frame allow 6700. H.264 is not
  // covered here: x264 keeps to a data rate itself, through the bit rate set in OpenCodec.
  if (type->quality == QualityControl::kQuantizer && settings.dataRate > 0) {
    const double target = double(settings.dataRate) * FrameDurationMs(settings) / 1000.0;
    e->rate_ = std::make_unique<RateControl>(
        target, QuantizerForQuality(type->type, e->settings_.spatialQuality), 1.0,
        QuantizerForQuality(type->type, settings.minSpatialQuality));
    // A copy of the untouched state, which Restart puts back.
    e->rateAtOpening_ = std::make_unique<RateControl>(*e->rate_);
  }
  // Quantizing to the palette reads ARGB; sources in another format are converted into this buffer
  // first.
  if (type->type == FourCharCode("smc ") && !e->argb_.Allocate(width, height, AV_PIX_FMT_ARGB))
    return kCodecNoMemoryErr;
  if (type->type == FourCharCode("jpeg")) {
    // Our own baseline coder (jpeg_encoder.h): no codec library to open.
    e->ownJpeg_ = true;
    if (!e->yuv_.Allocate(width, height, e->format_)) return kCodecNoMemoryErr;
  } else if (type->id != AV_CODEC_ID_NONE) {
    if (OSErr err = e->OpenCodec()) return err;
  }
  *out = std::move(e);
  return kNoErr;
}

// Serves the first opening as well as reopenings, hence the frees, which accept null, and the
// cleared extensions: a second atom would otherwise be appended to the description.
OSErr Encoder::OpenCodec() {
  av_frame_free(&frame_);
  av_packet_free(&packet_);
  avcodec_free_context(&context_);
  const AVCodec* codec =
      rgbLossless_ ? avcodec_find_encoder_by_name("libx264rgb") : EncoderFor(*type_);
  if (!codec) return kNoCodecErr;
  context_ = avcodec_alloc_context3(codec);
  frame_ = av_frame_alloc();
  packet_ = av_packet_alloc();
  if (!context_ || !frame_ || !packet_) return kCodecNoMemoryErr;
  AVCodecContext* c = context_;
  const EncoderSettings& s = settings_;
  const int durationMs = FrameDurationMs(s);
  c->width = width_;
  c->height = height_;
  c->pix_fmt = format_;
  // One tick is one frame, so the frame index can serve as pts.
  c->time_base = AVRational{durationMs, 1000};
  c->framerate = AVRational{1000, durationMs};
  c->thread_count = 1;
  // B-frames would reorder the output, and a frame's packet could not come back from the same
  // call.
  c->max_b_frames = 0;
  if (keyInterval_ > 0) {
    c->gop_size = keyInterval_;
    c->keyint_min = keyInterval_;
  }
  if (type_->id == AV_CODEC_ID_MJPEG) c->color_range = AVCOL_RANGE_JPEG;
  switch (type_->quality) {
    case QualityControl::kQuantizer: {
      c->flags |= AV_CODEC_FLAG_QSCALE;
      c->global_quality =
          LambdaForQuantizer(type_->id, QuantizerForQuality(type_->type, s.spatialQuality));
      c->qmin = 1;
      c->qmax = 31;
      break;
    }
    case QualityControl::kCompressionLevel:
      // Quality 0x400 gives level 9, 0x200 gives 4.5, rounded to 5, and 0 gives 0, which stores
      // without compressing.
      c->compression_level = static_cast<int>(std::lround(s.spatialQuality * 9.0 / 0x400));
      break;
    case QualityControl::kConstantRate:
      av_opt_set(c->priv_data, "preset", "fast", 0);
      av_opt_set(c->priv_data, "tune", "zerolatency", 0);
      av_opt_set_int(c->priv_data, "forced-idr", 1, 0);
      if (s.dataRate > 0) {
        c->bit_rate = std::int64_t{s.dataRate} * 8;
        c->rc_max_rate = c->bit_rate;
        // One second of data, held within the field's int.
        c->rc_buffer_size = static_cast<int>(std::min<std::int64_t>(c->bit_rate, INT32_MAX));
      } else if (s.spatialQuality >= 0x400) {
        av_opt_set_int(c->priv_data, "qp", 0, 0);
      } else {
        // Quality 0x200 gives a crf of about 25.5, quality 0 gives 51 and 0x3FF gives 0.
        av_opt_set_double(c->priv_data, "crf", 51.0 * BadnessOf(s.spatialQuality), 0);
      }
      break;
    case QualityControl::kThresholds: {
      // Defaults of the encoder at normal quality, wider thresholds below it.
      const double badness = BadnessOf(s.spatialQuality);
      // Rises from 0 at the best quality to 1 at 0x200 (2 * 0.4995 rounded), then steeply to 1 +
      // 23 = 24 at quality 0.
      const int t = badness <= 0.5 ? static_cast<int>(std::lround(2 * badness))
                                   : 1 + static_cast<int>(std::lround((badness - 0.5) * 46));
      av_opt_set_int(c->priv_data, "skip_frame_thresh", std::max(t, 0), 0);
      av_opt_set_int(c->priv_data, "start_one_color_thresh", t, 0);
      av_opt_set_int(c->priv_data, "continue_one_color_thresh", std::max(t - 1, 0), 0);
      av_opt_set_int(c->priv_data, "sixteen_color_thresh", t, 0);
      break;
    }
    case QualityControl::kNone:
      break;
  }
  // Puts the stream headers into extradata and not before key frames; the atoms built below carry
  // them to the decoder.
  if (type_->id == AV_CODEC_ID_H264 || type_->id == AV_CODEC_ID_MPEG4)
    c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if (avcodec_open2(c, codec, nullptr) < 0) return kCodecSizeErr;
  frame_->format = format_;
  frame_->width = width_;
  frame_->height = height_;
  if (av_frame_get_buffer(frame_, 32) < 0) return kCodecNoMemoryErr;
  // Extra data for the decoder goes into the description as an atom.
  description_.extensions.clear();
  std::span<const std::uint8_t> extra(c->extradata,
                                      static_cast<std::size_t>(std::max(c->extradata_size, 0)));
  if (type_->id == AV_CODEC_ID_H264 && !extra.empty()) {
    std::vector<std::uint8_t> avcc;
    if (!MakeAvcConfiguration(extra, &avcc)) return kCodecErr;
    AppendExtensionAtom(&description_.extensions, FourCharCode("avcC"), avcc);
  } else if (type_->id == AV_CODEC_ID_MPEG4 && !extra.empty()) {
    const auto rate = static_cast<std::uint32_t>(std::min<std::int64_t>(c->bit_rate, UINT32_MAX));
    AppendExtensionAtom(&description_.extensions, FourCharCode("esds"),
                        MakeEsdsPayload(extra, rate));
  }
  // A new context remembers nothing, so counting starts over; rate_ is left alone and keeps its
  // history across reopenings.
  frameIndex_ = 0;
  framesSinceOpen_ = 0;
  differencesSinceOpen_ = false;
  return kNoErr;
}

Encoder::~Encoder() {
  // Nothing is called when nothing was opened: an encoder of our own
  // coders never loads the codec library.
  if (frame_) av_frame_free(&frame_);
  if (packet_) av_packet_free(&packet_);
  if (context_) avcodec_free_context(&context_);
}

bool Encoder::IsKeyPosition() const {
  // Interval 10 gives keys at 0, 10, 20; the test for a positive interval also keeps the modulo
  // from dividing by zero.
  return frameIndex_ == 0 || (keyInterval_ > 0 && frameIndex_ % keyInterval_ == 0);
}

OSErr Encoder::Prepare(const Picture& source, OwnedPicture* out) {
  // Uncompressed and palette types cannot be prepared. For the rest the result has the encoder's
  // own format, which EncodeJpeg recognises and codes without converting again.
  if ((!context_ && !ownJpeg_) || format_ == AV_PIX_FMT_PAL8) return kCodecUnimplementedErr;
  if (source.width != width_ || source.height != height_) return kParamErr;
  if (!out->Allocate(width_, height_, format_)) return kCodecNoMemoryErr;
  return scaler_.Scale(source, out->picture, kConversionFlags);
}

OSErr Encoder::ConvertTo(const Picture& source, const Picture& dst) {
  if (IsOwnYuvConversion(source, dst)) {
    ArgbToFullRangeYuv420(source, dst);
    return kNoErr;
  }
  return scaler_.Scale(source, dst, kConversionFlags);
}

OSErr Encoder::Convert(const Picture& source) {
  Picture dst;
  dst.width = width_;
  dst.height = height_;
  dst.format = format_;
  for (int i = 0; i < 4; ++i) {
    dst.data[i] = frame_->data[i];
    dst.linesize[i] = frame_->linesize[i];
  }
  if (format_ != AV_PIX_FMT_PAL8) return ConvertTo(source, dst);
  const Picture* argb = &source;
  if (source.format != AV_PIX_FMT_ARGB) {
    if (OSErr err = scaler_.Scale(source, argb_.picture, kConversionFlags)) return err;
    argb = &argb_.picture;
  }
  QuantizeToDefaultPalette(*argb, frame_->data[0], frame_->linesize[0]);
  // A PAL8 frame carries its colours in the second plane, 256 entries of 4 bytes, without which
  // the indices mean nothing.
  std::memcpy(frame_->data[1], DefaultPalette().data(), AVPALETTE_SIZE);
  return kNoErr;
}

OSErr Encoder::EncodeUncompressed(const Picture& source, std::vector<std::uint8_t>* out) {
  const int rowBytes = width_ * (depth_ / 8);
  // Room behind the last row: libswscale may write a few bytes past a row.
  const std::size_t size = std::size_t(rowBytes) * height_;
  out->resize(size + 64);
  Picture dst;
  dst.width = width_;
  dst.height = height_;
  dst.format = format_;
  dst.data[0] = out->data();
  dst.linesize[0] = rowBytes;
  const OSErr err = scaler_.Scale(source, dst, kConversionFlags);
  out->resize(size);
  return err;
}

OSErr Encoder::Restart() {
  if (rate_) *rate_ = *rateAtOpening_;
  if (!context_) {
    frameIndex_ = 0;
    return kNoErr;
  }
  // An SVQ1 encoder that has coded only key frames since it was opened can be
  // sent back to its first frame: it makes a key frame whenever its frame
  // counter is a multiple of the group size, and a key frame uses nothing
  // before it. After a difference frame only a new codec context forgets
  // everything: the first difference frame after the key would otherwise be
  // searched with motion vectors of the frames before the restart.
  if (type_->id == AV_CODEC_ID_SVQ1 && !differencesSinceOpen_) {
    context_->frame_number = 0;
    frameIndex_ = 0;
    framesSinceOpen_ = 0;
    return kNoErr;
  }
  return OpenCodec();
}

OSErr Encoder::Encode(const Picture& source, bool forceKey, std::vector<std::uint8_t>* out,
                      bool* keyFrame) {
  return EncodeFrame(source, forceKey, nullptr, out, keyFrame);
}

// Bypasses the rate control's choice, but the resulting size is still recorded there. Codecs
// without a quantizer ignore the value.
OSErr Encoder::EncodeAt(const Picture& source, double quantizer, std::vector<std::uint8_t>* out,
                        bool* keyFrame) {
  return EncodeFrame(source, false, &quantizer, out, keyFrame);
}

OSErr Encoder::EncodeJpeg(const Picture& source, const double* chosen,
                          std::vector<std::uint8_t>* out, bool* keyFrame) {
  // A picture prepared for this encoder is coded as it is.
  const bool prepared = source.format == format_;
  if (!prepared) {
    if (OSErr err = ConvertTo(source, yuv_.picture)) return err;
  }
  // A quantizer given by the caller wins, then the rate control, then the spatial quality.
  double quantizer = 0;
  if (chosen)
    quantizer = std::clamp(*chosen, 1.0, WorstQuantizer(type_->type));
  else if (rate_)
    quantizer = rate_->NextQuantizer(true);
  else
    quantizer = QuantizerForQuality(type_->type, settings_.spatialQuality);
  if (OSErr err = EncodeBaselineJpeg(prepared ? source : yuv_.picture, quantizer, out)) return err;
  *keyFrame = true;  // every JPEG image stands alone
  ++framesSinceOpen_;
  if (rate_) rate_->Record(out->size(), quantizer, true);
  ++frameIndex_;
  return kNoErr;
}

OSErr Encoder::EncodeFrame(const Picture& source, bool forceKey, const double* chosen,
                           std::vector<std::uint8_t>* out, bool* keyFrame) {
  if (countFaults_ && ShouldFail(FaultKind::kCodec)) return kCodecErr;
  if (source.width != width_ || source.height != height_) return kParamErr;
  if (ownJpeg_) return EncodeJpeg(source, chosen, out, keyFrame);
  if (!context_) {
    *keyFrame = true;
    ++frameIndex_;
    return EncodeUncompressed(source, out);
  }
  // 'rpza' has to be reopened at each key position, unless the context is still fresh; the others
  // only for a forced key between positions, when they do not follow the picture type.
  const bool restart = KeyOnlyAfterOpening(type_->id)
                           ? (forceKey || IsKeyPosition()) && framesSinceOpen_ > 0
                           : forceKey && !IsKeyPosition() && !HonoursPictureType(type_->id);
  if (restart) {
    // These encoders count their own key frames: start them again.
    const long next = frameIndex_;
    if (OSErr err = OpenCodec()) return err;
    // The 'rpza' sequence keeps its positions: reopened at 10 with interval 10, its next key is
    // 20. Others count anew with their codec: forced at 7, the next key is 17.
    if (KeyOnlyAfterOpening(type_->id)) frameIndex_ = next;
  }
  const bool key = forceKey || IsKeyPosition();
  // The codec may still refer to the previous frame's buffers; writing into them would change its
  // reference.
  if (av_frame_make_writable(frame_) < 0) return kCodecNoMemoryErr;
  if (OSErr err = Convert(source)) return err;
  frame_->pts = frameIndex_;
  frame_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  frame_->key_frame = key ? 1 : 0;
  double quantizer = 0;
  // Difference frames take the temporal quality, key frames the spatial one, unless the caller or
  // the rate control decides.
  if (type_->quality == QualityControl::kQuantizer) {
    if (chosen)
      quantizer = std::clamp(*chosen, 1.0, WorstQuantizer(type_->type));
    else if (rate_)
      quantizer = rate_->NextQuantizer(key);
    else
      quantizer = QuantizerForQuality(type_->type,
                                      key ? settings_.spatialQuality : settings_.temporalQuality);
    frame_->quality = LambdaForQuantizer(type_->id, quantizer);
  }
  int r = avcodec_send_frame(context_, frame_);
  if (r < 0) return kCodecErr;
  av_packet_unref(packet_);
  r = avcodec_receive_packet(context_, packet_);
  bool drained = false;
  if (r == AVERROR(EAGAIN)) {
    // The encoder held the frame back: a null frame ends the stream and forces it out.
    avcodec_send_frame(context_, nullptr);
    r = avcodec_receive_packet(context_, packet_);
    drained = true;
  }
  if (r < 0) return kCodecErr;
  std::span<const std::uint8_t> bytes(packet_->data, static_cast<std::size_t>(packet_->size));
  // The avcC configuration describes NAL units with length prefixes, so start codes are replaced.
  if (type_->id == AV_CODEC_ID_H264 && IsAnnexB(bytes)) {
    AnnexBToLengthPrefixed(bytes, out);
  } else {
    out->assign(bytes.begin(), bytes.end());
  }
  *keyFrame = KeyOnlyAfterOpening(type_->id) ? framesSinceOpen_ == 0
                                             : (packet_->flags & AV_PKT_FLAG_KEY) != 0;
  // Must follow the key test above: for 'rpza' that reads whether the count is still 0.
  ++framesSinceOpen_;
  // Stays set until the codec is reopened; Restart reads it to decide whether an SVQ1 context can
  // be reused.
  differencesSinceOpen_ = differencesSinceOpen_ || !*keyFrame;
  if (rate_) rate_->Record(out->size(), quantizer, *keyFrame);
  av_packet_unref(packet_);
  ++frameIndex_;
  if (drained) {
    // A drained encoder takes no more frames, so a new context follows, with the position in the
    // sequence kept.
    const long next = frameIndex_;
    if (OSErr err = OpenCodec()) return err;
    frameIndex_ = next;
  }
  return kNoErr;
}

}  // namespace lumora::platform::codecs
