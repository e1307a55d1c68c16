// Instance storage of the Splitter: one zero-filled block per open instance.
#pragma once

#include <lumora/types.h>

#include <type_traits>

#include "frame/exporter_globals.h"

namespace vrx::splitter {

struct SplitterGlobals {
  frame::ExporterGlobals common;
  lumora::Boolean generateHtml;             // setting 'Ghtm'
  lumora::Boolean overwriteFiles;           // setting 'Owfi'
  lumora::Boolean flattenerAvailable;       // a Flattener was found when the instance opened
  lumora::Boolean useFlattener;             // setting 'Usef'
  lumora::Boolean showController;           // setting 'Shco'
  lumora::Boolean targetMyself;             // setting 'Tgtm'
  lumora::Component flattener;              // the Flattener component, or null
  lumora::AtomContainer flattenerSettings;  // the Flattener's settings, null = its defaults
};
static_assert(std::is_standard_layout_v<SplitterGlobals>,
              "the storage is shared with SetProgressCallback through its head");

}  // namespace vrx::splitter
