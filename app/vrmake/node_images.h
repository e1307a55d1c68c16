// Frames of single-node movies: synthetic numbered tiles and views, the
// user's images cut into tiles, hotspot images, shrunk previews.
#pragma once

#include <lumora/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "vrmake/canvas.h"
#include "vrmake/vr_tracks.h"

namespace app::vr {

// A FileSpec for an input file that must exist.
lumora::FileSpec InputFile(const std::string& path);

// A canvas of the size, coloured for index and labelled with it.
std::unique_ptr<Canvas> NumberedImage(int index, int width, int height);

// The (column, row) tiles of tileWidth x tileHeight of an image, row by row.
std::vector<std::unique_ptr<Canvas>> CutTiles(const Canvas& image, int tileWidth, int tileHeight);

std::vector<CompressedImage> CompressAll(const std::vector<std::unique_ptr<Canvas>>& images,
                                         lumora::OSType codec, std::uint32_t quality,
                                         std::int16_t depth = 0);

// Hotspot pictures hold each hotspot's ID as the gray level of its pixels
// (0: no hotspot), losslessly compressed.
inline constexpr lumora::OSType kHotspotCodec = lumora::FourCharCode("rle ");
lumora::RGBColor HotspotColour(std::uint32_t id);

// The hotspots of a single node, IDs 1 .. count, of the types url, undf and
// link (to node 1 itself) in turn; bestPan gives each one's view.
std::vector<HotspotSpec> SampleHotspots(int count, const std::function<float(int)>& bestPan);

}  // namespace app::vr
