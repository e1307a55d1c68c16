// Graphics importers (component type 'grip'): what they are registered as,
// and their requests with the parameters of each, in order. The parameters
// are words in declaration order, as for every component request; the
// instance itself is not one of them.
#pragma once

#include <lumora/types.h>

#include <cstdint>

namespace lumora {

inline constexpr OSType kGraphicsImporterType = FourCharCode("grip");
// Manufacturer of the platform's own importers.
inline constexpr OSType kPlatformImporterManufacturer = FourCharCode("lmra");
// Component flag: the subtype is a file-name extension (four characters,
// padded with blanks, lower case) instead of a file type.
inline constexpr std::uint32_t kImporterIdentifiesByExtension = 0x1000;

// File types the platform's importers are registered for.
inline constexpr OSType kJpegFileType = FourCharCode("JPEG");
inline constexpr OSType kPngFileType = FourCharCode("PNGf");
inline constexpr OSType kBmpFileType = FourCharCode("BMPf");
inline constexpr OSType kTiffFileType = FourCharCode("TIFF");
inline constexpr OSType kGifFileType = FourCharCode("GIFf");

// Requests. Results are 0 or a result code.
//
// (const FileSpec* file): the file the importer reads. OpenImporterForFile
// sends it; the file is checked to be of the importer's format.
inline constexpr std::int16_t kSetImporterDataFileSelect = 0x0001;
// (Rect* out bounds): the image's own size, (0, 0, height, width).
inline constexpr std::int16_t kGetImageNaturalBoundsSelect = 0x0002;
// (GWorldPtr port, GDHandle device): where DrawImportedImage draws; a null
// port means the current port at the time of drawing (the default).
inline constexpr std::int16_t kSetImporterDestinationSelect = 0x0003;
// (GWorldPtr* out port, GDHandle* out device)
inline constexpr std::int16_t kGetImporterDestinationSelect = 0x0004;
// (const Rect* bounds): the rectangle of the destination the image (its
// source rectangle) is scaled into; the natural bounds by default.
inline constexpr std::int16_t kSetImporterBoundsRectSelect = 0x0005;
// (Rect* out bounds)
inline constexpr std::int16_t kGetImporterBoundsRectSelect = 0x0006;
// (const Rect* source): the part of the image drawn, in image coordinates;
// the natural bounds by default. It must lie inside the natural bounds.
inline constexpr std::int16_t kSetImporterSourceRectSelect = 0x0007;
// (Rect* out source)
inline constexpr std::int16_t kGetImporterSourceRectSelect = 0x0008;
// (std::uint32_t quality 0 .. 0x400): chooses the scaling filter, from
// fast bilinear (below 0x200) through bilinear to bicubic (0x300 and up).
inline constexpr std::int16_t kSetImporterQualitySelect = 0x0009;
// (std::uint32_t* out quality)
inline constexpr std::int16_t kGetImporterQualitySelect = 0x000A;
// (std::int32_t mode, const RGBColor* operation colour or null): the
// transfer mode; the importers copy (0) and dither-copy (0x40) alike.
inline constexpr std::int16_t kSetImporterGraphicsModeSelect = 0x000B;
// (): decodes and draws the source rectangle of the image scaled into the
// bounds rectangle of the destination, clipped to its port and clip region.
// Empty rectangles give kEmptyRectErr; a damaged file kCodecBadDataErr.
inline constexpr std::int16_t kDrawImportedImageSelect = 0x000C;
// (Boolean* out valid): whether the file holds an image of this format.
inline constexpr std::int16_t kValidateImporterFileSelect = 0x000D;

}  // namespace lumora
