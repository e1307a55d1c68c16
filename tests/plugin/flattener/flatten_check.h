// Shared checks of the flatten tests on an output file.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "flattener/preview_settings.h"
#include "mov_layout.h"
#include "panorama_fixture.h"

namespace flatten_test {

// The layout: moov at 0, then 'free' up to the open 'mdat' header at R - 8.
struct Reserve {
  bool ok = false;
  std::uint64_t movieEnd = 0;  // M
  std::uint64_t reserve = 0;   // R
};
Reserve ReserveOf(const MovieLayout& layout);

struct Flattened {
  Bytes bytes;
  MovieLayout layout;
  Reserve reserve;
  const TrackLayout* world = nullptr;
  const TrackLayout* node = nullptr;
  const TrackLayout* image = nullptr;
  const TrackLayout* hotspot = nullptr;
  Bytes nodeSample;
};
Flattened ReadFlattened(const std::string& path);

// A preview record with the driver's defaults (quarter size, blur, jpeg at 0x100).
vrx::flattener::PreviewSettings DefaultPreview();

// ffprobe's exit status on the file (0 when it reads it).
int ProbeStatus(const std::string& path);

// The preview entries of the node sample's 'tref' atoms: one vector per atom.
std::vector<Bytes> PreviewReferenceAtoms(const Bytes& nodeSample);

}  // namespace flatten_test
