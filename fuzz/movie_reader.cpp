// Fuzzes the movie file reader with whole file images: any input gives a
// result code; a movie it accepts can always be written again, and the movie
// atom written reads back with the same tracks and samples.
#include <lumora/result_codes.h>

#include <cstddef>
#include <cstdint>

#include "movies/format/movie_file.h"

namespace format = lumora::platform::movies::format;
using lumora::platform::movies::MovieModel;

namespace {

// Touches every field the reader filled, so that uninitialised or
// out-of-range data shows up under the sanitizers.
std::uint64_t Walk(const MovieModel& movie) {
  std::uint64_t sum = std::uint64_t(movie.timeScale) + std::uint64_t(movie.duration);
  for (const auto& item : movie.userData) sum += item.type + item.data.size();
  for (const auto& track : movie.tracks) {
    sum += track.id + track.flags + std::uint64_t(track.width);
    for (const auto& e : track.edits) sum += std::uint64_t(e.trackDuration + e.mediaTime);
    for (const auto& r : track.references)
      for (auto id : r.trackIds) sum += id;
    const auto& media = track.media;
    sum += media.handlerType + media.handlerName.size() + media.mediaInfoHeader.size();
    for (const auto& d : media.sampleDescriptions) sum += d.size() + (d.empty() ? 0 : d.back());
    for (const auto& ref : media.dataRefs) sum += ref.type + ref.flags + ref.data.size();
    for (const auto& s : media.samples) {
      if (s.descriptionIndex == 0 || s.descriptionIndex > media.sampleDescriptions.size())
        __builtin_trap();
      if (s.dataRefIndex == 0 || s.dataRefIndex > media.dataRefs.size()) __builtin_trap();
      sum += std::uint64_t(s.offset) + s.size + std::uint64_t(s.duration) + s.sync;
    }
  }
  return sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MovieModel movie;
  if (format::ReadMovieFromMemory(data, size, &movie) != lumora::kNoErr) return 0;
  volatile std::uint64_t sink = Walk(movie);
  (void)sink;

  // Point every media at an outside file, so that the movie atom alone is a
  // complete file whose sample offsets are not held against its size.
  for (auto& track : movie.tracks)
    for (auto& ref : track.media.dataRefs) {
      ref.type = lumora::FourCharCode("url ");
      ref.flags = 0;
      ref.data = {'x', 0};
    }
  lumora::platform::movies::Bytes moov;
  if (format::EncodeMovieAtom(movie, &moov) != lumora::kNoErr) __builtin_trap();
  std::uint64_t announced = 0;
  if (format::MovieAtomSize(movie, &announced) != lumora::kNoErr || announced != moov.size())
    __builtin_trap();
  MovieModel again;
  if (format::ReadMovieFromMemory(moov.data(), moov.size(), &again) != lumora::kNoErr)
    __builtin_trap();
  if (again.tracks.size() != movie.tracks.size()) __builtin_trap();
  for (std::size_t t = 0; t < movie.tracks.size(); ++t)
    if (again.tracks[t].media.samples.size() != movie.tracks[t].media.samples.size())
      __builtin_trap();
  return 0;
}
