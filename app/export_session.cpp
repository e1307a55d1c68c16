/*
 * Drives an export component from opening to finished file. ExportSession packs each operation's
 * arguments into a request record and sends it through Call to the instance that Open obtained, so
 * Open must succeed first. ExportProgress hands out a static procedure and its own address as
 * reference value; the signal handler sets gInterrupted, and the next update report answers with a
 * cancel code. OutputFile is prepared before the export, written under its temporary name, then
 * committed; without a commit its destructor deletes the temporary file.
 */
#include "export_session.h"

#include <lumora/component_call.h>
#include <lumora/result_codes.h>
#include <lumora/words.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "file_args.h"
#include "platform_ops.h"

namespace app {
namespace {

namespace fs = std::filesystem;

constexpr lumora::OSType kExporterType = lumora::FourCharCode("spit");
constexpr lumora::OSType kMovieSubtype = lumora::FourCharCode("MooV");
// Settings containers are small; anything far larger is not one.
constexpr std::uintmax_t kLargestSettingsFile = 1 << 20;

// A signal handler gets no object pointer, so the flag is global. Every ExportProgress clears it
// on construction, so two of them must not overlap.
volatile std::sig_atomic_t gInterrupted = 0;

void OnInterrupt(int) {
  gInterrupted = 1;
}

}  // namespace

// ExportSession

ExportSession::~ExportSession() {
  if (instance_) host::CloseComponentInstance(instance_);
}

// Meant for one call per object: the destructor closes only the instance held last.
std::int32_t ExportSession::Open(lumora::OSType manufacturer) {
  const lumora::ComponentDescription want{kExporterType, kMovieSubtype, manufacturer, 0, 0};
  lumora::Component component = host::FindComponentMatching(nullptr, &want);
  if (!component) return lumora::kComponentNotFoundErr;
  return host::OpenComponentInstance(component, &instance_);
}

lumora::ComponentResult ExportSession::Call(std::int16_t selector,
                                            std::initializer_list<lumora::Word> params) {
  // The record has room for eight words, and callers must not pass more. paramSize counts the
  // bytes of the words given, not of the whole array: three words give 3 * sizeof(Word).
  lumora::ComponentRequest<8> request{};
  request.head.what = selector;
  request.head.paramSize = static_cast<std::uint8_t>(params.size() * sizeof(lumora::Word));
  std::size_t n = 0;
  for (lumora::Word w : params) request.params[n++] = w;
  return host::CallComponent(instance_, &request.head);
}

lumora::ComponentResult ExportSession::SetSettings(lumora::AtomContainer settings) {
  return Call(lumora::kMovieExportSetSettingsSelect, {lumora::ToWord(settings)});
}

lumora::ComponentResult ExportSession::GetSettings(lumora::AtomContainer* settings) {
  return Call(lumora::kMovieExportGetSettingsSelect, {lumora::ToWord(settings)});
}

lumora::ComponentResult ExportSession::Validate(lumora::Movie movie, bool* valid) {
  // Starts as 0, so a call that fails without answering reads as "not valid". The result code
  // tells that case from a real refusal.
  lumora::Boolean answer = 0;
  const lumora::ComponentResult r =
      Call(lumora::kMovieExportValidateSelect, {lumora::ToWord(movie), 0, lumora::ToWord(&answer)});
  *valid = answer != 0;
  return r;
}

lumora::ComponentResult ExportSession::SetProgressCallback(lumora::ProcAddress procedure,
                                                           lumora::Word refCon) {
  return Call(lumora::kMovieExportSetProgressProcSelect, {lumora::ToWord(procedure), refCon});
}

lumora::ComponentResult ExportSession::ExportToFile(const lumora::FileSpec& file,
                                                    lumora::Movie movie) {
  // The whole movie is exported: its full duration goes in as the last word.
  const lumora::TimeValue duration = host::GetMovieDurationValue(movie);
  return Call(lumora::kMovieExportToFileSelect,
              {lumora::ToWord(&file), lumora::ToWord(movie), 0, 0, lumora::ToWord(duration)});
}

// ExportProgress

ExportProgress::ExportProgress(std::string label, bool quiet, long cancelAfter)
    : bar_(std::move(label), quiet), cancelAfter_(cancelAfter) {
  // Cleared before the handler is installed; the other way round, a Ctrl-C arriving in between
  // would be lost.
  gInterrupted = 0;
  struct sigaction action {};
  action.sa_handler = &OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND;  // a second Ctrl-C ends the program
  sigaction(SIGINT, &action, &previous_);
}

ExportProgress::~ExportProgress() {
  bar_.Finish();
  // Puts back the action the constructor saved, whether or not SA_RESETHAND has already reset
  // SIGINT to its default.
  sigaction(SIGINT, &previous_, nullptr);
}

bool ExportProgress::Cancelled() const {
  return gInterrupted != 0;
}

// Must be registered together with RefCon(): Report casts that word back to the object, which
// therefore has to outlive the export.
lumora::ProcAddress ExportProgress::Procedure() const {
  return reinterpret_cast<lumora::ProcAddress>(&ExportProgress::Report);
}

lumora::OSErr ExportProgress::Report(lumora::Movie, std::int16_t message, std::int16_t,
                                     lumora::Fixed fraction, lumora::Word refCon) {
  auto* self = reinterpret_cast<ExportProgress*>(refCon);
  constexpr std::int16_t kUpdate = 1;
  constexpr std::int16_t kClose = 2;
  // The test hook goes the way Ctrl-C goes: through the signal handler.
  if (message == kUpdate && self->cancelAfter_ > 0 && ++self->updates_ == self->cancelAfter_)
    std::raise(SIGINT);
  // Tested before the interrupt flag, so a Ctrl-C after the last update does not turn the closing
  // report into a cancellation. Cancelled() still returns true then.
  if (message == kClose) {
    self->bar_.Update(1.0);
    return lumora::kNoErr;
  }
  if (gInterrupted) return lumora::kUserCanceledErr;
  // The fraction is 16.16 fixed point: 0x8000 / 65536.0 is 0.5, half the bar.
  self->bar_.Update(fraction / 65536.0);
  return lumora::kNoErr;
}

// Settings files

std::int32_t ReadSettingsFile(const std::string& path, lumora::AtomContainer* settings) {
  *settings = nullptr;
  std::error_code ec;
  // The size is checked before anything is read, so a huge file is never loaded into memory. Any
  // failure to get a size, not just a missing file, is reported as file not found.
  const std::uintmax_t size = fs::file_size(path, ec);
  if (ec) return lumora::kFileNotFoundErr;
  if (size > kLargestSettingsFile) return lumora::kInvalidAtomContainerErr;
  std::ifstream in(path, std::ios::binary);
  if (!in) return lumora::kPermissionErr;
  const std::vector<char> bytes{std::istreambuf_iterator<char>(in),
                                std::istreambuf_iterator<char>()};
  if (in.bad()) return lumora::kIOErr;
  return host::NewAtomContainerFromBytes(bytes.data(), lumora::BlockSize(bytes.size()), settings);
}

std::int32_t WriteSettingsFile(const std::string& path, lumora::AtomContainer settings) {
  const lumora::BlockSize size = host::GetHandleBlockSize(settings);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return lumora::kPermissionErr;
  out.write(*settings, static_cast<std::streamsize>(size));
  // Closing flushes the buffer, so a full disk may show up only here; the stream is tested
  // afterwards for that reason.
  out.close();
  return out ? lumora::kNoErr : lumora::kIOErr;
}

bool SamePath(const std::string& a, const std::string& b) {
  std::error_code ec;
  // For two existing files the file system decides, so links to one file count as the same.
  // Otherwise the normalized paths are compared.
  if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
  return fs::weakly_canonical(a, ec) == fs::weakly_canonical(b, ec);
}

// OutputFile

OutputFile::OutputFile(std::string finalPath) : finalPath_(std::move(finalPath)) {}

// Covers a failed Commit too, as committed_ is set only after the rename. An empty temporaryPath_
// means Prepare never got as far as choosing a name.
OutputFile::~OutputFile() {
  if (!committed_ && !temporaryPath_.empty()) {
    std::error_code ignored;
    fs::remove(temporaryPath_, ignored);
  }
}

std::int32_t OutputFile::Prepare() {
  lumora::FileSpec finalSpec{};
  // Checks the final path first, so a bad folder or name is reported before the export runs. The
  // spec itself is not used further.
  if (std::int32_t err = FileSpecForPath(finalPath_, &finalSpec)) return err;
  // The name stays within the 255 bytes a file name may have.
  std::string name = fs::path(finalPath_).filename().string();
  // The process id keeps two exports to the same path, running at once, from sharing a temporary
  // file.
  const std::string suffix = ".partial-" + std::to_string(getpid());
  // The 1 is for the leading dot. With process id 1234 the suffix takes 13 bytes, so the name is
  // cut to 241: 1 + 241 + 13 = 255.
  if (name.size() > 255 - 1 - suffix.size()) name.resize(255 - 1 - suffix.size());
  temporaryPath_ = (fs::path(finalPath_).parent_path() / ("." + name + suffix)).string();
  return FileSpecForPath(temporaryPath_, &temporarySpec_);
}

std::int32_t OutputFile::Commit() {
  std::error_code ec;
  // Both names are in one folder, so the rename needs no copying and replaces an existing file in
  // one step.
  fs::rename(temporaryPath_, finalPath_, ec);
  if (ec) return lumora::kIOErr;
  committed_ = true;
  return lumora::kNoErr;
}

}  // namespace app
