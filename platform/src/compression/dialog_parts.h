// What the two image compression dialogs share: the codec and quality
// pop-ups, number fields that take digits only, the test picture's user
// item, and the modal loop that ends with OK or Cancel.
#pragma once

#include <lumora/dialogs.h>
#include <lumora/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "dialogs/dialog_model.h"

namespace lumora::platform::compression {

// Items are laid out on the character cells the terminal and the text
// rendering show: a rectangle of `width` cells and `height` rows.
Rect CellRect(int row, int column, int width, int height = 1);

inline constexpr std::int16_t kOkItem = 1;
inline constexpr std::int16_t kCancelItem = 2;

// The codecs that can compress, as ListInstalledCodecs names them; the
// current type comes first when it is not among them, so that it stays
// selectable.
struct CodecMenu {
  std::vector<OSType> types;
  std::vector<std::string> names;
  // The menu item (from 1) of a type, 0 when absent.
  std::int16_t ItemOf(OSType type) const;
};
OSErr MakeCodecMenu(OSType current, CodecMenu* out);

// The six quality steps, best first, and the menu item naming a quality
// (the step at or below it).
struct QualityStep {
  std::uint32_t quality;
  const char* name;
};
inline constexpr QualityStep kQualitySteps[] = {
    {0x400, "Lossless"}, {0x3FF, "Maximum"}, {0x300, "High"},
    {0x200, "Normal"},   {0x100, "Low"},     {0x000, "Minimum"},
};
std::vector<std::string> QualityMenu();
std::int16_t QualityItemOf(std::uint32_t quality);

// Number fields: at most this many digits; an empty field reads as 0.
inline constexpr std::size_t kMaxDigits = 9;
std::optional<std::uint32_t> ParseDigits(const std::string& text);
// The text a field shows for a value: empty for 0.
std::string DigitsText(std::uint32_t value);

// The filter of dialogs whose edit texts all take numbers: a printable
// character other than a digit (or a digit past kMaxDigits) beeps and is
// dropped; everything else gets the standard handling.
Boolean NumberFieldFilter(DialogRef dialog, EventRecord* event, std::int16_t* itemHit);

// The test picture's user item: the picture, kept in proportion and
// centred, inside a frame. The dialog's reference must point at a
// TestPictureItem.
struct TestPictureItem {
  Handle picture = nullptr;
};
void DrawTestPicture(DialogRef dialog, std::int16_t item);

// Texts and values of a dialog's items, read through the dialog calls.
std::string ItemText(DialogRef dialog, std::int16_t item);
std::int16_t ItemValue(DialogRef dialog, std::int16_t item);

// Disposes the dialog when it goes out of scope.
class DialogHolder {
 public:
  explicit DialogHolder(DialogRef dialog) : dialog_(dialog) {}
  ~DialogHolder();
  DialogHolder(const DialogHolder&) = delete;
  DialogHolder& operator=(const DialogHolder&) = delete;
  DialogRef get() const { return dialog_; }

 private:
  DialogRef dialog_;
};

// Shows the dialog and runs its modal loop with `filter` until OK is hit and
// `accept` agrees (it beeps otherwise), or Cancel. 0 for OK, 1 for Cancel,
// kNoEventSourceErr when the events ran out first.
ComponentResult RunUntilAnswered(DialogRef dialog, ModalFilterProc filter,
                                 const std::function<bool()>& accept);

}  // namespace lumora::platform::compression
