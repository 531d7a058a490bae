// The character set a browser reads a content page in, and the player's
// texts (in the code page) put into such a page in that set.
//
// A page's set is what its bytes begin with (a UTF-8 byte-order mark), else
// what a <meta charset> or <meta http-equiv="Content-Type"> in it declares,
// else UTF-8 when its bytes are well-formed UTF-8 beyond ASCII, else the code
// page. The reply names the set it found when it is UTF-8 or the code page,
// so the browser reads the page as it was filled and a course's template may
// be in either; a template declaring another set keeps its declaration, and
// the player's texts beyond ASCII go into it as character references.
#pragma once

#include <string>
#include <string_view>

namespace server {

enum class TPageCharset {
  kCodePage,  // windows-1252, or a name browsers read as it (iso-8859-1, us-ascii)
  kUtf8,
  kOther,     // declared, but neither: text beyond ASCII goes in as character references
};

TPageCharset CharsetOfPage(std::string_view page);

// The charset parameter of the reply's Content-Type; "" for kOther, whose
// page's own declaration holds.
std::string_view CharsetName(TPageCharset charset);

// Text of the code page in the page's set.
std::string CodePageTextFor(TPageCharset charset, std::string_view text);
// Text whose encoding is not named (a content file, a value of a request),
// read as plat::ReadUnlabelledText reads it, in the page's set. A character
// the set lacks goes in as a character reference.
std::string UnlabelledTextFor(TPageCharset charset, std::string_view text);

}  // namespace server
