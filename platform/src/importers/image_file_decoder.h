// Whole-file image decoding for the graphics importers: recognising the five
// formats by their first bytes, decoding a file with libavcodec (each format's
// decoder takes the whole file as one packet) and scaling a part of the image
// to ARGB pixels with libswscale.
#pragma once

#include <lumora/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct AVFrame;

namespace lumora::platform::importers {

enum class ImageFormat { kJpeg, kPng, kBmp, kTiff, kGif };

struct FormatInfo {
  ImageFormat format;
  OSType fileType;
  const char* name;
  std::vector<const char*> extensions;  // lower case, at most four characters
};

const std::vector<FormatInfo>& AllFormats();
const FormatInfo& InfoOf(ImageFormat format);

// The format whose signature the bytes start with.
std::optional<ImageFormat> SniffFormat(const std::uint8_t* head, std::size_t size);

// Reads up to `count` bytes from the start of a file; kFileNotFoundErr or
// kIOErr on failure.
OSErr ReadFileHead(const std::string& path, std::size_t count, std::vector<std::uint8_t>* out);

class DecodedImage {
 public:
  ~DecodedImage();
  int width() const;
  int height() const;

  // Scales `source` (inside the natural bounds) to width x height ARGB
  // pixels, rows of width * 4 bytes. `swsFlags` picks the filter.
  OSErr Scale(const Rect& source, int width, int height, int swsFlags,
              std::vector<std::uint8_t>* argb);

 private:
  friend OSErr DecodeImageFile(const std::string&, ImageFormat, std::unique_ptr<DecodedImage>*);
  OSErr ConvertWhole();
  AVFrame* frame_ = nullptr;
  std::vector<std::uint8_t> wholeArgb_;  // the image at its own size, made on demand
};

// Decodes the first image of a file of the given format. Files that do not
// decode give kCodecBadDataErr; images larger than a rectangle can hold give
// kCodecSizeErr.
OSErr DecodeImageFile(const std::string& path, ImageFormat format,
                      std::unique_ptr<DecodedImage>* out);

}  // namespace lumora::platform::importers
