/*
 * Checks that the two record converters reverse the bytes of each multi-byte field in place and
 * leave other bytes alone. The parameterised suite compares raw bytes with field tables written
 * out by hand, so a change to a record's layout must be made in those tables as well. The last two
 * tests store big-endian values at known offsets, convert the record and read it through its
 * struct, which ties the offsets to the member names.
 */
#include "model/vr_byte_order.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <numeric>
#include <ostream>
#include <vector>

namespace vrx::model {
namespace {

struct Field {
  std::size_t offset;
  std::size_t width;
};

// Every converted field of the two records, one by one.
std::vector<Field> PanoramaFields() {
  std::vector<Field> f = {{0, 2}, {2, 2}};
  for (std::size_t o = 4; o <= 52; o += 4) f.push_back({o, 4});
  for (Field x :
       {Field{56, 2}, {58, 2}, {60, 4}, {64, 4}, {68, 2}, {70, 2}, {72, 4}, {76, 4}, {80, 4}})
    f.push_back(x);
  return f;
}

// Bytes 72 to 79 are left out on purpose: they must come through the conversion unchanged.
std::vector<Field> ObjectFields() {
  std::vector<Field> f;
  for (std::size_t o = 0; o <= 10; o += 2) f.push_back({o, 2});
  for (std::size_t o = 12; o <= 68; o += 4) f.push_back({o, 4});
  f.push_back({80, 4});
  f.push_back({84, 4});
  return f;
}

struct RecordCase {
  friend void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }
  const char* name;
  std::size_t size;
  void (*convert)(void*);
  std::vector<Field> fields;
};

class ByteOrderTest : public ::testing::TestWithParam<RecordCase> {};

TEST_P(ByteOrderTest, ReversesEachFieldAndLeavesTheRest) {
  const RecordCase& c = GetParam();
  std::vector<std::uint8_t> record(c.size);
  // Each byte holds its own offset, so a misplaced one shows where it came from. This needs
  // records of at most 256 bytes, beyond which the values repeat.
  std::iota(record.begin(), record.end(), std::uint8_t(0));
  std::vector<std::uint8_t> expected = record;
  std::vector<bool> covered(c.size, false);
  for (const Field& f : c.fields) {
    for (std::size_t i = 0; i < f.width; ++i) {
      // The field at offset 4 with width 4 turns from 4, 5, 6, 7 into 7, 6, 5, 4.
      expected[f.offset + i] = std::uint8_t(f.offset + f.width - 1 - i);
      covered[f.offset + i] = true;
    }
  }
  c.convert(record.data());
  // On a big-endian host the stored order is already the host's, so the reversed bytes are
  // expected only on a little-endian one.
  if (std::endian::native == std::endian::little) {
    EXPECT_EQ(record, expected);
  }
  for (std::size_t i = 0; i < c.size; ++i) {
    if (!covered[i]) {
      EXPECT_EQ(record[i], i) << "byte " << i << " must stay as stored";
    }
  }
  // Reversing twice restores the input, so this check holds on either kind of host.
  c.convert(record.data());
  std::vector<std::uint8_t> original(c.size);
  std::iota(original.begin(), original.end(), std::uint8_t(0));
  EXPECT_EQ(record, original);
}

INSTANTIATE_TEST_SUITE_P(Records, ByteOrderTest,
                         ::testing::Values(RecordCase{"Panorama", kPanoramaRecordSize,
                                                      PanoramaRecordToHost, PanoramaFields()},
                                           RecordCase{"Object", kObjectRecordSize,
                                                      ObjectRecordToHost, ObjectFields()}),
                         [](const auto& info) { return info.param.name; });

// Writes the low `width` bytes of `v`, highest first: 12 with width 2 becomes 0, 12. The width
// must not exceed 4, or the shift would pass the size of `v`.
void PutBig(std::uint8_t* p, std::uint32_t v, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) p[i] = std::uint8_t(v >> (8 * (width - 1 - i)));
}

TEST(VrByteOrder, StoredPanoramaRecordReadsItsFields) {
  std::uint8_t stored[kPanoramaRecordSize] = {};
  PutBig(stored + 4, 1, 4);
  PutBig(stored + 8, 2, 4);
  // The bit cast stores the float's own bit pattern; a plain conversion to an integer would lose
  // the value.
  PutBig(stored + 36, std::bit_cast<std::uint32_t>(-90.5f), 4);
  PutBig(stored + 44, std::bit_cast<std::uint32_t>(65.0f), 4);
  PutBig(stored + 48, 2048, 4);
  PutBig(stored + 56, 12, 2);
  PutBig(stored + 58, 1, 2);
  PutBig(stored + 76, lumora::FourCharCode("vcyl"), 4);
  PanoramaRecord r;
  // Copying avoids reading the byte array through a struct pointer, for which it may be wrongly
  // aligned.
  std::memcpy(&r, stored, sizeof r);
  PanoramaRecordToHost(&r);
  EXPECT_EQ(r.imageTrackRef, 1u);
  EXPECT_EQ(r.hotspotTrackRef, 2u);
  EXPECT_FLOAT_EQ(r.defaultPan, -90.5f);
  EXPECT_FLOAT_EQ(r.defaultFieldOfView, 65.0f);
  EXPECT_EQ(r.imageWidth, 2048u);
  EXPECT_EQ(r.imageTilesX, 12);
  EXPECT_EQ(r.imageTilesY, 1);
  EXPECT_EQ(r.panoramaType, lumora::FourCharCode("vcyl"));
}

TEST(VrByteOrder, StoredObjectRecordReadsItsFields) {
  std::uint8_t stored[kObjectRecordSize] = {};
  PutBig(stored + 6, 2, 2);
  PutBig(stored + 8, 1, 2);
  PutBig(stored + 12, 600, 4);
  PutBig(stored + 16, 36, 4);
  PutBig(stored + 20, 5, 4);
  PutBig(stored + 48, std::bit_cast<std::uint32_t>(-30.0f), 4);
  // These bytes lie in the unconverted range, so they keep their stored order 1, 2, 3, 4 on any
  // host.
  PutBig(stored + 72, 0x01020304, 4);
  ObjectRecord r;
  std::memcpy(&r, stored, sizeof r);
  ObjectRecordToHost(&r);
  EXPECT_EQ(r.viewStateCount, 2);
  EXPECT_EQ(r.defaultViewState, 1);
  EXPECT_EQ(r.viewDuration, 600u);
  EXPECT_EQ(r.columns, 36u);
  EXPECT_EQ(r.rows, 5u);
  EXPECT_FLOAT_EQ(r.defaultTilt, -30.0f);
  EXPECT_EQ(r.unconverted[0], 1);
  EXPECT_EQ(r.unconverted[3], 4);
}

}  // namespace
}  // namespace vrx::model
