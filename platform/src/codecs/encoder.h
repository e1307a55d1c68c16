// One encoder for a sequence of images of one size: a libavcodec encoder set
// up from the compression settings, our own baseline coder for 'jpeg', or
// the platform's own writer for uncompressed types.
//
// Spatial quality 0 .. 0x400 maps monotonically onto each codec's control:
//   quantizer codecs ('jpeg', 'cvid', 'mp4v'): qscale 31 .. 1; 'SVQ1', whose
//   qscale only weighs bytes against distortion: 256 .. 1, exponentially
//   'avc1': crf 51 .. 0; at 0x400 qp 0 on the RGB planes (libx264rgb), lossless
//   'png ': compression level 0 .. 9 (always lossless)
//   'rpza': block thresholds 24 .. 0
//   'rle ', 'raw ': always lossless; 'smc ': the fixed 256-colour palette
// Difference frames are coded at the temporal quality; a temporal quality of
// 0 makes every frame a key frame. A key frame rate N makes every N-th frame
// (from the first) a key frame. A data rate is met by our RateControl for the
// quantizer codecs and by x264's own rate control for 'avc1'.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/codec_table.h"
#include "codecs/image_description.h"
#include "codecs/pixels.h"
#include "codecs/rate_control.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace lumora::platform::codecs {

struct EncoderSettings {
  OSType codecType = 0;
  std::int16_t depth = 0;  // 0 = the codec's default
  std::uint32_t spatialQuality = 0x200;
  std::uint32_t temporalQuality = 0;
  std::int32_t keyFrameRate = 0;
  std::uint32_t dataRate = 0;       // bytes per second, 0 = none
  std::uint32_t frameDuration = 0;  // milliseconds per frame, used when frameRate is 0
  Fixed frameRate = 0;              // frames per second (16.16); sets the frame duration
  std::uint32_t minSpatialQuality = 0;
  std::uint32_t minTemporalQuality = 0;
};

// An upper bound of one compressed image of this size, for any codec.
std::int64_t MaxCompressedSize(int width, int height);

// The qscale a quantizer codec uses for a quality: 31 (quality 0) .. 1
// (0x3FF and up); for 'SVQ1' 256 .. 1, exponentially.
double QuantizerForQuality(std::uint32_t quality);
double QuantizerForQuality(OSType codecType, std::uint32_t quality);
// The qscale of quality 0 for a quantizer codec.
double WorstQuantizer(OSType codecType);

// How long one frame of a sequence lasts: from the frame rate when it has
// one (the frames really last that long, so a data rate is met over the
// movie), else the data rate settings' frame duration, else 66 ms.
int FrameDurationMs(const EncoderSettings& settings);

class Encoder {
 public:
  // kNoCodecErr for unknown types or ones this platform cannot encode,
  // kCodecSizeErr for sizes the codec refuses, kCodecErr from the fault hook.
  static OSErr Open(const EncoderSettings& settings, int width, int height,
                    std::unique_ptr<Encoder>* out);
  ~Encoder();
  Encoder(const Encoder&) = delete;
  Encoder& operator=(const Encoder&) = delete;

  // Encodes one image (any pixel format, of the encoder's size).
  OSErr Encode(const Picture& source, bool forceKeyFrame, std::vector<std::uint8_t>* out,
               bool* keyFrame);
  // The same at a quantizer chosen by the caller (quantizer codecs; others
  // ignore it), bypassing the encoder's own rate control.
  OSErr EncodeAt(const Picture& source, double quantizer, std::vector<std::uint8_t>* out,
                 bool* keyFrame);
  // The pixels in the form the codec takes them, so that a frame coded
  // several times is converted once; Encode and EncodeAt take such a picture
  // as any other and code it alike. kCodecUnimplementedErr for codecs that
  // take their pixels otherwise (a palette, uncompressed types).
  OSErr Prepare(const Picture& source, OwnedPicture* out);
  // Makes the encoder code the following frames exactly as a newly opened
  // one would: the next frame is a key frame and nothing before it counts.
  OSErr Restart();
  const CodecType& Type() const { return *type_; }
  // Whether the next frame is a key frame by position (the first one, or one
  // the key frame rate asks for).
  bool NextFrameIsKey() const { return IsKeyPosition(); }
  const EncoderSettings& Settings() const { return settings_; }
  // Whether encoding counts for the fault hook (off while the encoder works
  // on another thread than the caller's, whose operations are the counted ones).
  void CountFaults(bool on) { countFaults_ = on; }

  // The description of the images (data size 0), extensions included.
  const DescriptionInfo& Description() const { return description_; }
  int Depth() const { return depth_; }

 private:
  Encoder() = default;
  OSErr OpenCodec();
  OSErr EncodeFrame(const Picture& source, bool forceKey, const double* quantizer,
                    std::vector<std::uint8_t>* out, bool* keyFrame);
  OSErr Convert(const Picture& source);
  OSErr ConvertTo(const Picture& source, const Picture& destination);
  OSErr EncodeJpeg(const Picture& source, const double* quantizer, std::vector<std::uint8_t>* out,
                   bool* keyFrame);
  OSErr EncodeUncompressed(const Picture& source, std::vector<std::uint8_t>* out);
  bool IsKeyPosition() const;

  EncoderSettings settings_;
  const CodecType* type_ = nullptr;
  int width_ = 0, height_ = 0, depth_ = 0;
  AVPixelFormat format_ = AV_PIX_FMT_NONE;
  int keyInterval_ = 0;  // 0: the codec decides after the first frame
  long frameIndex_ = 0;
  long framesSinceOpen_ = 0;
  bool differencesSinceOpen_ = false;
  bool rgbLossless_ = false;  // 'avc1' at 0x400 through libx264rgb
  bool ownJpeg_ = false;      // 'jpeg' through jpeg_encoder.h
  OwnedPicture yuv_;          // its pixels, converted
  bool countFaults_ = true;
  DescriptionInfo description_;
  AVCodecContext* context_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  Scaler scaler_;
  OwnedPicture argb_;  // for 'smc ': ARGB before quantizing
  std::unique_ptr<RateControl> rate_;
  std::unique_ptr<RateControl> rateAtOpening_;  // what Restart goes back to
};

}  // namespace lumora::platform::codecs
