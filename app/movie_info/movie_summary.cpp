/*
 * Opens movies and collects what is reported about them into plain structs. OpenedMovie keeps the
 * file and movie open while SummarizeMovie reads them. SummarizeMovie takes the movie's timing
 * first, then visits each track, with helpers listing its sample formats, data references, track
 * references and user data, and ends with the movie's own user data. The host's indexes start at
 * 1. One scratch handle serves a whole list in the helpers, so they copy out what they need before
 * the next request refills it.
 */
#include "movie_info/movie_summary.h"

#include <lumora/result_codes.h>

#include "file_args.h"
#include "platform_ops.h"

namespace app {
namespace {

using lumora::OSType;

constexpr std::int8_t kReadPermission = 1;

// Descriptions that cannot be read are skipped, so the list can be shorter than the media's count.
// If no handle can be allocated, it is empty.
std::vector<OSType> SampleFormats(lumora::Media media) {
  std::vector<OSType> formats;
  const std::int32_t n = host::CountMediaSampleDescriptions(media);
  lumora::Handle h = host::NewHandleBlock(0);
  if (!h) return formats;
  for (std::int32_t i = 1; i <= n; ++i) {
    host::GetMediaSampleDescriptionAt(media, i, h);
    // The handle starts with no bytes; at least 8 must be there before bytes 4 to 7 are read as
    // the format.
    if (host::LastMovieError() != lumora::kNoErr || host::GetHandleBlockSize(h) < 8) continue;
    // The in-memory header holds the format in host order at byte 4.
    OSType format = 0;
    host::CopyBytes(*h + 4, &format, sizeof format);
    formats.push_back(format);
  }
  host::DisposeHandleBlock(h);
  return formats;
}

std::vector<ReferenceSummary> References(lumora::Movie movie, lumora::Track track) {
  std::vector<ReferenceSummary> refs;
  // Type 0 both starts the walk and ends it; passing the last type back yields the next.
  for (OSType type = host::NextTrackReferenceType(track, 0); type != 0;
       type = host::NextTrackReferenceType(track, type)) {
    ReferenceSummary r;
    r.type = type;
    const std::int32_t n = host::CountTrackReferences(track, type);
    for (std::int32_t i = 1; i <= n; ++i) {
      const std::int32_t id = host::GetTrackReferenceIDAt(track, type, i);
      r.trackIds.push_back(id);
      // trackIds and missing grow together, so one index fits both. An empty slot (ID 0) is not
      // marked missing.
      r.missing.push_back(id != 0 && host::FindMovieTrackByID(movie, id) == nullptr);
    }
    refs.push_back(std::move(r));
  }
  return refs;
}

std::vector<DataRefSummary> DataRefs(lumora::Media media) {
  std::vector<DataRefSummary> refs;
  lumora::Handle h = host::NewHandleBlock(0);
  if (!h) return refs;
  const std::int32_t n = host::CountMediaDataRefs(media);
  for (std::int32_t i = 1; i <= n; ++i) {
    DataRefSummary r;
    std::int32_t flags = 0;
    if (host::GetMediaDataRefAt(media, i, h, &r.type, &flags) != lumora::kNoErr) continue;
    // Bit 0 of the flags marks data in the movie's own file; such a reference gets no target.
    r.self = (flags & 1) != 0;
    if (!r.self && r.type == lumora::FourCharCode("alis")) {
      char path[4096];
      // If the alias cannot be resolved, target stays empty and the reference is still listed.
      if (host::GetAliasTargetPath(h, path, sizeof path) == lumora::kNoErr) r.target = path;
    } else if (!r.self && r.type == lumora::FourCharCode("url ")) {
      const auto size = static_cast<std::size_t>(host::GetHandleBlockSize(h));
      r.target.assign(*h, *h + size);
      // Cuts the text at its first null byte: "a.mov", a null and padding become "a.mov". Without
      // a null the whole block is kept.
      r.target.resize(r.target.find('\0') == std::string::npos ? size : r.target.find('\0'));
    }
    refs.push_back(std::move(r));
  }
  host::DisposeHandleBlock(h);
  return refs;
}

std::vector<OSType> UserDataTypes(lumora::UserData ud) {
  std::vector<OSType> types;
  // A null list gives no types, so callers need not check for one.
  if (!ud) return types;
  for (OSType t = host::NextUserDataItemType(ud, 0); t != 0; t = host::NextUserDataItemType(ud, t))
    types.push_back(t);
  return types;
}

}  // namespace

// The movie goes before the file it was loaded from. Null and 0 mean "not opened", which covers an
// Open that failed halfway.
OpenedMovie::~OpenedMovie() {
  if (movie_) host::DisposeMovieObject(movie_);
  if (fileRef_) host::CloseMovieFileRef(fileRef_);
}

std::int32_t OpenedMovie::Open(const std::string& path) {
  lumora::FileSpec spec{};
  // A missing file passes this step and is left for the open request below to report.
  if (std::int32_t err = FileSpecForPath(path, &spec)) return err;
  if (lumora::OSErr err = host::OpenMovieFileRef(&spec, &fileRef_, kReadPermission)) return err;
  std::int16_t resourceId = 0;
  return host::LoadMovieFromFile(&movie_, fileRef_, &resourceId, nullptr, 0, nullptr);
}

// Appends to tracks and userData, so it expects a fresh summary. The path and layout fields are
// the caller's to fill. After an error, the tracks gathered so far remain in it.
std::int32_t SummarizeMovie(lumora::Movie movie, MovieSummary* summary) {
  summary->timeScale = host::GetMovieTimeScaleValue(movie);
  summary->duration = host::GetMovieDurationValue(movie);
  if (lumora::OSErr err = host::LastMovieError()) return err;
  const std::int32_t count = host::CountMovieTracks(movie);
  for (std::int32_t i = 1; i <= count; ++i) {
    lumora::Track track = host::GetIndexedMovieTrack(movie, i);
    if (!track) return host::LastMovieError();
    TrackSummary t;
    t.id = host::GetTrackIDOf(track);
    t.enabled = host::GetTrackEnabledState(track) != 0;
    lumora::Fixed w = 0, h = 0;
    host::GetTrackSize(track, &w, &h);
    // Sizes are 16.16 fixed point: 20971520 / 65536.0 is 320.
    t.width = w / 65536.0;
    t.height = h / 65536.0;
    t.layer = host::GetTrackLayerValue(track);
    t.trackDuration = host::GetTrackDurationValue(track);
    // A track without media keeps the zeros and empty lists of a new TrackSummary.
    if (lumora::Media media = host::GetTrackMediaOf(track)) {
      host::GetMediaHandlerType(media, &t.mediaType, nullptr, nullptr);
      t.timeScale = host::GetMediaTimeScaleValue(media);
      t.duration = host::GetMediaDurationValue(media);
      t.sampleCount = host::CountMediaSamples(media);
      t.codecs = SampleFormats(media);
      t.dataRefs = DataRefs(media);
    }
    t.references = References(movie, track);
    t.userDataTypes = UserDataTypes(host::GetTrackUserDataList(track));
    summary->tracks.push_back(std::move(t));
  }
  lumora::UserData ud = host::GetMovieUserDataList(movie);
  for (OSType type : UserDataTypes(ud)) {
    UserDataSummary u;
    u.type = type;
    u.count = host::CountUserDataItems(ud, type);
    // Only the first item of each type is measured; firstSize stays 0 if it cannot be fetched.
    lumora::Handle item = host::NewHandleBlock(0);
    if (item && host::GetUserDataItemInto(ud, item, type, 1) == lumora::kNoErr)
      u.firstSize = static_cast<std::int32_t>(host::GetHandleBlockSize(item));
    if (item) host::DisposeHandleBlock(item);
    summary->userData.push_back(u);
  }
  return lumora::kNoErr;
}

}  // namespace app
