/*
 * A component that hands out frame sources over a movie's video track. A static initializer adds
 * the registrar, which records Entry as the component's entry point; Entry checks each request's
 * parameter count and passes it to a handler. Opening creates an Exporter and stores it as the
 * instance's storage, which the settings and source requests need. The sources point at the
 * Exporter's settings, so a later change of settings shows in sources that were made earlier.
 * Closing deletes the Exporter together with the sources it still lists.
 */
#include "exporter/movie_exporter.h"

#include <lumora/component_call.h>
#include <lumora/movie_export.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>

#include <algorithm>
#include <vector>

#include "components/registry.h"
#include "core/ops.h"
#include "exporter/video_source.h"

namespace lumora::platform::exporter {
namespace {

constexpr OSType kVideoMediaType = FourCharCode("vide");

// The state of one open instance. Its sources keep the address of `settings`, so an Exporter must
// not be copied or moved while it has sources; it stays where the open request allocated it until
// close.
struct Exporter {
  Settings settings;  // none until SetSettings
  std::vector<VideoSource*> sources;

  ~Exporter() {
    for (VideoSource* s : sources) DisposeVideoSource(s);
  }
};

// Gives 0 for a track without media, which matches no media type the callers compare with.
OSType MediaTypeOf(Track track) {
  OSType type = 0;
  if (Media media = ops::GetTrackMediaOf(track))
    ops::GetMediaHandlerType(media, &type, nullptr, nullptr);
  return type;
}

// The movie's first enabled video track, or its first video track.
Track ChooseVideoTrack(Movie movie) {
  Track first = nullptr;
  const std::int32_t count = ops::CountMovieTracks(movie);
  for (std::int32_t i = 1; i <= count; ++i) {
    Track t = ops::GetIndexedMovieTrack(movie, i);
    if (!t || MediaTypeOf(t) != kVideoMediaType) continue;
    // An enabled track ends the search, while a disabled one is only remembered. With a disabled
    // video track, a sound track and an enabled video track, the third is returned.
    if (ops::GetTrackEnabledState(t)) return t;
    if (!first) first = t;
  }
  return first;
}

// Unpacks nine parameter words in the order of the request, makes a source and returns its two
// procedures with the source's address as their reference constant. The procedure and reference
// outputs are cleared once the pointers are checked, so a later failure leaves them null;
// *outScale is written on success alone.
ComponentResult NewSourceProcs(Exporter& e, const Word* w) {
  const auto trackType = FromWord<OSType>(w[0]);
  auto* outScale = FromWord<TimeScale*>(w[1]);
  const auto movie = FromWord<Movie>(w[2]);
  auto track = FromWord<Track>(w[3]);
  const auto start = FromWord<TimeValue>(w[4]);
  const auto duration = FromWord<TimeValue>(w[5]);
  auto* outProperty = FromWord<ProcAddress*>(w[6]);
  auto* outData = FromWord<ProcAddress*>(w[7]);
  auto* outRefCon = FromWord<Word*>(w[8]);
  if (!outScale || !outProperty || !outData || !outRefCon) return kParamErr;
  *outProperty = nullptr;
  *outData = nullptr;
  *outRefCon = 0;
  if (trackType != kVideoMediaType || !movie || start < 0 || duration < 0) return kParamErr;
  // The value is dropped: the call is made for the error that LastMovieError reports about the
  // movie.
  ops::GetMovieTimeScaleValue(movie);
  if (OSErr err = ops::LastMovieError()) return err;
  if (track) {
    // A track named by the caller must belong to this movie and hold video; a null track leaves
    // the choice to ChooseVideoTrack.
    if (ops::GetTrackOwnerMovie(track) != movie || MediaTypeOf(track) != kVideoMediaType)
      return kParamErr;
  } else {
    track = ChooseVideoTrack(movie);
    if (!track) return kInvalidTrackErr;
  }
  VideoSource* source = nullptr;
  // The source receives the address of the settings, not a copy, and so it can be made before any
  // settings are set.
  if (OSErr err = NewVideoSource(&e.settings, movie, track, start, duration, &source)) return err;
  e.sources.push_back(source);
  *outScale = source->mediaScale;
  *outProperty = reinterpret_cast<ProcAddress>(&SourcePropertyProc);
  *outData = reinterpret_cast<ProcAddress>(&SourceDataProc);
  *outRefCon = ToWord(source);
  return kNoErr;
}

// Disposes a source only if the reference constant is live, belongs to this exporter and comes
// with the same two procedures NewSourceProcs gave out. A second disposal of the same source
// therefore gives kParamErr.
ComponentResult DisposeSourceProcs(Exporter& e, const Word* w) {
  VideoSource* source = LiveSource(w[2]);
  auto it = std::find(e.sources.begin(), e.sources.end(), source);
  if (!source || it == e.sources.end() ||
      FromWord<ProcAddress>(w[0]) != reinterpret_cast<ProcAddress>(&SourcePropertyProc) ||
      FromWord<ProcAddress>(w[1]) != reinterpret_cast<ProcAddress>(&SourceDataProc))
    return kParamErr;
  // Leaves the list before it is freed, so the Exporter's destructor does not meet a dead pointer.
  e.sources.erase(it);
  DisposeVideoSource(source);
  return kNoErr;
}

ComponentResult SetSettings(Exporter& e, AtomContainer container) {
  if (!container) return kParamErr;
  // The container is read into a copy, so a failed read leaves the current settings as they were.
  compression::CompressionSettings next = e.settings.value_or(compression::CompressionSettings{});
  if (OSErr err = next.ReadContainer(container)) return err;
  e.settings = std::move(next);
  return kNoErr;
}

ComponentResult GetSettings(const Exporter& e, AtomContainer* out) {
  if (!out) return kParamErr;
  // The defaults are written out but not stored: until SetSettings succeeds, sources still answer
  // that their compression properties are unavailable.
  const compression::CompressionSettings settings =
      e.settings.value_or(compression::CompressionSettings::Defaults(true));
  return settings.WriteContainer(out);
}

// The parameter count of each request, -1 for an unknown one.
int ParameterCount(std::int16_t selector) {
  switch (selector) {
    case kComponentOpenSelect:
    case kComponentCanDoSelect:
    case kMovieExportSetSettingsSelect:
    case kMovieExportGetSettingsSelect:
      return 1;
    case kComponentVersionSelect:
      return 0;
    case kMovieExportNewSourceProcsSelect:
      return kMovieExportNewSourceProcsParams;
    case kMovieExportDisposeSourceProcsSelect:
      return kMovieExportDisposeSourceProcsParams;
    default:
      return -1;
  }
}

ComponentResult Entry(ComponentParameters* params, Word storage) {
  if (!params) return kParamErr;
  const std::int16_t what = params->what;
  const Word* w = ParamWords(params);
  auto* e = reinterpret_cast<Exporter*>(storage);
  // Handled before the parameter count and storage checks, so closing works even when no storage
  // was set; deleting null does nothing.
  if (what == kComponentCloseSelect) {
    delete e;
    return kNoErr;
  }
  const int expected = ParameterCount(what);
  // A wrong parameter count gets the same answer as an unknown request, and no handler below reads
  // words that were not passed.
  if (expected < 0 || ParamCount(params) != expected) return kBadComponentSelector;
  switch (what) {
    case kComponentOpenSelect:
      ops::SetInstanceStorage(FromWord<ComponentInstance>(w[0]), ToWord(new Exporter()));
      return kNoErr;
    case kComponentVersionSelect:
      return 0x00010000;
    case kComponentCanDoSelect:
      return ParameterCount(FromWord<std::int16_t>(w[0])) >= 0 ? 1 : 0;
    default:
      break;
  }
  // Open, version and can-do are answered above without storage; the requests below work on the
  // Exporter and need it.
  if (!e) return kInvalidComponentErr;
  switch (what) {
    case kMovieExportSetSettingsSelect:
      return SetSettings(*e, FromWord<AtomContainer>(w[0]));
    case kMovieExportGetSettingsSelect:
      return GetSettings(*e, FromWord<AtomContainer*>(w[0]));
    case kMovieExportNewSourceProcsSelect:
      return NewSourceProcs(*e, w);
    case kMovieExportDisposeSourceProcsSelect:
      return DisposeSourceProcs(*e, w);
    default:
      return kBadComponentSelector;
  }
}

void Register() {
  components::ComponentRecord r;
  r.description = {kMovieExportComponentType, kMovieExportComponentSubType,
                   kHostMovieExporterManufacturer, kHostMovieExporterFlags, 0};
  r.name = "Lumora Movie";
  r.info = "Frame sources over a movie's video for components that compress frames";
  r.version = 0x00010000;
  r.entry = &Entry;
  components::RegisterComponent(std::move(r));
}

// The comma expression runs AddRegistrar while static objects are initialized and yields true, the
// value MovieExporterRegistered returns.
const bool kRegistered = (components::AddRegistrar(&Register), true);

}  // namespace

bool MovieExporterRegistered() {
  return kRegistered;
}

}  // namespace lumora::platform::exporter
