/*
 * Drives the Object Compressor's settings dialog through host component calls and turns what it
 * drew back into strings that tests can compare. RunDialog installs a script, sends the dialog
 * request and gathers the transcript; Snapshots then cuts the transcript into renderings, and
 * ItemLine, ItemText, GridRows and CellsOf each read one rendering. Requests for the dialog and
 * for the standard compression component go through the same packing helper. The script, the
 * transcript and the beep count belong to the host, not to an instance, so RunDialog clears or
 * samples them around its call. Failures in the helpers are recorded as non-fatal expectations,
 * and the helper carries on.
 */
#include "dialog_fixtures.h"

#include <lumora/component_call.h>
#include <lumora/words.h>

#include <cstring>
#include <memory>
#include <sstream>

#include "host/host_ops.h"
#include "support/run.h"
#include "support/temp_dir.h"

namespace ocdialog_test {

namespace host = vrx::host;
using lumora::FourCharCode;
using lumora::ToWord;

namespace {

// Packs the words into the request in list order, and gives their total size in bytes, not their
// count. The request has room for ten words, so a call must not pass more.
lumora::ComponentResult CallInstance(lumora::ComponentInstance instance, std::int16_t selector,
                                     std::initializer_list<lumora::Word> params) {
  lumora::ComponentRequest<10> request{};
  request.head.what = selector;
  request.head.paramSize = static_cast<std::uint8_t>(params.size() * sizeof(lumora::Word));
  std::size_t n = 0;
  for (lumora::Word w : params) request.params[n++] = w;
  return host::CallComponent(instance, &request.head);
}

// A fresh standard compression instance, closed at the end of the scope.
struct Scdi {
  Scdi() {
    EXPECT_EQ(host::OpenDefaultComponentInstance(lumora::kStandardCompressionType,
                                                 lumora::kStandardCompressionSubType, &instance),
              0);
    // Set on opening, before any other request, so RecordsOfState and CompressionContainer both
    // work under the same preference flags.
    const std::uint32_t preferences = 0x24;
    Info(lumora::kSetCompressionInfoSelect, lumora::kPreferenceFlagsInfo, &preferences);
  }
  ~Scdi() {
    if (instance) host::CloseComponentInstance(instance);
  }
  // Serves the get selectors as well as the set ones: for a get, the component writes its answer
  // through `value` despite the const, so the caller must point it at a writable record of the
  // type asked for.
  lumora::ComponentResult Info(std::int16_t selector, lumora::OSType type, const void* value) {
    return CallInstance(instance, selector, {ToWord(type), ToWord(value)});
  }
  lumora::ComponentInstance instance = nullptr;
};

// Asks twice: the one-byte probe only learns the full length, then a buffer of that length plus
// one takes the text and its terminator. The final resize drops the terminator, so 5 characters
// are read into 6 bytes and come back as 5.
std::string Transcript() {
  char probe[1] = {};
  const lumora::BlockSize length = host::GetDialogTranscript(probe, 1);
  std::string text(std::size_t(length) + 1, '\0');
  host::GetDialogTranscript(text.data(), lumora::BlockSize(text.size()));
  text.resize(std::size_t(length));
  return text;
}

// Blank lines in the middle are kept, but a newline at the very end adds no empty line, and empty
// text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The code points of a UTF-8 line (invalid bytes stand for themselves).
std::u32string CodePoints(const std::string& line) {
  std::u32string out;
  for (std::size_t i = 0; i < line.size();) {
    const auto c = static_cast<unsigned char>(line[i]);
    // The lead byte tells how many bytes follow, and the mask below strips its length bits. For C3
    // A9, extra is 1, C3 & 1F gives 3, and (3 << 6) | 29 gives E9. A stray continuation byte (80
    // to BF) gets extra 0 and stands for itself.
    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (i + std::size_t(extra) >= line.size()) extra = 0;  // cut short: the byte alone
    char32_t cp = extra ? c & (0x3F >> extra) : c;
    for (int k = 1; k <= extra; ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(line[i + k]) & 0x3F);
    out.push_back(cp);
    i += std::size_t(extra) + 1;
  }
  return out;
}

}  // namespace

Compressor::Compressor() {
  const lumora::ComponentDescription want{FourCharCode("spit"), FourCharCode("MooV"),
                                          FourCharCode("vrob"), 0, 0};
  lumora::Component component = host::FindComponentMatching(nullptr, &want);
  EXPECT_NE(component, nullptr) << "the Object Compressor is not registered";
  // A constructor cannot use the ASSERT macros, so on failure `instance` stays null and the test
  // fixture's SetUp stops the test.
  if (component) {
    EXPECT_EQ(host::OpenComponentInstance(component, &instance), 0);
  }
}

Compressor::~Compressor() {
  if (instance) host::CloseComponentInstance(instance);
}

lumora::ComponentResult Compressor::Call(std::int16_t selector,
                                         std::initializer_list<lumora::Word> params) {
  return CallInstance(instance, selector, params);
}

// Refers to the instance's live storage, not to a copy: tests also write through it to prepare the
// next call. The reference must not outlive the instance.
vrx::objectcompressor::ObjectCompressorGlobals& Compressor::Storage() {
  return *reinterpret_cast<vrx::objectcompressor::ObjectCompressorGlobals*>(
      host::GetInstanceStorage(instance));
}

DialogRun RunDialog(Compressor& compressor, lumora::Movie movie, const std::string& script,
                    lumora::Track onlyThisTrack) {
  DialogRun run;
  host::ClearDialogTranscript();
  EXPECT_EQ(host::SetDialogEventScript(script.c_str()), 0) << script;
  // The host's count keeps running across dialogs, so the run's beeps are the difference from this
  // value.
  const std::int32_t beeps = host::CountBeeps();
  const std::int16_t resourceFile = host::GetCurrentResourceFile();
  // Neither 0 nor 1, so a call that never writes the flag fails the tests that expect either.
  lumora::Boolean cancelled = 0xEE;
  run.result = compressor.Call(
      lumora::kMovieExportDoUserDialogSelect,
      {ToWord(movie), ToWord(onlyThisTrack), lumora::Word(0), lumora::Word(0), ToWord(&cancelled)});
  run.cancelled = cancelled;
  EXPECT_EQ(host::GetCurrentResourceFile(), resourceFile) << "the resource file is not restored";
  run.beeps = host::CountBeeps() - beeps;
  // Has to be read before the script is removed below; the removal keeps unused events from
  // reaching a later dialog.
  run.eventsLeft = host::CountScriptedEventsLeft();
  run.transcript = Transcript();
  host::SetDialogEventScript(nullptr);
  return run;
}

std::string EraseText() {
  std::string steps;
  // Each step ends in "; ", so a caller can append its next step directly.
  for (int i = 0; i < 48; ++i) steps += "key backspace; ";
  return steps;
}

OpenMovie::OpenMovie(const std::string& path) {
  lumora::FileSpec spec{};
  EXPECT_EQ(host::MakeFileSpecFromPath(path.c_str(), &spec), 0) << path;
  EXPECT_EQ(host::OpenMovieFileRef(&spec, &ref_, 1), 0) << path;
  EXPECT_EQ(host::LoadMovieFromFile(&movie, ref_, nullptr, nullptr, 0, nullptr), 0) << path;
}

OpenMovie::~OpenMovie() {
  // The movie goes first, while the file it was loaded from is still open.
  if (movie) host::DisposeMovieObject(movie);
  if (ref_) host::CloseMovieFileRef(ref_);
}

const ObjectMovieFile& SharedObjectMovie() {
  // Declared before `file`, so it exists when the movie is made and is destroyed after it at
  // program exit. The lambda runs once, on the first call, and a failure in it is reported in the
  // test that made that call.
  static testing_support::TempDir dir;
  static const ObjectMovieFile file = [] {
    ObjectMovieFile f;
    f.path = dir / "object.mov";
    const auto made =
        testing_support::RunVrexport({"make", "object", f.path, "--columns", "6", "--rows", "2"});
    EXPECT_EQ(made.status, 0) << made.err;
    const auto packets = testing_support::Run(
        {"ffprobe", "-v", "error", "-show_entries", "packet=size", "-of", "csv=p=0", f.path});
    EXPECT_EQ(packets.status, 0) << packets.err;
    // Blank lines are skipped because std::stoll throws on text without a number.
    for (const std::string& line : Lines(packets.out))
      if (!line.empty()) f.mediaBytes += std::stoll(line);
    const auto streams =
        testing_support::Run({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries",
                              "stream=time_base,duration_ts", "-of", "csv=p=0", f.path});
    EXPECT_EQ(streams.status, 0) << streams.err;
    const std::vector<std::string> video = Lines(streams.out);
    EXPECT_EQ(video.size(), 1u) << streams.out;  // the image track only
    if (video.size() == 1) {
      // "1/600,720"
      const std::string& v = video[0];
      // std::stoi stops at the first character that is no digit: after the slash "600,720" gives
      // 600, and after the comma "720" gives 720, which is 1.2 seconds.
      f.imageTimeScale = std::stoi(v.substr(v.find('/') + 1));
      f.imageDuration = std::stoi(v.substr(v.find(',') + 1));
    }
    return f;
  }();
  return file;
}

// A line that starts with the dialog's title opens a new snapshot, and anything before the first
// title is dropped.
std::vector<std::string> Snapshots(const std::string& transcript) {
  std::vector<std::string> snapshots;
  for (const std::string& line : Lines(transcript)) {
    if (line.rfind("Dialog \"", 0) == 0) snapshots.emplace_back();
    if (!snapshots.empty()) snapshots.back() += line + "\n";
  }
  return snapshots;
}

std::string ItemLine(const std::string& snapshot, int item) {
  // The space after the number keeps item 1 from matching the line of item 13.
  const std::string prefix = std::to_string(item) + " ";
  bool afterGrid = false;
  int frames = 0;
  for (const std::string& line : Lines(snapshot)) {
    // The second line that starts with "+" closes the cell grid; item lines are looked for only
    // below it, so text drawn in the grid cannot match.
    if (line.rfind("+", 0) == 0 && ++frames == 2) {
      afterGrid = true;
      continue;
    }
    if (!afterGrid) continue;
    const std::size_t start = line.find_first_not_of(' ');
    if (start != std::string::npos && line.compare(start, prefix.size(), prefix) == 0) return line;
  }
  return {};
}

std::string ItemText(const std::string& snapshot, int item) {
  const std::string line = ItemLine(snapshot, item);
  const std::size_t open = line.find('"');
  const std::size_t close = line.rfind('"');
  // Taking the first and the last quote keeps quotes inside the text. An empty text gives an empty
  // string, while a line without two quotes gives this message, which then shows up in the failed
  // comparison.
  if (open == std::string::npos || close == open) return "<no text in '" + line + "'>";
  return line.substr(open + 1, close - open - 1);
}

std::vector<std::string> GridRows(const std::string& snapshot) {
  std::vector<std::string> rows;
  int frames = 0;
  for (const std::string& line : Lines(snapshot)) {
    if (line.rfind("+", 0) == 0) {
      if (++frames == 2) break;
      continue;
    }
    if (frames == 1 && line.size() >= 2) rows.push_back(line.substr(1, line.size() - 2));
  }
  return rows;
}

std::string CellsOf(const std::string& snapshot, const lumora::Rect& rect) {
  const std::vector<std::string> rows = GridRows(snapshot);
  std::string cells;
  // A cell is 6 pixels wide and 12 high. The right and bottom edges are exclusive, hence the - 1:
  // left 142 to right 308 covers columns 23 to 51. Cells beyond the grid are left out.
  for (int r = rect.top / 12; r <= (rect.bottom - 1) / 12 && r < int(rows.size()); ++r) {
    // Columns count characters, not bytes, so the row is decoded before it is indexed. Characters
    // outside ASCII become '?', which keeps one byte per cell in the result.
    const std::u32string row = CodePoints(rows[std::size_t(r)]);
    for (int c = rect.left / 6; c <= (rect.right - 1) / 6 && c < int(row.size()); ++c)
      cells += row[std::size_t(c)] < 0x80 ? char(row[std::size_t(c)]) : '?';
    cells += '\n';
  }
  return cells;
}

CompressionRecords RecordsOfState(lumora::Handle state) {
  // Loads the saved state into a separate instance and reads the records back from there, so the
  // compressor under test is not touched.
  Scdi scdi;
  lumora::SpatialSettings spatial{};
  lumora::DataRateSettings rate{};
  EXPECT_EQ(scdi.Info(lumora::kSetCompressionInfoSelect, lumora::kSettingsStateInfo, &state), 0);
  EXPECT_EQ(scdi.Info(lumora::kGetCompressionInfoSelect, lumora::kSpatialSettingsInfo, &spatial),
            0);
  EXPECT_EQ(scdi.Info(lumora::kGetCompressionInfoSelect, lumora::kDataRateSettingsInfo, &rate), 0);
  return {spatial.codecType, rate.dataRate};
}

lumora::AtomContainer CompressionContainer(lumora::OSType codecType, std::uint32_t dataRate) {
  Scdi scdi;
  lumora::SpatialSettings spatial{};
  lumora::DataRateSettings rate{};
  // Each record is read before it is written back, so its other fields keep the component's
  // defaults.
  EXPECT_EQ(scdi.Info(lumora::kGetCompressionInfoSelect, lumora::kSpatialSettingsInfo, &spatial),
            0);
  spatial.codecType = codecType;
  EXPECT_EQ(scdi.Info(lumora::kSetCompressionInfoSelect, lumora::kSpatialSettingsInfo, &spatial),
            0);
  EXPECT_EQ(scdi.Info(lumora::kGetCompressionInfoSelect, lumora::kDataRateSettingsInfo, &rate), 0);
  rate.dataRate = dataRate;
  EXPECT_EQ(scdi.Info(lumora::kSetCompressionInfoSelect, lumora::kDataRateSettingsInfo, &rate), 0);
  lumora::AtomContainer container = nullptr;
  EXPECT_EQ(CallInstance(scdi.instance, lumora::kGetCompressionSettingsContainerSelect,
                         {ToWord(&container)}),
            0);
  // The caller owns the container and must dispose of it.
  return container;
}

std::vector<std::uint8_t> HandleBytes(lumora::Handle handle) {
  // A null handle gives an empty vector. Otherwise the bytes are copied, so they can still be
  // compared after the block has changed or gone.
  if (!handle) return {};
  const auto size = std::size_t(host::GetHandleBlockSize(handle));
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(*handle);
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

}  // namespace ocdialog_test
