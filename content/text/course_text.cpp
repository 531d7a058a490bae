#include "content/text/course_text.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "platform/text/character_names.h"
#include "platform/text/code_page.h"

namespace content {
namespace {

// Named ones; a file of many others says how many more.
constexpr size_t kNamedAtMost = 6;

// The character in UTF-8, as a terminal shows it.
std::string InUtf8(char32_t character) {
  std::u16string units;
  if (character < 0x10000) {
    units += static_cast<char16_t>(character);
  } else {
    units += static_cast<char16_t>(0xD800 + ((character - 0x10000) >> 10));
    units += static_cast<char16_t>(0xDC00 + ((character - 0x10000) & 0x3FF));
  }
  return plat::Utf16ToUtf8(units);
}

// "“σ” (U+03C3 GREEK SMALL LETTER SIGMA)", or the words alone for a mark or control.
std::string Named(char32_t character) {
  const std::string words = plat::CharacterWords(character);
  if (!plat::ShowsAlone(character)) return words;
  return "\u201C" + InUtf8(character) + "\u201D (" + words + ")";
}

// The file's text by the one rule, after a UTF-16 file is turned into UTF-8.
plat::UnlabelledText Read(std::string_view bytes) {
  if (const std::optional<std::string> utf8 = plat::Utf16FileToUtf8(bytes))
    return plat::ReadUnlabelledText(plat::TextBeforeNul(*utf8), plat::LackedCharacter::kNamed);
  return plat::ReadUnlabelledText(bytes, plat::LackedCharacter::kNamed);
}

}  // namespace

std::string CourseText(std::string_view bytes) { return Read(bytes).ansi; }

std::string CourseText(std::string_view bytes, std::u32string& lacks) {
  plat::UnlabelledText read = Read(bytes);
  for (const char32_t character : read.missing)
    if (lacks.find(character) == std::u32string::npos) lacks += character;
  return std::move(read.ansi);
}

std::u32string CourseTextLacks(std::string_view bytes) { return Read(bytes).missing; }

std::string LackedCharactersWords(std::string_view name, std::u32string_view lacks) {
  if (lacks.empty()) return "";
  const size_t named = std::min(lacks.size(), kNamedAtMost);
  std::string list;
  for (size_t i = 0; i < named; ++i) {
    if (i > 0) list += i + 1 == named && named == lacks.size() ? " and " : ", ";
    list += Named(lacks[i]);
  }
  if (named < lacks.size()) list += " and " + std::to_string(lacks.size() - named) + " more";
  return std::string(name) + " holds " + list +
         ", which the player's code page (Windows-1252) lacks: pages name each in words in its place, as "
         "[U+03C3 GREEK SMALL LETTER SIGMA], and a search or a login cannot match them.";
}

}  // namespace content
