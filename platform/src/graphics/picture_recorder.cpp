// The open picture recording: at most one at a time, for the whole platform.
#include "graphics/picture_recorder.h"

#include <lumora/result_codes.h>

#include <optional>

#include "graphics/picture_format.h"
#include "graphics/picture_recording.h"

namespace lumora::platform::graphics {
namespace {

struct Recording {
  PictureWriter writer;
  OSErr error = kNoErr;  // the first failure while recording
};

// The optional doubles as the open flag: it holds a value exactly while a recording is open.
std::optional<Recording>& TheRecording() {
  static std::optional<Recording> recording;
  return recording;
}

}  // namespace

bool RecordingOpen() {
  return TheRecording().has_value();
}

void RecordCompressedImage(const void* description, std::size_t descriptionSize, const void* data,
                           std::size_t dataSize, const Rect* source, const Rect& destination,
                           std::int16_t mode) {
  auto& recording = TheRecording();
  // After the first failure later images are ignored, as the picture will be dropped anyway and
  // the first error must survive.
  if (!recording || recording->error != kNoErr) return;
  // A refusal is reported as a bad description when that is shorter than its 86-byte head, and as
  // kMemFullErr otherwise.
  if (!recording->writer.AddImage(description, descriptionSize, data, dataSize, source, destination,
                                  mode))
    recording->error =
        descriptionSize < kImageDescriptionHeadSize ? kBadImageDescriptionErr : kMemFullErr;
}

OSErr BeginRecording(const Rect& frame) {
  auto& recording = TheRecording();
  if (recording) return kParamErr;
  recording.emplace(Recording{PictureWriter(frame)});
  return kNoErr;
}

// The error is copied out before the reset destroys it. The reset runs on failure too, so a failed
// recording does not block the next one, and the output bytes are then left as they were.
OSErr EndRecording(std::vector<std::uint8_t>* bytes) {
  auto& recording = TheRecording();
  if (!recording) return kParamErr;
  const OSErr error = recording->error;
  if (error == kNoErr) *bytes = recording->writer.Finish();
  recording.reset();
  return error;
}

}  // namespace lumora::platform::graphics
