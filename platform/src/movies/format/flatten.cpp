// Flattening: one self-contained file with the movie atom first and every
// sample copied into the 'mdat' that follows it.
#include <lumora/result_codes.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <map>
#include <memory>
#include <utility>

#include "movies/format/byte_source.h"
#include "movies/format/file_writer.h"
#include "movies/format/flatten_plan.h"
#include "movies/format/movie_file.h"

namespace lumora::platform::movies::format {
namespace {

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

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// The start of the temporary file's name: hidden, and short enough that the
// unique suffix still fits a 255-byte name.
std::string TemporaryNameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return "." + name.substr(0, 200) + ".";
}

// Copies the samples in their new order. Samples that follow each other in
// the same source file are read together, so that small samples (audio) do
// not cost a system call each; the writer gathers them into whole buffers.
std::int32_t CopySamples(const MovieModel& movie, const std::vector<Placement>& order,
                         const DataRefResolver& resolver, FileWriter* writer) {
  SourceFiles sources(resolver);
  const FileSource* runSource = nullptr;
  std::uint64_t runStart = 0, runLength = 0;
  auto flush = [&]() -> std::int32_t {
    const std::uint64_t n = std::exchange(runLength, 0);
    return n ? writer->WriteFrom(*runSource, runStart, n) : kNoErr;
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
    if (source == runSource && at == runStart + runLength) {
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
  FlattenPlan plan;
  if (std::int32_t err = PlanFlatten(movie, &plan)) return err;

  FileWriter writer;
  if (std::int32_t err =
          writer.CreateUnique(FolderOf(destination) + "/" + TemporaryNameOf(destination)))
    return err;
  const std::uint64_t expected =
      plan.fileType.size() + plan.movieAtom.size() + plan.mediaDataHeader.size() + plan.payload;
  writer.Reserve(expected);
  std::int32_t err = kNoErr;
  for (const Bytes* atom : {&plan.fileType, &plan.movieAtom, &plan.mediaDataHeader})
    if (!err) err = writer.Write(atom->data(), atom->size());
  if (!err) err = CopySamples(movie, plan.order, resolver, &writer);
  if (!err && writer.position() != expected) err = kIOErr;
  std::int32_t closed = writer.Close();
  if (!err) err = closed;
  // No fsync: the rename makes the finished file appear whole or not at all
  // for other readers; durability across a power cut is the file system's.
  if (!err && std::rename(writer.path().c_str(), destination.c_str()) != 0)
    err = ResultForWriteErrno(errno);
  if (err) {
    std::remove(writer.path().c_str());
    return err;
  }
  if (written) *written = std::move(plan.movie);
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
