/*
 * Classifies a movie by looking for track types in a fixed order and counting samples to tell one
 * node from several. An enabled world track decides for the second generation, then an enabled
 * first-generation panorama track is tried, and last the controller type stored in the movie's
 * user data. The first structure found settles the answer, so the order of the tests matters.
 */
#include "model/movie_kind.h"

#include "host/host_ops.h"

namespace vrx::model {
namespace {

constexpr std::int32_t kMatchMediaType = 1;
constexpr std::int32_t kMatchEnabledMediaType = 5;
constexpr std::uint16_t kNextMediaSample = 0x0001;
constexpr std::uint16_t kEdgeOk = 0x4000;
constexpr std::uint16_t kIgnoreActiveRange = 0x8000;
constexpr lumora::Fixed kRateOne = 0x00010000;

// A node track holds one sample per node: one sample is a single node.
MovieKind SingleOrMulti(lumora::Track track, MovieKind single) {
  // A count of 0 is not 1 either, so a track without any sample found also yields kMultiNodeV2.
  return CountTrackSamples(track) == 1 ? single : kMultiNodeV2;
}

}  // namespace

std::int32_t CountTrackSamples(lumora::Track track) {
  if (!track) return 0;
  lumora::TimeValue t = 0;
  std::int32_t n = 0;
  // The first search accepts a sample starting exactly at time 0; later ones drop kEdgeOk so that
  // the sample just counted is not found again. With samples at 0, 600 and 1200, t takes those
  // three values, the fourth search leaves next at -1, and the result is 3.
  std::uint16_t flags = kIgnoreActiveRange | kEdgeOk | kNextMediaSample;
  for (;;) {
    lumora::TimeValue next = -1;
    lumora::TimeValue duration = 0;
    host::NextInterestingTrackTime(track, std::int16_t(flags), t, kRateOne, &next, &duration);
    if (next == -1) break;
    // Without "equal counts" the answer must move on; one that does not
    // (or goes back) would count forever.
    if (!(flags & kEdgeOk) && next <= t) break;
    t = next;
    ++n;
    flags = kIgnoreActiveRange | kNextMediaSample;
  }
  return n;
}

MovieKind DetectMovieKind(lumora::Movie movie) {
  if (!movie) return kNotVrMovie;
  if (lumora::Track world =
          host::FindIndexedTrack(movie, 1, kWorldTrackType, kMatchEnabledMediaType)) {
    if (CountTrackSamples(world) != 1) return kMultiNodeV2;
    // Panorama is tried before object, so a movie holding both tracks is classified by its
    // panorama track.
    if (lumora::Track pano = host::FindIndexedTrack(movie, 1, kPanoramaTrackType, kMatchMediaType))
      return SingleOrMulti(pano, kPanoramaV2);
    if (lumora::Track object = host::FindIndexedTrack(movie, 1, kObjectTrackType, kMatchMediaType))
      return SingleOrMulti(object, kObjectV2);
    return kNotVrMovie;
  }
  if (lumora::Track pano1 =
          host::FindIndexedTrack(movie, 1, kPanoramaV1TrackType, kMatchEnabledMediaType)) {
    return CountTrackSamples(pano1) == 1 ? kPanoramaV1 : kMultiNodeV1;
  }
  std::uint8_t controller[4] = {};
  if (host::ReadUserDataItem(host::GetMovieUserDataList(movie), controller, 4, kControllerTypeItem,
                             0) != 0)
    return kNotVrMovie;
  // The first byte becomes the highest, whatever the machine's byte order: the bytes of "STpn"
  // give 0x5354706E.
  const lumora::OSType type = (lumora::OSType(controller[0]) << 24) |
                              (lumora::OSType(controller[1]) << 16) |
                              (lumora::OSType(controller[2]) << 8) | controller[3];
  if (type == lumora::FourCharCode("STpn") || type == lumora::FourCharCode("stpn"))
    return kPanoramaV1;
  if (type == lumora::FourCharCode("stna")) return kObjectV1;
  return kNotVrMovie;
}

}  // namespace vrx::model
