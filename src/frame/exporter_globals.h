// The head that the Flattener's and the Splitter's instance storage share:
// one SetProgressCallback handler serves both, so these fields stand first
// and in this order in both records.
#pragma once

#include <lumora/types.h>

namespace vrx::frame {

struct ExporterGlobals {
  lumora::ComponentInstance self;    // the instance this storage belongs to
  lumora::OSType subtype;            // own component subtype
  lumora::OSType manufacturer;       // own component manufacturer
  lumora::ProcAddress progressProc;  // set by SetProgressCallback, null = none
  lumora::Word progressRefCon;
};

}  // namespace vrx::frame
