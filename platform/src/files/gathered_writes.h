// Writes of a data fork gathered into runs within windows of half a
// megabyte, aligned in the file. A movie's samples are written one after
// another in pieces of some tens of kilobytes; the kernel takes the same
// bytes in aligned runs of that size for about two thirds of the time (one
// call and one walk of the page cache per run instead of per piece, and
// whole large pages). The bytes are copied when they are written; the run goes to the
// kernel when a write does not continue it, when it reaches the end of its
// window, and before anything can look at the file (file_refs.h says when).
//
// A run that fills its window is written by a thread of its own while the
// caller goes on gathering into another window (a few per file), so the
// kernel copies one window while the caller reads and fills the next.
// (Windows of a megabyte made a split of a 10-node tour through the
// Flattener about a tenth slower.)
// Everything that writes the run gathered so far (Flush) waits for those
// windows first, so that nothing can see the file before them, and answers
// their failure.
#pragma once

#include <lumora/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace lumora::platform::files {

class GatheredWrites {
 public:
  static constexpr std::size_t kWindow = std::size_t(1) << 19;

  // Pieces this large gain nothing from gathering and are written at once.
  static bool Gathers(std::size_t size) { return size > 0 && size < kWindow / 2; }

  // A window's memory, or null when there is none to spare (the writes then
  // go to the kernel as they come).
  static std::unique_ptr<GatheredWrites> Make();

  // Waits for the windows being written (their descriptor must stay open
  // until then).
  ~GatheredWrites();

  // Takes `size` bytes (Gathers(size)) to be written at `offset` of `fd`.
  // The run gathered so far is written first when these do not continue it,
  // and a run that fills its window goes to be written. The answer is the
  // error of a write of this file's runs that failed since the last answer
  // (their bytes dropped), or 0.
  OSErr Add(int fd, std::int64_t offset, const void* data, std::size_t size);

  // Writes the run gathered so far, after the windows being written; the
  // first failure of any of them is the answer. On failure the bytes are
  // dropped.
  OSErr Flush(int fd);

  struct Shared;

  // Nothing gathered and nothing being written since the last Flush.
  bool Empty() const { return !HasRun() && handedEnd_ == 0; }
  // The file offset just past the bytes gathered or being written (when not
  // Empty): the file is at least this long once they are in it.
  std::int64_t End() const { return std::max(HasRun() ? end_ : 0, handedEnd_); }

 private:
  GatheredWrites() = default;
  // A window for the run after the full one (which goes to be written):
  // a spare one, a new one, or (none to be had) the full one once written
  // here. The error of that write, if any.
  OSErr NextWindow(int fd, std::size_t runStart, std::size_t runSize, std::int64_t at);
  OSErr TakeFailure();
  bool HasRun() const { return end_ != start_; }

  std::unique_ptr<char[]> bytes_;
  std::int64_t window_ = 0;  // file offset of bytes_[0], a multiple of kWindow
  std::int64_t start_ = 0;   // the run is [start_, end_) of the file
  std::int64_t end_ = 0;
  std::int64_t handedEnd_ = 0;  // past the windows handed to be written since the last Flush
  // Shared with the writing thread; null when runs are written here.
  std::shared_ptr<Shared> shared_;
};

}  // namespace lumora::platform::files
