/*
 * Checks the client error texts and the exception messages built from them. GetError supplies the
 * template for a code. EMySqlException either formats it with ErrorArgs or appends extra text
 * after "\r\n". FormatErrorText never fails on odd input, and SqlStateOf takes a state from the
 * message. The file also covers the version parser and the field type and flag helpers.
 */
#include "dac/mysql/client/wire/client_errors.h"

#include <gtest/gtest.h>

#include "dac/framework/classes/exceptions.h"
#include "dac/mysql/client/wire/client_records.h"

namespace dac {
namespace {

// Texts are compared byte for byte, spacing included. Codes 2000 through 2047 all have text, and
// codes just outside that range give an empty string.
TEST(ClientErrorsTest, TableTextsAreExact) {
  EXPECT_EQ(GetError(2000), "Unknown MySQL error");
  EXPECT_EQ(GetError(2014), "Commands out of sync;  You can't run this command now");
  EXPECT_EQ(GetError(2016), "Can't wait for named pipe to host: %s  pipe: %s (%s)");
  EXPECT_EQ(GetError(2035), "Using unsupported buffer type: %s  (parameter: %s)");
  EXPECT_EQ(GetError(2037), "Can't open shared memory. Request event don't create  (%s)");
  EXPECT_EQ(GetError(2044), "Can't open shared memory. Server abandoded and don't sent the answer event (%s)");
  EXPECT_EQ(GetError(2047), "Invalid connection handle");
  EXPECT_EQ(GetError(1999), "");
  EXPECT_EQ(GetError(2048), "");
  for (int code = 2000; code <= 2047; ++code) EXPECT_FALSE(GetError(code).empty()) << code;
}

// Three forms are checked. A code alone keeps its raw template. Code plus arguments formats the
// template and appends any extra text. Code plus extra appends "\r\n" and the extra to the
// unformatted template.
TEST(ClientErrorsTest, TheThreeExceptionForms) {
  const EMySqlException plain(2003);
  EXPECT_EQ(plain.Message(), "Can't connect to MySQL server on '%s' (%d)");
  EXPECT_EQ(plain.ErrorCode(), 2003);

  const EMySqlException formatted(2003, ErrorArgs{"db.example", 111}, "");
  EXPECT_EQ(formatted.Message(), "Can't connect to MySQL server on 'db.example' (111)");
  // The 100-character path comes back as 64 characters, so the 2002 template caps that argument.
  const EMySqlException with_extra(2002, ErrorArgs{std::string(100, 's'), 2}, "more");
  EXPECT_EQ(with_extra.Message(), "Can't connect to local MySQL server through socket '" + std::string(64, 's') +
                                      "' (2)\r\nmore");

  const EMySqlException extra_only(2013, "Socket error on read");
  EXPECT_EQ(extra_only.Message(), "Lost connection to MySQL server during query\r\nSocket error on read");
  const EMySqlException unformatted(2005, "x");
  EXPECT_EQ(unformatted.Message(), "Unknown MySQL Server Host '%-.64s' (%d)\r\nx");
  // A server code has no table text, so the message begins directly with "\r\n".
  const EMySqlException server(1146, "#42S02Table 'a.b' doesn't exist");
  EXPECT_EQ(server.Message(), "\r\n#42S02Table 'a.b' doesn't exist");
  EXPECT_EQ(server.ErrorCode(), 1146);
}

// Formatting covers several cases. %% gives one %, and a specifier with no argument left stays as
// written. Width, left justification and hex case are honoured. A trailing % or an unknown
// conversion is copied literally.
TEST(ClientErrorsTest, FormattingNeverFails) {
  EXPECT_EQ(FormatErrorText("%d%% of %s", {50, "x"}), "50% of x");
  EXPECT_EQ(FormatErrorText("a %s b %d", {"only"}), "a only b %d");
  EXPECT_EQ(FormatErrorText("%X/%x/%5d|%-4s|", {255, 255, 42, "ab"}), "FF/ff/   42|ab  |");
  EXPECT_EQ(FormatErrorText("trailing %", {}), "trailing %");
  EXPECT_EQ(FormatErrorText("%q", {1}), "%q");
}

// Takes the first three dot-separated numbers, stopping at the first non-digit after the release.
// A MariaDB version therefore yields its 5.5.5 prefix. Two parts, a non-numeric part, or an empty
// string throw EConvertError.
TEST(ClientRecordsTest, DecodeVersion) {
  int major = 0, minor = 0, release = 0;
  DecodeVersion("5.0.22-nt", major, minor, release);
  EXPECT_EQ((std::vector<int>{major, minor, release}), (std::vector<int>{5, 0, 22}));
  DecodeVersion("5.5.5-10.11.19-MariaDB-0+deb12u1", major, minor, release);
  EXPECT_EQ((std::vector<int>{major, minor, release}), (std::vector<int>{5, 5, 5}));
  DecodeVersion("4.1.3 Direct", major, minor, release);
  EXPECT_EQ(release, 3);
  EXPECT_THROW(DecodeVersion("4.1", major, minor, release), EConvertError);
  EXPECT_THROW(DecodeVersion("x.1.2", major, minor, release), EConvertError);
  EXPECT_THROW(DecodeVersion("", major, minor, release), EConvertError);
}

TEST(ClientRecordsTest, NumericFieldsAndFlags) {
  // Timestamps count as numeric at lengths 14 and 8 but not at 19.
  EXPECT_TRUE(IsNumField(mftTimestamp, 14));
  EXPECT_TRUE(IsNumField(mftTimestamp, 8));
  EXPECT_FALSE(IsNumField(mftTimestamp, 19));
  EXPECT_TRUE(IsNumField(mftInt24, 8));
  EXPECT_TRUE(IsNumField(mftYear, 4));
  EXPECT_FALSE(IsNumField(mftDate, 10));
  EXPECT_FALSE(IsNumField(mftNewDecimal, 10));

  const TMySqlFieldInfo f = MySqlFieldInfo("n", "on", "t", "ot", "db", "", 11, 2, 0, 0x2AB, 8, mftLong);
  // The stored flags are the given 0x2AB with kNumFlag added for this mftLong field. The
  // predicates below read single bits of that value.
  EXPECT_EQ(f.flags, 0x2ABu | kNumFlag);
  EXPECT_TRUE(f.IsNotNull());
  EXPECT_TRUE(f.IsPrimaryKey());
  EXPECT_FALSE(f.IsUniqueKey());
  EXPECT_TRUE(f.IsMultipleKey());
  EXPECT_TRUE(f.IsUnsigned());
  EXPECT_FALSE(f.IsZeroFill());
  EXPECT_TRUE(f.IsBinary());
  EXPECT_TRUE(f.IsAutoIncrement());
  EXPECT_EQ(f.org_table, "ot");
  EXPECT_EQ(f.decimals, 2);
}

// A state is taken only from a server message that starts with # and five characters, optionally
// after "\r\n". Code 0 gives 00000. Anything else gives HY000, as with "#4200", which is one
// character short. A client error code never takes a state from its own text.
TEST(ClientErrorsTest, SqlStateOfServerAndClientErrors) {
  struct Case {
    int32_t code;
    std::string message;
    const char* state;
  };
  const Case cases[] = {
      {0, "", "00000"},
      {1146, "\r\n#42S02Table 't.x' doesn't exist", "42S02"},
      {3024, "#HY000Query execution was interrupted", "HY000"},
      {1045, "\r\nAccess denied (a pre-4.1 server sends no state)", "HY000"},
      {1064, "\r\n#4200", "HY000"},
      {kCrServerLost, "Lost connection to MySQL server during query\r\n#08S01 not a state", "HY000"},
  };
  for (const Case& c : cases) EXPECT_EQ(SqlStateOf(c.code, c.message), c.state) << c.code << " " << c.message;
}

}  // namespace
}  // namespace dac
