// The text after '?' in a request, taken apart as the action dispatch takes
// it: split at '&' and '=', every token percent-decoded, the tokens paired
// into the request map, and the second decoding of the administrator pages;
// each value read as a text to keep, or refused in words fit for an XML
// attribute.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

#include "content/text/percent_codec.h"
#include "content/text/request_map.h"
#include "content/text/text_lists.h"
#include "content/text/unkept_text.h"
#include "fuzz/fuzz_support.h"
#include "platform/text/ascii.h"
#include "platform/text/code_page.h"
#include "server/services/admin_checks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using fuzz::Require;
  content::TStringList tokens;
  content::SplitString(tokens, fuzz::AsText(data, size), "&=");
  for (std::string& token : tokens) {
    Require(content::PercentDecode(content::PercentEncode(token)) == token, "percent encoding does not round-trip");
    token = content::PercentDecode(token);
  }
  content::TRequestMap map(tokens);
  Require(map.names().size() == (tokens.size() + 1) / 2, "the map lost or made up a parameter");
  for (const std::string& name : map.names()) {
    Require(name == plat::AsciiUpperCase(name), "a parameter name is not upper-cased");
    const plat::UnlabelledText read = plat::ReadUnlabelledText(map.GetValue(name));
    if (read.missing.empty()) {
      Require(plat::AnsiToUtf8(read.ansi) == plat::UnlabelledToUtf8(map.GetValue(name)), "a kept text changed");
    } else {
      const std::string words = content::UnkeptTextWords("The text", read.missing);
      Require(words.find_first_of("<>\"") == std::string::npos &&
                  std::none_of(words.begin(), words.end(), [](char c) { return (c & 0x80) != 0; }),
              "refusal words that are not an attribute's ASCII text");
    }
  }
  const content::TRequestMap decoded = server::DecodeOnceMore(map);
  Require(decoded.names() == map.names(), "the second decoding changed the names");
  map.SetValue("action", "");
  return 0;
}
