// The MySQL lexer rules over texts and streams.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dac/framework/classes/streams.h"
#include "dac/mysql/provider/my_parser.h"

namespace dac {
namespace {

using Lexems = std::vector<std::pair<int, std::string>>;

Lexems Read(TParser& parser) {
  Lexems out;
  std::string lexem;
  while (int code = parser.GetNext(lexem)) out.emplace_back(code, lexem);
  return out;
}

Lexems ReadText(const std::string& sql) {
  auto parser = MakeParser<TMyParser>(sql);
  parser->SetQuotedString(true);
  parser->SetOmitComment(true);
  return Read(*parser);
}

TEST(MyParser, ReadsTheDialectsLexems) {
  const std::vector<std::pair<std::string, Lexems>> cases = {
      {"'it\\'s' \"a\\\"b\"", {{LexemString, "'it\\'s'"}, {LexemString, "\"a\\\"b\""}}},
      {"'a\\\\' x", {{LexemString, "'a\\\\'"}, {LexemIdent, "x"}}},
      {"a --b", {{LexemIdent, "a"}, {LexemSymbol, "-"}, {LexemSymbol, "-"}, {LexemIdent, "b"}}},
      {"a -- b\nc # d\ne", {{LexemIdent, "a"}, {LexemIdent, "c"}, {LexemIdent, "e"}}},
      // Any blank or control byte after the dashes starts a comment, as the server reads it.
      {"a --\t:b\nc --\v:d\r\ne --", {{LexemIdent, "a"}, {LexemIdent, "c"}, {LexemIdent, "e"}, {LexemSymbol, "-"},
                                       {LexemSymbol, "-"}}},
      // A line comment ends at a line feed only, as the server reads it.
      {"a # :b\rc -- d\re\nf", {{LexemIdent, "a"}, {LexemIdent, "f"}}},
      {"/* x ; */ `my table`.$var", {{LexemIdent, "`my table`"}, {myPoint, "."}, {LexemIdent, "$var"}}},
      {"select 1; set", {{mySELECT, "SELECT"}, {LexemNumber, "1"}, {mySemicolon, ";"}, {mySET, "SET"}}},
      {"handler t", {{myHANDLER, "HANDLER"}, {LexemIdent, "t"}}},
      {"a:=b*c/d,e", {{LexemIdent, "a"}, {myColon, ":"}, {myEqual, "="}, {LexemIdent, "b"}, {myStar, "*"},
                      {LexemIdent, "c"}, {mySlash, "/"}, {LexemIdent, "d"}, {myComma, ","}, {LexemIdent, "e"}}},
      {"'unterminated \\'", {{LexemString, "'unterminated \\'"}}},
      // A backslash is part of a quoted name.
      {"`a\\` b", {{LexemIdent, "`a\\`"}, {LexemIdent, "b"}}},
  };
  for (const auto& [sql, expected] : cases) EXPECT_EQ(ReadText(sql), expected) << sql;

  // Without backslash escapes a backslash is a plain character of the string.
  auto parser = MakeParser<TMyParser>("'C:\\' x '\\'");
  parser->SetQuotedString(true);
  parser->SetBackslashEscapes(false);
  EXPECT_EQ(Read(*parser), (Lexems{{LexemString, "'C:\\'"}, {LexemIdent, "x"}, {LexemString, "'\\'"}}));
  // In a multibyte set a character may end in the byte of a backslash or a backquote.
  for (const auto& [kind, sql] : {std::pair{TMyCharsetKind::ckGbk, std::string("'\x95\x5c' x `\x95\x60` y")},
                                  std::pair{TMyCharsetKind::ckSjis, std::string("'\x83\x5c' x `\x83\x60` y")}}) {
    auto mb = MakeParser<TMyParser>(sql);
    mb->SetQuotedString(true);
    mb->SetCharsetKind(kind);
    EXPECT_EQ(Read(*mb), (Lexems{{LexemString, sql.substr(0, 4)}, {LexemIdent, "x"}, {LexemIdent, sql.substr(7, 4)},
                                 {LexemIdent, "y"}}));
  }
}

TEST(MyParser, SemicolonEndsAStatementAndClausesKeepTheirOrder) {
  auto parser = MakeParser<TMyParser>("SELECT a FROM t WHERE b = 1 ORDER BY a LIMIT 5");
  EXPECT_TRUE(parser->IsSemicolon(mySemicolon));
  EXPECT_FALSE(parser->IsSemicolon(myComma));
  const std::vector<int> order = {myWHERE, myGROUP, myHAVING, myORDER, myLIMIT, myPROCEDURE, myFOR, myLOCK};
  EXPECT_EQ(parser->GetClauseLexems(), order);
  EXPECT_EQ(parser->ToLexem(myORDER), myORDER);
  EXPECT_LT(parser->PosClauseLexem(myWHERE), parser->PosClauseLexem(myLIMIT));
  EXPECT_FALSE(parser->IsClauseLexem(mySELECT));
}

// A carriage return inside a line comment starts a line without ending it.
TEST(MyParser, CharacterWiseSearchCountsLinesInsideStringsAndComments) {
  const std::string sql = "SELECT 'a\r\nb\\'\nc' # d\re\n, x";
  for (bool stream : {false, true}) {
    TMemoryStream input;
    input.Write(sql.data(), static_cast<int64_t>(sql.size()));
    auto parser = stream ? MakeParser<TMyParser>(input) : MakeParser<TMyParser>(sql);
    parser->SetCharwiseQuoteSearch(true);
    parser->SetQuotedString(true);
    parser->SetBlockSize(4);
    const Lexems lexems = Read(*parser);
    ASSERT_EQ(lexems.size(), 5u) << stream;
    EXPECT_EQ(lexems[1].second, "'a\r\nb\\'\nc'");
    EXPECT_EQ(lexems[2].second, " # d\re");
    EXPECT_EQ(parser->CurrLine(), 4);
  }
}

}  // namespace
}  // namespace dac
