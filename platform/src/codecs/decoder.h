// One decoder for the images of one image description: a libavcodec decoder
// opened with the description's size, depth and extra data, or the
// platform's own reader for uncompressed types.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "codecs/codec_table.h"
#include "codecs/image_description.h"
#include "codecs/pixels.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace lumora::platform::codecs {

class Decoder {
 public:
  // kNoCodecErr for an unknown codec type or one without a decoder here.
  static OSErr Open(const DescriptionInfo& description, std::unique_ptr<Decoder>* out);
  ~Decoder();
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // Decodes one image of `size` bytes. The picture stays valid until the
  // next call. kCodecBadDataErr for data the codec cannot read,
  // kCodecDataTooSmallErr for uncompressed data shorter than the image,
  // kBadImageDescriptionErr when the data holds an image of another size than
  // the description says, kCodecErr from the fault hook.
  OSErr Decode(const std::uint8_t* data, std::size_t size, Picture* out);
  // The same without counting a call of the fault hook: for images decoded
  // ahead on another thread, whose draw counts the call when it takes them.
  OSErr DecodeAhead(const std::uint8_t* data, std::size_t size, Picture* out);

  const DescriptionInfo& Description() const { return description_; }

 private:
  Decoder() = default;
  OSErr OpenContext();
  OSErr DecodeUncompressed(const std::uint8_t* data, std::size_t size, Picture* out);

  DescriptionInfo description_;
  const CodecType* type_ = nullptr;
  AVCodecContext* context_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  std::vector<std::uint8_t> padded_;
  bool paletteSent_ = false;
  long framesDecoded_ = 0;
  Palette palette_{};
};

}  // namespace lumora::platform::codecs
