/*
 * Drives the exporter component as a host does, and turns movies into plain values that tests can
 * compare. A CompressorInstance packs words into a component request, and its settings and export
 * methods all go through that one call; Storage bypasses it and reaches the instance's own
 * globals. Movies come from the command line tool, are opened through OpenMovie and searched for
 * their image track, whose samples DecodeMediaRange plays into one offscreen image for Psnr to
 * compare. Failures inside the helpers are recorded as test failures, and callers go on with null
 * or partial results.
 */
#include "compressor_fixtures.h"

#include <lumora/image_compression.h>
#include <lumora/imaging_types.h>
#include <lumora/words.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/host_ops.h"
#include "support/run.h"

namespace compressor_test {

namespace host = vrx::host;
using lumora::FourCharCode;

CompressorInstance::CompressorInstance() {
  const lumora::ComponentDescription want{FourCharCode("spit"), FourCharCode("MooV"),
                                          FourCharCode("vrob"), 0, 0};
  lumora::Component component = host::FindComponentMatching(nullptr, &want);
  EXPECT_NE(component, nullptr) << "the Object Compressor is not registered";
  // A constructor cannot use the ASSERT macros, which return, so a failed lookup is recorded and
  // instance stays null. The destructor tests for that before closing.
  if (component) {
    EXPECT_EQ(host::OpenComponentInstance(component, &instance), 0);
  }
}

CompressorInstance::~CompressorInstance() {
  if (instance) host::CloseComponentInstance(instance);
}

lumora::ComponentResult CompressorInstance::Call(std::int16_t selector,
                                                 std::initializer_list<lumora::Word> params) {
  // The list may hold at most ten words, the room in params; the loop does not count against it.
  // The request starts zeroed, so unused words are 0.
  lumora::ComponentRequest<10> request{};
  request.head.what = selector;
  // The size is in bytes, not words: the five words of ExportToFile give five times sizeof(Word).
  request.head.paramSize = static_cast<std::uint8_t>(params.size() * sizeof(lumora::Word));
  std::size_t n = 0;
  for (lumora::Word w : params) request.params[n++] = w;
  return host::CallComponent(instance, &request.head);
}

lumora::ComponentResult CompressorInstance::GetSettings(lumora::AtomContainer* settings) {
  return Call(lumora::kMovieExportGetSettingsSelect, {lumora::ToWord(settings)});
}

lumora::ComponentResult CompressorInstance::SetSettings(lumora::AtomContainer settings) {
  return Call(lumora::kMovieExportSetSettingsSelect, {lumora::ToWord(settings)});
}

lumora::ComponentResult CompressorInstance::ExportToFile(const lumora::FileSpec& file,
                                                         lumora::Movie movie) {
  // The last word is the movie's whole duration, read at the time of the call, so the full length
  // of the source is exported.
  return Call(lumora::kMovieExportToFileSelect,
              {lumora::ToWord(&file), lumora::ToWord(movie), lumora::Word(0), lumora::Word(0),
               lumora::ToWord(host::GetMovieDurationValue(movie))});
}

// Returns the live storage, not a copy: tests read results from it and also write fields to set up
// a state. The reference must not be used after the instance is closed.
vrx::objectcompressor::ObjectCompressorGlobals& CompressorInstance::Storage() {
  return *reinterpret_cast<vrx::objectcompressor::ObjectCompressorGlobals*>(
      host::GetInstanceStorage(instance));
}

OpenMovie::OpenMovie(const std::string& path) {
  const lumora::FileSpec spec = SpecFor(path);
  EXPECT_EQ(host::OpenMovieFileRef(&spec, &ref_, 1), 0) << path;
  EXPECT_EQ(host::LoadMovieFromFile(&movie, ref_, nullptr, nullptr, 0, nullptr), 0) << path;
}

// The movie goes before the file reference it was loaded from. Both tests allow for a constructor
// that failed halfway.
OpenMovie::~OpenMovie() {
  if (movie) host::DisposeMovieObject(movie);
  if (ref_) host::CloseMovieFileRef(ref_);
}

void MakeObjectMovie(const std::string& path, const std::vector<std::string>& args) {
  std::vector<std::string> all{"make", "object", path};
  all.insert(all.end(), args.begin(), args.end());
  const testing_support::RunResult r = testing_support::RunVrexport(all);
  // ASSERT leaves this function, not the calling test, which carries on with a movie file that may
  // be missing.
  ASSERT_EQ(r.status, 0) << r.err;
}

lumora::FileSpec SpecFor(const std::string& path) {
  lumora::FileSpec spec{};
  host::MakeFileSpecFromPath(path.c_str(), &spec);
  return spec;
}

bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

std::string ReadBytes(const std::string& path, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), std::streamsize(count));
  // Cuts the buffer to what was really read, so count is an upper limit: a shorter file gives just
  // its bytes and a missing one an empty string.
  bytes.resize(std::size_t(in.gcount()));
  return bytes;
}

// The caller owns the returned container and disposes of it. The atoms get id 1, the id
// RootAtomValue looks for.
lumora::AtomContainer ContainerWith(
    const std::vector<std::pair<lumora::OSType, std::uint32_t>>& atoms) {
  lumora::AtomContainer c = nullptr;
  EXPECT_EQ(host::NewAtomContainer(&c), 0);
  for (const auto& [type, value] : atoms) {
    // Written byte by byte so the order does not depend on the machine: 0x80000003 is stored as 80
    // 00 00 03.
    const std::uint8_t big[4] = {std::uint8_t(value >> 24), std::uint8_t(value >> 16),
                                 std::uint8_t(value >> 8), std::uint8_t(value)};
    EXPECT_EQ(host::InsertChildAtom(c, lumora::kParentIsContainer, type, 1, 0, 4, big, nullptr), 0);
  }
  return c;
}

std::int64_t RootAtomValue(lumora::AtomContainer container, lumora::OSType type) {
  const lumora::AtomRef atom =
      host::FindChildAtom(container, lumora::kParentIsContainer, type, 1, 0);
  std::uint8_t b[4] = {};
  if (!atom || host::CopyAtomDataOut(container, atom, 0, 4, b, nullptr) != 0) return -1;
  // The 64-bit result keeps -1 apart from real values: an atom of FF FF FF FF reads as 4294967295.
  // Widening b[0] before the shift keeps its top bit from becoming a sign.
  return (std::int64_t(b[0]) << 24) | (b[1] << 16) | (b[2] << 8) | b[3];
}

lumora::Track ImageTrack(lumora::Movie movie) {
  // Track indexes count from 1. The first 'obje' track decides the answer, and type starts at 0 so
  // a lookup that writes nothing cannot match.
  for (std::int32_t i = 1; i <= host::CountMovieTracks(movie); ++i) {
    lumora::Track t = host::GetIndexedMovieTrack(movie, i);
    lumora::OSType type = 0;
    host::GetMediaHandlerType(host::GetTrackMediaOf(t), &type, nullptr, nullptr);
    if (type == FourCharCode("obje")) return host::GetTrackReferenceAt(t, FourCharCode("imgt"), 1);
  }
  return nullptr;
}

// Samples are decoded in time order into the same offscreen image, so a difference frame builds on
// the ones before it, and the pixels are copied out once, after the last. Starting at a sample
// that depends on an earlier one therefore shows up as a wrong picture.
Frame DecodeMediaRange(lumora::Track track, lumora::TimeValue from, lumora::TimeValue to) {
  Frame frame;
  lumora::Media media = host::GetTrackMediaOf(track);
  lumora::Handle data = host::NewHandleBlock(0);
  lumora::Handle description = host::NewHandleBlock(0);
  lumora::GWorldPtr offscreen = nullptr;
  lumora::Word sequence = 0;
  // Steps from sample to sample by their own durations: a range of 0 to 180 over samples of 60
  // decodes those at 0, 60 and 120.
  for (lumora::TimeValue t = from; t < to;) {
    std::int32_t size = 0, count = 0;
    lumora::TimeValue start = 0, duration = 0;
    std::int16_t flags = 0;
    if (host::ReadMediaSample(media, data, 0, &size, t, &start, &duration, description, nullptr, 1,
                              &count, &flags) != 0) {
      ADD_FAILURE() << "no sample at media time " << t;
      break;
    }
    // The image size is known once a sample's description has been read, so the offscreen image
    // and the sequence are made on the first pass. Later samples are taken to have the same size.
    if (!offscreen) {
      lumora::ImageDescription d;
      std::memcpy(&d, *description, sizeof d);
      frame.width = d.width;
      frame.height = d.height;
      const lumora::Rect bounds{0, 0, d.height, d.width};
      EXPECT_EQ(host::NewOffscreenImage(&offscreen, 32, &bounds, nullptr, nullptr, 0), 0);
      EXPECT_EQ(host::BeginDecompressionSequence(&sequence, description, offscreen, nullptr,
                                                 nullptr, 0, nullptr, 0, 0x300, nullptr),
                0);
    }
    EXPECT_EQ(host::DecompressSequenceFrameData(sequence, *data, size, 0), 0);
    ++frame.samples;
    // A sample without duration would leave t where it is and the loop would never end.
    if (duration <= 0) break;
    t = start + duration;
  }
  if (offscreen) {
    lumora::PixMapHandle pixels = host::GetOffscreenPixelMap(offscreen);
    // The high bits of rowBytes are flags, not part of the stride, and must be masked off before
    // stepping through rows.
    const int rowBytes = (**pixels).rowBytes & lumora::kRowBytesMask;
    const auto* base = reinterpret_cast<const std::uint8_t*>(host::GetPixelMapBase(pixels));
    // Copies width * 4 bytes of a row and leaves out its padding, so images with different strides
    // can be compared byte by byte.
    for (int y = 0; y < frame.height; ++y)
      frame.argb.insert(frame.argb.end(), base + y * rowBytes,
                        base + y * rowBytes + frame.width * 4);
  }
  // The sequence draws into the offscreen image, so it is ended before that image is disposed of.
  host::EndDecompressionSequence(sequence);
  if (offscreen) host::DisposeOffscreen(offscreen);
  host::DisposeHandleBlock(data);
  host::DisposeHandleBlock(description);
  return frame;
}

double Psnr(const Frame& a, const Frame& b) {
  // Frames of different size, or with nothing decoded, score 0, which fails any positive floor
  // instead of dividing by zero below.
  if (a.argb.size() != b.argb.size() || a.argb.empty()) return 0;
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < a.argb.size(); ++i) {
    if (i % 4 == 0) continue;  // alpha
    const double d = double(a.argb[i]) - double(b.argb[i]);
    sum += d * d;
    ++n;
  }
  const double mse = sum / double(n);
  // Identical images have no error to divide by, so they get 99. Otherwise a mean squared error of
  // 65.025 gives 10 * log10(65025 / 65.025) = 30 dB.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace compressor_test
