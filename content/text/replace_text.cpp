/*
 * Case-insensitive search and replace over byte strings. FindFolded sends every byte of text and
 * pattern through a 256-entry table of one fold function and leaves the matching to std::search.
 * FindNoCase uses the ASCII fold and FindTextNoCase the code page's. ReplaceTextNoCase calls
 * FindNoCase again and again, each time resuming just past the last match, and builds the output
 * from the unmatched gaps and the replacement.
 */
#include "content/text/replace_text.h"

#include <algorithm>
#include <array>

#include "platform/text/ascii.h"
#include "platform/text/code_page.h"

namespace content {

namespace {

// Every byte's folded form, looked up rather than worked out: a search
// compares each byte of every text.
template <char (*Fold)(char)>
const std::array<char, 256>& FoldTable() {
  // Filled once for each Fold instantiation, on the first call; C++ runs the initializer of a
  // function-local static only once, even when callers race.
  static const std::array<char, 256> table = [] {
    std::array<char, 256> folded{};
    for (size_t b = 0; b < folded.size(); ++b) folded[b] = Fold(static_cast<char>(b));
    return folded;
  }();
  return table;
}

template <char (*Fold)(char)>
size_t FindFolded(std::string_view text, std::string_view pattern, size_t from) {
  // A from equal to text.size() gets past this check, and std::search over the empty range returns
  // end, so the result is npos. A from beyond the end returns here, before the iterator arithmetic
  // could leave the text.
  if (pattern.empty() || from > text.size()) return std::string_view::npos;
  const std::array<char, 256>& fold = FoldTable<Fold>();
  const auto same = [&fold](char a, char b) {
    // The unsigned char cast is needed: a byte at 0x80 or above is a negative char and would index
    // before the table.
    return fold[static_cast<unsigned char>(a)] == fold[static_cast<unsigned char>(b)];
  };
  const auto found =
      std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), pattern.begin(), pattern.end(), same);
  return found == text.end() ? std::string_view::npos : static_cast<size_t>(found - text.begin());
}

}  // namespace

size_t FindNoCase(std::string_view text, std::string_view pattern, size_t from) {
  return FindFolded<plat::AsciiUpper>(text, pattern, from);
}

size_t FindTextNoCase(std::string_view text, std::string_view pattern, size_t from) {
  return FindFolded<plat::AnsiCharUpper>(text, pattern, from);
}

std::string ReplaceTextNoCase(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  size_t done = 0;
  // Each search resumes at done, which is past the whole match, so "aaa" with from "aa" replaces
  // only the first two letters.
  for (size_t at = FindNoCase(text, from, 0); at != std::string_view::npos; at = FindNoCase(text, from, done)) {
    out.append(text.substr(done, at - done));
    out.append(to);
    done = at + from.size();
  }
  out.append(text.substr(done));
  return out;
}

}  // namespace content
