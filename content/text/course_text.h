// A course's own text files as the player reads them: question banks,
// project.ini, the title, subject and grade tables, the users and groups
// tables. One rule for all (plat::ReadUnlabelledText): a UTF-8 byte-order
// mark is no text; well-formed UTF-8 beyond ASCII is UTF-8, anything else
// the code page. The player keeps text in the code page; a character it
// lacks stays an HTML character reference ("&#963;"), never another
// character, and is named in words when the content opens.
#pragma once

#include <string>
#include <string_view>

namespace content {

// The file's text in the code page.
std::string CourseText(std::string_view bytes);

// The characters of the file's text that the code page lacks, each once, in order.
std::u32string CourseTextLacks(std::string_view bytes);

// "NAME holds “σ” (U+03C3 GREEK SMALL LETTER SIGMA) and ..., which the
// player's code page (Windows-1252) lacks: pages show them as they are, but
// a search or a login cannot use them." for standard error; "" when lacks
// is empty.
std::string LackedCharactersWords(std::string_view name, std::u32string_view lacks);

}  // namespace content
