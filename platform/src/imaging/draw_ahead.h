// Tiles drawn ahead. A panorama's preview is drawn tile after tile: the
// picture of a track's sample, then that picture drawn into a rectangle of
// the size the last tiles had. While the caller works through one tile,
// worker threads read the next samples of the track from their file, decode
// them and scale them to the sizes of the last draws. A draw whose image
// bytes, description and size are exactly those of a finished tile takes its
// pixels instead of decoding and scaling again: the same decoder type and the
// same scaler setup on the same bytes give the same pixels, and anything
// else (other bytes, another size, a tile not started yet) is drawn as usual.
// A picture that refers to its sample in a file (imaging/sample_files.h) is
// matched by the file, offset and size, and the file's state as the worker
// read it, so that neither a read nor a comparison of the bytes is needed.
// When a track's last samples are queued and another live movie has those
// samples followed by more in the same file (a tour whose nodes are cut out
// one after the other into movies of their own), the ones that follow are
// drawn ahead too, as many as the track has: the next movie's tiles are
// then ready when its first picture names them.
//
// The workers touch nothing of the platform's state: they read files through
// their own descriptors and decode with decoders of their own, which count no
// fault-hook calls; the draw that takes a tile counts the decode it stands
// for. Everything else runs on the calling thread.
#pragma once

#include <lumora/types.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codecs/image_description.h"
#include "codecs/pixels.h"
#include "imaging/sample_files.h"

namespace lumora::platform::imaging {

// The size an image is drawn from and to, with the libswscale flags.
struct DrawShape {
  int sourceWidth = 0, sourceHeight = 0;
  int width = 0, height = 0;
  int flags = 0;
  bool operator==(const DrawShape&) const = default;
};

// What tells images of one kind apart for drawing ahead: the description
// without its data size, and its extensions.
std::vector<std::uint8_t> DescriptionKey(const codecs::DescriptionInfo& description);

// A draw of a 32-bit image of this description key, so that the next tiles
// of that description are scaled to its size.
void NoteDraw(const std::vector<std::uint8_t>& descriptionKey, const DrawShape& shape);

// After a track's picture was made from sample `number` of `media` (whose
// description, with the picture's data size, is `description`): the samples
// after it that share its description are queued to be drawn ahead.
void DrawAheadAfter(Media media, std::int32_t number, const codecs::DescriptionInfo& description);

// The pixels of an image drawn ahead to exactly this shape from exactly these
// bytes, or null. They stay valid until the next call.
const codecs::Picture* TakeDrawnAhead(const std::vector<std::uint8_t>& descriptionKey,
                                      const std::uint8_t* data, std::size_t size,
                                      const DrawShape& shape);

// The pixels of the tile drawn ahead from exactly this sample of a file, to
// exactly this shape, when the file is the one the picture named and has not
// changed since the tile was read; or null. Valid until the next call.
const codecs::Picture* TakeDrawnAheadSample(const std::vector<std::uint8_t>& descriptionKey,
                                            const SampleLocation& sample, const DrawShape& shape);

// Turns drawing ahead on or off (on by default when the machine has more
// than one processor); off waits for the workers and drops what they made.
// For tests that compare the two ways: `waitForQueued` makes a draw wait for
// its tile even when no worker has begun it, so that every foreseen tile is
// taken, and DrawnAheadCount counts the draws that took one since.
void SetDrawAhead(bool on, bool waitForQueued = false);
std::size_t DrawnAheadCount();

}  // namespace lumora::platform::imaging
