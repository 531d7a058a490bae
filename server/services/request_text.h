// The texts a request brings to be kept or compared (names, titles,
// passwords, search phrases), read once where they arrive: as UTF-8 or as the
// code page (plat::ReadUnlabelledText), kept in the code page. A text holding
// characters the code page lacks is refused in words, never kept with a '?'
// in their place, and matches no kept text.
#pragma once

#include <string>
#include <string_view>

#include "content/text/request_map.h"

namespace server {

class TNetStream;

struct TRequestText {
  std::string text;     // in the code page
  std::string refusal;  // "" when the code page holds the text; else words for an XML attribute
  bool Kept() const { return refusal.empty(); }
};

// The value of `name`; `what` names it in the refusal ("The login name").
TRequestText ReadRequestText(const content::TRequestMap& map, std::string_view name, std::string_view what);

// When the text cannot be kept, answers <movie errortext="..." /> with the
// refusal, and logs it; true when it did.
bool RefusedText(TNetStream* channel, const TRequestText& text);

}  // namespace server
