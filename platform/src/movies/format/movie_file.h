// The movie file format layer: reading a movie file into a MovieModel,
// serialising a MovieModel as a 'moov' atom, and flattening a movie into one
// self-contained file.
//
// Every function returns a result code (lumora/result_codes.def): kNoErr,
// kMalformedMovieErr for a damaged file (sizes, counts or offsets that do not
// fit their parent or the file, contradicting sample tables, a zero time
// scale), kNoMovieFoundErr when a file has no 'moov', kFileNotFoundErr /
// kIOErr from the file system, kCantFindHandlerErr for compressed ('cmov')
// and fragmented ('mvex'/'moof') movies, which are not read, kMemFullErr for a movie of more
// samples than the reader holds (kMaxSamplesPerMovie, 8M), kParamErr for a model the writer cannot
// express, kFileTooLargeErr when a value does not fit the format.
//
// Conventions of the model as this layer fills and reads it:
// - SampleModel::offset is absolute in the file named by the media's data
//   reference SampleModel::dataRefIndex (1-based into MediaModel::dataRefs).
// - A data reference whose flags have bit 0 set is a self-reference: the data
//   is in the file the movie itself is stored in. Its data is empty.
// - A media read from a file without 'dinf' gets one self-reference, so every
//   sample's dataRefIndex names an entry.
// - Sample descriptions are the 'stsd' entries byte for byte (big-endian,
//   size field included; bytes 14-15 hold the description's data reference
//   index). On writing, the data reference index of each sample wins: a
//   description used with several data references is written once per data
//   reference (copies appended after the model's descriptions).
// - MediaModel::mediaInfoHeader is the whole media information header atom
//   (header included) as stored; empty means "write the default for the
//   handler type" ('vmhd' for 'vide', 'smhd' for 'soun', 'gmhd' otherwise).
// - Track duration is not stored: the writer derives the 'tkhd' duration from
//   the edits (or from the media duration when there are none).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "movies/model.h"

namespace lumora::platform::movies::format {

// Reads the movie of a movie file. On failure *movie is left unspecified.
std::int32_t ReadMovieFile(const std::string& path, MovieModel* movie);

// Same, for a whole file image held in memory (offsets are relative to `data`).
std::int32_t ReadMovieFromMemory(const std::uint8_t* data, std::size_t size, MovieModel* movie);

// The exact size in bytes of the 'moov' atom that EncodeMovieAtom writes for
// this model, so that callers can reserve space before laying out media.
std::int32_t MovieAtomSize(const MovieModel& movie, std::uint64_t* size);

// Sets the values the writer derives instead of taking them as they are:
// each media's duration is at least the sum of its sample durations, the
// movie's duration at least its longest track, and the next track id above
// every track's id; a media without a (whole) media information header gets
// the default one. After this, EncodeMovieAtom writes exactly the model
// (what ReadMovieFile of the result gives back).
void SettleDerivedValues(MovieModel* movie);

// The bytes of the 'moov' atom for this model. Chunk offsets are written as
// 'stco', or 'co64' when any offset exceeds 32 bits.
std::int32_t EncodeMovieAtom(const MovieModel& movie, Bytes* out);

// Finds the file that holds the data of `track`'s data reference
// `dataRefIndex` (1-based). Returns kNoErr and sets *path, or a result code
// (kCouldNotResolveDataRefErr when it cannot be found).
using DataRefResolver = std::function<std::int32_t(const TrackModel& track,
                                                   std::uint32_t dataRefIndex, std::string* path)>;

// A resolver for movies read from `moviePath`: self-references resolve to
// that file and 'url ' references with a "file://" URL or a plain absolute
// path to that path. Everything else gives kCouldNotResolveDataRefErr.
DataRefResolver SelfAndFileUrlResolver(const std::string& moviePath);

// Writes `movie` as one self-contained file at `destination`: 'ftyp', then
// the 'moov' atom, then one 'mdat' holding every sample, copied from the
// files the resolver names. Samples are laid out interleaved by time: in
// windows of one second of decode time, each track's samples of that window
// in track order, so that a reader streaming the file finds every track's
// data near its time. Each media of the written movie has a single
// self-reference data reference.
//
// The file is written under a temporary name in the destination's folder
// and renamed over `destination` on success; on failure nothing is left
// behind and an existing destination is unchanged. Media data passes through
// one 4 MB copy buffer and a 1 MB write buffer whatever the size of the
// movie; only the sample tables take memory, in proportion to the number of
// samples. Offsets are 64-bit
// ('co64') when the file exceeds 4 GB. Writes honour the write fault hook
// (LUMORA_FAULT=write:N gives kDiskFullErr).
//
// When `written` is given it receives the model of the movie as written
// (sample offsets into the new file, self-references).
std::int32_t FlattenToFile(const MovieModel& movie, const DataRefResolver& resolver,
                           const std::string& destination, MovieModel* written = nullptr);

}  // namespace lumora::platform::movies::format
