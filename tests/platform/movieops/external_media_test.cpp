// Media kept in another file than the movie: samples added by data go to
// the end of the file the alias names, the stored movie finds them there,
// and a flattened copy no longer needs that file.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>
#include <sys/stat.h>

#include <cstdio>

#include "core/ops.h"
#include "movieops_support.h"
#include "support/temp_dir.h"

namespace ops = lumora::platform::ops;
using namespace movieops_test;
using lumora::FourCharCode;

namespace {

// Reads the sample at media time 0 of the first track. The error goes back to the caller
// unchecked, because some callers expect the read to fail.
std::vector<std::uint8_t> FirstSample(lumora::Movie movie, lumora::OSErr* err) {
  lumora::Media media = ops::GetTrackMediaOf(ops::GetIndexedMovieTrack(movie, 1));
  lumora::Handle data = ops::NewHandleBlock(0);
  *err = ops::ReadMediaSample(media, data, 0, nullptr, 0, nullptr, nullptr, nullptr, nullptr, 1,
                              nullptr, nullptr);
  auto bytes = BytesOf(data);
  ops::DisposeHandleBlock(data);
  return bytes;
}

// The caller disposes of the movie and closes ref. Loading must succeed even while the media file
// is gone, since the tests below expect the failure from the sample read.
lumora::Movie Load(const std::string& path, std::int16_t* ref) {
  lumora::FileSpec spec = SpecFor(path);
  lumora::Movie movie = nullptr;
  EXPECT_EQ(ops::OpenMovieFileRef(&spec, ref, 1), 0);
  EXPECT_EQ(ops::LoadMovieFromFile(&movie, *ref, nullptr, nullptr, 0, nullptr), 0);
  return movie;
}

TEST(ExternalMedia, SamplesGoToTheAliasedFileAndFlattenTakesThemIn) {
  testing_support::TempDir dir;
  const std::string mediaPath = dir / "media.bin";
  WriteAll(mediaPath, {'h', 'e', 'a', 'd'});  // samples are appended after what is there
  lumora::FileSpec mediaSpec = SpecFor(mediaPath);
  lumora::AliasHandle alias = nullptr;
  ASSERT_EQ(ops::NewAliasForFile(nullptr, &mediaSpec, &alias), 0);

  const std::string moviePath = dir / "movie.mov";
  lumora::FileSpec movieSpec = SpecFor(moviePath);
  std::int16_t ref = 0;
  lumora::Movie movie = nullptr;
  ASSERT_EQ(ops::CreateMovieFileWithMovie(&movieSpec, FourCharCode("TVOD"), 0,
                                          std::int32_t(0x80000000u), &ref, &movie),
            0);
  lumora::Track track = ops::NewTrackInMovie(movie, 0, 0, 0);
  lumora::Media media =
      ops::NewMediaForTrack(track, FourCharCode("data"), 600, alias, FourCharCode("alis"));
  // The 'x' and 'y' at the ends belong to no sample; either one in the media file would show that
  // the offset or the size was not obeyed.
  lumora::Handle sample = HandleWith({'x', 's', 'a', 'm', 'p', 'l', 'e', 'y'});
  lumora::Handle desc = NewPlainDescription(FourCharCode("abcd"), {});
  // Bytes 1 .. 6 of the handle, as two samples of three bytes.
  ASSERT_EQ(ops::AddMediaSampleData(media, sample, 1, 6, 300, desc, 2, 0, nullptr), 0);
  // Offset 4 plus 6 bytes ends at 10, past the handle's 8, so the call is refused. The file
  // contents checked below show that it appended nothing either.
  EXPECT_EQ(ops::AddMediaSampleData(media, sample, 4, 6, 300, desc, 1, 0, nullptr),
            lumora::kParamErr);
  // Two samples of 300 units each make the 600 shown here.
  ASSERT_EQ(ops::InsertMediaRange(track, 0, 0, 600, 0x10000), 0);
  EXPECT_EQ(ReadAll(mediaPath),
            (std::vector<std::uint8_t>{'h', 'e', 'a', 'd', 's', 'a', 'm', 'p', 'l', 'e'}));
  ASSERT_EQ(ops::StoreMovieInFile(movie, ref, nullptr, nullptr), 0);
  ops::CloseMovieFileRef(ref);
  ops::DisposeMovieObject(movie);

  lumora::Movie loaded = Load(moviePath, &ref);
  lumora::OSErr err = 0;
  lumora::OSType refType = 0;
  // Starting at -1 sets every bit, so a clear bit 0 afterwards proves that the call stored the
  // flags.
  std::int32_t refFlags = -1;
  lumora::Media loadedMedia = ops::GetTrackMediaOf(ops::GetIndexedMovieTrack(loaded, 1));
  EXPECT_EQ(ops::CountMediaDataRefs(loadedMedia), 1);
  ASSERT_EQ(ops::GetMediaDataRefAt(loadedMedia, 1, nullptr, &refType, &refFlags), 0);
  EXPECT_EQ(refType, FourCharCode("alis"));
  EXPECT_EQ(refFlags & 1, 0);  // another file than the movie's
  // Data references count from 1 and this media has one, so index 2 is already out of range.
  EXPECT_EQ(ops::GetMediaDataRefAt(loadedMedia, 2, nullptr, &refType, &refFlags),
            lumora::kInvalidDataRefErr);
  EXPECT_EQ(FirstSample(loaded, &err), (std::vector<std::uint8_t>{'s', 'a', 'm'}));
  EXPECT_EQ(err, 0);
  const std::string flatPath = dir / "flat.mov";
  lumora::FileSpec flatSpec = SpecFor(flatPath);
  // The flatten has to run while media.bin still exists, because it copies the samples out of that
  // file.
  ASSERT_EQ(ops::FlattenMovieToFile(loaded, 9, &flatSpec, FourCharCode("TVOD"), -2,
                                    std::int32_t(0x90000000u), nullptr, nullptr),
            0);
  ops::DisposeMovieObject(loaded);
  ops::CloseMovieFileRef(ref);

  // With the media file gone the movie still opens, and the missing file shows up as an error from
  // reading the sample.
  ASSERT_EQ(std::remove(mediaPath.c_str()), 0);
  loaded = Load(moviePath, &ref);
  FirstSample(loaded, &err);
  EXPECT_EQ(err, lumora::kFileNotFoundErr);
  ops::DisposeMovieObject(loaded);
  ops::CloseMovieFileRef(ref);
  // A pipe in its place, which nothing writes to, is refused at once.
  ASSERT_EQ(::mkfifo(mediaPath.c_str(), 0600), 0);
  loaded = Load(moviePath, &ref);
  // An ordinary blocking open of a pipe for reading waits for a writer, so the test would hang
  // here if the reader did not look at the kind of file first. The error also differs from the one
  // for a missing file.
  FirstSample(loaded, &err);
  EXPECT_EQ(err, lumora::kInvalidDataRefErr);
  ops::DisposeMovieObject(loaded);
  ops::CloseMovieFileRef(ref);
  // The pipe is removed before the flattened copy is read, so nothing is left at the old media
  // path for it to fall back on.
  ASSERT_EQ(std::remove(mediaPath.c_str()), 0);
  loaded = Load(flatPath, &ref);
  EXPECT_EQ(FirstSample(loaded, &err), (std::vector<std::uint8_t>{'s', 'a', 'm'}));
  // The copy's flags replace those read from the first movie, where bit 0 was clear.
  ASSERT_EQ(ops::GetMediaDataRefAt(ops::GetTrackMediaOf(ops::GetIndexedMovieTrack(loaded, 1)), 1,
                                   nullptr, nullptr, &refFlags),
            0);
  EXPECT_EQ(refFlags & 1, 1);  // the flattened copy holds its media itself
  EXPECT_EQ(err, 0);
  ops::DisposeMovieObject(loaded);
  ops::CloseMovieFileRef(ref);
  // The alias is cast to a plain handle because the braced list needs one element type.
  for (lumora::Handle h : {sample, desc, static_cast<lumora::Handle>(alias)})
    ops::DisposeHandleBlock(h);
}

}  // namespace
