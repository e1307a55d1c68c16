/*
 * Checks the byte layout of stored pictures from both sides: what the recorder and the item
 * writers produce, and what ParsePicture accepts. Helpers build a good picture, either with the
 * image bytes inside it or with a sample item that names a file and a place in it; the tests then
 * read it back, or change single fields and expect a refusal. Stored numbers are big-endian, while
 * descriptions are handed in and come back in host order. The offsets in the damage tables follow
 * from this layout and must change along with it.
 */
#include "graphics/picture_format.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/picture_recorder.h"
#include "graphics_fixture.h"

namespace lumora::platform::test {
namespace {

using graphics::ParsedPicture;
using graphics::ParsePicture;

// An 86-byte image description in host order with the fields a recorder keeps.
std::vector<std::uint8_t> Description(std::int32_t dataSize, std::int16_t width = 16,
                                      std::int16_t height = 8) {
  // The fields are the size at byte 0, the type at 4, width and height at 32 and 34, and the data
  // size at 44; the rest stays zero apart from the name.
  std::vector<std::uint8_t> d(86, 0);
  const std::int32_t size = 86;
  const OSType type = FourCharCode("jpeg");
  std::memcpy(d.data(), &size, 4);
  std::memcpy(d.data() + 4, &type, 4);
  std::memcpy(d.data() + 32, &width, 2);
  std::memcpy(d.data() + 34, &height, 2);
  std::memcpy(d.data() + 44, &dataSize, 4);
  // The name is a Pascal string: a length byte, then the characters.
  d[50] = 4;
  std::memcpy(d.data() + 51, "JPEG", 4);
  return d;
}

// Records `count` images of `data` and returns the picture's bytes.
std::vector<std::uint8_t> Record(const Rect& frame, const std::vector<std::uint8_t>& data,
                                 int count, const Rect* source = nullptr) {
  // A recording is process-wide and only one can be open, so this helper opens and closes its own;
  // do not call it while another is open.
  EXPECT_EQ(ops::OpenPictureRecording(&frame), kNoErr);
  EXPECT_TRUE(graphics::RecordingOpen());
  const auto description = Description(static_cast<std::int32_t>(data.size()));
  for (int i = 0; i < count; ++i) {
    // Each image is 16 wide and starts 8 further right than the one before, so the second covers
    // columns 8 to 24 and overlaps the first.
    const Rect dst{0, static_cast<std::int16_t>(i * 8), 8, static_cast<std::int16_t>(i * 8 + 16)};
    graphics::RecordCompressedImage(description.data(), description.size(), data.data(),
                                    data.size(), source, dst, 0x40);
  }
  PicHandle picture = ops::ClosePictureRecording();
  EXPECT_FALSE(graphics::RecordingOpen());
  // An empty result means that the recording failed; callers assert that it is not empty before
  // they index into it.
  if (!picture) return {};
  std::vector<std::uint8_t> bytes(*picture, *picture + ops::GetHandleBlockSize(picture));
  ops::DisposePictureData(picture);
  return bytes;
}

TEST(PictureFormat, RecordedImagesComeBackWithTheirRectanglesAndBytes) {
  const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5, 6, 7};
  const Rect frame{0, 0, 8, 40};
  const Rect source{1, 2, 7, 12};
  const std::vector<std::uint8_t> bytes = Record(frame, data, 2, &source);
  ASSERT_FALSE(bytes.empty());
  // Big-endian head: magic, version 1, the frame, the total size.
  EXPECT_EQ(std::memcmp(bytes.data(), "LPIC\0\1", 6), 0);
  // The frame's four 16-bit sides fill bytes 8 to 15, so this is the low byte of the right side.
  EXPECT_EQ(bytes[15], 40);
  // The total size is a 32-bit field at byte 16; its low half is enough for a picture this small.
  EXPECT_EQ((bytes[18] << 8) | bytes[19], static_cast<int>(bytes.size()));
  ParsedPicture parsed;
  ASSERT_EQ(ParsePicture(bytes.data(), bytes.size(), &parsed), kNoErr);
  EXPECT_EQ(parsed.frame.right, 40);
  ASSERT_EQ(parsed.images.size(), 2u);
  const auto& second = parsed.images[1];
  EXPECT_EQ(second.destination.left, 8);
  EXPECT_EQ(second.destination.right, 24);
  EXPECT_TRUE(second.hasSource);
  EXPECT_EQ(second.source.right, 12);
  EXPECT_EQ(second.mode, 0x40);
  // Equal only if the recorder swapped the fields on the way in and the parser swapped them back.
  EXPECT_EQ(second.description, Description(7));  // host order again
  ASSERT_EQ(second.dataSize, data.size());
  EXPECT_EQ(std::memcmp(second.data, data.data(), data.size()), 0);
  // The description is stored big-endian: its size reads 86 from the high byte.
  const std::size_t descriptionAt = 24 + 8 + 8 + 8 + 2 + 2 + 4;
  // The description starts at byte 56, so the low byte of its size is byte 59.
  EXPECT_EQ(bytes[descriptionAt + 3], 86);
  EXPECT_EQ(std::memcmp(&bytes[descriptionAt + 4], "jpeg", 4), 0);
}

TEST(PictureFormat, RecordingRulesAndErrors) {
  const Rect empty{0, 0, 0, 10}, frame{0, 0, 10, 10};
  EXPECT_EQ(ops::OpenPictureRecording(&empty), kEmptyRectErr);
  EXPECT_EQ(ops::OpenPictureRecording(nullptr), kParamErr);
  EXPECT_EQ(ops::ClosePictureRecording(), nullptr);  // none open
  EXPECT_EQ(ops::LastDrawingError(), kParamErr);
  ASSERT_EQ(ops::OpenPictureRecording(&frame), kNoErr);
  // The refused call must leave the first recording open, since the steps below still record into
  // it and close it.
  EXPECT_EQ(ops::OpenPictureRecording(&frame), kParamErr);  // one at a time
  // A description shorter than its head spoils the recording, and says so.
  const std::uint8_t shortDescription[10] = {};
  graphics::RecordCompressedImage(shortDescription, sizeof shortDescription, "x", 1, nullptr,
                                  frame);
  // The error of a bad image is held until the recording is closed, which then gives no picture.
  // Closing still ends the recording, so the next open succeeds.
  EXPECT_EQ(ops::ClosePictureRecording(), nullptr);
  EXPECT_EQ(ops::LastDrawingError(), kBadImageDescriptionErr);
  // With nothing drawn the picture is just its head.
  ASSERT_EQ(ops::OpenPictureRecording(&frame), kNoErr);
  PicHandle picture = ops::ClosePictureRecording();
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(ops::GetHandleBlockSize(picture), 24);
  Rect read{};
  EXPECT_EQ(ops::GetPictureFrame(picture, &read), kNoErr);
  EXPECT_EQ(read.bottom, 10);
  ops::DisposePictureData(picture);
}

TEST(PictureFormat, DamagedPicturesAreRefused) {
  const std::vector<std::uint8_t> data(20, 0xAB);
  const std::vector<std::uint8_t> good = Record({0, 0, 8, 16}, data, 1);
  ASSERT_FALSE(good.empty());
  ParsedPicture parsed;
  ASSERT_EQ(ParsePicture(good.data(), good.size(), &parsed), kNoErr);
  const std::size_t item = 24;
  // Byte 52: the item's type and size, two rectangles, mode and a reserved field come first. The
  // description's size takes 4 bytes and the description 86, which puts the data size at byte 142.
  const std::size_t descriptionSizeAt = item + 8 + 8 + 8 + 2 + 2;
  const std::size_t dataSizeAt = descriptionSizeAt + 4 + 86;
  struct Damage {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> apply;
  };
  // Each entry breaks one rule. The count is at bytes 20 to 23, so a 2 in the last one promises an
  // item that is not there. The description's own data size of 21 contradicts the 20 bytes stored,
  // and its size field of 90 contradicts the 86 in front of it.
  const Damage cases[] = {
      {"magic", [](auto& b) { b[0] = 'X'; }},
      {"version", [](auto& b) { b[5] = 2; }},
      {"total size", [](auto& b) { b[19] ^= 1; }},
      {"truncated", [](auto& b) { b.resize(b.size() - 1); }},
      {"count too big", [](auto& b) { b[23] = 2; }},
      {"count huge", [](auto& b) { b[20] = 0x7F; }},
      {"item size past the end", [&](auto& b) { b[item + 6] = 0x10; }},
      {"description too small", [&](auto& b) { b[descriptionSizeAt + 3] = 10; }},
      {"description size huge", [&](auto& b) { b[descriptionSizeAt] = 0xFF; }},
      {"data size past the item", [&](auto& b) { b[dataSizeAt + 3] += 1; }},
      {"description claims more data", [&](auto& b) { b[descriptionSizeAt + 4 + 44 + 3] = 21; }},
      {"description size field lies", [&](auto& b) { b[descriptionSizeAt + 4 + 3] = 90; }},
      {"empty", [](auto& b) { b.clear(); }},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    // Damage is applied to a fresh copy, so that one case cannot hide the effect of the next.
    std::vector<std::uint8_t> bad = good;
    d.apply(bad);
    // The total size is part of the head; keep it honest where the test
    // damages something else so the later checks are reached.
    if (std::string(d.name) != "total size" && std::string(d.name) != "truncated" &&
        bad.size() >= 20) {
      const auto n = static_cast<std::uint32_t>(bad.size());
      // Writes the real length back, high byte first. The two cases left out are about this very
      // field and would be undone or changed by it; the size test above keeps the emptied picture
      // from being written to.
      bad[16] = n >> 24, bad[17] = n >> 16, bad[18] = n >> 8, bad[19] = n;
    }
    EXPECT_EQ(ParsePicture(bad.data(), bad.size(), &parsed), kBadPictureErr);
  }
  // Items of a kind this reader does not know are passed over.
  std::vector<std::uint8_t> withUnknown = good;
  // A type, a payload size of 2 that does not count the 8 bytes of type and size, and the payload.
  // The reader needs nothing more to step over an item.
  const std::uint8_t unknown[] = {'n', 'o', 't', 'e', 0, 0, 0, 2, 'h', 'i'};
  withUnknown.insert(withUnknown.end(), std::begin(unknown), std::end(unknown));
  // The count and the total size must both take in the added item, or the picture would be refused
  // for its head.
  withUnknown[23] = 2;
  const auto n = static_cast<std::uint32_t>(withUnknown.size());
  withUnknown[18] = n >> 8, withUnknown[19] = n & 0xFF;
  ASSERT_EQ(ParsePicture(withUnknown.data(), withUnknown.size(), &parsed), kNoErr);
  EXPECT_EQ(parsed.images.size(), 1u);
}

// A picture of one sample item, written as a track's picture writes it.
std::vector<std::uint8_t> SamplePicture(const imaging::SampleLocation& sample) {
  const auto description = Description(static_cast<std::int32_t>(sample.size));
  // Storability is judged before writing, from the description and the location; the file itself
  // need not exist.
  EXPECT_TRUE(graphics::IsStorableSample(description.data(), description.size(), sample));
  const std::size_t total =
      graphics::kPictureHeaderSize + graphics::SampleItemSize(86, sample.path.size());
  std::vector<std::uint8_t> bytes(total);
  graphics::WritePictureHeader(bytes.data(), {0, 0, 8, 16}, std::uint32_t(total), 1);
  // The writer returns the position after the item. It must meet the end of the buffer exactly,
  // which shows that SampleItemSize and WriteSampleItem agree on the length.
  const std::uint8_t* end =
      graphics::WriteSampleItem(bytes.data() + graphics::kPictureHeaderSize, description.data(),
                                description.size(), sample, {0, 0, 8, 16}, 0);
  EXPECT_EQ(end, bytes.data() + total);
  return bytes;
}

TEST(PictureFormat, SampleItemsComeBackWithTheirFileAndPlace) {
  imaging::SampleLocation sample;
  sample.path = "/some/folder/tiles.mov";
  // Eight different bytes, so a wrong byte order or a field cut to 32 bits would show.
  sample.device = 0x0102030405060708ull;
  sample.inode = 77;
  sample.offset = std::int64_t{5} << 32;  // beyond 4 GB
  sample.size = 123456;
  const auto good = SamplePicture(sample);
  ParsedPicture parsed;
  ASSERT_EQ(ParsePicture(good.data(), good.size(), &parsed), kNoErr);
  ASSERT_EQ(parsed.images.size(), 1u);
  const auto& image = parsed.images[0];
  EXPECT_EQ(image.data, nullptr);
  // A sample item has no size field of its own besides the one in the description, so this value
  // comes from there.
  EXPECT_EQ(image.dataSize, 123456u);
  ASSERT_TRUE(image.sample.has_value());
  EXPECT_EQ(image.sample->path, sample.path);
  EXPECT_EQ(image.sample->device, sample.device);
  EXPECT_EQ(image.sample->inode, sample.inode);
  EXPECT_EQ(image.sample->offset, sample.offset);
  EXPECT_EQ(image.sample->size, sample.size);
  EXPECT_EQ(image.destination.right, 16);

  // Damage: the item's fields from its start (24): type, size, rectangle,
  // mode, reserved, description size, description, device, inode, offset,
  // path size, path.
  const std::size_t description = 24 + 8 + 8 + 4 + 4;
  // The description starts at byte 48 and takes 86 bytes, then device and inode take 8 each, so
  // the offset is at 150, the path size at 158 and the path itself at 162.
  const std::size_t offsetAt = description + 86 + 16;
  const std::size_t pathSizeAt = offsetAt + 8;
  struct Damage {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> apply;
  };
  // The path has 22 characters and must fill the rest of the item exactly, so both 23 and 21 are
  // refused. Setting the top bit of the offset makes it negative, and a NUL as the fourth
  // character would end the name early for the system calls.
  const Damage cases[] = {
      {"no data", [&](auto& b) { std::memset(&b[description + 44], 0, 4); }},
      {"negative offset", [&](auto& b) { b[offsetAt] = 0x80; }},
      {"empty path", [&](auto& b) { std::memset(&b[pathSizeAt], 0, 4); }},
      {"path past the item", [&](auto& b) { b[pathSizeAt + 3] += 1; }},
      {"path shorter than the item", [&](auto& b) { b[pathSizeAt + 3] -= 1; }},
      {"path huge", [&](auto& b) { b[pathSizeAt] = 0x7F; }},
      {"NUL in the path", [&](auto& b) { b[pathSizeAt + 4 + 3] = 0; }},
      {"truncated", [](auto& b) { b.resize(b.size() - 9); }},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.name);
    std::vector<std::uint8_t> bad = good;
    d.apply(bad);
    const auto n = static_cast<std::uint32_t>(bad.size());
    // Here the total is corrected for the truncated case too, so the head agrees with the length
    // and it is the item, now running past the end, that must be refused.
    bad[16] = n >> 24, bad[17] = n >> 16, bad[18] = n >> 8, bad[19] = n;
    EXPECT_EQ(ParsePicture(bad.data(), bad.size(), &parsed), kBadPictureErr);
  }
  // Such paths and sizes cannot be written either.
  imaging::SampleLocation unstorable = sample;
  unstorable.path.assign(graphics::kMaxSamplePathSize + 1, 'a');
  const auto d = Description(std::int32_t(sample.size));
  EXPECT_FALSE(graphics::IsStorableSample(d.data(), d.size(), unstorable));
  // Back to the good location, so that the long path cannot be the reason for the second refusal.
  unstorable = sample;
  unstorable.size = 0;
  EXPECT_FALSE(graphics::IsStorableSample(d.data(), d.size(), unstorable));
}

TEST(PictureFormat, ASampleThatIsNoFileToReadIsRefusedWhenDrawn) {
  // A path that names no regular file is never read: a folder, a device
  // that would never end, a pipe nothing writes to (which must not hang).
  const std::string fifo = ::testing::TempDir() + "/picture_sample_fifo";
  // A pipe left over from a run that stopped early would make mkfifo fail.
  std::remove(fifo.c_str());
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {std::string("/tmp"), std::string("/dev/zero"), fifo}) {
    SCOPED_TRACE(path);
    imaging::SampleLocation sample;
    sample.path = path;
    sample.size = 64;
    // These paths pass the storability check inside SamplePicture, so the refusal has to come from
    // drawing.
    const auto bytes = SamplePicture(sample);
    PicHandle picture = ops::NewHandleBlock(BlockSize(bytes.size()));
    ASSERT_NE(picture, nullptr);
    std::memcpy(*picture, bytes.data(), bytes.size());
    CurrentOffscreen image(32, {0, 0, 8, 16});
    const Rect all{0, 0, 8, 16};
    EXPECT_EQ(ops::DrawPictureIn(picture, &all), kPictureSourceGoneErr);
    ops::DisposePictureData(picture);
  }
  std::remove(fifo.c_str());
}

}  // namespace
}  // namespace lumora::platform::test
