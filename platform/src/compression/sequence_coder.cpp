#include "compression/sequence_coder.h"

#include <lumora/result_codes.h>

#include <cstring>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

namespace lumora::platform::compression {
namespace {

// Bounds of what is remembered: past them frames are still coded alike
// (their quantizers are kept) but their bytes are not, and a frame beyond
// the count is coded as a new one.
constexpr std::size_t kMaxKeptBytes = std::size_t(64) << 20;
constexpr std::size_t kMaxRememberedFrames = std::size_t(1) << 17;
// The frames kept converted: enough for the keys and first rings of the
// blocks being coded, little memory for large frames.
constexpr std::size_t kMaxPreparedFrames = 32;
constexpr std::size_t kMaxPreparedBytes = std::size_t(32) << 20;

bool SameSettings(const codecs::EncoderSettings& a, const codecs::EncoderSettings& b) {
  return a.codecType == b.codecType && a.depth == b.depth && a.spatialQuality == b.spatialQuality &&
         a.temporalQuality == b.temporalQuality && a.keyFrameRate == b.keyFrameRate &&
         a.dataRate == b.dataRate && a.frameDuration == b.frameDuration &&
         a.frameRate == b.frameRate && a.minSpatialQuality == b.minSpatialQuality &&
         a.minTemporalQuality == b.minTemporalQuality;
}

std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
  h *= 0xFF51AFD7ED558CCDull;
  return h ^ (h >> 33);
}

std::uint64_t HashBytes(std::uint64_t h, const std::uint8_t* p, std::size_t n) {
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    std::uint64_t w;
    std::memcpy(&w, p + i, 8);
    h = (h ^ w) * 0x100000001B3ull;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

// The pixels of a picture (not the padding of its rows).
std::uint64_t Fingerprint(const codecs::Picture& p) {
  std::uint64_t h =
      Mix(std::uint64_t(p.format), (std::uint64_t(p.width) << 32) | unsigned(p.height));
  const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(p.format);
  if (!d) return h;
  for (int plane = 0; plane < 4 && p.data[plane]; ++plane) {
    if ((d->flags & AV_PIX_FMT_FLAG_PAL) && plane == 1) {
      h = HashBytes(h, p.data[1], 1024);
      break;
    }
    const int rowBytes = av_image_get_linesize(p.format, p.width, plane);
    if (rowBytes <= 0) break;
    const int rows =
        (plane == 1 || plane == 2) ? AV_CEIL_RSHIFT(p.height, d->log2_chroma_h) : p.height;
    for (int y = 0; y < rows; ++y)
      h = HashBytes(h, p.data[plane] + std::ptrdiff_t(y) * p.linesize[plane],
                    std::size_t(rowBytes));
  }
  return h;
}

bool CopyPicture(const codecs::Picture& from, codecs::OwnedPicture* to) {
  if (!to->Allocate(from.width, from.height, from.format)) return false;
  const std::uint8_t* planes[4] = {from.data[0], from.data[1], from.data[2], from.data[3]};
  av_image_copy(to->picture.data, to->picture.linesize, planes, from.linesize, from.format,
                from.width, from.height);
  return true;
}

}  // namespace

OSErr SequenceCoder::Begin(const codecs::EncoderSettings& settings, int width, int height) {
  pending_.clear();
  if (encoder_ && width == width_ && height == height_ && SameSettings(settings, settings_)) {
    restartPending_ = true;
  } else {
    Forget();
    encoder_.reset();
    std::unique_ptr<codecs::Encoder> opened;
    if (OSErr err = codecs::Encoder::Open(settings, width, height, &opened)) return err;
    // Quantizer codecs meet a data rate here, over all sequences.
    std::unique_ptr<SequenceRateControl> rate;
    codecs::EncoderSettings own = settings;
    const codecs::CodecType* type = &opened->Type();
    if (type->quality == codecs::QualityControl::kQuantizer && settings.dataRate > 0) {
      const codecs::EncoderSettings& s = opened->Settings();
      const double target = double(settings.dataRate) * codecs::FrameDurationMs(settings) / 1000.0;
      const bool differences = type->temporal && s.temporalQuality > 0 && s.keyFrameRate != 1;
      rate = std::make_unique<SequenceRateControl>(
          target, codecs::QuantizerForQuality(type->type, s.spatialQuality), 1.0,
          codecs::QuantizerForQuality(type->type, settings.minSpatialQuality),
          codecs::QuantizerForQuality(type->type, settings.minTemporalQuality), differences);
      own.dataRate = 0;  // the encoder's own control stays out of it
      opened.reset();
      if (OSErr err = codecs::Encoder::Open(own, width, height, &opened)) return err;
    }
    encoder_ = std::move(opened);
    rate_ = std::move(rate);
    settings_ = settings;
    width_ = width;
    height_ = height;
    restartPending_ = false;
  }
  inSequence_ = true;
  place_ = 0;
  return kNoErr;
}

void SequenceCoder::End() {
  inSequence_ = false;
  pending_.clear();
}

void SequenceCoder::Forget() {
  coded_.clear();
  keptBytes_ = 0;
  pending_.clear();
  prepared_.clear();
  preparedBytes_ = 0;
  encoded_ = repeated_ = 0;
}

std::shared_ptr<const codecs::OwnedPicture> SequenceCoder::Prepared(std::uint64_t pixels,
                                                                    const codecs::Picture& frame) {
  for (auto it = prepared_.begin(); it != prepared_.end(); ++it)
    if (it->first == pixels) {
      prepared_.splice(prepared_.begin(), prepared_, it);
      return it->second;
    }
  auto made = std::make_shared<codecs::OwnedPicture>();
  if (encoder_->Prepare(frame, made.get()) != kNoErr) {
    // Codecs without a form of their own keep a copy as it came.
    if (!CopyPicture(frame, made.get())) return nullptr;
  }
  prepared_.emplace_front(pixels, made);
  preparedBytes_ += made->bytes.size();
  while (prepared_.size() > kMaxPreparedFrames ||
         (prepared_.size() > 1 && preparedBytes_ > kMaxPreparedBytes)) {
    preparedBytes_ -= prepared_.back().second->bytes.size();
    prepared_.pop_back();
  }
  return made;
}

OSErr SequenceCoder::Encode(const codecs::Picture& frame, const std::optional<double>& quantizer,
                            std::vector<std::uint8_t>* out, bool* key) {
  if (restartPending_) {
    if (OSErr err = encoder_->Restart()) return err;
    restartPending_ = false;
  }
  ++encoded_;
  return quantizer ? encoder_->EncodeAt(frame, *quantizer, out, key)
                   : encoder_->Encode(frame, false, out, key);
}

// Gives the encoder the repeated frames it has not coded yet, so that it
// stands where the sequence stands.
OSErr SequenceCoder::CatchUp() {
  std::vector<std::uint8_t> scratch;
  bool key = false;
  for (Pending& p : pending_)
    if (OSErr err = Encode(p.pixels->picture, p.quantizer, &scratch, &key)) {
      pending_.clear();
      return err;
    }
  pending_.clear();
  return kNoErr;
}

OSErr SequenceCoder::Code(const codecs::Picture& frame, std::vector<std::uint8_t>* out, bool* key) {
  if (!encoder_ || !inSequence_) return kParamErr;
  const std::uint64_t pixels = Fingerprint(frame);
  const std::uint64_t place = Mix(place_, pixels);
  const std::shared_ptr<const codecs::OwnedPicture> prepared = Prepared(pixels, frame);
  const codecs::Picture& input = prepared ? prepared->picture : frame;
  auto found = coded_.find(place);
  if (found != coded_.end()) {
    const CodedFrame& before = found->second;
    ++repeated_;
    if (before.kept && prepared) {
      pending_.push_back({prepared, before.quantizer});
      *out = before.bytes;
      *key = before.key;
      place_ = place;
      return kNoErr;
    }
    if (OSErr err = CatchUp()) return err;
    if (OSErr err = Encode(input, before.quantizer, out, key)) return err;
    place_ = place;
    return kNoErr;
  }
  if (OSErr err = CatchUp()) return err;
  std::optional<double> quantizer;
  const bool keyNext = restartPending_ || encoder_->NextFrameIsKey();
  if (rate_) quantizer = rate_->NextQuantizer(keyNext);
  if (OSErr err = Encode(input, quantizer, out, key)) return err;
  if (rate_) rate_->Record(out->size(), *quantizer, *key);
  place_ = place;
  if (coded_.size() < kMaxRememberedFrames) {
    CodedFrame& c = coded_[place];
    c.quantizer = quantizer;
    c.key = *key;
    if (keptBytes_ + out->size() <= kMaxKeptBytes) {
      c.bytes = *out;
      c.kept = true;
      keptBytes_ += out->size();
    }
  }
  return kNoErr;
}

}  // namespace lumora::platform::compression
