/*
 * Cuts text into lines at CR, LF or CRLF by scanning for a break character and taking the span
 * since the previous break; NonEmptyLines drops the empty ones afterwards.
 */
#include "content/text/text_lines.h"

namespace content {

TStringList SplitLines(std::string_view text) {
  TStringList lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c != '\r' && c != '\n') {
      ++i;
      continue;
    }
    lines.emplace_back(text.substr(start, i - start));
    // CRLF is consumed as a single break: "a\r\nb" gives "a" and "b", with no empty line between
    // them.
    i += (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ? 2 : 1;
    start = i;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

TStringList NonEmptyLines(std::string_view text) {
  TStringList lines = SplitLines(text);
  std::erase_if(lines, [](const std::string& line) { return line.empty(); });
  return lines;
}

}  // namespace content
