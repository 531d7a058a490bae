/*
 * Reads a decimal integer or a blank-delimited word at a position, as a C scanner would. Pos moves
 * only past what was read.
 */
#include "content/text/c_scan.h"

#include "platform/text/ascii.h"

namespace content {
namespace {

size_t SkipBlanks(std::string_view text, size_t pos) {
  while (pos < text.size() && IsScanBlank(text[pos])) ++pos;
  return pos;
}

}  // namespace

bool IsScanBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::optional<int32_t> ScanDecimal(std::string_view text, size_t& pos) {
  const size_t start = SkipBlanks(text, pos);
  size_t at = start;
  if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
  const size_t digits = at;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
  // A sign with no digits after it, such as "+x", gives nullopt and leaves pos unchanged.
  if (at == digits) return std::nullopt;
  // The sign is parsed along with the digits. An int32 overflow gives nullopt, which also leaves
  // pos where it was.
  const std::optional<int32_t> value = plat::ParseInt(text.substr(start, at - start));
  if (value) pos = at;
  return value;
}

std::string ScanWord(std::string_view text, size_t& pos) {
  const size_t start = SkipBlanks(text, pos);
  size_t at = start;
  while (at < text.size() && !IsScanBlank(text[at])) ++at;
  // Pos always moves past the skipped blanks, even when the word at the end is "".
  pos = at;
  return std::string(text.substr(start, at - start));
}

}  // namespace content
