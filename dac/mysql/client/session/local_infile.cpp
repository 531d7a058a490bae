/*
 * Finds the file names that LOAD DATA or LOAD XML statements with LOCAL INFILE give in a SQL text,
 * and builds the error used when such a file is refused. SqlScanner splits the bytes into tokens,
 * skipping blanks and comments: words upper-cased, quoted strings decoded, backtick names and
 * single other characters as kOther. LocalInfileNames first checks the text for "INFILE" at all,
 * then runs a small state machine over the tokens and collects the string that follows each
 * matching keyword sequence.
 */
#include "dac/mysql/client/session/local_infile.h"

#include <cstring>
#include <string_view>

#include "platform/text/ascii.h"

namespace dac {

namespace {

enum class TokenKind { kWord, kString, kOther, kEnd };

struct Token {
  TokenKind kind = TokenKind::kEnd;
  std::string text;  // the word, or the decoded string
};

// Bytes of 0x80 and above count as word characters, so UTF-8 letters stay inside a word.
bool IsWordChar(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c >= 0x80;
}

class SqlScanner {
 public:
  SqlScanner(const uint8_t* sql, size_t length) : sql_(sql), length_(length) {}

  // Each call consumes exactly one token; past the end it keeps returning a kEnd token.
  Token Next() {
    SkipBlanksAndComments();
    Token token;
    if (pos_ >= length_) return token;
    const uint8_t c = sql_[pos_];
    if (c == '\'' || c == '"') {
      token.kind = TokenKind::kString;
      token.text = ReadQuoted(c);
    } else if (c == '`') {
      token.kind = TokenKind::kOther;
      ReadQuoted(c);
    } else if (IsWordChar(c)) {
      token.kind = TokenKind::kWord;
      const size_t start = pos_;
      while (pos_ < length_ && IsWordChar(sql_[pos_])) ++pos_;
      // Upper-cased so that keyword comparisons ignore case: "load" becomes "LOAD".
      token.text = plat::AsciiUpperCase(std::string(reinterpret_cast<const char*>(sql_ + start), pos_ - start));
    } else {
      token.kind = TokenKind::kOther;
      ++pos_;
    }
    return token;
  }

 private:
  void SkipBlanksAndComments() {
    while (pos_ < length_) {
      const uint8_t c = sql_[pos_];
      // next is 0 past the end. A "--" starts a comment only when followed by a blank, a control
      // character or the end, so "1--2" stays three tokens; both comment forms stop before the
      // newline, which the blank branch then skips.
      const uint8_t next = pos_ + 1 < length_ ? sql_[pos_ + 1] : 0;
      if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '#' || (c == '-' && next == '-' && (pos_ + 2 >= length_ || sql_[pos_ + 2] <= ' '))) {
        while (pos_ < length_ && sql_[pos_] != '\n') ++pos_;
      } else if (c == '/' && next == '*') {
        pos_ += 2;
        while (pos_ + 1 < length_ && !(sql_[pos_] == '*' && sql_[pos_ + 1] == '/')) ++pos_;
        pos_ = pos_ + 1 < length_ ? pos_ + 2 : length_;
      } else {
        return;
      }
    }
  }

  // Enters at the opening quote and leaves after the closing one; a doubled quote yields one
  // quote, and an unclosed string runs to the end.
  std::string ReadQuoted(uint8_t quote) {
    std::string out;
    ++pos_;
    while (pos_ < length_) {
      const uint8_t c = sql_[pos_++];
      if (c == quote) {
        if (pos_ < length_ && sql_[pos_] == quote) {
          out += static_cast<char>(quote);
          ++pos_;
          continue;
        }
        return out;
      }
      // Escapes apply only inside ' and " strings: 'a\nb' gives a, newline, b; \% and \_ keep
      // their backslash; any other escaped character stands for itself, so \q gives q.
      if (c == '\\' && quote != '`' && pos_ < length_) {
        const uint8_t e = sql_[pos_++];
        switch (e) {
          case '0': out += '\0'; break;
          case 'b': out += '\b'; break;
          case 'n': out += '\n'; break;
          case 'r': out += '\r'; break;
          case 't': out += '\t'; break;
          case 'Z': out += '\x1A'; break;
          case '%': out += "\\%"; break;
          case '_': out += "\\_"; break;
          default: out += static_cast<char>(e); break;
        }
        continue;
      }
      out += static_cast<char>(c);
    }
    return out;
  }

  const uint8_t* sql_;
  size_t length_;
  size_t pos_ = 0;
};

}  // namespace

std::vector<std::string> LocalInfileNames(const uint8_t* sql, size_t length) {
  std::vector<std::string> names;
  // Most statements are not LOAD statements: look for the keyword first.
  static constexpr std::string_view kKey = "INFILE";
  // The check matches "INFILE" in any case anywhere, even inside a longer word, a string or a
  // comment; only text lacking it skips the scan.
  bool maybe = false;
  for (size_t i = 0; i + kKey.size() <= length && !maybe; ++i)
    maybe = plat::SameText(std::string_view(reinterpret_cast<const char*>(sql + i), kKey.size()), kKey);
  if (!maybe) return names;

  SqlScanner scanner(sql, length);
  int state = 0;  // 0 LOAD, 1 DATA|XML, 2 option or LOCAL, 3 LOCAL, 4 INFILE, 5 the name
  for (Token token = scanner.Next(); token.kind != TokenKind::kEnd; token = scanner.Next()) {
    const bool word = token.kind == TokenKind::kWord;
    switch (state) {
      case 1:
        state = word && (token.text == "DATA" || token.text == "XML") ? 2 : 0;
        break;
      case 2:
        // Trace of "LOAD DATA LOCAL INFILE 'a.csv'": LOAD gives 1, DATA gives 2, LOCAL gives 4,
        // INFILE gives 5, and the string adds "a.csv". In "LOAD DATA INFILE 'x'", INFILE arrives
        // in state 2 and resets to 0, so no name is taken.
        state = word && (token.text == "LOW_PRIORITY" || token.text == "CONCURRENT") ? 3
                : word && token.text == "LOCAL"                                      ? 4
                                                                                     : 0;
        break;
      case 3:
        state = word && token.text == "LOCAL" ? 4 : 0;
        break;
      case 4:
        state = word && token.text == "INFILE" ? 5 : 0;
        break;
      case 5:
        // Only a quoted string counts as the name; a text with several LOAD statements yields
        // their names in order.
        if (token.kind == TokenKind::kString) names.push_back(token.text);
        state = 0;
        break;
      default:
        break;
    }
    // Applied after every reset, so the token that ended a partial match can itself start a new
    // LOAD.
    if (state == 0 && word && token.text == "LOAD") state = 1;
  }
  return names;
}

// For example, reason "not allowed" and name "a.csv" give "LOAD DATA LOCAL INFILE: not allowed:
// 'a.csv'".
std::string LocalFileRefusal(const std::string& reason, const std::string& name) {
  return "LOAD DATA LOCAL INFILE: " + reason + ": '" + name + "'";
}

// Returned rather than thrown, with the kCrUnknownError code, so the caller decides whether to
// raise it.
EMySqlException LocalFileRefused(const std::string& reason, const std::string& name) {
  return EMySqlException(kCrUnknownError, LocalFileRefusal(reason, name));
}

}  // namespace dac
