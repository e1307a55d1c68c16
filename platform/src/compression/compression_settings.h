// The settings of the standard image compression component: what they hold,
// their saved state ('ssta'), their atom container and their readable text.
#pragma once

#include <lumora/image_compression.h>
#include <lumora/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "codecs/encoder.h"

namespace lumora::platform::compression {

struct CompressionSettings {
  std::uint32_t preferences = 0;
  SpatialSettings spatial{FourCharCode("jpeg"), 0, 0, kCodecNormalQuality};
  TemporalSettings temporal{0, 0, 0};
  DataRateSettings dataRate{0, 0, 0, 0};
  std::vector<std::uint8_t> codecSettings;  // 'cdec', opaque

  // Settings suitable for motion ('SVQ1', key frame every 100 frames) or a still ('jpeg').
  static CompressionSettings Defaults(bool motion);

  // The state as bytes and back: 'LSCS', version, then every field
  // big-endian. ReadState refuses anything else with kParamErr.
  std::vector<std::uint8_t> WriteState() const;
  static OSErr ReadState(const std::uint8_t* bytes, std::size_t size, CompressionSettings* out);

  // The settings container: a root 'vide' atom (id 1) holding 'sptl', 'tprl',
  // 'drat' (big-endian records of 14, 12 and 16 bytes) and 'cdec' when set.
  OSErr WriteContainer(AtomContainer* out) const;
  // Reads the 'vide' atom of a container (kParamErr without one); records it
  // does not hold keep their values.
  OSErr ReadContainer(AtomContainer container);

  // One readable line: codec name, quality, key frame rate and data rate where set.
  std::string Text() const;

  // What an encoder needs for these settings.
  codecs::EncoderSettings ForEncoder() const;
};

}  // namespace lumora::platform::compression
