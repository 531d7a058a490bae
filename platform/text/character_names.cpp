/*
 * Names characters through ICU: CharacterWords joins the U+ code with ICU's extended name, and
 * ShowsAlone sorts characters by their ICU general category.
 */
#include "platform/text/character_names.h"

#include <unicode/uchar.h>

#include <array>
#include <cstdio>

namespace plat {

std::string CharacterWords(char32_t character) {
  std::array<char, 16> code{};
  std::snprintf(code.data(), code.size(), "U+%04X", static_cast<unsigned>(character));
  std::array<char, 128> name{};
  UErrorCode status = U_ZERO_ERROR;
  const int32_t length = u_charName(static_cast<UChar32>(character), U_EXTENDED_CHAR_NAME, name.data(),
                                    static_cast<int32_t>(name.size()), &status);
  // Falls back to the bare code when ICU reports an error or an empty name; a name longer than the
  // buffer sets an error status, so it also ends here.
  if (U_FAILURE(status) || length <= 0) return code.data();
  return std::string(code.data()) + " " + std::string(name.data(), static_cast<size_t>(length));
}

bool ShowsAlone(char32_t character) {
  switch (u_charType(static_cast<UChar32>(character))) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_COMBINING_SPACING_MARK:
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_UNASSIGNED:
    case U_SURROGATE:
    case U_PRIVATE_USE_CHAR:
      return false;
    default:
      return true;
  }
}

}  // namespace plat
