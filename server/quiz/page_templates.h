// The server's own fixed page texts and the placeholder filling of the
// content's page templates.
//
// Templates carry placeholders between double braces ({{NAME}}). A page is
// filled in one pass: every occurrence of each placeholder is replaced,
// without regard to case, and a value is never searched again, so a question
// text holding "{{YOUR_SCORE}}" is printed as it is. A placeholder a page does
// not fill stays as it stands.
//
// The values are the callers' to make safe for where they go: text from a
// question index, a grade table, a session or a request is HTML-escaped; the
// server's own markup and content files that are whole HTML pieces (scripts
// of the performance and script pages) go in as they are. A content page's
// values go in in the page's character set (TContentPage).
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "platform/text/code_page.h"
#include "server/quiz/page_charset.h"

namespace server {

struct TPlaceholderValue {
  std::string_view placeholder;  // the braces included
  std::string_view value;
};

// The page with every placeholder replaced by its value in one pass (see
// above). Where two placeholders begin at the same place, the first listed
// wins; an empty placeholder never matches.
std::string FillPlaceholders(std::string_view page, std::initializer_list<TPlaceholderValue> values);
// The same for one placeholder.
std::string FillPlaceholder(std::string_view page, std::string_view placeholder, std::string_view value);

// A page filled, with the character set it is in.
struct TFilledPage {
  std::string html;
  TPageCharset charset = TPageCharset::kCodePage;
};

// A content template to fill: it knows the set the page is read in, and puts
// the player's texts into it in that set.
class TContentPage {
 public:
  // A byte-order mark in front says UTF-8, and is no part of the page.
  explicit TContentPage(std::string page)
      : charset_(CharsetOfPage(page)), page_(plat::WithoutByteOrderMark(page)) {}

  // A text of the code page: a question's, a grade's, a session's.
  std::string Text(std::string_view code_page_text) const { return CodePageTextFor(charset_, code_page_text); }
  // A content file's text, or a value of a request.
  std::string Unlabelled(std::string_view text) const { return UnlabelledTextFor(charset_, text); }
  TFilledPage Filled(std::initializer_list<TPlaceholderValue> values) const {
    return {FillPlaceholders(page_, values), charset_};
  }

 private:
  TPageCharset charset_;
  std::string page_;
};

// Where the printable pages find the content's logo.
inline constexpr std::string_view kLogoUrl = "?action=getfile&filename=varnel-logo.jpg";

// The Flash object of the printable pages, its movie filled in HTML-escaped
// (movie names come from question indexes, sessions and requests).
std::string FlashObjectSnippet(std::string_view movie);

// One hit of the search results page, placeholders {{Title}},
// {{Description}} and {{Hyperlink}} still in it.
std::string_view SearchHitTemplate();
// The keyword highlight; placeholder {{Word}}.
std::string_view KeywordHighlightTemplate();
// The search results page without a hit.
inline constexpr std::string_view kNoMatchesPage = "<B><FONT color=\"#FF0000\">No matches found.</FONT></B>";

// The viewer page of one search hit, placeholders still in it.
std::string_view SearchViewerTemplate();

// The page printed in place of one whose template the course lacks: it
// names the file.
std::string MissingTemplatePage(std::string_view template_name);

// The question page when there is no such question to print.
inline constexpr std::string_view kQuestionNotAvailablePage = "<H1>Text is not available for the question.</H1>";
// A question page's response and score when no answer was chosen.
inline constexpr std::string_view kNotSubmittedText = "<FONT color=\"#FF0000\">-Not Submitted-</FONT>";

}  // namespace server
