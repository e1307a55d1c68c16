// Serialises a MovieModel as a 'moov' atom.
#include <lumora/result_codes.h>

#include <algorithm>

#include "movies/format/big_endian.h"
#include "movies/format/movie_file.h"
#include "movies/format/sample_table_writer.h"

namespace lumora::platform::movies::format {
namespace {

// Serialises a MovieModel into a 'moov' atom and derives the durations and the next track id it
// needs. EncodeMovieAtom writes the movie header and then each track through WriteTrack, which
// calls WriteMedia for the media and its sample table; all of them append to one AtomWriter over
// the caller's buffer. Begin yields a position that End takes to close the same atom, so nested
// atoms are closed innermost first. SettleDerivedValues uses the same duration helpers, so a
// settled model and its encoded form agree. Headers change to their 64-bit version when a value
// exceeds kU32Max.
constexpr std::uint64_t kU32Max = 0xFFFFFFFFu;

// value (in `from` units) in `to` units, rounded up; saturates.
std::uint64_t Rescale(std::uint64_t value, std::int64_t from, std::int64_t to) {
  // Without two positive scales there is no ratio to apply, so the value passes through unchanged.
  if (from <= 0 || to <= 0) return value;
  // The product is formed in 128 bits because a 64-bit one could overflow. Adding from - 1 rounds
  // up: 1001 units at 30000 become 600600 + 29999 = 630599 at a scale of 600, and dividing by
  // 30000 gives 21 rather than 20.
  unsigned __int128 v = (unsigned __int128)value * std::uint64_t(to) + std::uint64_t(from) - 1;
  v /= std::uint64_t(from);
  return v > INT64_MAX ? INT64_MAX : std::uint64_t(v);
}

// The stored duration counts only when it is longer than the samples: durations of 10, 10 and -5
// with a stored 15 give 20, as negative ones count as zero.
std::uint64_t MediaDuration(const MediaModel& media) {
  std::int64_t sum = 0;
  for (const auto& s : media.samples) sum += std::max<std::int32_t>(s.duration, 0);
  return std::uint64_t(std::max<std::int64_t>({media.duration, sum, 0}));
}

// Edit durations are already in movie units and are just added up; only the media duration, used
// when there are no edits, needs rescaling.
std::uint64_t TrackDuration(const TrackModel& track, TimeScale movieScale) {
  if (track.edits.empty())
    return Rescale(MediaDuration(track.media), track.media.timeScale, movieScale);
  std::uint64_t sum = 0;
  for (const auto& e : track.edits)
    sum += std::uint64_t(std::max<std::int64_t>(e.trackDuration, 0));
  return sum;
}

void WriteMatrix(AtomWriter* w, const MatrixRecord& m) {
  for (const auto& row : m.matrix)
    for (Fixed v : row) w->U32(static_cast<std::uint32_t>(v));
}

void WriteUserData(AtomWriter* w, const std::vector<UserDataItemModel>& items) {
  if (items.empty()) return;
  std::size_t udta = w->Begin(FourCharCode("udta"));
  for (const auto& item : items) {
    std::size_t at = w->Begin(item.type);
    w->Append(item.data);
    w->End(at);
  }
  w->End(udta);
}

// The length-prefixed handler name of movie files.
void WriteHandler(AtomWriter* w, OSType componentType, OSType subtype, const std::string& name) {
  std::size_t hdlr = w->BeginFull(FourCharCode("hdlr"), 0, 0);
  w->U32(componentType);
  w->U32(subtype);
  w->U32(0);  // manufacturer
  w->U32(0);  // flags
  w->U32(0);  // flags mask
  // The length prefix is a single byte, so a longer name is cut to 255 bytes.
  std::size_t n = std::min<std::size_t>(name.size(), 255);
  w->U8(static_cast<std::uint8_t>(n));
  w->Append(reinterpret_cast<const std::uint8_t*>(name.data()), n);
  w->End(hdlr);
}

// The media information header for a media that has none: what FFmpeg and
// classic players expect for the handler.
Bytes DefaultMediaInfoHeader(OSType handlerType) {
  Bytes out;
  AtomWriter w(&out);
  if (handlerType == FourCharCode("vide")) {
    std::size_t vmhd = w.BeginFull(FourCharCode("vmhd"), 0, 1);
    w.U16(0x40);  // graphics mode: dither copy
    w.U16(0x8000);
    w.U16(0x8000);
    w.U16(0x8000);
    w.End(vmhd);
  } else if (handlerType == FourCharCode("soun")) {
    std::size_t smhd = w.BeginFull(FourCharCode("smhd"), 0, 0);
    w.U16(0);  // balance
    w.U16(0);
    w.End(smhd);
  } else {
    std::size_t gmhd = w.Begin(FourCharCode("gmhd"));
    std::size_t gmin = w.BeginFull(FourCharCode("gmin"), 0, 0);
    w.U16(0x40);
    w.U16(0x8000);
    w.U16(0x8000);
    w.U16(0x8000);
    w.U16(0);  // balance
    w.U16(0);
    w.End(gmin);
    w.End(gmhd);
  }
  return out;
}

// Tells whether stored bytes can be written back as one atom: the size field must equal the number
// of bytes held. The length test comes first so that LoadU32 is not run on an empty or short
// buffer.
bool StoredAtomIsWhole(const Bytes& atom) {
  return atom.size() >= 8 && atom.size() <= kU32Max && LoadU32(atom.data()) == atom.size();
}

void WriteDataReferences(AtomWriter* w, const MediaModel& media) {
  std::size_t dinf = w->Begin(FourCharCode("dinf"));
  std::size_t dref = w->BeginFull(FourCharCode("dref"), 0, 0);
  // At least one entry is written. A media without references gets an 'alis' with flag bit 0, the
  // same self-reference the reader supplies when a file has none.
  const std::size_t count = std::max<std::size_t>(media.dataRefs.size(), 1);
  w->U32(static_cast<std::uint32_t>(count));
  if (media.dataRefs.empty()) {
    std::size_t entry = w->BeginFull(FourCharCode("alis"), 0, 1);
    w->End(entry);
  }
  for (const auto& ref : media.dataRefs) {
    if (ref.flags & 1) {
      // The format's self-reference: the data is in this very file.
      OSType type = ref.type == FourCharCode("url ") ? ref.type : FourCharCode("alis");
      // Only type and flags are written for a self-reference; bytes in ref.data are dropped, and a
      // type other than 'url ' becomes 'alis'.
      std::size_t entry = w->BeginFull(type, 0, ref.flags);
      w->End(entry);
    } else {
      std::size_t entry = w->BeginFull(ref.type, 0, ref.flags);
      w->Append(ref.data);
      w->End(entry);
    }
  }
  w->End(dref);
  w->End(dinf);
}

std::int32_t WriteMedia(AtomWriter* w, const MediaModel& media) {
  if (media.timeScale <= 0) return kParamErr;
  std::uint64_t duration = MediaDuration(media);
  std::uint8_t version = duration > kU32Max ? 1 : 0;
  std::size_t mdia = w->Begin(FourCharCode("mdia"));
  std::size_t mdhd = w->BeginFull(FourCharCode("mdhd"), version, 0);
  if (version == 1) {
    // The model has no dates for a media, so creation and modification are written as zero.
    w->U64(0);
    w->U64(0);
    w->U32(std::uint32_t(media.timeScale));
    w->U64(duration);
  } else {
    w->U32(0);
    w->U32(0);
    w->U32(std::uint32_t(media.timeScale));
    w->U32(std::uint32_t(duration));
  }
  w->U16(media.language);
  w->U16(media.quality);
  w->End(mdhd);
  WriteHandler(w, FourCharCode("mhlr"), media.handlerType, media.handlerName);

  std::size_t minf = w->Begin(FourCharCode("minf"));
  if (StoredAtomIsWhole(media.mediaInfoHeader))
    w->Append(media.mediaInfoHeader);
  else
    w->Append(DefaultMediaInfoHeader(media.handlerType));
  WriteHandler(w, FourCharCode("dhlr"), FourCharCode("alis"), "");
  WriteDataReferences(w, media);
  if (std::int32_t err = WriteSampleTable(media, w)) return err;
  w->End(minf);
  WriteUserData(w, media.userData);
  w->End(mdia);
  return kNoErr;
}

std::int32_t WriteTrack(AtomWriter* w, const TrackModel& track, TimeScale movieScale) {
  std::size_t trak = w->Begin(FourCharCode("trak"));
  std::uint64_t duration = TrackDuration(track, movieScale);
  // One large value is enough to make all three fields 64-bit, because the version applies to the
  // whole header.
  bool wide =
      duration > kU32Max || track.creationTime > kU32Max || track.modificationTime > kU32Max;
  std::size_t tkhd = w->BeginFull(FourCharCode("tkhd"), wide ? 1 : 0, track.flags);
  if (wide) {
    w->U64(track.creationTime);
    w->U64(track.modificationTime);
    w->U32(track.id);
    w->U32(0);
    w->U64(duration);
  } else {
    w->U32(std::uint32_t(track.creationTime));
    w->U32(std::uint32_t(track.modificationTime));
    w->U32(track.id);
    w->U32(0);
    w->U32(std::uint32_t(duration));
  }
  w->Zeros(8);
  w->U16(static_cast<std::uint16_t>(track.layer));
  w->U16(static_cast<std::uint16_t>(track.alternateGroup));
  w->U16(static_cast<std::uint16_t>(track.volume));
  w->U16(0);
  WriteMatrix(w, track.matrix);
  w->U32(static_cast<std::uint32_t>(track.width));
  w->U32(static_cast<std::uint32_t>(track.height));
  w->End(tkhd);

  if (!track.edits.empty()) {
    bool v1 = false;
    for (const auto& e : track.edits) {
      // Checked before 'edts' is opened. These are the same bounds ReadEditList applies, so an
      // edit list that is written can be read back.
      if (e.trackDuration < 0 || e.mediaTime < -1) return kParamErr;
      // A single entry too large for 32 bits switches the whole list to version 1, as the version
      // belongs to the atom and not to an entry.
      v1 |= std::uint64_t(e.trackDuration) > kU32Max || e.mediaTime > INT32_MAX;
    }
    std::size_t edts = w->Begin(FourCharCode("edts"));
    std::size_t elst = w->BeginFull(FourCharCode("elst"), v1 ? 1 : 0, 0);
    w->U32(static_cast<std::uint32_t>(track.edits.size()));
    for (const auto& e : track.edits) {
      if (v1) {
        w->U64(std::uint64_t(e.trackDuration));
        w->U64(static_cast<std::uint64_t>(e.mediaTime));
      } else {
        w->U32(std::uint32_t(e.trackDuration));
        // Narrowing through int32_t keeps the empty-edit mark: -1 is written as 0xFFFFFFFF, which
        // the reader's I32 turns back into -1.
        w->U32(static_cast<std::uint32_t>(static_cast<std::int32_t>(e.mediaTime)));
      }
      w->U32(static_cast<std::uint32_t>(e.rate));
    }
    w->End(elst);
    w->End(edts);
  }

  if (!track.references.empty()) {
    std::size_t tref = w->Begin(FourCharCode("tref"));
    for (const auto& ref : track.references) {
      std::size_t at = w->Begin(ref.type);
      for (std::uint32_t id : ref.trackIds) w->U32(id);
      w->End(at);
    }
    w->End(tref);
  }

  if (std::int32_t err = WriteMedia(w, track.media)) return err;
  WriteUserData(w, track.userData);
  w->End(trak);
  return kNoErr;
}

}  // namespace

// Values are only raised, not lowered, so running this again on the same model changes nothing.
void SettleDerivedValues(MovieModel* movie) {
  std::int64_t duration = std::max<std::int64_t>(movie->duration, 0);
  for (auto& track : movie->tracks) {
    track.media.duration = static_cast<std::int64_t>(MediaDuration(track.media));
    if (!StoredAtomIsWhole(track.media.mediaInfoHeader)) {
      track.media.mediaInfoHeader = DefaultMediaInfoHeader(track.media.handlerType);
      // The atom type is the second 32-bit word, right after the size.
      track.media.mediaInfoHeaderType = LoadU32(track.media.mediaInfoHeader.data() + 4);
    }
    duration =
        std::max(duration, static_cast<std::int64_t>(TrackDuration(track, movie->timeScale)));
    // With a next id of 3, a track with id 5 raises it to 6. The highest 32-bit id is left out
    // because adding one would wrap to 0.
    if (track.id >= movie->nextTrackId && track.id < 0xFFFFFFFFu) movie->nextTrackId = track.id + 1;
  }
  movie->duration = duration;
}

// Works out duration and next track id again without changing the model, so one that was not
// settled can be encoded too. Once the time scale is accepted, *out is cleared and written
// directly, so after an error it may hold part of an atom.
std::int32_t EncodeMovieAtom(const MovieModel& movie, Bytes* out) {
  if (movie.timeScale <= 0) return kParamErr;
  out->clear();
  AtomWriter w(out);
  std::uint64_t duration = std::uint64_t(std::max<std::int64_t>(movie.duration, 0));
  std::uint32_t nextTrackId = movie.nextTrackId;
  for (const auto& track : movie.tracks) {
    // The movie header precedes the tracks, so the longest track has to be known before anything
    // is written.
    duration = std::max(duration, TrackDuration(track, movie.timeScale));
    if (track.id >= nextTrackId && track.id < 0xFFFFFFFFu) nextTrackId = track.id + 1;
  }
  bool wide =
      duration > kU32Max || movie.creationTime > kU32Max || movie.modificationTime > kU32Max;

  std::size_t moov = w.Begin(FourCharCode("moov"));
  std::size_t mvhd = w.BeginFull(FourCharCode("mvhd"), wide ? 1 : 0, 0);
  if (wide) {
    w.U64(movie.creationTime);
    w.U64(movie.modificationTime);
    w.U32(std::uint32_t(movie.timeScale));
    w.U64(duration);
  } else {
    w.U32(std::uint32_t(movie.creationTime));
    w.U32(std::uint32_t(movie.modificationTime));
    w.U32(std::uint32_t(movie.timeScale));
    w.U32(std::uint32_t(duration));
  }
  w.U32(static_cast<std::uint32_t>(movie.preferredRate));
  w.U16(static_cast<std::uint16_t>(movie.preferredVolume));
  w.Zeros(10);
  WriteMatrix(&w, movie.matrix);
  w.U32(static_cast<std::uint32_t>(movie.previewTime));
  w.U32(static_cast<std::uint32_t>(movie.previewDuration));
  w.U32(static_cast<std::uint32_t>(movie.posterTime));
  w.U32(static_cast<std::uint32_t>(movie.selectionTime));
  w.U32(static_cast<std::uint32_t>(movie.selectionDuration));
  w.U32(static_cast<std::uint32_t>(movie.currentTime));
  w.U32(nextTrackId);
  w.End(mvhd);

  for (const auto& track : movie.tracks)
    if (std::int32_t err = WriteTrack(&w, track, movie.timeScale)) return err;
  WriteUserData(&w, movie.userData);
  // 'moov' encloses every other atom written here, so it is the largest and the one whose size is
  // tested.
  if (!w.End(moov)) return kFileTooLargeErr;
  return kNoErr;
}

// Encodes the whole atom into a scratch buffer and measures it, so the cost is that of a full
// encode; on error *size is 0.
std::int32_t MovieAtomSize(const MovieModel& movie, std::uint64_t* size) {
  Bytes bytes;
  std::int32_t err = EncodeMovieAtom(movie, &bytes);
  *size = err ? 0 : bytes.size();
  return err;
}

}  // namespace lumora::platform::movies::format
