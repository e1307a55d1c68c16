// ImageImporter: draws a picture file into the current off-screen port
// through the host's graphics importer for the file's format. Host failures
// are thrown as ResultCode.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace vrx::model {

class ImageImporter {
 public:
  // Opens the importer for the file; throws when no importer reads it.
  explicit ImageImporter(const lumora::FileSpec& file);
  // Closes the importer.
  virtual ~ImageImporter();
  ImageImporter(const ImageImporter&) = delete;
  ImageImporter& operator=(const ImageImporter&) = delete;

  // The picture's own size: (0, 0, height, width).
  void GetNaturalBounds(lumora::Rect& bounds);
  // Draws the source part of the picture scaled into the destination
  // rectangle of the current port; quality 0 .. 0x400 picks the filter. The
  // first failing step is thrown and no later one runs.
  void Draw(const lumora::Rect& sourceRectangle, const lumora::Rect& destinationRectangle,
            std::uint32_t quality);

  lumora::ComponentInstance importer = nullptr;
  lumora::FileSpec imageSpec;
};

}  // namespace vrx::model
