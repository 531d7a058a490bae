// "search_text" and "view_result": the results page and the viewer page
// compared whole, the search data file missing or broken, and what a request
// can put into the pages.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "content/project/search_data.h"
#include "content/text/percent_codec.h"
#include "tests/server/learner_test_support.h"

namespace server {
namespace {

// Three items under one subject, with texts percent-encoded. Type 0 opens FAQ.swf at its Index and
// type 1 opens Presentation.swf, as the viewer test shows for items 7 and 8.
const std::string kSearchXml =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<SearchData>\r\n"
    "<Subject Title=\"Knots &amp; Hitches\" Index=\"1\">\r\n"
    "<Content ID=\"7\" Title=\"The Reef Knot\" Type=\"0\" Index=\"2\">Tie%20right%20over%20left</Content>\r\n"
    "<Content ID=\"8\" Title=\"Bowline\" Type=\"1\" Index=\"3\">A%20fixed%20loop%2C%20unlike%20a%20REEF%20knot"
    "</Content>\r\n"
    "<Content ID=\"9\" Title=\"Signs\" Type=\"1\" Index=\"4\">x%3Cy%20means%20less</Content>\r\n"
    "</Subject>\r\n</SearchData>\r\n";

// Each line of a hit after its first is indented by these 25 spaces.
const std::string kHitIndent(25, ' ');

// One entry of the results page as the page shows it.
std::string Hit(const std::string& title, const std::string& description, const std::string& link) {
  // Shows the title, then the description, then a "Click here to view" link; each fragment ends
  // with CRLF and the next starts after the indent.
  return "<P><B><FONT color=\"#413B5D\" face=\"Arial\" size=\"14pt\">" + title +
         "</FONT></B></P><FONT size=\"2pt\"><BR></FONT>\r\n" + kHitIndent + "<P><FONT size=\"10pt\">" + description +
         "</FONT></P>\r\n" + kHitIndent + "<FONT size=\"2pt\"><BR></FONT>\r\n" + kHitIndent + "<P><A href=\"" + link +
         "\"><b><font color=\"#0C65FD\" face=\"Arial\" size=\"12pt\">Click here to view</font></b></A></P>\r\n" +
         kHitIndent + "<FONT size=\"14pt\"><BR></FONT>\r\n";
}

// A matched word is shown in red bold.
std::string Marked(const std::string& word) { return "<FONT color=\"#FF0000\"><B>" + word + "</B></FONT>"; }

const std::string kNoMatches = "<B><FONT color=\"#FF0000\">No matches found.</FONT></B>";

// The page embeds the movie at 700 by 500. The param FlashVars get the variables plus the session
// id, and the embed's flashvars also carry {{SCRIPT_URL}} and {{FAQS_COUNT}}, left unfilled.
std::string Viewer(const std::string& movie, const std::string& vars, const std::string& session_id) {
  const std::string cab = "https://flash-player.invalid/swflash.cab#version=6,0,29,0";
  const std::string address = "CorvikIIS.dll?action=getfile&filename=" + movie;
  return "<HEAD>\r\n </HEAD>\r\n <BODY>\r\n <CENTER>\r\n <TABLE HEIGHT = \"100%\" WIDTH = \"100%\">\r\n <TR>\r\n"
         " <TD ALIGN = \"CENTER\" VALIGN = \"MIDDLE\">\r\n"
         " <object classid=\"clsid:D27CDB6E-AE6D-11cf-96B8-444553540000\" codebase=\"" +
         cab + "\" width=\"700\" height=\"500\" align=\"absmiddle\">\r\n <param name=\"movie\" value=\"" + address +
         "\">\r\n <param name=\"quality\" value=\"high\">\r\n <param name=\"FlashVars\" value=\"" + vars +
         "&sessionid=" + session_id + "\">\r\n <embed src=\"" + address +
         "\" width=\"700\" height=\"500\" align=\"absmiddle\" quality=\"high\" "
         "pluginspage=\"https://flash-player.invalid/download.html\" type=\"application/x-shockwave-flash\" "
         "flashvars=\"" +
         vars + "&_global.script={{SCRIPT_URL}}&FAQS={{FAQS_COUNT}}&sessionid=" + session_id +
         "\"></embed>\r\n </object>\r\n </TD>\r\n </TR>\r\n  </TABLE>\r\n </CENTER>\r\n </BODY>\r\n </HTML>";
}

class SearchPages : public LearnerTest, public ::testing::WithParamInterface<CourseMode> {
 protected:
  // Reopens the course and logs in again, replacing id_, so one test can work on several search
  // files in turn.
  void Open(const std::map<std::string, std::string>& files) {
    OpenCourse(GetParam(), files);
    id_ = LoginSam();
  }

  // The results page travels percent-encoded.
  static std::string Encoded(const std::string& page) { return FileReply("text/html", content::PercentEncode(page)); }
  // Viewer pages are sent as they are, without percent-encoding.
  static std::string Html(const std::string& page) { return FileReply("text/html", page); }

  std::string id_;
};

TEST_P(SearchPages, HitsWithTheKeywordsHighlightedAsTyped) {
  Open({{"Search.xml", kSearchXml}});
  // The text hit ranks before the title hit; each match shows the keywords
  // as typed, in lower case.
  EXPECT_EQ(Ask("action=search_text&keywords=reef%20knot&sessionid=" + id_),
            Encoded(Hit("Knots &amp; Hitches - Bowline", "A fixed loop, unlike a " + Marked("reef knot"),
                        "?action=view_result&sessionid=" + id_ + "&id=8") +
                    Hit("Knots &amp; Hitches - The " + Marked("reef knot"), "Tie right over left",
                        "?action=view_result&sessionid=" + id_ + "&id=7")));
  // A keyword found nowhere gives the no-matches page. Leaving out the keywords gives the same
  // page.
  EXPECT_EQ(Ask("action=search_text&keywords=granny&sessionid=" + id_), Encoded(kNoMatches));
  EXPECT_EQ(Ask("action=search_text&sessionid=" + id_), Encoded(kNoMatches));

  // Saved as UTF-16, as XML editors may save it: the same hits.
  std::string utf16 = kSearchXml;
  // The declaration is changed to match the UTF-16 bytes that Utf16File writes.
  utf16.replace(utf16.find("utf-8"), 5, "utf-16");
  Open({{"Search.xml", Utf16File(utf16, true)}});
  // Only the Bowline hit is checked here, by searching within the reply.
  EXPECT_NE(Ask("action=search_text&keywords=reef%20knot&sessionid=" + id_).find(content::PercentEncode(
                Hit("Knots &amp; Hitches - Bowline", "A fixed loop, unlike a " + Marked("reef knot"),
                    "?action=view_result&sessionid=" + id_ + "&id=8"))),
            std::string::npos);
}

TEST_P(SearchPages, KeywordsSessionIdAndSearchTextsComeBackEscaped) {
  Open({{"Search.xml", kSearchXml}});
  // "X<Y" matches "x<y" in item 9's text and is shown as typed, escaped. An unknown session id
  // still gets results, and it comes back escaped in the link.
  EXPECT_EQ(Ask("action=search_text&keywords=X%3CY&sessionid=%22%3E%3Cscript%3E"),
            Encoded(Hit("Knots &amp; Hitches - Signs", Marked("X&lt;Y") + " means less",
                        "?action=view_result&sessionid=&quot;&gt;&lt;script&gt;&id=9")));

  // The search data's texts are plain text, placeholders in them included.
  Open({{"Search.xml",
         "<SearchData><Subject Title=\"&lt;b&gt;\" Index=\"1\"><Content ID=\"3\" Title=\"{{Description}}\" Type=\"0\" "
         "Index=\"1\">%3Cimg%20src%3Dx%20onerror%3Dalert(1)%3E%20amp%20{{Hyperlink}}</Content></Subject>"
         "</SearchData>"}});
  // The keyword matches the word "amp" in the decoded text. The text's markup is escaped, and
  // {{Hyperlink}} and {{Description}} stay literal.
  EXPECT_EQ(Ask("action=search_text&keywords=amp&sessionid=" + id_),
            Encoded(Hit("&lt;b&gt; - {{Description}}",
                        "&lt;img src=x onerror=alert(1)&gt; " + Marked("amp") + " {{Hyperlink}}",
                        "?action=view_result&sessionid=" + id_ + "&id=3")));
}

TEST_P(SearchPages, ViewerPageOfOneHit) {
  Open({{"Search.xml", kSearchXml}});
  // The subject's title, decoded from its XML entity to "Knots & Hitches", then percent-encoded
  // for the Flash variables.
  const std::string stitle = content::PercentEncode("Knots & Hitches");
  const std::string user = content::PercentEncode("Sam Rigger");
  // Item 7 is type 0: FAQ.swf with findex from its Index 2, and pindex left as a placeholder.
  EXPECT_EQ(
      Ask("action=view_result&sessionid=" + id_ + "&id=7"),
      Html(Viewer("FAQ.swf", "sindex=1&findex=2&pindex={{PINDEX}}&stitle=" + stitle + "&userfullname=" + user, id_)));
  // Item 8 is type 1: Presentation.swf with pindex 3, and findex left as a placeholder.
  EXPECT_EQ(Ask("action=view_result&sessionid=" + id_ + "&id=8"),
            Html(Viewer("Presentation.swf",
                        "sindex=1&findex={{FINDEX}}&pindex=3&stitle=" + stitle + "&userfullname=" + user, id_)));
  // An unknown id or session gives an empty page. An id that is not a number, or no id at all, is
  // refused.
  EXPECT_EQ(Ask("action=view_result&sessionid=" + id_ + "&id=99"), Html(""));
  EXPECT_EQ(Ask("action=view_result&sessionid=%3Cb%3E&id=7"), Html(""));
  EXPECT_EQ(Ask("action=view_result&sessionid=" + id_ + "&id=7x"), "refused");
  EXPECT_EQ(Ask("action=view_result&sessionid=" + id_), "refused");
}

TEST_P(SearchPages, MissingSearchDataFindsNothingAndBrokenDataIsRefused) {
  Open({});
  // With no Search.xml, a search finds nothing and the viewer is empty. An unclosed document
  // refuses both requests.
  EXPECT_EQ(Ask("action=search_text&keywords=reef&sessionid=" + id_), Encoded(kNoMatches));
  EXPECT_EQ(Ask("action=view_result&sessionid=" + id_ + "&id=7"), Html(""));

  Open({{"Search.xml", "<SearchData><Subject Title=\"x\" Index=\"1\">"}});
  EXPECT_EQ(Ask("action=search_text&keywords=reef&sessionid=" + id_), "refused");
  EXPECT_EQ(Ask("action=view_result&sessionid=" + id_ + "&id=7"), "refused");

  // An item with a bad number fails only when it is a hit.
  Open({{"Search.xml",
         "<SearchData><Subject Title=\"Knots\" Index=\"1\">"
         "<Content ID=\"x\" Title=\"Reef\" Type=\"0\" Index=\"1\">a</Content>"
         "<Content ID=\"2\" Title=\"Bowline\" Type=\"0\" Index=\"2\">b</Content></Subject></SearchData>"}});
  // Searching for reef hits the item whose ID is "x", so the whole search is refused.
  EXPECT_EQ(Ask("action=search_text&keywords=reef&sessionid=" + id_), "refused");
  EXPECT_EQ(Ask("action=search_text&keywords=bowline&sessionid=" + id_),
            Encoded(Hit("Knots - " + Marked("bowline"), "b", "?action=view_result&sessionid=" + id_ + "&id=2")));
}

// Every byte as '%' and two upper-case hexadecimal digits, worked out apart
// from the player's encoder.
std::string EveryByteEscaped(std::string_view text) {
  // Writes each byte as a three-character escape; the four-byte buffer also holds snprintf's
  // closing zero, and 'A' (0x41) gives "%41".
  std::string out;
  for (const unsigned char c : text) {
    char escape[4];
    std::snprintf(escape, sizeof escape, "%%%02X", c);
    out += escape;
  }
  return out;
}

// Hundreds of hits of every level, escapes and code-page letters in them,
// and excerpts cut from long texts: the reply byte for byte.
TEST_P(SearchPages, ManyHitsComeBackWhole) {
  struct Shown {
    std::string title, description, id;
  };
  // Kept in the order the reply ranks them: text hits, then item-title hits, then subject-title
  // hits.
  std::vector<Shown> levels[3];  // text, item title, subject title
  std::string xml = "<SearchData>";
  for (int s = 0; s < 3; ++s) {
    xml += "<Subject Title=\"Bends &amp; Loops " + std::to_string(s) + "\" Index=\"" + std::to_string(s) + "\">";
    const std::string subject = "Bends &amp; Loops " + std::to_string(s) + " - ";
    for (int i = 0; i < 100; ++i) {
      // Ids run 0 to 299 across the three subjects, as 100 * s + i.
      const std::string id = std::to_string(100 * s + i);
      // By default the text holds "Knot" and "KNOT", both marked, plus HTML-special characters
      // that come back as entities. The UTF-8 é comes back as the code-page byte.
      std::string text = "Step " + id + ": tie the Knot & pull <tight>, 'now' \"KNOT\" caf\xC3\xA9";
      std::string title = "Hitch " + id;
      // Items with i % 3 == 1 match only through their title, so the whole text is shown unmarked.
      // Items that also satisfy i % 10 == 2 take this branch.
      if (i % 3 == 1) {
        text = "Step " + id + " & more caf\xC3\xA9";
        title = "Knot " + id;
        levels[1].push_back({subject + Marked("knot") + " " + id, "Step " + id + " &amp; more caf\xE9", id});
      } else if (i % 10 == 2) {
        // The keyword starts at offset 301, after 300 dots and a space. The expected excerpt keeps
        // kExcerptRadius bytes before it and the rest of a window of 2 * kExcerptRadius + 1 bytes
        // after the four-letter word.
        text = std::string(300, '.') + " kNoT " + std::string(300, '-');
        const std::string around = text.substr(301 - content::kExcerptRadius, 2 * content::kExcerptRadius + 1);
        levels[0].push_back({subject + title,
                             around.substr(0, content::kExcerptRadius) + Marked("knot") +
                                 around.substr(content::kExcerptRadius + 4),
                             id});
      } else {
        levels[0].push_back({subject + title,
                             "Step " + id + ": tie the " + Marked("knot") +
                                 " &amp; pull &lt;tight&gt;, &#39;now&#39; &quot;" + Marked("knot") + "&quot; caf\xE9",
                             id});
      }
      // Every byte of each text is percent-escaped in the XML, so the search must decode it before
      // matching.
      xml += "<Content ID=\"" + id + "\" Title=\"" + title + "\" Type=\"0\" Index=\"" + id + "\">" +
             EveryByteEscaped(text) + "</Content>";
    }
    xml += "</Subject>";
  }
  xml += "<Subject Title=\"Knot lore\" Index=\"9\">";
  // A fourth subject whose 50 items match only through the subject title "Knot lore". That word is
  // shown as typed, in lower case.
  for (int i = 0; i < 50; ++i) {
    const std::string id = std::to_string(900 + i);
    xml += "<Content ID=\"" + id + "\" Title=\"Lore " + id + "\" Type=\"1\" Index=\"1\">Told%20" + id + "</Content>";
    levels[2].push_back({Marked("knot") + " lore - Lore " + id, "Told " + id, id});
  }
  Open({{"Search.xml", xml + "</Subject></SearchData>"}});

  // Builds the expected page in level order, then subject order, then item order within each
  // level.
  std::string page;
  for (const std::vector<Shown>& level : levels)
    for (const Shown& hit : level)
      page += Hit(hit.title, hit.description, "?action=view_result&sessionid=" + id_ + "&id=" + hit.id);
  // Guarantees the reply compared below is larger than 100,000 bytes.
  ASSERT_GT(page.size(), 100'000u);
  // The reply escapes every byte of the page with upper-case digits, matching the encoding worked
  // out independently above.
  EXPECT_EQ(Ask("action=search_text&keywords=knot&sessionid=" + id_), FileReply("text/html", EveryByteEscaped(page)));
}

// Runs the search tests against both course modes, naming each run by its mode.
INSTANTIATE_TEST_SUITE_P(Modes, SearchPages, ::testing::Values(CourseMode::kFolder, CourseMode::kPacked),
                         [](const auto& info) { return ModeName(info.param); });

}  // namespace
}  // namespace server
