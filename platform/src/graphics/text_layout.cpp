#include "graphics/text_layout.h"

#include <algorithm>

namespace lumora::platform::graphics {

int GlyphScale(std::int16_t size) {
  return std::max(1, (size + 6) / 12);
}

std::vector<TextLine> WrapText(std::string_view text, int maxChars) {
  const std::size_t width = static_cast<std::size_t>(std::max(1, maxChars));
  std::vector<TextLine> lines;
  std::size_t pos = 0;
  const std::size_t n = text.size();
  auto isBreak = [](char c) { return c == '\r' || c == '\n'; };
  while (pos < n) {
    // The longest run up to the next forced break that fits.
    std::size_t end = pos;
    while (end < n && !isBreak(text[end]) && end - pos < width) ++end;
    std::size_t next = end;
    if (end < n && !isBreak(text[end])) {
      // Over-long: go back to the last blank, unless the word fills the line.
      std::size_t blank = text.substr(pos, end - pos + 1).find_last_of(' ');
      if (blank != std::string_view::npos && blank > 0) {
        end = pos + blank;
        next = end + 1;
      }
    } else if (end < n) {
      // A carriage return followed by a line feed is one break.
      next = end + 1;
      if (text[end] == '\r' && next < n && text[next] == '\n') ++next;
    }
    std::size_t trimmed = end;
    while (trimmed > pos && text[trimmed - 1] == ' ') --trimmed;
    lines.push_back({pos, trimmed - pos});
    pos = next;
    // Blanks at the start of a wrapped line are dropped.
    if (next > 0 && !isBreak(text[next - 1]))
      while (pos < n && text[pos] == ' ') ++pos;
  }
  return lines;
}

}  // namespace lumora::platform::graphics
