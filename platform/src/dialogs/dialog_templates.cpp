// Big-endian readers of the dialog resources. A reader that runs past the
// end stays failed, so each parser checks once at its end.
#include "dialogs/dialog_templates.h"

namespace lumora::platform::dialogs {
namespace {

// Decodes resource bytes into template records through one bounds-checked cursor. Every read moves
// the cursor on, so each parser takes its fields in stored order. The first read that does not fit
// sets a failure flag that no later read clears, and failed reads give zeros or empty strings; the
// parsers therefore check the flag before they use a count. The caller's record is written only on
// success and keeps its former contents when the answer is false.
class Reader {
 public:
  // Null data counts as zero bytes, so reading the first byte fails instead of touching it.
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(data ? size : 0) {}

  bool ok() const { return ok_; }
  std::size_t offset() const { return at_; }
  std::size_t left() const { return ok_ ? size_ - at_ : 0; }
  bool AtEnd() const { return ok_ && at_ == size_; }

  std::uint8_t U8() {
    if (!Need(1)) return 0;
    return data_[at_++];
  }
  std::uint16_t U16() {
    // The high byte has its own statement because the operands of | have no fixed order; bytes 01
    // 2C give 300.
    const std::uint16_t high = U8();
    return static_cast<std::uint16_t>((high << 8) | U8());
  }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  std::uint32_t U32() {
    const std::uint32_t high = U16();
    return (high << 16) | U16();
  }
  Rect ReadRect() {
    Rect r;
    r.top = I16();
    r.left = I16();
    r.bottom = I16();
    r.right = I16();
    return r;
  }
  std::string Bytes(std::size_t n) {
    if (!Need(n)) return {};
    std::string s(reinterpret_cast<const char*>(data_ + at_), n);
    at_ += n;
    return s;
  }
  std::string PString() { return Bytes(U8()); }
  void Skip(std::size_t n) {
    if (Need(n)) at_ += n;
  }
  // Evenness counts from the start of the data. An odd end is no failure, so the last pad byte may
  // be absent.
  void PadToEven() {
    if (at_ % 2 && at_ < size_) ++at_;
  }

 private:
  bool Need(std::size_t n) {
    // Compares n with what is left, since at_ + n could overflow; at_ stays within size_, so the
    // subtraction cannot wrap.
    if (!ok_ || size_ - at_ < n) ok_ = false;
    return ok_;
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

bool ParseDialogTemplate(const std::uint8_t* data, std::size_t size, DialogTemplate* out) {
  Reader r(data, size);
  DialogTemplate t;
  t.bounds = r.ReadRect();
  t.windowKind = r.I16();
  t.visible = r.U8() != 0;
  r.Skip(1);
  t.closeBox = r.U8() != 0;
  r.Skip(1);
  t.reference = r.U32();
  t.itemListId = r.I16();
  t.title = r.PString();
  if (!r.ok()) return false;
  // Older templates end with the title; the position code follows it at an
  // even offset when present.
  r.PadToEven();
  // The fixed fields take 20 bytes, so a 4-character title ends at 25 and the code is read at 26.
  // A single leftover byte is ignored.
  if (r.left() >= 2) t.position = r.U16();
  if (!r.ok()) return false;
  *out = std::move(t);
  return true;
}

bool ParseItemList(const std::uint8_t* data, std::size_t size, std::vector<ItemTemplate>* out) {
  Reader r(data, size);
  // The stored number is the count less one: FFFF reads as -1 and gives an empty list, 511 gives
  // the limit of 512.
  const int count = r.I16() + 1;
  if (!r.ok() || count < 0 || count > kMaxDialogItems) return false;
  std::vector<ItemTemplate> items;
  items.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    ItemTemplate item;
    r.Skip(4);
    item.rect = r.ReadRect();
    const std::uint8_t kind = r.U8();
    const std::uint8_t length = r.U8();
    item.kind = kind & 0x7F;
    item.disabled = (kind & 0x80) != 0;
    if (item.kind == kControlDialogItem) {
      // The length must cover the two-byte id, or length - 2u below would wrap.
      if (length < 2) return false;
      item.controlId = r.I16();
      r.Skip(length - 2u);
    } else {
      item.text = r.Bytes(length);
    }
    r.PadToEven();
    if (!r.ok()) return false;
    items.push_back(std::move(item));
  }
  *out = std::move(items);
  return true;
}

bool ParseControlTemplate(const std::uint8_t* data, std::size_t size, ControlTemplate* out) {
  Reader r(data, size);
  ControlTemplate t;
  t.bounds = r.ReadRect();
  t.value = r.I16();
  t.visible = r.U8() != 0;
  r.Skip(1);
  t.maximum = r.I16();
  t.minimum = r.I16();
  t.procId = r.I16();
  t.reference = r.U32();
  t.title = r.PString();
  if (!r.ok()) return false;
  *out = std::move(t);
  return true;
}

bool ParseMenuTemplate(const std::uint8_t* data, std::size_t size, MenuTemplate* out) {
  Reader r(data, size);
  MenuTemplate t;
  t.id = r.I16();
  r.Skip(6);  // width, height, definition: computed by the manager
  r.Skip(2);
  t.enableFlags = r.U32();
  t.title = r.PString();
  if (!r.ok()) return false;
  // Items up to the zero length byte; a list that just ends is taken as it
  // stands.
  while (r.left() > 0) {
    const std::uint8_t length = r.U8();
    if (length == 0) break;
    std::string text = r.Bytes(length);
    r.Skip(4);  // icon, key, mark, style
    // The limit is tested before adding, so item 1025 fails the whole menu.
    if (!r.ok() || t.items.size() >= static_cast<std::size_t>(kMaxMenuItems)) return false;
    t.items.push_back(std::move(text));
  }
  if (!r.ok()) return false;
  *out = std::move(t);
  return true;
}

bool ParseColorTable(const std::uint8_t* data, std::size_t size, std::vector<ColorEntry>* out) {
  Reader r(data, size);
  r.U32();  // seed
  r.U16();  // flags
  const int count = r.I16() + 1;
  // Each entry takes eight bytes, and they must be present before the vector is sized, so a
  // damaged count cannot cause a large allocation. Negative counts go first, before the cast would
  // make them huge.
  if (!r.ok() || count < 0 || static_cast<std::size_t>(count) * 8 > r.left()) return false;
  std::vector<ColorEntry> entries(static_cast<std::size_t>(count));
  for (ColorEntry& e : entries) {
    e.value = r.U16();
    e.color.red = r.U16();
    e.color.green = r.U16();
    e.color.blue = r.U16();
  }
  if (!r.ok()) return false;
  *out = std::move(entries);
  return true;
}

bool ParseExtendedFlags(const std::uint8_t* data, std::size_t size, ExtendedDialogFlags* out) {
  Reader r(data, size);
  ExtendedDialogFlags f;
  f.version = r.U16();
  f.flags = r.U32();
  if (!r.ok()) return false;
  *out = f;
  return true;
}

}  // namespace lumora::platform::dialogs
