/*
 * ASCII case folding, case-blind comparison, blank trimming, strict decimal parsing, and escaping
 * for XML and HTML. SameText and EndsWithText build on CompareText. The three escape functions
 * share one scanner and differ only in which characters it rewrites.
 */
#include "platform/text/ascii.h"

#include <limits>

namespace plat {

std::string AsciiUpperCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiUpper(c);
  return out;
}

std::string AsciiLowerCase(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = AsciiLower(c);
  return out;
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

bool EndsWithText(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && SameText(text.substr(text.size() - suffix.size()), suffix);
}

// Compares the upper-cased bytes as unsigned values, so bytes above 0x7F sort after ASCII; on a
// common prefix the shorter text comes first, so "ab" against "ABC" gives -1.
int CompareText(std::string_view a, std::string_view b) {
  const size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    const auto ca = static_cast<unsigned char>(AsciiUpper(a[i]));
    const auto cb = static_cast<unsigned char>(AsciiUpper(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::string_view TrimBlanks(std::string_view text) {
  // Every byte up to 0x20 counts as blank, so tabs, line ends and other control characters are
  // trimmed too.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<int64_t> ParseInt64(std::string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  // A lone sign or an empty text has no digits and fails.
  if (i == text.size()) return std::nullopt;
  // Accumulate as a negative number so that the minimum value fits.
  int64_t value = 0;
  const int64_t min = std::numeric_limits<int64_t>::min();
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    const int digit = c - '0';
    // Rejects before multiplying: value * 10 - digit stays at or above the minimum only while
    // value is at least (min + digit) / 10, and truncation toward zero rounds that bound the right
    // way for negatives. For "-9223372036854775808", value is -922337203685477580 before the last
    // digit 8; that equals the bound, and the result ends at the minimum.
    if (value < (min + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (!negative) {
    // "9223372036854775808" also reaches the minimum, but its positive value does not fit.
    if (value == min) return std::nullopt;
    value = -value;
  }
  return value;
}

std::optional<int32_t> ParseInt(std::string_view text) {
  const auto wide = ParseInt64(text);
  if (!wide || *wide < std::numeric_limits<int32_t>::min() || *wide > std::numeric_limits<int32_t>::max())
    return std::nullopt;
  return static_cast<int32_t>(*wide);
}

int32_t ParseIntOr(std::string_view text, int32_t fallback) { return ParseInt(text).value_or(fallback); }

namespace {

enum class EscapeFor { kXmlText, kXmlAttribute, kHtml };

// Below the blank, TAB, LF and CR are the only characters an XML document may hold.
bool XmlCannotCarry(char c) { return static_cast<unsigned char>(c) < ' ' && c != '\t' && c != '\n' && c != '\r'; }

// What c becomes; empty when it stays as it is.
std::string_view EscapeOf(char c, EscapeFor use) {
  switch (c) {
    case '&': return "&amp;";
    case '<': return "&lt;";
    case '>': return "&gt;";
    case '"': return use == EscapeFor::kXmlText ? std::string_view() : "&quot;";
    case '\'': return use == EscapeFor::kHtml ? "&#39;" : std::string_view();
    // Only the two XML uses replace characters an XML document cannot carry; HTML keeps them.
    default: return use != EscapeFor::kHtml && XmlCannotCarry(c) ? "?" : std::string_view();
  }
}

// The runs between escapes are copied whole.
std::string Escape(std::string_view text, EscapeFor use) {
  std::string out;
  out.reserve(text.size());
  size_t done = 0;
  for (size_t at = 0; at < text.size(); ++at) {
    const std::string_view escape = EscapeOf(text[at], use);
    if (escape.empty()) continue;
    // Copies the unescaped run since the last escape, then the escape itself; done then skips the
    // replaced byte.
    out.append(text.substr(done, at - done));
    out.append(escape);
    done = at + 1;
  }
  out.append(text.substr(done));
  return out;
}

}  // namespace

std::string XmlTextEscape(std::string_view text) { return Escape(text, EscapeFor::kXmlText); }
std::string XmlAttrEscape(std::string_view text) { return Escape(text, EscapeFor::kXmlAttribute); }
std::string HtmlEscape(std::string_view text) { return Escape(text, EscapeFor::kHtml); }

}  // namespace plat
