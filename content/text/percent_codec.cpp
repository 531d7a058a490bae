#include "content/text/percent_codec.h"

#include <array>
#include <cstring>

namespace content {
namespace {

// Each byte's escape, looked up whole (a page of hundreds of search hits
// travels so encoded); a fourth byte lets it be copied as one word.
constexpr std::array<std::array<char, 4>, 256> kEscapes = [] {
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::array<std::array<char, 4>, 256> escapes{};
  for (size_t c = 0; c < escapes.size(); ++c) escapes[c] = {'%', kDigits[c >> 4], kDigits[c & 0x0F], '\0'};
  return escapes;
}();

}  // namespace

std::string PercentEncode(std::string_view text) {
  std::string out;
  AppendPercentEncoded(out, text);
  return out;
}

void AppendPercentEncoded(std::string& out, std::string_view text) {
  // Encoded through a block on the stack: the text is written once, never
  // filled with zeros first. The last escape's fourth byte needs room too.
  constexpr size_t kBlockBytes = 1024;
  char block[3 * kBlockBytes + 1];
  out.reserve(out.size() + 3 * text.size());
  while (!text.empty()) {
    const std::string_view part = text.substr(0, kBlockBytes);
    char* p = block;
    for (const char c : part) {
      std::memcpy(p, kEscapes[static_cast<unsigned char>(c)].data(), 4);
      p += 3;
    }
    out.append(block, static_cast<size_t>(p - block));
    text.remove_prefix(part.size());
  }
}

std::string QueryValueEncode(std::string_view text) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~' || c == '/';
    if (plain) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kDigits[c >> 4];
      out += kDigits[c & 0x0F];
    }
  }
  return out;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

std::string PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    // A '%' needs two characters after it to be an escape.
    if (text[i] != '%' || i + 2 >= text.size()) {
      out += text[i];
      ++i;
      continue;
    }
    out += static_cast<char>(16 * HexDigitValue(text[i + 1]) + HexDigitValue(text[i + 2]));
    i += 3;
  }
  return out;
}

}  // namespace content
