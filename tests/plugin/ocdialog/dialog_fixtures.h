// Helpers of the Object Compressor dialog tests: an instance whose
// RunSettingsDialog runs on scripted events, a shared object movie made by
// `vrexport make object`, and readers of the dialog's text rendering.
#pragma once

#include <gtest/gtest.h>
#include <lumora/image_compression.h>
#include <lumora/types.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "objectcompressor/object_compressor_globals.h"

namespace ocdialog_test {

// An open Object Compressor instance ('spit', 'MooV', 'vrob').
class Compressor {
 public:
  Compressor();
  ~Compressor();
  Compressor(const Compressor&) = delete;
  Compressor& operator=(const Compressor&) = delete;

  lumora::ComponentResult Call(std::int16_t selector, std::initializer_list<lumora::Word> params);
  vrx::objectcompressor::ObjectCompressorGlobals& Storage();

  lumora::ComponentInstance instance = nullptr;
};

// What one RunSettingsDialog request gave.
struct DialogRun {
  lumora::ComponentResult result = 1;
  int cancelled = -1;
  std::string transcript;  // the "snapshot" steps' renderings
  std::int32_t beeps = 0;  // beeps sounded while it ran
  int eventsLeft = 0;      // script events it did not take
};

// Sets `script` as the dialog events (it must parse), runs the dialog with
// `movie` through a component call and collects what the script recorded.
DialogRun RunDialog(Compressor& compressor, lumora::Movie movie, const std::string& script,
                    lumora::Track onlyThisTrack = nullptr);

// Steps that erase the edit text's characters (more than it holds).
std::string EraseText();

// A movie file opened read-only, disposed with the object.
class OpenMovie {
 public:
  explicit OpenMovie(const std::string& path);
  ~OpenMovie();
  OpenMovie(const OpenMovie&) = delete;
  OpenMovie& operator=(const OpenMovie&) = delete;
  lumora::Movie movie = nullptr;

 private:
  std::int16_t ref_ = 0;
};

// One object movie of 6 x 2 views for the whole test program, with what
// ffprobe reads from it: the bytes of all its packets and the image
// track's time scale and duration.
struct ObjectMovieFile {
  std::string path;
  std::int64_t mediaBytes = 0;
  std::int32_t imageTimeScale = 0;
  std::int32_t imageDuration = 0;
};
const ObjectMovieFile& SharedObjectMovie();

// The snapshots of a transcript, in order.
std::vector<std::string> Snapshots(const std::string& transcript);
// Item N's line of a snapshot ("  N kind ... "text""), empty when missing.
std::string ItemLine(const std::string& snapshot, int item);
// The quoted text at the end of item N's line.
std::string ItemText(const std::string& snapshot, int item);
// The rows of the snapshot's cell grid (without the frame).
std::vector<std::string> GridRows(const std::string& snapshot);
// The cells of the grid that the rectangle (in pixels) covers, row by row.
std::string CellsOf(const std::string& snapshot, const lumora::Rect& rect);

// The standard compression settings that `state` holds (copies of fields
// of the packed records).
struct CompressionRecords {
  lumora::OSType codecType = 0;
  std::uint32_t dataRate = 0;
};
CompressionRecords RecordsOfState(lumora::Handle state);
// A settings container of the standard compression component: its defaults
// with these changes.
lumora::AtomContainer CompressionContainer(lumora::OSType codecType, std::uint32_t dataRate);

std::vector<std::uint8_t> HandleBytes(lumora::Handle handle);

}  // namespace ocdialog_test
