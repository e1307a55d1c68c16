#include "compression/sequence_rate_control.h"

#include <algorithm>
#include <cmath>

namespace lumora::platform::compression {
namespace {

// A frame's size falls about as quantizer^-alpha.
constexpr double kAlpha = 0.75;
// Key frames are coded at this share of the difference frames' quantizer.
constexpr double kKeyQuantizerShare = 0.7;
// Before any difference frame, one is taken to cost this share of a key
// frame at the same quantizer.
constexpr double kDifferenceCostShare = 1.0 / 3;
// What the frames so far are off is paid back over about this many frames.
constexpr double kPaybackFrames = 8;
// Weight of the newest frame in the running share of key frames.
constexpr double kKeyShareStep = 0.2;

double BaseOf(double quantizer, bool key) {
  return key ? quantizer / kKeyQuantizerShare : quantizer;
}

}  // namespace

SequenceRateControl::SequenceRateControl(double target, double start, double best, double worstKey,
                                         double worstDifference, bool differencesExpected)
    : target_(target),
      start_(start),
      best_(best),
      worstKey_(std::max(best, worstKey)),
      worstDifference_(std::max(best, worstDifference)),
      keyShare_(differencesExpected ? 0.0 : 1.0) {}

double SequenceRateControl::KeyCost() const {
  if (keys_ > 0) return keyCost_ / double(keys_);
  return differences_ > 0 ? differenceCost_ / double(differences_) / kDifferenceCostShare : 0;
}

double SequenceRateControl::DifferenceCost() const {
  if (differences_ > 0) return differenceCost_ / double(differences_);
  return keys_ > 0 ? keyCost_ / double(keys_) * kDifferenceCostShare : 0;
}

double SequenceRateControl::NextQuantizer(bool key) const {
  const double worst = key ? worstKey_ : worstDifference_;
  if (frames_ == 0 || target_ <= 0) return std::clamp(start_, best_, worst);
  // The mean cost of the coming frames at base quantizer 1, from the recent
  // mix of key and difference frames.
  const double mean = keyShare_ * KeyCost() + (1 - keyShare_) * DifferenceCost();
  const double debt = spent_ - target_ * double(frames_);
  const double wanted = std::clamp(target_ - debt / kPaybackFrames, target_ / 3, target_ * 3);
  const double base = std::pow(mean / wanted, 1 / kAlpha);
  return std::clamp(key ? base * kKeyQuantizerShare : base, best_, worst);
}

void SequenceRateControl::Record(std::size_t bytes, double quantizer, bool key) {
  spent_ += double(bytes);
  ++frames_;
  const double cost = double(bytes) * std::pow(BaseOf(quantizer, key), kAlpha);
  if (key) {
    keyCost_ += cost;
    ++keys_;
  } else {
    differenceCost_ += cost;
    ++differences_;
  }
  keyShare_ += kKeyShareStep * ((key ? 1.0 : 0.0) - keyShare_);
}

double SequenceRateControl::SpentShare() const {
  return frames_ > 0 && target_ > 0 ? spent_ / (target_ * double(frames_)) : 1;
}

}  // namespace lumora::platform::compression
