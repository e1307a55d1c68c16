// The script parser and the source that plays a script.
#include "dialogs/event_script.h"

#include <charconv>
#include <vector>

#include "dialogs/dialog_state.h"
#include "dialogs/event_sources.h"

namespace lumora::platform::dialogs {
namespace {

// Splits at newlines and unescaped ';', resolving \; and \\.
std::vector<std::string> SplitSteps(const std::string& script) {
  // Starts with one empty step, so back() is valid from the first character on. Separators in a
  // row, or one at the end, leave empty steps that ParseEventScript passes over.
  std::vector<std::string> steps(1);
  for (std::size_t i = 0; i < script.size(); ++i) {
    const char c = script[i];
    if (c == '\\' && i + 1 < script.size() && (script[i + 1] == ';' || script[i + 1] == '\\')) {
      // The backslash is dropped and the character after it is kept, so it is never seen as a
      // separator. A backslash before anything else stays as it is.
      steps.back() += script[++i];
    } else if (c == ';' || c == '\n' || c == '\r') {
      steps.emplace_back();
    } else {
      steps.back() += c;
    }
  }
  return steps;
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

std::string Trim(const std::string& s) {
  std::size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::vector<std::string> Words(const std::string& s) {
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && IsBlank(s[i])) ++i;
    std::size_t j = i;
    while (j < s.size() && !IsBlank(s[j])) ++j;
    if (j > i) words.push_back(s.substr(i, j - i));
    i = j;
  }
  return words;
}

bool ParseNumber(const std::string& s, int low, int high, int* out) {
  int v = 0;
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // The whole word must be the number: "12x" stops early and fails, as does a value outside
  // low..high. *out is then left alone.
  if (ec != std::errc() || end != s.data() + s.size() || v < low || v > high) return false;
  *out = v;
  return true;
}

struct NamedKey {
  const char* name;
  std::uint8_t character;
};
constexpr NamedKey kNamedKeys[] = {
    {"return", kReturnChar},
    {"enter", kEnterChar},
    {"escape", kEscapeChar},
    {"tab", kTabChar},
    {"backspace", kBackspaceChar},
    {"delete", kDeleteChar},
    {"left", kLeftArrowChar},
    {"right", kRightArrowChar},
    {"up", kUpArrowChar},
    {"down", kDownArrowChar},
    {"space", ' '},
};

struct Modifier {
  const char* prefix;
  std::uint16_t bit;
};
constexpr Modifier kModifiers[] = {
    {"cmd-", kCommandKey}, {"shift-", kShiftKey}, {"option-", kOptionKey}, {"ctrl-", kControlKey}};

bool ParseKey(std::string name, ScriptStep* step) {
  step->kind = ScriptStep::Kind::kKey;
  // Modifiers come off the front while something is left after them, so
  // "key -" and "key cmd--" name the '-' key.
  for (bool more = true; more;) {
    more = false;
    // One pass tries the prefixes in table order, so "shift-cmd-a" loses only "shift-" in the
    // first pass; the outer loop runs again to take "cmd-".
    for (const Modifier& m : kModifiers) {
      const std::string prefix = m.prefix;
      if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0) {
        step->modifiers |= m.bit;
        name.erase(0, prefix.size());
        more = true;
      }
    }
  }
  for (const NamedKey& k : kNamedKeys)
    if (name == k.name) {
      step->character = k.character;
      return true;
    }
  if (name.size() != 1) return false;
  step->character = static_cast<std::uint8_t>(name[0]);
  return true;
}

bool ParseStep(const std::string& text, std::deque<ScriptStep>* steps) {
  const std::vector<std::string> words = Words(text);
  // There is at least one word, because the caller trims the text and skips empty steps.
  const std::string& verb = words[0];
  ScriptStep step;
  int a = 0, b = 0;
  if (verb == "click" && words.size() == 2 && ParseNumber(words[1], 1, 32767, &a)) {
    step.kind = ScriptStep::Kind::kClick;
    step.item = static_cast<std::int16_t>(a);
  } else if (verb == "choose" && words.size() == 3 && ParseNumber(words[1], 1, 32767, &a) &&
             ParseNumber(words[2], 1, 32767, &b)) {
    step.kind = ScriptStep::Kind::kChoose;
    step.item = static_cast<std::int16_t>(a);
    step.menuItem = static_cast<std::int16_t>(b);
  } else if (verb == "type" && text.size() > 5 && IsBlank(text[4])) {
    // Starts after the one separating blank, so further blanks are typed: "type", two blanks and
    // "a" give a blank and an "a". Blanks at the end are already gone with the caller's trim.
    for (std::size_t i = 5; i < text.size(); ++i) {
      ScriptStep key;
      key.kind = ScriptStep::Kind::kKey;
      key.character = static_cast<std::uint8_t>(text[i]);
      steps->push_back(key);
    }
    return true;
  } else if (verb == "key" && words.size() == 2 && ParseKey(words[1], &step)) {
  } else if (verb == "snapshot" && words.size() == 1) {
    step.kind = ScriptStep::Kind::kSnapshot;
  } else if (verb == "wait" && words.size() == 2 && ParseNumber(words[1], 0, kMaxWaitEvents, &a)) {
    // A default step is a null event, so "wait 3" adds three of them and "wait 0" adds nothing.
    steps->insert(steps->end(), static_cast<std::size_t>(a), ScriptStep{});
    return true;
  } else {
    return false;
  }
  steps->push_back(step);
  return true;
}

Point CentreOf(const Rect& r) {
  // The sums are made as int, so large coordinates do not overflow 16 bits: top 10 and bottom 30
  // give 20. The vertical coordinate comes first in a Point.
  return Point{static_cast<std::int16_t>((r.top + r.bottom) / 2),
               static_cast<std::int16_t>((r.left + r.right) / 2)};
}

}  // namespace

bool ParseEventScript(const std::string& script, std::deque<ScriptStep>* steps, std::string* bad) {
  // Steps collect here first, so a bad step late in the script leaves the caller's *steps
  // untouched.
  std::deque<ScriptStep> parsed;
  for (const std::string& raw : SplitSteps(script)) {
    const std::string text = Trim(raw);
    if (text.empty()) continue;
    if (!ParseStep(text, &parsed)) {
      if (bad) *bad = text;
      return false;
    }
  }
  *steps = std::move(parsed);
  return true;
}

ScriptedEventSource::ScriptedEventSource(std::deque<ScriptStep> steps) : steps_(std::move(steps)) {}

std::int32_t ScriptedEventSource::EventsLeft() const {
  std::int32_t n = 0;
  for (const ScriptStep& s : steps_)
    if (s.kind != ScriptStep::Kind::kSnapshot) ++n;
  return n;
}

void ScriptedEventSource::RunSnapshots() {
  while (!steps_.empty() && steps_.front().kind == ScriptStep::Kind::kSnapshot) {
    // The step is taken off before the snapshot is made, so it is spent whatever that call does.
    steps_.pop_front();
    AppendSnapshotOfFrontDialog();
  }
}

bool ScriptedEventSource::NextEvent(OpaqueDialog& dialog, EventRecord* event) {
  // Snapshots ahead of the next event must show the dialog as it is before that event, and
  // afterwards the front step is a real event.
  RunSnapshots();
  if (steps_.empty()) return false;
  const ScriptStep step = steps_.front();
  steps_.pop_front();
  *event = EventRecord{kNullEvent, 0, 0, Point{0, 0}, 0};
  // Forgets a choice that no pop-up took up, so a later plain click cannot pick its menu item.
  chosenItem_ = 0;
  switch (step.kind) {
    case ScriptStep::Kind::kChoose:
      // Only remembers the choice; the click below has to hit the pop-up before the modal loop
      // asks for it through ChoosePopupItem. On an item that is no pop-up, "choose" therefore acts
      // as a plain click.
      chosenItem_ = step.item;
      chosenMenuItem_ = step.menuItem;
      [[fallthrough]];
    case ScriptStep::Kind::kClick: {
      event->what = kMouseDown;
      // An item the dialog does not have is clicked outside it: no hit.
      const DialogItemRecord* item = ItemAt(dialog, step.item);
      event->where = item ? CentreOf(item->rect) : Point{-32768, -32768};
      break;
    }
    case ScriptStep::Kind::kKey:
      event->what = kKeyDown;
      event->message = step.character;
      event->modifiers = step.modifiers;
      break;
    // The event stays a null event but still goes to the caller, so a filter gets its turn.
    case ScriptStep::Kind::kNull:
    case ScriptStep::Kind::kSnapshot:
      break;
  }
  return true;
}

int ScriptedEventSource::ChoosePopupItem(OpaqueDialog&, std::int16_t item) {
  // A plain click opens the menu and dismisses it.
  if (item != chosenItem_) return 0;
  // A choice serves one click only. The menu number is handed over unchecked, and the modal loop
  // compares it with the length of the menu.
  chosenItem_ = 0;
  return chosenMenuItem_;
}

}  // namespace lumora::platform::dialogs
