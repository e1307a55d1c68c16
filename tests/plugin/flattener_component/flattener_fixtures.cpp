/*
 * Drives the registered Flattener through component requests and builds the small movies it works
 * on. The constructor of FlattenerInstance finds and opens the component, and the typed wrappers
 * turn their arguments into words for Call, which sends them to that instance. A failed open is
 * reported as a test failure and leaves instance null, and the destructor then closes nothing.
 */
#include "flattener_fixtures.h"

#include <lumora/words.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "host/host_ops.h"

namespace flattener_test {

namespace host = vrx::host;

constexpr lumora::Fixed kOne = 0x00010000;

// Packs the characters with the first one in the high byte, so "MooV" becomes 0x4D6F6F56. The text
// needs at least four characters. The casts to unsigned keep a character above 0x7F from spreading
// its sign bit over the others.
OSType Code(const char* text) {
  return (OSType(std::uint8_t(text[0])) << 24) | (OSType(std::uint8_t(text[1])) << 16) |
         (OSType(std::uint8_t(text[2])) << 8) | OSType(std::uint8_t(text[3]));
}

FlattenerInstance::FlattenerInstance() {
  const lumora::ComponentDescription want{Code("spit"), Code("MooV"), Code("vrwe"), 0, 0};
  lumora::Component component = host::FindComponentMatching(nullptr, &want);
  EXPECT_NE(component, nullptr) << "the Flattener is not registered";
  if (component) {
    EXPECT_EQ(host::OpenComponentInstance(component, &instance), 0);
  }
}

FlattenerInstance::~FlattenerInstance() {
  if (instance) host::CloseComponentInstance(instance);
}

lumora::ComponentResult FlattenerInstance::Call(std::int16_t selector,
                                                std::initializer_list<lumora::Word> params) {
  lumora::ComponentRequest<8> request{};
  request.head.what = selector;
  // The size is given in bytes, not in words. The request has room for eight words, so params must
  // not hold more.
  request.head.paramSize = static_cast<std::uint8_t>(params.size() * sizeof(lumora::Word));
  std::size_t n = 0;
  for (lumora::Word w : params) request.params[n++] = w;
  return host::CallComponent(instance, &request.head);
}

lumora::ComponentResult FlattenerInstance::GetSettings(lumora::AtomContainer* settings) {
  return Call(lumora::kMovieExportGetSettingsSelect, {lumora::ToWord(settings)});
}

lumora::ComponentResult FlattenerInstance::SetSettings(lumora::AtomContainer settings) {
  return Call(lumora::kMovieExportSetSettingsSelect, {lumora::ToWord(settings)});
}

lumora::ComponentResult FlattenerInstance::Validate(lumora::Movie movie, lumora::Boolean* valid) {
  // Parameters are told apart by position alone, so the unused one is still passed as 0 to keep
  // the last in its place.
  return Call(lumora::kMovieExportValidateSelect,
              {lumora::ToWord(movie), lumora::Word(0), lumora::ToWord(valid)});
}

lumora::ComponentResult FlattenerInstance::ExportToFile(const lumora::FileSpec& file,
                                                        lumora::Movie movie) {
  return Call(lumora::kMovieExportToFileSelect,
              {lumora::ToWord(&file), lumora::ToWord(movie), lumora::Word(0), lumora::Word(0),
               lumora::Word(0)});
}

// Refers to the live storage, not to a copy, so it needs an instance that opened and must not be
// used after that instance is closed.
vrx::flattener::FlattenerGlobals& FlattenerInstance::Storage() {
  return *reinterpret_cast<vrx::flattener::FlattenerGlobals*>(host::GetInstanceStorage(instance));
}

MovieFixture::MovieFixture(const std::vector<TrackSpec>& tracks, const char* controller)
    : movie(host::NewEmptyMovie(0)) {
  host::SetMovieTimeScaleTo(movie, 600);
  for (const TrackSpec& spec : tracks) {
    const OSType type = Code(spec.type);
    lumora::Track track = host::NewTrackInMovie(movie, 0, 0, 0);
    lumora::Media media = host::NewMediaForTrack(track, type, 600, nullptr, 0);
    EXPECT_NE(media, nullptr);
    // The track stays in the movie without samples, and the remaining specs are still built.
    if (!media) continue;
    lumora::Handle description = host::NewClearedHandleBlock(16);
    const std::uint32_t size = 16;
    const std::uint16_t dataRefIndex = 1;
    std::memcpy(*description, &size, 4);
    std::memcpy(*description + 4, &type, 4);
    std::memcpy(*description + 14, &dataRefIndex, 2);
    // Only sizes and times are recorded here, no sample data. Three samples make 30 bytes and 300
    // units, which is half a second, and the same 300 units go into the track below.
    EXPECT_EQ(host::AddSampleByReference(media, 0, std::uint32_t(10 * spec.samples), 100,
                                         description, spec.samples, 0, nullptr),
              0);
    host::DisposeHandleBlock(description);
    EXPECT_EQ(host::InsertMediaRange(track, 0, 0, 100 * spec.samples, kOne), 0);
  }
  if (controller) {
    // Exactly four bytes are written, without a terminator, so controller must have at least four
    // characters.
    EXPECT_EQ(
        host::WriteUserDataItem(host::GetMovieUserDataList(movie), controller, 4, Code("ctyp"), 0),
        0);
  }
}

MovieFixture::~MovieFixture() {
  host::DisposeMovieObject(movie);
}

lumora::FileSpec SpecFor(const std::string& path) {
  lumora::FileSpec spec{};
  const lumora::OSErr result = host::MakeFileSpecFromPath(path.c_str(), &spec);
  EXPECT_TRUE(result == 0 || result == -43) << path << ": " << result;
  return spec;
}

bool Exists(const std::string& path) {
  return std::filesystem::exists(path);
}

void WriteFile(const std::string& path, const std::string& bytes) {
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // the function returns.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace flattener_test
