/*
 * Draws into, copies between and compresses 32-bit off-screen images. The constructor locks the
 * pixels and keeps their base address and row length, on which Pixel and thus all the pixel loops
 * depend. Text and image files are drawn by the platform into the same off-screen world, files
 * through an Importer that lives for one call. Compress hands the locked pixels to a codec and
 * returns the description and data as separate byte vectors. Two free functions choose colours for
 * numbered images and for labels on them.
 */
#include "vrmake/canvas.h"

#include <lumora/component_call.h>
#include <lumora/graphics_import.h>
#include <lumora/image_compression.h>
#include <lumora/words.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "platform_ops.h"
#include "vrmake/make_error.h"

namespace app::vr {
namespace {

// Makes a port current for the guard's lifetime.
class PortGuard {
 public:
  // Saves the current port and device before switching, so the destructor can put both back on
  // every way out of the scope, exceptions included.
  explicit PortGuard(lumora::GWorldPtr port) {
    host::GetCurrentGWorld(&port_, &device_);
    host::SetCurrentGWorld(port, nullptr);
  }
  ~PortGuard() { host::SetCurrentGWorld(port_, device_); }
  PortGuard(const PortGuard&) = delete;
  PortGuard& operator=(const PortGuard&) = delete;

 private:
  lumora::GWorldPtr port_ = nullptr;
  lumora::GDHandle device_ = nullptr;
};

// An open graphics importer, closed with the object.
class Importer {
 public:
  explicit Importer(const lumora::FileSpec& file) {
    // The open call takes a pointer to a non-const file spec, so it gets a copy.
    lumora::FileSpec spec = file;
    Check(host::OpenImporterForFile(&spec, &instance_), "open an importer for the image");
  }
  ~Importer() {
    if (instance_) host::CloseComponentInstance(instance_);
  }
  Importer(const Importer&) = delete;
  Importer& operator=(const Importer&) = delete;

  // Packs the parameters into a component request in the order given. The request has room for two
  // words, so params must not hold more. The caller's variables behind pointer parameters must
  // live until the call returns.
  void Request(std::int16_t selector, std::initializer_list<lumora::Word> params,
               const char* what) {
    lumora::ComponentRequest<2> request{};
    request.head.what = selector;
    // The size counts bytes, not parameters.
    request.head.paramSize = std::uint8_t(params.size() * sizeof(lumora::Word));
    std::size_t i = 0;
    for (lumora::Word w : params) request.params[i++] = w;
    Check(std::int32_t(host::CallComponent(instance_, &request.head)), what);
  }

 private:
  lumora::ComponentInstance instance_ = nullptr;
};

// The high byte becomes the first character.
std::string CodeText(lumora::OSType t) {
  std::string s;
  for (int shift = 24; shift >= 0; shift -= 8) s.push_back(char(t >> shift));
  return s;
}

}  // namespace

Canvas::Canvas(int width, int height) : width_(width), height_(height) {
  const std::string size = std::to_string(width) + "x" + std::to_string(height);
  // Checked before the sizes are cast to 16 bits for the rectangle below, where a larger value
  // would wrap.
  if (width <= 0 || height <= 0 || height > 16000)
    throw MakeError(lumora::kParamErr, "image size " + size + " is out of range");
  // Off-screen rows hold at most 16383 bytes: 4095 pixels of 4 bytes.
  if (width > kMaxWidth)
    throw MakeError(lumora::kParamErr, "an image of " + size + " pixels is wider than the " +
                                           std::to_string(kMaxWidth) +
                                           " pixels an off-screen image holds");
  // The order is top, left, bottom, right, so height comes before width.
  const lumora::Rect bounds{0, 0, std::int16_t(height), std::int16_t(width)};
  Check(host::NewOffscreenImage(&world_, 32, &bounds, nullptr, nullptr, 0), "off-screen image");
  pixels_ = host::GetOffscreenPixelMap(world_);
  // The pixels stay locked from here on, because the cached base address holds only while they
  // cannot move.
  host::LockOffscreenPixels(pixels_);
  base_ = reinterpret_cast<std::uint8_t*>(host::GetPixelMapBase(pixels_));
  // Taken from the pixel map and not computed as width x 4, so rows with padding are addressed
  // correctly.
  rowBytes_ = lumora::RowBytesOf(**pixels_);
}

Canvas::~Canvas() {
  if (world_) host::DisposeOffscreen(world_);
}

// Does not check its arguments; callers keep x and y inside the image. With rows of 400 bytes,
// pixel (3, 2) is at 2 x 400 + 3 x 4 = 812.
const std::uint8_t* Canvas::Pixel(int x, int y) const {
  return base_ + std::size_t(y) * std::size_t(rowBytes_) + std::size_t(x) * 4;
}
std::uint8_t* Canvas::Pixel(int x, int y) {
  return base_ + std::size_t(y) * std::size_t(rowBytes_) + std::size_t(x) * 4;
}

void Canvas::Fill(const lumora::RGBColor& colour) {
  FillRect({0, 0, std::int16_t(height_), std::int16_t(width_)}, colour);
}

// The rectangle is clipped to the image first, and its right and bottom edges are exclusive. One
// that lies wholly outside fills nothing.
void Canvas::FillRect(const lumora::Rect& r, const lumora::RGBColor& colour) {
  const int top = std::max<int>(0, r.top), bottom = std::min<int>(height_, r.bottom);
  const int left = std::max<int>(0, r.left), right = std::min<int>(width_, r.right);
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) {
      std::uint8_t* p = Pixel(x, y);
      // A pixel is four bytes: 0xFF, red, green, blue. The 16-bit colour channels keep their upper
      // byte, so 0x8000 becomes 0x80.
      p[0] = 0xFF;
      p[1] = std::uint8_t(colour.red >> 8);
      p[2] = std::uint8_t(colour.green >> 8);
      p[3] = std::uint8_t(colour.blue >> 8);
    }
}

void Canvas::Label(const std::string& text, const lumora::RGBColor& colour) {
  PortGuard port(world_);
  // Glyphs are 6 x 10 pixel cells at scale 1; the size steps by 12 per scale.
  const int n = std::max<int>(1, int(text.size()));
  // The text may take 80% of the width and 60% of the height, with the smaller scale winning. Five
  // letters on 200 x 100 allow 160 / 30 = 5 and 60 / 10 = 6, so the scale is 5 and the text size
  // 60. Counting an empty text as one letter avoids a division by zero.
  const int scale = std::clamp(std::min(width_ * 8 / 10 / (6 * n), height_ * 6 / 10 / 10), 1, 8);
  host::SetTextSize(std::int16_t(scale * 12));
  host::SetTextMode(1);  // glyph pixels only, over what is there
  host::SetTextFace(1);
  host::SetForegroundColor(&colour);
  const int textHeight = 10 * scale;
  // Centres the text vertically; a text taller than the image starts at 0. In the same example the
  // top is (100 - 50) / 2 = 25, and the box ends at 25 + 50 + 5 = 80.
  const std::int16_t top = std::int16_t(std::max(0, (height_ - textHeight) / 2));
  const lumora::Rect box{top, 0, std::int16_t(std::min(height_, top + textHeight + scale)),
                         std::int16_t(width_)};
  host::DrawTextInBox(text.data(), std::int32_t(text.size()), &box, 1);
  // The drawing calls above return nothing that is checked, so a failure is picked up here.
  Check(host::LastDrawingError(), "draw a label");
}

void Canvas::DrawImageFile(const lumora::FileSpec& file) {
  // An empty rectangle stands for the whole image.
  DrawImageFilePart(file, {0, 0, 0, 0});
}

void Canvas::DrawImageFilePart(const lumora::FileSpec& file, const lumora::Rect& source) {
  Importer importer(file);
  // A copy, because the importer writes the natural bounds into it when the given rectangle is
  // empty.
  lumora::Rect part = source;
  if (part.bottom <= part.top || part.right <= part.left)
    importer.Request(lumora::kGetImageNaturalBoundsSelect, {lumora::ToWord(&part)},
                     "read the image size");
  // The part is scaled to cover the whole canvas, so its proportions change when they differ from
  // the canvas's.
  const lumora::Rect dest{0, 0, std::int16_t(height_), std::int16_t(width_)};
  importer.Request(lumora::kSetImporterDestinationSelect,
                   {lumora::ToWord(world_), lumora::ToWord(static_cast<lumora::GDHandle>(nullptr))},
                   "set the destination");
  importer.Request(lumora::kSetImporterBoundsRectSelect, {lumora::ToWord(&dest)},
                   "set the image bounds");
  importer.Request(lumora::kSetImporterSourceRectSelect, {lumora::ToWord(&part)}, "set the source");
  importer.Request(lumora::kSetImporterQualitySelect, {lumora::ToWord(std::uint32_t(0x400))},
                   "set the quality");
  // Takes no parameters: it uses the destination, rectangles and quality set in the importer
  // above, so it must come last.
  importer.Request(lumora::kDrawImportedImageSelect, {}, "draw the image");
}

// Fills the entire canvas, whose own size decides how much of the source is read. With a quarter
// turn that area is height_ wide and width_ high.
void Canvas::CopyFrom(const Canvas& source, int left, int top, bool quarterTurn) {
  for (int y = 0; y < height_; ++y)
    for (int x = 0; x < width_; ++x) {
      // A counterclockwise quarter turn puts the source's right edge on top.
      const int sx = quarterTurn ? left + (height_ - 1 - y) : left + x;
      // On a turned canvas 2 wide and 3 high, with left and top 0, pixel (0, 0) reads source (2,
      // 0) and pixel (1, 2) reads source (0, 1).
      const int sy = quarterTurn ? top + x : top + y;
      // Tested pixel by pixel, so the canvas may already be partly overwritten when this throws.
      if (sx < 0 || sy < 0 || sx >= source.width_ || sy >= source.height_)
        throw MakeError(lumora::kParamErr, "copy outside the source image");
      std::memcpy(Pixel(x, y), source.Pixel(sx, sy), 4);
    }
}

// Copies the whole source with its corner at (left, top). Unlike CopyFrom it drops pixels that
// fall outside the canvas, so negative offsets are allowed.
void Canvas::Paste(const Canvas& source, int left, int top) {
  for (int y = 0; y < source.height_; ++y)
    for (int x = 0; x < source.width_; ++x) {
      const int dx = left + x, dy = top + y;
      if (dx >= 0 && dy >= 0 && dx < width_ && dy < height_)
        std::memcpy(Pixel(dx, dy), source.Pixel(x, y), 4);
    }
}

void Canvas::ShrinkFrom(const Canvas& source) {
  ShrinkFrom(source, {0, 0, std::int16_t(height_), std::int16_t(width_)});
}

// Gives each target pixel the average of the block of source pixels it covers. An empty rectangle
// runs no loop, so w and h are never zero as divisors.
void Canvas::ShrinkFrom(const Canvas& source, const lumora::Rect& dest) {
  const int w = dest.right - dest.left, h = dest.bottom - dest.top;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const int dx = dest.left + x, dy = dest.top + y;
      // Clips to the canvas without changing the scale, which still follows the full rectangle.
      if (dx < 0 || dy < 0 || dx >= width_ || dy >= height_) continue;
      // Shrinking 10 columns to 4, target column 1 covers source columns 2 to 4. The max keeps at
      // least one column when the source is narrower than the target, so n below is never 0.
      const int x0 = x * source.width_ / w, x1 = std::max(x0 + 1, (x + 1) * source.width_ / w);
      const int y0 = y * source.height_ / h, y1 = std::max(y0 + 1, (y + 1) * source.height_ / h);
      unsigned sum[4] = {0, 0, 0, 0};
      for (int sy = y0; sy < y1; ++sy)
        for (int sx = x0; sx < x1; ++sx)
          for (int k = 0; k < 4; ++k) sum[k] += source.Pixel(sx, sy)[k];
      const unsigned n = unsigned((x1 - x0) * (y1 - y0));
      for (int k = 0; k < 4; ++k) Pixel(dx, dy)[k] = std::uint8_t(sum[k] / n);
    }
}

CompressedImage Canvas::Compress(lumora::OSType codec, std::uint32_t quality,
                                 std::int16_t depth) const {
  const lumora::Rect bounds{0, 0, std::int16_t(height_), std::int16_t(width_)};
  std::int32_t maxSize = 0;
  // Asks for the largest size the result can have, since the buffer must be allocated before
  // compressing.
  Check(host::MaxCompressedSizeFor(pixels_, &bounds, depth, quality, codec, nullptr, &maxSize),
        "compress an image with codec '" + CodeText(codec) + "'");
  lumora::Ptr data = host::AllocBlock(maxSize > 0 ? maxSize : 1);
  if (!data) throw MakeError(lumora::kMemFullErr, "compressed image buffer");
  lumora::Handle description = host::NewHandleBlock(lumora::kImageDescriptionSize);
  // These blocks have no owning object, so the data is freed by hand before throwing.
  if (!description) {
    host::FreeBlock(data);
    throw MakeError(lumora::kMemFullErr, "image description");
  }
  // The error is kept and checked only after both blocks have been released.
  const lumora::OSErr err =
      host::CompressImageInto(pixels_, &bounds, depth, quality, codec, nullptr, nullptr, 0, 0,
                              nullptr, nullptr, description, data);
  CompressedImage image;
  if (err == 0) {
    const auto descSize = std::size_t(host::GetHandleBlockSize(description));
    // The whole handle is copied, as a description can be longer than the fixed structure read
    // below.
    image.description.assign(reinterpret_cast<std::uint8_t*>(*description),
                             reinterpret_cast<std::uint8_t*>(*description) + descSize);
    lumora::ImageDescription head{};
    std::memcpy(&head, *description, sizeof head);
    // The actual data size comes from the description; limiting it to maxSize keeps the copy
    // inside the buffer.
    const auto n = std::size_t(std::clamp<std::int32_t>(head.dataSize, 0, maxSize));
    image.data.assign(reinterpret_cast<std::uint8_t*>(data),
                      reinterpret_cast<std::uint8_t*>(data) + n);
  }
  host::DisposeHandleBlock(description);
  host::FreeBlock(data);
  Check(err, "compress an image with codec '" + CodeText(codec) + "'");
  return image;
}

// Opens the file only to ask for its bounds. Width and height are differences of edges, so bounds
// that do not start at 0 work too.
void ImageFileSize(const lumora::FileSpec& file, int* width, int* height) {
  Importer importer(file);
  lumora::Rect natural{};
  importer.Request(lumora::kGetImageNaturalBoundsSelect, {lumora::ToWord(&natural)},
                   "read the image size");
  *width = natural.right - natural.left;
  *height = natural.bottom - natural.top;
}

lumora::RGBColor IndexColour(int i) {
  // Hues a golden angle apart, at full saturation and a middle value.
  const double h = std::fmod(i * 137.50776, 360.0) / 60.0;
  // c is the strongest channel, x the middle one, and m is added to all three, so values run from
  // 0.1 to 0.95.
  const double c = 0.85, x = c * (1 - std::fabs(std::fmod(h, 2.0) - 1)), m = 0.1;
  double r = 0, g = 0, b = 0;
  // The whole part of h picks one of six hue sectors. Index 1 gives h = 2.29, so case 2: green
  // 0.85 and blue about 0.25 before m is added.
  switch (int(h)) {
    case 0:
      r = c, g = x;
      break;
    case 1:
      r = x, g = c;
      break;
    case 2:
      g = c, b = x;
      break;
    case 3:
      g = x, b = c;
      break;
    case 4:
      r = x, b = c;
      break;
    default:
      r = c, b = x;
      break;
  }
  auto channel = [m](double v) { return std::uint16_t((v + m) * 65535.0); };
  return {channel(r), channel(g), channel(b)};
}

lumora::RGBColor LabelColourOn(const lumora::RGBColor& background) {
  // Weighted brightness on the 16-bit scale, split at the middle: full green gives about 38469 and
  // gets black text, full red about 19595 and gets white.
  const double luma = 0.299 * background.red + 0.587 * background.green + 0.114 * background.blue;
  return luma > 32768 ? lumora::RGBColor{0, 0, 0} : lumora::RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
}

}  // namespace app::vr
