// Characters named in words, for messages that say which characters a text
// cannot hold: Unicode's names, from ICU.
#pragma once

#include <string>

namespace plat {

// "U+03C3 GREEK SMALL LETTER SIGMA"; a character without a name of its own
// (a control, an unassigned one) as "U+0081 <control-0081>".
std::string CharacterWords(char32_t character);

// True for a character a reader can see alone: not a mark that joins the
// one before it, a control, a format character, a blank or unassigned.
bool ShowsAlone(char32_t character);

}  // namespace plat
