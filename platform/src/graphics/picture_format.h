// The byte form of a recorded picture, as it lies in a PicHandle and in any
// file it is stored in. All numbers are big-endian.
//
//   offset  size  field
//        0     4  magic 'LPIC'
//        4     2  version, 1
//        6     2  reserved, 0
//        8     8  frame: top, left, bottom, right (i16 each)
//       16     4  total size of the picture in bytes (header included)
//       20     4  item count
//       24        the items, one after the other:
//                   u32 item type, u32 payload size, payload
//
// Item 'cimg', a compressed image drawn into the picture:
//   destination rectangle (8 bytes, frame coordinates)
//   source rectangle (8 bytes, image coordinates; meaningful when flags bit 0)
//   u16 flags (bit 0: a source rectangle was given)
//   i16 transfer mode
//   u32 description size D (86 .. kMaxDescriptionSize)
//   D bytes: the image description, its 86-byte head with every field
//            big-endian, anything after the head kept as it was
//   u32 data size N
//   N bytes: the compressed data
//
// Item 'sref', a compressed image that is a sample in a file, read from there
// when drawn (the picture of a track's sample refers to it this way):
//   destination rectangle (8 bytes, frame coordinates)
//   i16 transfer mode, u16 reserved 0
//   u32 description size D (86 .. kMaxDescriptionSize)
//   D bytes: the image description as in 'cimg', its data size that of the
//            sample
//   u64 device, u64 inode: the file the path named when the picture was made
//   u64 offset of the sample in the file
//   u32 path length L (1 .. kMaxSamplePathSize), L bytes: the file's path
//
// Items of other types are skipped when drawing, so later versions can add
// kinds of items that older readers pass over. Every size is checked against
// the item and the picture before anything is drawn.
#pragma once

#include <lumora/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "imaging/sample_files.h"

namespace lumora::platform::graphics {

inline constexpr OSType kPictureMagic = FourCharCode("LPIC");
inline constexpr std::uint16_t kPictureVersion = 1;
inline constexpr OSType kCompressedImageItem = FourCharCode("cimg");
inline constexpr OSType kSampleImageItem = FourCharCode("sref");
inline constexpr std::size_t kMaxSamplePathSize = 4096;
inline constexpr std::size_t kPictureHeaderSize = 24;
inline constexpr std::size_t kImageDescriptionHeadSize = 86;
inline constexpr std::size_t kMaxDescriptionSize = 1u << 20;
inline constexpr std::size_t kMaxPictureSize = 0x7FFFFFFF;

struct PictureImage {
  Rect destination{};
  bool hasSource = false;
  Rect source{};
  std::int16_t mode = 0;
  std::vector<std::uint8_t> description;  // host order, as DecompressImageInto takes it
  const std::uint8_t* data = nullptr;     // into the picture's bytes; null for a sample
  std::size_t dataSize = 0;
  std::optional<imaging::SampleLocation> sample;  // where the data is, for an 'sref' item
};

struct ParsedPicture {
  Rect frame{};
  std::vector<PictureImage> images;
};

// The bytes an image item takes in a picture, its 8-byte item head included.
std::size_t ImageItemSize(std::size_t descriptionSize, std::size_t dataSize);

// True when an image can be stored as an item: a description in host order
// of 86 .. kMaxDescriptionSize bytes whose size field says so, and data
// (given when not empty) that keeps the item within kMaxPictureSize.
bool IsStorableImage(const void* description, std::size_t descriptionSize, const void* data,
                     std::size_t dataSize);

// Writers of the picture bytes in place, for a caller that fills a block of
// the whole size at once: the 24-byte header, and an image item up to its
// data, whose start comes back so that the data can be put (or read) there.
void WritePictureHeader(std::uint8_t* out, const Rect& frame, std::uint32_t totalSize,
                        std::uint32_t count);
std::uint8_t* WriteImageItemHead(std::uint8_t* out, const void* description,
                                 std::size_t descriptionSize, std::size_t dataSize,
                                 const Rect* source, const Rect& destination, std::int16_t mode);

// The bytes a sample image item takes, its 8-byte item head included, and
// its writer (the whole item). Storable when IsStorableImage says so of the
// description and the sample's data size and the path is 1 ..
// kMaxSamplePathSize bytes.
std::size_t SampleItemSize(std::size_t descriptionSize, std::size_t pathSize);
bool IsStorableSample(const void* description, std::size_t descriptionSize,
                      const imaging::SampleLocation& sample);
std::uint8_t* WriteSampleItem(std::uint8_t* out, const void* description,
                              std::size_t descriptionSize, const imaging::SampleLocation& sample,
                              const Rect& destination, std::int16_t mode);

// Builds picture bytes from a frame and the items already encoded.
class PictureWriter {
 public:
  explicit PictureWriter(const Rect& frame) : frame_(frame) {}
  // False when the picture would grow beyond kMaxPictureSize or memory ran out.
  bool AddImage(const void* description, std::size_t descriptionSize, const void* data,
                std::size_t dataSize, const Rect* source, const Rect& destination,
                std::int16_t mode);
  std::vector<std::uint8_t> Finish() const;

 private:
  Rect frame_;
  std::vector<std::uint8_t> items_;
  std::uint32_t count_ = 0;
};

// Parses and checks picture bytes; 0 or kBadPictureErr. The parsed images
// point into `bytes`, which must outlive them.
OSErr ParsePicture(const std::uint8_t* bytes, std::size_t size, ParsedPicture* out);

// Converts the 86-byte head of an image description between host order and
// big-endian (the same swap both ways on a little-endian host).
void SwapImageDescriptionHead(std::uint8_t* head);

}  // namespace lumora::platform::graphics
