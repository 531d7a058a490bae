// TMyParser: the lexer's rules for MySQL's SQL dialect, as the server reads
// text. Strings in single or double quotes with backslash escapes (unless
// the session has none), identifiers in backquotes (a backslash is part of
// the name), "$" inside names, "#" and "--" line comments (the dashes
// followed by a blank or a control byte) to the next line feed, "/*" "*/"
// block comments, ";" between statements, and the order of a SELECT's
// clauses.
//
//   auto parser = MakeParser<TMyParser>(sql);
#pragma once

#include "dac/mysql/provider/my_sql_charsets.h"
#include "dac/store/lexer/parser.h"

namespace dac {

// The codes of the MySQL symbol and keyword tables.
enum : int {
  myStar = 1,
  myEqual,
  myColon,
  myComma,
  myPoint,
  mySlash,
  mySemicolon,  // 7
  myAND,
  myAS,
  myBY,
  myCHARSET,
  myCOLUMNS,
  myCREATE,
  myCROSS,
  myDELETE,
  myDELIMITER,
  myDESC,
  myDESCRIBE,
  myEXPLAIN,
  myFOR,  // 20
  myFORCE,
  myFROM,
  myFUNCTION,
  myGROUP,
  myHAVING,
  myIGNORE,
  myINNER,
  myINSERT,
  myINTO,
  myIS,  // 30
  myJOIN,
  myLEFT,
  myLIMIT,
  myLOCK,
  myNATURAL,
  myOR,
  myORDER,
  myPRIVILEGES,
  myPROCEDURE,
  myREPLACE,  // 40
  myRIGHT,
  mySELECT,
  mySHOW,
  mySLAVE,
  mySTATUS,
  mySTRAIGHT_JOIN,
  myTRIGGER,
  myUPDATE,
  myUSE,
  myWHERE,  // 50
  myHANDLER,
  mySET,
};

class TMyParser : public TParser {
  DAC_DECLARE_PARSER_CLASS(TMyParser);

 public:
  bool IsSymbol(char c) const override;
  bool IsAlpha(char c) const override;
  bool IsStringQuote(char c) const override;
  bool IsIdentQuote(char c) const override;
  bool IsInlineComment(int position) override;
  // Only at a line feed, as the server ends one: a lone carriage return is
  // inside the comment.
  bool InlineCommentEndsAt(int position) override;
  bool IsSemicolon(int code) override;

  // Off for a session whose sql_mode holds NO_BACKSLASH_ESCAPES: a
  // backslash in a string is a plain character. Default on.
  bool GetBackslashEscapes() const { return backslash_escapes_; }
  void SetBackslashEscapes(bool value) { backslash_escapes_ = value; }
  // The client character set's kind: quotes and backslashes are found
  // character by character in it. Default plain.
  TMyCharsetKind GetCharsetKind() const { return charset_kind_; }
  void SetCharsetKind(TMyCharsetKind value) { charset_kind_ = value; }

 protected:
  using TParser::TParser;
  void InitParser() override;
  // With backslash escapes, a quote after an odd run of backslashes is
  // part of the string.
  void ToRightQuoteA(char quote) override;
  void ToRightQuote(char quote) override;

 private:
  bool EscapesIn(char quote) const;
  int CharacterAt();

  bool backslash_escapes_ = true;
  TMyCharsetKind charset_kind_ = TMyCharsetKind::ckPlain;
};

}  // namespace dac
