// The data rate of the compression sequences of one standard compression
// instance, for quantizer codecs: each new frame's quantizer is chosen from
// what the frames so far have cost, across sequence restarts, so that the
// frames meet the rate on average. Key frames are coded finer than the
// difference frames that depend on them.
#pragma once

#include <cstddef>

namespace lumora::platform::compression {

class SequenceRateControl {
 public:
  // Quantizers run from best (small) to worst (large). startQuantizer is
  // used until a frame has been coded; with differencesExpected the first
  // key frames may spend a few times the rate, as the difference frames
  // after them will cost less.
  SequenceRateControl(double targetBytesPerFrame, double startQuantizer, double bestQuantizer,
                      double worstKeyQuantizer, double worstDifferenceQuantizer,
                      bool differencesExpected);

  double NextQuantizer(bool key) const;
  void Record(std::size_t bytes, double quantizer, bool key);

  // Bytes per frame so far against the target (1 = on target).
  double SpentShare() const;

 private:
  // What a frame of each kind costs at base quantizer 1 (bytes x base^alpha),
  // or 0 before one was coded.
  double KeyCost() const;
  double DifferenceCost() const;

  double target_;
  double start_;
  double best_;
  double worstKey_;
  double worstDifference_;
  double spent_ = 0;
  long frames_ = 0;
  double keyCost_ = 0, differenceCost_ = 0;  // sums over the frames of each kind
  long keys_ = 0, differences_ = 0;
  double keyShare_;  // running share of key frames among the recent ones
};

}  // namespace lumora::platform::compression
