/*
 * Implements the shared helpers of the dialog tests on top of host calls. A test sets its events
 * with Script, runs the dialog through an Instance and reads back what was shown with Snapshots,
 * which cuts the host's transcript into pieces and lets ParseSnapshot turn each into item states.
 * Script has to come before the dialog, because it also clears the transcript. Instance,
 * MovieFixture and ComponentResources hold host objects and give them up in their destructors.
 */
#include "dialog_fixtures.h"

#include <lumora/image_compression.h>
#include <lumora/words.h>

#include <cstring>
#include <regex>
#include <sstream>

#include "host/host_ops.h"

namespace dialog_test {

namespace host = vrx::host;

lumora::OSType Code(const char* text) {
  // The first character lands in the highest byte, so "jpeg" gives 0x6A706567. The casts keep
  // characters above 0x7F from spreading their sign bit over the other bytes.
  return (lumora::OSType(std::uint8_t(text[0])) << 24) |
         (lumora::OSType(std::uint8_t(text[1])) << 16) |
         (lumora::OSType(std::uint8_t(text[2])) << 8) | lumora::OSType(std::uint8_t(text[3]));
}

Instance::Instance(const char* manufacturer) {
  const lumora::ComponentDescription want{lumora::FourCharCode("spit"),
                                          lumora::FourCharCode("MooV"), Code(manufacturer), 0, 0};
  component = host::FindComponentMatching(nullptr, &want);
  EXPECT_NE(component, nullptr) << manufacturer << " is not registered";
  // After a failed lookup `instance` stays null, and the destructor then has nothing to close.
  if (component) {
    EXPECT_EQ(host::OpenComponentInstance(component, &instance), 0);
  }
}

Instance::~Instance() {
  if (instance) host::CloseComponentInstance(instance);
}

lumora::ComponentResult Instance::Call(std::int16_t selector,
                                       std::initializer_list<lumora::Word> params) {
  // Holds at most eight parameter words, so callers must not pass more. The size field counts
  // bytes, not words.
  lumora::ComponentRequest<8> request{};
  request.head.what = selector;
  request.head.paramSize = static_cast<std::uint8_t>(params.size() * sizeof(lumora::Word));
  std::size_t n = 0;
  for (lumora::Word w : params) request.params[n++] = w;
  return host::CallComponent(instance, &request.head);
}

lumora::ComponentResult Instance::RunDialog(lumora::Movie movie, lumora::Boolean* cancelled) {
  *cancelled = 0x55;
  return Call(lumora::kMovieExportDoUserDialogSelect,
              {lumora::ToWord(movie), lumora::Word(0), lumora::Word(0), lumora::Word(0),
               lumora::ToWord(cancelled)});
}

std::string Instance::SettingsBytes() {
  lumora::AtomContainer settings = nullptr;
  EXPECT_EQ(Call(lumora::kMovieExportGetSettingsSelect, {lumora::ToWord(&settings)}), 0);
  if (!settings) return {};
  std::string bytes(*settings, std::size_t(host::GetHandleBlockSize(settings)));
  host::DisposeAtomContainer(settings);
  return bytes;
}

lumora::ComponentResult Instance::SetSettings(lumora::AtomContainer settings) {
  return Call(lumora::kMovieExportSetSettingsSelect, {lumora::ToWord(settings)});
}

lumora::Word Instance::StorageWord() {
  // Storage() casts this word to a reference, so its type argument must match what the component
  // keeps there.
  return host::GetInstanceStorage(instance);
}

void Script(const std::string& steps) {
  host::ClearDialogTranscript();
  // A failed ASSERT leaves only this function; the calling test carries on.
  ASSERT_EQ(host::SetDialogEventScript(steps.c_str()), 0) << steps;
}

std::string Transcript() {
  // The first call only asks for the length. The buffer gets one extra byte for the second call,
  // which the final resize drops.
  const lumora::BlockSize size = host::GetDialogTranscript(nullptr, 0);
  std::string text(std::size_t(size) + 1, '\0');
  host::GetDialogTranscript(text.data(), lumora::BlockSize(text.size()));
  text.resize(std::size_t(size));
  return text;
}

Snapshot ParseSnapshot(const std::string& text) {
  // "  N kind [disabled] [inactive] [value=V] ["text"]"
  static const std::regex item(
      R"(^  (\d+) (\S+)((?: disabled| inactive)*)(?: value=(-?\d+))?(?: \"(.*)\")?\s*$)");
  Snapshot snapshot{text, {}};
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    std::smatch m;
    // Skips the heading and other lines that are not items. A line such as `  3 button disabled
    // "OK"` becomes items[3] with kind button, and a repeated number replaces the earlier entry.
    if (!std::regex_match(line, m, item)) continue;
    ItemState state;
    state.kind = m[2];
    state.disabled = m[3].str().find("disabled") != std::string::npos;
    state.inactive = m[3].str().find("inactive") != std::string::npos;
    // A missing value also reads as 0, so the two cases can be told apart only in the snapshot's
    // text.
    state.value = m[4].matched ? std::stoi(m[4]) : 0;
    state.text = m[5];
    snapshot.items[std::stoi(m[1])] = state;
  }
  return snapshot;
}

std::vector<Snapshot> Snapshots() {
  const std::string all = Transcript();
  std::vector<Snapshot> result;
  std::size_t start = all.find("Dialog \"");
  while (start != std::string::npos) {
    // The newline in the search keeps `Dialog "` inside an item's text from starting a new
    // snapshot. If it is found at 40, this piece covers 0 to 40 and the next begins at 41.
    std::size_t next = all.find("\nDialog \"", start);
    const std::size_t end = next == std::string::npos ? all.size() : next + 1;
    result.push_back(ParseSnapshot(all.substr(start, end - start)));
    start = next == std::string::npos ? next : next + 1;
  }
  return result;
}

void DialogTest::TearDown() {
  // These settings live in the host, not in the fixture, and would otherwise carry over into the
  // next test.
  host::SetDialogEventScript(nullptr);
  host::ClearDialogTranscript();
  host::SetScriptedCompressionDialogAnswer(lumora::kScriptedDialogNone, nullptr);
}

MovieFixture::MovieFixture(const std::vector<TrackSpec>& tracks, const char* controller)
    : movie(host::NewEmptyMovie(0)) {
  constexpr lumora::Fixed kOne = 0x00010000;
  host::SetMovieTimeScaleTo(movie, 600);
  for (const TrackSpec& spec : tracks) {
    const lumora::OSType type = Code(spec.type);
    lumora::Track track = host::NewTrackInMovie(movie, 0, 0, 0);
    lumora::Media media = host::NewMediaForTrack(track, type, 600, nullptr, 0);
    EXPECT_NE(media, nullptr);
    if (!media) continue;
    // A minimal sample description: its size at byte 0, the media type at 4 and the data reference
    // index at 14, with zeros between.
    lumora::Handle description = host::NewClearedHandleBlock(16);
    const std::uint32_t size = 16;
    const std::uint16_t dataRefIndex = 1;
    std::memcpy(*description, &size, 4);
    std::memcpy(*description + 4, &type, 4);
    std::memcpy(*description + 14, &dataRefIndex, 2);
    // Three samples mean 30 bytes and 3 * 100 = 300 time units, half a second at 600 per second.
    // The range inserted below must cover the same 300 units.
    EXPECT_EQ(host::AddSampleByReference(media, 0, std::uint32_t(10 * spec.samples), 100,
                                         description, spec.samples, 0, nullptr),
              0);
    host::DisposeHandleBlock(description);
    EXPECT_EQ(host::InsertMediaRange(track, 0, 0, 100 * spec.samples, kOne), 0);
  }
  if (controller) {
    EXPECT_EQ(host::WriteUserDataItem(host::GetMovieUserDataList(movie), controller, 4,
                                      lumora::FourCharCode("ctyp"), 0),
              0);
  }
}

MovieFixture::~MovieFixture() {
  host::DisposeMovieObject(movie);
}

ComponentResources::ComponentResources(const char* manufacturer)
    : previous_(host::GetCurrentResourceFile()) {
  const lumora::ComponentDescription want{lumora::FourCharCode("spit"),
                                          lumora::FourCharCode("MooV"), Code(manufacturer), 0, 0};
  const lumora::Component component = host::FindComponentMatching(nullptr, &want);
  EXPECT_NE(component, nullptr);
  ref = host::OpenComponentResources(component);
  EXPECT_NE(ref, -1);
}

ComponentResources::~ComponentResources() {
  // Closing comes first, so that the file current before the constructor ran is the one left
  // current.
  if (ref != -1) host::CloseComponentResources(ref);
  host::UseResourceFile(previous_);
}

std::vector<DitlItem> ReadDitl(std::int16_t id) {
  std::vector<DitlItem> items;
  lumora::Handle h = host::GetResourceOfType(lumora::FourCharCode("DITL"), id);
  EXPECT_NE(h, nullptr) << "DITL " << id;
  if (!h) return items;
  const auto* p = reinterpret_cast<const std::uint8_t*>(*h);
  const std::size_t size = std::size_t(host::GetHandleBlockSize(h));
  auto i16 = [&](std::size_t at) { return std::int16_t((p[at] << 8) | p[at + 1]); };
  // The resource stores the number of items minus one, high byte first, so FF FF reads as -1 and
  // means no items.
  const int count = i16(0) + 1;
  std::size_t at = 2;
  for (int n = 0; n < count && at + 14 <= size; ++n) {
    DitlItem item{};
    item.rect = {i16(at + 4), i16(at + 6), i16(at + 8), i16(at + 10)};
    item.kind = p[at + 12] & 0x7F;
    item.disabled = (p[at + 12] & 0x80) != 0;
    const std::size_t length = p[at + 13];
    // For these kinds the data is not text, but its length still counts in the step to the next
    // item.
    if (item.kind != lumora::kControlDialogItem && item.kind != lumora::kUserDialogItem)
      item.text.assign(reinterpret_cast<const char*>(p + at + 14), length);
    // Data is padded to an even length: 5 bytes of text advance by 14 + 5 + 1 = 20, and 4 bytes by
    // 18.
    at += 14 + length + (length & 1);
    items.push_back(item);
  }
  host::ReleaseResourceHandle(h);
  return items;
}

lumora::AtomContainer CompressionContainer(lumora::OSType codecType, std::uint32_t quality) {
  lumora::ComponentInstance scdi = host::OpenDefaultComponentOf(
      lumora::kStandardCompressionType, lumora::kStandardCompressionSubType);
  EXPECT_NE(scdi, nullptr);
  const lumora::SpatialSettings spatial{codecType, 0, 0, quality};
  lumora::ComponentRequest<2> set{};
  set.head.what = lumora::kSetCompressionInfoSelect;
  set.head.paramSize = 2 * sizeof(lumora::Word);
  set.params[0] = lumora::ToWord(lumora::kSpatialSettingsInfo);
  set.params[1] = lumora::ToWord(&spatial);
  EXPECT_EQ(host::CallComponent(scdi, &set.head), 0);
  // Filled in by the component from the settings just stored in it, so the set call has to come
  // first.
  lumora::AtomContainer container = nullptr;
  lumora::ComponentRequest<1> get{};
  get.head.what = lumora::kGetCompressionSettingsContainerSelect;
  get.head.paramSize = sizeof(lumora::Word);
  get.params[0] = lumora::ToWord(&container);
  EXPECT_EQ(host::CallComponent(scdi, &get.head), 0);
  host::CloseComponentInstance(scdi);
  return container;
}

}  // namespace dialog_test
