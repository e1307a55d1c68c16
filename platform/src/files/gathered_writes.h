// Writes of a data fork gathered into runs within windows of a megabyte,
// aligned in the file. A movie's samples are written one after another in
// pieces of some tens of kilobytes; the kernel takes the same bytes in
// aligned megabyte runs for about two thirds of the time (one call and one
// walk of the page cache per run instead of per piece, and whole large
// pages). The bytes are copied when they are written (those that end a
// window go with the run from where they are); the run goes to the kernel
// when a write does not continue it, when it reaches the end of its window,
// and before anything can look at the file (file_refs.h says when).
#pragma once

#include <lumora/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace lumora::platform::files {

class GatheredWrites {
 public:
  static constexpr std::size_t kWindow = std::size_t(1) << 20;

  // Pieces this large gain nothing from gathering and are written at once.
  static bool Gathers(std::size_t size) { return size > 0 && size < kWindow / 2; }

  // A window's memory, or null when there is none to spare (the writes then
  // go to the kernel as they come).
  static std::unique_ptr<GatheredWrites> Make();

  // Takes `size` bytes (Gathers(size)) to be written at `offset` of `fd`.
  // The run gathered so far is written first when these do not continue it,
  // and a run that fills its window is written at once; the error of such a
  // write, with the run's bytes dropped, is the answer.
  OSErr Add(int fd, std::int64_t offset, const void* data, std::size_t size);

  // Writes the run gathered so far. On failure its bytes are dropped.
  OSErr Flush(int fd);

  bool Empty() const { return end_ == start_; }
  // The file offset just past the gathered bytes (when not Empty).
  std::int64_t End() const { return end_; }

 private:
  GatheredWrites() = default;

  std::unique_ptr<char[]> bytes_;
  std::int64_t window_ = 0;  // file offset of bytes_[0], a multiple of kWindow
  std::int64_t start_ = 0;   // the run is [start_, end_) of the file
  std::int64_t end_ = 0;
};

}  // namespace lumora::platform::files
