/*
 * Checks searching and item lookup over search data XML. Small helpers build the Content, Subject
 * and SearchData markup. TSearchData().Search ranks matches in item text, item title and subject
 * title as levels 1 to 3, and GetItemById returns the last item carrying a number. The tests pin
 * the excerpt window around a match and how items without exactly one text node read. They also
 * cover conversion of UTF-8 and percent-encoded text to the code page, and which bad numbers or
 * malformed XML raise SearchDataError.
 */
#include "content/project/search_data.h"

#include <gtest/gtest.h>

#include "content/text/percent_codec.h"

namespace content {
namespace {

// One item element as the search data file writes it; text is plain and gets
// percent-encoded, a raw body is written as it stands.
std::string Item(int id, const std::string& title, const std::string& text, int type = 0, int index = 1) {
  // The title goes into the attribute as it stands, so a title may carry entities such as &amp;
  // for the parser to resolve; type and index default to 0 and 1.
  return "<Content ID=\"" + std::to_string(id) + "\" Title=\"" + title + "\" Type=\"" + std::to_string(type) +
         "\" Index=\"" + std::to_string(index) + "\">" + PercentEncode(text) + "</Content>\r\n";
}

std::string Subject(const std::string& title, int index, const std::string& items) {
  // Line ends are CRLF as in the written file; items must already be complete Content elements
  // joined together.
  return "<Subject Title=\"" + title + "\" Index=\"" + std::to_string(index) + "\">\r\n" + items + "</Subject>\r\n";
}

std::string SearchXml(const std::string& subjects) {
  // SearchXml("") gives a root with no subjects, which a lookup treats as holding no items.
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<SearchData>\r\n" + subjects + "</SearchData>\r\n";
}

// A text of length characters with the phrase "KEY" starting at 1-based position at.
std::string TextWithKeyAt(size_t length, size_t at) {
  std::string text;
  // Letters cycle through 'a' to 'w' (i % 23), so 'y' never occurs and the case-insensitive phrase
  // "key" can match only where KEY is placed.
  for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 23);
  // at is 1-based, hence at - 1, and it must leave room for three characters: at 298 of 300 covers
  // the last three.
  text.replace(at - 1, 3, "KEY");
  return text;
}

// Reduces hits to (id, level) pairs so one comparison checks both ranking and order.
std::vector<std::pair<int, int>> IdsAndLevels(const std::vector<SearchItem>& hits) {
  std::vector<std::pair<int, int>> result;
  for (const SearchItem& hit : hits) result.emplace_back(hit.id, hit.level);
  return result;
}

TEST(SearchData, ThreeLevelsRankedWithDocumentOrderKept) {
  const std::string xml = SearchXml(
      Subject("Safety intro", 1, Item(10, "General", "nothing here") + Item(11, "Intro", "x", 1, 2)) +
      Subject("Other", 2,
              Item(20, "T", "an INTRO text", 0, 7) + Item(21, "Introduction", "zzz") + Item(22, "T", "intro again")));
  const std::vector<SearchItem> hits = TSearchData().Search(xml, "intro");
  // Text matches rank 1, item title matches 2 and subject title matches 3, with document order
  // kept within a level: 20 and 22 precede 11 and 21, and 10, matched only through its subject
  // "Safety intro", comes last. Item 11 lies in that subject too, but its title ranks it at 2.
  EXPECT_EQ(IdsAndLevels(hits), (std::vector<std::pair<int, int>>{{20, 1}, {22, 1}, {11, 2}, {21, 2}, {10, 3}}));
  ASSERT_EQ(hits.size(), 5u);
  // A hit's title joins the subject title and the item title with " - ".
  EXPECT_EQ(hits[0].title, "Other - T");
  EXPECT_EQ(hits[0].subject_title, "Other");
  EXPECT_EQ(hits[0].subject_index, 2);
  EXPECT_EQ(hits[0].index, 7);
  // The whole short text is the excerpt, with its own case kept.
  EXPECT_EQ(hits[0].excerpt, "an INTRO text");
  EXPECT_EQ(hits[2].type, 1);
  EXPECT_EQ(hits[2].index, 2);
  EXPECT_EQ(hits[4].title, "Safety intro - General");

  // An empty phrase finds nothing rather than everything.
  EXPECT_TRUE(TSearchData().Search(xml, "").empty());
  EXPECT_TRUE(TSearchData().Search(xml, "intro text").size() == 1);  // one phrase, not words
  EXPECT_TRUE(TSearchData().Search(xml, "absent").empty());
}

TEST(SearchData, ExcerptBoundsAtBothEndsOfTheText) {
  struct ExcerptCase {
    std::string_view name;
    std::string text;
    std::string title;
    size_t first, length;  // expected excerpt: text.substr(first, length)
  };
  // Worked case: KEY at 500 starts at index 499, and the window spans 125 characters on either
  // side of that index, 374 to 624, so 251 characters. Near an end the window is clipped: at 990
  // it runs from 864 to the last index 999, 136 characters. With only the title matching, the
  // excerpt is the text's first 125 characters, or all of a shorter text.
  const ExcerptCase cases[] = {
      {"match at 10 of 1000: characters 1 to 135", TextWithKeyAt(1000, 10), "T", 0, 135},
      {"match in the middle: 125 on each side", TextWithKeyAt(1000, 500), "T", 374, 251},
      {"match near the end: cut at the last character", TextWithKeyAt(1000, 990), "T", 864, 136},
      {"match that ends the text", TextWithKeyAt(300, 298), "T", 172, 128},
      {"short text", TextWithKeyAt(5, 2), "T", 0, 5},
      {"title match: the text's first 125 characters", TextWithKeyAt(1000, 1).substr(3), "Key", 0, 125},
      {"title match on a short text", "short", "Key", 0, 5},
  };
  for (const ExcerptCase& c : cases) {
    // Each case is a single item in its own subject S, so exactly one hit is expected; the title
    // "Key" or the placed KEY supplies the match.
    const std::vector<SearchItem> hits =
        TSearchData().Search(SearchXml(Subject("S", 1, Item(1, c.title, c.text))), "key");
    ASSERT_EQ(hits.size(), 1u) << c.name;
    EXPECT_EQ(hits[0].excerpt, c.text.substr(c.first, c.length)) << c.name;
  }

  // A title match on an empty text has an empty excerpt.
  const std::string empty_text =
      SearchXml(Subject("S", 1, "<Content ID=\"1\" Title=\"Key\" Type=\"0\" Index=\"1\"><![CDATA[]]></Content>"));
  // The empty CDATA gives an empty text, unlike an item with no text node, which reads as [NO
  // CONTENT].
  const std::vector<SearchItem> hits = TSearchData().Search(empty_text, "key");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].level, kSearchLevelItemTitle);
  EXPECT_EQ(hits[0].excerpt, "");
}

TEST(SearchData, ItemWithoutOneTextNodeReadsNoContent) {
  const std::string attrs = " Title=\"T\" Type=\"0\" Index=\"1\"";
  const std::string xml = SearchXml(Subject(
      "S", 1,
      "<Content ID=\"1\"" + attrs + "/>" + "<Content ID=\"2\"" + attrs + ">  \r\n </Content>" + "<Content ID=\"3\"" +
          attrs + ">a<b/>c</Content>" + "<Content ID=\"4\"" + attrs + ">%41<![CDATA[%42]]></Content>" +
          "<Content ID=\"5\"" + attrs + "><![CDATA[%41]]></Content>" + Item(6, "T", "no content here")));
  // Items 1 to 4 have no node, only blanks and line ends, mixed nodes, or a text plus a CDATA
  // node. Each reads as the text [NO CONTENT], so the phrase matches them at level 1 beside item
  // 6, whose real text holds it; item 5 does not match.
  const std::vector<SearchItem> hits = TSearchData().Search(xml, "NO CONTENT");
  EXPECT_EQ(IdsAndLevels(hits), (std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {6, 1}}));
  // The excerpt is that same bracketed text.
  EXPECT_EQ(hits.at(0).excerpt, "[NO CONTENT]");
  // A single CDATA node is the text.
  EXPECT_EQ(TSearchData().Search(xml, "A").at(0).id, 5);
}

// The file's UTF-8 comes back in the code page, as the player keeps text;
// an item text may be percent-encoded UTF-8 or code-page bytes. A phrase in
// the code page finds its letters in either case; a character the code page
// lacks is named in words.
TEST(SearchData, TextsComeBackInTheCodePage) {
  // The subject title's &amp; is resolved and its UTF-8 converted to the code page. The item title
  // holds a character the code page lacks, which comes back as the bracketed name in the expected
  // title below. Item 1's text is code-page bytes with an embedded NUL.
  const std::string xml = SearchXml(
      Subject("Caf\xC3\xA9 &amp; more \xE2\x80\x9C\xE2\x82\xAC\xE2\x80\x9D", 1,
              Item(1, "Na\xC3\xAFve \xCF\x83", std::string("x\xEF\0y", 4)) +
                  Item(2, "F\xC3\xBCr Anf\xC3\xA4nger", "Knoten f\xC3\xBCr alle") +
                  Item(3, "T", "Knoten F\xDCR alle")));
  // Only item 1 has an x, in its text, so it is the only hit.
  const std::vector<SearchItem> hits = TSearchData().Search(xml, "x");
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_EQ(hits[0].subject_title, "Caf\xE9 & more \x93\x80\x94");
  EXPECT_EQ(hits[0].title, "Caf\xE9 & more \x93\x80\x94 - Na\xEFve [U+03C3 GREEK SMALL LETTER SIGMA]");
  // The four-character string form keeps the NUL, so this checks that the text is not cut there.
  EXPECT_EQ(hits[0].excerpt, std::string("x\xEF\0y", 4));
  // Item 2's title matches at level 2; its text holds no such phrase.
  EXPECT_EQ(IdsAndLevels(TSearchData().Search(xml, "f\xFCr An")), (std::vector<std::pair<int, int>>{{2, 2}}));
  const std::vector<SearchItem> texts = TSearchData().Search(xml, "KNOTEN f\xFCr");
  // Item 2's text was percent-encoded UTF-8 and item 3's was code-page bytes written partly in
  // capitals; the one phrase finds both at level 1.
  EXPECT_EQ(IdsAndLevels(texts), (std::vector<std::pair<int, int>>{{2, 1}, {3, 1}}));
  EXPECT_EQ(texts.at(0).excerpt, "Knoten f\xFCr alle");
  // GetItemById gives the bare item title, converted to the code page, with no subject prefix.
  EXPECT_EQ(TSearchData().GetItemById(xml, 2)->title, "F\xFCr Anf\xE4nger");

  // Only the nesting counts, not the element names.
  const std::string other_names =
      "<R><S Title=\"s\" Index=\"3\"><C ID=\"4\" Title=\"t\" Type=\"1\" Index=\"5\"/></S></R>";
  // Root, subject and item are told apart only by depth; item 4 has no text, and only its subject
  // title s matches, hence level 3.
  EXPECT_EQ(IdsAndLevels(TSearchData().Search(other_names, "s")), (std::vector<std::pair<int, int>>{{4, 3}}));
}

TEST(SearchData, BadDataRaisesOneTypedError) {
  const std::string ok = "Title=\"T\" Type=\"0\" Index=\"1\"";
  // Each item's text %41 decodes to A, so it matches the phrase A below. The rejected values are a
  // missing ID, a non-number, 1.5, an empty Type, an 11-digit ID beyond an int, and a leading
  // blank.
  const std::string bad_items[] = {
      "<Content Title=\"T\" Type=\"0\" Index=\"1\">%41</Content>",             // no ID
      "<Content ID=\"x\" " + ok + ">%41</Content>",                            // ID not a number
      "<Content ID=\"1\" Title=\"T\" Type=\"0\" Index=\"1.5\">%41</Content>",  // Index not an integer
      "<Content ID=\"1\" Title=\"T\" Type=\"\" Index=\"1\">%41</Content>",     // empty Type
      "<Content ID=\"99999999999\" " + ok + ">%41</Content>",                  // out of range
      "<Content ID=\" 1\" " + ok + ">%41</Content>",                           // blank
  };
  for (const std::string& item : bad_items) {
    const std::string xml = SearchXml(Subject("S", 1, item));
    EXPECT_THROW(TSearchData().Search(xml, "A"), SearchDataError) << item;
    // The same item is not read at all when it does not match.
    EXPECT_NO_THROW(EXPECT_TRUE(TSearchData().Search(xml, "zz").empty())) << item;
  }
  // Item 1 is valid but its subject has no Index; both calls raise, since the subject's numbers
  // are read along with any item in it.
  const std::string no_subject_index = SearchXml("<Subject Title=\"S\">" + Item(1, "T", "A") + "</Subject>");
  EXPECT_THROW(TSearchData().Search(no_subject_index, "A"), SearchDataError);
  EXPECT_THROW(TSearchData().GetItemById(no_subject_index, 1), SearchDataError);

  // Empty input, non-XML, an unclosed root and a second top-level element all fail to parse and
  // raise from both calls.
  for (const std::string& malformed : {std::string(), std::string("not xml"), std::string("<SearchData>"),
                                       SearchXml(Subject("S", 1, Item(1, "T", "A"))) + "<Extra/>"}) {
    EXPECT_THROW(TSearchData().Search(malformed, "A"), SearchDataError) << malformed;
    EXPECT_THROW(TSearchData().GetItemById(malformed, 1), SearchDataError) << malformed;
  }
}

TEST(SearchData, GetItemByIdTakesTheLastWithThatNumber) {
  // Item 7 appears twice: as ID 7 in First and as ID 007, which parses as 7, in Second, and the
  // later one wins. The junk-ID item has no Type or Index, yet raises nothing because it is not
  // the item sought.
  const std::string xml = SearchXml(
      Subject("First", 1, Item(7, "Old", "old text", 0, 1) + "<Content ID=\"junk\" Title=\"J\"/>") +
      Subject("Second", 2,
              Item(8, "Other", "x") + "<Content ID=\"007\" Title=\"New\" Type=\"1\" Index=\"4\">%41</Content>"));
  const std::optional<SearchItem> item = TSearchData().GetItemById(xml, 7);
  ASSERT_TRUE(item);
  EXPECT_EQ(item->id, 7);
  EXPECT_EQ(item->title, "New");
  EXPECT_EQ(item->subject_title, "Second");
  EXPECT_EQ(item->subject_index, 2);
  EXPECT_EQ(item->index, 4);
  EXPECT_EQ(item->type, 1);
  // A lookup is not a search hit: the level is kSearchLevelNone and the excerpt stays empty though
  // the item has text.
  EXPECT_EQ(item->level, kSearchLevelNone);
  EXPECT_EQ(item->excerpt, "");

  EXPECT_FALSE(TSearchData().GetItemById(xml, 9));
  // A root without subjects has no items, so the lookup gives nothing.
  EXPECT_FALSE(TSearchData().GetItemById(SearchXml(""), 7));
  // Only the item found has to carry sound numbers.
  const std::string bad_found = SearchXml(Subject("S", 1, "<Content ID=\"3\" Title=\"T\" Type=\"x\" Index=\"1\"/>"));
  // ID 3 is found, so its Type x raises; seeking 4 passes the item without checking its Type.
  EXPECT_THROW(TSearchData().GetItemById(bad_found, 3), SearchDataError);
  EXPECT_FALSE(TSearchData().GetItemById(bad_found, 4));
}

}  // namespace
}  // namespace content
