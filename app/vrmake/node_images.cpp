/*
 * Supplies the pictures and hotspot entries that single-node movies are built from. Canvases are
 * either drawn from a number or cut from a larger image, then compressed in list order, so
 * position in the result still identifies the tile. Hotspot colours and hotspot entries share the
 * same IDs, which is what ties a pixel to its entry.
 */
#include "vrmake/node_images.h"

#include <lumora/result_codes.h>

#include "platform_ops.h"
#include "vrmake/make_error.h"

namespace app::vr {

lumora::FileSpec InputFile(const std::string& path) {
  lumora::FileSpec spec{};
  const lumora::OSErr err = host::MakeFileSpecFromPath(path.c_str(), &spec);
  Check(err, path);
  return spec;
}

std::unique_ptr<Canvas> NumberedImage(int index, int width, int height) {
  auto c = std::make_unique<Canvas>(width, height);
  const lumora::RGBColor colour = IndexColour(index);
  c->Fill(colour);
  c->Label(std::to_string(index), LabelColourOn(colour));
  return c;
}

// Partial tiles at the right and bottom edges are dropped: a 250-pixel width cut at 100 gives two
// columns. Both tile sizes must be positive, or the loops never advance.
std::vector<std::unique_ptr<Canvas>> CutTiles(const Canvas& image, int tileWidth, int tileHeight) {
  std::vector<std::unique_ptr<Canvas>> tiles;
  for (int top = 0; top + tileHeight <= image.height(); top += tileHeight)
    for (int left = 0; left + tileWidth <= image.width(); left += tileWidth) {
      auto t = std::make_unique<Canvas>(tileWidth, tileHeight);
      t->CopyFrom(image, left, top);
      tiles.push_back(std::move(t));
    }
  return tiles;
}

std::vector<CompressedImage> CompressAll(const std::vector<std::unique_ptr<Canvas>>& images,
                                         lumora::OSType codec, std::uint32_t quality,
                                         std::int16_t depth) {
  std::vector<CompressedImage> out;
  out.reserve(images.size());
  for (const auto& image : images) out.push_back(image->Compress(codec, quality, depth));
  return out;
}

// The ID's low byte fills both halves of each 16-bit channel, so ID 5 becomes 0x0505 and 255
// becomes 0xFFFF. IDs stay distinct only up to 255.
lumora::RGBColor HotspotColour(std::uint32_t id) {
  const std::uint16_t v = std::uint16_t((id & 0xFF) * 0x0101);
  return {v, v, v};
}

std::vector<HotspotSpec> SampleHotspots(int count, const std::function<float(int)>& bestPan) {
  static const lumora::OSType kTypes[] = {kUrlHotspot, kUndefinedHotspot, kLinkHotspot};
  std::vector<HotspotSpec> hotspots;
  for (int i = 1; i <= count; ++i) {
    HotspotSpec h;
    h.id = std::uint32_t(i);
    // IDs 1, 2, 3 take the three types in table order, and ID 4 starts again with the URL type.
    h.info.type = kTypes[(i - 1) % 3];
    h.info.bestPan = bestPan(i);
    if (h.info.type == kUrlHotspot) h.url = "https://example.org/hotspot/" + std::to_string(i);
    if (h.info.type == kLinkHotspot) {
      h.link.toNodeId = 1;
      h.link.toValidFlags = 1 | 4;
      h.link.toPan = h.info.bestPan;
      h.link.toFieldOfView = 60;
    }
    hotspots.push_back(h);
  }
  return hotspots;
}

}  // namespace app::vr
