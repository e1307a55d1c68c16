/*
 * Works out what kind of VR movie a movie is, by looking for marker tracks and counting their
 * samples, one sample standing for one node. DetectMovieKind tries the second generation first,
 * then a first-generation panorama track, and last the controller type in the user data; the first
 * match decides.
 */
#include "vrinfo/movie_kind.h"

#include "platform_ops.h"

namespace app::vrinfo {
namespace {

using lumora::FourCharCode;

constexpr std::int32_t kByMediaType = 1;
constexpr std::int32_t kByMediaTypeEnabled = 5;
constexpr std::uint16_t kNextSample = 0x0001, kEqualCounts = 0x4000, kWholeMovie = 0x8000;
constexpr lumora::Fixed kRateOne = 0x00010000;

}  // namespace

std::int32_t CountTrackSamples(lumora::Track track) {
  if (!track) return 0;
  lumora::TimeValue t = 0;
  std::int32_t n = 0;
  // Allowing equal times on the first call lets a sample at time 0 count. Later calls drop that
  // flag to look past t: samples at 0, 100 and 200 give three answers, then -1.
  std::uint16_t flags = kWholeMovie | kEqualCounts | kNextSample;
  for (;;) {
    lumora::TimeValue next = -1, duration = 0;
    host::NextInterestingTrackTime(track, std::int16_t(flags), t, kRateOne, &next, &duration);
    if (next == -1) break;
    // An answer that does not move on would count forever.
    if (!(flags & kEqualCounts) && next <= t) break;
    t = next;
    ++n;
    flags = kWholeMovie | kNextSample;
  }
  return n;
}

lumora::OSType DetectMovieKind(lumora::Movie movie) {
  if (lumora::Track world =
          host::FindIndexedTrack(movie, 1, FourCharCode("orvi"), kByMediaTypeEnabled)) {
    // Any count other than one, zero included, is classed as several nodes.
    if (CountTrackSamples(world) != 1) return kMultiNodeV2;
    if (lumora::Track pano = host::FindIndexedTrack(movie, 1, FourCharCode("pano"), kByMediaType))
      return CountTrackSamples(pano) == 1 ? kPanoramaV2 : kMultiNodeV2;
    if (lumora::Track object = host::FindIndexedTrack(movie, 1, FourCharCode("obje"), kByMediaType))
      return CountTrackSamples(object) == 1 ? kObjectV2 : kMultiNodeV2;
    return 0;
  }
  if (lumora::Track pano1 =
          host::FindIndexedTrack(movie, 1, FourCharCode("STpn"), kByMediaTypeEnabled))
    return CountTrackSamples(pano1) == 1 ? kPanoramaV1 : kMultiNodeV1;
  std::uint8_t c[4] = {};
  // Without an enabled panorama track only the controller type is left to go by, and it cannot
  // tell one node from several.
  if (host::ReadUserDataItem(host::GetMovieUserDataList(movie), c, 4, FourCharCode("ctyp"), 0) != 0)
    return 0;
  // Puts the first byte highest, so the result compares with FourCharCode values whatever the
  // machine's byte order.
  const lumora::OSType type = (lumora::OSType(c[0]) << 24) | (lumora::OSType(c[1]) << 16) |
                              (lumora::OSType(c[2]) << 8) | c[3];
  if (type == FourCharCode("STpn") || type == FourCharCode("stpn")) return kPanoramaV1;
  if (type == FourCharCode("stna")) return kObjectV1;
  return 0;
}

std::string KindMeaning(lumora::OSType kind) {
  switch (kind) {
    case kPanoramaV1:
      return "first-generation panorama, one node";
    case kPanoramaV2:
      return "second-generation panorama, one node";
    case kObjectV1:
      return "first-generation object, one node";
    case kObjectV2:
      return "second-generation object, one node";
    case kMultiNodeV1:
      return "first-generation movie with several nodes";
    case kMultiNodeV2:
      return "second-generation movie with several nodes";
    default:
      return "not a VR movie";
  }
}

}  // namespace app::vrinfo
