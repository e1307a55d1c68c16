// What every export command shares: an export component found, opened and
// called with request records the way the host's export user interface
// does it; the progress procedure with its bar and Ctrl-C; settings files;
// and the output file, written under a temporary name beside its final one
// so that a failed export never costs a file that was there before.
#pragma once

#include <lumora/types.h>

#include <csignal>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "progress_bar.h"

namespace app {

// An export component instance ('spit', 'MooV', manufacturer), closed at
// the end of the session.
class ExportSession {
 public:
  ExportSession() = default;
  ~ExportSession();
  ExportSession(const ExportSession&) = delete;
  ExportSession& operator=(const ExportSession&) = delete;

  // 0; kComponentNotFoundErr when no such component is registered; or the
  // open request's result.
  std::int32_t Open(lumora::OSType manufacturer);

  lumora::ComponentResult SetSettings(lumora::AtomContainer settings);
  // The container is the caller's.
  lumora::ComponentResult GetSettings(lumora::AtomContainer* settings);
  lumora::ComponentResult Validate(lumora::Movie movie, bool* valid);
  lumora::ComponentResult SetProgressCallback(lumora::ProcAddress procedure, lumora::Word refCon);
  lumora::ComponentResult ExportToFile(const lumora::FileSpec& file, lumora::Movie movie);

 private:
  lumora::ComponentResult Call(std::int16_t selector, std::initializer_list<lumora::Word> params);

  lumora::ComponentInstance instance_ = nullptr;
};

// The progress procedure of one export. It draws the bar and answers
// "cancelled" (-128) once Ctrl-C was pressed. With cancelAfter N > 0 (for
// tests) it raises SIGINT itself at the N-th update, as a person pressing
// Ctrl-C would. Ctrl-C is caught only while it lives; a second one ends the
// program the usual way.
class ExportProgress {
 public:
  ExportProgress(std::string label, bool quiet, long cancelAfter);
  ~ExportProgress();
  ExportProgress(const ExportProgress&) = delete;
  ExportProgress& operator=(const ExportProgress&) = delete;

  lumora::ProcAddress Procedure() const;
  lumora::Word RefCon() { return reinterpret_cast<lumora::Word>(this); }
  // True when Ctrl-C was pressed while it lived: the procedure stopped the
  // export, or a question the export asked (a file chooser) was cancelled.
  bool Cancelled() const;
  void Finish() { bar_.Finish(); }

 private:
  static lumora::OSErr Report(lumora::Movie movie, std::int16_t message, std::int16_t operation,
                              lumora::Fixed fraction, lumora::Word refCon);

  ProgressBar bar_;
  long cancelAfter_;
  long updates_ = 0;
  struct sigaction previous_ {};
};

// Settings files hold the bytes of the atom container GetSettings returned.
// Reading gives a new container (the caller's), or a result code: no such
// file, or not a valid atom container.
std::int32_t ReadSettingsFile(const std::string& path, lumora::AtomContainer* settings);
std::int32_t WriteSettingsFile(const std::string& path, lumora::AtomContainer settings);

// True when both paths name the same file, whether it exists or not.
bool SamePath(const std::string& a, const std::string& b);

// The file an export writes: a temporary name in the folder of the final
// path, renamed to it by Commit. The temporary file is removed when the
// export did not commit it.
class OutputFile {
 public:
  explicit OutputFile(std::string finalPath);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // 0, or the platform's code for a folder that does not exist or a bad name.
  std::int32_t Prepare();
  const lumora::FileSpec& Spec() const { return temporarySpec_; }
  // Moves the written file to its final path; 0 or an I/O error.
  std::int32_t Commit();

 private:
  std::string finalPath_;
  std::string temporaryPath_;
  lumora::FileSpec temporarySpec_{};
  bool committed_ = false;
};

}  // namespace app
