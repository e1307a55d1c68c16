// libswscale's vector code reads past the last pixel of a row. Images whose
// bytes end right before unreadable memory (as the data of a picture's last
// image does) still draw and compress, with the pixels they give from
// anywhere else.
#include <gtest/gtest.h>
#include <lumora/image_compression.h>
#include <lumora/result_codes.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "codec_fixtures.h"
#include "codecs/codec_table.h"
#include "codecs/image_description.h"
#include "core/ops.h"

namespace ops = lumora::platform::ops;
namespace codecs = lumora::platform::codecs;
using lumora::FourCharCode;
using namespace codec_tests;

namespace {

// Bytes that end where an unreadable page begins.
class GuardedBytes {
 public:
  // Rounds the size up to whole pages, adds one page without access and places the data against
  // it. With 4096-byte pages, 16 bytes give a span of 8192 and data at offset 4080, so data()[16]
  // is the first unreadable byte. The start gets whatever alignment the size leaves: 27 bytes
  // begin at offset 4069.
  explicit GuardedBytes(std::size_t size) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    span_ = (size + page - 1) / page * page + page;
    void* m = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(m, MAP_FAILED);
    base_ = static_cast<std::uint8_t*>(m);
    // From here on, a read or write even one byte past the data ends the process with a signal
    // instead of going unnoticed.
    EXPECT_EQ(mprotect(base_ + span_ - page, page, PROT_NONE), 0);
    data_ = base_ + span_ - page - size;
  }
  ~GuardedBytes() { munmap(base_, span_); }
  // The destructor unmaps the span, so two objects must never own the same one.
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  std::uint8_t* data() const { return data_; }

 private:
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
  std::size_t span_ = 0;
};

// Builds the description for uncompressed pixels. The handle starts empty, WriteDescription fills
// it, and the caller owns the result; the test below hands it to an OwnedHandle.
lumora::Handle RawDescription(int width, int height, int depth, std::int32_t dataSize) {
  codecs::DescriptionInfo info;
  info.head = codecs::MakeDescriptionHead(*codecs::FindCodecType(FourCharCode("raw ")), width,
                                          height, depth, 0x400, 0, dataSize);
  lumora::Handle h = ops::NewHandleBlock(0);
  EXPECT_EQ(codecs::WriteDescription(h, info), lumora::kNoErr);
  return h;
}

// Rows of one colour (ARGB 0xFF2080C0 in each depth's own layout).
std::vector<std::uint8_t> RawRows(int width, int height, int depth, int rowBytes) {
  std::vector<std::uint8_t> pixel;
  if (depth == 32) pixel = {0xFF, 0x20, 0x80, 0xC0};
  if (depth == 24) pixel = {0x20, 0x80, 0xC0};
  // Each channel keeps its top five bits: 0x20, 0x80 and 0xC0 become 4, 16 and 24, which pack to
  // 0x1218.
  if (depth == 16) pixel = {0x12, 0x18};  // x 00100 10000 11000, big-endian
  if (depth == 8) pixel = {0x2B};
  // The filler would show up in any row bytes beyond the pixels. With the row length the test
  // passes there are none, and every byte gets overwritten.
  std::vector<std::uint8_t> rows(std::size_t(rowBytes) * height, 0xEE);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      std::memcpy(&rows[std::size_t(y) * rowBytes + std::size_t(x) * pixel.size()], pixel.data(),
                  pixel.size());
  return rows;
}

// Rectangles are in top, left, bottom, right order. The target may reach outside the map, and
// source counts only when hasSource is set.
struct GuardCase {
  const char* name;
  int width, height, depth;
  lumora::Rect target;  // in the 32 x 32 map
  bool hasSource;
  lumora::Rect source;
};

class RawDataAtTheGuard : public ::testing::TestWithParam<GuardCase> {};

TEST_P(RawDataAtTheGuard, DrawsWhatTheSameBytesDrawFromAnywhere) {
  const GuardCase& c = GetParam();
  // Rows have no padding, so the last pixel of the last row touches the guard page. A 2 x 2 image
  // at depth 32 has 8 bytes a row and 16 in all.
  const int rowBytes = c.width * c.depth / 8;
  const std::vector<std::uint8_t> rows = RawRows(c.width, c.height, c.depth, rowBytes);
  OwnedHandle desc(RawDescription(c.width, c.height, c.depth, std::int32_t(rows.size())));
  GuardedBytes guarded(rows.size());
  std::memcpy(guarded.data(), rows.data(), rows.size());
  std::vector<std::uint8_t> roomy(rows);
  // The reference has 256 readable bytes behind the same pixels, so reading a little too far does
  // no harm there. The description still gives the size without them.
  roomy.resize(rows.size() + 256);

  TestImage atGuard(32, 32), reference(32, 32);
  const lumora::Rect* source = c.hasSource ? &c.source : nullptr;
  ASSERT_EQ(ops::DecompressImageInto(reinterpret_cast<lumora::Ptr>(guarded.data()), desc.h,
                                     atGuard.handle(), source, &c.target, 0, nullptr),
            lumora::kNoErr);
  ASSERT_EQ(ops::DecompressImageInto(reinterpret_cast<lumora::Ptr>(roomy.data()), desc.h,
                                     reference.handle(), source, &c.target, 0, nullptr),
            lumora::kNoErr);
  // The whole maps are compared, so a stray pixel outside the target counts as well.
  EXPECT_EQ(MaxDifference(atGuard.pixels(), atGuard.rowBytes(), reference.pixels(),
                          reference.rowBytes(), 32, 32),
            0);
  // Depth 16 keeps five bits a channel and depth 8 holds an index, so this close a match with the
  // colour is asked only of the deeper formats.
  if (c.depth >= 24) {  // the colour itself, in the middle of what was drawn
    // The target is clipped to the map before its middle is taken. For {2, 3, 3502, 29} that gives
    // x 16 and y 17; unclipped, y would be 1752, far outside the pixels.
    const int x = (std::max<int>(c.target.left, 0) + std::min<int>(c.target.right, 32)) / 2;
    const int y = (std::max<int>(c.target.top, 0) + std::min<int>(c.target.bottom, 32)) / 2;
    const std::uint8_t* p = atGuard.pixels() + y * atGuard.rowBytes() + x * 4;
    // p[0] is alpha and is not checked. The tolerance of 2 leaves room for rounding in conversion
    // and scaling.
    EXPECT_NEAR(p[1], 0x20, 2);
    EXPECT_NEAR(p[2], 0x80, 2);
    EXPECT_NEAR(p[3], 0xC0, 2);
  }
}

// Rows run from 3 bytes (Indexed3x2) to 28 (Argb7x3), and the targets enlarge, shrink, keep the
// size or take part of the image, so that different drawing paths meet the guard.
INSTANTIATE_TEST_SUITE_P(
    Cases, RawDataAtTheGuard,
    ::testing::Values(
        // The picture fuzzer's find: 2 x 2 at depth 32, the last image of a picture.
        GuardCase{"Argb2x2Enlarged", 2, 2, 32, {2, 3, 30, 29}, false, {}},
        GuardCase{"Argb2x2MostlyOutside", 2, 2, 32, {2, 3, 3502, 29}, false, {}},
        GuardCase{"Argb2x2OwnSize", 2, 2, 32, {5, 5, 7, 7}, false, {}},
        GuardCase{"Argb2x2Part", 2, 2, 32, {0, 0, 16, 16}, true, {0, 1, 2, 2}},
        GuardCase{"Argb1x1", 1, 1, 32, {0, 0, 9, 9}, false, {}},
        GuardCase{"Argb7x3Shrunk", 7, 3, 32, {0, 0, 2, 3}, false, {}},
        GuardCase{"Rgb3x3", 3, 3, 24, {1, 1, 21, 21}, false, {}},
        GuardCase{"Rgb9x2", 9, 2, 24, {0, 0, 4, 18}, false, {}},
        GuardCase{"Xrgb5x2", 5, 2, 16, {0, 0, 10, 25}, false, {}},
        GuardCase{"Indexed3x2", 3, 2, 8, {0, 0, 12, 12}, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Asks for the largest possible size, compresses into a buffer that big, then cuts it to the
// dataSize the description reports. Without the cut, comparisons would include the untouched zeros
// at the end.
std::vector<std::uint8_t> Compress(TestImage& image, lumora::OSType type) {
  std::int32_t bound = 0;
  EXPECT_EQ(ops::MaxCompressedSizeFor(image.handle(), nullptr, 0, 0x300, type, nullptr, &bound),
            lumora::kNoErr);
  std::vector<std::uint8_t> data(static_cast<std::size_t>(bound));
  OwnedHandle desc(ops::NewHandleBlock(0));
  EXPECT_EQ(
      ops::CompressImageInto(image.handle(), nullptr, 0, 0x300, type, nullptr, nullptr, 0, 0,
                             nullptr, nullptr, desc.h, reinterpret_cast<lumora::Ptr>(data.data())),
      lumora::kNoErr);
  data.resize(std::size_t(reinterpret_cast<lumora::ImageDescription*>(*desc.h)->dataSize));
  return data;
}

class PixelsAtTheGuard : public ::testing::TestWithParam<const char*> {};

TEST_P(PixelsAtTheGuard, CompressFromAMapThatEndsThere) {
  // FourCharCode takes an array of five characters, a type the test parameter has lost as a plain
  // pointer. The cast is valid only for strings of four characters and a terminator.
  const lumora::OSType type = FourCharCode(reinterpret_cast<const char(&)[5]>(*GetParam()));
  TestImage image(3, 3);
  image.Paint();
  // Must come before baseAddr is changed below, as it is the result from the image's own memory.
  const std::vector<std::uint8_t> reference = Compress(image, type);
  // Whole rows are copied, with any padding they have, so the map's row length still fits the new
  // address.
  GuardedBytes guarded(std::size_t(image.rowBytes()) * 3);
  std::memcpy(guarded.data(), image.pixels(), std::size_t(image.rowBytes()) * 3);
  image.map().baseAddr = reinterpret_cast<lumora::Ptr>(guarded.data());
  EXPECT_EQ(Compress(image, type), reference);
  // Two empty results would also compare equal, so this makes sure something was compressed.
  EXPECT_FALSE(reference.empty());
}

INSTANTIATE_TEST_SUITE_P(Codecs, PixelsAtTheGuard, ::testing::Values("raw ", "png ", "jpeg"),
                         [](const auto& info) {
                           std::string name(info.param);
                           // "raw " gives "raw". In "jpeg" no space is found, and substr with npos
                           // keeps the whole name.
                           return name.substr(0, name.find(' '));
                         });

}  // namespace
