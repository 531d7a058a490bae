// The words that refuse a text the course cannot keep: one holding
// characters its code page lacks (see plat::ReadUnlabelledText). Nothing is
// stored with a '?' in their place.
#pragma once

#include <string>
#include <string_view>

namespace content {

// "{what} holds ..., which this course cannot keep ...", naming each missing
// character (the first few, and how many more) by its code point and Unicode
// name, and showing those that stand alone. The result is an XML attribute
// value: escaped, with every character beyond ASCII as a character reference,
// so it reads right whatever the reply's encoding is taken for.
std::string UnkeptTextWords(std::string_view what, std::u32string_view missing);

}  // namespace content
