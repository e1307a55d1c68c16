// System attribute queries: what the platform is and what it offers.
#include <lumora/result_codes.h>

#include "core/ops.h"

namespace lumora::platform::ops {
namespace {

// The system version in the classic binary-coded form 0xMMmb (10.4 = 0x0A40);
// colour drawing paths of the components ask for 0x0700 or later.
constexpr std::int32_t kSystemVersion = 0x0A40;
// The platform's own version: major and minor (BCD) in the upper word, the
// release stage in the lower (0x8000 = final). Components take their current
// paths from versions after 2.5 (0x02508000).
constexpr std::int32_t kLumoraVersion = 0x07008000;
// Colour drawing with 32-bit pixel maps.
constexpr std::int32_t kColorDrawingVersion = 0x0230;
// Bit 0: the themed-drawing facility exists.
constexpr std::int32_t kAppearanceAttributes = 0x1;

}  // namespace

OSErr QuerySystemAttribute(OSType selector, std::int32_t* answer) {
  if (!answer) return kParamErr;
  switch (selector) {
    case FourCharCode("sysv"):
      *answer = kSystemVersion;
      return kNoErr;
    case FourCharCode("lumv"):
      *answer = kLumoraVersion;
      return kNoErr;
    case FourCharCode("qd  "):
      *answer = kColorDrawingVersion;
      return kNoErr;
    case FourCharCode("appr"):
      *answer = kAppearanceAttributes;
      return kNoErr;
    default:
      *answer = 0;
      return kUnknownSystemAttributeErr;
  }
}

}  // namespace lumora::platform::ops
