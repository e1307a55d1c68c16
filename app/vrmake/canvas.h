// A 32-bit off-screen image to draw tiles and views in: filled with a
// colour, labelled in large digits, drawn from an image file, copied from
// part of another canvas (turned a quarter turn when asked), and compressed
// into one still image.
#pragma once

#include <lumora/imaging_types.h>
#include <lumora/types.h>

#include <cstdint>
#include <string>

#include "vrmake/be_bytes.h"

namespace app::vr {

// One compressed image: its data and its image description (in-memory form).
struct CompressedImage {
  Bytes data;
  Bytes description;
};

class Canvas {
 public:
  static constexpr int kMaxWidth = 4095;

  Canvas(int width, int height);
  ~Canvas();
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }

  void Fill(const lumora::RGBColor& colour);
  // Draws text centred in the canvas, as large as fits (up to 8 times the
  // platform font), in the colour that stands out against the background.
  void Label(const std::string& text, const lumora::RGBColor& colour);
  // Draws the whole image of a file scaled onto the canvas.
  void DrawImageFile(const lumora::FileSpec& file);
  // Draws the source part (image coordinates) of a file's image scaled onto
  // the canvas.
  void DrawImageFilePart(const lumora::FileSpec& file, const lumora::Rect& source);
  // Copies the (left, top, width(), height()) part of source; with
  // quarterTurn the source region is source.height x source.width in size
  // and turned a quarter turn counterclockwise onto this canvas first.
  void CopyFrom(const Canvas& source, int left, int top, bool quarterTurn = false);
  // Puts all of source at (left, top) of this canvas.
  void Paste(const Canvas& source, int left, int top);
  // Draws all of source shrunk onto this canvas (each pixel the mean of the
  // source pixels it covers).
  void ShrinkFrom(const Canvas& source);
  // The same onto the dest part of this canvas.
  void ShrinkFrom(const Canvas& source, const lumora::Rect& dest);
  // Sets a rectangle to one colour, directly in the pixels.
  void FillRect(const lumora::Rect& r, const lumora::RGBColor& colour);

  CompressedImage Compress(lumora::OSType codec, std::uint32_t quality,
                           std::int16_t depth = 0) const;

  // ARGB bytes of pixel (x, y).
  const std::uint8_t* Pixel(int x, int y) const;
  std::uint8_t* Pixel(int x, int y);

 private:
  int width_, height_;
  lumora::GWorldPtr world_ = nullptr;
  lumora::PixMapHandle pixels_ = nullptr;
  std::uint8_t* base_ = nullptr;
  int rowBytes_ = 0;
};

// The size of an image file's natural bounds.
void ImageFileSize(const lumora::FileSpec& file, int* width, int* height);

// A colour for index i, distinct from its neighbours, and its label colour.
lumora::RGBColor IndexColour(int i);
lumora::RGBColor LabelColourOn(const lumora::RGBColor& background);

}  // namespace app::vr
