// Stand-ins for flatten routines that are not built yet. They are weak
// definitions: the real routine, defined in its own file, replaces its
// stand-in at link time without any change here. (This file's name sorts
// after the routines' own files, so that a static-library link also takes
// the real definition first.)
#include "flattener/unbuilt_flatten_routines.h"

#include <lumora/result_codes.h>

namespace vrx::flattener {

namespace {
constexpr lumora::OSErr kNotHandledYet = static_cast<lumora::OSErr>(lumora::kInvalidTrackErr);
}  // namespace

[[gnu::weak]] lumora::OSErr FlattenPanoramaV1(lumora::Movie, const lumora::FileSpec*,
                                              const PreviewSettings*, lumora::ProcAddress,
                                              lumora::Word) {
  return kNotHandledYet;
}

[[gnu::weak]] lumora::OSErr FlattenObjectV1(lumora::Movie, const lumora::FileSpec*,
                                            lumora::ProcAddress, lumora::Word) {
  return kNotHandledYet;
}

}  // namespace vrx::flattener
