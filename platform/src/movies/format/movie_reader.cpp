// Reads the 'moov' atom of a movie file into a MovieModel.
#include "movies/format/movie_reader.h"

#include <lumora/result_codes.h>

#include "movies/format/atoms.h"
#include "movies/format/big_endian.h"
#include "movies/format/byte_source.h"
#include "movies/format/movie_file.h"
#include "movies/format/sample_table_reader.h"

namespace lumora::platform::movies::format {
namespace {

// Turns the payload of a 'moov' atom into a MovieModel. ReadMovie finds the atom through a
// ByteSource, loads its payload into one buffer and gives that to a MovieReader, which walks down
// from movie to track to media to media information. The functions for single atoms decode their
// fields with a SpanReader and test ok() once after a group of reads. The AtomViews passed down
// point into the buffer, so they are valid only until ReadMovie returns. Atoms of an unknown type
// are passed over.
constexpr OSType kSelfAlias = FourCharCode("alis");

void ReadMatrix(SpanReader* r, MatrixRecord* m) {
  for (auto& row : m->matrix)
    for (auto& v : row) v = r->I32();
}

// A time scale must be positive: every duration and time is divided by it.
bool ValidTimeScale(std::uint32_t scale) {
  // The upper bound is the largest signed 32-bit value: callers cast the scale to TimeScale after
  // this test, and the writer refuses a scale that is zero or negative.
  return scale != 0 && scale <= 0x7FFFFFFF;
}

// Refuses a value above INT64_MAX instead of letting it wrap: a stored duration of
// 0xFFFFFFFFFFFFFFFF would otherwise become -1. On failure *out is not touched.
bool ToInt64(std::uint64_t v, std::int64_t* out) {
  if (v > std::uint64_t(INT64_MAX)) return false;
  *out = static_cast<std::int64_t>(v);
  return true;
}

// Keeps each item as its type and raw payload, without the atom header, which WriteUserData puts
// back. Items are appended in file order, so repeated types survive and a second 'udta' adds to
// the first.
std::int32_t ReadUserData(const AtomView& udta, std::vector<UserDataItemModel>* items) {
  return ForEachChild(udta.data, udta.size, [&](const AtomView& a) {
    items->push_back(UserDataItemModel{a.type, Bytes(a.data, a.data + a.size)});
    return kNoErr;
  });
}

std::int32_t ReadMovieHeader(const AtomView& a, MovieModel* movie) {
  SpanReader r(a.data, a.size);
  std::uint8_t version = r.U8();
  r.Skip(3);
  std::uint32_t scale;
  std::uint64_t duration;
  // Version 1 widens the two dates and the duration to 64 bits; the time scale between them is 32
  // bits in both versions.
  if (version == 1) {
    movie->creationTime = r.U64();
    movie->modificationTime = r.U64();
    scale = r.U32();
    duration = r.U64();
  } else if (version == 0) {
    movie->creationTime = r.U32();
    movie->modificationTime = r.U32();
    scale = r.U32();
    duration = r.U32();
  } else {
    return kMalformedMovieErr;
  }
  movie->preferredRate = r.I32();
  movie->preferredVolume = r.I16();
  r.Skip(10);
  ReadMatrix(&r, &movie->matrix);
  movie->previewTime = r.I32();
  movie->previewDuration = r.I32();
  movie->posterTime = r.I32();
  movie->selectionTime = r.I32();
  movie->selectionDuration = r.I32();
  movie->currentTime = r.I32();
  movie->nextTrackId = r.U32();
  // This one test covers all the reads above, so a header cut short anywhere is refused here,
  // before the time scale is stored.
  if (!r.ok() || !ValidTimeScale(scale) || !ToInt64(duration, &movie->duration))
    return kMalformedMovieErr;
  movie->timeScale = static_cast<TimeScale>(scale);
  return kNoErr;
}

std::int32_t ReadTrackHeader(const AtomView& a, TrackModel* track) {
  SpanReader r(a.data, a.size);
  // Version and flags share one word: 0x0100000F splits into version 1 and flags 0x00000F.
  std::uint32_t vf = r.U32();
  std::uint8_t version = std::uint8_t(vf >> 24);
  track->flags = vf & 0xFFFFFF;
  if (version == 1) {
    track->creationTime = r.U64();
    track->modificationTime = r.U64();
    track->id = r.U32();
    r.Skip(4 + 8);  // reserved, duration (derived from the edits or media)
  } else if (version == 0) {
    track->creationTime = r.U32();
    track->modificationTime = r.U32();
    track->id = r.U32();
    r.Skip(4 + 4);
  } else {
    return kMalformedMovieErr;
  }
  r.Skip(8);
  track->layer = r.I16();
  track->alternateGroup = r.I16();
  track->volume = r.I16();
  r.Skip(2);
  ReadMatrix(&r, &track->matrix);
  track->width = r.I32();
  track->height = r.I32();
  return r.ok() ? kNoErr : kMalformedMovieErr;
}

std::int32_t ReadEditList(const AtomView& edts, TrackModel* track) {
  return ForEachChild(edts.data, edts.size, [&](const AtomView& a) {
    if (a.type != FourCharCode("elst")) return kNoErr;
    SpanReader r(a.data, a.size);
    std::uint8_t version = r.U8();
    r.Skip(3);
    std::uint32_t count = r.U32();
    // An entry is duration, media time and rate: 8 + 8 + 4 bytes in version 1, 4 + 4 + 4 in
    // version 0.
    const std::size_t entry = version == 1 ? 20 : 12;
    // The count is checked against the bytes present before it sizes the reserve below. With 120
    // bytes left, a version 0 list can hold 10 entries, so a count of 11 is refused.
    if (!r.ok() || version > 1 || count > r.remaining() / entry) return kMalformedMovieErr;
    // A later 'elst' replaces the edits of an earlier one instead of adding to them.
    track->edits.clear();
    track->edits.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      EditModel e;
      if (version == 1) {
        if (!ToInt64(r.U64(), &e.trackDuration)) return kMalformedMovieErr;
        e.mediaTime = r.I64();
      } else {
        e.trackDuration = r.U32();
        e.mediaTime = r.I32();
      }
      e.rate = r.I32();
      // A media time of -1 marks an empty edit, where the track presents nothing; lower values
      // have no meaning.
      if (e.mediaTime < -1) return kMalformedMovieErr;
      track->edits.push_back(e);
    }
    return kNoErr;
  });
}

std::int32_t ReadTrackReferences(const AtomView& tref, TrackModel* track) {
  return ForEachChild(tref.data, tref.size, [&](const AtomView& a) {
    // The payload is a bare array of 32-bit track ids with no count, so its length must divide
    // evenly; an empty payload gives a reference without ids.
    if (a.size % 4 != 0) return kMalformedMovieErr;
    TrackReferenceModel ref{a.type, {}};
    SpanReader r(a.data, a.size);
    ref.trackIds.reserve(a.size / 4);
    for (std::size_t i = 0; i < a.size / 4; ++i) ref.trackIds.push_back(r.U32());
    track->references.push_back(std::move(ref));
    return kNoErr;
  });
}

std::int32_t ReadMediaHeader(const AtomView& a, MediaModel* media) {
  SpanReader r(a.data, a.size);
  std::uint8_t version = r.U8();
  r.Skip(3);
  std::uint32_t scale;
  std::uint64_t duration;
  if (version == 1) {
    // The creation and modification dates, 8 bytes each here and 4 each in version 0, are not kept
    // in the model; WriteMedia writes zeros in their place.
    r.Skip(16);
    scale = r.U32();
    duration = r.U64();
  } else if (version == 0) {
    r.Skip(8);
    scale = r.U32();
    duration = r.U32();
  } else {
    return kMalformedMovieErr;
  }
  media->language = r.U16();
  media->quality = r.U16();
  if (!r.ok() || !ValidTimeScale(scale) || !ToInt64(duration, &media->duration))
    return kMalformedMovieErr;
  media->timeScale = static_cast<TimeScale>(scale);
  return kNoErr;
}

// The handler's name is a length-prefixed string in movie files and a
// NUL-terminated one in ISO files; both occur.
std::int32_t ReadHandler(const AtomView& a, MediaModel* media) {
  SpanReader r(a.data, a.size);
  r.Skip(4 + 4);  // version/flags, component type
  media->handlerType = r.U32();
  r.Skip(12);
  if (!r.ok()) return kMalformedMovieErr;
  const std::uint8_t* name = r.current();
  std::size_t left = r.remaining();
  // A first byte equal to the number of bytes after it marks the length-prefixed form: 05 followed
  // by "Sound" has 6 bytes left and 5 == 6 - 1. For "Sound" with a NUL the first byte is 83, so
  // the name runs to the NUL, or to the end of the atom if there is none. Testing left first keeps
  // name[0] and left - 1 valid for a missing name.
  if (left > 0 && name[0] == left - 1) {
    media->handlerName.assign(reinterpret_cast<const char*>(name + 1), left - 1);
  } else {
    std::size_t n = 0;
    while (n < left && name[n] != 0) ++n;
    media->handlerName.assign(reinterpret_cast<const char*>(name), n);
  }
  return kNoErr;
}

std::int32_t ReadDataReferences(const AtomView& dinf, MediaModel* media) {
  return ForEachChild(dinf.data, dinf.size, [&](const AtomView& dref) {
    if (dref.type != FourCharCode("dref")) return kNoErr;
    SpanReader r(dref.data, dref.size);
    r.U32();
    std::uint32_t count = r.U32();
    // The smallest entry is 12 bytes, an 8-byte atom header plus version and flags, which bounds
    // the count by the bytes present.
    if (!r.ok() || count > r.remaining() / 12) return kMalformedMovieErr;
    media->dataRefs.clear();
    std::int32_t err = ForEachChild(r.current(), r.remaining(), [&](const AtomView& entry) {
      if (media->dataRefs.size() == count) return kNoErr;  // bytes after the last entry
      SpanReader e(entry.data, entry.size);
      DataRefModel ref;
      ref.type = entry.type;
      ref.flags = e.U32() & 0xFFFFFF;
      if (!e.ok()) return kMalformedMovieErr;
      ref.data.assign(e.current(), e.current() + e.remaining());
      media->dataRefs.push_back(std::move(ref));
      return kNoErr;
    });
    if (err) return err;
    // Surplus entries were skipped above, but too few are an error, because samples refer to these
    // entries by their 1-based position.
    return media->dataRefs.size() == count ? kNoErr : kMalformedMovieErr;
  });
}

// Reads one movie. The limits are a member, not a local, because the same object goes to
// ReadSampleTable for every track of the movie.
class MovieReader {
 public:
  explicit MovieReader(std::uint64_t fileSize) { limits_.fileSize = fileSize; }

  std::int32_t ReadMovie(const std::uint8_t* data, std::size_t size, MovieModel* movie) {
    bool header = false;
    std::int32_t err = ForEachChild(data, size, [&](const AtomView& a) {
      switch (a.type) {
        case FourCharCode("mvhd"):
          header = true;
          return ReadMovieHeader(a, movie);
        case FourCharCode("trak"):
          // The track is added first and filled in place. The pointer is used only within this
          // call, since adding the next track may move the vector's elements.
          movie->tracks.emplace_back();
          return ReadTrack(a, &movie->tracks.back());
        case FourCharCode("udta"):
          return ReadUserData(a, &movie->userData);
        case FourCharCode("cmov"):
          return kCantFindHandlerErr;  // compressed movie atoms are not supported
        case FourCharCode("mvex"):
          // A fragmented movie: its samples live in 'moof' atoms after the
          // movie atom, which this reader does not follow. Refuse it rather
          // than hand back tracks that look empty.
          return kCantFindHandlerErr;
        default:
          return kNoErr;  // 'iods', 'ctab', 'clip', 'meta', 'free', ...
      }
    });
    if (err) return err;
    // Only the movie header is required; a movie without tracks is accepted and leaves the list
    // empty.
    return header ? kNoErr : kMalformedMovieErr;
  }

 private:
  std::int32_t ReadTrack(const AtomView& trak, TrackModel* track) {
    bool header = false, media = false;
    std::int32_t err = ForEachChild(trak.data, trak.size, [&](const AtomView& a) {
      switch (a.type) {
        case FourCharCode("tkhd"):
          header = true;
          return ReadTrackHeader(a, track);
        case FourCharCode("edts"):
          return ReadEditList(a, track);
        case FourCharCode("tref"):
          return ReadTrackReferences(a, track);
        case FourCharCode("udta"):
          return ReadUserData(a, &track->userData);
        case FourCharCode("mdia"):
          // A second 'mdia' is refused because it would be read over the fields the first one has
          // already filled.
          if (media) return kMalformedMovieErr;
          media = true;
          return ReadMedia(a, &track->media);
        default:
          return kNoErr;  // 'tapt', 'clip', 'matt', 'load', 'imap', ...
      }
    });
    if (err) return err;
    return header && media ? kNoErr : kMalformedMovieErr;
  }

  std::int32_t ReadMedia(const AtomView& mdia, MediaModel* media) {
    bool header = false;
    // 'minf' is only noted during the walk and parsed after it, so the media header and handler
    // are already in the model whatever order the atoms come in.
    const std::uint8_t* minfData = nullptr;
    std::size_t minfSize = 0;
    std::int32_t err = ForEachChild(mdia.data, mdia.size, [&](const AtomView& a) {
      switch (a.type) {
        case FourCharCode("mdhd"):
          header = true;
          return ReadMediaHeader(a, media);
        case FourCharCode("hdlr"):
          return ReadHandler(a, media);
        case FourCharCode("udta"):
          return ReadUserData(a, &media->userData);
        case FourCharCode("minf"):
          if (minfData) return kMalformedMovieErr;
          minfData = a.data;
          minfSize = a.size;
          return kNoErr;
        default:
          return kNoErr;
      }
    });
    if (err) return err;
    if (!header) return kMalformedMovieErr;
    if (!minfData) return kNoErr;  // a media without samples
    return ReadMediaInformation(minfData, minfSize, media);
  }

  std::int32_t ReadMediaInformation(const std::uint8_t* data, std::size_t size, MediaModel* media) {
    // The sample table is held back until the walk ends, because the data references must be in
    // place first and 'dinf' may come after 'stbl' in the file.
    AtomView stbl;
    bool hasStbl = false, hasDinf = false;
    std::int32_t err = ForEachChild(data, size, [&](const AtomView& a) {
      switch (a.type) {
        case FourCharCode("vmhd"):
        case FourCharCode("smhd"):
        case FourCharCode("gmhd"):
        case FourCharCode("nmhd"):
        case FourCharCode("hmhd"):
        case FourCharCode("sthd"): {
          // Kept whole, header included, so that it is written back as it was.
          if (a.size > 0xFFFFFFFFu - 8) return kMalformedMovieErr;
          media->mediaInfoHeaderType = a.type;
          // The view covers only the payload, so the 8-byte header is rebuilt in front of it: a
          // 'vmhd' payload of 12 bytes is stored as 20 bytes with 20 in its size field.
          // StoredAtomIsWhole checks that size field before the writer reuses the atom.
          media->mediaInfoHeader.assign(8, 0);
          StoreU32(media->mediaInfoHeader.data(), std::uint32_t(a.size + 8));
          StoreU32(media->mediaInfoHeader.data() + 4, a.type);
          media->mediaInfoHeader.insert(media->mediaInfoHeader.end(), a.data, a.data + a.size);
          return kNoErr;
        }
        case FourCharCode("dinf"):
          hasDinf = true;
          return ReadDataReferences(a, media);
        case FourCharCode("stbl"):
          if (hasStbl) return kMalformedMovieErr;
          hasStbl = true;
          stbl = a;
          return kNoErr;
        default:
          return kNoErr;  // the data handler's 'hdlr', ...
      }
    });
    if (err) return err;
    // This also covers a 'dref' with a count of zero. The one entry has flag bit 0 set, meaning
    // the data is in the movie's own file.
    if (!hasDinf || media->dataRefs.empty())
      media->dataRefs.assign(1, DataRefModel{kSelfAlias, 1, {}});
    if (!hasStbl) return kNoErr;
    return ReadSampleTable(stbl, media, &limits_);
  }

  SampleTableLimits limits_;
};

}  // namespace

// The model is reset only once the payload has been loaded, so a failure to find or load the atom
// leaves *movie as it was, while a failure during parsing leaves it partly filled.
std::int32_t ReadMovie(const ByteSource& source, MovieModel* movie) {
  FileAtom moov;
  if (std::int32_t err = FindMovieAtom(source, &moov)) return err;
  // The atom's size includes its header: a size of 1008 with an 8-byte header leaves 1000 bytes to
  // load from just after the header.
  const std::uint64_t payload = moov.size - moov.headerSize;
  Bytes bytes(static_cast<std::size_t>(payload));
  if (!source.ReadAt(moov.offset + moov.headerSize, bytes.data(), bytes.size())) return kIOErr;
  *movie = MovieModel{};
  // The limit is the size of the whole source, not of the movie atom, since sample offsets are
  // absolute in the file.
  MovieReader reader(source.size());
  return reader.ReadMovie(bytes.data(), bytes.size(), movie);
}

std::int32_t ReadMovieFile(const std::string& path, MovieModel* movie) {
  FileSource source;
  if (std::int32_t err = source.Open(path)) return err;
  return ReadMovie(source, movie);
}

std::int32_t ReadMovieFromMemory(const std::uint8_t* data, std::size_t size, MovieModel* movie) {
  MemorySource source(data, size);
  return ReadMovie(source, movie);
}

}  // namespace lumora::platform::movies::format
