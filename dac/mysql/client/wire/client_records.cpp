/*
 * Parses the server's version string into numbers and builds the field descriptions of result
 * sets. DecodeVersion cuts the text into major, minor and release parts and converts each with a
 * strict integer parser that throws EConvertError. MySqlFieldInfo copies a column's attributes and
 * adds kNumFlag when IsNumField counts the type as numeric.
 */
#include "dac/mysql/client/wire/client_records.h"

#include <limits>

#include "dac/framework/classes/exceptions.h"

namespace dac {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The strict integer conversion: blanks around it, a sign, then digits only,
// within 32 bits; anything else raises EConvertError.
int VersionNumber(std::string_view text) {
  // whole keeps the text as given, blanks included, for the error message. " 42 " gives 42, while
  // "" and "5a" throw. Digits stop adding once the value passes the 32-bit maximum, so
  // "99999999999" throws. "-2147483648" reaches 2147483648 before the sign is applied and is
  // accepted.
  const std::string_view whole = text;
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  const bool negative = !text.empty() && text.front() == '-';
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  int64_t value = 0;
  bool valid = !text.empty();
  for (const char c : text) {
    valid = valid && IsDigit(c) && value <= std::numeric_limits<int32_t>::max();
    if (valid) value = value * 10 + (c - '0');
  }
  if (negative) value = -value;
  if (!valid || value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max())
    throw EConvertError("'" + Excerpt(whole) + "' is not a valid integer value");
  return static_cast<int>(value);
}

}  // namespace

// For "8.0.36-log": major is "8", minor is "0", one separator is skipped, and release is "36"; the
// trailing text is ignored. Major runs up to the first dot, so "8x.0.1" throws. "5.7", or a
// version with no dot, leaves an empty part, which throws.
void DecodeVersion(std::string_view version, int& major, int& minor, int& release) {
  const size_t dot = version.find('.');
  const std::string_view major_text = version.substr(0, dot);
  size_t pos = dot == std::string_view::npos ? version.size() : dot + 1;
  const size_t minor_start = pos;
  while (pos < version.size() && IsDigit(version[pos])) ++pos;
  const std::string_view minor_text = version.substr(minor_start, pos - minor_start);
  // One separator character is skipped before the release digits.
  size_t release_start = pos < version.size() ? pos + 1 : pos;
  size_t release_end = release_start;
  while (release_end < version.size() && IsDigit(version[release_end])) ++release_end;
  const std::string_view release_text = version.substr(release_start, release_end - release_start);
  major = VersionNumber(major_text);
  minor = VersionNumber(minor_text);
  release = VersionNumber(release_text);
}

// A timestamp counts as numeric only with a display length of 14 or 8. Otherwise the type counts
// as numeric when it is at or below mftInt24, or is mftYear.
bool IsNumField(uint8_t type, int32_t length) {
  if (type == mftTimestamp) return length == 14 || length == 8;
  return type <= mftInt24 || type == mftYear;
}

// The server's flags are kept, and kNumFlag is added to them when the type is numeric.
TMySqlFieldInfo MySqlFieldInfo(std::string name, std::string org_name, std::string table, std::string org_table,
                               std::string db, std::string def, int32_t length, int32_t decimals,
                               int32_t max_length, uint32_t flags, int32_t charsetnr, uint8_t type) {
  TMySqlFieldInfo info;
  info.name = std::move(name);
  info.org_name = std::move(org_name);
  info.table = std::move(table);
  info.org_table = std::move(org_table);
  info.db = std::move(db);
  info.def = std::move(def);
  info.length = length;
  info.decimals = decimals;
  info.max_length = max_length;
  info.flags = flags;
  info.charsetnr = charsetnr;
  info.type = type;
  if (IsNumField(type, length)) info.flags |= kNumFlag;
  return info;
}

}  // namespace dac
