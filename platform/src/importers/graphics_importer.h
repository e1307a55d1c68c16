// One open graphics importer: the file it reads, its destination, bounds and
// source rectangles and quality, and the decoded image once needed.
#pragma once

#include <lumora/component_call.h>
#include <lumora/types.h>

#include <memory>
#include <optional>
#include <string>

#include "importers/image_file_decoder.h"

namespace lumora::platform::importers {

class GraphicsImporter {
 public:
  explicit GraphicsImporter(ImageFormat format) : format_(format) {}

  OSErr SetDataFile(const FileSpec* file);
  OSErr Validate(Boolean* valid);
  OSErr GetNaturalBounds(Rect* bounds);
  OSErr SetDestination(GWorldPtr port, GDHandle device);
  OSErr GetDestination(GWorldPtr* port, GDHandle* device) const;
  OSErr SetBoundsRect(const Rect* bounds);
  OSErr GetBoundsRect(Rect* bounds);
  OSErr SetSourceRect(const Rect* source);
  OSErr GetSourceRect(Rect* source);
  OSErr SetQuality(std::uint32_t quality);
  OSErr GetQuality(std::uint32_t* quality) const;
  OSErr SetGraphicsMode(std::int32_t mode);
  OSErr Draw();

 private:
  OSErr EnsureDecoded();

  ImageFormat format_;
  std::optional<std::string> path_;
  std::unique_ptr<DecodedImage> image_;
  OSErr decodeError_ = 0;
  GWorldPtr port_ = nullptr;
  GDHandle device_ = nullptr;
  std::optional<Rect> bounds_;
  std::optional<Rect> source_;
  std::uint32_t quality_ = 0x200;
  std::int32_t mode_ = 0;
};

// The component entry of the importers of one format.
ComponentResult ImporterEntry(ImageFormat format, ComponentParameters* params, Word storage);

}  // namespace lumora::platform::importers
