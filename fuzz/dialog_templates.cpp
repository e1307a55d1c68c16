// Dialog templates and event scripts from outside bytes. The first byte
// picks the parser, the rest is the resource's data. Item lists that parse
// are built into a dialog (user items drawing a frame and text) and laid out
// as text, so that any rectangle and text reaches the cell layout and the
// reading of drawn text; scripts that parse are played against it.
#include "dialogs/dialog_templates.h"

#include <lumora/result_codes.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/ops.h"
#include "dialogs/dialog_model.h"
#include "dialogs/event_script.h"

namespace dlg = lumora::platform::dialogs;
namespace ops = lumora::platform::ops;

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

// Draws a frame and some text over the item, wherever it lies.
void DrawSomething(lumora::DialogRef dialog, std::int16_t item) {
  ops::SetCurrentPort(reinterpret_cast<lumora::GWorldPtr>(dialog));
  lumora::Rect r{};
  ops::GetDialogItemInfo(dialog, item, nullptr, nullptr, &r);
  ops::FrameRectangle(&r);
  const char text[] = "a, b; c.d";
  ops::DrawTextInBox(text, sizeof text - 1, &r, 0);
}

void BuildAndRender(const std::vector<dlg::ItemTemplate>& items) {
  std::vector<dlg::ItemSpec> specs;
  for (const dlg::ItemTemplate& t : items) {
    dlg::ItemSpec s;
    s.kind = t.kind;
    s.disabled = t.disabled;
    s.rect = t.rect;
    s.text = t.text;
    if (t.kind == lumora::kControlDialogItem) {
      s.procId = 1009;
      s.menu = {t.text, "b"};
      s.value = t.controlId;
    }
    specs.push_back(s);
  }
  lumora::DialogRef d = dlg::CreateDialogFromItems(lumora::Rect{0, 0, 120, 200}, "F", specs);
  if (!d) return;
  for (std::size_t i = 0; i < items.size(); ++i)
    if (items[i].kind == lumora::kUserDialogItem)
      ops::SetDialogItemInfo(d, static_cast<std::int16_t>(i + 1), lumora::kUserDialogItem,
                             reinterpret_cast<lumora::Handle>(&DrawSomething), nullptr);
  const std::string text = dlg::RenderDialogAsText(*dlg::LiveDialog(d));
  Check(text.compare(0, 10, "Dialog \"F\"") == 0);
  ops::SetDialogEventScript("click 1; type ab; key backspace; key tab; choose 2 2; key return");
  std::int16_t hit = 0;
  for (int i = 0; i < 8; ++i) ops::RunModalDialog(nullptr, &hit);
  ops::SetDialogEventScript(nullptr);
  ops::DisposeDialogWindow(d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t* body = data + 1;
  const std::size_t n = size - 1;
  switch (data[0] % 7) {
    case 0: {
      dlg::DialogTemplate t;
      if (dlg::ParseDialogTemplate(body, n, &t)) Check(t.title.size() < 256);
      break;
    }
    case 1: {
      std::vector<dlg::ItemTemplate> items;
      if (dlg::ParseItemList(body, n, &items)) {
        Check(items.size() <= static_cast<std::size_t>(dlg::kMaxDialogItems));
        BuildAndRender(items);
      }
      break;
    }
    case 2: {
      dlg::ControlTemplate t;
      dlg::ParseControlTemplate(body, n, &t);
      break;
    }
    case 3: {
      dlg::MenuTemplate t;
      if (dlg::ParseMenuTemplate(body, n, &t))
        Check(t.items.size() <= static_cast<std::size_t>(dlg::kMaxMenuItems));
      break;
    }
    case 4: {
      std::vector<dlg::ColorEntry> colors;
      if (dlg::ParseColorTable(body, n, &colors)) Check(colors.size() * 8 <= n);
      break;
    }
    case 5: {
      dlg::ExtendedDialogFlags f;
      dlg::ParseExtendedFlags(body, n, &f);
      break;
    }
    default: {
      std::deque<dlg::ScriptStep> steps;
      dlg::ParseEventScript(std::string(reinterpret_cast<const char*>(body), n), &steps, nullptr);
      break;
    }
  }
  return 0;
}
