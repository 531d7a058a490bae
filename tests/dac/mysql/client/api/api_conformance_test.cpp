// What every client API implementation must do against a real server:
// connecting, text results and their value accessors, column descriptions,
// counts, multi-statement results, killing, prepared statements, and handles
// that outlive their connection. Run once per API object (see the end).
#include <chrono>
#include <cstring>

#include "dac/store/record/data_types.h"
#include "tests/dac/mysql/client/api_test_support.h"
#include "tests/dac/mysql/client/fake_server.h"
#include "tests/support/eventually.h"

namespace dac {
namespace {

using testing::ApiConnection;
using testing::ApiQuery;
using testing::ApiStatement;
using testing::Row;
using testing::Rows;

// Fixture for the conformance suite; each TEST_P below runs once for each of the three API values
// instantiated at the end of the file, and api() gives the current value's API object.
class ApiConformanceTest : public ::testing::TestWithParam<testing::ApiUnderTest> {
 protected:
  TMySQLAPI& api() { return GetParam().api(); }
};

// A connect that fails still leaves a handle whose errno_() and error() can be read, so each
// failure is checked through the handle and not through a thrown error.
TEST_P(ApiConformanceTest, FailedConnectsStillGiveTheHandle) {
  REQUIRE_TEST_SERVER(s);
  // Flags 0, no password override, and a port that UnusedPort picked, so nothing should be
  // listening there and the connect is refused at the socket level.
  ApiConnection refused(api(), s, 0, std::nullopt, static_cast<uint32_t>(testing::UnusedPort()));
  // The client library tells every failed connect as 2002.
  EXPECT_TRUE(refused.errno_() == 2003u || refused.errno_() == 2002u) << refused.error();
  // The right password with "x" appended, so the server accepts the socket but refuses the log-in
  // with 1045.
  ApiConnection denied(GetParam(), s, 0, s.password + "x");
  EXPECT_EQ(denied.errno_(), 1045u);
  EXPECT_NE(denied.error().find("Access denied for user"), std::string::npos) << denied.error();
  // The good connection is checked last, so the two failed handles before it are shown not to
  // affect later connects.
  ApiConnection fine(GetParam(), s);
  EXPECT_EQ(fine.errno_(), 0u) << fine.error();
  EXPECT_FALSE(api().mysql_get_server_info(fine.get()).empty());
  EXPECT_NE(api().mysql_thread_id(fine.get()), 0u);
}

// Four rows cover a NULL, an empty value, binary bytes that include a zero, 0xFF and a newline,
// and a 300-byte value. Every accessor must give the same bytes for each of them.
TEST_P(ApiConformanceTest, RowsAndEveryValueAccessor) {
  REQUIRE_TEST_SERVER(s);
  ApiConnection c(GetParam(), s);
  const std::string binary("b\0\xFF\n", 4);
  const std::string long_value(300, 'L');
  ApiQuery(api(), c.get(), "CREATE TEMPORARY TABLE v (id INT, val BLOB)");
  // The hex literal is the same four bytes as binary, and REPEAT gives the same 300 characters as
  // long_value.
  ApiQuery(api(), c.get(), "INSERT INTO v VALUES (1, NULL), (2, ''), (3, X'6200FF0A'), (4, REPEAT('L', 300))");
  const std::string sql = "SELECT id, val FROM v ORDER BY id";
  ASSERT_EQ(api().mysql_real_query(c.get(), sql, static_cast<uint32_t>(sql.size())), 0);
  // The field count is known as soon as the query is answered, before any result is taken.
  EXPECT_EQ(api().mysql_field_count(c.get()), 2u);
  PMySqlRes result = api().mysql_use_result(c.get());
  ASSERT_NE(result, nullptr) << c.error();
  EXPECT_EQ(api().mysql_num_fields(result), 2u);
  const std::optional<std::string> expected[] = {std::nullopt, "", binary, long_value};
  // 400 bytes leaves room for the 300-byte value written at offset 1 or 2 plus its terminator. The
  // 'Z' fill shows which bytes a copy did not touch.
  char buffer[400];
  for (const auto& value : expected) {
    PMySqlRow row = api().mysql_fetch_row(result);
    ASSERT_NE(row, nullptr) << c.error();
    TMySqlLengths lengths;
    // Lengths are filled for the row fetched last, one entry per column.
    api()._mysql_fetch_lengths(result, lengths);
    ASSERT_EQ(lengths.size(), 2u);
    EXPECT_EQ(api()._mysql_fetch_value_is_null(row, 1), !value.has_value());
    // This pointer is the reference that the in-place readers below must return unchanged, which
    // shows they read the row without copying it.
    const char* at = api()._mysql_fetch_value_ptr(result, row, 1);
    if (&api() == &MyAPIDirect()) {
      // The direct API's row, read in place, says what the calls say.
      const TMySqlBinds& values = TMySQLAPIDirect::RowValues(row);
      EXPECT_EQ(values.IsNull(1), !value.has_value());
      EXPECT_EQ(values.ValuePtr(1), at);
      EXPECT_EQ(values.Lengths()[1], lengths[1]);
    }
    // Every API's row read in place, whether its own way or the default's.
    TMySqlRowValues in_place;
    // Data(1) must equal at, so the filled values point into the row itself and do not hold a
    // copy.
    api()._mysql_fetch_row_values(result, row, in_place);
    ASSERT_EQ(in_place.Count(), 2u);
    EXPECT_EQ(in_place.IsNull(1), !value.has_value());
    EXPECT_EQ(in_place.Data(1), at);
    EXPECT_EQ(in_place.Length(1), lengths[1]);
    // NULL: a nil pointer, and a copy that still ends the reused buffer.
    std::memset(buffer, 'Z', sizeof buffer);
    // Writes column 1 at buffer + 2 with a limit of 350 and ends it with '\0'. For NULL only the
    // terminator is written, at index 2.
    api()._mysql_fetch_value_to_str(row, 1, buffer, 2, 350);
    if (!value) {
      EXPECT_EQ(at, nullptr);
      EXPECT_EQ(buffer[2], '\0');
      continue;
    }
    // A null pointer is accepted only for the empty value.
    ASSERT_EQ(lengths[1], value->size());
    ASSERT_TRUE(value->empty() || at != nullptr);
    EXPECT_EQ(std::string(at, lengths[1]), *value);
    EXPECT_EQ(api()._mysql_fetch_value_str(row, 1), *value);
    int offset = 0;
    // The accessor returns a base pointer and sets offset, and the value starts at storage +
    // offset.
    const char* storage = api()._mysql_fetch_value_arr(row, 1, offset);
    EXPECT_EQ(std::string(storage + offset, lengths[1]), *value);
    // These checks read the copy made at the call above, so the 300-byte value ends with '\0' at
    // index 302 and the empty one at index 2.
    EXPECT_EQ(std::string(buffer + 2, value->size()), *value);
    EXPECT_EQ(buffer[2 + value->size()], '\0');
    // Copies stop at the value, whatever length is asked for.
    std::memset(buffer, 'Z', sizeof buffer);
    // The limit is 399, but only value->size() bytes are written from index 1 and no terminator
    // follows, so the next byte is still 'Z'.
    api()._mysql_fetch_value_to_buff(row, 1, buffer, 1, 399);
    EXPECT_EQ(std::string(buffer + 1, value->size()), *value);
    EXPECT_EQ(buffer[1 + value->size()], 'Z');
    // The expected bytes show that this overload writes from index 0. The terminator lands after
    // one character, or at index 0 at once for the empty value.
    api()._mysql_fetch_value_to_str(row, 1, static_cast<void*>(buffer), 1);
    EXPECT_EQ(buffer[value->empty() ? 0 : 1], '\0');
  }
  // After the fourth row a null row with errno 0 means the end of the rows, not an error.
  EXPECT_EQ(api().mysql_fetch_row(result), nullptr);
  EXPECT_EQ(c.errno_(), 0u);
  api().mysql_free_result(result);
  EXPECT_EQ(ApiQuery(api(), c.get(), "SELECT 1"), Rows{Row{"1"}});
}

// Aliases on both the column and the table separate name from org_name and table from org_table.
// The table is empty, so only the descriptions are read.
TEST_P(ApiConformanceTest, ColumnDescriptions) {
  REQUIRE_TEST_SERVER(s);
  ApiConnection c(GetParam(), s);
  ApiQuery(api(), c.get(),
           "CREATE TEMPORARY TABLE t (id INT UNSIGNED NOT NULL AUTO_INCREMENT PRIMARY KEY, name VARCHAR(20), "
           "body LONGTEXT)");
  const std::string sql = "SELECT id AS ident, name, body, 1 + 1 AS two FROM t AS a";
  ASSERT_EQ(api().mysql_real_query(c.get(), sql, static_cast<uint32_t>(sql.size())), 0);
  PMySqlRes result = api().mysql_use_result(c.get());
  ASSERT_NE(result, nullptr);
  // Column 1 is read with true as the third argument and the others with false. The checks below
  // expect the same lengths either way.
  const TMYSQL_FIELD id = api()._mysql_fetch_field_direct(result, 0, false);
  EXPECT_EQ(id.name, "ident");
  EXPECT_EQ(id.org_name, "id");
  EXPECT_EQ(id.table, "a");
  EXPECT_EQ(id.org_table, "t");
  EXPECT_EQ(id.type, mftLong);
  // The flags are masked, so other flags the server sets do not fail the check.
  const uint32_t id_flags = kNotNullFlag | kPriKeyFlag | kUnsignedFlag | kAutoIncrementFlag;
  EXPECT_EQ(id.flags & id_flags, id_flags);
  EXPECT_EQ(id.length, 10);
  const TMYSQL_FIELD name = api()._mysql_fetch_field_direct(result, 1, true);
  EXPECT_EQ(name.type, mftVarString);
  EXPECT_EQ(name.length, 20);  // latin1: one byte a character, whatever use_unicode says over 4.1
  EXPECT_EQ(api()._mysql_fetch_field_direct(result, 2, false).length, 65535);
  // A computed column takes its alias as org_name and has no table.
  const TMYSQL_FIELD two = api()._mysql_fetch_field_direct(result, 3, false);
  EXPECT_EQ(two.org_name, "two");
  EXPECT_EQ(two.table, "");
  // With no rows the result is drained at once, so freeing it leaves the connection in sync.
  EXPECT_EQ(api().mysql_fetch_row(result), nullptr);
  api().mysql_free_result(result);
}

TEST_P(ApiConformanceTest, CountsInsertIdAndInfo) {
  REQUIRE_TEST_SERVER(s);
  ApiConnection c(GetParam(), s);
  ApiQuery(api(), c.get(), "CREATE TEMPORARY TABLE t (id INT AUTO_INCREMENT PRIMARY KEY, v INT)");
  ApiQuery(api(), c.get(), "INSERT INTO t (v) VALUES (1), (2), (3)");
  // For a multi-row insert the insert id is the id of the first row, 1, not the last.
  EXPECT_EQ(api().mysql_insert_id(c.get()), 1u);
  EXPECT_EQ(api().mysql_affected_rows(c.get()), 3u);
  EXPECT_EQ(api().mysql_field_count(c.get()), 0u);
  ApiQuery(api(), c.get(), "UPDATE t SET v = v * 10 WHERE id > 1");
  EXPECT_EQ(api().mysql_affected_rows(c.get()), 2u);
  // Only ids 2 and 3 match, and both change because v is multiplied by 10, giving 2 for both
  // matched and changed.
  EXPECT_EQ(api().mysql_info(c.get()), "Rows matched: 2  Changed: 2  Warnings: 0");
}

TEST_P(ApiConformanceTest, UseResultOnceAndOnlyWithRows) {
  REQUIRE_TEST_SERVER(s);
  ApiConnection c(GetParam(), s);
  ApiQuery(api(), c.get(), "DO 1");
  // A statement with no result set yields null with errno 0, which callers must tell apart from a
  // failed call.
  EXPECT_EQ(api().mysql_use_result(c.get()), nullptr);
  EXPECT_EQ(c.errno_(), 0u);
  const std::string sql = "SELECT 1 UNION SELECT 2";
  ASSERT_EQ(api().mysql_real_query(c.get(), sql, static_cast<uint32_t>(sql.size())), 0);
  PMySqlRes result = api().mysql_use_result(c.get());
  ASSERT_NE(result, nullptr);
  // A second take while the first result's rows are still unread fails with 2014 and leaves the
  // first result usable.
  EXPECT_EQ(api().mysql_use_result(c.get()), nullptr);
  EXPECT_EQ(c.errno_(), 2014u);
  EXPECT_NE(c.error().find("Commands out of sync"), std::string::npos) << c.error();
  // Freed before its rows were read: they are passed over, and the next query works.
  api().mysql_free_result(result);
  EXPECT_EQ(ApiQuery(api(), c.get(), "SELECT 3"), Rows{Row{"3"}});
  // A length beyond the text is refused, not read past.
  EXPECT_NE(api().mysql_real_query(c.get(), "SELECT 1", 200), 0);
  // 2000 is expected, and the next query still works, so the refusal does not leave the connection
  // out of sync.
  EXPECT_EQ(c.errno_(), 2000u);
  EXPECT_EQ(ApiQuery(api(), c.get(), "SELECT 4"), Rows{Row{"4"}});
}

TEST_P(ApiConformanceTest, MultiStatementResultsAndAnErrorInTheSecond) {
  REQUIRE_TEST_SERVER(s);
  ApiConnection c(GetParam(), s, kClientMultiStatements);
  // ApiQuery reads only the first result set, here the row of SELECT 1.
  EXPECT_EQ(ApiQuery(api(), c.get(), "SELECT 1; DO 2; SELECT * FROM no_such_table; SELECT 4"), Rows{Row{"1"}});
  ASSERT_TRUE(api().mysql_more_results(c.get()));
  EXPECT_EQ(api().mysql_next_result(c.get()), 0);
  EXPECT_EQ(api().mysql_field_count(c.get()), 0u);
  EXPECT_TRUE(api().mysql_more_results(c.get()));
  // The third statement fails with 1146. After that the server runs nothing more, so SELECT 4
  // never gives a result and more_results turns false.
  EXPECT_GT(api().mysql_next_result(c.get()), 0);
  EXPECT_EQ(c.errno_(), 1146u);
  EXPECT_FALSE(api().mysql_more_results(c.get()));
  // -1 means no more results. Affected rows then reads as all ones, the unsigned form of -1.
  EXPECT_EQ(api().mysql_next_result(c.get()), -1);
  EXPECT_EQ(api().mysql_affected_rows(c.get()), ~uint64_t{0});
  EXPECT_EQ(ApiQuery(api(), c.get(), "SELECT 5; SELECT 6"), Rows{Row{"5"}});
  // The second result of the batch is left pending by ApiQuery until next_result moves to it.
  EXPECT_EQ(api().mysql_next_result(c.get()), 0);
  EXPECT_EQ(testing::FetchAll(api(), c.get()), Rows{Row{"6"}});
  // The next result waits until the rows before it are read.
  const std::string sql = "SELECT 7; SELECT 8";
  ASSERT_EQ(api().mysql_real_query(c.get(), sql, static_cast<uint32_t>(sql.size())), 0);
  PMySqlRes result = api().mysql_use_result(c.get());
  // Moving on while the unbuffered rows of SELECT 7 are unread fails with 2014. Freeing the result
  // passes over those rows, and then SELECT 8 can be reached.
  EXPECT_GT(api().mysql_next_result(c.get()), 0);
  EXPECT_EQ(c.errno_(), 2014u);
  api().mysql_free_result(result);
  EXPECT_EQ(api().mysql_next_result(c.get()), 0);
  EXPECT_EQ(testing::FetchAll(api(), c.get()), Rows{Row{"8"}});
}

TEST_P(ApiConformanceTest, SelectDbPingAndKill) {
  REQUIRE_TEST_SERVER(s);
  ApiConnection c(GetParam(), s);
  EXPECT_EQ(api().mysql_select_db(c.get(), "information_schema"), 0);
  EXPECT_EQ(ApiQuery(api(), c.get(), "SELECT DATABASE()"), Rows{Row{"information_schema"}});
  // A failed select_db sets 1049 on the connection, and the successful ping after it clears errno
  // back to 0.
  EXPECT_NE(api().mysql_select_db(c.get(), "no_such_db"), 0);
  EXPECT_EQ(c.errno_(), 1049u);
  EXPECT_EQ(api().mysql_ping(c.get()), 0);
  EXPECT_EQ(c.errno_(), 0u);

  // A second session is killed through the first one by its thread id.
  ApiConnection victim(GetParam(), s);
  const uint32_t id = api().mysql_thread_id(victim.get());
  EXPECT_EQ(api().mysql_kill(c.get(), id), 0) << c.error();
  const std::string gone = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + std::to_string(id);
  // The kill ends the thread some time after the call returns, so the process list is polled until
  // the count reaches 0 before the victim is used.
  EXPECT_TRUE(testing::ValueBecomes(api(), c.get(), gone, "0"));
  EXPECT_NE(api().mysql_ping(victim.get()), 0);
  const uint32_t lost = victim.errno_();
  // Depending on how the lost socket is noticed, the error is either 2006 or 2013.
  EXPECT_TRUE(lost == 2006u || lost == 2013u) << lost << " " << victim.error();
}

TEST_P(ApiConformanceTest, PreparedStatements) {
  REQUIRE_TEST_SERVER(s);
  ApiConnection c(GetParam(), s);
  ApiQuery(api(), c.get(), "CREATE TEMPORARY TABLE t (id INT, v VARCHAR(10))");
  // Named for the API: the suites of several APIs run side by side.
  const std::string plus_one = "api_plus_one_" + GetParam().name;
  ApiQuery(api(), c.get(), "CREATE OR REPLACE FUNCTION " + plus_one + "(x INT) RETURNS INT RETURN x + 1");

  ApiStatement insert(api(), c.get());
  ASSERT_EQ(insert.Prepare("INSERT INTO t VALUES (?, ?)"), 0) << insert.error();
  EXPECT_EQ(api().mysql_stmt_param_count(insert.get()), 2u);
  EXPECT_EQ(api().mysql_stmt_field_count(insert.get()), 0u);
  // A statement without result columns has no metadata, and null is returned rather than an empty
  // result.
  EXPECT_EQ(api().mysql_stmt_result_metadata(insert.get()), nullptr);
  for (int i = 1; i <= 3; ++i) {
    TParamDescs params;
    testing::AddParam(params, dtInteger, i);
    testing::AddParam(params, dtString, "v" + std::to_string(i));
    ASSERT_EQ(insert.Execute(params), 0) << insert.error();
    EXPECT_EQ(api().mysql_stmt_affected_rows(insert.get()), 1u);
  }

  ApiStatement select(api(), c.get());
  ASSERT_EQ(select.Prepare("SELECT id, v FROM t WHERE id >= ? ORDER BY id"), 0) << select.error();
  EXPECT_EQ(api().mysql_stmt_field_count(select.get()), 2u);
  TParamDescs from_two;
  testing::AddParam(from_two, dtInteger, 2);
  // The lower bound is 2, so rows 2 and 3 come back in id order.
  ASSERT_EQ(select.Execute(from_two), 0) << select.error();
  EXPECT_EQ(select.FetchAll(), (Rows{Row{"2", "v2"}, Row{"3", "v3"}}));

  // A function call whose list starts with the result binds one parameter fewer.
  ApiStatement call(api(), c.get());
  ASSERT_EQ(call.Prepare("SELECT " + plus_one + "(?)"), 0) << call.error();
  TParamDescs with_result;
  // The pdResult entry comes first with a placeholder 0. Only the second entry, 41, is bound to
  // the single '?', and the function returns 42.
  testing::AddParam(with_result, dtInteger, 0, pdResult);
  testing::AddParam(with_result, dtInteger, 41);
  ASSERT_EQ(call.Execute(with_result), 0) << call.error();
  EXPECT_EQ(call.FetchAll(), Rows{Row{"42"}});

  ApiStatement bad(api(), c.get());
  EXPECT_NE(bad.Prepare("SELEC 1"), 0);
  // A prepare error is kept on the statement handle, which is where mysql_stmt_errno reads it.
  EXPECT_EQ(api().mysql_stmt_errno(bad.get()), 1064u);
  EXPECT_NE(bad.error().find("SQL syntax"), std::string::npos) << bad.error();
  // The client library copies a statement's error to its connection too.
  if (GetParam().name == "direct") {
    EXPECT_EQ(c.errno_(), 0u);
  }
  ApiQuery(api(), c.get(), "DROP FUNCTION " + plus_one);
}

TEST_P(ApiConformanceTest, ResultsFreedMidStreamAndHandlesThatOutliveTheirConnection) {
  REQUIRE_TEST_SERVER(s);
  ApiConnection c(GetParam(), s);
  ApiStatement stmt(api(), c.get());
  // A thousand-row sequence gives enough rows that a free after one row must pass over the rest.
  ASSERT_EQ(stmt.Prepare("SELECT seq FROM seq_1_to_1000"), 0) << stmt.error();
  // Metadata is available after prepare and before execute. It describes one column and never
  // yields rows.
  PMySqlRes metadata = api().mysql_stmt_result_metadata(stmt.get());
  ASSERT_NE(metadata, nullptr);
  EXPECT_EQ(api().mysql_num_fields(metadata), 1u);
  EXPECT_EQ(api().mysql_fetch_row(metadata), nullptr);
  api().mysql_free_result(metadata);
  // Two rounds show that the statement can run again after a result freed in the middle of its
  // rows.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(stmt.Execute(TParamDescs()), 0) << stmt.error();
    tools::StatementRows rows(api(), stmt.get());
    Row row;
    ASSERT_EQ(rows.Next(row), 0) << stmt.error();
    EXPECT_EQ(row, Row{"1"});
    // Freed after one row of a thousand: the rest are passed over.
    EXPECT_FALSE(api().mysql_stmt_free_result(stmt.get()));
  }
  EXPECT_EQ(ApiQuery(api(), c.get(), "SELECT 1"), Rows{Row{"1"}});

  // A statement, its metadata and a text result, all still open when the
  // connection closes: each is freed afterwards, without touching it.
  ASSERT_EQ(stmt.Execute(TParamDescs()), 0);
  tools::StatementRows rows(api(), stmt.get());
  metadata = api().mysql_stmt_result_metadata(stmt.get());
  // A second connection holds an unbuffered text result that is open when that connection closes.
  ApiConnection other(GetParam(), s);
  const std::string sql = "SELECT seq FROM seq_1_to_1000";
  ASSERT_EQ(api().mysql_real_query(other.get(), sql, static_cast<uint32_t>(sql.size())), 0);
  PMySqlRes text = api().mysql_use_result(other.get());
  ASSERT_NE(text, nullptr);
  // release() gives up the handles, so the ApiConnection objects do not close them a second time.
  api().mysql_close(c.release());
  api().mysql_close(other.release());
  Row row;
  // Each later use of the statement reports 2013 as a lost connection instead of reading from the
  // closed one.
  EXPECT_NE(rows.Next(row), 0);
  EXPECT_EQ(api().mysql_stmt_errno(stmt.get()), 2013u);
  EXPECT_NE(stmt.Prepare("SELECT 1"), 0);
  EXPECT_EQ(api().mysql_stmt_errno(stmt.get()), 2013u);
  EXPECT_EQ(api().mysql_fetch_row(text), nullptr);
  // Both results are freed only after their connections are closed, which is the case this test
  // checks.
  api().mysql_free_result(text);
  api().mysql_free_result(metadata);
}

// A time-out set on an open connection, as every command sets its own, ends
// a statement that outlasts it, and the session with it: the answer that
// comes later (the statement killed from a second session, so that it does)
// is never read as another's. Every later command fails in words.
TEST_P(ApiConformanceTest, ATimeOutOnAnOpenConnectionEndsTheStatementAndItsSession) {
  REQUIRE_TEST_SERVER(s);
  for (const bool prepared : {false, true}) {
    SCOPED_TRACE(prepared ? "prepared" : "text");
    ApiConnection c(GetParam(), s);
    // The watcher session ends the sleep on the server and then watches the process list, because
    // c itself is dead by then.
    ApiConnection watcher(GetParam(), s);
    const std::string id = std::to_string(api().mysql_thread_id(c.get()));
    // A time-out of 1, against a sleep of 300, must end the call with 2013 well inside
    // kHungTestLimit.
    api().SetTimeout(c.get(), 1);
    const auto started = std::chrono::steady_clock::now();
    ApiStatement sleep(api(), c.get());
    if (prepared) {
      ASSERT_EQ(sleep.Prepare("SELECT SLEEP(300)"), 0) << sleep.error();
      EXPECT_NE(sleep.Execute(TParamDescs()), 0);
      EXPECT_EQ(api().mysql_stmt_errno(sleep.get()), 2013u) << sleep.error();
    } else {
      const std::string sql = "SELECT SLEEP(300)";
      EXPECT_NE(api().mysql_real_query(c.get(), sql, static_cast<uint32_t>(sql.size())), 0);
      EXPECT_EQ(c.errno_(), 2013u) << c.error();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, plat::testing::kHungTestLimit);
    // Killing the query makes the server send its late answer, which c must never read as the
    // answer to a later command.
    ApiQuery(api(), watcher.get(), "KILL QUERY " + id);
    const std::string running = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id +
                                " AND INFO LIKE 'SELECT SLEEP%'";
    // The poll waits until the sleep no longer appears for c's id, so the late answer has been
    // sent before the batch below runs.
    ASSERT_TRUE(testing::ValueBecomes(api(), watcher.get(), running, "0"));
    const std::string batch = "SELECT 42; SELECT 43; SELECT 44";
    // Three result sets are asked for on the dead session. None must come back, whether the
    // failure is reported as 2006 or 2013.
    EXPECT_NE(api().mysql_real_query(c.get(), batch, static_cast<uint32_t>(batch.size())), 0);
    EXPECT_TRUE(c.errno_() == 2006u || c.errno_() == 2013u) << c.errno_() << " " << c.error();
    EXPECT_FALSE(c.error().empty());
    EXPECT_EQ(testing::FetchAll(api(), c.get()), Rows{});
    EXPECT_FALSE(api().mysql_more_results(c.get()));
    // A prepare on the dead session must also fail and give a message.
    ApiStatement next(api(), c.get());
    EXPECT_NE(next.Prepare("SELECT 42"), 0);
    EXPECT_FALSE(next.error().empty());
  }
}

// Every implementation of the client API runs the suite.
INSTANTIATE_TEST_SUITE_P(Api, ApiConformanceTest,
                         ::testing::Values(testing::DirectApi(), testing::ClientApi(false),
                                           testing::ClientApi(true)),
                         testing::ApiName);

}  // namespace
}  // namespace dac
