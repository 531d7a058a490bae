// Every column type through the components, against the mariadb client on
// the same table: read with the default options, the exact options,
// UseUnicode and FieldsAsString, over the library's protocol and the client
// library, as text and as prepared rows; then written back through
// parameters, generated statements and cached updates, and compared again.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "dac/core/da_param.h"
#include "dac/framework/data/fields/field.h"
#include "dac/framework/data/fields/fields.h"
#include "dac/framework/values/bcd.h"
#include "dac/framework/values/currency.h"
#include "dac/framework/values/decimal_text.h"
#include "dac/mysql/client/wire/client_records.h"
#include "dac/mysql/components/my_command_component.h"
#include "dac/mysql/components/my_connection_options.h"
#include "dac/mysql/components/my_dataset_options.h"
#include "dac/mysql/provider/my_field_desc.h"
#include "dac/mysql/provider/my_sql_literals.h"
#include "dac/mysql/provider/my_value_conversion.h"
#include "dac/store/blob/blob.h"
#include "platform/text/code_page.h"
#include "platform/time/date_time.h"
#include "tests/dac/mysql/my_dataset_test_support.h"
#include "tests/support/test_folder.h"

namespace dac {
namespace {

using Cell = std::optional<std::string>;
using Rows = std::vector<std::vector<Cell>>;

// Every type, at its limits and in its odd corners: zero, partial and
// impossible dates and the first day of year 1, microseconds, a DECIMAL
// beyond a double and a BCD, a TINYINT(1) other than 0 and 1, text with a
// NUL byte and beyond the BMP, bytes with NUL bytes, zero-filled floats.
const char kColumns[] =
    "id INT PRIMARY KEY, ti TINYINT, tu TINYINT UNSIGNED, si SMALLINT, su SMALLINT UNSIGNED, mi MEDIUMINT, "
    "mu MEDIUMINT UNSIGNED, i INT, iu INT UNSIGNED, bi BIGINT, bu BIGINT UNSIGNED, zf INT(6) ZEROFILL, t1 TINYINT(1), "
    "d65 DECIMAL(65,30), d52 DECIMAL(5,2), du DECIMAL(10,3) UNSIGNED, f FLOAT, f72 FLOAT(7,2), db DOUBLE, "
    "dt DATE, dtt DATETIME, dt6 DATETIME(6), ts TIMESTAMP(3) NULL, tm TIME, tm6 TIME(6), yr YEAR, "
    "b1 BIT(1), b8 BIT(8), b63 BIT(63), b64 BIT(64), e ENUM('a','b','c d'), st SET('x','y','z'), "
    "c CHAR(5), vc VARCHAR(20), tx TEXT, c4 CHAR(4), bn BINARY(4), vb VARBINARY(10), bl BLOB, js JSON, "
    "g GEOMETRY, note VARCHAR(10), dz DOUBLE(22,5) ZEROFILL, fz FLOAT(12,5) ZEROFILL";

const char* const kRows[] = {
    "1, -128, 255, -32768, 65535, -8388608, 16777215, -2147483648, 4294967295, -9223372036854775808, "
    "18446744073709551615, 42, 1, '12345678901234567890123456789012345.123456789012345678901234567891', 999.99, "
    "9999999.999, 3.4028234e38, 12345.67, -1.7976931348623157e308, '0000-00-00', '0000-00-00 00:00:00', "
    "'2024-02-29 13:45:10.123456', '2038-01-19 03:14:07.999', '-838:59:59', '838:59:59.999999', 2024, b'1', "
    "b'10101010', b'111111111111111111111111111111111111111111111111111111111111111', "
    "b'1111111111111111111111111111111111111111111111111111111111111111', 'c d', 'x,z', 'ab', 'a\\0b', "
    "'caf\xC3\xA9 \xF0\x9F\x98\x80 text', '\xC3\xA9\xF0\x9F\x98\x80', x'00112233', x'610062', x'00FF0A00', "
    "'{\"a\": [1, 2.5, \"x\"]}', ST_GeomFromText('POINT(1 2)'), 'one', 3.14152, 3.14152",
    "2, 127, 0, 32767, 0, 8388607, 0, 2147483647, 0, 9223372036854775807, 9223372036854775808, 0, 5, "
    "'-0.000000000000000000000000000001', -999.99, 0, -1.17549435e-38, -0.5, 2.2250738585072014e-308, "
    "'2024-00-15', '2024-02-30 12:00:00', '1000-01-01 00:00:00.000001', NULL, '-00:00:01.5', "
    "'-100:00:00.001', 1901, b'0', b'0', b'0', b'0', 'a', '', '', '', '', '', x'00000000', x'', x'', 'null', "
    "NULL, 'two', 0, 0",
    "3, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "NULL, NULL, NULL, NULL, NULL, 'three', NULL, NULL",
    "4, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "'0001-01-01', '0001-01-01 00:00:00', '0001-01-01 12:30:45.5', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
    "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, 'four', 12345678.5, 0.00001",
};

// How the components are set up for a run.
struct Mode {
  const char* name;
  bool client_library = false;
  bool prepared = false;
  bool exact = false;  // FMTBCD, NullForZeroDate and EnableBoolean off
  bool unicode = false;
  bool fields_as_string = false;
};

std::string BitBytes(uint64_t bits, int width) {
  std::string bytes(static_cast<size_t>((width + 7) / 8), '\0');
  for (size_t i = bytes.size(); i-- > 0; bits >>= 8) bytes[i] = static_cast<char>(bits & 0xFF);
  return bytes;
}

// The field's value as text in the server's form for its column.
std::string ServerForm(TCustomMyDataSet& dataset, TField& field) {
  auto& desc = dynamic_cast<TMySQLFieldDesc&>(*dataset.GetFieldDesc(&field));
  const int decimals = desc.GetDecimals();
  switch (field.DataType()) {
    case ftWideString:
      return plat::Utf16ToUtf8(field.GetAsWideString());
    case ftBytes:
    case ftVarBytes: {
      const TBytes bytes = field.GetAsBytes();
      return std::string(bytes.begin(), bytes.end());
    }
    case ftBlob:
    case ftMemo: {
      TBlob* blob = dataset.GetBlob(&field);
      return blob->IsUnicode() ? plat::Utf16ToUtf8(blob->GetAsWideString()) : blob->GetAsString();
    }
    case ftSmallint:
    case ftInteger:
    case ftWord:
    case ftLargeint:
      if (desc.GetMySQLType() == mftBit && !BitComesAsText(mftBit, desc.GetIsBinary()))
        return BitBytes(static_cast<uint64_t>(field.GetAsLargeInt()), desc.GetDisplayLength());
      return std::to_string(field.GetAsLargeInt());
    case ftBoolean:
      return field.GetAsBoolean() ? "1" : "0";
    case ftFMTBcd: {
      const std::string digits = DecimalToFixed(BcdToDecimal(field.GetAsBCD()), '.');
      if (desc.GetMySQLType() == mftBit && !BitComesAsText(mftBit, desc.GetIsBinary()))
        return BitBytes(std::stoull(digits), desc.GetDisplayLength());
      return digits;
    }
    case ftBCD:
      return field.GetAsString();
    case ftFloat:
      if (desc.GetMySQLType() == mftFloat || desc.GetMySQLType() == mftDouble) {
        TColumnTextForm form;
        form.mysql_type = desc.GetMySQLType();
        form.zero_fill = desc.GetIsZeroFill();
        form.length = desc.GetDisplayLength();
        form.decimals = decimals;
        return ServerFloatText(field.GetAsFloat(), form);
      }
      return ShortestDoubleText(field.GetAsFloat());
    case ftDate:
    case ftDateTime: {
      const double value = field.GetAsDateTime();
      const bool zero = value == ZeroDate;
      const plat::CalendarDate d = zero ? plat::CalendarDate{} : plat::DecodeDate(value);
      const plat::TimeOfDay t = zero ? plat::TimeOfDay{} : plat::DecodeTime(value);
      if (field.DataType() == ftDate) return ServerDateText(d.year, d.month, d.day);
      return ServerDateTimeText(d.year, d.month, d.day, t.hour, t.minute, t.second,
                                static_cast<uint32_t>(t.millisecond) * 1000, decimals);
    }
    case ftTime: {
      const double value = field.GetAsDateTime();
      const auto micros = static_cast<uint64_t>(std::nearbyint(std::fabs(value) * 86400e6));
      return ServerTimeText(value < 0, micros / 1000000, micros % 1000000, decimals);
    }
    default:
      return field.GetAsString();
  }
}

// The field holds the client's cell, or gives it as the server's text of
// a value it cannot hold.
::testing::AssertionResult Holds(TCustomMyDataSet& dataset, TField& field, const Cell& cell) {
  std::string exact;
  const auto failure = [&](const std::string& mine) {
    return ::testing::AssertionFailure() << field.FieldName() << ": " << mine << " for " << (cell ? *cell : "NULL");
  };
  if (dataset.GetFieldExactText(&field, exact)) {
    if (!cell || exact != *cell) return failure("exact text " + exact);
    if (field.GetAsString() != exact && field.DataType() != ftWideString) return failure("AsString " + field.GetAsString());
    return ::testing::AssertionSuccess();
  }
  if (!cell) return field.IsNull() ? ::testing::AssertionSuccess() : failure(field.GetAsString());
  if (field.IsNull()) return failure("NULL");
  const std::string mine = ServerForm(dataset, field);
  auto& desc = dynamic_cast<TMySQLFieldDesc&>(*dataset.GetFieldDesc(&field));
  const uint8_t type = desc.GetMySQLType();
  // Numbers may differ in their zeros only: zero fill, a scale's trailing zeros.
  const bool number = field.DataType() != ftString && field.DataType() != ftWideString &&
                      (type == mftDecimal || type == mftNewDecimal || type == mftLong || type == mftTiny ||
                       type == mftShort || type == mftInt24 || type == mftLongLong || type == mftYear);
  if (number ? SameDecimalValue(mine, *cell) : mine == *cell) return ::testing::AssertionSuccess();
  return failure(mine);
}

// Rows of the client compared cell by cell, each difference named.
::testing::AssertionResult SameRows(const Rows& actual, const Rows& expected) {
  if (actual.size() != expected.size())
    return ::testing::AssertionFailure() << actual.size() << " rows for " << expected.size();
  auto result = ::testing::AssertionSuccess();
  bool same = true;
  for (size_t r = 0; r < actual.size(); ++r) {
    for (size_t c = 0; c < std::max(actual[r].size(), expected[r].size()); ++c) {
      const Cell a = c < actual[r].size() ? actual[r][c] : Cell("<none>");
      const Cell e = c < expected[r].size() ? expected[r][c] : Cell("<none>");
      if (a == e) continue;
      if (same) result = ::testing::AssertionFailure();
      same = false;
      result << "row " << r + 1 << " column " << c + 1 << ": " << (a ? *a : "NULL") << " for " << (e ? *e : "NULL")
             << "\n";
    }
  }
  return result;
}

class MyExactValuesTest : public testing::MyDataSetTest {
 protected:
  void SetUp() override {
    MyDataSetTest::SetUp();
    if (IsSkipped()) return;
    Exec("SET SESSION sql_mode = 'ALLOW_INVALID_DATES'");
    // The rows' text is UTF-8.
    Exec("SET NAMES utf8mb4");
    Exec(std::string("CREATE TABLE ev (") + kColumns + ") CHARACTER SET utf8mb4");
    for (const char* row : kRows) Exec(std::string("INSERT INTO ev VALUES (") + row + ")");
  }

  // The mariadb client's rows of a statement, unescaped; NULL as none.
  Rows Mariadb(const std::string& sql, const std::string& charset = "utf8mb4") {
    const std::string file = folder_.path() + "/statement.sql";
    std::ofstream(file, std::ios::binary) << sql;
    const std::string command = "mariadb --no-defaults -N -B --default-character-set=" + charset + " -h " +
                                settings.host + " -P " + std::to_string(settings.port) + " -u " + settings.user +
                                " '-p" + settings.password + "' " + settings.database + " < '" + file + "'";
    FILE* out = ::popen(command.c_str(), "r");
    std::string text;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
    EXPECT_EQ(::pclose(out), 0) << command;
    Rows rows;
    size_t start = 0;
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
      std::vector<Cell> row;
      std::string cell;
      const std::string line = text.substr(start, end - start);
      for (size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == '\t') {
          row.push_back(cell == "NULL" ? Cell() : Cell(cell));
          cell.clear();
        } else if (line[i] == '\\' && i + 1 < line.size()) {
          const char c = line[++i];
          cell += c == '0' ? '\0' : c == 't' ? '\t' : c == 'n' ? '\n' : c;
        } else {
          cell += line[i];
        }
      }
      rows.push_back(row);
    }
    return rows;
  }

  // The connection and a query set up as the mode says.
  void Apply(const Mode& mode) {
    connection->Disconnect();
    connection->GetOptions().SetDirect(!mode.client_library);
    connection->GetOptions().SetUseUnicode(mode.unicode);
    connection->GetOptions().SetCharset(mode.unicode ? "utf8mb4" : "");
    connection->GetOptions().SetNumericType(mode.exact ? ntFmtBCD : ntFloat);
    connection->Connect();
    Exec("SET SESSION sql_mode = 'ALLOW_INVALID_DATES'");
    query->Close();
    query->UnPrepare();
    query->MyOptions().SetNullForZeroDate(!mode.exact);
    query->MyOptions().SetEnableBoolean(!mode.exact);
    query->MyOptions().SetFieldsAsString(mode.fields_as_string);
  }

  void OpenTable(const Mode& mode, const std::string& table = "ev") {
    query->SQL().SetText("SELECT * FROM " + table + " ORDER BY id");
    if (mode.prepared) query->Prepare();
    query->Open();
  }

  // The session's character set, for the client to read in the same one.
  std::string SessionCharset() { return Value("SELECT @@character_set_results"); }

  void ExpectHolds(const Rows& expected) {
    ASSERT_EQ(query->RecordCount(), static_cast<int>(expected.size()));
    int row = 0;
    for (query->First(); !query->GetEOF(); query->Next(), ++row) {
      ASSERT_EQ(static_cast<size_t>(query->Fields().Count()), expected[static_cast<size_t>(row)].size());
      for (int i = 0; i < query->Fields().Count(); ++i)
        EXPECT_TRUE(Holds(*query, *query->Fields().Fields(i), expected[static_cast<size_t>(row)][static_cast<size_t>(i)]))
            << "row " << row + 1;
    }
  }

  // Every column in the client's form, FLOAT columns also to their last bit.
  Rows Table(const std::string& table) { return Mariadb("SELECT *, f + 0e0, f72 + 0e0 FROM " + table + " ORDER BY id"); }

  plat::testing::TestFolder folder_;
};

const Mode kModes[] = {
    {"default"},
    {"default prepared", false, true},
    {"default client library", true},
    {"default client library prepared", true, true},
    {"exact", false, false, true, true},
    {"exact prepared", false, true, true, true},
    {"exact client library", true, false, true, true},
    {"exact client library prepared", true, true, true, true},
    {"unicode", false, false, false, true},
    {"unicode client library prepared", true, true, false, true},
    {"fields as string", false, false, false, false, true},
    {"fields as string prepared", false, true, false, false, true},
    {"fields as string unicode client library", true, false, false, true, true},
    {"fields as string unicode client library prepared", true, true, false, true, true},
};

TEST_F(MyExactValuesTest, EveryTypeReadsAsTheClientShowsIt) {
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    Apply(mode);
    const Rows expected = Mariadb("SELECT * FROM ev ORDER BY id", SessionCharset());
    ASSERT_EQ(expected.size(), 4u);
    OpenTable(mode);
    ExpectHolds(expected);
    if (mode.fields_as_string) {
      // Numbers and dates are the server's text itself, with nothing kept aside.
      query->First();
      for (const char* name : {"d65", "f", "db", "dt6", "tm6", "bu", "zf", "dt"}) {
        std::string exact;
        EXPECT_FALSE(query->GetFieldExactText(query->FieldByName(name), exact)) << name;
      }
      EXPECT_EQ(query->FieldByName("f")->GetAsString(), "3.40282e38");
      EXPECT_EQ(query->FieldByName("db")->GetAsString(), "-1.7976931348623157e308");
    }
    query->Close();
  }
}

TEST_F(MyExactValuesTest, WhatTheTypesCannotHoldIsKeptAsTheServersText) {
  // The default options: each of these values is beyond its field's type.
  Apply(kModes[0]);
  OpenTable(kModes[0]);
  const std::pair<std::string, std::string> first[] = {
      {"d65", "12345678901234567890123456789012345.123456789012345678901234567891"},
      {"dt", "0000-00-00"},
      {"dtt", "0000-00-00 00:00:00"},
      {"dt6", "2024-02-29 13:45:10.123456"},
      {"vc", std::string("a\0b", 3)},
  };
  for (const auto& [name, text] : first) {
    std::string exact;
    ASSERT_TRUE(query->GetFieldExactText(query->FieldByName(name), exact)) << name;
    EXPECT_EQ(query->FieldByName(name)->GetAsString(), text);
  }
  EXPECT_TRUE(query->FieldByName("dt")->IsNull());  // NullForZeroDate
  query->Next();
  EXPECT_EQ(query->FieldByName("t1")->GetAsString(), "5");
  EXPECT_TRUE(query->FieldByName("t1")->GetAsBoolean());
  EXPECT_EQ(query->FieldByName("dt")->GetAsString(), "2024-00-15");
  EXPECT_EQ(query->FieldByName("dtt")->GetAsString(), "2024-02-30 12:00:00");
  // An edit ends the exact text: the field gives its own value again.
  query->Edit();
  double day = 0;
  ASSERT_TRUE(plat::TryEncodeDate(2001, 2, 3, day));
  query->FieldByName("dt6")->SetAsDateTime(day);
  EXPECT_EQ(query->FieldByName("dt6")->GetAsString(), "2/3/2001");
  EXPECT_EQ(query->FieldByName("dt")->GetAsString(), "2024-00-15");
  query->Cancel();
  EXPECT_EQ(query->FieldByName("dt6")->GetAsString(), "1000-01-01 00:00:00.000001");

  // The exact options hold what the default options cannot, all but 65 digits.
  Apply(kModes[4]);
  OpenTable(kModes[4]);
  std::string exact;
  EXPECT_TRUE(query->GetFieldExactText(query->FieldByName("d65"), exact));
  for (const char* name : {"t1", "bu", "b64", "tm6", "c4"})
    EXPECT_FALSE(query->GetFieldExactText(query->FieldByName(name), exact)) << name;
  // The zero date is the zero date; its text is the server's still.
  EXPECT_EQ(query->FieldByName("dt")->GetAsDateTime(), ZeroDate);
  EXPECT_EQ(query->FieldByName("dt")->GetAsString(), "0000-00-00");
  EXPECT_EQ(query->FieldByName("bu")->GetAsString(), "18446744073709551615");
  EXPECT_EQ(query->FieldByName("c4")->GetAsWideString(), u"\u00E9\U0001F600");
  EXPECT_EQ(query->FieldByName("tm")->GetAsString(), "-838:59:59");
  EXPECT_NEAR(query->FieldByName("tm6")->GetAsFloat(), 838.0 / 24 + 3599.999999 / 86400, 1e-12);
}

// Values the server describes otherwise than it sends them: BIT-typed
// expressions come as decimal text beside the BIT column's bytes; bytes
// whose declared length counts the characters they were made of, once (a
// filename character is five bytes) or twice over (SUBSTRING of such
// bytes); text and sets under a binary results set; decimals of their own
// scale in a column of 38 (user variables). Bytes beyond what a row can
// keep are an error, never a value cut short.
TEST_F(MyExactValuesTest, ExpressionsAndConvertedBytesReadAsTheClientShowsThem) {
  Exec("CREATE TABLE eb (a BIT(7), c BIT(16), b64 BIT(64), v VARCHAR(3), e ENUM('\xF0\x9F\x98\x80\xC3\xA9', 'b'), "
       "s SET('\xC3\xA9', '\xF0\x9F\x98\x80')) CHARACTER SET utf8mb4");
  Exec("INSERT INTO eb VALUES (0x32, 0x3132, 0xFFFFFFFFFFFFFFFF, '\xC3\xA9\xF0\x9F\x98\x80z', 1, 3)");
  const std::pair<std::string, std::string> statements[] = {
      {"", "SELECT a, COALESCE(a), IFNULL(c, c), CASE WHEN a IS NOT NULL THEN a END, IF(1, a, a), "
           "(SELECT MAX(a) FROM eb), COALESCE(b64), b64, c FROM eb"},
      {"", "SELECT MAX(a), MIN(c), MAX(b64), MIN(a) + 0 FROM eb"},
      {"", "SELECT CONVERT(_utf8mb4 x'c3a9c3a9' USING binary), CAST(v AS BINARY), CONVERT(v USING binary), v FROM eb"},
      {"", "SELECT CONVERT(REPEAT(_utf8mb4 x'c3a9', 40000) USING binary), CONVERT(REPEAT(v, 20000) USING binary) FROM eb"},
      {"", "SELECT CONVERT(CONVERT(',' USING filename) USING binary), SUBSTRING(CONVERT(CONVERT(',,' USING filename) "
           "USING binary), 2), CAST(CONVERT(CONVERT(',' USING filename) USING binary) AS CHAR), "
           "CONVERT(CONVERT(v USING utf32) USING binary), CONVERT(CONVERT(e USING utf16) USING binary), "
           "CAST(CONVERT(CONVERT(REPEAT(',', 20) USING filename) USING binary) AS CHAR) FROM eb"},
      {"SET @b = 1.0, @c = -0.50", "SELECT @b, @c, @b * 2, SUM(1.5), AVG(2), -0.00 FROM eb"},
      {"SET character_set_results = binary", "SELECT v, CONCAT(v, v), a, COALESCE(a), e, s FROM eb"},
  };
  for (const Mode& mode : kModes) {
    SCOPED_TRACE(mode.name);
    Apply(mode);
    const std::string charset = SessionCharset();
    for (const auto& [setting, sql] : statements) {
      SCOPED_TRACE(sql);
      if (!setting.empty()) Exec(setting);
      const Rows expected = Mariadb(setting.empty() ? sql : setting + "; " + sql, charset);
      ASSERT_EQ(expected.size(), 1u);
      query->SQL().SetText(sql);
      if (mode.prepared) query->Prepare();
      query->Open();
      ExpectHolds(expected);
      query->Close();
      query->UnPrepare();
    }
  }
  for (const Mode& mode : {kModes[0], kModes[7]}) {
    SCOPED_TRACE(mode.name);
    Apply(mode);
    query->SQL().SetText("SELECT SUBSTRING(CONVERT(CONVERT(REPEAT(',', 13100) USING filename) USING binary), 2)");
    if (mode.prepared) query->Prepare();
    try {
      query->Open();
      ADD_FAILURE() << "opened: " << query->Fields().Fields(0)->GetAsString().size() << " bytes";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("65499 bytes"), std::string::npos) << e.Message();
    }
    query->Close();
    query->UnPrepare();
  }
}

// A results character set that writes digits otherwise than ASCII makes
// other bytes of numbers, dates and times: an error at the first of them,
// never a wrong value. Prepared rows carry them as binary values: exact.
TEST_F(MyExactValuesTest, AResultsCharacterSetWithoutAsciiDigitsIsAnErrorNeverAWrongNumber) {
  const std::string sql = "SELECT -1, 1, 1.5e0, CAST('-12:30:00' AS TIME), DATE('2024-02-29')";
  for (const char* charset : {"filename", "utf16", "ucs2", "utf32"}) {
    for (const Mode& mode : {kModes[0], kModes[1], kModes[3], kModes[4], kModes[6]}) {
      SCOPED_TRACE(std::string(charset) + ", " + mode.name);
      Apply(mode);
      Exec(std::string("SET character_set_results = ") + charset);
      query->SQL().SetText(sql);
      if (mode.prepared) {
        query->Prepare();
        query->Open();
        EXPECT_EQ(query->Fields().Fields(0)->GetAsLargeInt(), -1);
        EXPECT_EQ(query->Fields().Fields(1)->GetAsLargeInt(), 1);
        EXPECT_EQ(query->Fields().Fields(2)->GetAsFloat(), 1.5);
        EXPECT_DOUBLE_EQ(query->Fields().Fields(3)->GetAsFloat(), -12.5 / 24);
        EXPECT_EQ(query->Fields().Fields(4)->GetAsString(), "2/29/2024");
      } else {
        try {
          query->Open();
          ADD_FAILURE() << "opened: " << query->Fields().Fields(0)->GetAsString();
        } catch (const Exception& e) {
          EXPECT_NE(e.Message().find("character_set_results"), std::string::npos) << e.Message();
          EXPECT_EQ(e.Message().find('\0'), std::string::npos) << e.Message();
        }
      }
      query->Close();
      query->UnPrepare();
    }
  }
}

TEST_F(MyExactValuesTest, ParametersWriteTheValuesBack) {
  for (const Mode& mode : {kModes[0], kModes[5], kModes[7]}) {
    SCOPED_TRACE(mode.name);
    Apply(mode);
    Exec("DROP TABLE IF EXISTS ev2");
    Exec("CREATE TABLE ev2 LIKE ev");
    OpenTable(mode);
    auto* insert = MakeComponent<TMyCommand>(nullptr);
    insert->SetConnection(connection);
    std::string sql = "INSERT INTO ev2 VALUES (";
    for (int i = 0; i < query->Fields().Count(); ++i) sql += (i ? ", :p" : ":p") + std::to_string(i);
    insert->SQL().SetText(sql + ")");
    for (query->First(); !query->GetEOF(); query->Next()) {
      for (int i = 0; i < query->Fields().Count(); ++i) insert->Params().Items(i)->Assign(query->Fields().Fields(i));
      insert->Execute();
    }
    insert->Free();
    // FLOAT read as text comes rounded to the six digits the server writes;
    // text beyond the session's character set arrives as '?' (the server's
    // conversion).
    Rows written = Table("ev2"), read = Table("ev");
    for (auto* rows : {&written, &read}) {
      for (auto& row : *rows) {
        if (!mode.prepared) row.resize(row.size() - 2);
        if (!mode.unicode) row[34] = row[35] = "<other character set>";
      }
    }
    EXPECT_TRUE(SameRows(written, read));
    query->Close();
  }
}

TEST_F(MyExactValuesTest, GeneratedStatementsAndCachedUpdatesLeaveUnmodifiedValuesAsTheyWere) {
  struct Way {
    const char* name;
    Mode mode;
    bool cached;
    bool all_fields;
    const char* table;  // "evk": without a key, every column is in the WHERE
  };
  const Way ways[] = {
      {"default", kModes[0], false, false, "ev"},
      {"default, every field", kModes[0], false, true, "ev"},
      {"unicode, cached", kModes[8], true, false, "ev"},
      {"exact client library, every field", kModes[6], false, true, "ev"},
      {"exact, cached, every field", kModes[4], true, true, "ev"},
      // FLOAT is exact in prepared rows only, text beyond latin1 under Unicode only.
      {"unicode client library prepared, no key", kModes[9], false, false, "evk"},
      {"exact client library prepared, no key, every field", kModes[7], false, true, "evk"},
      {"exact prepared, no key, cached", kModes[5], true, false, "evk"},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    Apply(way.mode);
    Exec("DROP TABLE IF EXISTS evk");
    Exec("CREATE TABLE evk AS SELECT * FROM ev");
    const Rows before = Table(way.table);
    const auto run = [&] {
    query->Options().SetUpdateAllFields(way.all_fields);
    query->SetCachedUpdates(way.cached);
    OpenTable(way.mode, way.table);
    for (query->First(); !query->GetEOF(); query->Next()) {
      query->Edit();
      query->FieldByName("note")->SetAsString("edited");
      query->Post();
    }
    if (way.cached) query->ApplyUpdates();
    };
    try {
      run();
    } catch (const Exception& e) {
      ADD_FAILURE() << e.Message();
    }
    query->Close();
    query->SetCachedUpdates(false);
    Rows expected = before;
    const size_t note = 41;  // the note column
    for (auto& row : expected) row[note] = "edited";
    EXPECT_TRUE(SameRows(Table(way.table), expected));
    Exec("UPDATE ev SET note = NULL");
  }
}

}  // namespace
}  // namespace dac

namespace dac {
namespace {

// Values a program writes reach the server exactly, through text
// statements and prepared ones, over both APIs: doubles bit for bit,
// fractions of a second, currency, GUIDs and variants; a name used twice
// is one typed value; NaN is refused.
TEST_F(MyExactValuesTest, ParameterValuesReachTheServerExactly) {
  Exec("CREATE TABLE pv (n INT, d DOUBLE, dt DATETIME(6), tm TIME(6), cur DECIMAL(20,4), g CHAR(38), v VARCHAR(20))");
  const double doubles[] = {0.1 + 0.2, 5e-324, 1.7976931348623157e308, -1.0 / 3, 123456789012345680.0};
  double date_time = 0;
  ASSERT_TRUE(plat::TryEncodeDateTime(2024, 2, 29, 13, 14, 15, 678, date_time));
  for (const bool client_library : {false, true}) {
    for (const bool prepared : {false, true}) {
      SCOPED_TRACE(std::string(client_library ? "client library" : "direct") + (prepared ? " prepared" : ""));
      Mode mode;
      mode.client_library = client_library;
      Apply(mode);
      Exec("DELETE FROM pv");
      auto* insert = MakeComponent<TMyCommand>(nullptr);
      insert->SetConnection(connection);
      insert->SQL().SetText("INSERT INTO pv VALUES (:n, :d, :dt, :tm, :cur, :g, :v)");
      if (prepared) insert->Prepare();
      for (size_t i = 0; i < std::size(doubles); ++i) {
        insert->ParamByName("n")->SetAsInteger(static_cast<int32_t>(i));
        insert->ParamByName("d")->SetAsFloat(doubles[i]);
        insert->ParamByName("dt")->SetAsDateTime(date_time);
        insert->ParamByName("tm")->SetAsTime(i % 2 ? -1.5 / 86400 : (838 * 3600 + 59 * 60 + 59.999) / 86400);
        insert->ParamByName("cur")->SetAsCurrency(Currency::FromRaw(-123456789));
        insert->ParamByName("g")->SetDataType(ftGuid);
        insert->ParamByName("g")->SetAsVariant(Variant("{00000000-0000-0000-0000-000000000001}"));
        insert->ParamByName("v")->SetDataType(ftVariant);
        insert->ParamByName("v")->SetAsVariant(Variant(int64_t{-42}));
        insert->Execute();
      }
      // The zero date and the first day of year 1, each as itself.
      const std::pair<int32_t, double> days[] = {{90, ZeroDate}, {91, -693593.0}};
      for (const auto& [n, day] : days) {
        insert->ParamByName("n")->SetAsInteger(n);
        insert->ParamByName("dt")->SetAsDateTime(day);
        insert->Execute();
      }
      EXPECT_EQ(Mariadb("SELECT dt FROM pv WHERE n >= 90 ORDER BY n"),
                (Rows{{"0000-00-00 00:00:00.000000"}, {"0001-01-01 00:00:00.000000"}}));
      insert->ParamByName("d")->SetAsFloat(std::nan(""));
      EXPECT_THROW(insert->Execute(), Exception);
      insert->Free();
      // Read back as binary rows: the double itself.
      auto* read = MakeQuery();
      read->SQL().SetText("SELECT d FROM pv WHERE n < 90 ORDER BY n");
      read->Prepare();
      read->Open();
      size_t i = 0;
      for (read->First(); !read->GetEOF(); read->Next(), ++i) {
        ASSERT_LT(i, std::size(doubles));
        EXPECT_EQ(std::bit_cast<uint64_t>(read->Fields().Fields(0)->GetAsFloat()), std::bit_cast<uint64_t>(doubles[i]))
            << doubles[i];
      }
      EXPECT_EQ(i, std::size(doubles));
      read->Close();
      EXPECT_EQ(Mariadb("SELECT dt, tm, cur, g, v FROM pv WHERE n < 2 ORDER BY n"),
                (Rows{{"2024-02-29 13:14:15.678000", "838:59:59.999000", "-12345.6789",
                       "{00000000-0000-0000-0000-000000000001}", "-42"},
                      {"2024-02-29 13:14:15.678000", "-00:00:01.500000", "-12345.6789",
                       "{00000000-0000-0000-0000-000000000001}", "-42"}}));

      // One name, one value of one type, wherever it stands. (A prepared
      // "? + ?" is typed by the server only when it runs: text only.)
      auto* twice = MakeQuery();
      twice->SQL().SetText(prepared ? "SELECT n FROM pv WHERE n <= :k ORDER BY n LIMIT :k"
                                    : "SELECT :a + :a, n FROM pv WHERE n <= :k ORDER BY n LIMIT :k");
      if (prepared) twice->Prepare();
      if (!prepared) twice->ParamByName("a")->SetAsInteger(5);
      twice->ParamByName("k")->SetAsInteger(2);
      twice->Open();
      EXPECT_EQ(twice->RecordCount(), 2);
      if (!prepared) {
        EXPECT_EQ(twice->Fields().Fields(0)->GetAsString(), "10");
      }
      twice->Close();
    }
  }
}

}  // namespace
}  // namespace dac

namespace dac {
namespace {

// A refreshed record takes the server's texts of the refreshed values, by
// name, whatever columns the refresh statement gives in whatever order.
TEST_F(MyExactValuesTest, ARefreshBringsTheNewTexts) {
  Apply(kModes[0]);
  OpenTable(kModes[0]);
  EXPECT_EQ(query->FieldByName("dt6")->GetAsString(), "2024-02-29 13:45:10.123456");
  // The same milliseconds, other microseconds.
  Exec("UPDATE ev SET dt6 = '2024-02-29 13:45:10.123999', dt = '2024-00-16' WHERE id = 1");
  query->RefreshRecord();
  EXPECT_EQ(query->FieldByName("dt6")->GetAsString(), "2024-02-29 13:45:10.123999");
  EXPECT_EQ(query->FieldByName("dt")->GetAsString(), "2024-00-16");
  query->Close();
  query->GetUpdateSQLIndex(stRefresh)->SetText("SELECT dt, note, d65, id, dt6 FROM ev WHERE id = :id");
  query->Open();
  Exec("UPDATE ev SET dt6 = '2000-01-01 00:00:00.000001', dt = '0000-00-00' WHERE id = 1");
  query->RefreshRecord();
  EXPECT_EQ(query->FieldByName("dt6")->GetAsString(), "2000-01-01 00:00:00.000001");
  EXPECT_EQ(query->FieldByName("dt")->GetAsString(), "0000-00-00");
  EXPECT_EQ(query->FieldByName("d65")->GetAsString(),
            "12345678901234567890123456789012345.123456789012345678901234567891");
  EXPECT_EQ(query->FieldByName("vc")->GetAsString(), std::string("a\0b", 3));
  query->Close();
  query->GetUpdateSQLIndex(stRefresh)->Clear();
}

}  // namespace
}  // namespace dac

namespace dac {
namespace {

// A FLOAT or DOUBLE column without fixed decimals holds any value of its
// type: subnormals and values far below the 31st decimal reach the server
// and come back bit for bit through Append, Edit, Refresh and a copy by
// AsVariant, over both APIs; fixed decimals still round.
TEST_F(MyExactValuesTest, FloatsWithoutFixedDecimalsKeepEveryBit) {
  Exec("CREATE TABLE dv (id INT PRIMARY KEY, d DOUBLE, f FLOAT, d3 DOUBLE(10,3))");
  const double doubles[] = {1e-100, 1e-300, 5e-324, 2.2250738585072014e-308, 6e-32, 1.2345678901234567e-25};
  const float floats[] = {1.17549435e-38f, 6e-32f, 1.2345678901234567e-25f, 1e-45f, 3.4028234e38f, 0.1f};
  const auto same = [](double a, double b) { return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b); };
  for (const bool client_library : {false, true}) {
    for (const bool prepared : {false, true}) {
      SCOPED_TRACE(std::string(client_library ? "client library" : "direct") + (prepared ? " prepared" : ""));
      Mode mode;
      mode.client_library = client_library;
      mode.prepared = prepared;
      Apply(mode);
      Exec("DELETE FROM dv");
      OpenTable(mode, "dv");
      for (size_t i = 0; i < std::size(doubles); ++i) {
        query->Append();
        query->FieldByName("id")->SetAsInteger(static_cast<int32_t>(i));
        query->FieldByName("d")->SetAsFloat(doubles[i]);
        query->FieldByName("f")->SetAsFloat(floats[i]);
        query->FieldByName("d3")->SetAsFloat(1.23456);
        query->Post();
        EXPECT_TRUE(same(query->FieldByName("d")->GetAsFloat(), doubles[i])) << doubles[i];
        EXPECT_TRUE(same(query->FieldByName("f")->GetAsFloat(), floats[i])) << floats[i];
        EXPECT_EQ(query->FieldByName("d3")->GetAsFloat(), 1.235);
      }
      const auto on_server = [&](const char* sign) {
        for (size_t i = 0; i < std::size(doubles); ++i) {
          char check[200];
          std::snprintf(check, sizeof check, "SELECT COUNT(*) FROM dv WHERE id = %zu AND d = %s%.17g AND f = %s%.17g",
                        i, sign, doubles[i], sign, static_cast<double>(floats[i]));
          EXPECT_EQ(Value(check), "1") << check;
        }
      };
      on_server("");
      for (query->First(); !query->GetEOF(); query->Next()) {
        const size_t i = static_cast<size_t>(query->FieldByName("id")->GetAsInteger());
        query->Edit();
        query->FieldByName("d")->SetAsFloat(-doubles[i]);
        query->FieldByName("f")->SetAsFloat(-floats[i]);
        query->Post();
      }
      on_server("-");
      query->Refresh();
      for (query->First(); !query->GetEOF(); query->Next()) {
        const size_t i = static_cast<size_t>(query->FieldByName("id")->GetAsInteger());
        EXPECT_TRUE(same(query->FieldByName("d")->GetAsFloat(), -doubles[i])) << doubles[i];
        // FLOAT comes as six digits of text, whole in binary rows only.
        if (prepared) {
          EXPECT_TRUE(same(query->FieldByName("f")->GetAsFloat(), -floats[i])) << floats[i];
        }
      }
      // A copy of a value read keeps it too.
      query->First();
      const Variant copied = query->FieldByName("d")->AsVariant();
      query->Append();
      query->FieldByName("id")->SetAsInteger(100);
      query->FieldByName("d")->SetAsVariant(copied);
      query->Post();
      EXPECT_TRUE(same(query->FieldByName("d")->GetAsFloat(), copied.AsDouble()));
      EXPECT_EQ(Value("SELECT COUNT(*) FROM dv WHERE id = 100 AND d = -1e-100"), "1");
      query->Close();
    }
  }
}

// A row of a table without a key is found by the statements made for it,
// whatever FLOAT and BIT values it holds and however they were read: each
// edit changes one row, of two alike too, a refresh finds a row without
// a twin, and a delete removes one; a FLOAT read whole tells the row
// exactly.
TEST_F(MyExactValuesTest, KeylessRowsOfFloatsAndBitsAreEditedAndDeletedOnce) {
  for (const Mode& mode : kModes) {
    for (const bool all_fields : {false, true}) {
      SCOPED_TRACE(std::string(mode.name) + (all_fields ? ", every field" : ""));
      Apply(mode);
      Exec("DROP TABLE IF EXISTS fb");
      Exec("CREATE TABLE fb (f FLOAT, b1 BIT(1), b7 BIT(7), b64 BIT(64), note VARCHAR(10))");
      Exec("INSERT INTO fb VALUES (3.4028234e38, b'1', 0x32, 0xFFFFFFFFFFFFFFFF, 'a'), "
           "(1.17549435e-38, b'0', b'1111111', 0, 'b'), (0.1, b'1', 0, 1, 'c'), (0.1, b'1', 0, 1, 'c')");
      query->Options().SetUpdateAllFields(all_fields);
      query->SQL().SetText("SELECT * FROM fb ORDER BY note");
      if (mode.prepared) query->Prepare();
      try {
        query->Open();
        for (query->First(); !query->GetEOF(); query->Next()) {
          query->Edit();
          query->FieldByName("note")->SetAsString("e" + query->FieldByName("note")->GetAsString());
          query->Post();
          // Rows alike are one row to a refresh: the others only.
          if (query->FieldByName("note")->GetAsString() != "ec") query->RefreshRecord();
        }
        query->First();
        query->Delete();
      } catch (const Exception& e) {
        ADD_FAILURE() << e.Message();
      }
      query->Close();
      query->UnPrepare();
      EXPECT_TRUE(SameRows(Mariadb("SELECT CONCAT(f), HEX(b1), HEX(b7), HEX(b64), note FROM fb ORDER BY note"),
                           (Rows{{"1.17549e-38", "0", "7F", "0", "eb"},
                                 {"0.1", "1", "0", "1", "ec"},
                                 {"0.1", "1", "0", "1", "ec"}})));
      if (!mode.prepared || mode.fields_as_string) continue;
      // Binary rows hold a FLOAT whole: of two rows that six digits
      // cannot tell apart, the one edited is the one changed.
      Exec("DELETE FROM fb");
      Exec("INSERT INTO fb (f, note) VALUES (1.0000001, 'd'), (1.0000002, 'd')");
      query->SQL().SetText("SELECT * FROM fb ORDER BY f");
      query->Prepare();
      query->Open();
      query->Last();
      query->Edit();
      query->FieldByName("note")->SetAsString("ed");
      query->Post();
      query->Close();
      query->UnPrepare();
      EXPECT_EQ(Value("SELECT note FROM fb WHERE f = CAST(1.0000002 AS FLOAT)"), "ed");
      EXPECT_EQ(Value("SELECT note FROM fb WHERE f = CAST(1.0000001 AS FLOAT)"), "d");
    }
  }
  query->Options().SetUpdateAllFields(false);
}

// A value of each type beside a neighbour that differs from it in the last
// digit, microsecond, byte or blank.
struct KeylessCase {
  const char* type;
  const char* value;
  const char* neighbour;
  const char* charset = "";  // the column's, where a session's may lack its characters
};
const KeylessCase kKeylessCases[] = {
    {"DECIMAL(65,30)", "'12345678901234567890123456789012345.123456789012345678901234567891'",
     "'12345678901234567890123456789012345.123456789012345678901234567892'"},
    {"DECIMAL(65,30)", "'-99999999999999999999999999999999999.999999999999999999999999999999'",
     "'-99999999999999999999999999999999999.999999999999999999999999999998'"},
    {"DATETIME(6)", "'2024-02-29 13:45:10.123456'", "'2024-02-29 13:45:10.123457'"},
    {"TIMESTAMP(6) NULL", "'2038-01-19 03:14:07.999999'", "'2038-01-19 03:14:07.999998'"},
    {"TIME(6)", "'-838:59:59.999999'", "'-838:59:59.999998'"},
    {"TIME(6)", "'-00:00:00.000001'", "'00:00:00.000001'"},
    {"TIME(6)", "'100:00:00.5'", "'100:00:00.500001'"},
    {"YEAR", "2155", "0"},
    {"ENUM('a','b','c d')", "'c d'", "'b'"},
    {"SET('x','y','z')", "'x,z'", "'x'"},
    {"JSON", "'{\"a\": [1, 2.5]}'", "'{\"a\": [1, 2.50]}'"},
    {"BINARY(4)", "x'61620000'", "x'61620001'"},
    {"VARBINARY(10)", "x'005C2700'", "x'005C27'"},
    {"BLOB", "x'005C27'", "x'005C2700'"},
    {"TEXT CHARACTER SET latin1", "x'E95C27'", "x'E95C2727'", "latin1"},
    {"VARCHAR(10) CHARACTER SET sjis", "x'955C'", "x'955C41'", "sjis"},
    {"VARCHAR(10) CHARACTER SET gbk", "x'815C'", "x'815C5C'", "gbk"},
    {"CHAR(5)", "'ab  '", "'ab c'"},
    {"VARCHAR(10)", "'ab '", "'ab'"},
    {"VARCHAR(10) CHARACTER SET latin1", "x'41E9'", "x'61E9'", "latin1"},
    {"TEXT", "'x '", "'X'"},
    {"BIGINT UNSIGNED", "18446744073709551615", "18446744073709551614"},
    {"DOUBLE(10,3)", "-0.001", "-0.002"},
    {"DOUBLE(10,3)", "1234567.125", "1234567.124"},
    {"DOUBLE(22,5) ZEROFILL", "3.14152", "3.14153"},
    {"FLOAT(7,2)", "-0.01", "0.01"},
    {"INT", "NULL", "0"},
};

// A row of a table without a key, of every other type at its limits, is
// found by the statements made for it among rows that differ from it in
// the last digit, microsecond, byte or blank: each edit and refresh finds
// it, a delete removes it alone, and its value copied through a parameter,
// of a text or a prepared statement, is itself. Text the session's character set cannot carry is an error,
// never another row.
TEST_F(MyExactValuesTest, KeylessRowsOfEveryTypeAreFoundAmongTheirNeighbours) {
  struct Session {
    Mode mode;
    const char* charset;
    bool all_fields;
    bool row_version = false;
  };
  std::vector<Session> sessions;
  for (const Mode& mode : kModes) sessions.push_back({mode, "", false});
  for (const char* charset : {"sjis", "gbk"}) {
    sessions.push_back({kModes[0], charset, false});
    sessions.push_back({kModes[11], charset, true});
  }
  for (const int mode : {1, 6, 10}) sessions.push_back({kModes[mode], "", true});
  sessions.push_back({kModes[0], "", false, true});
  sessions.push_back({kModes[10], "", true, true});
  // The server's side, seen from a session of its own.
  auto other = testing::OpenConnection(testing::DirectApi(), settings);
  const auto seen = [&](const std::string& sql) { return testing::ApiQuery(other->GetAPI(), other->GetHandle(), sql); };
  for (const Session& session : sessions) {
    Apply(session.mode);
    query->Options().SetUpdateAllFields(session.all_fields);
    query->MyOptions().SetCheckRowVersion(session.row_version);
    if (*session.charset) {
      connection->Disconnect();
      connection->GetOptions().SetCharset(session.charset);
      connection->Connect();
    }
    Exec("SET time_zone = '+00:00'");
    for (const KeylessCase& c : kKeylessCases) {
      SCOPED_TRACE(std::string(session.mode.name) + " " + session.charset + (session.all_fields ? " every field" : "") +
                   (session.row_version ? " row version" : "") + ": " + c.type + " " + c.value);
      // latin1 sessions lack the multibyte sets' characters, those sets lack latin1's.
      const bool multibyte = std::string(c.charset) == "sjis" || std::string(c.charset) == "gbk";
      const bool carried = !*c.charset || session.mode.unicode || multibyte == (*session.charset != '\0');
      Exec("DROP TABLE IF EXISTS kc");
      Exec(std::string("CREATE TABLE kc (x ") + c.type + ", note VARCHAR(10)) CHARACTER SET utf8mb4");
      Exec(std::string("INSERT INTO kc VALUES (") + c.neighbour + ", 'a'), (" + c.value + ", 'a'), (" + c.value +
           ", 'a')");
      const Rows before = seen("SELECT HEX(x) FROM kc");
      ASSERT_EQ(before.size(), 3u);
      query->SQL().SetText("SELECT * FROM kc");
      if (session.mode.prepared) query->Prepare();
      try {
        query->Open();
        // The last first: the first row alike in the other columns is not it.
        int n = 3;
        for (query->Last(); !query->GetBOF(); query->Prior()) {
          query->Edit();
          query->FieldByName("note")->SetAsString("e" + std::to_string(--n));
          query->Post();
          query->RefreshRecord();
        }
        Rows expected = before;
        for (size_t i = 0; i < expected.size(); ++i) expected[i].push_back("e" + std::to_string(i));
        EXPECT_TRUE(SameRows(seen("SELECT HEX(x), note FROM kc ORDER BY note"), expected));
        // The value itself through a parameter.
        query->Last();
        auto* insert = MakeComponent<TMyCommand>(nullptr);
        insert->SetConnection(connection);
        insert->SQL().SetText("INSERT INTO kc VALUES (:x, 'p')");
        if (session.mode.prepared) insert->Prepare();
        insert->Params().Items(0)->Assign(query->FieldByName("x"));
        insert->Execute();
        insert->Free();
        if (carried) {
          EXPECT_EQ(Value("SELECT COUNT(*) FROM kc a, kc b WHERE a.note = 'p' AND b.note = 'e2' AND "
                          "a.x <=> b.x AND HEX(a.x) <=> HEX(b.x)"),
                    "1");
        }
        query->Prior();
        query->Delete();
        EXPECT_EQ(Value("SELECT GROUP_CONCAT(note ORDER BY note) FROM kc"), "e0,e2,p");
      } catch (const Exception& e) {
        EXPECT_FALSE(carried) << e.Message();
        EXPECT_NE(e.Message().find("Update failed"), std::string::npos) << e.Message();
        query->Cancel();
        EXPECT_TRUE(SameRows(seen("SELECT HEX(x) FROM kc WHERE note = 'a'"), before));
      }
      query->Close();
      query->UnPrepare();
    }
  }
  query->MyOptions().SetCheckRowVersion(false);
  query->Options().SetUpdateAllFields(false);
}

// A blob or text of a row without a key, edited itself, is found by the
// value it had, among rows that differ in it alone.
TEST_F(MyExactValuesTest, AKeylessRowWhoseBlobIsEditedIsFoundByTheValueItHad) {
  for (const Mode& mode : {kModes[0], kModes[1], kModes[8], kModes[10]}) {
    for (const bool cached : {false, true}) {
      for (const bool all_fields : {false, true}) {
        SCOPED_TRACE(std::string(mode.name) + (cached ? ", cached" : "") + (all_fields ? ", every field" : ""));
        Apply(mode);
        Exec("DROP TABLE IF EXISTS kb");
        Exec("CREATE TABLE kb (b BLOB, t TEXT, note VARCHAR(10))");
        Exec("INSERT INTO kb VALUES (x'01', 'x', 'a'), (x'02', 'y', 'a'), (NULL, NULL, 'a')");
        query->Options().SetUpdateAllFields(all_fields);
        query->SetCachedUpdates(cached);
        query->SQL().SetText("SELECT * FROM kb");
        if (mode.prepared) query->Prepare();
        try {
          query->Open();
          query->Next();
          query->Edit();
          query->FieldByName("b")->SetAsString("zz");
          query->FieldByName("t")->SetAsString("tt");
          query->Post();
          query->Next();
          query->Edit();
          query->FieldByName("b")->SetAsString("nn");
          query->Post();
          // Edited again, then deleted: by the value it has now.
          query->Edit();
          query->FieldByName("b")->SetAsString("mm");
          query->Post();
          if (cached) query->ApplyUpdates();
          if (!cached) query->RefreshRecord();
          if (cached) query->CommitUpdates();
          query->Prior();
          query->Delete();
          if (cached) query->ApplyUpdates();
        } catch (const Exception& e) {
          ADD_FAILURE() << e.Message();
        }
        query->Close();
        query->UnPrepare();
        query->SetCachedUpdates(false);
        EXPECT_EQ(Mariadb("SELECT HEX(b), t, note FROM kb"), (Rows{{"01", "x", "a"}, {"6D6D", Cell(), "a"}}));
      }
    }
  }
  query->Options().SetUpdateAllFields(false);
}

}  // namespace
}  // namespace dac
