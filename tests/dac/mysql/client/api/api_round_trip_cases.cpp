// The round-trip cases of api_round_trip_cases.h.
#include "tests/dac/mysql/client/api/api_round_trip_cases.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "dac/framework/values/bcd.h"
#include "dac/mysql/client/wire/protocol.h"
#include "dac/store/blob/blob.h"
#include "dac/store/record/data_types.h"
#include "platform/text/format_settings.h"
#include "platform/time/date_time.h"

namespace dac::testing {
namespace {

// Builds a DateTime from calendar parts. If plat::TryEncodeDateTime rejects them, the expectation
// fails and the 0 it started with is returned, so the case still runs.
DateTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
  DateTime value = 0;
  EXPECT_TRUE(plat::TryEncodeDateTime(y, mo, d, h, mi, s, ms, value));
  return value;
}

// Returns a 256-byte string that holds each byte value from 0 to 255 once, in order. A binary
// column then has to carry NUL, the high bytes and every quoting character.
std::string AllBytes() {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes += static_cast<char>(i);
  return bytes;
}

// Equal without printing megabytes when they are not.
void ExpectSameValue(const Rows& rows, const std::optional<std::string>& expected, const char* how) {
  // A round trip selects one column from a table holding one row, so any other shape fails here
  // before the value is compared.
  ASSERT_EQ(rows.size(), 1u) << how;
  ASSERT_EQ(rows[0].size(), 1u) << how;
  const std::optional<std::string>& got = rows[0][0];
  // NULL against non-NULL is settled first; when both are NULL there is nothing more to check.
  ASSERT_EQ(got.has_value(), expected.has_value()) << how;
  if (!got) return;
  // Sizes are compared before contents, so std::mismatch below can walk expected alongside got
  // without running past its end.
  ASSERT_EQ(got->size(), expected->size()) << how;
  // Above 1000 bytes only the offset of the first differing byte is reported, so a failing 20 MB
  // blob prints "differs at N" rather than both values.
  if (got->size() > 1000) {
    const auto differs = std::mismatch(got->begin(), got->end(), expected->begin()).first;
    EXPECT_TRUE(differs == got->end()) << how << ": differs at " << differs - got->begin();
  } else {
    EXPECT_EQ(*got, *expected) << how;
  }
}

}  // namespace

// Recreates table rt with the case's column type and inserts the value through a one-parameter
// prepared statement. It then reads the value back twice, by text query and by prepared select,
// and expects c.text from each.
void ApiRoundTripTest::Check(const RoundTrip& c) {
  SCOPED_TRACE(c.name);
  // Cases flagged unicode use the connection switched to utf8mb4 in SetUp, and the same flag goes
  // to Execute below.
  ApiConnection& con = c.unicode ? *utf8_ : *latin1_;
  // The temporary table lasts as long as the connection, and each case of a test shares that
  // connection, so the table is dropped before it is made again.
  ApiQuery(api(), con.get(), "DROP TEMPORARY TABLE IF EXISTS rt");
  ApiQuery(api(), con.get(), std::string("CREATE TEMPORARY TABLE rt (v ") + c.column + ")");
  ApiStatement insert(api(), con.get());
  ASSERT_EQ(insert.Prepare("INSERT INTO rt VALUES (?)"), 0) << insert.error();
  TParamDescs params;
  // The case's type and value become the single parameter bound to the ? of the insert.
  AddParam(params, c.type, c.value);
  ASSERT_EQ(insert.Execute(params, c.unicode), 0) << insert.error();
  // The text protocol is checked here and the prepared (binary) protocol below; both must give the
  // same text.
  ExpectSameValue(ApiQuery(api(), con.get(), "SELECT v FROM rt"), c.text, "text query");
  ApiStatement select(api(), con.get());
  ASSERT_EQ(select.Prepare("SELECT v FROM rt"), 0) << select.error();
  ASSERT_EQ(select.Execute(TParamDescs()), 0) << select.error();
  ExpectSameValue(select.FetchAll(), c.text, "prepared select");
}

// Every test is skipped when no server settings are found. Otherwise two connections are opened to
// that server for the API under test.
void ApiRoundTripTest::SetUp() {
  const auto settings = ServerOf(GetParam());
  if (!settings) GTEST_SKIP() << "no test server: VARNEL_MYSQL_HOST/PORT are unset (scripts/test provides them)";
  latin1_ = std::make_unique<ApiConnection>(GetParam(), *settings);
  utf8_ = std::make_unique<ApiConnection>(GetParam(), *settings);
  // Only this connection changes its character set; the other keeps the session default.
  ApiQuery(api(), utf8_->get(), "SET NAMES utf8mb4");
}

// The status flags say how the session reads string literals: they follow
// every change of sql_mode, and a failed statement leaves them standing.
TEST_P(ApiRoundTripTest, TheServerStatusFollowsTheEscapingMode) {
  PMySqlCon con = latin1_->get();
  // Tests only the no-backslash-escapes bit of the status flags.
  const auto escapes_off = [&] { return (api()._mysql_server_status(con) & kServerStatusNoBackslashEscapes) != 0; };
  EXPECT_FALSE(escapes_off());
  ApiQuery(api(), con, "SET SESSION sql_mode = CONCAT(@@sql_mode, ',NO_BACKSLASH_ESCAPES')");
  EXPECT_TRUE(escapes_off());
  ApiQuery(api(), con, "SELECT 1");
  EXPECT_TRUE(escapes_off());
  const std::string failing = "SELECT * FROM no_such_table_anywhere";
  // Sent through mysql_real_query directly so that its nonzero error return can be checked; the
  // flag must survive the failure.
  EXPECT_NE(api().mysql_real_query(con, failing, static_cast<uint32_t>(failing.size())), 0);
  EXPECT_TRUE(escapes_off());
  // A lone backslash is a character of its own now.
  EXPECT_EQ(ApiQuery(api(), con, "SELECT HEX('\\')"), (Rows{{std::string("5C")}}));
  // Removes the mode again; the flag must drop with it.
  ApiQuery(api(), con, "SET SESSION sql_mode = REPLACE(@@sql_mode, 'NO_BACKSLASH_ESCAPES', '')");
  EXPECT_FALSE(escapes_off());
}

// The status flags tell a transaction open however it began, until it
// ends: a failed statement leaves the flag standing.
TEST_P(ApiRoundTripTest, TheServerStatusTellsAnOpenTransaction) {
  PMySqlCon con = latin1_->get();
  // Tests only the in-transaction bit of the status flags.
  const auto in_transaction = [&] { return (api()._mysql_server_status(con) & kServerStatusInTrans) != 0; };
  // InnoDB makes the inserts transactional, so ROLLBACK undoes them and the final count can be 0.
  ApiQuery(api(), con, "CREATE TEMPORARY TABLE st (n INT) ENGINE=InnoDB");
  EXPECT_FALSE(in_transaction());
  // Three ways to open a transaction. With autocommit set to 0 nothing is open until the insert
  // below runs.
  for (const char* begin : {"START TRANSACTION", "BEGIN", "SET autocommit = 0"}) {
    SCOPED_TRACE(begin);
    ApiQuery(api(), con, begin);
    ApiQuery(api(), con, "INSERT INTO st VALUES (1)");
    EXPECT_TRUE(in_transaction());
    const std::string failing = "SELECT * FROM no_such_table_anywhere";
    EXPECT_NE(api().mysql_real_query(con, failing, static_cast<uint32_t>(failing.size())), 0);
    EXPECT_TRUE(in_transaction());
    ApiQuery(api(), con, "ROLLBACK");
    EXPECT_FALSE(in_transaction());
    // Restores autocommit so that the next round starts outside a transaction.
    ApiQuery(api(), con, "SET autocommit = 1");
  }
  // Every round's insert was rolled back, so the table must be empty.
  EXPECT_EQ(ApiQuery(api(), con, "SELECT COUNT(*) FROM st"), (Rows{{std::string("0")}}));
  ApiQuery(api(), con, "DROP TEMPORARY TABLE st");
}

TEST_P(ApiRoundTripTest, ScalarsDatesAndText) {
  // é, t, é, a space, the euro sign, a space and an emoji beyond the BMP, which takes a surrogate
  // pair in UTF-16 and four bytes in UTF-8.
  const std::u16string wide = u"\u00e9t\u00e9 \u20ac \U0001F600";
  const std::string all_bytes = AllBytes();
  // Each case gives a name, column type, data type, value, expected text and an optional unicode
  // flag. TIME values are in days: 1.5 gives 36:00:00 and -1.5/24 gives -01:30:00.
  const RoundTrip cases[] = {
      {"uint32 max", "INT UNSIGNED", dtUInt32, uint32_t{4294967295u}, "4294967295"},
      {"word max", "SMALLINT UNSIGNED", dtWord, uint16_t{65535}, "65535"},
      {"int8 min", "TINYINT", dtInt8, int8_t{-128}, "-128"},
      {"smallint min", "SMALLINT", dtSmallint, int16_t{-32768}, "-32768"},
      {"integer min", "INT", dtInteger, std::numeric_limits<int32_t>::min(), "-2147483648"},
      {"largeint min", "BIGINT", dtLargeint, std::numeric_limits<int64_t>::min(), "-9223372036854775808"},
      {"unsigned largeint max", "BIGINT UNSIGNED", dtLargeint, std::numeric_limits<uint64_t>::max(),
       "18446744073709551615"},
      {"boolean", "TINYINT(1)", dtBoolean, true, "1"},
      {"small double", "DOUBLE", dtFloat, 1.5e-7, "0.00000015"},
      {"large double", "DOUBLE", dtFloat, -1e300, "-1e300"},
      {"date", "DATE", dtDate, Variant::FromDateTime(At(2024, 2, 29, 0, 0, 0, 0)), "2024-02-29"},
      {"negative time", "TIME", dtTime, Variant::FromDateTime(-1.5 / 24), "-01:30:00"},
      {"time beyond a day", "TIME", dtTime, Variant::FromDateTime(1.5), "36:00:00"},
      {"date-time with milliseconds", "DATETIME(3)", dtDateTime,
       Variant::FromDateTime(At(2004, 2, 29, 13, 45, 10, 250)), "2004-02-29 13:45:10.250"},
      {"formatted decimal", "DECIMAL(20,4)", dtFmtBCD, StrToBcd("12345678901234.5678"), "12345678901234.5678"},
      {"text with NUL bytes", "VARCHAR(20)", dtString, std::string("a\0b\0", 4), std::string("a\0b\0", 4)},
      {"memo", "TEXT", dtMemo, "line 1\r\nline 2\t\\", "line 1\r\nline 2\t\\"},
      {"code-page text as UTF-8", "VARCHAR(20) CHARACTER SET utf8mb4", dtString, "\xE9t\xE9", "\xC3\xA9t\xC3\xA9",
       true},
      {"wide text as UTF-8", "VARCHAR(20) CHARACTER SET utf8mb4", dtWideString, wide,
       "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
      {"bytes", "VARBINARY(256)", dtBytes, TBytes(all_bytes.begin(), all_bytes.end()), all_bytes},
      {"NULL", "INT", dtInteger, Variant::Null(), std::nullopt},
      {"NULL text", "VARCHAR(5)", dtString, Variant(), std::nullopt},
  };
  // The cases run in order on shared connections; Check recreates the table each time, so no row
  // from one case reaches the next.
  for (const RoundTrip& c : cases) Check(c);
}

// The process-wide decimal separator becomes a comma, yet the expected texts "-1.2345" and "2.50"
// use a point.
TEST_P(ApiRoundTripTest, DecimalUnderACommaSeparator) {
  const plat::FormatSettings saved = plat::ProcessFormatSettings();
  plat::ProcessFormatSettings().decimal_separator = ',';
  // The expected "-1.2345" shows that FromRaw(-12345) carries four implied decimal places.
  Check({"currency", "DECIMAL(10,4)", dtBCD, Currency::FromRaw(-12345), "-1.2345"});
  Check({"double as decimal", "DECIMAL(10,2)", dtFmtBCD, 2.5, "2.50"});
  // A failed ASSERT inside Check returns only from Check, so this restore still runs.
  plat::ProcessFormatSettings() = saved;
}

TEST_P(ApiRoundTripTest, BlobsOfSeveralPiecesAndSeveralPackets) {
  // One size under 1 MB and one over; the label chosen below depends on that comparison.
  for (const size_t size : {size_t{200} * 1024, size_t{20} * 1024 * 1024}) {
    std::string content(size, '\0');
    // The pattern (i*7 + i/251) & 0xFF changes with position, so a shifted or repeated piece shows
    // up as a mismatch. For example, i=251 gives (1757+1) & 0xFF = 222.
    for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    SharedRef<TBlob> blob = MakeShared<TBlob>();
    blob->Write(0, static_cast<uint32_t>(size), content.data());
    // The blob must already span more than one piece, so the insert has to join its pieces.
    ASSERT_NE(NextPiece(blob->FirstPiece()), nullptr);
    Check({size < 1024 * 1024 ? "200 KB" : "20 MB", "LONGBLOB", dtBlob, Variant::FromObject(blob.get()), content});
  }
}

// The server's SQLSTATE reaches the caller of every API, for statements
// run as text and prepared alike; a success reads 00000.
// A connect to a database the server lacks fails with the server's own
// error, whichever API makes it.
TEST_P(ApiRoundTripTest, AConnectToAnUnknownDatabaseGivesTheServersError) {
  // A copy of the server settings with only the database changed, to one that does not exist.
  ServerSettings s = *ServerOf(GetParam());
  s.database = "no_such_database_here";
  PMySqlCon con = api().mysql_init(nullptr);
  // An empty host passes nullptr, which leaves the host to the client library's default.
  const char* host = s.host.empty() ? nullptr : s.host.c_str();
  api().mysql_real_connect(con, host, s.user.c_str(), s.password.c_str(), s.database.c_str(),
                           static_cast<uint32_t>(s.port), nullptr, 0);
  // The connect's return is not checked; the error number, the message and the SQLSTATE carry the
  // outcome.
  EXPECT_EQ(api().mysql_errno(con), 1049u);
  EXPECT_TRUE(api().mysql_error(con).ends_with("Unknown database 'no_such_database_here'")) << api().mysql_error(con);
  EXPECT_EQ(api().mysql_sqlstate(con), "42000");
  // The handle came from mysql_init, so it is closed even though the connect failed.
  api().mysql_close(con);
}

TEST_P(ApiRoundTripTest, ErrorsCarryTheServersState) {
  struct Case {
    const char* sql;
    uint32_t code;
    const char* state;
  };
  // The last case is a success, which must read error 0 and state 00000.
  const Case cases[] = {
      {"SELECT * FROM no_such_table", 1146, "42S02"},
      {"SELECT no_such_column", 1054, "42S22"},
      {"SELEC 1", 1064, "42000"},
      {"SELECT 1", 0, "00000"},
  };
  const PMySqlCon con = latin1_->get();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::string sql = c.sql;
    // The return value is ignored; errno and sqlstate are checked instead.
    api().mysql_real_query(con, sql, static_cast<uint32_t>(sql.size()));
    EXPECT_EQ(api().mysql_errno(con), c.code);
    EXPECT_EQ(api().mysql_sqlstate(con), c.state);
    // Reads the result of the successful statement so the connection is free for the prepare
    // below.
    FetchAll(api(), con);
    ApiStatement stmt(api(), con);
    // The same SQL prepared: the prepare's error must carry the code and state the text query
    // gave.
    stmt.Prepare(sql);
    EXPECT_EQ(api().mysql_stmt_errno(stmt.get()), c.code);
    EXPECT_EQ(api().mysql_stmt_sqlstate(stmt.get()), c.state);
  }
}

// A prepared procedure call gives each of its results in turn, then the
// status that ends it; closing or executing again in the middle leaves the
// connection ready for the next command.
TEST_P(ApiRoundTripTest, PreparedProcedureCallsGiveEveryResult) {
  const PMySqlCon con = latin1_->get();
  // Routines named for the API: the runs of the APIs go side by side on one
  // server, and one's CREATE OR REPLACE would swap the other's body.
  const std::string results_proc = "rt_results_" + GetParam().name;
  // Named per API, like results_proc.
  const std::string failing_proc = "rt_failing_" + GetParam().name;
  // Three results: one row, two rows through UNION, and one with a column but no rows because of
  // WHERE 0.
  ApiQuery(api(), con,
           "CREATE OR REPLACE PROCEDURE " + results_proc + "() BEGIN SELECT 1, 'a'; SELECT 2, 'b' UNION SELECT 3, 'c'; "
           "SELECT 'no rows' FROM DUAL WHERE 0; END");
  const std::vector<Rows> expected = {{Row{"1", "a"}}, {Row{"2", "b"}, Row{"3", "c"}}, {}};
  ApiStatement call(api(), con);
  ASSERT_EQ(call.Prepare("CALL " + results_proc + "()"), 0) << call.error();
  // Two rounds show that a fully read call can be executed again on the same statement.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(call.Execute(TParamDescs()), 0) << call.error();
    std::vector<Rows> results;
    int32_t next = 0;
    // mysql_stmt_next_result gives 0 while another result follows, -1 when none remain and a
    // positive value on error. Only results with columns are collected, which leaves out the
    // closing status.
    for (; next == 0; next = api().mysql_stmt_next_result(call.get()))
      if (api().mysql_stmt_field_count(call.get()) > 0) results.push_back(call.FetchAll());
    // -1 after the last result means the call ended without error.
    EXPECT_EQ(next, -1) << call.error();
    EXPECT_EQ(results, expected);
    // A plain query right after shows that no result is left pending on the connection.
    EXPECT_EQ(ApiQuery(api(), con, "SELECT 'ready'"), Rows{Row{"ready"}});
  }
  // Left after its first result: executing again, or closing, reads past
  // the rest; the close reaches the server.
  const auto closes = [&] {
    // The session's count of statement closes received by the server; the value is in the second
    // column.
    const Rows status = ApiQuery(api(), con, "SHOW SESSION STATUS LIKE 'Com_stmt_close'");
    return status.size() == 1 && status[0][1] ? *status[0][1] : "<none>";
  };
  const std::string closes_before = closes();
  for (const bool close : {false, true}) {
    SCOPED_TRACE(close ? "closed" : "executed again");
    ApiStatement again(api(), con);
    ASSERT_EQ(again.Prepare("CALL " + results_proc + "()"), 0) << again.error();
    ASSERT_EQ(again.Execute(TParamDescs()), 0) << again.error();
    // Only the first result is read before the statement runs again or is left.
    EXPECT_EQ(again.FetchAll(), expected[0]);
    if (!close) {
      ASSERT_EQ(again.Execute(TParamDescs()), 0) << again.error();
      EXPECT_EQ(again.FetchAll(), expected[0]);
      // Reads past every remaining result of the second execution.
      while (api().mysql_stmt_next_result(again.get()) == 0) {
      }
    }
  }
  // Exactly two more closes are expected, one for each statement prepared in the loop above.
  EXPECT_EQ(std::stoi(closes()), std::stoi(closes_before) + 2);
  EXPECT_EQ(api().mysql_errno(con), 0u);
  EXPECT_EQ(ApiQuery(api(), con, "SELECT 'still ready'"), Rows{Row{"still ready"}});
  // An error in a later result, in place of its columns or of its first
  // row (its rows read or passed over), ends the call with the server's
  // words, and the statement runs again.
  struct Failing {
    const char* second;
    uint32_t code;
    const char* state;
    // Whether the rows of the failing result are fetched rather than passed over.
    bool read_rows;
  };
  // The missing table fails in place of the second result's columns. The subquery yields two rows,
  // so that case fails in place of the first row; it runs once with rows read and once with them
  // skipped.
  for (const Failing& f : {Failing{"SELECT * FROM no_such_table", 1146, "42S02", false},
                           Failing{"SELECT (SELECT 1 UNION SELECT 2)", 1242, "21000", true},
                           Failing{"SELECT (SELECT 1 UNION SELECT 2)", 1242, "21000", false}}) {
    SCOPED_TRACE(f.second + std::string(f.read_rows ? ", rows read" : ""));
    ApiQuery(api(), con, "CREATE OR REPLACE PROCEDURE " + failing_proc + "() BEGIN SELECT 1; " + f.second + "; END");
    ApiStatement failing(api(), con);
    ASSERT_EQ(failing.Prepare("CALL " + failing_proc + "()"), 0) << failing.error();
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(failing.Execute(TParamDescs()), 0) << failing.error();
      EXPECT_EQ(failing.FetchAll(), Rows{Row{"1"}});
      // Either the error comes at once (positive), or it comes later and the second result's
      // columns arrive first (0).
      int32_t next = api().mysql_stmt_next_result(failing.get());
      if (next == 0 && f.read_rows) {
        tools::StatementRows rows(api(), failing.get());
        Row row;
        // The fetch must report an error, neither success 0 nor kMySqlNoData. next stays 0 on this
        // path, which read_rows lets through the check below.
        const int32_t fetched = rows.Next(row);
        EXPECT_TRUE(fetched != 0 && fetched != kMySqlNoData) << fetched;
      } else if (next == 0) {
        // Moving past the unread rows must reach the error, so next becomes positive.
        next = api().mysql_stmt_next_result(failing.get());
      }
      EXPECT_TRUE(next > 0 || f.read_rows) << next;
      EXPECT_EQ(api().mysql_stmt_errno(failing.get()), f.code) << failing.error();
      EXPECT_EQ(api().mysql_stmt_sqlstate(failing.get()), f.state);
      // The connection stays usable, and the second round shows the statement runs again after the
      // error.
      EXPECT_EQ(ApiQuery(api(), con, "SELECT 'after the error'"), Rows{Row{"after the error"}});
    }
  }
}

// An AUTO_INCREMENT beyond 2^63 is an insert id like any other; a spatial
// column comes through a prepared statement as its bytes.
TEST_P(ApiRoundTripTest, UnsignedInsertIdsAndSpatialColumns) {
  const PMySqlCon con = latin1_->get();
  ApiQuery(api(), con, "DROP TEMPORARY TABLE IF EXISTS rt_ids");
  ApiQuery(api(), con,
           "CREATE TEMPORARY TABLE rt_ids (id BIGINT UNSIGNED AUTO_INCREMENT PRIMARY KEY, g GEOMETRY) "
           "AUTO_INCREMENT = 18446744073709551610");
  ApiQuery(api(), con, "INSERT INTO rt_ids (g) VALUES (ST_GeomFromText('POINT(1 2)'))");
  EXPECT_EQ(api().mysql_insert_id(con), 18446744073709551610u);
  // A NULL geometry still takes the next id, one above the first.
  ApiQuery(api(), con, "INSERT INTO rt_ids (g) VALUES (NULL)");
  EXPECT_EQ(api().mysql_insert_id(con), 18446744073709551611u);
  const std::string sql = "SELECT id, g, ST_AsText(g) FROM rt_ids ORDER BY id";
  const Rows text = ApiQuery(api(), con, sql);
  ASSERT_EQ(text.size(), 2u);
  // The third column is the server's text form of the point; only the first row is checked.
  EXPECT_EQ(text[0][2], "POINT(1 2)");
  ApiStatement select(api(), con);
  ASSERT_EQ(select.Prepare(sql), 0) << select.error();
  ASSERT_EQ(select.Execute(TParamDescs()), 0) << select.error();
  // The prepared select must match the text rows exactly, including the raw bytes of g and the
  // NULL in the second row.
  EXPECT_EQ(select.FetchAll(), text);
}

}  // namespace dac::testing
