/*
 * Splits text into tokens at any of a set of delimiter characters, and wraps FindTextNoCase in
 * 1-based positions with 0 for no match.
 */
#include "content/text/text_lists.h"

#include "content/text/replace_text.h"

namespace content {

void SplitString(TStringList& list, std::string_view text, std::string_view delimiters) {
  list.clear();
  std::string token;
  for (char c : text) {
    if (delimiters.find(c) != std::string_view::npos) {
      list.push_back(std::move(token));
      token.clear();
    } else {
      token += c;
    }
  }
  if (!token.empty()) list.push_back(std::move(token));
}

TStringListContainer SplitToList(std::string_view text, std::string_view delimiters) {
  TStringListContainer container;
  SplitString(container.list(), text, delimiters);
  return container;
}

int FindTextFrom(std::string_view text, std::string_view pattern, int start) {
  if (start < 1) start = 1;
  // Start 1 searches from offset 0, and a match at offset 4 returns 5. A start past text.size() +
  // 1 makes FindTextNoCase return npos, so the result is 0.
  const size_t pos = FindTextNoCase(text, pattern, static_cast<size_t>(start - 1));
  return pos == std::string_view::npos ? 0 : static_cast<int>(pos) + 1;
}

}  // namespace content
