// Dialogs built from the plug-in's own resources and from small forks:
// items, controls, pop-up menus, colours and extended flags; missing and
// damaged templates.
#include <gtest/gtest.h>
#include <lumora/result_codes.h>

#include "dialogs/dialog_model.h"
#include "dialogs/dialog_templates.h"
#include "platform/dialogs/dialog_fixture.h"
#include "platform/dialogs/fork_builder.h"

namespace dialog_test {
namespace {

using namespace lumora;
namespace dlg = lumora::platform::dialogs;

struct ItemExpectation {
  std::int16_t item;
  std::int16_t kind;  // as GetDialogItemInfo reports it
  Rect rect;
};

TEST_F(PluginDialogs, FlattenerDialogHasItsItemsAsTheListHoldsThem) {
  DialogRef d = Open(kFlattenerDialog);
  ASSERT_NE(d, nullptr) << ops::LastDialogError();
  EXPECT_EQ(ops::CountDialogItems(d), 12);
  EXPECT_FALSE(ops::IsWindowShown(d));
  // Rectangles run top, left, bottom, right, so item 1 has top 171 and right 350; those are the
  // two edges the loop compares. A disabled item reports its kind with the disabled bit added, as
  // item 5 shows.
  const ItemExpectation table[] = {
      {1, kButtonDialogItem, {171, 292, 191, 350}},
      {5, kStaticTextDialogItem | kDisabledDialogItem, {172, 106, 188, 198}},
      {6, kCheckBoxDialogItem, {93, 250, 111, 315}},
      {8, kRadioButtonDialogItem, {94, 76, 111, 146}},
      {12, kUserDialogItem, {14, 9, 161, 350}},
  };
  for (const ItemExpectation& e : table) {
    std::int16_t kind = 0;
    Handle h = nullptr;
    Rect r{};
    ops::GetDialogItemInfo(d, e.item, &kind, &h, &r);
    EXPECT_EQ(kind, e.kind) << "item " << e.item;
    EXPECT_EQ(r.top, e.rect.top) << "item " << e.item;
    EXPECT_EQ(r.right, e.rect.right) << "item " << e.item;
  }
  EXPECT_EQ(TextOf(d, 7), "Size:");
  // The title is not part of the item list's answer, so it is read from the model record behind
  // the control.
  EXPECT_EQ(dlg::LiveControl(ControlOf(d, 10))->title, "Import Preview Image");
  const OpaqueDialog* record = dlg::LiveDialog(d);
  EXPECT_EQ(record->title, "Flatten Settings");
  // The size is taken as a difference, so the test does not depend on where the dialog is placed
  // on the screen.
  EXPECT_EQ(record->bounds.right - record->bounds.left, 360);
  EXPECT_EQ(record->bounds.bottom - record->bounds.top, 200);
  EXPECT_EQ(record->extendedFlags, 5u);
  EXPECT_EQ(record->background.red, 0xFFFF);
}

TEST_F(PluginDialogs, ObjectDialogHasItsBlockSizePopup) {
  DialogRef d = Open(kObjectDialog);
  ASSERT_NE(d, nullptr) << ops::LastDialogError();
  const OpaqueControl* popup = dlg::LiveControl(ControlOf(d, 4));
  ASSERT_NE(popup, nullptr);
  // This control type takes its choices from a menu, so the maximum below is the number of menu
  // items, 4.
  EXPECT_EQ(popup->procId, 1009);
  EXPECT_EQ(popup->menuItems,
            (std::vector<std::string>{" 1 X 1 ", " 3 X 3 ", " 5 X 5 ", " 7 X 7 "}));
  EXPECT_EQ(ops::GetControlMaximumOf(ControlOf(d, 4)), 4);
  EXPECT_EQ(ops::GetControlValueOf(ControlOf(d, 4)), 1);
  ops::SetControlValueOf(ControlOf(d, 4), 9);
  EXPECT_EQ(ops::GetControlValueOf(ControlOf(d, 4)), 4) << "values are clamped";
  EXPECT_EQ(TextOf(d, 6), "");
  EXPECT_EQ(dlg::LiveDialog(d)->extendedFlags, 0u) << "no 'dlgx' for this one";
}

TEST_F(PluginDialogs, MissingDialogIsNullWithResourceNotFound) {
  // The failure must be visible in two places, the dialog error and the resource error, because
  // callers may ask either.
  EXPECT_EQ(Open(1234), nullptr);
  EXPECT_EQ(ops::LastDialogError(), kResNotFoundErr);
  EXPECT_EQ(ops::LastResourceError(), kResNotFoundErr);
}

TEST_F(PluginDialogs, StorageMustBeNull) {
  char storage[64];
  EXPECT_EQ(ops::NewDialogFromResource(kFlattenerDialog, storage, kInFrontOfAllWindows), nullptr);
  EXPECT_EQ(ops::LastDialogError(), kParamErr);
}

TEST_F(PluginDialogs, DisposedDialogsAndTheirControlsAreRefused) {
  // Created directly rather than with Open, because the test disposes the dialog itself and
  // TearDown would otherwise dispose it a second time.
  DialogRef d = ops::NewDialogFromResource(kSplitterDialog, nullptr, kInFrontOfAllWindows);
  ASSERT_NE(d, nullptr);
  // Control and text handle are fetched while the dialog lives, so the calls after the disposal
  // use references that were once good.
  ControlRef c = ControlOf(d, 3);
  Handle text = HandleOf(d, 9);
  ops::DisposeDialogWindow(d);
  EXPECT_EQ(ops::CountDialogItems(d), 0);
  EXPECT_EQ(ops::LastDialogError(), kNoDialogErr);
  ops::SetControlValueOf(c, 1);
  EXPECT_EQ(ops::GetControlValueOf(c), 0);
  // The stale count of 5 must be replaced by 0, otherwise a caller would read leftover bytes as
  // the item's text.
  std::uint8_t s[256] = {5};
  ops::GetDialogItemString(text, s);
  EXPECT_EQ(s[0], 0);
  std::int16_t kind = 0;
  ops::GetDialogItemInfo(d, 1, &kind, nullptr, nullptr);
  EXPECT_EQ(kind, -1);
}

TEST_F(PluginDialogs, ItemsOutOfRangeGiveKindMinusOne) {
  DialogRef d = Open(kSplitterDialog);
  ASSERT_NE(d, nullptr);
  // Items are numbered from 1 and this dialog has nine, so 0 and 10 are the first numbers outside
  // on either side.
  for (std::int16_t item : {0, 10, -1}) {
    std::int16_t kind = 0;
    // Handle and rectangle start with non-zero values to prove that a bad item number clears them
    // instead of leaving them alone.
    Handle h = reinterpret_cast<Handle>(1);
    Rect r{1, 1, 1, 1};
    ops::GetDialogItemInfo(d, item, &kind, &h, &r);
    EXPECT_EQ(kind, -1);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(r.bottom, 0);
  }
  EXPECT_EQ(ops::SetDialogDefaultButton(d, 10), kParamErr);
  EXPECT_EQ(ops::SetDialogCancelButton(d, 2), kNoErr);
}

TEST_F(PluginDialogs, ItemStringsAndDrawingProceduresGoToTheirItems) {
  DialogRef d = Open(kFlattenerDialog);
  ASSERT_NE(d, nullptr);
  const std::uint8_t text[] = {4, 'J', 'P', 'E', 'G'};
  ops::SetDialogItemString(HandleOf(d, 4), text);
  EXPECT_EQ(TextOf(d, 4), "JPEG");
  Handle h = HandleOf(d, 4);
  // The handle holds the four letters without the count byte, so its length comes from the block
  // size and the text starts at its first byte.
  EXPECT_EQ(ops::GetHandleBlockSize(h), 4) << "the handle holds the text";
  EXPECT_EQ(std::string(*h, 4), "JPEG");

  // The unary plus turns the lambda into a plain function pointer, which can be cast to a handle;
  // a lambda object could not.
  auto proc = reinterpret_cast<Handle>(+[](DialogRef, std::int16_t) {});
  Rect r{14, 9, 161, 350};
  ops::SetDialogItemInfo(d, 12, kUserDialogItem, proc, &r);
  // For a user item the handle field holds the drawing procedure, so it must come back exactly as
  // given. A text item needs its handle for its text, and the call below must leave that one in
  // place.
  EXPECT_EQ(HandleOf(d, 12), proc);
  // Other kinds keep their own handles.
  ops::SetDialogItemInfo(d, 4, kStaticTextDialogItem, proc, nullptr);
  EXPECT_EQ(HandleOf(d, 4), h);
}

TEST_F(PluginDialogs, ControlHighlightAndWindowState) {
  DialogRef d = Open(kSplitterDialog);
  ASSERT_NE(d, nullptr);
  ControlRef c = ControlOf(d, 6);
  ops::SetControlHighlight(c, kControlInactive);
  EXPECT_EQ(ops::GetControlHighlight(c), kControlInactive);
  ops::SetControlHighlight(c, 0);
  EXPECT_EQ(ops::GetControlHighlight(c), 0);
  ops::SetWindowReference(d, 0x1234);
  EXPECT_EQ(ops::GetWindowReference(d), 0x1234u);
  ops::ShowWindowNow(d);
  EXPECT_TRUE(ops::IsWindowShown(d));
  ops::HideWindowNow(d);
  EXPECT_FALSE(ops::IsWindowShown(d));
}

// Dialogs from forks written in the test.
class ForkDialogs : public PluginDialogs {
 protected:
  // The test's fork is opened on top of the plug-in's, which SetUp has already opened, and must be
  // in place before Open is called.
  void UseFork(const std::vector<Resource>& resources) {
    own_ = res::OpenResourceFork(ForkOf(resources));
    ASSERT_NE(own_, res::kNoResourceFile);
  }
  // The fork opened last is closed first. The base class then disposes the dialogs after their
  // fork has gone, so a finished dialog must not depend on its resources.
  void TearDown() override {
    if (own_ != res::kNoResourceFile) res::CloseResourceFork(own_);
    PluginDialogs::TearDown();
  }
  std::int16_t own_ = res::kNoResourceFile;
};

// The min keeps the resize from growing a short resource with zero bytes. The argument is taken by
// value, so the original bytes stay whole.
fork_test::Bytes Truncated(fork_test::Bytes b, std::size_t keep) {
  b.resize(std::min(keep, b.size()));
  return b;
}

// The template is 23 bytes long: rectangle, value 2, two single bytes, a maximum of 0, the menu id
// in the minimum's place, procedure id 1009, a 32-bit field and an empty title. A cut at 10 ends
// just after the value.
fork_test::Bytes PopupControl(int menu) {
  fork_test::Be b;
  b.i16(0).i16(0).i16(20).i16(79).i16(2).u8(1).u8(0).i16(0).i16(menu).i16(1009).u32(0).pstr("");
  return b.b;
}

// The header takes 16 bytes with its one-letter title, and each item is a counted name and four
// more bytes. A zero count ends the list, so no item name may be empty.
fork_test::Bytes Menu(const std::vector<std::string>& items) {
  fork_test::Be b;
  b.i16(500).i16(0).i16(0).i16(0).i16(0).u32(0xFFFFFFFF).pstr("M");
  for (const std::string& i : items) b.pstr(i).u8(0).u8(0).u8(0).u8(0);
  b.u8(0);
  return b.b;
}

// Item 1 is a plain button. Item 2 is built from control resource 500, which in turn names menu
// 500, so leaving out or cutting either one damages the dialog at a different depth.
const std::vector<Item> kPopupItems = {{4, 10, 10, 30, 70, "OK"},
                                       {7, 40, 10, 60, 90, ControlId(500)}};

// The name becomes the end of the test's name, so gtest needs it to be unique and free of spaces
// and punctuation.
struct DamageCase {
  const char* name;
  std::vector<Resource> resources;
  OSErr expected;
};

class DamagedTemplates : public ForkDialogs, public ::testing::WithParamInterface<DamageCase> {};

// Every case uses dialog id 700, so the fork alone decides the outcome. No partly built dialog may
// come back, whichever resource turns out to be bad.
TEST_P(DamagedTemplates, GiveNullWithAClearCode) {
  UseFork(GetParam().resources);
  EXPECT_EQ(Open(700), nullptr);
  EXPECT_EQ(ops::LastDialogError(), GetParam().expected);
}

// A resource that is absent gives kResNotFoundErr; one that is present but cut or out of range
// gives kDialogTemplateErr. The cuts fall inside fields: 22 bytes of the titled dialog leave the
// count 5 with one letter after it, and 26 bytes of the menu end after the T of Two. The count
// 0x7FFF has no item behind it. A width of 2049 is one past the limit, and a height of 0 is empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, DamagedTemplates,
    ::testing::Values(
        DamageCase{"DialogCut",
                   {{"DLOG", 700, Truncated(DialogTemplate(100, 200, 700, "T"), 15)}},
                   kDialogTemplateErr},
        DamageCase{"TitlePastTheEnd",
                   {{"DLOG", 700, Truncated(DialogTemplate(100, 200, 700, "Title"), 22)}},
                   kDialogTemplateErr},
        DamageCase{
            "EmptyBounds", {{"DLOG", 700, DialogTemplate(0, 200, 700, "T")}}, kDialogTemplateErr},
        DamageCase{"WiderThan2048",
                   {{"DLOG", 700, DialogTemplate(100, 2049, 700, "T")}},
                   kDialogTemplateErr},
        DamageCase{"HugeBounds",
                   {{"DLOG", 700, DialogTemplate(30000, 30000, 700, "T")}},
                   kDialogTemplateErr},
        DamageCase{
            "NoItemList", {{"DLOG", 700, DialogTemplate(100, 200, 701, "T")}}, kResNotFoundErr},
        DamageCase{"ItemListCut",
                   {{"DLOG", 700, DialogTemplate(100, 200, 700, "T")},
                    {"DITL", 700,
                     Truncated(ItemList({{4, 1, 1, 20, 60, "OK"}, {8, 1, 1, 9, 9, "xy"}}), 30)}},
                   kDialogTemplateErr},
        DamageCase{"CountPastTheItems",
                   {{"DLOG", 700, DialogTemplate(100, 200, 700, "T")},
                    {"DITL", 700, fork_test::Be().i16(0x7FFF).b}},
                   kDialogTemplateErr},
        DamageCase{"NoControl",
                   {{"DLOG", 700, DialogTemplate(100, 200, 700, "T")},
                    {"DITL", 700, ItemList(kPopupItems)}},
                   kResNotFoundErr},
        DamageCase{"ControlCut",
                   {{"DLOG", 700, DialogTemplate(100, 200, 700, "T")},
                    {"DITL", 700, ItemList(kPopupItems)},
                    {"CNTL", 500, Truncated(PopupControl(500), 10)}},
                   kDialogTemplateErr},
        DamageCase{"NoMenu",
                   {{"DLOG", 700, DialogTemplate(100, 200, 700, "T")},
                    {"DITL", 700, ItemList(kPopupItems)},
                    {"CNTL", 500, PopupControl(500)}},
                   kResNotFoundErr},
        DamageCase{"MenuItemCut",
                   {{"DLOG", 700, DialogTemplate(100, 200, 700, "T")},
                    {"DITL", 700, ItemList(kPopupItems)},
                    {"CNTL", 500, PopupControl(500)},
                    {"MENU", 500, Truncated(Menu({"One", "Two"}), 26)}},
                   kDialogTemplateErr},
        DamageCase{"ColourTableCut",
                   {{"DLOG", 700, DialogTemplate(100, 200, 700, "T")},
                    {"DITL", 700, ItemList({{4, 1, 1, 20, 60, "OK"}})},
                    {"dctb", 700, fork_test::Be().u32(0).u16(0).u16(3).u16(0).b}},
                   kDialogTemplateErr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ForkDialogs, ColourTableGivesTheBackgroundAndPopupsTheirMenus) {
  fork_test::Be colours;
  // The count field is one less than the number of entries, so 1 means two. Each entry is an index
  // and three colour parts. The black entry with index 1 comes first, so the background, index 0,
  // must be found by its index and not by its position.
  colours.u32(0).u16(0).u16(1).u16(1).u16(0).u16(0).u16(0).u16(0).u16(0x8000).u16(0x4000).u16(
      0x2000);
  UseFork({{"DLOG", 700, DialogTemplate(100, 200, 700, "Colours")},
           {"DITL", 700, ItemList(kPopupItems)},
           {"CNTL", 500, PopupControl(500)},
           {"MENU", 500, Menu({"One", "Two", "Three"})},
           {"dctb", 700, colours.b}});
  DialogRef d = Open(700);
  ASSERT_NE(d, nullptr) << ops::LastDialogError();
  const OpaqueDialog* record = dlg::LiveDialog(d);
  EXPECT_EQ(record->background.red, 0x8000);
  EXPECT_EQ(record->background.blue, 0x2000);
  EXPECT_TRUE(ops::IsWindowShown(d)) << "the template says visible";
  // The control template gives a maximum of 0, so the 3 can only come from the three menu items.
  EXPECT_EQ(ops::GetControlMaximumOf(ControlOf(d, 2)), 3);
  EXPECT_EQ(ops::GetControlValueOf(ControlOf(d, 2)), 2) << "the control's value is kept";
  // The port takes the background colour.
  GWorldPtr saved = nullptr;
  // The dialog is disposed in TearDown, so the earlier port is saved here and set again at the
  // end; otherwise the current port would be left on a dialog that no longer exists.
  ops::GetCurrentPort(&saved);
  // A dialog can be used as a drawing port through this cast, and choosing it must bring its
  // background colour along.
  ops::SetCurrentPort(reinterpret_cast<GWorldPtr>(d));
  ASSERT_EQ(ops::LastDrawingError(), kNoErr);
  RGBColor bg{};
  ops::GetBackgroundColor(&bg);
  EXPECT_EQ(bg.red, 0x8000);
  Rect bounds{};
  ops::GetPortBoundsRect(reinterpret_cast<GWorldPtr>(d), &bounds);
  EXPECT_EQ(bounds.bottom, 100) << "the port is sized like the dialog, from 0, 0";
  EXPECT_EQ(bounds.right, 200);
  EXPECT_EQ(bounds.top, 0);
  ops::SetCurrentPort(saved);
}

TEST(DialogTemplates, OldDialogTemplateWithoutPositionCodeParses) {
  fork_test::Be b;
  // The template ends right after its title. The position code that may follow is absent, and the
  // parser must accept that and report 0.
  b.i16(0).i16(0).i16(50).i16(60).i16(1).u8(0).u8(0).u8(0).u8(0).u32(0).i16(3).pstr("Old");
  dlg::DialogTemplate t;
  ASSERT_TRUE(dlg::ParseDialogTemplate(b.b.data(), b.b.size(), &t));
  EXPECT_EQ(t.title, "Old");
  EXPECT_EQ(t.itemListId, 3);
  EXPECT_EQ(t.position, 0);
}

TEST(DialogTemplates, EveryPrefixOfAGoodTemplateIsRefusedOrParses) {
  const fork_test::Bytes ditl = ItemList({{4, 1, 1, 20, 60, "OK"}, {7, 1, 1, 9, 9, ControlId(5)}});
  // Each prefix gets a fresh vector, so items read before one failure cannot affect the next.
  // Every length up to two bytes short of the whole must be refused.
  for (std::size_t n = 0; n < ditl.size() - 1; ++n) {
    std::vector<dlg::ItemTemplate> items;
    EXPECT_FALSE(dlg::ParseItemList(ditl.data(), n, &items)) << n;
  }
  std::vector<dlg::ItemTemplate> items;
  ASSERT_TRUE(dlg::ParseItemList(ditl.data(), ditl.size(), &items));
  ASSERT_EQ(items.size(), 2u);
  // Kind 7 carries a control id where a button has its title, so the id 5 must come back as a
  // number.
  EXPECT_EQ(items[1].controlId, 5);
  const fork_test::Bytes menu = Menu({"A", "B"});
  dlg::MenuTemplate m;
  // Twelve bytes end inside the 32-bit field at offsets 10 to 13, before the menu's title has
  // begun.
  EXPECT_FALSE(dlg::ParseMenuTemplate(menu.data(), 12, &m));
  ASSERT_TRUE(dlg::ParseMenuTemplate(menu.data(), menu.size(), &m));
  EXPECT_EQ(m.items, (std::vector<std::string>{"A", "B"}));
}

}  // namespace
}  // namespace dialog_test
