// A course's own text files as the player reads them: question banks,
// project.ini, the title, subject and grade tables, the users and groups
// tables, Search.xml's texts. One rule for all (plat::ReadUnlabelledText):
// a file marked as UTF-16 is UTF-16 (plat::Utf16FileToUtf8); UTF-8
// byte-order marks in front are no text; well-formed UTF-8 beyond ASCII is
// UTF-8, anything else the code page. The player keeps text in the
// code page; a character it lacks is named in words in its place
// ("[U+03C3 GREEK SMALL LETTER SIGMA]"), never shown as another character,
// and named on standard error when the content opens.
#pragma once

#include <string>
#include <string_view>

namespace content {

// The file's text in the code page.
std::string CourseText(std::string_view bytes);
// The same, adding the characters the code page lacks to lacks, each once.
std::string CourseText(std::string_view bytes, std::u32string& lacks);

// The characters of the file's text that the code page lacks, each once, in order.
std::u32string CourseTextLacks(std::string_view bytes);

// "NAME holds “σ” (U+03C3 GREEK SMALL LETTER SIGMA) and ..., which the
// player's code page (Windows-1252) lacks: pages name each in words in its
// place, ..." for standard error; "" when lacks is empty.
std::string LackedCharactersWords(std::string_view name, std::u32string_view lacks);

}  // namespace content
