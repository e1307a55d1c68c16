// The fork appended to libvrexport.so by the build, read back by the
// platform's reader and compared, resource by resource, with the component
// resources as they are meant to be (built here field by field).
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include <cstring>
#include <map>
#include <optional>

#include "components/plugin_loader.h"
#include "platform/resources/fork_bytes.h"
#include "resources/fork_reader.h"

namespace {

using fork_test::Be;
using fork_test::Bytes;
using fork_test::ReadU32;
using lumora::FourCharCode;
using lumora::platform::resources::ForkIndex;

// One resource as it should appear in the fork. A name of nullopt means the resource has no name
// at all, which the comparison keeps apart from an empty one.
struct Expected {
  std::string type;
  int id;
  std::optional<std::string> name;
  Bytes data;
};

// Resource names shared by the resources of one component. The third component uses its name on
// only some of them; the others are listed with nullopt.
const char* kFl = "Orvi Flattener Spit";
const char* kSp = "Orvi Splitter Spit";
const char* kOc = "ReduROVavado";

Bytes CStr(const std::string& s) {
  return Be().text(s).u8(0).b;
}
// A length byte followed by the characters, with no terminator, unlike CStr, which ends in a zero
// byte.
Bytes PStr(const std::string& s) {
  return Be().pstr(s).b;
}

// Builds a component record of exactly 70 bytes; the offsets beside the lines let a failed
// comparison be traced to a field. The name, description and entry point are references by type
// and id, and all use the component's own id. The array parameter accepts only a four-letter
// literal with its terminator.
Bytes Thng(const char (&manufacturer)[5], int id, std::uint32_t version, std::uint32_t flags) {
  Be b;
  b.tag("spit").tag("MooV").tag(manufacturer);  // 0-11
  b.u32(0).u32(0);                              // 12-19 flags, mask
  b.u32(0).i16(0);                              // 20-25 code resource
  b.tag("strn").i16(id);                        // 26-31
  b.tag("stri").i16(id);                        // 32-37
  b.u32(0).i16(0);                              // 38-43 icon
  b.u32(version).u32(9).i16(0).u32(1);          // 44-57
  b.u32(flags).tag("dlle").i16(id).i16(4);      // 58-69
  EXPECT_EQ(b.b.size(), 70u);
  return b.b;
}

// Builds a dialog record with its rectangle as top, left, bottom, right. The title has variable
// length, so it is padded to an even offset before the 16-bit position that ends the record. The
// items argument is the id of the matching 'DITL'.
Bytes Dlog(int t, int l, int bo, int r, int kind, int items, const std::string& title,
           unsigned position) {
  Be b;
  b.i16(t).i16(l).i16(bo).i16(r).i16(kind).u8(0).u8(0).u8(0).u8(0).u32(0).i16(items);
  b.pstr(title).even().u16(position);
  return b.b;
}

// One dialog item; the high bit of kind (0x80) is a flag on top of the item type, so 0x88 is
// static text with the flag set.
struct Item {
  unsigned kind;
  int t, l, bo, r;
  std::string text;
};

// Builds an item list. The leading count is one less than the number of items, so twelve items are
// stored as 11.
Bytes Ditl(const std::vector<Item>& items) {
  Be b;
  b.i16(static_cast<int>(items.size()) - 1);
  for (const Item& it : items) {
    b.u32(0).i16(it.t).i16(it.l).i16(it.bo).i16(it.r).u8(it.kind);
    // The mask drops the 0x80 flag before the type is compared. A control item holds a two-byte
    // resource id, 400 for the 'CNTL' below, in place of its text; other items are padded so that
    // the next one starts at an even offset.
    if ((it.kind & 0x7F) == 7)
      b.u8(2).i16(400);
    else
      b.pstr(it.text).even();
  }
  return b.b;
}

// Builds a color table of 48 bytes: an 8-byte header, whose last word 4 again means five entries,
// and five entries of a number with red, green and blue. Entries 0 and 4 are white, 1 to 3 black.
Bytes Dctb() {
  Be b;
  b.u32(0).u16(0).u16(4);
  b.u16(0).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF);
  for (unsigned v = 1; v <= 3; ++v) b.u16(v).u16(0).u16(0).u16(0);
  b.u16(4).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF);
  return b.b;
}

// A single byte, the ellipsis in Mac Roman. The UTF-8 form would take three bytes and change both
// the length byte and the data.
const std::string kEllipsis = "\xC9";

// Lists the resources in fork order, because the comparison goes by index: moving a row here fails
// the test even when its contents are right. Larger records are put together first, and the rest
// are built in the list itself.
std::vector<Expected> ExpectedResources() {
  enum : unsigned { user = 0, button = 4, check = 5, radio = 6, control = 7, text = 8, edit = 16 };
  const unsigned off = 0x80;
  const std::string html =
      "<!-- These Embed tags are provided for you to copy and paste into your html pages.\n"
      "     This file is not intended to be used as is. The hotspot parameters in the tags "
      "display\n"
      "     the ID's and url's of the hotspots in each node. Because they are identical\n"
      "     to the data in the files they are unnecessary, but they are included here\n"
      "     in case you want to override them with different URLs. -->\n\n";
  // The menu ends with a zero byte where another item's length would stand. Its id 400 is the one
  // the control record below refers to.
  Be menu;
  menu.i16(400).i16(0).i16(0).i16(0).i16(0).u32(0xFFFFFFFF).pstr("Blok");
  for (const char* s : {" 1 X 1 ", " 3 X 3 ", " 5 X 5 ", " 7 X 7 "}) menu.pstr(s).u32(0);
  menu.u8(0);
  Be cntl;
  cntl.i16(0).i16(0).i16(20).i16(79).i16(0).u8(1).u8(0).i16(0).i16(400).i16(1009).u32(0).u8(0);
  Be strs;
  strs.u16(6);
  for (const char* s : {"Lossless", "Maximum", "High", "Normal", "Low", "Minimum"}) strs.pstr(s);

  return {
      {"dlle", -19550, kFl, CStr("OrviFlattenerComponentDispatch")},
      {"dlle", -19560, kSp, CStr("OrviSplitterComponentDispatch")},
      {"dlle", -19570, std::nullopt, CStr("ReduROVavadoComponentDispatch")},
      {"thng", -19550, kFl, Thng("vrwe", -19550, 0x00010005, 0x00090030)},
      {"thng", -19560, kSp, Thng("vrsp", -19560, 0x00010004, 0x00090030)},
      {"thng", -19570, kOc, Thng("vrob", -19570, 0x00010001, 0x00098030)},
      {"strn", -19550, kFl, PStr("Fast Start Lumora VR Movie")},
      {"strn", -19560, kSp, PStr("Separate Single-Node Movies")},
      {"strn", -19570, std::nullopt, PStr("Interframe Compressed VR Object Movie")},
      {"stri", -19550, kFl, PStr("Flattens Orvi Movies for improved web access")},
      {"stri", -19560, kSp, PStr("Splits Multi-Node Movies")},
      {"stri", -19570, std::nullopt, PStr("Compress a Lumora VR Object Movie")},
      {"DLOG", -19550, kFl, Dlog(89, 84, 289, 444, 5, -19550, "Flatten Settings", 0xA80A)},
      {"DLOG", -19560, kSp, Dlog(89, 84, 314, 404, 1, -19560, "Flatten Settings", 0xA80A)},
      {"DLOG", -19570, std::nullopt,
       Dlog(172, 159, 393, 491, 5, -19570, "Orvi Object Compression Settings", 0x300A)},
      {"DITL", -19550, kFl,
       Ditl({{button, 171, 292, 191, 350, "OK"},
             {button, 171, 208, 191, 279, "Cancel"},
             {button, 37, 28, 57, 114, "Settings" + kEllipsis},
             {text, 37, 122, 83, 342, ""},
             {text | off, 172, 106, 188, 198, ""},
             {check, 93, 250, 111, 315, "Blur"},
             {text | off, 94, 34, 110, 72, "Size:"},
             {radio, 94, 76, 111, 146, "Quarter"},
             {radio, 93, 152, 111, 211, "Half"},
             {check, 125, 32, 141, 329, "Import Preview Image"},
             {check, 5, 15, 22, 135, "Create Preview"},
             {user, 14, 9, 161, 350, ""}})},
      {"DITL", -19560, kSp,
       Ditl({{button, 193, 250, 213, 308, "OK"},
             {button, 193, 180, 213, 238, "Cancel"},
             {check, 30, 30, 47, 268, "Generate HTML Embed Tags"},
             {check, 120, 30, 139, 303, "Overwrite files with matching names"},
             {check, 150, 30, 166, 197, "Use Orvi Flattener"},
             {button, 151, 200, 171, 274, "Options" + kEllipsis},
             {check, 60, 30, 78, 269, "Show controller in Plugin"},
             {check, 90, 30, 108, 269, "Target=\"myself\""},
             {text | off, 190, 90, 205, 151, ""}})},
      {"DITL", -19570, std::nullopt,
       Ditl({{button, 180, 225, 200, 290, "OK"},
             {button, 180, 125, 200, 190, "Cancel"},
             {button, 107, 17, 128, 134, "Compression" + kEllipsis},
             {control, 53, 140, 73, 220, ""},
             {user | off, 83, 142, 160, 308, ""},
             {edit, 22, 144, 39, 214, ""},
             {text | off, 56, 22, 76, 64, "Block"},
             {text | off, 24, 22, 44, 104, "Target Size"},
             {text | off, 22, 222, 41, 277, "KBytes"}})},
      {"dctb", -19550, kFl, Dctb()},
      {"dctb", -19560, kSp, Dctb()},
      {"dlgx", -19550, kFl, Be().u16(0).u32(5).b},
      {"dlgx", -19560, kSp, Be().u16(0).u32(1).b},
      {"STR#", -19550, kFl, strs.b},
      {"TEXT", -19560, kSp, Be().text(html).b},
      {"CNTL", 400, "Blok", cntl.b},
      {"MENU", 400, std::nullopt, menu.b},
      {"src#", -19570, kOc,
       Be().u32(2).u32(0).tag("vide").u32(1).u32(4).tag("soun").u32(1).u32(4).b},
      {"trk#", -19570, kOc,
       Be().u32(2).u32(0).tag("eyes").u32(0xFFFF).u32(2).tag("soun").u32(0xFFFF).u32(1).b},
      // 'vers' is checked on its own: its long version text is ours to choose.
  };
}

// Copies the characters into a terminated array of five, the form FourCharCode takes. The string
// must hold four characters.
lumora::OSType TypeOf(const std::string& t) {
  const char code[5] = {t[0], t[1], t[2], t[3], 0};
  return FourCharCode(code);
}

// Loads the library once as raw bytes and once through the reader, so tests can hold the reader's
// view against the file. The index holds offsets into fork_, so both must come from the same load.
class AppendedFork : public ::testing::Test {
 protected:
  void SetUp() override {
    file_ = fork_test::ReadFile(VREXPORT_PLUGIN);
    ASSERT_GT(file_.size(), 4096u);
    std::string why;
    ASSERT_EQ(lumora::platform::resources::ReadAppendedFork(VREXPORT_PLUGIN, &fork_, &why),
              lumora::kNoErr)
        << why;
    ASSERT_EQ(
        lumora::platform::resources::ParseResourceFork(fork_.data(), fork_.size(), &index_, &why),
        lumora::kNoErr)
        << why;
  }

  // The entry's offset counts from the start of the fork, not from its data section, and the
  // length leaves out any prefix.
  Bytes DataOf(const lumora::platform::resources::ResourceEntry& e) const {
    return Bytes(fork_.begin() + static_cast<std::ptrdiff_t>(e.dataOffset),
                 fork_.begin() + static_cast<std::ptrdiff_t>(e.dataOffset + e.dataLength));
  }

  Bytes file_;
  Bytes fork_;
  ForkIndex index_;
};

TEST_F(AppendedFork, AreaAndTableSitAtTheEndOfTheLibrary) {
  const std::size_t image = file_.size() - 4096;
  // The closing table takes 36 bytes and starts with two 12-byte entries of tag, offset and
  // length: 'data' covers the image from 0, and 'rsrc' the fork that begins where the image ends.
  const std::size_t table = file_.size() - 36;
  EXPECT_EQ(std::memcmp(&file_[table], "data", 4), 0);
  EXPECT_EQ(ReadU32(file_, table + 4), 0u);
  EXPECT_EQ(ReadU32(file_, table + 8), image);
  EXPECT_EQ(std::memcmp(&file_[table + 12], "rsrc", 4), 0);
  EXPECT_EQ(ReadU32(file_, table + 16), image);
  EXPECT_EQ(ReadU32(file_, table + 20), fork_.size());
  EXPECT_EQ(Bytes(file_.begin() + static_cast<std::ptrdiff_t>(image),
                  file_.begin() + static_cast<std::ptrdiff_t>(image + fork_.size())),
            fork_);
  // What lies between the end of the fork and the table is zero padding, which brings the area to
  // its fixed 4096 bytes.
  for (std::size_t i = image + fork_.size(); i < table; ++i)
    ASSERT_EQ(file_[i], 0) << "byte " << i - image << " of the area";
}

TEST_F(AppendedFork, HeaderAndMapFollowTheClassicLayout) {
  // The header holds four words: data offset, map offset, data length and map length. The checks
  // tie them together, so that the map starts where the data ends and the fork ends with the map.
  const std::uint32_t dataLength = ReadU32(fork_, 8);
  const std::uint32_t mapOffset = ReadU32(fork_, 4);
  EXPECT_EQ(ReadU32(fork_, 0), 0x100u);
  EXPECT_EQ(mapOffset, 0x100u + dataLength);
  EXPECT_EQ(mapOffset + ReadU32(fork_, 12), fork_.size());
  for (std::size_t i = 16; i < 0x100; ++i) ASSERT_EQ(fork_[i], 0);
  for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(fork_[mapOffset + i], 0) << i;
  EXPECT_EQ(fork_[mapOffset + 24], 0);
  // Bytes 24 and 25 of the map give the offset of the type list from the start of the map, 28. The
  // list opens with the number of types less one, so 15 types read as 14.
  EXPECT_EQ(fork_[mapOffset + 25], 28);
  // 15 types, in the order of the list.
  EXPECT_EQ((fork_[mapOffset + 28] << 8) | fork_[mapOffset + 29], 14);
}

TEST_F(AppendedFork, HoldsExactlyTheComponentResources) {
  std::vector<Expected> expected = ExpectedResources();
  // Stops here on a wrong count, since the loop below indexes the entries by position.
  ASSERT_EQ(index_.entries.size(), expected.size() + 1);  // + 'vers'
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const Expected& e = expected[i];
    SCOPED_TRACE(e.type + " " + std::to_string(e.id));
    const auto& entry = index_.entries[i];
    EXPECT_EQ(entry.type, TypeOf(e.type)) << "fork order";
    EXPECT_EQ(entry.id, e.id);
    EXPECT_EQ(entry.hasName, e.name.has_value());
    if (e.name) {
      EXPECT_EQ(entry.name, *e.name);
    }
    EXPECT_EQ(entry.attributes, 0);
    EXPECT_EQ(DataOf(entry), e.data);
  }
  const auto* text = index_.Find(FourCharCode("TEXT"), -19560);
  ASSERT_NE(text, nullptr);
  // A length fixed apart from the literal above, so editing the text in both places alike still
  // fails.
  EXPECT_EQ(text->dataLength, 400u);
}

TEST_F(AppendedFork, VersionRecordNamesVersion651) {
  const auto* vers = index_.Find(FourCharCode("vers"), 1);
  ASSERT_NE(vers, nullptr);
  EXPECT_TRUE(vers->hasName);
  EXPECT_EQ(vers->name, "File Version");
  const Bytes data = DataOf(*vers);
  // The fixed part is 12 bytes: six of numbers, with 6 and 0x51 for version 6.5.1, then the short
  // text with its length byte. The long text's length byte therefore sits at offset 12.
  const Bytes head = Be().u8(6).u8(0x51).u8(0x80).u8(0).i16(0).pstr("6.5.1").b;
  ASSERT_GT(data.size(), head.size());
  EXPECT_EQ(Bytes(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(head.size())), head);
  const std::size_t longLength = data[head.size()];
  EXPECT_GT(longLength, 0u);
  // Only the length of the long text is tied down: 12 bytes, one length byte and the text must use
  // up the whole record.
  EXPECT_EQ(head.size() + 1 + longLength, data.size()) << "one long version text, nothing after";
}

TEST_F(AppendedFork, ScanFindsTheThreeComponentsWithoutLoadingTheLibrary) {
  const auto scan = lumora::platform::components::ScanLibrary(VREXPORT_PLUGIN);
  // The message is read only when the check fails, so front() is not called on an empty list.
  EXPECT_TRUE(scan.messages.empty()) << scan.messages.front();
  ASSERT_EQ(scan.components.size(), 3u);
  struct Want {
    const char* manufacturer;
    const char* entry;
    const char* name;
    std::int32_t version;
    std::uint32_t flags;
  };
  // In fork order. The names are those of the 'strn' resources, not the resource names, and the
  // flags are the word at offset 58 of each component record, not the zero word at 12.
  const Want want[] = {
      {"vrwe", "OrviFlattenerComponentDispatch", "Fast Start Lumora VR Movie", 0x00010005,
       0x00090030},
      {"vrsp", "OrviSplitterComponentDispatch", "Separate Single-Node Movies", 0x00010004,
       0x00090030},
      {"vrob", "ReduROVavadoComponentDispatch", "Interframe Compressed VR Object Movie", 0x00010001,
       0x00098030},
  };
  for (std::size_t i = 0; i < 3; ++i) {
    const auto& c = scan.components[i];
    EXPECT_EQ(c.description.componentType, FourCharCode("spit"));
    EXPECT_EQ(c.description.componentSubType, FourCharCode("MooV"));
    EXPECT_EQ(c.description.componentManufacturer, TypeOf(want[i].manufacturer));
    EXPECT_EQ(c.description.componentFlags, want[i].flags);
    EXPECT_EQ(c.entryName, want[i].entry);
    EXPECT_EQ(c.name, want[i].name);
    EXPECT_EQ(c.version, want[i].version);
  }
  // The scan also hands back the fork it read, which must match the reader's byte for byte.
  EXPECT_EQ(scan.fork, fork_);
}

}  // namespace
