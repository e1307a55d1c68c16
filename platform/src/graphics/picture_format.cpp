/*
 * Writes and parses pictures: a big-endian header followed by items, each with a type and a
 * payload size. An image item carries its pixel data, while a sample item records where the data
 * lies in a file. Descriptions are in host order in memory and have their heads swapped on the way
 * in and out. The free writers check no space, so callers test storability and reserve the
 * computed size first; PictureWriter does this for image items and adds the header in Finish.
 * ParsePicture accepts a picture only if its sizes add up exactly.
 */
#include "graphics/picture_format.h"

#include <lumora/result_codes.h>

#include <bit>
#include <cstring>
#include <new>

namespace lumora::platform::graphics {
namespace {

// SwapImageDescriptionHead reverses bytes unconditionally, which converts to and from big-endian
// only on a little-endian host.
static_assert(std::endian::native == std::endian::little, "the host order is little-endian");

// Big-endian writers over a cursor into a block of the right size.
void PutU16(std::uint8_t*& out, std::uint16_t v) {
  out[0] = static_cast<std::uint8_t>(v >> 8);
  out[1] = static_cast<std::uint8_t>(v);
  // The cursor is a reference, so each call moves the caller's position and fields must be written
  // in file order.
  out += 2;
}
void PutU32(std::uint8_t*& out, std::uint32_t v) {
  PutU16(out, static_cast<std::uint16_t>(v >> 16));
  PutU16(out, static_cast<std::uint16_t>(v));
}
void PutU64(std::uint8_t*& out, std::uint64_t v) {
  PutU32(out, static_cast<std::uint32_t>(v >> 32));
  PutU32(out, static_cast<std::uint32_t>(v));
}
void PutRect(std::uint8_t*& out, const Rect& r) {
  // Negative coordinates keep their bit pattern: -1 is written as 0xFFFF, and Reader::RectField
  // casts it back to -1.
  PutU16(out, static_cast<std::uint16_t>(r.top));
  PutU16(out, static_cast<std::uint16_t>(r.left));
  PutU16(out, static_cast<std::uint16_t>(r.bottom));
  PutU16(out, static_cast<std::uint16_t>(r.right));
}

// An image item's payload before its description: two rectangles, flags,
// mode and the description's size.
constexpr std::size_t kImageItemFixedSize = 8 + 8 + 2 + 2 + 4;
// A sample item's: the rectangle, mode, reserved and the description's
// size; after the description, device, inode, offset and the path's size.
constexpr std::size_t kSampleItemFixedSize = 8 + 2 + 2 + 4;
constexpr std::size_t kSampleItemTailSize = 8 + 8 + 8 + 4;

// Bounded big-endian reading: every read checks the bytes left.
class Reader {
 public:
  // Keeps a pointer to the caller's bytes without copying them, so they must outlive the reader.
  Reader(const std::uint8_t* p, std::size_t n) : p_(p), left_(n) {}
  bool U16(std::uint16_t* v) {
    if (left_ < 2) return false;
    *v = static_cast<std::uint16_t>((p_[0] << 8) | p_[1]);
    Skip(2);
    return true;
  }
  bool U32(std::uint32_t* v) {
    std::uint16_t hi, lo;
    // Checking all four bytes first means a short read consumes nothing. RectField has no such
    // check and may use up some fields before it fails, so its callers give up on failure.
    if (left_ < 4 || !U16(&hi) || !U16(&lo)) return false;
    *v = (std::uint32_t(hi) << 16) | lo;
    return true;
  }
  bool U64(std::uint64_t* v) {
    std::uint32_t hi, lo;
    if (left_ < 8 || !U32(&hi) || !U32(&lo)) return false;
    *v = (std::uint64_t(hi) << 32) | lo;
    return true;
  }
  bool RectField(Rect* r) {
    std::uint16_t f[4];
    for (auto& v : f)
      if (!U16(&v)) return false;
    *r = Rect{static_cast<std::int16_t>(f[0]), static_cast<std::int16_t>(f[1]),
              static_cast<std::int16_t>(f[2]), static_cast<std::int16_t>(f[3])};
    return true;
  }
  // Returns a pointer into the buffer, not a copy. Comparing n with the bytes left, before moving
  // the pointer, keeps a huge size from a damaged file from running past the end.
  const std::uint8_t* Bytes(std::size_t n) {
    if (left_ < n) return nullptr;
    const std::uint8_t* at = p_;
    Skip(n);
    return at;
  }
  std::size_t left() const { return left_; }

 private:
  void Skip(std::size_t n) {
    p_ += n;
    left_ -= n;
  }
  const std::uint8_t* p_;
  std::size_t left_;
};

// Widths of the fields of an image description's head, in order.
constexpr int kHeadFieldWidths[] = {4,   4, 4, 2, 2, 2, 2, 4, 4, 4, 2, 2, 4, 4, 4, 2,
                                    -32,  // the name: bytes, not swapped
                                    2,   2};

}  // namespace

// Works in place and is its own inverse, so writer and parser share it. The widths add up to 86
// bytes, which must be present; anything after them is left as it is.
void SwapImageDescriptionHead(std::uint8_t* head) {
  std::size_t at = 0;
  for (int width : kHeadFieldWidths) {
    if (width > 0) {
      // Swaps from both ends inwards: for width 4, bytes 0 and 3, then 1 and 2.
      for (int i = 0; i < width / 2; ++i) std::swap(head[at + i], head[at + width - 1 - i]);
      at += static_cast<std::size_t>(width);
    } else {
      // A negative width marks raw bytes, which are stepped over unchanged.
      at += static_cast<std::size_t>(-width);
    }
  }
}

// The leading 8 are the item's type and size, and the 4 the data size. An 86-byte description with
// 100 bytes of data takes 8 + 24 + 86 + 4 + 100 = 222.
std::size_t ImageItemSize(std::size_t descriptionSize, std::size_t dataSize) {
  return 8 + kImageItemFixedSize + descriptionSize + 4 + dataSize;
}

bool IsStorableImage(const void* description, std::size_t descriptionSize, const void* data,
                     std::size_t dataSize) {
  if (!description || descriptionSize < kImageDescriptionHeadSize ||
      descriptionSize > kMaxDescriptionSize || (dataSize > 0 && !data))
    return false;
  // The description begins with its own size in host order, which must match the size passed in.
  // Copying it out avoids assuming the pointer is aligned.
  std::int32_t idSize = 0;
  std::memcpy(&idSize, description, 4);
  if (idSize != static_cast<std::int32_t>(descriptionSize)) return false;
  // The data size is bounded by itself first, so that the sum after it can't wrap round to a small
  // number.
  return dataSize <= kMaxPictureSize &&
         kPictureHeaderSize + ImageItemSize(descriptionSize, dataSize) <= kMaxPictureSize;
}

// The total includes the header itself, because ParsePicture compares it with the size of the
// whole buffer.
void WritePictureHeader(std::uint8_t* out, const Rect& frame, std::uint32_t totalSize,
                        std::uint32_t count) {
  PutU32(out, kPictureMagic);
  PutU16(out, kPictureVersion);
  PutU16(out, 0);
  PutRect(out, frame);
  PutU32(out, totalSize);
  PutU32(out, count);
}

// Writes everything but the data and returns where the data goes; the caller must copy exactly
// `dataSize` bytes there.
std::uint8_t* WriteImageItemHead(std::uint8_t* out, const void* description,
                                 std::size_t descriptionSize, std::size_t dataSize,
                                 const Rect* source, const Rect& destination, std::int16_t mode) {
  PutU32(out, kCompressedImageItem);
  // The stored size leaves out the type and size fields, so the 222-byte example above stores 214.
  PutU32(out, static_cast<std::uint32_t>(ImageItemSize(descriptionSize, dataSize) - 8));
  PutRect(out, destination);
  // A missing source is written as an empty rectangle with flag bit 0 clear; the parser sets
  // hasSource from that bit, not from the rectangle.
  PutRect(out, source ? *source : Rect{0, 0, 0, 0});
  PutU16(out, source ? 1 : 0);
  PutU16(out, static_cast<std::uint16_t>(mode));
  PutU32(out, static_cast<std::uint32_t>(descriptionSize));
  std::memcpy(out, description, descriptionSize);
  // Swaps the copy in the output, so the caller's description stays in host order.
  SwapImageDescriptionHead(out);
  out += descriptionSize;
  PutU32(out, static_cast<std::uint32_t>(dataSize));
  return out;
}

// With an 86-byte description and a 10-byte path this is 8 + 16 + 86 + 28 + 10 = 148; the sample's
// own data adds nothing.
std::size_t SampleItemSize(std::size_t descriptionSize, std::size_t pathSize) {
  return 8 + kSampleItemFixedSize + descriptionSize + kSampleItemTailSize + pathSize;
}

bool IsStorableSample(const void* description, std::size_t descriptionSize,
                      const imaging::SampleLocation& sample) {
  if (sample.path.empty() || sample.path.size() > kMaxSamplePathSize || sample.offset < 0 ||
      sample.size == 0)
    return false;
  // Any non-null pointer stands for data that is not there.
  if (!IsStorableImage(description, descriptionSize, &sample, sample.size)) return false;
  // The item has no field for the sample's size. The parser takes it from byte 44 of the
  // description, so a mismatch here would be read back as the wrong size.
  std::int32_t claimed = 0;
  std::memcpy(&claimed, static_cast<const std::uint8_t*>(description) + 44, 4);
  return claimed == static_cast<std::int32_t>(sample.size) &&
         kPictureHeaderSize + SampleItemSize(descriptionSize, sample.path.size()) <=
             kMaxPictureSize;
}

// Returns the position just past the path, where a following item would start. `out` must have
// room for SampleItemSize bytes.
std::uint8_t* WriteSampleItem(std::uint8_t* out, const void* description,
                              std::size_t descriptionSize, const imaging::SampleLocation& sample,
                              const Rect& destination, std::int16_t mode) {
  PutU32(out, kSampleImageItem);
  PutU32(out, static_cast<std::uint32_t>(SampleItemSize(descriptionSize, sample.path.size()) - 8));
  PutRect(out, destination);
  PutU16(out, static_cast<std::uint16_t>(mode));
  PutU16(out, 0);
  PutU32(out, static_cast<std::uint32_t>(descriptionSize));
  std::memcpy(out, description, descriptionSize);
  SwapImageDescriptionHead(out);
  out += descriptionSize;
  PutU64(out, sample.device);
  PutU64(out, sample.inode);
  PutU64(out, static_cast<std::uint64_t>(sample.offset));
  PutU32(out, static_cast<std::uint32_t>(sample.path.size()));
  std::memcpy(out, sample.path.data(), sample.path.size());
  return out + sample.path.size();
}

bool PictureWriter::AddImage(const void* description, std::size_t descriptionSize, const void* data,
                             std::size_t dataSize, const Rect* source, const Rect& destination,
                             std::int16_t mode) {
  if (!IsStorableImage(description, descriptionSize, data, dataSize)) return false;
  const std::size_t itemSize = ImageItemSize(descriptionSize, dataSize);
  // Counts the header and the items already added, so the finished picture stays within the
  // maximum.
  if (kPictureHeaderSize + items_.size() + itemSize > kMaxPictureSize) return false;
  try {
    const std::size_t at = items_.size();
    items_.resize(at + itemSize);
    // The address is taken after the resize, which may have moved the buffer.
    std::uint8_t* bytes = WriteImageItemHead(items_.data() + at, description, descriptionSize,
                                             dataSize, source, destination, mode);
    if (dataSize > 0) std::memcpy(bytes, data, dataSize);
  } catch (const std::bad_alloc&) {
    // Only the resize allocates, and when it fails the items stay as they were; the count isn't
    // raised either, so the writer can still be finished.
    return false;
  }
  ++count_;
  return true;
}

// Changes nothing in the writer, so it can be called again after more images are added.
std::vector<std::uint8_t> PictureWriter::Finish() const {
  std::vector<std::uint8_t> out(kPictureHeaderSize + items_.size());
  WritePictureHeader(out.data(), frame_, static_cast<std::uint32_t>(out.size()), count_);
  // An empty vector may have a null data pointer, which memcpy must not be given.
  if (!items_.empty()) std::memcpy(out.data() + kPictureHeaderSize, items_.data(), items_.size());
  return out;
}

// Results gather in a local and reach `out` only on success. Image data isn't copied: each image's
// data pointer refers to `bytes`, which must outlive the parsed picture. Descriptions and sample
// paths are copies.
OSErr ParsePicture(const std::uint8_t* bytes, std::size_t size, ParsedPicture* out) {
  if (!bytes || !out) return kBadPictureErr;
  Reader header(bytes, size);
  std::uint32_t magic = 0, total = 0, count = 0;
  std::uint16_t version = 0, reserved = 0;
  Rect frame{};
  if (!header.U32(&magic) || !header.U16(&version) || !header.U16(&reserved) ||
      !header.RectField(&frame) || !header.U32(&total) || !header.U32(&count))
    return kBadPictureErr;
  // The total must equal the buffer size exactly, so both a cut-off picture and one with extra
  // bytes at the end are refused.
  if (magic != kPictureMagic || version != kPictureVersion || total != size) return kBadPictureErr;
  // Each item takes at least its 8-byte head, so a count beyond that is a lie.
  if (count > header.left() / 8) return kBadPictureErr;
  ParsedPicture parsed;
  parsed.frame = frame;
  // The header reads above consume 4 + 2 + 2 + 8 + 4 + 4 = 24 bytes, and kPictureHeaderSize must
  // agree with that for the items to start in the right place.
  Reader items(bytes + kPictureHeaderSize, size - kPictureHeaderSize);
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t type = 0, itemSize = 0;
    if (!items.U32(&type) || !items.U32(&itemSize)) return kBadPictureErr;
    const std::uint8_t* payload = items.Bytes(itemSize);
    if (!payload) return kBadPictureErr;
    // Other item types are skipped by their size, so they must still fit in the buffer but add no
    // image.
    if (type != kCompressedImageItem && type != kSampleImageItem) continue;
    // A reader limited to this payload keeps a bad inner size from reaching into the next item.
    Reader item(payload, itemSize);
    PictureImage image;
    std::uint16_t flags = 0, mode = 0, spare = 0;
    std::uint32_t descriptionSize = 0, dataSize = 0;
    if (type == kCompressedImageItem) {
      if (!item.RectField(&image.destination) || !item.RectField(&image.source) ||
          !item.U16(&flags) || !item.U16(&mode) || !item.U32(&descriptionSize))
        return kBadPictureErr;
    } else if (!item.RectField(&image.destination) || !item.U16(&mode) || !item.U16(&spare) ||
               !item.U32(&descriptionSize)) {
      return kBadPictureErr;
    }
    if (descriptionSize < kImageDescriptionHeadSize || descriptionSize > kMaxDescriptionSize)
      return kBadPictureErr;
    const std::uint8_t* description = item.Bytes(descriptionSize);
    if (!description) return kBadPictureErr;
    image.description.assign(description, description + descriptionSize);
    // Swaps the copy into host order, which the size checks below depend on; the input stays
    // untouched.
    SwapImageDescriptionHead(image.description.data());
    std::int32_t idSize = 0, claimed = 0;
    std::memcpy(&idSize, image.description.data(), 4);
    std::memcpy(&claimed, image.description.data() + 44, 4);
    if (idSize != static_cast<std::int32_t>(descriptionSize) || claimed < 0) return kBadPictureErr;
    if (type == kCompressedImageItem) {
      if (!item.U32(&dataSize)) return kBadPictureErr;
      image.data = item.Bytes(dataSize);
      if (!image.data || item.left() != 0) return kBadPictureErr;
      // This is the stored length, which may exceed the size the description claims: 120 bytes for
      // a claim of 100 pass, while 90 are refused.
      image.dataSize = dataSize;
      image.hasSource = (flags & 1) != 0;
      // The description must agree with the data it came with.
      if (static_cast<std::uint32_t>(claimed) > dataSize) return kBadPictureErr;
    } else {
      imaging::SampleLocation sample;
      std::uint64_t offset = 0;
      std::uint32_t pathSize = 0;
      if (!item.U64(&sample.device) || !item.U64(&sample.inode) || !item.U64(&offset) ||
          !item.U32(&pathSize))
        return kBadPictureErr;
      // The offset limit is the largest signed 64-bit value, so the cast below can't turn it
      // negative.
      if (pathSize == 0 || pathSize > kMaxSamplePathSize || offset > 0x7FFFFFFFFFFFFFFFull ||
          claimed == 0)
        return kBadPictureErr;
      const std::uint8_t* path = item.Bytes(pathSize);
      if (!path || item.left() != 0) return kBadPictureErr;
      sample.path.assign(reinterpret_cast<const char*>(path), pathSize);
      // A zero byte would end the path early wherever it is used as a C string, naming a different
      // file.
      if (sample.path.find('\0') != std::string::npos) return kBadPictureErr;
      sample.offset = static_cast<std::int64_t>(offset);
      sample.size = static_cast<std::uint32_t>(claimed);
      image.dataSize = sample.size;
      image.sample = std::move(sample);
    }
    image.mode = static_cast<std::int16_t>(mode);
    parsed.images.push_back(std::move(image));
  }
  // Bytes left after the counted items mean that the count and the contents disagree.
  if (items.left() != 0) return kBadPictureErr;
  *out = std::move(parsed);
  return kNoErr;
}

}  // namespace lumora::platform::graphics
