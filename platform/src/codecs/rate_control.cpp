#include "codecs/rate_control.h"

#include <algorithm>

namespace lumora::platform::codecs {

RateControl::RateControl(double target, double start, double best, double worst)
    : target_(target), start_(start), best_(best), worst_(std::max(best, worst)) {}

double RateControl::NextQuantizer(bool key) const {
  double complexity = key ? keyComplexity_ : deltaComplexity_;
  if (complexity <= 0) {
    // Guess from the other kind: key frames cost a few times a difference frame.
    if (key && deltaComplexity_ > 0) complexity = deltaComplexity_ * 3;
    if (!key && keyComplexity_ > 0) complexity = keyComplexity_ / 3;
  }
  if (complexity <= 0) return std::clamp(start_, best_, worst_);
  // Spend this frame's share plus half of what the frames so far are off.
  const double debt = target_ * double(frames_) - spent_;
  const double wanted = std::clamp(target_ + debt * 0.5, target_ * 0.25, target_ * 4);
  return std::clamp(complexity / wanted, best_, worst_);
}

void RateControl::Record(std::size_t bytes, double quantizer, bool key) {
  spent_ += double(bytes);
  ++frames_;
  const double c = double(bytes) * quantizer;
  (key ? keyComplexity_ : deltaComplexity_) = c;
}

}  // namespace lumora::platform::codecs
