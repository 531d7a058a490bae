// dac-query against the mariadb client on the same statements: the same
// standard output and exit status, text rows and prepared rows alike,
// through the library's own protocol, the client library and an embedded
// server; its own error line and usage errors. Needs the test server of
// scripts/with-mariadb; skipped without it.
#include <fcntl.h>
#include <poll.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/dac/mysql/client/fake_server.h"
#include "tests/dac/mysql/client/server_test_support.h"
#include "tests/dac/mysql/support/relay.h"
#include "tests/support/eventually.h"
#include "tests/support/test_folder.h"

extern char** environ;

namespace tools {
namespace {

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;
};

// What a run gets from the shell besides its words: variables
// ("NAME='value' ..."), a file for standard input, one for standard output.
struct Shell {
  std::string env{};
  std::string in{};
  bool in_pipe = false;  // standard input a pipe that the file is written into
  std::string out_to{};
};

class DacQueryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto settings = dac::testing::TestServer();
    if (!settings) GTEST_SKIP() << "no test server: VARNEL_MYSQL_HOST/PORT are unset (scripts/test provides them)";
    s_ = *settings;
  }

  // A table of every column type and three rows, under a name of the
  // calling test's own: tests run side by side.
  std::string TypesTable(const std::string& name) {
    Mariadb("CREATE OR REPLACE TABLE " + name +
            " (tiny TINYINT, utiny TINYINT UNSIGNED, zf SMALLINT(5) ZEROFILL, "
            "med MEDIUMINT, uint INT UNSIGNED, big BIGINT, ubig BIGINT UNSIGNED, yr YEAR, d DATE, dt DATETIME, "
            "dt3 DATETIME(3), ts TIMESTAMP(6) NULL, t TIME, t2 TIME(2), f FLOAT, f2 FLOAT(7,2), db DOUBLE, "
            "dec3 DECIMAL(10,3), b BIT(10), c CHAR(3), vc VARCHAR(10), bl BLOB, e ENUM('x','y'), st SET('p','q'))");
    Mariadb("INSERT INTO " + name +
            " VALUES (-128, 255, 42, -8388608, 4294967295, -9223372036854775808, "
            "18446744073709551615, 2024, '2024-02-29', '2024-02-29 13:45:10', '2004-02-29 13:45:10.250', "
            "'2020-01-01 00:00:00.000001', '-838:59:59', '36:00:00.5', 3.4028234e38, 12345.67, 1e15, -1234567.891, "
            "b'1010101010', 'ab', 'x\\ty', X'00FF0A5C', 'y', 'p,q'), (0, 0, 0, 0, 0, 0, 0, 0, '0000-00-00', "
            "'0000-00-00 00:00:00', NULL, NULL, '00:00:00', '-00:00:01.25', 123456789, -0.5, 1e14, 0, b'0', '', "
            "'', '', 'x', ''), (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
            "NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL)");
    return name;
  }

  // Zero-filled floats, a sum the server writes as "-0.00", the first day
  // of year 1 beside the zero date.
  static std::string CornersSql(const std::string& name) {
    return "CREATE OR REPLACE TABLE " + name +
           " (dz DOUBLE(22,5) ZEROFILL, fz FLOAT(12,5) ZEROFILL, d82 DOUBLE(8,2), d DATE, dt DATETIME); "
           "INSERT INTO " + name + " VALUES (3.14152, 3.14152, -1.1, '0001-01-01', '0001-01-01 00:00:00'), "
           "(0, 0, -2.2, '0000-00-00', '0000-00-00 00:00:00'), (NULL, NULL, 3.3, NULL, NULL)";
  }
  static std::vector<std::string> CornersRows(const std::string& name) {
    return {"SELECT * FROM " + name, "SELECT SUM(d82), SUM(dz), SUM(fz) FROM " + name};
  }

  // BIT columns (sent as bytes) beside BIT expressions (sent in decimal),
  // YEAR columns (zero-filled to their length) beside YEAR expressions (not
  // zero-filled unless a temporary table made columns of them), bytes longer
  // than their declared length (a filename character is five bytes, and
  // SUBSTRING counts such bytes as characters once more).
  std::vector<std::string> ExpressionRows(const std::string& name) {
    const Outcome made = Mariadb("CREATE OR REPLACE TABLE " + name +
                                 " (a BIT(7), c BIT(16), y2 YEAR(2), y4 YEAR); INSERT INTO " + name +
                                 " VALUES (0x32, 0x3132, 99, 2001), (0x5C, 0, 0, 0), (NULL, NULL, 5, 5)");
    EXPECT_EQ(made.status, 0) << made.err;
    return {"SELECT a, COALESCE(a), IFNULL(c, c), CASE WHEN a IS NOT NULL THEN a END, IF(1, a, a), c FROM " + name,
            "SELECT MAX(a), MIN(c), (SELECT MAX(a) FROM " + name + ") FROM " + name,
            "SELECT y2, y4, NULLIF(y4, 2001), COALESCE(y2), y4 + 0 FROM " + name,
            // Through a temporary table: described otherwise at the run than at the prepare.
            "SELECT COALESCE(y4), MAX(y2), y2 FROM " + name + " GROUP BY y2, y4",
            "SELECT CONVERT(_utf8mb4 x'c3a9c3a9' USING binary), CAST(_utf8mb4 x'c3a9' AS BINARY)",
            "SELECT CONVERT(CONVERT(',' USING filename) USING binary), SUBSTRING(CONVERT(CONVERT(',,' USING filename) "
            "USING binary), 2), CONVERT(CONVERT('\xF0\x9F\x98\x80' USING utf32) USING binary), "
            "CAST(CONVERT(CONVERT(REPEAT(',', 20) USING filename) USING binary) AS CHAR)"};
  }
  std::string CornersTable(const std::string& name) {
    const Outcome made = Mariadb(CornersSql(name));
    EXPECT_EQ(made.status, 0) << made.err;
    return name;
  }

  std::vector<std::string> ConnectionArgs() const {
    return {"-h", s_.host, "-P", std::to_string(s_.port), "-u", s_.user, "-p" + s_.password, s_.database};
  }

  // The command line with its words quoted for the shell; SQL given goes
  // through a file after -e, so that it reaches the program as it is.
  Outcome Run(const std::string& program, const std::vector<std::string>& words,
              const std::optional<std::string>& sql = std::nullopt, const Shell& shell = {}) {
    const std::string base = folder_.path() + "/run" + std::to_string(++runs_);
    std::string command = shell.in_pipe ? "cat '" + shell.in + "' | " : "";
    command += shell.env + " " + program;
    for (const std::string& word : words) command += " " + Quoted(word);
    if (sql) {
      std::ofstream(base + ".sql", std::ios::binary) << *sql;
      command += " -e \"$(cat '" + base + ".sql')\"";
    }
    if (!shell.in.empty() && !shell.in_pipe) command += " <'" + shell.in + "'";
    command += " >'" + (shell.out_to.empty() ? base + ".out" : shell.out_to) + "' 2>'" + base + ".err'";
    const int status = std::system(command.c_str());
    Outcome outcome;
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    outcome.out = Read(base + ".out");
    outcome.err = Read(base + ".err");
    return outcome;
  }

  // port: the test server's when 0.
  Outcome DacQuery(const std::string& sql, std::vector<std::string> extra = {}, int port = 0) {
    std::vector<std::string> words = {"--host", s_.host, "--port", std::to_string(port ? port : s_.port), "--user", s_.user,
                                      "--password", s_.password, "--db", s_.database};
    words.insert(words.end(), extra.begin(), extra.end());
    return Run(DAC_QUERY_PATH, words, sql);
  }

  // dac-query on the script in the file, in the database named.
  Outcome DacQueryFile(const std::string& file, const std::string& database, const std::vector<std::string>& extra) {
    std::vector<std::string> words = {"--host", s_.host, "--port", std::to_string(s_.port), "--user", s_.user,
                                      "--password", s_.password, "--db", database, "-f", file};
    words.insert(words.end(), extra.begin(), extra.end());
    return Run(DAC_QUERY_PATH, words);
  }

  Outcome Mariadb(const std::string& sql, const std::string& charset = "utf8mb4") {
    std::vector<std::string> words = {"--no-defaults", "-N", "-B", "--default-character-set=" + charset};
    const std::vector<std::string> connection = ConnectionArgs();
    words.insert(words.end(), connection.begin(), connection.end());
    return Run("mariadb", words, sql);
  }
  // The mariadb client on the script in the file, read from standard input,
  // in the database named.
  Outcome MariadbFile(const std::string& file, const std::string& database) {
    std::vector<std::string> words = {"--no-defaults", "-N", "-B"};
    std::vector<std::string> connection = ConnectionArgs();
    connection.back() = database;
    words.insert(words.end(), connection.begin(), connection.end());
    return Run("mariadb", words, std::nullopt, {.in = file});
  }

  // The same output and status as the mariadb client.
  void ExpectSameAsMariadb(const std::string& sql, std::vector<std::string> extra = {},
                           const std::string& charset = "utf8mb4") {
    SCOPED_TRACE(sql);
    const Outcome mine = DacQuery(sql, extra);
    const Outcome theirs = Mariadb(sql, charset);
    EXPECT_EQ(mine.out, theirs.out) << mine.err;
    EXPECT_EQ(mine.status, theirs.status) << mine.err << " / " << theirs.err;
  }

  // dac-query started with its standard output to out, as a process of its
  // own that the test can watch while it runs.
  static pid_t Spawn(const std::vector<std::string>& words, const std::string& out) {
    std::vector<std::string> all = {DAC_QUERY_PATH};
    all.insert(all.end(), words.begin(), words.end());
    std::vector<char*> argv;
    for (std::string& word : all) argv.push_back(word.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    if (posix_spawn(&pid, DAC_QUERY_PATH, &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  }

  // Through the embedded server, prepared or not: every code as the server
  // sent it, and a statement past the read time-out ended.
  void ExpectEmbeddedErrorsInWords(const std::vector<std::string>& embedded) {
    for (const bool prepare : {false, true}) {
      std::vector<std::string> words = embedded;
      if (prepare) words.push_back("--prepare");
      const Outcome signalled =
          Run(DAC_QUERY_PATH, words, "SIGNAL SQLSTATE '12345' SET MYSQL_ERRNO = 54321, MESSAGE_TEXT = 'big'");
      EXPECT_EQ(signalled.err.rfind("ERROR 54321 (12345): big\n", 0), 0u) << signalled.err;
      words.insert(words.end(), {"--read-timeout", "1"});
      const auto started = std::chrono::steady_clock::now();
      const Outcome ended = Run(DAC_QUERY_PATH, words, "SELECT SLEEP(300)");
      EXPECT_LT(std::chrono::steady_clock::now() - started, plat::testing::kHungTestLimit);
      EXPECT_EQ(ended.err.rfind("ERROR 1317 (70100): Query execution was interrupted", 0), 0u) << ended.err;
      EXPECT_EQ(ended.status, 1);
    }
  }

  // The word as the shell reads it back, whatever it holds.
  static std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
  }

  static std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
  }

  dac::testing::ServerSettings s_;
  plat::testing::TestFolder folder_;
  int runs_ = 0;
};

TEST_F(DacQueryTest, TextRowsEscapesAndSeveralResults) {
  const std::string table = TypesTable("dq_text_types");
  for (const std::string api : {"direct", "client"}) {
    SCOPED_TRACE(api);
    ExpectSameAsMariadb("SELECT 'a\\tb', 'two\\nlines', 'back\\\\slash', CONCAT('nul', CHAR(0), 'x'), 'cr\\rhere', "
                        "NULL, '', 'caf\\xC3\\xA9'",
                        {"--api", api});
    ExpectSameAsMariadb("SELECT 1; DO 1; SELECT 2, 3 UNION SELECT 4, 5; SELECT 1 FROM DUAL WHERE 0; SELECT 'end'",
                        {"--api", api});
    ExpectSameAsMariadb("SELECT * FROM " + table, {"--api", api});
    ExpectSameAsMariadb("SELECT 'caf\xC3\xA9', CHAR_LENGTH('caf\xC3\xA9')", {"--api", api, "--charset", "latin1"},
                        "latin1");
  }
}

TEST_F(DacQueryTest, PreparedRowsPrintAsTheServerPrintsText) {
  const std::string table = TypesTable("dq_prepared_types");
  const std::string corners = CornersTable("dq_prepared_corners");
  const std::string all = "SELECT * FROM " + table;
  for (const std::string api : {"direct", "client"}) {
    SCOPED_TRACE(api);
    const Outcome prepared = DacQuery(all, {"--prepare", "--api", api});
    EXPECT_EQ(prepared.out, Mariadb(all).out) << prepared.err;
    EXPECT_EQ(prepared.status, 0);
  }
  std::vector<std::string> statements = {"SELECT 3.4028234e38, 1e14, 1e15, 0.1e0 + 0.2e0, -1.5e-300, 1e-15, ROUND(2.5e0, 2)",
                                "SELECT CAST(f AS FLOAT), f2 * 1, ROUND(db, 1), NOW() - NOW(), 'x' FROM " + table,
                                "SELECT CAST('-01:30:00' AS TIME), CAST('36:00:00' AS TIME(3)), DATE('2024-02-29')",
                                "SELECT uint, big, NULL, d FROM " + table + " WHERE uint IS NULL"};
  for (const std::string& sql : CornersRows(corners)) statements.push_back(sql);
  for (const std::string& sql : ExpressionRows("dq_prepared_expressions")) statements.push_back(sql);
  for (const std::string& sql : statements) {
    SCOPED_TRACE(sql);
    const std::string theirs = Mariadb(sql).out;
    for (const std::string api : {"direct", "client"}) {
      const Outcome mine = DacQuery(sql, {"--prepare", "--api", api});
      EXPECT_EQ(mine.out, theirs) << api << ": " << mine.err;
      EXPECT_EQ(mine.status, 0);
    }
  }
}

// A prepared procedure call prints every result the call gives, as the
// mariadb client prints the call run as text, and an error in a later
// result ends it as there. The components, which open no later result of
// a prepared statement, print the first and say that the rest is left out,
// exiting 1; an error after it is still the error, and a call with one
// result prints it whole.
TEST_F(DacQueryTest, PreparedProcedureCallsPrintEveryResult) {
  ASSERT_EQ(DacQuery("DELIMITER //\nCREATE OR REPLACE PROCEDURE dq_results() BEGIN SELECT 1, 'a'; "
                     "SELECT 'none' FROM DUAL WHERE 0; SELECT 2, 'b' UNION SELECT 3, 'c'; SELECT NOW() > '2000-01-01'; "
                     "END//\nCREATE OR REPLACE PROCEDURE dq_failing() BEGIN SELECT 'first'; SELECT * FROM no_such_table; "
                     "END//\nCREATE OR REPLACE PROCEDURE dq_failing_row() BEGIN SELECT 'first'; "
                     "SELECT (SELECT 1 UNION SELECT 2); END//")
                .status,
            0);
  // The second fails in place of its first row.
  const std::pair<std::string, std::string> calls[] = {{"CALL dq_results()", ""},
                                                        {"CALL dq_failing()", "ERROR 1146 (42S02): "},
                                                        {"CALL dq_failing_row()", "ERROR 1242 (21000): "}};
  for (const auto& [call, error] : calls) {
    SCOPED_TRACE(call);
    const Outcome theirs = Mariadb(call);
    for (const std::string api : {"direct", "client"}) {
      const Outcome mine = DacQuery(call, {"--prepare", "--api", api});
      EXPECT_EQ(mine.out, theirs.out) << api << ": " << mine.err;
      EXPECT_EQ(mine.status, theirs.status) << api << ": " << mine.err;
      if (theirs.status != 0) {
        EXPECT_EQ(mine.err.rfind(error, 0), 0u) << mine.err;
      }
    }
  }
  ASSERT_EQ(DacQuery("DELIMITER //\nCREATE OR REPLACE PROCEDURE dq_one() BEGIN SELECT 1, 'a'; END//").status, 0);
  for (const std::string over : {"direct", "client"}) {
    SCOPED_TRACE(over);
    const std::vector<std::string> components = {"--api", "components", "--over", over, "--prepare"};
    const Outcome left_out = DacQuery("SELECT 'before'; CALL dq_results(); SELECT 'after'", components);
    EXPECT_EQ(left_out.out, "before\n1\ta\n");
    EXPECT_EQ(left_out.status, 1);
    EXPECT_EQ(left_out.err.rfind("dac-query: ", 0), 0u) << left_out.err;
    EXPECT_EQ(left_out.err.find('\n'), left_out.err.size() - 1) << left_out.err;
    for (const auto& [call, error] : calls) {
      if (error.empty()) continue;
      const Outcome failing = DacQuery(call, components);
      EXPECT_EQ(failing.out, "first\n");
      EXPECT_EQ(failing.status, 1);
      EXPECT_EQ(failing.err.rfind(error, 0), 0u) << failing.err;
    }
    const Outcome one = DacQuery("CALL dq_one(); SELECT 'after'", components);
    EXPECT_EQ(one.out, "1\ta\nafter\n") << one.err;
    EXPECT_EQ(one.status, 0);
  }
}

TEST_F(DacQueryTest, TheFirstErrorStopsWithOneLine) {
  ExpectSameAsMariadb("SELECT 1; SELECT no_such_column; SELECT 3");
  // Every result before the error prints, a procedure's too, through every API.
  ASSERT_EQ(DacQuery("CREATE OR REPLACE TABLE dq_once (id INT PRIMARY KEY); DELIMITER //\nCREATE OR REPLACE PROCEDURE "
                     "dq_fails() BEGIN SELECT 'a'; INSERT INTO dq_once VALUES (1); SELECT 'b'; INSERT INTO dq_once "
                     "VALUES (1); END//")
                .status,
            0);
  for (const std::string api : {"direct", "client"}) {
    ExpectSameAsMariadb("SELECT 1 AS a; SELECT * FROM nope_tbl; SELECT 3 AS c", {"--api", api});
    ASSERT_EQ(Mariadb("DELETE FROM dq_once").status, 0);
    const Outcome theirs = Mariadb("CALL dq_fails()");
    ASSERT_EQ(Mariadb("DELETE FROM dq_once").status, 0);
    const Outcome mine = DacQuery("CALL dq_fails()", {"--api", api});
    EXPECT_EQ(mine.out, theirs.out) << api;
    EXPECT_EQ(mine.out, "a\nb\n") << api;
    EXPECT_EQ(mine.status, 1) << api;
    EXPECT_EQ(mine.err.rfind("ERROR 1062 (23000): ", 0), 0u) << mine.err;
  }
  const Outcome failed = DacQuery("SELECT 1; SELECT no_such_column; SELECT 3");
  EXPECT_EQ(failed.err, "ERROR 1054 (42S22): Unknown column 'no_such_column' in 'SELECT'\n");
  // The server's code and state, whichever API reads it, prepared or not,
  // compressed or not, through the components too: every code from 1 to
  // 65535, those above 32767 too.
  const std::string missing = "ERROR 1146 (42S02): Table '" + s_.database + ".no_such_table' doesn't exist\n";
  for (const std::vector<std::string>& api : std::vector<std::vector<std::string>>{
           {"--api", "direct"}, {"--api", "direct", "--compress"}, {"--api", "client"}, {"--api", "components"},
           {"--api", "components", "--over", "client"}})
    for (const bool prepare : {false, true}) {
      std::vector<std::string> words = api;
      if (prepare) words.push_back("--prepare");
      SCOPED_TRACE(words[1] + " " + words.back());
      const Outcome mine = DacQuery("SELECT * FROM no_such_table", words);
      EXPECT_EQ(mine.err, missing);
      EXPECT_EQ(mine.status, 1);
      for (const std::string code : {"54321", "65534", "32768"}) {
        const Outcome signalled =
            DacQuery("SIGNAL SQLSTATE '12345' SET MYSQL_ERRNO = " + code + ", MESSAGE_TEXT = 'big'", words);
        EXPECT_EQ(signalled.err, "ERROR " + code + " (12345): big\n");
        EXPECT_EQ(signalled.status, 1);
      }
    }
  // The library's own protocol takes a code of the client's range from the
  // server as the server's (the client library refuses those as malformed).
  const Outcome lookalike = DacQuery("SIGNAL SQLSTATE '12345' SET MYSQL_ERRNO = 2013, MESSAGE_TEXT = 'not lost'");
  EXPECT_EQ(lookalike.err, "ERROR 2013 (12345): not lost\n");
  const Outcome bad_prepare = DacQuery("SELEC 1", {"--prepare"});
  EXPECT_EQ(bad_prepare.status, 1);
  EXPECT_EQ(bad_prepare.err.rfind("ERROR 1064 (42000): You have an error in your SQL syntax", 0), 0u);

  const Outcome refused = DacQuery("SELECT 1", {"--port", "1"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err.rfind("ERROR 2003 (HY000): Can't connect to MySQL server on '", 0), 0u) << refused.err;
  if (!s_.other_ca.empty()) {
    // A client error's CR LF becomes a blank: still one line.
    const Outcome untrusted = DacQuery("SELECT 1", {"--protocol", "ssl", "--ca", s_.other_ca});
    EXPECT_EQ(untrusted.status, 1);
    EXPECT_EQ(untrusted.err.rfind("ERROR 2026 (HY000): SSL connection error ", 0), 0u) << untrusted.err;
    EXPECT_EQ(untrusted.err.find_first_of("\r"), std::string::npos);
    EXPECT_EQ(untrusted.err.find('\n'), untrusted.err.size() - 1);
  }
}

TEST_F(DacQueryTest, SocketsAndUsage) {
  const Outcome socket = DacQuery("SELECT CURRENT_USER()", {"--protocol", "socket", "--socket", s_.socket});
  EXPECT_EQ(socket.out, s_.user + "@localhost\n") << socket.err;
  // --socket is the way in unless a later --port or a host says otherwise,
  // through every API that has a socket, as with the mariadb client.
  const std::vector<std::string> login = {"--user", s_.user, "--password=" + s_.password};
  const std::string port = std::to_string(s_.port);
  for (const std::vector<std::string>& way : std::vector<std::vector<std::string>>{
           {"--socket", s_.socket}, {"--port", port, "--socket", s_.socket}, {"--socket", s_.socket, "--port", port},
           {"--socket", "/nonexistent/socket", "--host", s_.host, "--port", port}}) {
    std::vector<std::string> words = {"--no-defaults", "-N", "-B"};
    words.insert(words.end(), login.begin(), login.end());
    words.insert(words.end(), way.begin(), way.end());
    const Outcome theirs = Run("mariadb", words, "SELECT CURRENT_USER()");
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    words.erase(words.begin(), words.begin() + 3);
    for (const std::string api : {"direct", "client", "components"}) {
      std::vector<std::string> mine = words;
      mine.insert(mine.end(), {"--api", api});
      EXPECT_EQ(Run(DAC_QUERY_PATH, mine, "SELECT CURRENT_USER()").out, theirs.out) << api << " " << way[0];
    }
  }
  // TLS asked for is TLS, however the way in is given; over a socket only
  // through the client library.
  for (const std::string api : {"direct", "client", "components"})
    for (const std::vector<std::string>& tls : std::vector<std::vector<std::string>>{
             {"--ca", s_.ssl_ca}, {"--ca", s_.ssl_ca, "--protocol", "tcp"}, {"--protocol", "ssl", "--port", port}}) {
      std::vector<std::string> words = {"--api", api};
      words.insert(words.end(), tls.begin(), tls.end());
      const Outcome cipher = DacQuery("SHOW STATUS LIKE 'Ssl_cipher'", words);
      EXPECT_NE(cipher.out.find("Ssl_cipher\tTLS"), std::string::npos) << api << " " << tls[1] << cipher.err;
    }
  std::vector<std::string> tls_socket = login;
  tls_socket.insert(tls_socket.end(), {"--socket", s_.socket, "--ca", s_.ssl_ca});
  EXPECT_NE(Run(DAC_QUERY_PATH, tls_socket, "SHOW STATUS LIKE 'Ssl_cipher'").status, 0);
  tls_socket.insert(tls_socket.end(), {"--api", "client"});
  EXPECT_NE(Run(DAC_QUERY_PATH, tls_socket, "SHOW STATUS LIKE 'Ssl_cipher'").out.find("\tTLS"), std::string::npos);
  // Usage errors: what was wrong on one line, a hint on the next, nothing
  // run, and never a password (-p is the mariadb client's password option).
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"--bogus", "-e", "SELECT 1"}, {"-e"}, {"--host"}, {"-h"}, {"--protocol",
        "carrier-pigeon", "-e", "SELECT 1"}, {}, {"--connect-timeout", "soon", "-e", "SELECT 1"},
        {"--read-timeout=-1", "-e", "SELECT 1"}, {"--connect-timeout="}, {"-x", "-e", "SELECT 1"},
        {"--prepare=yes", "-e", "SELECT 1"}, {"-e", "SELECT 1", "stray"}, {"--e=SELECT 1"},
        {"-e", "SELECT 1", "-pSekr3t"}, {"--passwd=Sekr3t", "-e", "SELECT 1"}, {"--help=Sekr3t"},
        {"-e", "SELECT 1", "--password=", "Sekr3t"}}) {
    const Outcome usage = Run(DAC_QUERY_PATH, words);
    EXPECT_EQ(usage.status, 2) << usage.err;
    EXPECT_EQ(usage.err.rfind("dac-query: ", 0), 0u) << usage.err;
    EXPECT_EQ(usage.err.find('\n'), usage.err.find("\nTry 'dac-query --help' for more information.\n")) << usage.err;
    EXPECT_EQ(usage.err.find("Sekr3t"), std::string::npos) << usage.err;
    EXPECT_EQ(usage.out, "");
  }
  EXPECT_NE(Run(DAC_QUERY_PATH, {"--bogus"}).err.find("'--bogus'"), std::string::npos);
  EXPECT_NE(Run(DAC_QUERY_PATH, {"--user"}).err.find("'--user' requires an argument"), std::string::npos);
  // A file that cannot be read is the caller's mistake, named with the reason.
  for (const std::string& unreadable : {folder_.path() + "/missing.sql", folder_.path()}) {
    const Outcome missing = Run(DAC_QUERY_PATH, {"--host", s_.host, "--port", port, "-f", unreadable});
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err.rfind("dac-query: cannot read " + unreadable + ": ", 0), 0u) << missing.err;
    EXPECT_EQ(missing.err.find('\n'), missing.err.size() - 1) << missing.err;
  }
  // --help: the usage on standard output, every line fit for a terminal.
  const Outcome usage = Run(DAC_QUERY_PATH, {"--host", s_.host, "--help", "--bogus"});
  EXPECT_EQ(usage.status, 0);
  EXPECT_EQ(usage.err, "");
  EXPECT_EQ(usage.out.rfind("Usage: dac-query [OPTION]...", 0), 0u) << usage.out;
  for (const std::string option : {"\n      --api API ", "\n      --socket PATH ", "\n      --server-arg ARGUMENT ",
                                   "\n  -e SQL ", "\n  -f FILE ", "\n  -h, --host HOST ", "\n      --help "})
    EXPECT_NE(usage.out.find(option), std::string::npos) << option;
  std::istringstream lines(usage.out);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 80u) << line;
  // -h is the host, as to a mariadb user, its value apart or joined.
  for (const std::vector<std::string>& host : {std::vector<std::string>{"-h", s_.host}, {"-h" + s_.host}}) {
    std::vector<std::string> words = host;
    words.insert(words.end(), {"--port", port, "--user", s_.user, "--password", s_.password});
    const Outcome mine = Run(DAC_QUERY_PATH, words, "SELECT 42");
    EXPECT_EQ(mine.out, "42\n") << mine.err;
    EXPECT_EQ(mine.status, 0);
  }
  // Rows that never reach standard output are no success.
  for (const std::string api : {"direct", "components"}) {
    const Outcome full = Run(DAC_QUERY_PATH, {"--host", s_.host, "--port", port, "--user", s_.user, "--password",
                                              s_.password, "--api", api, "-e", "SELECT 1"}, std::nullopt, {.out_to = "/dev/full"});
    EXPECT_EQ(full.status, 1) << api;
    EXPECT_EQ(full.err, "dac-query: cannot write to standard output\n") << api;
  }
}

// Through TMyConnection and TMyQuery every value prints as the client
// prints it: over the library's protocol and the client library, as text
// and prepared rows, the odd corners of every type included.
TEST_F(DacQueryTest, ComponentsPrintWhatTheClientPrints) {
  const std::string types = TypesTable("dq_components_types");
  const std::string corners = CornersTable("dq_components_corners");
  const Outcome made = Mariadb("CREATE OR REPLACE TABLE dq_components_odd (d65 DECIMAL(65,30), bu BIGINT UNSIGNED, b64 BIT(64), "
          "b1 BIT(1), t1 TINYINT(1), zf INT(6) ZEROFILL, dt DATE, dt6 DATETIME(6), tm6 TIME(6), c4 CHAR(4), "
          "vc VARCHAR(10), bn BINARY(4), vb VARBINARY(10), tx TEXT, js JSON, g GEOMETRY, f FLOAT, db DOUBLE) "
          "CHARACTER SET utf8mb4");
  ASSERT_EQ(made.status, 0) << made.err;
  const Outcome filled = Mariadb("SET sql_mode = 'ALLOW_INVALID_DATES'; INSERT INTO dq_components_odd VALUES "
          "('-12345678901234567890123456789012345.123456789012345678901234567891', 18446744073709551615, "
          "b'1111111111111111111111111111111111111111111111111111111111111111', b'1', 5, 7, '2024-00-15', "
          "'2024-02-29 13:45:10.123456', '-838:59:59.999999', '\xC3\xA9\xF0\x9F\x98\x80', 'a\\0b', "
          "x'00112233', x'610062', 'caf\xC3\xA9 \xF0\x9F\x98\x80', '{\"a\": 1}', ST_GeomFromText('POINT(1 2)'), "
          "-1.17549435e-38, 0.1e0 + 0.2e0), "
          "(0, 0, b'0', b'0', 0, 0, '0000-00-00', '2024-02-30 00:00:00.5', '00:00:00', '', '', x'00000000', '', '', "
          "'[]', NULL, 0, -0e0), (NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, "
          "NULL, NULL, NULL, NULL)");
  ASSERT_EQ(filled.status, 0) << filled.err;
  std::vector<std::string> statements = {
      "SELECT * FROM " + types,
      "SELECT * FROM dq_components_odd",
      "SELECT 1; DO 1; SELECT 2, 3 UNION SELECT 4, 5; SELECT 1 FROM DUAL WHERE 0; SELECT 'end' AS `a:b`",
      "SELECT 3.4028234e38, 1e14, 1e15, 0.1e0 + 0.2e0, -1.5e-300, ROUND(2.5e0, 2), CAST('-01:30:00' AS TIME), "
      "CAST('36:00:00' AS TIME(3)), NULL, '', CONCAT('nul', CHAR(0), 'x'), 7 & 3, @v := 'set'",
      // Decimals as the server writes them: a user variable's own scale, not the 38 it is described with.
      "SET @b = 1.0, @c = -0.50, @z = 0.000; SELECT @b, @c, @z, @b * 2, SUM(dec3), AVG(dec3), -0.00, "
      "CAST(-3 AS DECIMAL(10,3)) FROM " + types,
      "SET character_set_results = binary; SELECT c, vc, e, st, CONCAT(vc, '\xC3\xA9') FROM " + types,
  };
  for (const std::string& sql : CornersRows(corners)) statements.push_back(sql);
  for (const std::string& sql : ExpressionRows("dq_components_expressions")) statements.push_back(sql);
  for (const std::string& sql : statements) {
    SCOPED_TRACE(sql);
    const std::string theirs = Mariadb(sql).out;
    ASSERT_FALSE(theirs.empty());
    for (const std::vector<std::string>& extra : std::vector<std::vector<std::string>>{
             {"--api", "components"},
             {"--api", "components", "--prepare"},
             {"--api", "components", "--over", "client"},
             {"--api", "components", "--over", "client", "--prepare"},
             {"--api", "components", "--compress"}}) {
      const Outcome mine = DacQuery(sql, extra);
      EXPECT_EQ(mine.out, theirs) << extra.back() << ": " << mine.err;
      EXPECT_EQ(mine.status, 0);
    }
  }
  // The first error stops the run with the line the other modes write.
  const Outcome failed = DacQuery("SELECT 1; SELECT no_such_column; SELECT 3", {"--api", "components"});
  EXPECT_EQ(failed.out, "1\n");
  EXPECT_EQ(failed.err, "ERROR 1054 (42S22): Unknown column 'no_such_column' in 'SELECT'\n");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(DacQuery("SELECT 1", {"--api", "components", "--protocol", "pipe"}).status, 2);
  EXPECT_EQ(DacQuery("SELECT 1", {"--api", "components", "--protocol", "socket", "--ca", s_.ssl_ca}).status, 2);
  EXPECT_EQ(DacQuery("SELECT 1", {"--over", "client"}).status, 2);
  EXPECT_EQ(DacQuery("SELECT 'in time'", {"--api", "components", "--read-timeout", "20"}).out, "in time\n");
  EXPECT_EQ(DacQuery("SELECT 'in time'", {"--api", "components", "--connect-timeout", "20"}).out, "in time\n");
}

// A character of several bytes prints as its bytes in the session's
// character set, a trail byte 0x5C included, as the mariadb client prints
// it; a lone 0x5C is escaped still.
TEST_F(DacQueryTest, MultibyteCharactersPrintAsTheirBytesInEveryMode) {
  const std::string sql = "SELECT x'835C', x'A45C5C', x'5C', x'8130', x'81308130', x'8130FE395C', x'5C835C5C'";
  for (const std::string charset : {"sjis", "cp932", "gbk", "big5", "ujis", "euckr", "utf8mb4", "latin1"}) {
    SCOPED_TRACE(charset);
    const Outcome theirs = Mariadb(sql, charset);
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    for (const std::vector<std::string>& extra : std::vector<std::vector<std::string>>{
             {"--api", "direct"},
             {"--api", "client"},
             {"--api", "direct", "--prepare"},
             {"--api", "client", "--prepare"},
             {"--api", "components"},
             {"--api", "components", "--over", "client", "--prepare"}}) {
      std::vector<std::string> words = extra;
      words.insert(words.end(), {"--charset", charset});
      const Outcome mine = DacQuery(sql, words);
      EXPECT_EQ(mine.out, theirs.out) << extra[1] << " " << extra.back() << ": " << mine.err;
      EXPECT_EQ(mine.status, 0);
    }
  }
}

// Every mode that runs text, each over its own API.
const std::vector<std::vector<std::string>> kTextModes = {
    {"--api", "direct"}, {"--api", "client"}, {"--api", "components"}, {"--api", "components", "--over", "client"}};

std::string Words(const std::vector<std::string>& words) {
  std::string all;
  for (const std::string& word : words) all += word + " ";
  return all;
}

// Through every API a script is cut into statements as the mariadb client
// cuts it, DELIMITER lines included, and every result of each statement
// prints: the same output and status as the client's.
TEST_F(DacQueryTest, ScriptsAreCutAsTheClientCutsThemThroughEveryApi) {
  const std::vector<std::string> scripts = {
      // Nothing to run, empty statements, a version comment for a later server.
      "", ";;", "-- a comment only\n# and another", "/* left open", "/*!99999 SELECT 1 */;", "SELECT 1;;; SELECT 2;",
      "DELIMITER //\n"
      "CREATE OR REPLACE PROCEDURE dq_cut() BEGIN\n"
      "  SELECT 'a;b', \"c;d//\", `x;` FROM (SELECT 1 AS `x;`) t; -- a comment; with //\n"
      "  SELECT 2 /* ; // */ UNION SELECT 3; # another ;\n"
      "  SELECT 'none' FROM DUAL WHERE 0;\n"
      "END //\n"
      "DELIMITER ;\n"
      "CALL dq_cut();\n"
      "SELECT ROUTINE_NAME FROM information_schema.ROUTINES WHERE ROUTINE_NAME = 'dq_cut';",
      "SELECT 'it''s;', 'back\\';slash', \"q\\\";\";SELECT 1--1;\nSELECT 2 -- ;\n;;; SELECT 3 --\t;\n, 4;",
      "delimiter $$\nSELECT 1 $$ SELECT 2$$\n  DeLiMiTeR   ;   trailing words\nSELECT 3;\n",
      "DELIMITER go\nSELECT 'go' go SELECT 1 GO\n",
      "DELIMITER #\nSELECT 1 # SELECT 2 #\nDELIMITER '; ;'\nSELECT 3; ;\n",
      "SELECT 1 /*! , 2 */; SELECT /*+ ; */ 3; SELECT 4 /* left open;",
      "/* a DELIMITER line may follow comments\n*/ -- and this\nDELIMITER //\nSELECT 1; DO 2; SELECT 3, 4//\n",
      "SELECT 1;\r\nDELIMITER //\r\nSELECT 2//\r\n",
      "SELECT 1;\nSELECT 2 DELIMITER //\nSELECT 3//",
      // Every statement on the one session: variables and temporary tables carry over.
      "SET @a = 5; CREATE TEMPORARY TABLE dq_cut_tmp (i INT); INSERT INTO dq_cut_tmp VALUES (@a), (6);"
      "SELECT i FROM dq_cut_tmp ORDER BY i; SELECT @a, COUNT(*) FROM dq_cut_tmp",
      // Text beyond ASCII in the statements reaches the server as its bytes, and is stored as such.
      "CREATE TEMPORARY TABLE dq_cut_text (v VARCHAR(10)) CHARACTER SET utf8mb4;"
      "INSERT INTO dq_cut_text VALUES ('caf\xC3\xA9 \xF0\x9F\x98\x80'); SELECT HEX(v), v, CHAR_LENGTH(v) FROM dq_cut_text;"
      "SELECT '\xC3\xA9', HEX(_binary'\xC3\xA9'), CAST('\xF0\x9F\x98\x80' AS BINARY)",
      "SELECT 'first'; SELECT * FROM no_such_table; SELECT 'never'",
      // Every result before an error of the same statement prints, then the error.
      "DELIMITER //\nSELECT 1 AS a; SELECT * FROM nope_tbl; SELECT 3 AS c//\nSELECT 'never'//",
      "CREATE OR REPLACE TABLE dq_cut_once (id INT PRIMARY KEY);\nDELIMITER //\n"
      "CREATE OR REPLACE PROCEDURE dq_cut_fails() BEGIN SELECT 'a'; INSERT INTO dq_cut_once VALUES (1); "
      "SELECT 'b'; INSERT INTO dq_cut_once VALUES (1); END//\nDELIMITER ;\nCALL dq_cut_fails();\nSELECT 'never';",
  };
  for (const std::string& script : scripts) {
    SCOPED_TRACE(script);
    const Outcome theirs = Mariadb(script);
    for (const std::vector<std::string>& mode : kTextModes) {
      const Outcome mine = DacQuery(script, mode);
      EXPECT_EQ(mine.out, theirs.out) << Words(mode) << mine.err;
      EXPECT_EQ(mine.status, theirs.status) << Words(mode) << mine.err;
    }
  }
  // DELIMITER right after a delimiter on the same line is the command it is
  // on a line of its own (where the client loses the line end and sends it
  // to the server).
  for (const auto& [script, own_line] : std::vector<std::pair<std::string, std::string>>{
           {"SELECT 1;  delimiter //\nSELECT 2//\nSELECT 3//\n", "SELECT 1;\n  delimiter //\nSELECT 2//\nSELECT 3//\n"},
           {"DELIMITER //\nSELECT 1// DELIMITER ;\nSELECT 2; SELECT 3;",
            "DELIMITER //\nSELECT 1//\nDELIMITER ;\nSELECT 2; SELECT 3;"}}) {
    SCOPED_TRACE(script);
    const Outcome theirs = Mariadb(own_line);
    ASSERT_EQ(theirs.out, "1\n2\n3\n") << own_line << theirs.err;
    for (const std::vector<std::string>& mode : kTextModes) {
      const Outcome mine = DacQuery(script, mode);
      EXPECT_EQ(mine.out, theirs.out) << Words(mode) << mine.err;
      EXPECT_EQ(mine.status, 0) << Words(mode) << mine.err;
    }
  }
  // In sjis, cp932, gbk and big5 a character may end in a backslash or a
  // backquote byte: it neither escapes the closing quote nor opens a name.
  const std::string trails = "SELECT HEX('\xE0\x5C'), '\xE0\x5C', 1 AS `\xE0\x60`;\nDELIMITER //\n"
                             "SELECT HEX(\"\xE0\x5C\" '\xE0\x60') \xE0\x60 // SELECT 3 -- \xE0\x5C\n//\n";
  for (const std::string charset : {"sjis", "cp932", "gbk", "big5"}) {
    SCOPED_TRACE(charset);
    const Outcome theirs = Mariadb(trails, charset);
    ASSERT_EQ(theirs.status, 0) << theirs.err;
    for (std::vector<std::string> mode : kTextModes) {
      mode.insert(mode.end(), {"--prepare", "--charset", charset});
      const Outcome mine = DacQuery(trails, mode);
      EXPECT_EQ(mine.out, theirs.out) << Words(mode) << mine.err;
      EXPECT_EQ(mine.status, 0) << Words(mode);
    }
  }
  // A DELIMITER line without a delimiter: the client's own error, and none
  // of the script runs (the client would run on with the old delimiter).
  for (const auto& [script, error] : std::vector<std::pair<std::string, std::string>>{
           {"CREATE TABLE dq_cut_never (i INT);\n  delimiter  \nSELECT 1;",
            "ERROR at line 2: DELIMITER must be followed by a 'delimiter' character or string\n"},
           {"CREATE TABLE dq_cut_never (i INT);\nDELIMITER;\n",
            "ERROR at line 2: DELIMITER must be followed by a 'delimiter' character or string\n"},
           {"CREATE TABLE dq_cut_never (i INT);\n\nDELIMITER \\\\\n",
            "ERROR at line 3: DELIMITER cannot contain a backslash character\n"}}) {
    for (const std::vector<std::string>& mode : kTextModes) {
      const Outcome bad = DacQuery(script, mode);
      EXPECT_EQ(bad.status, 1) << Words(mode);
      EXPECT_EQ(bad.err, error) << Words(mode);
      EXPECT_EQ(bad.out, "") << Words(mode);
    }
  }
  EXPECT_EQ(Mariadb("SHOW TABLES LIKE 'dq_cut_never'").out, "");
}

// Every -e text and -f file runs, in the order given, as one script: two
// -e texts in a row joined by a blank as the mariadb client joins them, a
// file a line of its own, "-" and /dev/stdin standard input, a pipe too.
TEST_F(DacQueryTest, EveryTextAndFileRunsInOrder) {
  const std::string a = folder_.path() + "/a.sql", b = folder_.path() + "/b.sql", in = folder_.path() + "/in.sql";
  std::ofstream(a, std::ios::binary) << "SELECT 'a1';\nDELIMITER //\nSELECT 'a2'//";
  std::ofstream(b, std::ios::binary) << "SELECT 'b' // -- ends without a line end";
  std::ofstream(in, std::ios::binary) << "SELECT 'standard input'//\n";
  std::vector<std::string> theirs_words = {"--no-defaults", "-N", "-B"};
  const std::vector<std::string> connection = ConnectionArgs();
  theirs_words.insert(theirs_words.end(), connection.begin(), connection.end());
  for (const std::vector<std::string>& mode : kTextModes) {
    SCOPED_TRACE(Words(mode));
    std::vector<std::string> words = {"--host", s_.host, "--port", std::to_string(s_.port), "--user", s_.user,
                                      "--password", s_.password, "--db", s_.database};
    words.insert(words.end(), mode.begin(), mode.end());
    for (const std::vector<std::string>& texts : std::vector<std::vector<std::string>>{
             {"-e", "SELECT 1;", "-e", "SELECT 2"}, {"-e", "SELECT 1", "-eSELECT 2"}, {"-e", "SELECT 1 -- x", "-e", "+ 1"}}) {
      std::vector<std::string> mine_words = words, their_words = theirs_words;
      mine_words.insert(mine_words.end(), texts.begin(), texts.end());
      their_words.insert(their_words.end(), texts.begin(), texts.end());
      const Outcome theirs = Run("mariadb", their_words);
      const Outcome mine = Run(DAC_QUERY_PATH, mine_words);
      EXPECT_EQ(mine.out, theirs.out) << Words(texts) << mine.err;
      EXPECT_EQ(mine.status, theirs.status) << Words(texts) << mine.err;
    }
    for (const std::string& input : {std::string("-"), std::string("/dev/stdin")})
      for (const bool pipe : {false, true}) {
        std::vector<std::string> all = words;
        all.insert(all.end(), {"-f", a, "-e", "SELECT 'e'//", "-f", b, "-f", input});
        const Outcome mine = Run(DAC_QUERY_PATH, all, std::nullopt, {.in = in, .in_pipe = pipe});
        EXPECT_EQ(mine.out, "a1\na2\ne\nb\nstandard input\n") << input << (pipe ? " piped: " : ": ") << mine.err;
        EXPECT_EQ(mine.status, 0);
      }
  }
}

// A file as mariadb-dump writes it (version comments, LOCK TABLES, a
// trigger and a procedure between DELIMITER lines, a view made in two
// steps) loads whole through every API, to the state the client leaves; so
// does a script longer than the server's max_allowed_packet.
TEST_F(DacQueryTest, ADumpAndAScriptLongerThanAPacketLoadWholeThroughEveryApi) {
  const std::string dump = folder_.path() + "/dump.sql";
  std::ofstream(dump, std::ios::binary)
      << "/*M!999999\\- enable the sandbox mode */ \n-- MariaDB dump\n--\n-- Host: 127.0.0.1    Database: dq\n\n"
         "/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;\n/*!40101 SET NAMES utf8mb4 */;\n"
         "/*!40103 SET @OLD_TIME_ZONE=@@TIME_ZONE */;\n/*!40103 SET TIME_ZONE='+00:00' */;\n"
         "/*!40101 SET @OLD_SQL_MODE=@@SQL_MODE, SQL_MODE='NO_AUTO_VALUE_ON_ZERO' */;\n\n"
         "DROP TABLE IF EXISTS `log`;\nCREATE TABLE `log` (\n  `n` int(11) NOT NULL AUTO_INCREMENT,\n"
         "  `w` varchar(40) DEFAULT NULL,\n  PRIMARY KEY (`n`)\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;\n"
         "DROP TABLE IF EXISTS `t`;\n/*!40101 SET @saved_cs_client     = @@character_set_client */;\n"
         "CREATE TABLE `t` (\n  `id` int(11) NOT NULL,\n  `v` varchar(20) DEFAULT NULL,\n  `b` blob DEFAULT NULL,\n"
         "  `d` decimal(10,2) DEFAULT NULL,\n  PRIMARY KEY (`id`)\n) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;\n"
         "/*!40101 SET character_set_client = @saved_cs_client */;\n\n"
         "LOCK TABLES `t` WRITE;\n/*!40000 ALTER TABLE `t` DISABLE KEYS */;\nINSERT INTO `t` VALUES\n"
         "(1,'a;b','\\0\xFF\\\\\\'',1.50),\n(2,'it\\'s \\\"q\\\" -- no comment',NULL,NULL);\n"
         "/*!40000 ALTER TABLE `t` ENABLE KEYS */;\nUNLOCK TABLES;\n"
         "/*!50003 SET @saved_sql_mode       = @@sql_mode */ ;\nDELIMITER ;;\n"
         "/*!50003 CREATE*/ /*!50003 TRIGGER ti AFTER INSERT ON t FOR EACH ROW INSERT INTO log (w) VALUES "
         "(CONCAT('i;', NEW.id)) */;;\nDELIMITER ;\n/*!50003 SET sql_mode              = @saved_sql_mode */ ;\n\n"
         "--\n-- Temporary table structure for view `vw`\n--\n\nDROP TABLE IF EXISTS `vw`;\n"
         "/*!50001 DROP VIEW IF EXISTS `vw`*/;\n/*!50001 CREATE VIEW `vw` AS SELECT\n 1 AS `id`,\n 1 AS `v` */;\n\n"
         "/*!50003 DROP PROCEDURE IF EXISTS `p` */;\nDELIMITER ;;\nCREATE PROCEDURE `p`()\n"
         "BEGIN SELECT 1; SELECT 'x;y'; INSERT INTO t VALUES (3, 'p', NULL, NULL); END\n;;\nDELIMITER ;\n\n"
         "/*!50001 DROP VIEW IF EXISTS `vw`*/;\n/*!50001 CREATE ALGORITHM=UNDEFINED */\n"
         "/*!50001 VIEW `vw` AS select `t`.`id` AS `id`,`t`.`v` AS `v` from `t` */;\n"
         "/*!40103 SET TIME_ZONE=@OLD_TIME_ZONE */;\n\n/*!40101 SET SQL_MODE=@OLD_SQL_MODE */;\n"
         "/*!40101 SET CHARACTER_SET_CLIENT=@OLD_CHARACTER_SET_CLIENT */;\n\n-- Dump completed\n";
  const std::string state =
      "SELECT TABLE_NAME, TABLE_TYPE FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() ORDER BY 1;"
      "SELECT TRIGGER_NAME, ACTION_STATEMENT FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE();"
      "SELECT ROUTINE_NAME, ROUTINE_DEFINITION FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE();"
      "CALL p(); SELECT id, HEX(v), HEX(b), d FROM t ORDER BY id; SELECT * FROM log ORDER BY n; SELECT * FROM vw;";
  const auto loaded = [&](const std::string& database, const std::function<Outcome()>& load) {
    EXPECT_EQ(Mariadb("CREATE OR REPLACE DATABASE " + database).status, 0);
    const Outcome run = load();
    EXPECT_EQ(run.status, 0) << run.err;
    return Mariadb("USE " + database + ";" + state).out;
  };
  const std::string theirs = loaded("dq_dump_client", [&] { return MariadbFile(dump, "dq_dump_client"); });
  for (const std::string made : {"\nti\tINSERT INTO log", "\nx;y\n", "\n3\t70\tNULL\tNULL\n", "\ti;3\n"})
    EXPECT_NE(theirs.find(made), std::string::npos) << made << " in " << theirs;
  // 1 MiB a statement, a statement more than the server takes in one packet.
  const int size = std::stoi(Mariadb("SELECT @@max_allowed_packet").out) / 1048576 + 1;
  const std::string big = folder_.path() + "/big.sql";
  {
    std::ofstream out(big, std::ios::binary);
    out << "SET @n = 0;\n";
    for (int i = 0; i < size; ++i) out << "SET @n = @n + LENGTH('" << std::string(1048576 - 40, 'x') << "');\n";
    out << "SELECT @n;\n";
  }
  const Outcome their_big = MariadbFile(big, s_.database);
  ASSERT_EQ(their_big.out, std::to_string(size * (1048576 - 40)) + "\n") << their_big.err.substr(0, 300);
  for (const std::vector<std::string>& mode : kTextModes) {
    SCOPED_TRACE(Words(mode));
    const std::string database = "dq_dump_" + mode[1] + std::to_string(mode.size());
    EXPECT_EQ(loaded(database, [&] { return DacQueryFile(dump, database, mode); }), theirs);
    const Outcome mine = DacQueryFile(big, s_.database, mode);
    EXPECT_EQ(mine.out, their_big.out) << mine.err;
    EXPECT_EQ(mine.status, 0);
  }
}

// A statement whose result fails in the middle of its rows prints none of
// them, as the mariadb client prints none: the results before it print,
// then the error, through every API, prepared too.
TEST_F(DacQueryTest, AnErrorInTheMiddleOfAResultPrintsNoneOfItsRows) {
  ASSERT_EQ(DacQuery("DELIMITER //\nCREATE OR REPLACE FUNCTION dq_mid(n INT) RETURNS INT BEGIN IF n = 3000 THEN "
                     "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'mid'; END IF; RETURN n; END//")
                .status,
            0);
  const std::string sql = "SELECT 'before'; SELECT seq, dq_mid(seq) FROM seq_1_to_5000; SELECT 'after'";
  const Outcome theirs = Mariadb(sql);
  ASSERT_EQ(theirs.out, "before\n");
  for (const std::vector<std::string>& mode : kTextModes)
    for (const bool prepare : {false, true}) {
      std::vector<std::string> words = mode;
      if (prepare) words.push_back("--prepare");
      const Outcome mine = DacQuery(sql, words);
      EXPECT_EQ(mine.out, theirs.out) << Words(words);
      EXPECT_EQ(mine.err, "ERROR 1644 (45000): mid\n") << Words(words);
      EXPECT_EQ(mine.status, 1) << Words(words);
    }
}

// MYSQL_HOST, MYSQL_TCP_PORT, MYSQL_UNIX_PORT and MYSQL_PWD stand for the
// options left out, and the user by default is the one the process runs
// as, through every API as for the mariadb client: the same rows, or the
// same error naming the same user.
TEST_F(DacQueryTest, TheEnvironmentStandsForOptionsLeftOutAsForTheClient) {
  const std::string port = std::to_string(s_.port);
  const std::string where = "MYSQL_HOST='" + s_.host + "' MYSQL_TCP_PORT='" + port + "'";
  const std::string password = "MYSQL_PWD='" + s_.password + "'";
  const std::string user = "--user=" + s_.user;
  struct Case {
    const char* name;
    std::string env;
    std::vector<std::string> words;
    bool logs_in;
  };
  const Case cases[] = {
      {"the user the process runs as, a wrong password", where + " MYSQL_PWD=wrong", {}, false},
      {"host, port and password", where + " " + password, {user}, true},
      {"a password given wins", where + " MYSQL_PWD=wrong", {user, "--password=" + s_.password}, true},
      {"the socket, whatever port", "MYSQL_UNIX_PORT='" + s_.socket + "' MYSQL_TCP_PORT=1 " + password, {user}, true},
      {"a port given is TCP", "MYSQL_UNIX_PORT='" + s_.socket + "' " + password, {user, "--port=" + port}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> their_words = {"--no-defaults", "-N", "-B"};
    their_words.insert(their_words.end(), c.words.begin(), c.words.end());
    const Outcome theirs = Run("mariadb", their_words, "SELECT CURRENT_USER()", {.env = c.env});
    EXPECT_EQ(theirs.status, c.logs_in ? 0 : 1) << theirs.err;
    for (const std::vector<std::string>& mode : kTextModes) {
      std::vector<std::string> words = c.words;
      words.insert(words.end(), mode.begin(), mode.end());
      const Outcome mine = Run(DAC_QUERY_PATH, words, "SELECT CURRENT_USER()", {.env = c.env});
      EXPECT_EQ(mine.out, theirs.out) << Words(mode) << mine.err;
      EXPECT_EQ(mine.err, theirs.err) << Words(mode);
      EXPECT_EQ(mine.status, theirs.status) << Words(mode);
    }
  }
}

// A password given on the command line leaves the process list once
// dac-query has read it, and still logs in. Each run waits on a lock this
// test holds, so its command line is read while it runs.
TEST_F(DacQueryTest, ThePasswordLeavesTheProcessList) {
  dac::TMySqlSession holder;
  holder.Connect(s_.host, s_.user, s_.password, s_.database, s_.port, "", 0);
  int run = 0;
  for (const bool inline_value : {false, true})
    for (const std::string api : {"direct", "components"}) {
      SCOPED_TRACE(api + (inline_value ? " --password=" : " --password"));
      const std::string lock = "dq_pw_" + std::to_string(::getpid()) + "_" + std::to_string(++run);
      ASSERT_EQ(dac::testing::Single(holder, "SELECT GET_LOCK('" + lock + "', 0)"), "1");
      std::vector<std::string> words = {"--api", api, "--host", s_.host, "--port", std::to_string(s_.port),
                                        "--user", s_.user, "-e", "SELECT GET_LOCK('" + lock + "', 600)"};
      if (inline_value)
        words.push_back("--password=" + s_.password);
      else
        words.insert(words.end(), {"--password", s_.password});
      const std::string out = folder_.path() + "/" + lock + ".out";
      const pid_t pid = Spawn(words, out);
      ASSERT_GT(pid, 0);
      const std::string waiting = "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE STATE = 'User lock' "
                                  "AND INFO LIKE '%" + lock + "%'";
      int status = 0;
      bool ended = false;
      EXPECT_TRUE(plat::testing::Eventually(
          [&] {
            ended = ::waitpid(pid, &status, WNOHANG) == pid;
            return ended || dac::testing::Single(holder, waiting) != "0";
          },
          plat::testing::kHungTestLimit, std::chrono::milliseconds(10)))
          << "the run never came to wait on the lock";
      const std::string command_line = Read("/proc/" + std::to_string(pid) + "/cmdline");
      EXPECT_NE(command_line.find(s_.user), std::string::npos) << "the run ended before it was seen";
      EXPECT_EQ(command_line.find(s_.password), std::string::npos);
      dac::testing::Single(holder, "SELECT RELEASE_LOCK('" + lock + "')");
      if (!ended) {
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      }
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      EXPECT_EQ(Read(out), "1\n");
    }
}

// A stand-in server that logs anyone in, answers the client's own
// statements, and answers the probe (and every execute) with one column and
// a row out of step with it: a value more, or an OK packet in its place. It
// never ends those rows; left tells whether the client hung up before the
// stand-in gave up on it.
dac::testing::FakeServer::Script RowsOutOfStep(bool ok_as_row, bool& left) {
  return [ok_as_row, &left](dac::testing::PeerSocket& peer) {
    using dac::testing::Append;
    using dac::testing::LengthCoded;
    const uint8_t salt[20] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
                              'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    dac::TBytes column;
    for (const char* part : {"def", "", "t", "t", "a", "a"}) Append(column, LengthCoded(part));
    Append(column, {0x0C, 33, 0, 100, 0, 0, 0, 0xFD, 0, 0, 0, 0, 0});
    const dac::TBytes end = {0xFE, 0, 0, 2, 0};
    peer.Send(dac::testing::Greeting(0xF7FF & ~0x0820, salt), 0);
    if (!peer.ReadPacket()) return;
    peer.Send(dac::testing::OkPacket(), 2);
    while (auto packet = peer.ReadPacket()) {
      const dac::TBytes& q = packet->payload;
      if (q.empty() || q[0] == 0x19) continue;  // a statement closed: no answer
      const std::string text(q.begin() + 1, q.end());
      const bool probe = text.find("dq_probe") != std::string::npos;
      if (q[0] == 0x16) {  // prepared: one column, no parameters
        peer.Send({0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0}, 1);
        peer.Send(column, 2);
        peer.Send(end, 3);
        continue;
      }
      if (q[0] != 0x17 && !(q[0] == 0x03 && text.rfind("SELECT", 0) == 0)) {
        peer.Send(dac::testing::OkPacket(), 1);
        continue;
      }
      peer.Send({1}, 1);
      peer.Send(column, 2);
      peer.Send(end, 3);
      dac::TBytes row = q[0] == 0x17 ? dac::TBytes{0, 0} : dac::TBytes{};
      Append(row, LengthCoded("1"));
      if (q[0] == 0x03 && !probe) {  // a statement of the client's own
        peer.Send(row, 4);
        peer.Send(end, 5);
        continue;
      }
      Append(row, LengthCoded("2"));
      peer.Send(ok_as_row ? dac::testing::OkPacket() : row, 4);
      for (;;) {
        pollfd p{peer.fd(), POLLIN, 0};
        if (::poll(&p, 1, dac::testing::kPeerLimitMs) <= 0) return;
        char bytes[256];
        if (::recv(peer.fd(), bytes, sizeof bytes, 0) <= 0) break;
      }
      left = true;
      return;
    }
  };
}

// Through a man in the middle that takes the TLS offer out of the greeting,
// every API and the components over each refuse with 2026 before any
// statement: the relay sees none in clear, and a second session sees that
// the server ran none. Only the client library without a CA cannot be kept
// from logging in first. Answers cut or altered on the way are errors with
// their code, never rows cut short.
TEST_F(DacQueryTest, AManInTheMiddleAndBrokenAnswersAreErrorsThroughEveryApi) {
  using dac::testing::Relay;
  ASSERT_EQ(Mariadb("CREATE OR REPLACE TABLE dq_mitm (n INT)").status, 0);
  const std::vector<std::vector<std::string>> apis = {
      {"--api", "direct"}, {"--api", "client"}, {"--api", "components"}, {"--api", "components", "--over", "client"}};
  struct TlsCase {
    const char* name;
    std::vector<std::string> words;
    bool with_ca;
  };
  const TlsCase tls_cases[] = {{"ssl protocol and CA", {"--protocol", "ssl", "--ca", s_.ssl_ca}, true},
                               {"CA alone", {"--ca", s_.ssl_ca}, true},
                               {"ssl protocol alone", {"--protocol", "ssl"}, false}};
  for (const std::vector<std::string>& api : apis) {
    const bool client_library = api.back() == "client";
    for (const TlsCase& c : tls_cases) {
      SCOPED_TRACE(api.back() + ", " + c.name);
      Relay relay(s_.host, s_.port);
      relay.SetStripTls(true);
      std::vector<std::string> words = api;
      words.insert(words.end(), c.words.begin(), c.words.end());
      const Outcome mine = DacQuery("INSERT INTO dq_mitm VALUES (1); SELECT 'leaked'", words, relay.Port());
      EXPECT_EQ(mine.status, 1);
      EXPECT_EQ(mine.out, "");
      if (client_library && c.with_ca) {
        EXPECT_EQ(mine.err.rfind("ERROR 2026 (HY000): ", 0), 0u) << mine.err;
      } else {
        EXPECT_EQ(mine.err, "ERROR 2026 (HY000): SSL connection error The server does not offer TLS\n");
      }
      EXPECT_EQ(relay.Statements(), std::vector<std::string>{});
      EXPECT_EQ(relay.PlainLogins(), client_library && !c.with_ca ? 1 : 0);
    }
  }
  EXPECT_EQ(Mariadb("SELECT COUNT(*) FROM dq_mitm").out, "0\n");

  const std::string rows = "SELECT seq, REPEAT('x', 50) FROM seq_1_to_20000";
  struct Broken {
    const char* name;
    std::function<void(Relay&)> arm;
    bool prepare;
    std::string error;  // how the error line begins
  };
  const Broken broken[] = {
      {"prepared rows cut", [](Relay& r) { r.CutOn("seq_1_to_20000", Relay::Cut::kInExecuteReply, 1, 3000); }, true,
       "ERROR 2013 (HY000): Lost connection to "},
      {"text rows cut", [](Relay& r) { r.CutOn("seq_1_to_20000", Relay::Cut::kInReply, 1, 3000); }, false,
       "ERROR 2013 (HY000): Lost connection to "},
      {"column count malformed", [](Relay& r) { r.AlterReply("seq_1_to_20000", 4, 0xFC); }, false,
       "ERROR 2027 (HY000): "},
  };
  for (const std::vector<std::string>& api : apis)
    for (const Broken& b : broken) {
      SCOPED_TRACE(api.back() + ", " + b.name);
      Relay relay(s_.host, s_.port);
      b.arm(relay);
      std::vector<std::string> words = api;
      if (b.prepare) words.push_back("--prepare");
      const Outcome mine = DacQuery(rows, words, relay.Port());
      EXPECT_EQ(mine.status, 1);
      EXPECT_EQ(mine.out, "");  // no rows of a result cut short
      EXPECT_EQ(mine.err.rfind(b.error, 0), 0u) << mine.err;
      EXPECT_EQ(mine.err.find('\n'), mine.err.size() - 1) << mine.err;
    }

  // A stand-in server that never ends rows out of step with their column:
  // the library's protocol tells (2027) and hangs up, also with no read
  // time-out set, instead of printing the row or waiting on.
  for (const std::string api : {"direct", "components"})
    for (const bool prepare : {false, true})
      for (const bool ok_as_row : {false, true}) {
        SCOPED_TRACE(api + (prepare ? " --prepare" : "") + (ok_as_row ? ", an OK packet" : ", a value more"));
        bool left = false;
        {
          dac::testing::FakeServer server(RowsOutOfStep(ok_as_row, left));
          std::vector<std::string> words = {"--api", api};
          if (prepare) words.push_back("--prepare");
          const Outcome mine = DacQuery("SELECT 'dq_probe'", words, server.Port());
          EXPECT_EQ(mine.status, 1);
          EXPECT_EQ(mine.out, "");
          EXPECT_EQ(mine.err.rfind("ERROR 2027 (HY000): ", 0), 0u) << mine.err;
        }
        EXPECT_TRUE(left);
      }
}

// A server (here the relay in its place) that asks for a file of its own
// choosing gets nothing in any mode: not in answer to a statement that
// names none, nor in place of the file a statement names. The file named
// is sent, in every mode, only with --local-infile.
TEST_F(DacQueryTest, OnlyTheFileAStatementNamesIsSentAndOnlyWithLocalInfile) {
  using dac::testing::Relay;
  const std::string named = folder_.path() + "/named.csv";
  const std::string secret = folder_.path() + "/secret.txt";
  std::ofstream(named) << "1\n2\n";
  std::ofstream(secret) << "private words";
  ASSERT_EQ(Mariadb("CREATE OR REPLACE TABLE dq_local (n INT)").status, 0);
  const std::string load = "LOAD DATA LOCAL INFILE '" + named + "' INTO TABLE dq_local";
  const std::vector<std::vector<std::string>> modes = {
      {"--api", "direct"},     {"--api", "direct", "--prepare"},
      {"--api", "client"},     {"--api", "client", "--prepare"},
      {"--api", "components"}, {"--api", "components", "--prepare"},
      {"--api", "components", "--over", "client"}, {"--api", "components", "--over", "client", "--prepare"}};
  const auto with = [](std::vector<std::string> words, const std::string& more) {
    words.push_back(more);
    return words;
  };
  for (const std::vector<std::string>& mode : modes) {
    std::string name;
    for (const std::string& word : mode) name += word + " ";
    const bool prepare = mode.back() == "--prepare";
    for (const std::string& sql : {std::string("SELECT 'dq_probe'"), load}) {
      if (prepare && sql == load) continue;  // LOAD DATA cannot be prepared
      SCOPED_TRACE(name + "asked for another file in answer to " + sql);
      Relay relay(s_.host, s_.port);
      relay.AskForFileOn(sql == load ? "dq_local" : "dq_probe", secret);
      const Outcome mine = DacQuery(sql, with(mode, "--local-infile"), relay.Port());
      EXPECT_EQ(mine.status, 1);
      // The client library refuses a request in answer to a statement other
      // than a LOAD itself, before it asks the library's handler.
      const bool ours = mine.err == "ERROR 2000 (HY000): Unknown MySQL error LOAD DATA LOCAL INFILE: the server "
                                    "asked for a file the statement did not name: '" + secret + "'\n";
      EXPECT_TRUE(ours || (sql != load && mine.err == "ERROR 2000 (HY000): Load data local infile forbidden\n"))
          << mine.err;
      EXPECT_EQ(relay.Uploaded(), "");
    }
    if (prepare) continue;
    SCOPED_TRACE(name + "asked for the file named");
    Relay allowed(s_.host, s_.port);
    allowed.AskForFileOn("dq_local", named);
    const Outcome sent = DacQuery(load, with(mode, "--local-infile"), allowed.Port());
    EXPECT_EQ(sent.status, 0) << sent.err;
    EXPECT_EQ(allowed.Uploaded(), "1\n2\n");
    Relay refused(s_.host, s_.port);
    refused.AskForFileOn("dq_local", named);
    const Outcome off = DacQuery(load, mode, refused.Port());
    EXPECT_EQ(off.status, 1);
    EXPECT_EQ(off.err.rfind("ERROR 2000 (HY000): ", 0), 0u) << off.err;
    EXPECT_EQ(refused.Uploaded(), "");
    // The real server loads it.
    const Outcome loaded = DacQuery(load + "; SELECT 'x'", with(mode, "--local-infile"));
    EXPECT_EQ(loaded.status, 0) << loaded.err;
  }
  EXPECT_EQ(Mariadb("SELECT COUNT(*) FROM dq_local").out, "8\n");
}

// A man in the middle that asks the client to log in by a method that sends
// the password as it is gets no password through any API, also where it
// took the TLS offer out and the client library logs in before it can tell.
TEST_F(DacQueryTest, NoPasswordGoesInClearThroughEveryApi) {
  using dac::testing::Relay;
  const std::vector<std::vector<std::string>> apis = {{"--api", "direct"},
                                                      {"--api", "client"},
                                                      {"--api", "client", "--prepare"},
                                                      {"--api", "components"},
                                                      {"--api", "components", "--over", "client"}};
  for (const std::vector<std::string>& api : apis)
    for (const Relay::LogInSwitch to : {Relay::LogInSwitch::kClearPassword, Relay::LogInSwitch::kDialogPassword})
      for (const bool strip_tls : {false, true}) {
        std::string name;
        for (const std::string& word : api) name += word + " ";
        SCOPED_TRACE(name + (to == Relay::LogInSwitch::kDialogPassword ? "dialog" : "clear password") +
                     (strip_tls ? ", TLS taken out" : ""));
        Relay relay(s_.host, s_.port);
        relay.SetStripTls(strip_tls);
        relay.SetLogInSwitch(to);
        std::vector<std::string> words = api;
        if (strip_tls) words.insert(words.end(), {"--protocol", "ssl"});
        const Outcome mine = DacQuery("SELECT 'leaked'", words, relay.Port());
        EXPECT_EQ(mine.status, 1);
        EXPECT_EQ(mine.out, "");
        // The library's own protocol logs in by the scramble alone; TLS
        // asked for, it sends nothing to a server that does not offer it.
        const bool direct = api[1] == "direct" || (api[1] == "components" && api.size() == 2);
        if (direct && strip_tls)
          EXPECT_EQ(mine.err, "ERROR 2026 (HY000): SSL connection error The server does not offer TLS\n");
        else if (direct)
          EXPECT_EQ(mine.err, "ERROR 2012 (HY000): Error in server handshake\n");
        else
          EXPECT_EQ(mine.err, "ERROR 2012 (HY000): Error in server handshake the server asked for the password in "
                              "clear (mysql_clear_password or dialog), which goes only through the local socket or "
                              "over TLS verified by a CA\n");
        EXPECT_EQ(relay.LogInAnswers().find(s_.password), std::string::npos);
        EXPECT_EQ(relay.LogInAnswers(), "");
      }
}

// A statement that outlasts the read time-out is a lost connection, ended
// long before the statement would end, in every mode; one that ends within
// it runs as ever.
TEST_F(DacQueryTest, TheReadTimeOutEndsTheWaitForAnAnswer) {
  const std::vector<std::vector<std::string>> modes = {{"--api", "direct"},
                                                       {"--api", "direct", "--compress"},
                                                       {"--api", "client"},
                                                       {"--api", "client", "--prepare"},
                                                       {"--api", "components"},
                                                       {"--api", "components", "--prepare"},
                                                       {"--api", "components", "--over", "client"}};
  for (const std::vector<std::string>& mode : modes) {
    std::string name;
    for (const std::string& word : mode) name += word + " ";
    SCOPED_TRACE(name);
    std::vector<std::string> words = mode;
    words.insert(words.end(), {"--read-timeout", "1"});
    const auto started = std::chrono::steady_clock::now();
    const bool prepared = mode.back() == "--prepare";  // one statement at a time
    const Outcome stalled = DacQuery(prepared ? "SELECT SLEEP(300)" : "SELECT SLEEP(300); SELECT 'after'", words);
    EXPECT_LT(std::chrono::steady_clock::now() - started, plat::testing::kHungTestLimit);
    EXPECT_EQ(stalled.status, 1) << stalled.out;
    EXPECT_EQ(stalled.out, "");
    EXPECT_EQ(stalled.err.rfind("ERROR 2013 (HY000): ", 0), 0u) << stalled.err;
    words.back() = "20";
    words.insert(words.end(), {"--connect-timeout", "20"});
    const Outcome quick = DacQuery("SELECT 'in time'", words);
    EXPECT_EQ(quick.out, "in time\n") << quick.err;
  }
}

// An embedded server of dac-query's own, on a copy of the pristine data folder.
TEST_F(DacQueryTest, EmbeddedServerRowsAsTheServerPrintsThem) {
  const char* pristine = std::getenv("VARNEL_MYSQL_PRISTINE_DATA");
  if (!pristine) GTEST_SKIP() << "VARNEL_MYSQL_PRISTINE_DATA is unset (scripts/test provides it)";
  const std::string data = folder_.path() + "/data";
  std::filesystem::copy(pristine, data, std::filesystem::copy_options::recursive);
  const std::string sql =
      "SELECT 1+1, CAST('-01:30:00' AS TIME), CAST('36:00:00' AS TIME(3)), DATE('2024-02-29'), "
      "CAST('2004-02-29 13:45:10.25' AS DATETIME(2)), 3.4028234e38, CAST(4294967295 AS UNSIGNED), 'caf\xC3\xA9', "
      "ST_GeomFromText('POINT(1 2)')";
  const std::string theirs = Mariadb(sql).out;
  const std::vector<std::string> embedded = {"--api", "embedded", "--server-arg", "--no-defaults",
                                             "--server-arg=# dropped", "--server-arg", "--datadir=" + data};
  for (const bool prepare : {false, true}) {
    std::vector<std::string> words = embedded;
    if (prepare) words.push_back("--prepare");
    const Outcome mine = Run(DAC_QUERY_PATH, words, sql);
    EXPECT_EQ(mine.out, theirs) << mine.err;
    EXPECT_EQ(mine.status, 0);
  }
  // A prepared procedure call, its results read to the end and the statement
  // closed before the server ends: every result, and a clean exit.
  const Outcome made = Run(DAC_QUERY_PATH, embedded,
                           "CREATE DATABASE dq; DELIMITER //\nCREATE PROCEDURE dq.two() BEGIN SELECT 1, 'a'; "
                           "SELECT 2, 'b' UNION SELECT 3, 'c'; END");
  ASSERT_EQ(made.status, 0) << made.err;
  std::vector<std::string> prepared = embedded;
  prepared.push_back("--prepare");
  const Outcome call = Run(DAC_QUERY_PATH, prepared, "CALL dq.two()");
  EXPECT_EQ(call.out, "1\ta\n2\tb\n3\tc\n") << call.err;
  EXPECT_EQ(call.status, 0) << call.err;
  // The results before an error, then the error.
  const Outcome failed = Run(DAC_QUERY_PATH, embedded, "SELECT 1 AS a; SELECT * FROM dq.nope_tbl; SELECT 3 AS c");
  EXPECT_EQ(failed.out, "1\n");
  EXPECT_EQ(failed.err.rfind("ERROR 1146 (42S02): ", 0), 0u) << failed.err;
  EXPECT_EQ(failed.status, 1);
  ExpectEmbeddedErrorsInWords(embedded);
  // A database the server lacks: the server's error, as over the other APIs.
  std::vector<std::string> unknown = embedded;
  unknown.insert(unknown.end(), {"--db", "nosuchdb"});
  const Outcome no_database = Run(DAC_QUERY_PATH, unknown, "SELECT 1");
  EXPECT_EQ(no_database.out, "");
  EXPECT_EQ(no_database.err.rfind("ERROR 1049 (42000): Unknown database 'nosuchdb'\n", 0), 0u) << no_database.err;
  EXPECT_EQ(no_database.status, 1);
  // Zero-filled floats and -0.00 as the test server prints them.
  ASSERT_EQ(Run(DAC_QUERY_PATH, embedded, CornersSql("dq.corners")).status, 0);
  const std::vector<std::string> on_test_server = CornersRows(CornersTable("dq_embedded_corners"));
  const std::vector<std::string> embedded_rows = CornersRows("dq.corners");
  for (size_t i = 0; i < embedded_rows.size(); ++i) {
    const Outcome corners = Run(DAC_QUERY_PATH, prepared, embedded_rows[i]);
    EXPECT_EQ(corners.out, Mariadb(on_test_server[i]).out) << corners.err;
  }
  // TLS to a server elsewhere, whose offer a man in the middle took out:
  // refused, no statement run.
  dac::testing::Relay relay(s_.host, s_.port);
  relay.SetStripTls(true);
  const auto remote = [&](int port, const std::string& more) {
    std::vector<std::string> words = embedded;
    words.insert(words.end(), {"--host", s_.host, "--port", std::to_string(port), "--user", s_.user, "--password",
                               s_.password, more});
    return words;
  };
  const Outcome refused = Run(DAC_QUERY_PATH, remote(relay.Port(), "--protocol=ssl"), "SELECT 'leaked'");
  EXPECT_EQ(refused.out, "");
  // (LeakSanitizer may add its summary of suppressions after the line.)
  EXPECT_EQ(refused.err.rfind("ERROR 2026 (HY000): SSL connection error The server does not offer TLS\n", 0), 0u)
      << refused.err;
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(relay.Statements(), std::vector<std::string>{});
  // A server elsewhere that asks for the password in clear, or for a file
  // the statement did not name, gets neither.
  using dac::testing::Relay;
  for (const Relay::LogInSwitch to : {Relay::LogInSwitch::kClearPassword, Relay::LogInSwitch::kDialogPassword}) {
    Relay switching(s_.host, s_.port);
    switching.SetLogInSwitch(to);
    const Outcome asked = Run(DAC_QUERY_PATH, remote(switching.Port(), "--charset=utf8mb4"), "SELECT 1");
    EXPECT_EQ(asked.status, 1) << asked.out;
    EXPECT_EQ(switching.LogInAnswers(), "");
  }
  const std::string secret = folder_.path() + "/secret.txt";
  std::ofstream(secret) << "private words";
  Relay asking(s_.host, s_.port);
  asking.AskForFileOn("dq_probe", secret);
  const Outcome probed = Run(DAC_QUERY_PATH, remote(asking.Port(), "--local-infile"), "SELECT 'dq_probe'");
  EXPECT_EQ(probed.status, 1) << probed.out;
  EXPECT_NE(probed.err.find("did not name"), std::string::npos) << probed.err;
  EXPECT_EQ(asking.Uploaded(), "");
}

// A server that accepts and never greets: the connect time-out, spelled
// as the mariadb client spells it, ends the wait with a lost connection.
// The stand-in waits far longer than the time-out for the client to hang
// up, and only then greets and answers as a server would: a run that did
// not time out would end well, long after.
TEST(StalledServerTest, TheConnectTimeOutEndsTheWaitForAGreeting) {
  const uint8_t salt[20] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9',
                            'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
  plat::testing::TestFolder folder;
  for (const std::string api : {"direct", "client"}) {
    SCOPED_TRACE(api);
    dac::testing::FakeServer server([&](dac::testing::PeerSocket& peer) {
      uint8_t byte;
      if (!peer.ReadExactly(&byte, 1, 60000)) return;  // the client hung up
      peer.Send(dac::testing::Greeting(0xF7FF & ~0x0820, salt), 0);
      while (auto packet = peer.ReadPacket()) peer.Send(dac::testing::OkPacket(), packet->sequence + 1);
    });
    const std::string base = folder.path() + "/" + api;
    const std::string command = std::string(DAC_QUERY_PATH) + " --api " + api +
                                " --host 127.0.0.1 --port " + std::to_string(server.Port()) +
                                " --user u --password pw --connect-timeout=1 -e 'SELECT 1' >'" + base +
                                ".out' 2>'" + base + ".err'";
    const int raw = std::system(command.c_str());
    std::ifstream in(base + ".err");
    std::string err;
    std::getline(in, err);
    EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 1) << raw << " " << err;
    EXPECT_EQ(err.rfind("ERROR 2013 (HY000): ", 0), 0u) << err;
  }
}

}  // namespace
}  // namespace tools
