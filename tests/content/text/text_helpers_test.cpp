/*
 * Checks the small text helpers: percent encoding and its lenient decoding, splitting on delimiter
 * sets and on line ends, the name-value request map built from a flat list, 1-based
 * case-insensitive finding, and the check for fields that can be stored without encoding.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "content/text/percent_codec.h"
#include "content/text/record_fields.h"
#include "content/text/request_map.h"
#include "content/text/text_lines.h"
#include "content/text/text_lists.h"

namespace content {
namespace {

TEST(PercentCodec, EveryByteRoundTrips) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  const std::string encoded = PercentEncode(all);
  // Every byte, printable or not, becomes the three characters %XX in upper-case hex.
  EXPECT_EQ(encoded.size(), 3 * all.size());
  EXPECT_EQ(PercentDecode(encoded), all);
  for (int c = 0; c < 256; ++c) {
    char escape[4];
    // The buffer holds the three characters plus the closing NUL.
    std::snprintf(escape, sizeof escape, "%%%02X", c);
    EXPECT_EQ(encoded.substr(3 * static_cast<size_t>(c), 3), escape);
  }
  // Longer texts, appended to what a reply holds already.
  const std::string long_text = std::string(5000, 'x') + all;
  std::string reply = "head";
  // The existing head stays, and the long text encodes as its two parts would.
  AppendPercentEncoded(reply, long_text);
  EXPECT_EQ(reply, "head" + PercentEncode(std::string(5000, 'x')) + encoded);
  // Skipping the four head characters leaves only the appended encoding.
  EXPECT_EQ(PercentDecode(reply.substr(4)), long_text);
  EXPECT_EQ(PercentEncode("abc"), "%61%62%63");
  EXPECT_EQ(PercentEncode(""), "");
  EXPECT_EQ(PercentEncode("\xff "), "%FF%20");
}

TEST(PercentCodec, DecodingKeepsShortOrOddEscapes) {
  EXPECT_EQ(PercentDecode("100%"), "100%");
  // An escape with fewer than two characters after '%' stays as written.
  EXPECT_EQ(PercentDecode("%4"), "%4");
  EXPECT_EQ(PercentDecode("%"), "%");
  EXPECT_EQ(PercentDecode("%41%42"), "AB");
  EXPECT_EQ(PercentDecode("a+b"), "a+b");
  // Lower-case hex digits decode too.
  EXPECT_EQ(PercentDecode("%4a"), "J");
  // Any two characters after '%' are taken as digits, a non-hex one counting as zero: "%%4" gives
  // 0x04 and leaves "1", "%G1" gives 0x01, and "%zz" gives a NUL.
  EXPECT_EQ(PercentDecode("%%41"), std::string(1, '\x04') + "1");
  EXPECT_EQ(PercentDecode("%G1"), std::string(1, '\x01'));
  EXPECT_EQ(PercentDecode("x%zz"), std::string("x\0", 2));
  // Only one character follows '%', so it stays.
  EXPECT_EQ(PercentDecode("x%z"), "x%z");
}

TEST(SplitString, EmptyTokensAndTrailingSeparators) {
  // list() unwraps the result so it compares as a TStringList.
  auto split = [](std::string_view text, std::string_view delims) { return SplitToList(text, delims).list(); };
  EXPECT_EQ(split("a;;b", ";"), (TStringList{"a", "", "b"}));
  EXPECT_EQ(split(";a", ";"), (TStringList{"", "a"}));
  // A single trailing separator ends the list without an empty token, yet ";" alone gives one
  // empty token and empty text gives none.
  EXPECT_EQ(split("a;b;", ";"), (TStringList{"a", "b"}));
  EXPECT_EQ(split(";", ";"), (TStringList{""}));
  EXPECT_TRUE(split("", ";").empty());
  // Each character of the delimiter set splits, so a query splits into names and values in turn;
  // the empty value after the last "=" is dropped.
  EXPECT_EQ(split("x=1&y=", "&="), (TStringList{"x", "1", "y"}));
}

TEST(RequestMap, NamesMatchWithoutCaseAndFirstWins) {
  // Names and values alternate in the list; y has no value entry, so it reads as empty, like an
  // absent name.
  const TRequestMap from_query(SplitToList("x=1&y=", "&=").list());
  EXPECT_EQ(from_query.GetValue("y"), "");
  EXPECT_EQ(from_query.GetValue("X"), "1");
  EXPECT_EQ(from_query.GetValue("absent"), "");

  // Names are stored upper-cased and looked up in any case. With NAME twice the first pair's value
  // wins, and SetValue changes only that first pair.
  TRequestMap map(TStringList{"name", "Bob", "NAME", "Al"});
  EXPECT_EQ(map.GetValue("name"), "Bob");
  EXPECT_EQ(map.GetValue("NAME"), "Bob");
  EXPECT_EQ(map.names(), (TStringList{"NAME", "NAME"}));
  map.SetValue("Name", "Cy");
  EXPECT_EQ(map.values(), (TStringList{"Cy", "Al"}));
  // A name not yet present is appended, upper-cased.
  map.SetValue("new", "v");
  EXPECT_EQ(map.names().back(), "NEW");
  EXPECT_EQ(map.GetValue("New"), "v");
}

TEST(FindTextFrom, CaseInsensitiveFromAPosition) {
  // Positions are 1-based both ways and 0 means not found: WORLD starts at 7, so a search from 8
  // misses it.
  EXPECT_EQ(FindTextFrom("Hello World", "WORLD", 1), 7);
  EXPECT_EQ(FindTextFrom("Hello World", "WORLD", 8), 0);
  // Start 0 acts as start 1; from 6, the next o is the one at 8.
  EXPECT_EQ(FindTextFrom("Hello World", "o", 0), 5);
  EXPECT_EQ(FindTextFrom("Hello World", "o", 6), 8);
  EXPECT_EQ(FindTextFrom("", "a", 1), 0);
  // An empty phrase, an empty text or a start past the end gives 0.
  EXPECT_EQ(FindTextFrom("abc", "", 1), 0);
  EXPECT_EQ(FindTextFrom("abc", "c", 4), 0);
}

TEST(TextLines, CrLfAndCrlfEndLines) {
  EXPECT_EQ(SplitLines("a\r\nb\nc\rd"), (TStringList{"a", "b", "c", "d"}));
  // "\n\r" is two line ends, not one, so an empty line lies between them.
  EXPECT_EQ(SplitLines("a\n\rb"), (TStringList{"a", "", "b"}));
  // A final line end adds no empty line, though "a\r\n\r\n" still keeps the one between its two
  // ends.
  EXPECT_EQ(SplitLines("a\r\n"), (TStringList{"a"}));
  EXPECT_EQ(SplitLines("\r\n"), (TStringList{""}));
  EXPECT_EQ(SplitLines("a\r\n\r\n"), (TStringList{"a", ""}));
  EXPECT_TRUE(SplitLines("").empty());
  // NonEmptyLines drops the empty lines that the same splitting would give.
  EXPECT_EQ(NonEmptyLines("\n\na\r\r\nb\n"), (TStringList{"a", "b"}));
}

TEST(RecordFields, PlainFieldsRefuseSeparatorsLineBreaksAndNul) {
  // Blanks, percent signs and bytes above 0x7F are stored as they stand.
  EXPECT_TRUE(CanStoreAsIs("Ann Lee %41 \xe9"));
  EXPECT_TRUE(CanStoreAsIs(""));
  // A semicolon, CR, LF or NUL each make a field unstorable as it stands.
  for (const std::string& bad : std::vector<std::string>{"a;b", "a\rb", "a\nb", std::string("a\0b", 3)})
    EXPECT_FALSE(CanStoreAsIs(bad));
}

}  // namespace
}  // namespace content
