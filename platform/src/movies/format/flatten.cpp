// Flattening: one self-contained file with the movie atom first and every
// sample copied into the 'mdat' that follows it.
#include <lumora/result_codes.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>

#include "movies/format/atoms.h"
#include "movies/format/big_endian.h"
#include "movies/format/byte_source.h"
#include "movies/format/file_writer.h"
#include "movies/format/movie_file.h"

namespace lumora::platform::movies::format {
namespace {

constexpr std::size_t kCopyPiece = 4 << 20;  // the one copy buffer
constexpr std::uint64_t kU32Max = 0xFFFFFFFFu;

struct Placement {
  std::uint32_t track;
  std::uint32_t sample;
};

// The order of samples in the new 'mdat': windows of one second of decode
// time; within a window, track by track, each track's samples in order.
std::vector<Placement> InterleaveByTime(const MovieModel& movie) {
  struct Cursor {
    std::size_t next = 0;
    long double time = 0;  // decode time of `next`, seconds
  };
  std::vector<Cursor> cursors(movie.tracks.size());
  std::size_t total = 0;
  for (const auto& t : movie.tracks) total += t.media.samples.size();
  std::vector<Placement> order;
  order.reserve(total);
  long double windowEnd = 0;
  while (order.size() < total) {
    // Jump over empty stretches so that long gaps cost nothing.
    long double earliest = INFINITY;
    for (std::size_t t = 0; t < cursors.size(); ++t)
      if (cursors[t].next < movie.tracks[t].media.samples.size())
        earliest = std::min(earliest, cursors[t].time);
    windowEnd = std::max(windowEnd + 1, std::floor(earliest) + 1);
    for (std::size_t t = 0; t < cursors.size(); ++t) {
      const MediaModel& media = movie.tracks[t].media;
      const long double scale = media.timeScale > 0 ? media.timeScale : 1;
      Cursor& c = cursors[t];
      while (c.next < media.samples.size() && c.time < windowEnd) {
        order.push_back(Placement{std::uint32_t(t), std::uint32_t(c.next)});
        c.time += std::max<std::int32_t>(media.samples[c.next].duration, 0) / scale;
        ++c.next;
      }
    }
  }
  return order;
}

Bytes FileTypeAtom() {
  Bytes out;
  AtomWriter w(&out);
  std::size_t ftyp = w.Begin(FourCharCode("ftyp"));
  w.U32(FourCharCode("qt  "));
  w.U32(0x00000200);
  w.U32(FourCharCode("qt  "));
  w.End(ftyp);
  return out;
}

Bytes MediaDataHeader(std::uint64_t payload) {
  Bytes out;
  AtomWriter w(&out);
  if (payload + 8 > kU32Max) {
    w.U32(1);
    w.U32(kMdat);
    w.U64(payload + 16);
  } else {
    w.U32(std::uint32_t(payload + 8));
    w.U32(kMdat);
  }
  return out;
}

// Opens each source file once.
class SourceFiles {
 public:
  explicit SourceFiles(const DataRefResolver& resolver) : resolver_(resolver) {}

  std::int32_t Get(const TrackModel& track, std::uint32_t trackIndex, std::uint32_t dataRef,
                   const FileSource** source) {
    auto key = std::make_pair(trackIndex, dataRef);
    auto found = byRef_.find(key);
    if (found == byRef_.end()) {
      std::string path;
      if (std::int32_t err = resolver_(track, dataRef, &path)) return err;
      auto& file = byPath_[path];
      if (!file) {
        file = std::make_unique<FileSource>();
        if (file->Open(path) != kNoErr) return kCouldNotResolveDataRefErr;
      }
      found = byRef_.emplace(key, file.get()).first;
    }
    *source = found->second;
    return kNoErr;
  }

 private:
  const DataRefResolver& resolver_;
  std::map<std::string, std::unique_ptr<FileSource>> byPath_;
  std::map<std::pair<std::uint32_t, std::uint32_t>, const FileSource*> byRef_;
};

// The movie as it will be in the new file: one self-reference per media and
// every sample at its place in the 'mdat'.
std::int32_t LayOut(const MovieModel& movie, const std::vector<Placement>& order,
                    std::uint64_t headerBytes, MovieModel* out, Bytes* moovBytes,
                    std::uint64_t* payload) {
  *out = movie;
  for (auto& track : out->tracks) {
    track.media.dataRefs.assign(1, DataRefModel{FourCharCode("alis"), 1, {}});
    for (auto& s : track.media.samples) s.dataRefIndex = 1;
  }
  *payload = 0;
  for (const auto& p : order) *payload += movie.tracks[p.track].media.samples[p.sample].size;
  const std::uint64_t mdatHeader = MediaDataHeader(*payload).size();

  // The movie atom's size depends on 'stco' or 'co64', which depends on the
  // offsets, which follow the movie atom: settle it in a few rounds (it only
  // grows, once).
  std::uint64_t moovSize = 0;
  for (int round = 0; round < 4; ++round) {
    std::uint64_t pos = headerBytes + moovSize + mdatHeader;
    for (const auto& p : order) {
      SampleModel& s = out->tracks[p.track].media.samples[p.sample];
      s.offset = static_cast<std::int64_t>(pos);
      pos += s.size;
    }
    if (std::int32_t err = EncodeMovieAtom(*out, moovBytes)) return err;
    if (moovBytes->size() == moovSize) return kNoErr;
    moovSize = moovBytes->size();
  }
  return kFileTooLargeErr;
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies the samples in their new order. Samples that follow each other in
// the same source file are read and written together, up to the size of the
// one copy buffer, so that small samples (audio) do not cost two system
// calls each.
std::int32_t CopySamples(const MovieModel& movie, const std::vector<Placement>& order,
                         const DataRefResolver& resolver, FileWriter* writer) {
  SourceFiles sources(resolver);
  Bytes buffer;
  const FileSource* runSource = nullptr;
  std::uint64_t runStart = 0, runLength = 0;
  auto flush = [&]() -> std::int32_t {
    while (runLength > 0) {
      std::size_t piece = static_cast<std::size_t>(std::min<std::uint64_t>(runLength, kCopyPiece));
      if (buffer.size() < piece) buffer.resize(piece);
      if (!runSource->ReadAt(runStart, buffer.data(), piece)) return kIOErr;
      if (std::int32_t err = writer->Write(buffer.data(), piece)) return err;
      runStart += piece;
      runLength -= piece;
    }
    return kNoErr;
  };
  for (const auto& p : order) {
    const TrackModel& track = movie.tracks[p.track];
    const SampleModel& s = track.media.samples[p.sample];
    if (s.dataRefIndex == 0 || s.dataRefIndex > track.media.dataRefs.size())
      return kInvalidDataRefErr;
    if (s.size == 0) continue;
    const FileSource* source = nullptr;
    if (std::int32_t err = sources.Get(track, p.track, s.dataRefIndex, &source)) return err;
    if (s.offset < 0 || std::uint64_t(s.offset) > source->size() ||
        s.size > source->size() - std::uint64_t(s.offset))
      return kMalformedMovieErr;  // the sample is not where the movie says
    const std::uint64_t at = std::uint64_t(s.offset);
    if (source == runSource && at == runStart + runLength && runLength + s.size <= kCopyPiece) {
      runLength += s.size;
      continue;
    }
    if (std::int32_t err = flush()) return err;
    runSource = source;
    runStart = at;
    runLength = s.size;
  }
  return flush();
}

}  // namespace

std::int32_t FlattenToFile(const MovieModel& movie, const DataRefResolver& resolver,
                           const std::string& destination, MovieModel* written) {
  if (destination.empty() || destination.back() == '/') return kParamErr;
  for (const auto& t : movie.tracks)
    if (t.media.samples.size() > kU32Max) return kFileTooLargeErr;
  const std::vector<Placement> order = InterleaveByTime(movie);
  const Bytes ftyp = FileTypeAtom();
  MovieModel out;
  Bytes moov;
  std::uint64_t payload = 0;
  if (std::int32_t err = LayOut(movie, order, ftyp.size(), &out, &moov, &payload)) return err;

  FileWriter writer;
  if (std::int32_t err =
          writer.CreateUnique(FolderOf(destination) + "/." + NameOf(destination) + "."))
    return err;
  const Bytes mdat = MediaDataHeader(payload);
  std::int32_t err = writer.Write(ftyp.data(), ftyp.size());
  if (!err) err = writer.Write(moov.data(), moov.size());
  if (!err) err = writer.Write(mdat.data(), mdat.size());
  if (!err) err = CopySamples(movie, order, resolver, &writer);
  if (!err && writer.position() != ftyp.size() + moov.size() + mdat.size() + payload) err = kIOErr;
  std::int32_t closed = writer.Close();
  if (!err) err = closed;
  if (!err && std::rename(writer.path().c_str(), destination.c_str()) != 0)
    err = ResultForWriteErrno(errno);
  if (err) {
    std::remove(writer.path().c_str());
    return err;
  }
  if (written) *written = std::move(out);
  return kNoErr;
}

DataRefResolver SelfAndFileUrlResolver(const std::string& moviePath) {
  return [moviePath](const TrackModel& track, std::uint32_t index, std::string* path) {
    const auto& refs = track.media.dataRefs;
    if (index == 0 || index > refs.size()) return kInvalidDataRefErr;
    const DataRefModel& ref = refs[index - 1];
    if (ref.flags & 1) {
      *path = moviePath;
      return kNoErr;
    }
    if (ref.type == FourCharCode("url ")) {
      std::string url(ref.data.begin(), std::find(ref.data.begin(), ref.data.end(), 0));
      if (url.rfind("file://", 0) == 0) url = url.substr(7);
      if (!url.empty() && url[0] == '/') {
        *path = url;
        return kNoErr;
      }
    }
    return kCouldNotResolveDataRefErr;
  };
}

}  // namespace lumora::platform::movies::format
