// Layouts, all big-endian:
//   'thng'  the 70-byte registration record with one platform entry;
//   'DLOG'  bounds, window kind, visible, pad, close box, pad, reference
//           constant, item list id, title, pad to even, position code;
//   'DITL'  item count - 1, then per item 4 reserved bytes, rectangle, kind
//           (bit 7 = disabled), data length, data padded to even;
//   'dctb'  a colour table: seed (u32), flags (u16), entry count - 1 (u16),
//           entries (value, red, green, blue);
//   'CNTL'  bounds, value, visible, pad, maximum, minimum, kind, reference
//           constant, title;
//   'MENU'  id, width, height, definition, pad, enable flags, title, items
//           (text, icon, key, mark, style), a terminating zero byte.
#include "resources/resource_data.h"

#include <initializer_list>

#include "frame/component_tables.h"

namespace vrx::resources {
namespace {

using lumora::FourCharCode;
using lumora::OSType;

constexpr const char* kFlattenerName = "Orvi Flattener Spit";
constexpr const char* kSplitterName = "Orvi Splitter Spit";
constexpr const char* kObjectCompressorName = "ReduROVavado";

// The zero byte is part of the resource data, so a reader can use the bytes directly as a C
// string.
Bytes CString(const char* text) {
  ByteWriter w;
  w.Raw(text).U8(0);
  return w.Take();
}

// Conversion comes first because it can shorten the text: "Settings…" is 11 bytes in UTF-8 but 9
// in the Roman set, and 9 is what the length byte must say.
Bytes PString(const char* text) {
  ByteWriter w;
  w.PString(RomanText(text));
  return w.Take();
}

// The one id passed in serves three references: the 'strn' name, the 'stri' description and the
// 'dlle' entry. A component's resources of those types must therefore all carry the id of its
// 'thng'. The field widths add up to 58 bytes before the platform entry and 12 in it; changing one
// shifts everything after it.
Bytes Registration(OSType manufacturer, std::int16_t id, std::int32_t version,
                   std::uint32_t platformFlags) {
  ByteWriter w;
  w.Type(FourCharCode("spit")).Type(FourCharCode("MooV")).Type(manufacturer);
  w.U32(0).U32(0);                       // component flags and mask
  w.U32(0).I16(0);                       // code resource
  w.Type(FourCharCode("strn")).I16(id);  // name
  w.Type(FourCharCode("stri")).I16(id);  // description
  w.U32(0).I16(0);                       // icon
  w.U32(static_cast<std::uint32_t>(version));
  w.U32(9);  // registration flags
  w.I16(0);  // icon family
  w.U32(1);  // one platform entry
  w.U32(platformFlags).Type(FourCharCode("dlle")).I16(id).I16(4);
  return w.Take();
}

// The field order is the order in the resource, so initializers read top, left, bottom, right:
// {89, 84, 289, 444} is 200 high and 360 wide.
struct Bounds {
  std::int16_t top, left, bottom, right;
};

void WriteBounds(ByteWriter& w, Bounds b) {
  w.I16(b.top).I16(b.left).I16(b.bottom).I16(b.right);
}

// The visible byte is written as 0, so the template describes a hidden window. The fixed part
// takes 20 bytes; "Flatten Settings" adds 17 with its length byte, and one pad byte puts the
// position code at offset 38 instead of 37.
Bytes DialogTemplate(Bounds bounds, std::int16_t windowKind, std::int16_t items, const char* title,
                     std::uint16_t position) {
  ByteWriter w;
  WriteBounds(w, bounds);
  w.I16(windowKind).U8(0).U8(0).U8(0).U8(0).U32(0).I16(items);
  w.PString(RomanText(title)).PadToEven().U16(position);
  return w.Take();
}

enum ItemKind : std::uint8_t {
  kUserItem = 0,
  kButton = 4,
  kCheckBox = 5,
  kRadioButton = 6,
  kControl = 7,
  kStaticText = 8,
  kEditText = 16,
};
constexpr std::uint8_t kDisabled = 0x80;

// The kind is an int because or'ing kDisabled into an ItemKind gives an int, which does not
// convert back to the enum implicitly.
struct DialogItem {
  int kind;  // an ItemKind, with kDisabled or'ed in
  Bounds bounds;
  const char* text;  // for a control item: unused, the data is the control id
};

// Each item starts at an even offset: the count takes 2 bytes and every item is padded or already
// even. PadToEven looks at the size of the whole buffer, so it relies on this. "OK" needs no pad
// (13 + 3 = 16 bytes), while "Settings…" gets one (13 + 10 = 23).
Bytes ItemList(std::initializer_list<DialogItem> items) {
  ByteWriter w;
  w.I16(static_cast<std::int16_t>(items.size() - 1));
  for (const DialogItem& item : items) {
    w.U32(0);
    WriteBounds(w, item.bounds);
    w.U8(static_cast<std::uint8_t>(item.kind));
    // The disabled bit is masked off first, so a disabled control is still recognised. Its data is
    // a 2-byte resource id, always that of the block size control; a second, different control
    // would need the id in DialogItem.
    if ((item.kind & ~kDisabled) == kControl) {
      w.U8(2).I16(kBlockSizeControlId);
    } else {
      // A null text becomes an empty string, which leaves a user item with a data length of 0.
      w.PString(RomanText(item.text ? item.text : "")).PadToEven();
    }
  }
  return w.Take();
}

// The count field holds 4 for five entries. Entries 0 and 4 are white and 1 to 3 black; adding a
// row means changing both the count and the array bound.
Bytes DialogColours() {
  ByteWriter w;
  w.U32(0).U16(0).U16(4);
  const std::uint16_t white = 0xFFFF;
  const std::uint16_t rows[5][4] = {
      {0, white, white, white}, {1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}, {4, white, white, white}};
  for (const auto& row : rows) w.U16(row[0]).U16(row[1]).U16(row[2]).U16(row[3]);
  return w.Take();
}

// Six bytes in all: a zero word, then the flags at offset 2.
Bytes ExtendedDialogFlags(std::uint32_t flags) {
  ByteWriter w;
  w.U16(0).U32(flags);
  return w.Take();
}

// Unlike the item list and the colour table, the count here is the real number of strings, not one
// less.
Bytes StringList(std::initializer_list<const char*> strings) {
  ByteWriter w;
  w.U16(static_cast<std::uint16_t>(strings.size()));
  for (const char* s : strings) w.PString(RomanText(s));
  return w.Take();
}

// Raw text without a length byte or terminator: its extent is the size of the resource. The
// Splitter copies it to the head of its embed file, so the line ends written here are the ones
// that appear there.
Bytes HtmlComment() {
  ByteWriter w;
  w.Raw(
      "<!-- These Embed tags are provided for you to copy and paste into your html pages.\n"
      "     This file is not intended to be used as is. The hotspot parameters in the tags "
      "display\n"
      "     the ID's and url's of the hotspots in each node. Because they are identical\n"
      "     to the data in the files they are unnecessary, but they are included here\n"
      "     in case you want to override them with different URLs. -->\n"
      "\n");
  return w.Take();
}

// The minimum field holds 400, the id of the 'MENU' resource with the block sizes. It is a
// literal, as is the id inside the menu record, so neither follows a change of
// kBlockSizeControlId.
Bytes BlockSizeControl() {
  ByteWriter w;
  WriteBounds(w, {0, 0, 20, 79});
  w.I16(0).U8(1).U8(0).I16(0).I16(400).I16(1009).U32(0).PString("");
  return w.Take();
}

// Each item is its text and four zero bytes for icon, key, mark and style; " 1 X 1 " takes 12
// bytes. The last zero byte stands where the next item's length would be and ends the list. By
// position, item n names a block of 2n - 1, so reordering the items changes what an item number
// means.
Bytes BlockSizeMenu() {
  ByteWriter w;
  w.I16(400).I16(0).I16(0).I16(0).I16(0).U32(0xFFFFFFFF).PString("Blok");
  for (const char* item : {" 1 X 1 ", " 3 X 3 ", " 5 X 5 ", " 7 X 7 "})
    w.PString(item).U8(0).U8(0).U8(0).U8(0);
  w.U8(0);
  return w.Take();
}

// The leading 2 is the number of 12-byte entries that follow, which makes the record 32 bytes
// long.
Bytes TrackRequirements(OSType first, std::uint32_t firstFlags, std::uint32_t firstCount,
                        OSType second, std::uint32_t secondFlags, std::uint32_t secondCount) {
  ByteWriter w;
  w.U32(2).U32(0);
  w.Type(first).U32(firstFlags).U32(firstCount);
  w.Type(second).U32(secondFlags).U32(secondCount);
  return w.Take();
}

// The bytes 6 and 0x51 carry the same 6.5.1 as the two strings, one digit per half byte after the
// first; a version change has to touch all three places.
Bytes VersionRecord() {
  ByteWriter w;
  w.U8(6).U8(0x51).U8(0x80).U8(0).I16(0);
  w.PString("6.5.1").PString("6.5.1, Lumora VR movie export components");
  return w.Take();
}

}  // namespace

// Builds the list in the order the fork will have. All pushes of one type must stay together, or
// WriteResourceFork throws. The result depends on constants alone, so two runs give identical
// bytes, which lets the append tool recognise an area that is already up to date.
std::vector<ResourceDefinition> ComponentResources() {
  const OSType dlle = FourCharCode("dlle"), thng = FourCharCode("thng"),
               strn = FourCharCode("strn"), stri = FourCharCode("stri"),
               dlog = FourCharCode("DLOG"), ditl = FourCharCode("DITL"),
               dctb = FourCharCode("dctb"), dlgx = FourCharCode("dlgx");
  const std::int16_t fl = kFlattenerResourceId, sp = kSplitterResourceId,
                     oc = kObjectCompressorResourceId;
  const auto none = std::nullopt;

  std::vector<ResourceDefinition> r;
  // These hold the entry point names, as zero-terminated strings; the names of the 'strn' and
  // 'stri' resources below take a length byte instead.
  r.push_back({dlle, fl, kFlattenerName, CString("OrviFlattenerComponentDispatch")});
  r.push_back({dlle, sp, kSplitterName, CString("OrviSplitterComponentDispatch")});
  r.push_back({dlle, oc, none, CString("ReduROVavadoComponentDispatch")});

  // Versions come from the component tables in frame, so the registration record follows a change
  // made there.
  r.push_back({thng, fl, kFlattenerName,
               Registration(FourCharCode("vrwe"), fl, frame::kFlattenerVersion, 0x00090030)});
  r.push_back({thng, sp, kSplitterName,
               Registration(FourCharCode("vrsp"), sp, frame::kSplitterVersion, 0x00090030)});
  r.push_back(
      {thng, oc, kObjectCompressorName,
       Registration(FourCharCode("vrob"), oc, frame::kObjectCompressorVersion, 0x00098030)});

  r.push_back({strn, fl, kFlattenerName, PString("Fast Start Lumora VR Movie")});
  r.push_back({strn, sp, kSplitterName, PString("Separate Single-Node Movies")});
  r.push_back({strn, oc, none, PString("Interframe Compressed VR Object Movie")});

  r.push_back({stri, fl, kFlattenerName, PString("Flattens Orvi Movies for improved web access")});
  r.push_back({stri, sp, kSplitterName, PString("Splits Multi-Node Movies")});
  r.push_back({stri, oc, none, PString("Compress a Lumora VR Object Movie")});

  // The item list id passed here is the dialog's own id, which is why each 'DLOG' has a 'DITL' of
  // the same id below.
  r.push_back({dlog, fl, kFlattenerName,
               DialogTemplate({89, 84, 289, 444}, 5, fl, "Flatten Settings", 0xA80A)});
  r.push_back({dlog, sp, kSplitterName,
               DialogTemplate({89, 84, 314, 404}, 1, sp, "Flatten Settings", 0xA80A)});
  r.push_back(
      {dlog, oc, none,
       DialogTemplate({172, 159, 393, 491}, 5, oc, "Orvi Object Compression Settings", 0x300A)});

  // Items are known by their position, counted from 1, so a new item belongs at the end: inserting
  // one renumbers those after it. OK is 1 and Cancel is 2 in all three lists.
  r.push_back({ditl, fl, kFlattenerName,
               ItemList({
                   {kButton, {171, 292, 191, 350}, "OK"},
                   {kButton, {171, 208, 191, 279}, "Cancel"},
                   {kButton, {37, 28, 57, 114}, "Settings…"},
                   {kStaticText, {37, 122, 83, 342}, ""},
                   {kStaticText | kDisabled, {172, 106, 188, 198}, ""},
                   {kCheckBox, {93, 250, 111, 315}, "Blur"},
                   {kStaticText | kDisabled, {94, 34, 110, 72}, "Size:"},
                   {kRadioButton, {94, 76, 111, 146}, "Quarter"},
                   {kRadioButton, {93, 152, 111, 211}, "Half"},
                   {kCheckBox, {125, 32, 141, 329}, "Import Preview Image"},
                   {kCheckBox, {5, 15, 22, 135}, "Create Preview"},
                   {kUserItem, {14, 9, 161, 350}, nullptr},
               })});
  // List order is not screen order: "Show controller in Plugin" is item 7 but sits at top 60,
  // above item 4 at top 120.
  r.push_back({ditl, sp, kSplitterName,
               ItemList({
                   {kButton, {193, 250, 213, 308}, "OK"},
                   {kButton, {193, 180, 213, 238}, "Cancel"},
                   {kCheckBox, {30, 30, 47, 268}, "Generate HTML Embed Tags"},
                   {kCheckBox, {120, 30, 139, 303}, "Overwrite files with matching names"},
                   {kCheckBox, {150, 30, 166, 197}, "Use Orvi Flattener"},
                   {kButton, {151, 200, 171, 274}, "Options…"},
                   {kCheckBox, {60, 30, 78, 269}, "Show controller in Plugin"},
                   {kCheckBox, {90, 30, 108, 269}, "Target=\"myself\""},
                   {kStaticText | kDisabled, {190, 90, 205, 151}, ""},
               })});
  // The control item has no text because ItemList writes the id of the block size control in its
  // place.
  r.push_back({ditl, oc, none,
               ItemList({
                   {kButton, {180, 225, 200, 290}, "OK"},
                   {kButton, {180, 125, 200, 190}, "Cancel"},
                   {kButton, {107, 17, 128, 134}, "Compression…"},
                   {kControl, {53, 140, 73, 220}, nullptr},
                   {kUserItem | kDisabled, {83, 142, 160, 308}, nullptr},
                   {kEditText, {22, 144, 39, 214}, ""},
                   {kStaticText | kDisabled, {56, 22, 76, 64}, "Block"},
                   {kStaticText | kDisabled, {24, 22, 44, 104}, "Target Size"},
                   {kStaticText | kDisabled, {22, 222, 41, 277}, "KBytes"},
               })});

  r.push_back({dctb, fl, kFlattenerName, DialogColours()});
  r.push_back({dctb, sp, kSplitterName, DialogColours()});
  r.push_back({dlgx, fl, kFlattenerName, ExtendedDialogFlags(5)});
  r.push_back({dlgx, sp, kSplitterName, ExtendedDialogFlags(1)});

  r.push_back({FourCharCode("STR#"), fl, kFlattenerName,
               StringList({"Lossless", "Maximum", "High", "Normal", "Low", "Minimum"})});
  r.push_back({FourCharCode("TEXT"), sp, kSplitterName, HtmlComment()});
  // The control and its menu share id 400; they can, because ids need to be unique only within a
  // type.
  r.push_back({FourCharCode("CNTL"), kBlockSizeControlId, "Blok", BlockSizeControl()});
  r.push_back({FourCharCode("MENU"), kBlockSizeControlId, none, BlockSizeMenu()});
  r.push_back({FourCharCode("src#"), oc, kObjectCompressorName,
               TrackRequirements(FourCharCode("vide"), 1, 4, FourCharCode("soun"), 1, 4)});
  r.push_back({FourCharCode("trk#"), oc, kObjectCompressorName,
               TrackRequirements(FourCharCode("eyes"), 0x0000FFFF, 2, FourCharCode("soun"),
                                 0x0000FFFF, 1)});
  r.push_back({FourCharCode("vers"), 1, "File Version", VersionRecord()});
  return r;
}

}  // namespace vrx::resources
