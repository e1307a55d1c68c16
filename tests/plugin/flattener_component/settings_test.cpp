// GetSettings and SetSettings through component calls: every field travels
// through the container, and SetSettings resets what the container lacks.
#include <gtest/gtest.h>
#include <lumora/component_call.h>
#include <lumora/result_codes.h>

#include <cstring>

#include "flattener/flattener_settings.h"
#include "flattener_fixtures.h"
#include "host/host_ops.h"

namespace flattener_test {
namespace {

namespace host = vrx::host;
using vrx::flattener::FlattenerGlobals;

// The settings fields of the storage, for comparison.
struct Fields {
  // Raw bytes of previewCompression, kept undecoded because they are only ever compared.
  std::uint8_t compression[14];
  std::int16_t divisor;
  lumora::FileSpec imageFile;
  lumora::Boolean createPreview, importPreviewImage, blurPreview;
};

// Takes a snapshot of the settings alone, leaving out the rest of the storage, such as the
// instance and the progress procedure, which rightly differs between two instances.
Fields FieldsOf(const FlattenerGlobals& g) {
  Fields f{};
  std::memcpy(f.compression, &g.previewCompression, sizeof f.compression);
  f.divisor = g.previewDivisor;
  f.imageFile = g.previewImageFile;
  f.createPreview = g.createPreview;
  f.importPreviewImage = g.importPreviewImage;
  f.blurPreview = g.blurPreview;
  return f;
}

// Goes member by member, since comparing two whole Fields as bytes would also compare any padding
// between the members. The file record is compared in full, including what lies beyond its name.
void ExpectSameFields(const FlattenerGlobals& a, const FlattenerGlobals& b) {
  const Fields fa = FieldsOf(a), fb = FieldsOf(b);
  EXPECT_EQ(std::memcmp(fa.compression, fb.compression, sizeof fa.compression), 0);
  EXPECT_EQ(fa.divisor, fb.divisor);
  EXPECT_EQ(std::memcmp(&fa.imageFile, &fb.imageFile, sizeof fa.imageFile), 0);
  EXPECT_EQ(fa.createPreview, fb.createPreview);
  EXPECT_EQ(fa.importPreviewImage, fb.importPreviewImage);
  EXPECT_EQ(fa.blurPreview, fb.blurPreview);
}

// The values a new instance starts with and SetSettings falls back to. An image name of length 0
// stands for no file; the record's vRefNum and parID are not checked. The unary plus turns a field
// into a plain value, so that the assertion does not bind a reference to the field itself.
void ExpectDefaults(const FlattenerGlobals& g) {
  EXPECT_EQ(+g.previewCompression.codecType, Code("jpeg"));
  EXPECT_EQ(+g.previewCompression.codec, 0u);
  EXPECT_EQ(+g.previewCompression.depth, 0);
  EXPECT_EQ(+g.previewCompression.spatialQuality, 0x100u);
  EXPECT_EQ(g.previewDivisor, 4);
  EXPECT_EQ(g.createPreview, 1);
  EXPECT_EQ(g.blurPreview, 1);
  EXPECT_EQ(g.importPreviewImage, 0);
  EXPECT_EQ(g.previewImageFile.name[0], 0);
}

// A container with one root 'VRWe' atom holding the given children.
class ContainerBuilder {
 public:
  ContainerBuilder() { EXPECT_EQ(host::NewAtomContainer(&container), 0); }
  // The builder owns the container, so it has to stay in scope until SetSettings has returned.
  ~ContainerBuilder() { host::DisposeAtomContainer(container); }
  // Adds the 'VRWe' parent on the first call only, so a builder without children holds a truly
  // empty container. Each child gets id 1, so a type should be added once per builder. Returning
  // the builder itself lets calls be chained.
  ContainerBuilder& Child(const char* type, std::int32_t size, const void* data) {
    if (!flattener_) {
      EXPECT_EQ(host::InsertChildAtom(container, lumora::kParentIsContainer, Code("VRWe"), 1, 0, 0,
                                      nullptr, nullptr),
                0);
      flattener_ = true;
    }
    // Looked up anew by type and id for each child, so no atom reference is kept across
    // insertions.
    const lumora::AtomRef parent =
        host::FindChildAtomById(container, lumora::kParentIsContainer, Code("VRWe"), 1);
    EXPECT_EQ(host::InsertChildAtom(container, parent, Code(type), 1, 0, size, data, nullptr), 0);
    return *this;
  }
  lumora::AtomContainer container = nullptr;

 private:
  bool flattener_ = false;
};

// Besides the defaults, a new instance must know its own handle and description, and must start
// without a progress procedure.
TEST(FlattenerSettings, OpenInstanceSetsTheDefaultsAndItsOwnDescription) {
  FlattenerInstance f;
  ExpectDefaults(f.Storage());
  EXPECT_EQ(f.Storage().common.self, f.instance);
  EXPECT_EQ(f.Storage().common.subtype, Code("MooV"));
  EXPECT_EQ(f.Storage().common.manufacturer, Code("vrwe"));
  EXPECT_EQ(f.Storage().common.progressProc, nullptr);
}

// The values set here differ from the defaults, for instance divisor 2 instead of 4 and all three
// flags flipped. The second instance starts from the defaults, so a field lost on the way would
// show up as a difference.
TEST(FlattenerSettings, GetThenSetOnANewInstanceRoundTripsEveryField) {
  FlattenerInstance a;
  FlattenerGlobals& g = a.Storage();
  g.previewCompression = {Code("png "), 0, 24, 0x3FF};
  g.previewDivisor = 2;
  // A negative number shows that the sign survives the 16-bit trip through the container.
  g.previewImageFile.vRefNum = -7;
  g.previewImageFile.parID = 0x12345678;
  // The leading 0x0b is the length, 11, of "preview.jpg". The array has 13 bytes, counting the
  // length byte and the literal's closing zero, and all of them are copied.
  const char name[] = "\x0bpreview.jpg";
  std::memcpy(g.previewImageFile.name, name, sizeof name);
  g.createPreview = 0;
  g.importPreviewImage = 1;
  g.blurPreview = 0;

  // GetSettings creates the container and the caller disposes of it, as at the end of this test.
  lumora::AtomContainer settings = nullptr;
  ASSERT_EQ(a.GetSettings(&settings), 0);
  ASSERT_NE(settings, nullptr);
  FlattenerInstance b;
  EXPECT_EQ(b.SetSettings(settings), 0);
  ExpectSameFields(a.Storage(), b.Storage());
  // Checked against literal values too, because the comparison above would miss a change made to
  // both instances alike.
  EXPECT_EQ(+b.Storage().previewImageFile.vRefNum, -7);
  EXPECT_EQ(+b.Storage().previewImageFile.parID, 0x12345678);
  host::DisposeAtomContainer(settings);
}

TEST(FlattenerSettings, TheContainerHoldsTheChildrenBigEndianInTableOrder) {
  FlattenerInstance f;
  // Each byte of the two numbers is different, so the stored sequence 01 02 03 04 05 06 proves
  // both the field order and the byte order.
  f.Storage().previewImageFile.vRefNum = 0x0102;
  f.Storage().previewImageFile.parID = 0x03040506;
  lumora::AtomContainer c = nullptr;
  ASSERT_EQ(f.GetSettings(&c), 0);
  // The compression component's own atoms are there too.
  EXPECT_NE(host::FindChildAtomById(c, lumora::kParentIsContainer, Code("vide"), 1), 0);
  const lumora::AtomRef vrwe =
      host::FindChildAtomById(c, lumora::kParentIsContainer, Code("VRWe"), 1);
  ASSERT_NE(vrwe, 0);
  // Parallel to the sizes below. The 262 bytes of 'ISpe' are two for vRefNum, four for parID and
  // 256 after them.
  const char* order[] = {"PRes", "ISpe", "Prev", "IPre", "Blur"};
  const std::int32_t sizes[] = {2, 262, 1, 1, 1};
  // Type 0 matches children of any type, here and in the indexed lookup below.
  ASSERT_EQ(host::CountChildAtoms(c, vrwe, 0), 5);
  for (int i = 0; i < 5; ++i) {
    lumora::AtomId id = 0;
    // Child indexes start at 1, hence i + 1.
    const lumora::AtomRef child = host::FindChildAtomByIndex(c, vrwe, 0, i + 1, &id);
    lumora::AtomType type = 0;
    ASSERT_EQ(host::GetAtomTypeAndId(c, child, &type, nullptr), 0);
    EXPECT_EQ(type, Code(order[i])) << i;
    EXPECT_EQ(id, 1);
    std::int32_t size = 0;
    lumora::Ptr data = nullptr;
    ASSERT_EQ(host::GetAtomDataPointer(c, child, &size, &data), 0);
    EXPECT_EQ(size, sizes[i]) << order[i];
    // The untouched default divisor, 4, as a big-endian 16-bit number.
    if (i == 0) {
      EXPECT_EQ(std::memcmp(data, "\x00\x04", 2), 0);
    }
    if (i == 1) {
      EXPECT_EQ(std::memcmp(data, "\x01\x02\x03\x04\x05\x06", 6), 0);
    }
  }
  host::DisposeAtomContainer(c);
}

TEST(FlattenerSettings, AnEmptyContainerYieldsTheDefaults) {
  FlattenerInstance f;
  // Everything is first moved away from its default, so that the check at the end proves a reset
  // and not merely that nothing happened.
  f.Storage().previewCompression = {Code("png "), 0, 8, 0x200};
  f.Storage().previewDivisor = 2;
  f.Storage().createPreview = 0;
  f.Storage().blurPreview = 0;
  f.Storage().importPreviewImage = 1;
  f.Storage().previewImageFile.name[0] = 3;
  ContainerBuilder empty;
  EXPECT_EQ(f.SetSettings(empty.container), 0);
  ExpectDefaults(f.Storage());
}

TEST(FlattenerSettings, OnlyBlurOffTurnsBlurOffAndResetsTheRest) {
  FlattenerInstance f;
  f.Storage().previewDivisor = 2;
  f.Storage().createPreview = 0;
  f.Storage().previewCompression.spatialQuality = 0x300;
  const std::uint8_t off = 0;
  ContainerBuilder only;
  only.Child("Blur", 1, &off);
  EXPECT_EQ(f.SetSettings(only.container), 0);
  EXPECT_EQ(f.Storage().blurPreview, 0);
  // Blur has been checked by now; setting it back lets ExpectDefaults cover all the other fields.
  f.Storage().blurPreview = 1;
  ExpectDefaults(f.Storage());
}

TEST(FlattenerSettings, ChildrenOfTheWrongSizeAreIgnored) {
  FlattenerInstance f;
  // Would give a divisor of 2 if only the first two bytes were read, and the two-byte flag below
  // would switch the preview off. Keeping the defaults therefore shows that the size is checked
  // before the data is used.
  const std::uint8_t wide[4] = {0, 2, 0, 0};
  const std::uint8_t longFlag[2] = {0, 0};
  const std::uint8_t shortSpec[10] = {};
  ContainerBuilder c;
  c.Child("PRes", 4, wide).Child("Prev", 2, longFlag).Child("ISpe", 10, shortSpec);
  EXPECT_EQ(f.SetSettings(c.container), 0);
  ExpectDefaults(f.Storage());
}

TEST(FlattenerSettings, EachChildAloneSetsItsField) {
  FlattenerInstance f;
  // Big-endian, so these bytes mean 2.
  const std::uint8_t half[2] = {0, 2};
  const std::uint8_t on = 1, off = 0;
  ContainerBuilder c;
  c.Child("PRes", 2, half).Child("Prev", 1, &off).Child("IPre", 1, &on);
  EXPECT_EQ(f.SetSettings(c.container), 0);
  EXPECT_EQ(f.Storage().previewDivisor, 2);
  EXPECT_EQ(f.Storage().createPreview, 0);
  EXPECT_EQ(f.Storage().importPreviewImage, 1);
  // No 'Blur' child was given, so this field holds its default.
  EXPECT_EQ(f.Storage().blurPreview, 1);
}

TEST(FlattenerSettings, GetSettingsWithoutAnOutParameterIsRefused) {
  FlattenerInstance f;
  EXPECT_EQ(f.GetSettings(nullptr), lumora::kParamErr);
}

TEST(FlattenerRequests, GetFileExtensionWritesMovAndABlank) {
  FlattenerInstance f;
  lumora::OSType extension = 0;
  EXPECT_EQ(f.Call(lumora::kMovieExportGetFileExtensionSelect, {lumora::ToWord(&extension)}), 0);
  // Taking the bytes from the top down makes the check independent of the machine's byte order:
  // 0x6D6F7620 reads "mov ".
  const char bytes[4] = {char(extension >> 24), char(extension >> 16), char(extension >> 8),
                         char(extension)};
  EXPECT_EQ(std::memcmp(bytes, "mov ", 4), 0);
}

TEST(FlattenerRequests, GetSourceMediaTypeAnswersAnyType) {
  FlattenerInstance f;
  // A nonzero filler, so that the 0 standing for any type must have been written by the call.
  lumora::OSType type = 0x55555555;
  EXPECT_EQ(f.Call(lumora::kMovieExportGetSourceMediaTypeSelect, {lumora::ToWord(&type)}), 0);
  EXPECT_EQ(type, 0u);
}

TEST(FlattenerRequests, SetProgressCallbackStoresProcedureAndReference) {
  FlattenerInstance f;
  // Any function address will do, since it is only stored and compared here. No export runs in
  // this test, so it is not called through this wrong signature.
  auto proc = reinterpret_cast<lumora::ProcAddress>(&Code);
  EXPECT_EQ(f.Call(lumora::kMovieExportSetProgressProcSelect,
                   {lumora::ToWord(proc), lumora::Word(0xABCD)}),
            0);
  EXPECT_EQ(f.Storage().common.progressProc, proc);
  EXPECT_EQ(f.Storage().common.progressRefCon, 0xABCDu);
}

}  // namespace
}  // namespace flattener_test
