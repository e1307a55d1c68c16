// The codec types the platform knows: each four-character type, its name and
// the libavcodec codec that reads or writes it, with what its encoder offers.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <span>

extern "C" {
#include <libavcodec/codec_id.h>
}

struct AVCodec;

namespace lumora::platform::codecs {

// How a codec type's spatial quality reaches its encoder.
enum class QualityControl {
  kNone,              // no quality control (fixed palette, or always exact)
  kQuantizer,         // qscale / lambda per frame, 31 (worst) .. 1 (best)
  kCompressionLevel,  // lossless, quality only chooses the effort
  kConstantRate,      // x264's crf, 51 .. 0; 0x400 is qp 0
  kThresholds,        // 'rpza': block thresholds
};

struct CodecType {
  OSType type;
  const char* name;         // as shown to people and stored in descriptions
  AVCodecID id;             // AV_CODEC_ID_NONE: coded by the platform itself
  const char* encoderName;  // preferred libavcodec encoder, or nullptr for the default
  QualityControl quality;
  bool temporal;  // the encoder makes difference frames
  bool lossless;  // decoded pixels equal the source at every quality
  std::int16_t defaultDepth;
};

std::span<const CodecType> AllCodecTypes();
// nullptr for an unknown type.
const CodecType* FindCodecType(OSType type);

// The libavcodec codecs installed for a type (nullptr when none). Types the
// platform codes itself ('raw ', 'WRAW') answer true without one.
const AVCodec* DecoderFor(const CodecType& type);
const AVCodec* EncoderFor(const CodecType& type);
bool CanDecode(const CodecType& type);
bool CanEncode(const CodecType& type);

// Quiets libavcodec's log once (set LUMORA_CODEC_LOG=1 to keep it).
void InitCodecLibraries();

}  // namespace lumora::platform::codecs
