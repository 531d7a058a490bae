#include "content/text/unkept_text.h"

#include <algorithm>
#include <cstdint>

#include "platform/text/ascii.h"
#include "platform/text/character_names.h"

namespace content {
namespace {

// Named ones; a text of many others says how many more.
constexpr size_t kNamedAtMost = 6;

std::string Reference(char32_t character) { return "&#" + std::to_string(static_cast<uint32_t>(character)) + ";"; }

// "“σ” (U+03C3 GREEK SMALL LETTER SIGMA)", or the words alone for a mark or control.
std::string Named(char32_t character) {
  const std::string words = plat::XmlAttrEscape(plat::CharacterWords(character));
  if (!plat::ShowsAlone(character)) return words;
  return Reference(U'\u201C') + Reference(character) + Reference(U'\u201D') + " (" + words + ")";
}

}  // namespace

std::string UnkeptTextWords(std::string_view what, std::u32string_view missing) {
  const size_t named = std::min(missing.size(), kNamedAtMost);
  std::string list;
  for (size_t i = 0; i < named; ++i) {
    if (i > 0) list += i + 1 == named && named == missing.size() ? " and " : ", ";
    list += Named(missing[i]);
  }
  if (named < missing.size()) list += " and " + std::to_string(missing.size() - named) + " more";
  return plat::XmlAttrEscape(what) + " holds " + list +
         ", which this course cannot keep: it keeps the letters and signs of Windows-1252 (Western European "
         "languages) only. Nothing was stored.";
}

}  // namespace content
