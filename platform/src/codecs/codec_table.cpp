/*
 * Holds one constant table of codec types and answers lookups against it. A four-character type is
 * first turned into a table row by FindCodecType; the other queries take that row and ask
 * libavcodec what is installed, except for rows the platform codes itself. Decoder::Open and
 * Encoder::Open both go this way: quiet the log, find the row, then check CanDecode or CanEncode.
 */
#include "codecs/codec_table.h"

#include <cstdlib>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/log.h>
}

namespace lumora::platform::codecs {
namespace {

// A new row also needs a look at the switch in Encoder::Open: a type without a case there gets the
// default's RGB or ARGB formats.
constexpr CodecType kTypes[] = {
    {FourCharCode("jpeg"), "Photo - JPEG", AV_CODEC_ID_MJPEG, nullptr, QualityControl::kQuantizer,
     false, false, 24},
    {FourCharCode("SVQ1"), "Sorenson Video", AV_CODEC_ID_SVQ1, nullptr, QualityControl::kQuantizer,
     true, false, 24},
    {FourCharCode("SVQ3"), "Sorenson Video 3", AV_CODEC_ID_SVQ3, nullptr, QualityControl::kNone,
     true, false, 24},
    {FourCharCode("cvid"), "Cinepak", AV_CODEC_ID_CINEPAK, nullptr, QualityControl::kQuantizer,
     true, false, 24},
    {FourCharCode("rpza"), "Video", AV_CODEC_ID_RPZA, nullptr, QualityControl::kThresholds, true,
     false, 16},
    {FourCharCode("smc "), "Graphics", AV_CODEC_ID_SMC, nullptr, QualityControl::kNone, false,
     false, 8},
    {FourCharCode("rle "), "Animation", AV_CODEC_ID_QTRLE, nullptr, QualityControl::kNone, true,
     true, 32},
    {FourCharCode("raw "), "None", AV_CODEC_ID_NONE, nullptr, QualityControl::kNone, false, true,
     32},
    {FourCharCode("WRAW"), "None (bottom-up rows)", AV_CODEC_ID_NONE, nullptr,
     QualityControl::kNone, false, true, 32},
    {FourCharCode("png "), "PNG", AV_CODEC_ID_PNG, nullptr, QualityControl::kCompressionLevel,
     false, true, 32},
    {FourCharCode("avc1"), "H.264", AV_CODEC_ID_H264, "libx264", QualityControl::kConstantRate,
     true, false, 24},
    {FourCharCode("mp4v"), "MPEG-4 Video", AV_CODEC_ID_MPEG4, "mpeg4", QualityControl::kQuantizer,
     true, false, 24},
};

}  // namespace

std::span<const CodecType> AllCodecTypes() {
  return kTypes;
}

// The row returned lives in the static table, so decoders and encoders keep the pointer without
// owning it.
const CodecType* FindCodecType(OSType type) {
  for (const CodecType& t : kTypes)
    if (t.type == type) return &t;
  return nullptr;
}

const AVCodec* DecoderFor(const CodecType& type) {
  if (type.id == AV_CODEC_ID_NONE) return nullptr;
  return avcodec_find_decoder(type.id);
}

const AVCodec* EncoderFor(const CodecType& type) {
  if (type.id == AV_CODEC_ID_NONE) return nullptr;
  if (type.encoderName) {
    const AVCodec* named = avcodec_find_encoder_by_name(type.encoderName);
    // A named encoder of another codec is passed over, and the lookup goes on with the default
    // one.
    if (named && named->id == type.id) return named;
  }
  // Only software encoders: hardware wrappers need devices we do not have.
  const AVCodec* c = avcodec_find_encoder(type.id);
  if (c && (c->capabilities & AV_CODEC_CAP_HARDWARE)) return nullptr;
  return c;
}

bool CanDecode(const CodecType& type) {
  return type.id == AV_CODEC_ID_NONE || DecoderFor(type) != nullptr;
}

bool CanEncode(const CodecType& type) {
  // Comes before the id test, which would accept it: this row has AV_CODEC_ID_NONE like 'raw '.
  if (type.type == FourCharCode("WRAW")) return false;  // made by transcoding 'raw '
  if (type.type == FourCharCode("jpeg")) return true;   // our own coder (jpeg_encoder.h)
  return type.id == AV_CODEC_ID_NONE || EncoderFor(type) != nullptr;
}

void InitCodecLibraries() {
  static std::once_flag once;
  std::call_once(once, [] {
    // Only the variable's presence counts: set to 0 it keeps the log too.
    if (!std::getenv("LUMORA_CODEC_LOG")) av_log_set_level(AV_LOG_QUIET);
  });
}

}  // namespace lumora::platform::codecs
