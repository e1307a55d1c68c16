#include "compression/sequence_coder.h"

#include <lumora/result_codes.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
}

#include "core/faults.h"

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
// Encoders kept standing at places of earlier sequences: enough for the key
// and first ring of a block and the chains going on from them; a libavcodec
// encoder holds a few frames of its size.
constexpr std::size_t kMaxPooledEncoders = 32;
constexpr std::size_t kMaxPooledBytes = std::size_t(256) << 20;
constexpr unsigned kMaxBuildThreads = 4;
// Encoders kept (or built) at one place.
constexpr std::size_t kCopies = 2;

std::atomic<bool>& BuildingAhead() {
  static std::atomic<bool> on{std::thread::hardware_concurrency() > 1};
  return on;
}

std::size_t PoolCapacity(int width, int height) {
  const std::size_t perEncoder = std::max<std::size_t>(std::size_t(width) * height * 16, 1);
  return std::clamp<std::size_t>(kMaxPooledBytes / perEncoder, 2, kMaxPooledEncoders);
}

unsigned BuildThreads() {
  if (!BuildingAhead()) return 0;
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp(cores > 1 ? cores - 1 : 1u, 1u, kMaxBuildThreads);
}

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

void SequenceCoder::SetBuildingAhead(bool on) {
  BuildingAhead() = on;
}

OSErr SequenceCoder::Begin(const codecs::EncoderSettings& settings, int width, int height) {
  if (pool_ && width == width_ && height == height_ && SameSettings(settings, settings_)) {
    ParkEncoder();
  } else {
    pool_.reset();
    Forget();
    encoder_.reset();
    preparer_.reset();
    onPath_ = false;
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
    description_ = opened->Description();
    encoder_ = std::move(opened);
    onPath_ = true;  // a new encoder stands at the start
    encoderAt_ = 0;
    rate_ = std::move(rate);
    settings_ = settings;
    opened_ = own;
    width_ = width;
    height_ = height;
    pool_ = std::make_unique<EncoderPool>(own, width, height, PoolCapacity(width, height),
                                          BuildThreads());
  }
  inSequence_ = true;
  place_ = 0;
  path_.clear();
  return kNoErr;
}

void SequenceCoder::End() {
  inSequence_ = false;
}

void SequenceCoder::Forget() {
  coded_.clear();
  created_.clear();
  continued_.clear();
  continuedPlaces_.clear();
  lastKey_ = 0;
  keptBytes_ = 0;
  path_.clear();
  prepared_.clear();
  preparedBytes_ = 0;
  encoded_ = repeated_ = 0;
}

// Keeps encoder_ in the pool where it stands on the sequence (one standing
// at the start stays: it serves any sequence).
void SequenceCoder::ParkEncoder() {
  if (!encoder_ || (onPath_ && encoderAt_ == 0)) return;
  if (onPath_)
    pool_->Park(path_[encoderAt_ - 1].place, path_[0].place, encoderAt_, kCopies,
                std::move(encoder_));
  else
    pool_->Park(0, 0, 0, kCopies, std::move(encoder_));
  onPath_ = false;
}

// An encoder standing at the start: an idle one restarted, a new one while
// the pool has room, else the one parked longest ago.
OSErr SequenceCoder::FreshEncoder(std::unique_ptr<codecs::Encoder>* out) {
  std::unique_ptr<codecs::Encoder> spare = pool_->Idle();
  if (!spare && pool_->Size() >= pool_->Capacity()) spare = pool_->Spare();
  if (spare) {
    if (OSErr err = spare->Restart()) return err;
    *out = std::move(spare);
    return kNoErr;
  }
  return codecs::Encoder::Open(opened_, width_, height_, out);
}

std::shared_ptr<const codecs::OwnedPicture> SequenceCoder::Prepared(std::uint64_t pixels,
                                                                    const codecs::Picture& frame) {
  for (auto it = prepared_.begin(); it != prepared_.end(); ++it)
    if (it->first == pixels) {
      prepared_.splice(prepared_.begin(), prepared_, it);
      return it->second;
    }
  auto made = std::make_shared<codecs::OwnedPicture>();
  // Any encoder of these settings converts alike; one of its own does it
  // while the sequence's encoder is parked.
  if (!encoder_ && !preparer_ &&
      codecs::Encoder::Open(opened_, width_, height_, &preparer_) != kNoErr)
    preparer_.reset();
  codecs::Encoder* converter = encoder_ ? encoder_.get() : preparer_.get();
  if (!converter || converter->Prepare(frame, made.get()) != kNoErr) {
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
  ++encoded_;
  return quantizer ? encoder_->EncodeAt(frame, *quantizer, out, key)
                   : encoder_->Encode(frame, false, out, key);
}

// Gives encoder_ the frames [from, to) of the sequence again.
OSErr SequenceCoder::Replay(std::size_t from, std::size_t to) {
  std::vector<std::uint8_t> scratch;
  bool key = false;
  for (std::size_t i = from; i < to; ++i) {
    const Step& step = path_[i];
    // A frame kept without its pixels was coded at once, on the encoder that
    // has stayed on the sequence since; one lost that way cannot be replayed.
    OSErr err =
        step.pixels ? Encode(step.pixels->picture, step.quantizer, &scratch, &key) : kCodecErr;
    if (err) {
      onPath_ = false;
      return err;
    }
    encoderAt_ = i + 1;
  }
  return kNoErr;
}

OSErr SequenceCoder::BringTo(std::size_t n) {
  if (encoder_ && onPath_ && encoderAt_ == n) return kNoErr;
  if (n > 0)
    if (std::unique_ptr<codecs::Encoder> standing = pool_->Take(path_[n - 1].place)) {
      ParkEncoder();
      encoder_ = std::move(standing);
      onPath_ = true;
      encoderAt_ = n;
      return kNoErr;
    }
  if (encoder_ && onPath_ && encoderAt_ < n) return Replay(encoderAt_, n);
  if (encoder_) {
    if (OSErr err = encoder_->Restart()) {
      onPath_ = false;
      return err;
    }
  } else if (OSErr err = FreshEncoder(&encoder_)) {
    return err;
  }
  onPath_ = true;
  encoderAt_ = 0;
  return Replay(0, n);
}

void SequenceCoder::BuildCopies(std::size_t n, std::size_t copies) {
  if (n == 0 || !pool_->Builds() || FaultArmed(FaultKind::kCodec)) return;
  const std::uint64_t place = path_[n - 1].place;
  std::size_t have = pool_->Count(place);
  if (have >= copies) return;
  std::vector<ReplayStep> steps;
  steps.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    if (!path_[i].pixels) return;
    steps.push_back({path_[i].pixels, path_[i].quantizer});
  }
  for (; have < copies; ++have) {
    // Below the capacity the worker opens an encoder of its own; at it, the
    // least wanted place gives up its encoder.
    std::unique_ptr<codecs::Encoder> encoder;
    if (pool_->Size() >= pool_->Capacity() && !(encoder = pool_->Spare())) return;
    if (!pool_->Build(place, path_[0].place, steps, std::move(encoder))) return;
  }
}

// The frame just coded after the first n frames made a new place: counted,
// with the place it went on from, to learn how often places of each depth
// are gone on from.
void SequenceCoder::NoteNewPlace(std::size_t n) {
  if (created_.size() < n + 2) {
    created_.resize(n + 2, 0);
    continued_.resize(n + 2, 0);
  }
  ++created_[n + 1];
  if (n > 0 && continuedPlaces_.insert(path_[n - 1].place).second) ++continued_[n];
}

bool SequenceCoder::OftenGoneOnFrom(std::size_t depth) const {
  if (depth >= created_.size()) return false;
  // One place gone on from counts before any was seen, so that the first
  // keys' places are built ahead too.
  return 2 * (continued_[depth] + 1) >= created_[depth] + 1;
}

OSErr SequenceCoder::Code(const codecs::Picture& frame, std::vector<std::uint8_t>* out, bool* key) {
  if (!pool_ || !inSequence_) return kParamErr;
  const std::uint64_t pixels = Fingerprint(frame);
  const std::uint64_t place = Mix(place_, pixels);
  const std::shared_ptr<const codecs::OwnedPicture> prepared = Prepared(pixels, frame);
  const codecs::Picture& input = prepared ? prepared->picture : frame;
  const std::size_t n = path_.size();
  auto found = coded_.find(place);
  if (found != coded_.end()) {
    const CodedFrame& before = found->second;
    ++repeated_;
    if (before.kept && prepared) {
      path_.push_back({prepared, before.quantizer, place});
      *out = before.bytes;
      *key = before.key;
      place_ = place;
      return kNoErr;
    }
    const std::optional<double> quantizer = before.quantizer;
    if (OSErr err = BringTo(n)) return err;
    if (OSErr err = Encode(input, quantizer, out, key)) {
      onPath_ = false;
      return err;
    }
    path_.push_back({prepared, quantizer, place});
    encoderAt_ = n + 1;
    place_ = place;
    BuildCopies(n, kCopies);
    return kNoErr;
  }
  if (n > 0) {
    // Callers code a block's views after its key one block after another:
    // a new view after another key leaves the last block's places behind.
    const std::uint64_t key = path_[0].place;
    if (key != lastKey_ && lastKey_ != 0) pool_->DropKey(lastKey_);
    lastKey_ = key;
  }
  if (OSErr err = BringTo(n)) return err;
  std::optional<double> quantizer;
  if (rate_) quantizer = rate_->NextQuantizer(encoder_->NextFrameIsKey());
  if (OSErr err = Encode(input, quantizer, out, key)) {
    onPath_ = false;
    return err;
  }
  if (rate_) rate_->Record(out->size(), *quantizer, *key);
  path_.push_back({prepared, quantizer, place});
  encoderAt_ = n + 1;
  place_ = place;
  NoteNewPlace(n);
  // The encoder moved on from the place it stood at: copies are built there
  // again for the next sequences going on from it. Where places like the
  // new one are often gone on from, another copy is built there at once
  // (the encoder itself stays there once the sequence ends).
  BuildCopies(n, kCopies);
  if (OftenGoneOnFrom(n + 1)) BuildCopies(n + 1, kCopies - 1);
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
