// One node file a split wrote, as the embed-tag file lists it.
#pragma once

#include <lumora/types.h>

namespace vrx::model {
class SampleRecord;
}

namespace vrx::splitter {

struct NodeFileRecord {
  char fileName[256];  // zero-terminated "<leafStem>_<id>.mov"
  lumora::Fixed width;
  lumora::Fixed height;
  model::SampleRecord* nodeSample;  // the 'orvi' sample, its rewritten data loaded
};

}  // namespace vrx::splitter
