// Rate control that works with any encoder whose quality can be set per
// frame: each frame's quantizer is chosen from what the frames so far have
// cost, so a sequence meets its data rate even when the libavcodec encoder
// has no rate control of its own.
#pragma once

#include <cstddef>

namespace lumora::platform::codecs {

class RateControl {
 public:
  // Quantizers run from best (small) to worst (large); startQuantizer is used
  // until a frame of the same kind has been coded.
  RateControl(double targetBytesPerFrame, double startQuantizer, double bestQuantizer,
              double worstQuantizer);

  double NextQuantizer(bool keyFrame) const;
  void Record(std::size_t bytes, double quantizer, bool keyFrame);

 private:
  double target_;
  double start_;
  double best_;
  double worst_;
  double spent_ = 0;
  long frames_ = 0;
  // bytes x quantizer of the last key and difference frame: compressed size
  // falls roughly as the inverse of the quantizer.
  double keyComplexity_ = 0;
  double deltaComplexity_ = 0;
};

}  // namespace lumora::platform::codecs
