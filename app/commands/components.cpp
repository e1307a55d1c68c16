// vrexport components: every component the platform has registered, and the
// messages of the component library scan.
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "json_text.h"
#include "messages.h"
#include "platform_ops.h"

namespace app {
namespace {

using lumora::OSType;

// Walks the platform's component list into ComponentLine records and prints them as a table or a
// JSON array. Run collects the records first and hands them to one of the two printers, so both
// forms show the same data. Names and descriptions arrive as length-prefixed Roman text and pass
// through PascalText and RomanToUtf8 while the records are built. The messages of the library scan
// go to standard error, apart from the list.
struct ComponentLine {
  lumora::ComponentDescription description{};
  std::string name;
  std::string info;
  std::int32_t version = 0;
};

// Component names are in the platform's Roman set; the terminal speaks UTF-8.
std::string RomanToUtf8(const std::string& roman) {
  std::string out;
  for (const char ch : roman) {
    // Taken as unsigned because plain char may be signed: byte 0xC9 would then be negative, pass
    // the test below 0x80 and reach the terminal raw.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x80)
      out += ch;
    else if (c == 0xC9)
      out += "\xE2\x80\xA6";
    else
      out += '?';
  }
  return out;
}

// The first byte is the length, cut to what the block holds: a 4-byte block whose length byte is
// 10 yields 3 characters. A null or empty handle gives an empty string.
std::string PascalText(lumora::Handle h) {
  if (!h || host::GetHandleBlockSize(h) < 1) return {};
  const auto length = static_cast<unsigned char>((*h)[0]);
  const auto available = static_cast<std::size_t>(host::GetHandleBlockSize(h) - 1);
  return std::string(*h + 1, length < available ? length : available);
}

// A null component starts the search, and each one found is the place to go on from. The two
// handles are reused for every component, so their text is copied into strings before the next
// round.
std::vector<ComponentLine> RegisteredComponents() {
  std::vector<ComponentLine> lines;
  const lumora::ComponentDescription any{};
  lumora::Handle name = host::NewHandleBlock(0);
  lumora::Handle info = host::NewHandleBlock(0);
  for (lumora::Component c = host::FindComponentMatching(nullptr, &any); c;
       c = host::FindComponentMatching(c, &any)) {
    ComponentLine line;
    if (host::GetComponentDescriptionOf(c, &line.description, name, info, nullptr) != 0) continue;
    line.name = RomanToUtf8(PascalText(name));
    line.info = RomanToUtf8(PascalText(info));
    line.version = host::GetComponentVersionOf(c);
    lines.push_back(std::move(line));
  }
  host::DisposeHandleBlock(name);
  host::DisposeHandleBlock(info);
  return lines;
}

std::vector<std::string> LoadMessages() {
  std::vector<std::string> messages;
  const std::int32_t count = host::CountComponentLoadMessages();
  for (std::int32_t i = 1; i <= count; ++i) {
    const lumora::BlockSize length = host::GetComponentLoadMessage(i, nullptr, 0);
    if (length < 0) continue;
    // One byte more than the length leaves room for a terminator, and resize drops it again: 12
    // characters use a buffer of 13.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    host::GetComponentLoadMessage(i, text.data(), static_cast<lumora::BlockSize>(text.size()));
    text.resize(static_cast<std::size_t>(length));
    messages.push_back(std::move(text));
  }
  return messages;
}

void PrintTable(const std::vector<ComponentLine>& lines) {
  std::printf("%-6s %-7s %-12s %-10s  %s\n", "TYPE", "SUBTYPE", "MANUFACTURER", "VERSION",
              "NAME / DESCRIPTION");
  for (const ComponentLine& l : lines) {
    std::printf("%-6s %-7s %-12s 0x%08X  %s\n", FourCharText(l.description.componentType).c_str(),
                FourCharText(l.description.componentSubType).c_str(),
                FourCharText(l.description.componentManufacturer).c_str(),
                static_cast<std::uint32_t>(l.version), l.name.c_str());
    // The 39 columns and one space match the widths before the name above: 6+1+7+1+12+1+10+2 = 40.
    if (!l.info.empty()) std::printf("%-39s %s\n", "", l.info.c_str());
  }
}

void PrintJson(const std::vector<ComponentLine>& lines) {
  std::printf("[");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const ComponentLine& l = lines[i];
    char version[16];
    std::snprintf(version, sizeof version, "0x%08X", static_cast<std::uint32_t>(l.version));
    std::printf(
        "%s\n  {\"type\": %s, \"subtype\": %s, \"manufacturer\": %s, \"flags\": %u, "
        "\"version\": \"%s\", \"name\": %s, \"description\": %s}",
        i ? "," : "", JsonString(FourCharText(l.description.componentType)).c_str(),
        JsonString(FourCharText(l.description.componentSubType)).c_str(),
        JsonString(FourCharText(l.description.componentManufacturer)).c_str(),
        l.description.componentFlags, version, JsonString(l.name).c_str(),
        JsonString(l.info).c_str());
  }
  // An empty list prints as [] on one line; otherwise the bracket goes on a line of its own.
  std::printf("%s]\n", lines.empty() ? "" : "\n");
}

int Run(const std::vector<std::string>& args) {
  bool json = false;
  for (const std::string& a : args) {
    if (a == "--json")
      json = true;
    else
      return FailMessage("components: unknown option '" + a + "'");
  }
  const std::vector<ComponentLine> lines = RegisteredComponents();
  if (json)
    PrintJson(lines);
  else
    PrintTable(lines);
  // Kept off standard output so that the JSON there stays parseable; messages do not change the
  // exit status.
  for (const std::string& m : LoadMessages())
    std::fprintf(stderr, "vrexport: components: %s\n", m.c_str());
  return 0;
}

const CommandRegistration kRegistration({
    "components",
    "list the registered components",
    "usage: vrexport components [--json]\n\n"
    "Lists every component the platform has registered: type, subtype and\n"
    "manufacturer, version, name and description. Libraries on the component\n"
    "path (the folder of Lumora.lmx and the folders in LUMORA_COMPONENT_PATH)\n"
    "that could not be registered are reported on standard error.\n\n"
    "  --json   print the list as a JSON array\n",
    &Run,
});

}  // namespace
}  // namespace app
