/*
 * Builds a movie in a hidden working file beside the output and moves it to the output's name only
 * once it is complete. The constructor creates the file and movie; NewTrack adds a track whose
 * media is left open for edits, AddSamples fills it, and InsertSegment or FinishTrack ends the
 * edits and places the media on the track's timeline. Commit comes last, and a builder destroyed
 * without it deletes the working file. Failed platform calls surface as MakeError.
 */
#include "vrmake/movie_builder.h"

#include <lumora/result_codes.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform_ops.h"
#include "vrmake/make_error.h"

namespace app::vr {
namespace {

constexpr std::int32_t kCreateReplace = std::int32_t(0x80000000u);

// kFileNotFoundErr is accepted because both the output and the working file may not exist yet;
// other errors mean a bad name or folder.
lumora::FileSpec SpecFor(const std::string& path) {
  lumora::FileSpec spec{};
  const lumora::OSErr err = host::MakeFileSpecFromPath(path.c_str(), &spec);
  if (err != 0 && err != lumora::kFileNotFoundErr) throw MakeError(err, path);
  return spec;
}

// A handle holding a copy of the bytes, disposed with the object.
class HandleCopy {
 public:
  explicit HandleCopy(const Bytes& bytes) {
    h_ = host::NewHandleBlock(lumora::BlockSize(bytes.size()));
    if (!h_) throw MakeError(lumora::kMemFullErr, "sample buffer");
    // An empty sample or description still gets a handle, of size 0, with nothing to copy.
    if (!bytes.empty()) std::memcpy(*h_, bytes.data(), bytes.size());
  }
  ~HandleCopy() { host::DisposeHandleBlock(h_); }
  // A copy would dispose the same handle a second time.
  HandleCopy(const HandleCopy&) = delete;
  HandleCopy& operator=(const HandleCopy&) = delete;
  lumora::Handle get() const { return h_; }

 private:
  lumora::Handle h_ = nullptr;
};

}  // namespace

MovieBuilder::MovieBuilder(const std::string& outputPath, lumora::TimeScale timeScale)
    : outputPath_(outputPath), timeScale_(timeScale) {
  const std::filesystem::path out(outputPath);
  // A path such as "out/" names a folder only and is refused here.
  if (out.filename().empty()) throw MakeError(lumora::kBadNameErr, outputPath);
  // For "out/a.mov" in process 42 this is "out/.a.mov.making-42". Staying in the output's folder
  // lets Commit finish with a plain rename.
  workPath_ = (out.parent_path() /
               ("." + out.filename().string() + ".making-" + std::to_string(::getpid())))
                  .string();
  // The output's name and folder must be good before anything is written.
  SpecFor(outputPath);
  lumora::FileSpec work = SpecFor(workPath_);
  Check(host::CreateMovieFileWithMovie(&work, lumora::FourCharCode("TVOD"), 0, kCreateReplace,
                                       &fileRef_, &movie_),
        "create " + outputPath);
  host::SetMovieTimeScaleTo(movie_, timeScale);
}

MovieBuilder::~MovieBuilder() {
  if (movie_) host::DisposeMovieObject(movie_);
  if (fileRef_) host::CloseMovieFileRef(fileRef_);
  // Also true when Commit threw, so a failed rename leaves no working file either.
  if (!committed_) {
    lumora::FileSpec work{};
    if (host::MakeFileSpecFromPath(workPath_.c_str(), &work) == 0) host::DeleteFileEntry(&work);
  }
}

lumora::Track MovieBuilder::NewTrack(lumora::OSType mediaType, lumora::TimeScale mediaScale,
                                     int width, int height, std::int16_t volume) {
  lumora::Track track =
      host::NewTrackInMovie(movie_, width * kFixedOne, height * kFixedOne, volume);
  if (!track) throw MakeError(host::LastMovieError(), "new track");
  lumora::Media media = host::NewMediaForTrack(track, mediaType, mediaScale, nullptr, 0);
  if (!media) throw MakeError(host::LastMovieError(), "new media");
  Check(host::BeginMediaEditing(media), "begin media edits");
  return track;
}

// Returns the media time at which the new data starts, which InsertSegment takes as mediaStart.
// Both handles are freed on return, also when Check throws.
lumora::TimeValue MovieBuilder::AddSamples(lumora::Track track, const Bytes& data,
                                           const Bytes& description,
                                           lumora::TimeValue durationPerSample, std::int32_t count,
                                           std::int16_t flags) {
  HandleCopy sample(data);
  HandleCopy desc(description);
  lumora::TimeValue at = 0;
  Check(host::AddMediaSampleData(host::GetTrackMediaOf(track), sample.get(), 0,
                                 std::uint32_t(data.size()), durationPerSample, desc.get(), count,
                                 flags, &at),
        "add a sample");
  return at;
}

void MovieBuilder::InsertSegment(lumora::Track track, lumora::TimeValue trackStart,
                                 lumora::TimeValue mediaStart, lumora::TimeValue duration) {
  Check(host::EndMediaEditing(host::GetTrackMediaOf(track)), "end media edits");
  Check(host::InsertMediaRange(track, trackStart, mediaStart, duration, kFixedOne),
        "insert media into its track");
}

// Places the whole media, from time 0, as one segment; InsertSegment places only a chosen range.
// The duration is read after the edits have ended.
void MovieBuilder::FinishTrack(lumora::Track track, lumora::TimeValue trackStart) {
  lumora::Media media = host::GetTrackMediaOf(track);
  Check(host::EndMediaEditing(media), "end media edits");
  Check(host::InsertMediaRange(track, trackStart, 0, host::GetMediaDurationValue(media), kFixedOne),
        "insert the media into its track");
}

std::int32_t MovieBuilder::AddReference(lumora::Track from, lumora::Track to, lumora::OSType type) {
  std::int32_t index = 0;
  Check(host::AddTrackReferenceTo(from, to, type, &index), "add a track reference");
  return index;
}

// The bytes are stored as given, so the caller supplies them in big-endian order, as Record does
// for 'NAVG'.
void MovieBuilder::AddMovieUserData(lumora::OSType type, const Bytes& data) {
  Check(host::WriteUserDataItem(host::GetMovieUserDataList(movie_), data.data(),
                                std::int32_t(data.size()), type, 0),
        "write user data");
}

void MovieBuilder::Commit() {
  Check(host::StoreMovieInFile(movie_, fileRef_, nullptr, nullptr), "store the movie");
  Check(host::CloseMovieFileRef(fileRef_), "close the movie file");
  // Keeps the destructor from closing the file a second time.
  fileRef_ = 0;
  std::error_code ec;
  std::filesystem::rename(workPath_, outputPath_, ec);
  if (ec) throw MakeError(lumora::kIOErr, "move the movie to " + outputPath_ + ": " + ec.message());
  // Set only after the rename, since from here on the destructor must leave the files alone.
  committed_ = true;
}

// Puts a 16-byte header before rest: total size at 0, format at 4, zeros at 8 to 13, data
// reference index at 14. The header fields are in native byte order, while rest is copied
// unchanged. The 136 bytes of PanoramaDescription give a size of 152.
Bytes PlainDescription(lumora::OSType format, const Bytes& rest) {
  Bytes d(16 + rest.size(), 0);
  const std::uint32_t size = std::uint32_t(d.size());
  std::memcpy(d.data(), &size, 4);
  std::memcpy(d.data() + 4, &format, 4);
  const std::uint16_t dataRefIndex = 1;
  std::memcpy(d.data() + 14, &dataRefIndex, 2);
  std::copy(rest.begin(), rest.end(), d.begin() + 16);
  return d;
}

}  // namespace app::vr
