/*
 * Converts between Windows-1252, UTF-16, UTF-8 and UTF-32 through code points. Each conversion
 * decodes one code point at a time and re-encodes it, so all of them share the same handling of
 * ill-formed input and of characters the code page lacks. On top of that sit the rules for text
 * whose encoding is not labelled (byte-order marks, the UTF-8 test, the NUL cut-off) and the code
 * page's own case mapping.
 */
#include "platform/text/code_page.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/text/character_names.h"

namespace plat {

namespace {

// U+FFFD, the value every ill-formed sequence decodes to.
constexpr char32_t kReplacement = 0xFFFD;

// Bytes 0x80 to 0x9F; the rest of the code page equals its code point.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

char16_t AnsiToCodePoint(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 0x80 && byte < 0xA0 ? kHighControls[byte - 0x80] : byte;
}

char CodePointToAnsi(char32_t cp) {
  // ASCII and 0xA0 to 0xFF map straight back; anything else needs a linear search of the 32 table
  // entries, and a character not found becomes '?'.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (size_t i = 0; i < kHighControls.size(); ++i)
    if (kHighControls[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

// One code point from UTF-8 at pos, which moves past what was read.
char32_t DecodeUtf8(std::string_view s, size_t& pos) {
  const auto lead = static_cast<unsigned char>(s[pos++]);
  if (lead < 0x80) return lead;
  int follow = 0;
  char32_t cp = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range allowed for the first continuation byte
  // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and 0xF5 and above would exceed
  // U+10FFFF, so they fall to the replacement case.
  if (lead >= 0xC2 && lead <= 0xDF) {
    follow = 1;
    cp = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    follow = 2;
    cp = lead & 0x0F;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    follow = 3;
    cp = lead & 0x07;
    if (lead == 0xF0) low = 0x90;   // no overlong forms
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return kReplacement;
  }
  for (int i = 0; i < follow; ++i) {
    if (pos >= s.size()) return kReplacement;
    const auto byte = static_cast<unsigned char>(s[pos]);
    // pos is not advanced past a byte that does not fit, so the next call reads it; "\xE2\x82A"
    // gives U+FFFD for the first two bytes, then 'A'.
    if (byte < low || byte > high) return kReplacement;  // that byte starts the next character
    cp = (cp << 6) | (byte & 0x3F);
    low = 0x80;
    high = 0xBF;
    ++pos;
  }
  return cp;
}

// One code point from UTF-16 at pos, which moves past what was read.
char32_t DecodeUtf16(std::u16string_view s, size_t& pos) {
  const char16_t unit = s[pos++];
  if (unit < 0xD800 || unit > 0xDFFF) return unit;
  // A pair combines only a high surrogate followed by a low one; a lone or reversed surrogate
  // yields U+FFFD and leaves the next unit to be read again. D83D DE00 gives 0x10000 + (0x3D <<
  // 10) + 0x200 = U+1F600.
  if (unit <= 0xDBFF && pos < s.size() && s[pos] >= 0xDC00 && s[pos] <= 0xDFFF) {
    const char16_t low = s[pos++];
    return 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (low - 0xDC00);
  }
  return kReplacement;
}

// Writes one to four bytes by the code point's range. Its callers pass only code points from the
// decoders, the code page or the replacement value, none of them a surrogate or above U+10FFFF.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    // Subtracting 0x10000 leaves 20 bits: the top ten go to the high surrogate and the bottom ten
    // to the low one.
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

}  // namespace

char16_t AnsiCharToUtf16(char c) { return AnsiToCodePoint(c); }

std::u16string AnsiToUtf16(std::string_view ansi) {
  std::u16string out;
  out.reserve(ansi.size());
  for (char c : ansi) out += AnsiToCodePoint(c);
  return out;
}

std::string Utf16ToAnsi(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  // Decoding by code point means a surrogate pair yields one '?', not two.
  for (size_t pos = 0; pos < text.size();) out += CodePointToAnsi(DecodeUtf16(text, pos));
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
  // ASCII is the same in both: most text needs no conversion at all.
  size_t ascii = 0;
  while (ascii < ansi.size() && static_cast<unsigned char>(ansi[ascii]) < 0x80) ++ascii;
  std::string out(ansi.substr(0, ascii));
  if (ascii == ansi.size()) return out;
  out.reserve(ansi.size() + (ansi.size() - ascii));
  for (char c : ansi.substr(ascii)) AppendUtf8(out, AnsiToCodePoint(c));
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) out += CodePointToAnsi(DecodeUtf8(utf8, pos));
  return out;
}

std::string Utf16ToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t pos = 0; pos < text.size();) AppendUtf8(out, DecodeUtf16(text, pos));
  return out;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) AppendUtf16(out, DecodeUtf8(utf8, pos));
  return out;
}

std::u32string Utf8ToUtf32(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (size_t pos = 0; pos < utf8.size();) out += DecodeUtf8(utf8, pos);
  return out;
}

std::optional<char> AnsiCharOf(char32_t character) {
  const char c = CodePointToAnsi(character);
  // CodePointToAnsi also returns '?' for characters it lacks, so '?' counts as found only when the
  // character asked for was '?' itself.
  if (c == '?' && character != U'?') return std::nullopt;
  // A C1 control reads back from an undefined byte, which is no character.
  if (character >= 0x80 && character < 0xA0) return std::nullopt;
  return c;
}

bool IsUtf8BeyondAscii(std::string_view bytes) {
  bool beyond = false;
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t start = pos;
    const char32_t cp = DecodeUtf8(bytes, pos);
    // U+FFFD from its own three bytes is a character; from anything else, a fault.
    if (cp == kReplacement && bytes.substr(start, pos - start) != "\xEF\xBF\xBD") return false;
    beyond = beyond || cp >= 0x80;
  }
  // An empty or all-ASCII text gives false, so it is read as the code page, where ASCII means the
  // same.
  return beyond;
}

bool IsUtf16File(std::string_view bytes) { return bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF"); }

std::string_view TextBeforeNul(std::string_view bytes) {
  return IsUtf16File(bytes) ? bytes : bytes.substr(0, bytes.find('\0'));
}

std::optional<std::string> Utf16FileToUtf8(std::string_view bytes) {
  if (!IsUtf16File(bytes)) return std::nullopt;
  const bool little = bytes.starts_with("\xFF\xFE");
  std::u16string units;
  units.reserve(bytes.size() / 2);
  // Starts after the two-byte mark and takes whole pairs of bytes; Utf16ToUtf8 then joins
  // surrogate pairs spread over two units.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(little ? first | second << 8 : first << 8 | second);
  }
  std::string utf8 = Utf16ToUtf8(units);
  // An odd final byte, left out by the loop, adds one U+FFFD at the end.
  if (bytes.size() % 2 != 0) AppendUtf8(utf8, kReplacement);
  return utf8;
}

std::string_view WithoutByteOrderMark(std::string_view bytes) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  while (bytes.starts_with(kByteOrderMark)) bytes.remove_prefix(kByteOrderMark.size());
  return bytes;
}

namespace {

// "[U+03C3 GREEK SMALL LETTER SIGMA]"; a character without a name of its
// own by its number alone ("[U+0081]").
std::string InWords(char32_t character) {
  std::string words = CharacterWords(character);
  // find returns npos when there is no " <", and min then keeps the whole text; "U+0081
  // <control-0081>" is cut to "U+0081".
  words.resize(std::min(words.size(), words.find(" <")));
  return "[" + words + "]";
}

}  // namespace

UnlabelledText ReadUnlabelledText(std::string_view bytes, LackedCharacter lacked) {
  // The mark is removed before the UTF-8 test, so a marked file holding only ASCII after the mark
  // is still read as the code page.
  bytes = WithoutByteOrderMark(bytes);
  UnlabelledText read;
  // Records each lacked character once, in order of first appearance.
  const auto lacks = [&read](char32_t cp) {
    if (read.missing.find(cp) == std::u32string::npos) read.missing += cp;
  };
  if (!IsUtf8BeyondAscii(bytes)) {
    read.ansi.reserve(bytes.size());
    for (const char c : bytes) {
      const char32_t cp = AnsiToCodePoint(c);
      // ASCII bytes and defined high bytes pass through unchanged; only the undefined bytes fail,
      // because they decode to C1 controls that AnsiCharOf rejects.
      if (static_cast<unsigned char>(c) < 0x80 || AnsiCharOf(cp)) {
        read.ansi += c;
        continue;
      }
      // One of the five bytes the code page leaves undefined.
      lacks(cp);
      // With kQuestionMark the original byte is kept, not a '?'; only kNamed replaces it.
      read.ansi += lacked == LackedCharacter::kNamed ? InWords(cp) : std::string(1, c);
    }
    return read;
  }
  read.ansi.reserve(bytes.size());
  for (const char32_t cp : Utf8ToUtf32(bytes)) {
    if (const std::optional<char> c = AnsiCharOf(cp)) {
      read.ansi += *c;
      continue;
    }
    lacks(cp);
    read.ansi += lacked == LackedCharacter::kNamed ? InWords(cp) : std::string(1, '?');
  }
  return read;
}

std::string UnlabelledToUtf8(std::string_view bytes) {
  bytes = WithoutByteOrderMark(bytes);
  // Well-formed UTF-8 with content beyond ASCII is returned as it is; anything else, ill-formed
  // UTF-8 included, is taken as code-page bytes.
  return IsUtf8BeyondAscii(bytes) ? std::string(bytes) : AnsiToUtf8(bytes);
}

char AnsiCharUpper(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 0x20);
  // In the upper half, lower-case letters sit 0x20 above their capitals, with one byte in the
  // range left alone; the four letters whose partners lie in 0x80 to 0x9F are listed below.
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 0x20);
  switch (b) {
    case 0x9A: return static_cast<char>(0x8A);  // s caron
    case 0x9C: return static_cast<char>(0x8C);  // oe
    case 0x9E: return static_cast<char>(0x8E);  // z caron
    case 0xFF: return static_cast<char>(0x9F);  // y diaeresis
    default: return c;
  }
}

char AnsiCharLower(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 0x20);
  // The mirror of AnsiCharUpper: each mapping made there is undone here.
  if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return static_cast<char>(b + 0x20);
  switch (b) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
    default: return c;
  }
}

std::string AnsiTextUpper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AnsiCharUpper(c);
  return out;
}

std::string AnsiTextLower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AnsiCharLower(c);
  return out;
}

}  // namespace plat
