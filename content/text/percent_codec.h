// The percent codec that protects free text inside ';'-records and HTML replies.
#pragma once

#include <string>
#include <string_view>

namespace content {

// Every byte becomes '%' and two upper-case hexadecimal digits.
std::string PercentEncode(std::string_view text);
// The same appended to out, which a whole reply can be built in.
void AppendPercentEncoded(std::string& out, std::string_view text);
// For a value inside a link's query: bytes other than letters, digits and
// "-._~/" become '%' and two hexadecimal digits, so '&', '#', '=', '%' and
// quotes cannot end or alter the value. PercentDecode gives the text back.
std::string QueryValueEncode(std::string_view text);
// '0'..'9', 'A'..'F', 'a'..'f' give their value; anything else gives 0.
int HexDigitValue(char c);
// Inverse of PercentEncode. A '%' with fewer than two characters after it is
// kept as it is; non-hexadecimal digits count as 0; '+' stays '+'.
std::string PercentDecode(std::string_view text);

}  // namespace content
