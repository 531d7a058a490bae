/*
 * Supplies MySQL's lexing rules to the generic TParser. InitParser installs the symbol and keyword
 * tables, the comment markers and the clause codes, and the character-class overrides decide which
 * quotes are used and where "$" belongs. Quote scanning reads whole characters through
 * CharacterAt, so a quote or backslash byte inside a multibyte character is skipped. EscapesIn
 * decides whether a backslash escapes. ToRightQuote scans the same way as ToRightQuoteA and also
 * counts lines.
 */
#include "dac/mysql/provider/my_parser.h"

namespace dac {

DAC_DEFINE_PARSER_CLASS(TMyParser, TParser)

namespace {

const TLexemList& MySymbolLexems() {
  // Held in a function-local static, so the pointer that InitParser stores stays valid for the
  // life of the program.
  static const TLexemList table{{"*", myStar},  {"=", myEqual}, {":", myColon},    {",", myComma},
                                {".", myPoint}, {"/", mySlash}, {";", mySemicolon}};
  return table;
}

const TLexemList& MyKeywordLexems() {
  static const TLexemList table{
      {"AND", myAND},
      {"AS", myAS},
      {"BY", myBY},
      {"CHARSET", myCHARSET},
      {"COLUMNS", myCOLUMNS},
      {"CREATE", myCREATE},
      {"CROSS", myCROSS},
      {"DELETE", myDELETE},
      {"DELIMITER", myDELIMITER},
      {"DESC", myDESC},
      {"DESCRIBE", myDESCRIBE},
      {"EXPLAIN", myEXPLAIN},
      {"FOR", myFOR},
      {"FORCE", myFORCE},
      {"FROM", myFROM},
      {"FUNCTION", myFUNCTION},
      {"GROUP", myGROUP},
      {"HAVING", myHAVING},
      {"IGNORE", myIGNORE},
      {"INNER", myINNER},
      {"INSERT", myINSERT},
      {"INTO", myINTO},
      {"IS", myIS},
      {"JOIN", myJOIN},
      {"LEFT", myLEFT},
      {"LIMIT", myLIMIT},
      {"LOCK", myLOCK},
      {"NATURAL", myNATURAL},
      {"OR", myOR},
      {"ORDER", myORDER},
      {"PRIVILEGES", myPRIVILEGES},
      {"PROCEDURE", myPROCEDURE},
      {"REPLACE", myREPLACE},
      {"RIGHT", myRIGHT},
      {"SELECT", mySELECT},
      {"SHOW", mySHOW},
      {"SLAVE", mySLAVE},
      {"STATUS", mySTATUS},
      {"STRAIGHT_JOIN", mySTRAIGHT_JOIN},
      {"TRIGGER", myTRIGGER},
      {"UPDATE", myUPDATE},
      {"USE", myUSE},
      {"WHERE", myWHERE},
      {"HANDLER", myHANDLER},
      {"SET", mySET},
  };
  return table;
}

}  // namespace

// The base runs first, so the assignments after it replace whatever it set for these fields.
void TMyParser::InitParser() {
  TParser::InitParser();
  symbol_lexems_ = &MySymbolLexems();
  keyword_lexems_ = &MyKeywordLexems();
  comment_begin_ = "/*";
  comment_end_ = "*/";
  clause_lexems_ = {myWHERE, myGROUP, myHAVING, myORDER, myLIMIT, myPROCEDURE, myFOR, myLOCK};
}

// "$" belongs to names, never stands alone.
bool TMyParser::IsSymbol(char c) const { return c != '$' && TParser::IsSymbol(c); }

bool TMyParser::IsAlpha(char c) const { return c == '$' || TParser::IsAlpha(c); }

bool TMyParser::IsStringQuote(char c) const { return c == '\'' || c == '"'; }

bool TMyParser::IsIdentQuote(char c) const { return c == '`'; }

bool TMyParser::IsInlineComment(int position) {
  const char c = GetChar(position);
  // "#" needs nothing after it. For the dashes, "-- x" starts a comment but "--x" does not, and
  // neither do two dashes as the last bytes, since position + 2 must still lie within the text.
  if (c == '#') return true;
  // The server takes any blank or control byte after the dashes.
  return position + 2 <= TextLength() && c == '-' && GetChar(position + 1) == '-' && IsBlank(GetChar(position + 2));
}

bool TMyParser::InlineCommentEndsAt(int position) {
  const char c = GetChar(position);
  // For CR LF the end is reported at the CR, so both bytes close the comment.
  return c == '\n' || (c == '\r' && GetChar(position + 1) == '\n');
}

bool TMyParser::IsSemicolon(int code) { return code == mySemicolon; }

// A backslash escapes only inside a string; in a quoted name it is a
// character of the name.
bool TMyParser::EscapesIn(char quote) const { return backslash_escapes_ && IsStringQuote(quote); }

// The bytes of the character at pos_: in a multibyte set a character's
// last byte may be a quote or a backslash, which it keeps for itself.
int TMyParser::CharacterAt() {
  // A plain set has one byte per character, so no bytes need gathering.
  if (charset_kind_ == TMyCharsetKind::ckPlain) return 1;
  char bytes[4];
  size_t count = 0;
  // Copies up to four bytes, fewer near the end, so CharacterLength is never given bytes past the
  // text.
  for (; count < sizeof bytes && pos_ + static_cast<int>(count) <= text_length_; ++count)
    bytes[count] = GetChar(pos_ + static_cast<int>(count));
  return static_cast<int>(CharacterLength(charset_kind_, std::string_view(bytes, count), 0));
}

void TMyParser::ToRightQuoteA(char quote) {
  const bool escapes = EscapesIn(quote);
  // Stops with pos_ on the closing quote, or past text_length_ when there is none. With escapes
  // on, in 'a\'b' the backslash moves pos_ by two, over the inner quote.
  while (pos_ <= text_length_) {
    const int length = CharacterAt();
    if (length > 1) {
      pos_ += length;
      continue;
    }
    const char c = GetChar(pos_);
    if (c == quote) return;
    pos_ += c == '\\' && escapes ? 2 : 1;
  }
}

void TMyParser::ToRightQuote(char quote) {
  // Without charwise search or stream input, the scan that ignores lines is enough.
  if (!GetCharwiseQuoteSearch() && !IsStreamInput()) {
    ToRightQuoteA(quote);
    return;
  }
  const bool escapes = EscapesIn(quote);
  while (pos_ <= text_length_) {
    const int length = CharacterAt();
    if (length > 1) {
      pos_ += length;
      continue;
    }
    const char c = GetChar(pos_);
    if (c == quote) return;
    if (c == '\\' && escapes) {
      pos_ += 2;
    } else if (c == '\r' || c == '\n') {
      // CR LF counts as one line break, as does a lone CR or LF. curr_line_start_ becomes the byte
      // after the break.
      if (c == '\r' && GetChar(pos_ + 1) == '\n') ++pos_;
      ++pos_;
      ++curr_line_;
      curr_line_start_ = pos_;
    } else {
      ++pos_;
    }
  }
}

}  // namespace dac
