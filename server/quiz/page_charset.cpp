/*
 * Decides the charset a page will be read in and converts text for insertion into it.
 * CharsetOfPage checks for a UTF-8 byte-order mark, then the first <meta> charset label, and
 * otherwise judges by whether the page holds UTF-8 beyond ASCII; a label neither list knows gives
 * kOther. CodePageTextFor and UnlabelledTextFor turn text into bytes that read correctly in that
 * charset. Characters the target cannot hold become numeric references.
 */
#include "server/quiz/page_charset.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

#include "content/text/replace_text.h"
#include "platform/text/ascii.h"
#include "platform/text/code_page.h"

namespace server {
namespace {

// The labels browsers read as UTF-8 (a page declaring UTF-16 in a <meta>
// is read as UTF-8 too) or as windows-1252.
constexpr std::array<std::string_view, 9> kUtf8Labels = {
    "utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8", "x-unicode20utf8",
    "utf-16", "utf-16le", "utf-16be"};
constexpr std::array<std::string_view, 18> kCodePageLabels = {
    "windows-1252", "cp1252", "x-cp1252", "iso-8859-1", "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987",
    "iso-ir-100", "latin1", "l1", "csisolatin1", "ibm819", "cp819", "us-ascii", "ascii", "ansi_x3.4-1968",
    "iso8859_1"};

bool IsLabelChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         c == '.' || c == ':';
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// The label after "charset" at `key` in a tag: blanks, '=', blanks, an
// optional quote, the label. "" when no '=' follows.
std::string LabelAt(std::string_view tag, size_t key) {
  // 7 is the length of "charset". Example: "charset = 'UTF-8'" skips the blanks, '=', blank and
  // quote, and returns "utf-8".
  size_t pos = key + 7;
  while (pos < tag.size() && IsBlank(tag[pos])) ++pos;
  if (pos >= tag.size() || tag[pos] != '=') return "";
  ++pos;
  while (pos < tag.size() && (IsBlank(tag[pos]) || tag[pos] == '"' || tag[pos] == '\'')) ++pos;
  const size_t start = pos;
  while (pos < tag.size() && IsLabelChar(tag[pos])) ++pos;
  return plat::AsciiLowerCase(tag.substr(start, pos - start));
}

// The label of the first <meta> tag that names a charset, lower case; "" when none does.
std::string DeclaredLabel(std::string_view page) {
  for (size_t at = content::FindNoCase(page, "<meta"); at != std::string_view::npos;
       at = content::FindNoCase(page, "<meta", at + 5)) {
    if (at + 5 < page.size() && !IsBlank(page[at + 5]) && page[at + 5] != '/') continue;  // <metadata>
    const size_t end = page.find('>', at);
    const std::string_view tag = page.substr(at, end == std::string_view::npos ? end : end - at);
    for (size_t key = content::FindNoCase(tag, "charset"); key != std::string_view::npos;
         key = content::FindNoCase(tag, "charset", key + 7)) {
      std::string label = LabelAt(tag, key);
      // A "charset" with no '=' after it is passed over, and the search goes on in the same tag,
      // then in later <meta> tags.
      if (!label.empty()) return label;
    }
  }
  return "";
}

template <size_t N>
bool IsOneOf(const std::string& label, const std::array<std::string_view, N>& labels) {
  return std::find(labels.begin(), labels.end(), label) != labels.end();
}

std::u32string AnsiCharacters(std::string_view text) {
  std::u32string characters;
  characters.reserve(text.size());
  for (const char c : text) characters += plat::AnsiCharToUtf16(c);
  return characters;
}

// The characters of a text whose encoding is not named.
std::u32string CharactersOf(std::string_view text) {
  // Text that IsUtf8BeyondAscii accepts is read as UTF-8; anything else, pure ASCII included, is
  // read byte by byte as the code page.
  return plat::IsUtf8BeyondAscii(text) ? plat::Utf8ToUtf32(text) : AnsiCharacters(text);
}

// The characters in the code page, or ASCII alone; any other as a reference.
std::string WithReferences(const std::u32string& characters, bool code_page) {
  std::string out;
  out.reserve(characters.size());
  for (const char32_t c : characters) {
    // With code_page false only ASCII stays as bytes, so U+00E9 becomes "&#233;"; with it true,
    // whatever AnsiCharOf maps stays as bytes.
    const std::optional<char> byte = c < 0x80 || code_page ? plat::AnsiCharOf(c) : std::nullopt;
    if (byte) {
      out += *byte;
    } else {
      out += "&#" + std::to_string(static_cast<uint32_t>(c)) + ";";
    }
  }
  return out;
}

}  // namespace

TPageCharset CharsetOfPage(std::string_view page) {
  if (page.starts_with("\xEF\xBB\xBF")) return TPageCharset::kUtf8;
  const std::string label = DeclaredLabel(page);
  if (IsOneOf(label, kUtf8Labels)) return TPageCharset::kUtf8;
  if (IsOneOf(label, kCodePageLabels)) return TPageCharset::kCodePage;
  // A label neither list knows gives kOther, even when the bytes look like UTF-8.
  if (!label.empty()) return TPageCharset::kOther;
  return plat::IsUtf8BeyondAscii(page) ? TPageCharset::kUtf8 : TPageCharset::kCodePage;
}

std::string_view CharsetName(TPageCharset charset) {
  switch (charset) {
    case TPageCharset::kCodePage: return "windows-1252";
    case TPageCharset::kUtf8: return "utf-8";
    case TPageCharset::kOther: break;
  }
  return "";
}

std::string CodePageTextFor(TPageCharset charset, std::string_view text) {
  switch (charset) {
    case TPageCharset::kCodePage: return std::string(text);
    case TPageCharset::kUtf8: return plat::AnsiToUtf8(text);
    case TPageCharset::kOther: break;
  }
  // For kOther only ASCII stays as bytes, and every other code-page character becomes a numeric
  // reference.
  return WithReferences(AnsiCharacters(text), false);
}

std::string UnlabelledTextFor(TPageCharset charset, std::string_view text) {
  // The mark is dropped first so it never lands inside the page's text.
  text = plat::WithoutByteOrderMark(text);
  switch (charset) {
    case TPageCharset::kUtf8: return plat::UnlabelledToUtf8(text);
    case TPageCharset::kCodePage:
      // UTF-8 text in a code-page page keeps as bytes what the code page can hold and turns the
      // rest into references; other text passes through unchanged.
      return plat::IsUtf8BeyondAscii(text) ? WithReferences(plat::Utf8ToUtf32(text), true) : std::string(text);
    case TPageCharset::kOther: break;
  }
  return WithReferences(CharactersOf(text), false);
}

}  // namespace server
