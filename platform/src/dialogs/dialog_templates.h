// The dialog resources as records: 'DLOG' (the window), 'DITL' (its items),
// 'CNTL' and 'MENU' (control items), 'dctb' (colours) and 'dlgx' (extended
// flags). Every parser checks each field against the bytes it is given and
// answers false on a short or inconsistent template, so damaged resources
// never reach the dialog records.
#pragma once

#include <lumora/dialogs.h>
#include <lumora/types.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumora::platform::dialogs {

struct DialogTemplate {
  Rect bounds{0, 0, 0, 0};
  std::int16_t windowKind = 0;
  bool visible = false;
  bool closeBox = false;
  std::uint32_t reference = 0;
  std::int16_t itemListId = 0;
  std::string title;
  std::uint16_t position = 0;  // absent in old templates: 0
};

struct ItemTemplate {
  Rect rect{0, 0, 0, 0};
  std::int16_t kind = 0;  // without the disabled bit
  bool disabled = false;
  std::string text;            // texts and buttons
  std::int16_t controlId = 0;  // control items: their 'CNTL'
};

struct ControlTemplate {
  Rect bounds{0, 0, 0, 0};
  std::int16_t value = 0;
  bool visible = true;
  std::int16_t maximum = 0;
  std::int16_t minimum = 0;  // pop-ups: their 'MENU' id
  std::int16_t procId = 0;
  std::uint32_t reference = 0;
  std::string title;
};

struct MenuTemplate {
  std::int16_t id = 0;
  std::uint32_t enableFlags = 0;
  std::string title;
  std::vector<std::string> items;
};

struct ColorEntry {
  std::uint16_t value = 0;  // 0 content (background), 1 frame, 2 text, ...
  RGBColor color{0, 0, 0};
};

struct ExtendedDialogFlags {
  std::uint16_t version = 0;
  std::uint32_t flags = 0;
};

// Dialog items a 'DITL' may hold; more is taken for damage.
inline constexpr int kMaxDialogItems = 512;
// Menu items a 'MENU' may hold.
inline constexpr int kMaxMenuItems = 1024;

bool ParseDialogTemplate(const std::uint8_t* data, std::size_t size, DialogTemplate* out);
bool ParseItemList(const std::uint8_t* data, std::size_t size, std::vector<ItemTemplate>* out);
bool ParseControlTemplate(const std::uint8_t* data, std::size_t size, ControlTemplate* out);
bool ParseMenuTemplate(const std::uint8_t* data, std::size_t size, MenuTemplate* out);
bool ParseColorTable(const std::uint8_t* data, std::size_t size, std::vector<ColorEntry>* out);
bool ParseExtendedFlags(const std::uint8_t* data, std::size_t size, ExtendedDialogFlags* out);

}  // namespace lumora::platform::dialogs
