// The MySQL update statements of a dataset open on the test server: texts
// of delete, lock and refresh statements, row versions, the quick refresh
// condition and where each placeholder stands; the table every kind of
// dataset writes its rows to, whatever it is called and wherever it lies.
#include "dac/mysql/components/my_sql_generator.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dac/core/da_param.h"
#include "dac/framework/classes/database_error.h"
#include "dac/framework/data/fields/field.h"
#include "dac/mysql/components/my_connection_options.h"
#include "dac/mysql/components/my_dataset_options.h"
#include "dac/mysql/components/my_stored_proc.h"
#include "dac/mysql/components/my_table.h"
#include "tests/dac/framework/error_text.h"
#include "tests/dac/mysql/my_dataset_test_support.h"

namespace dac {
namespace {

class MySQLGeneratorTest : public testing::MyDataSetTest {
 protected:
  void SetUp() override {
    MyDataSetTest::SetUp();
    if (IsSkipped()) return;
    Exec("DROP TABLE IF EXISTS gen_t");
    Exec("CREATE TABLE gen_t (id INT PRIMARY KEY, name VARCHAR(20), note TEXT, ts TIMESTAMP NULL DEFAULT NULL)");
    Exec("INSERT INTO gen_t VALUES (1, 'a', 'n', '2024-05-06 07:08:09'), (2, 'b', NULL, NULL)");
    Open(query, "SELECT * FROM gen_t ORDER BY id");
  }
  TMySQLGenerator& Generator() { return *static_cast<TMySQLGenerator*>(query->SQLGenerator()); }
  std::string Generate(TStatementType type) { return Generator().GenerateSQL(type, true, &params); }
  std::string ParamNames() {
    std::string names;
    for (int i = 0; i < params.Count(); ++i) names += (i ? "," : "") + params.Items(i)->Name();
    return names;
  }

  TDAParams params;
};

TEST_F(MySQLGeneratorTest, RowVersionConditionsFollowTheTimestamp) {
  query->MyOptions().SetCheckRowVersion(true);
  EXPECT_EQ(Generate(stDelete), "DELETE FROM gen_t\r\nWHERE\r\n  id = ? AND ts = ?");
  EXPECT_EQ(ParamNames(), "Old_id,Old_ts");
  query->Next();  // ts is NULL: every non-blob data column but the key
  EXPECT_EQ(Generate(stDelete), "DELETE FROM gen_t\r\nWHERE\r\n  id = ? AND name = ? AND ts IS NULL");
  EXPECT_EQ(ParamNames(), "Old_id,Old_name");
  query->MyOptions().SetCheckRowVersion(false);
  EXPECT_EQ(Generate(stDelete), "DELETE FROM gen_t\r\nWHERE\r\n  id = ?");
}

TEST_F(MySQLGeneratorTest, EveryParamOffsetPointsAtItsPlaceholder) {
  query->MyOptions().SetCheckRowVersion(true);
  query->Edit();
  query->FieldByName("name")->SetAsString("changed");
  query->FieldByName("note")->SetAsString("other");
  for (TStatementType type : {stInsert, stUpdate, stDelete, stLock}) {
    SCOPED_TRACE(type);
    const std::string sql = Generate(type);
    ASSERT_GT(params.Count(), 0);
    for (int i = 0; i < params.Count(); ++i) {
      const int offset = Generator().GetParamOffset(i);
      ASSERT_GE(offset, 1);
      ASSERT_LE(offset, static_cast<int>(sql.size()));
      EXPECT_EQ(sql[static_cast<size_t>(offset - 1)], '?') << sql << " param " << i;
    }
  }
  query->Cancel();
}

TEST_F(MySQLGeneratorTest, LockStatementsEndInTheirLockClause) {
  EXPECT_EQ(Generate(stLock), "SELECT NULL FROM gen_t\r\nWHERE\r\n  id = ?\r\nFOR UPDATE");
  Generator().SetLockRecordType(lrDelayed);
  EXPECT_EQ(Generate(stLock), "SELECT NULL FROM gen_t\r\nWHERE\r\n  id = ?\r\nLOCK IN SHARE MODE");
  // The condition part starts after header and middle.
  EXPECT_EQ(Generator().GetParamOffset(0), static_cast<int>(std::string("SELECT NULL FROM gen_t\r\nWHERE\r\n  id = ?").size()));
}

TEST_F(MySQLGeneratorTest, QuickRefreshStartsAtTheLatestTimestampRead) {
  const std::string sql = Generator().GenerateSQL(stRefreshQuick, false, nullptr);
  EXPECT_NE(sql.find("WHERE"), std::string::npos) << sql;
  EXPECT_NE(sql.find("gen_t.ts >= '2024-05-06 07:08:09'"), std::string::npos) << sql;
  EXPECT_EQ(sql.find(" AND "), std::string::npos) << sql;
}

TEST_F(MySQLGeneratorTest, QuickRefreshWithoutTimestampIsRefused) {
  query->Close();
  Open(query, "SELECT id, name FROM gen_t");
  try {
    Generator().GenerateSQL(stRefreshQuick, false, nullptr);
    FAIL() << "no error";
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Timestamp field required");
  }
}

TEST_F(MySQLGeneratorTest, RefreshMatchesANullTimestampAsTheZeroTimestamp) {
  Exec("DROP TABLE IF EXISTS gen_nokey");
  Exec("CREATE TABLE gen_nokey (a INT, ts TIMESTAMP NULL DEFAULT NULL)");
  Exec("INSERT INTO gen_nokey VALUES (1, NULL)");
  query->Close();
  Open(query, "SELECT * FROM gen_nokey");
  EXPECT_EQ(Generate(stRefresh),
            "SELECT gen_nokey.a AS _0, gen_nokey.ts AS _1 FROM gen_nokey\r\nWHERE\r\n  gen_nokey.a = ? AND "
            "gen_nokey.ts = '00000000'");
}

// Where a dataset's rows come from and the table its edits must reach.
struct WrittenTable {
  std::string what;
  std::string kind;      // "query", "table" or "procedure"
  std::string source;    // the SQL text, the table name or the procedure name
  std::string updating;  // UpdatingTable as the user writes it
  std::string table;     // the table the rows live in, in the session's character set
  std::string charset;   // the session's character set; "" for the default, "unicode" for UseUnicode
  bool cached;
  std::string refused;  // the refusal the writes meet; "" when they go through
};

std::vector<WrittenTable> WrittenTables(const std::string& other) {
  const std::string no_table = "The dataset's rows come from no table it can write to: give it statements of its own "
                               "to write them";
  const std::string multibyte = "`t \x95\x5c.x`";  // a trailing byte that is a backslash
  return {
      {"a join, by the table's name", "query", "SELECT e.id AS eid, d.id, d.name FROM emp AS e JOIN dept AS d "
       "ON d.id = e.dept", "dept", "dept", "", false, ""},
      {"a join, by its alias", "query", "SELECT e.id AS eid, d.id, d.name FROM emp e JOIN dept d ON d.id = e.dept",
       "d", "dept", "", true, ""},
      {"a view", "query", "SELECT * FROM emp_v", "", "emp", "", false, ""},
      {"another database's table", "query", "SELECT * FROM " + other + ".emp", other + ".emp", other + ".emp", "",
       true, ""},
      {"a table of a hostile name", "table", "`we``ird na.me`", "", "`we``ird na.me`", "", false, ""},
      {"a procedure", "procedure", "emp_rows", "emp", "emp", "", false, ""},
      {"a procedure, cached", "procedure", "emp_rows", "", "emp", "", true, ""},
      {"a procedure over a hostile name", "procedure", "weird_rows", "`we``ird na.me`", "`we``ird na.me`", "",
       false, ""},
      {"a procedure over another database", "procedure", "other_rows", "", other + ".emp", "", true, ""},
      {"a procedure in Shift JIS", "procedure", "mb_rows", multibyte, multibyte, "sjis", false, ""},
      {"a query in GBK", "query", "SELECT * FROM " + multibyte, multibyte, multibyte, "gbk", true, ""},
      {"a procedure, names in Unicode", "procedure", "cafe_rows", "`caf\xe9`", "`caf\xe9`", "unicode", false, ""},
      {"no table", "query", "SELECT 1 AS id, 'a' AS name UNION ALL SELECT 2, 'b'", "", "emp", "", false, no_table},
      {"no table, cached", "query", "SELECT 1 AS id, 'a' AS name UNION ALL SELECT 2, 'b'", "", "emp", "", true,
       no_table},
      {"a procedure, no such table", "procedure", "emp_rows", "nope", "emp", "", false,
       "Wrong UpdatingTable value - table nope is unknown"},
      {"a join, a misspelt table", "query", "SELECT e.id AS eid, d.id, d.name FROM emp e JOIN dept d ON d.id = e.dept",
       "dpt", "dept", "", true, "Wrong UpdatingTable value - table dpt is unknown"},
  };
}

class MyWrittenTableTest : public testing::MyDataSetTest {
 protected:
  void SetUp() override {
    MyDataSetTest::SetUp();
    if (IsSkipped()) return;
    other_ = settings.database.substr(0, 58) + "_other";
    Exec("DROP DATABASE IF EXISTS " + other_);
    Exec("CREATE DATABASE " + other_);
    for (const std::string& table : {std::string("dept"), std::string("`we``ird na.me`"), other_ + ".emp"})
      Exec("CREATE TABLE " + table + " (id INT PRIMARY KEY, name VARCHAR(20))");
    Exec("CREATE TABLE emp (id INT PRIMARY KEY, dept INT, name VARCHAR(20))");
    Exec("CREATE VIEW emp_v AS SELECT id, name FROM emp");
    Exec("CREATE PROCEDURE emp_rows() SELECT * FROM emp ORDER BY id");
    Exec("CREATE PROCEDURE weird_rows() SELECT * FROM `we``ird na.me`");
    Exec("CREATE PROCEDURE other_rows() SELECT * FROM " + other_ + ".emp");
    // The same bytes name another table in each set.
    for (const char* charset : {"gbk", "sjis"}) {
      Reconnect(charset);
      Exec("CREATE TABLE `t \x95\x5c.x` (id INT PRIMARY KEY, name VARCHAR(20))");
    }
    Exec("CREATE PROCEDURE mb_rows() SELECT * FROM `t \x95\x5c.x`");  // the Shift JIS table
    Reconnect("");
    Exec("CREATE TABLE `caf\xe9` (id INT PRIMARY KEY, name VARCHAR(20))");
    Exec("CREATE PROCEDURE cafe_rows() SELECT * FROM `caf\xe9`");
  }
  void TearDown() override {
    for (TCustomMyDataSet* made : made_) made->Free();
    if (connection && connection->GetConnected()) Exec("DROP DATABASE IF EXISTS " + other_);
    MyDataSetTest::TearDown();
  }
  void Reconnect(const std::string& charset) {
    connection->Disconnect();
    connection->GetOptions().SetUseUnicode(charset == "unicode");
    connection->GetOptions().SetCharset(charset == "unicode" ? "" : charset);
    connection->Connect();
  }
  TCustomMyDataSet* Made(const WrittenTable& c) {
    TCustomMyDataSet* made = nullptr;
    if (c.kind == "table") {
      auto* table = MakeComponent<TMyTable>(nullptr);
      table->SetTableName(c.source);
      made = table;
    } else if (c.kind == "procedure") {
      auto* proc = MakeComponent<TMyStoredProc>(nullptr);
      proc->SetConnection(connection);
      proc->SetStoredProcName(c.source);
      made = proc;
    } else {
      auto* query = MakeComponent<TMyQuery>(nullptr);
      query->SQL().SetText(c.source);
      made = query;
    }
    made_.push_back(made);
    made->SetConnection(connection);
    made->SetCachedUpdates(c.cached);
    made->MyOptions().SetDefaultValues(true);  // read from the table at open
    return made;
  }
  // The rows a session of the case's character set reads, "id:name ...".
  std::string Stored(const WrittenTable& c) {
    auto reader = std::make_unique<TMySQLConnection>();
    reader->SetAPI(testing::DirectApi().api());
    reader->SetServer(settings.host);
    reader->SetPort(settings.port);
    reader->SetUsername(settings.user);
    reader->SetPassword(settings.password);
    reader->SetDatabase(settings.database);
    reader->SetCharset(c.charset == "unicode" ? "" : c.charset);
    reader->Connect("");
    const testing::Rows rows = testing::ApiQuery(
        reader->GetAPI(), reader->GetHandle(),
        "SELECT GROUP_CONCAT(id, ':', name ORDER BY id SEPARATOR ' ') FROM " + c.table);
    return rows.size() == 1 && rows[0][0] ? *rows[0][0] : "<none>";
  }
  std::string other_;
  std::vector<TCustomMyDataSet*> made_;
};

// Rows 1:a and 2:b, then through the dataset: 1 renamed, 3 added, 2
// deleted, 1 changed by another session and read again, the row and the
// table locked. The table goes unnamed in the updating table's property,
// or named by its name, alias or qualified name; a name of no table of the
// result, or rows of no table, are refused in words before anything is
// sent, and the changes stay.
TEST_F(MyWrittenTableTest, EveryDatasetWritesToTheTableItsRowsCameFrom) {
  for (const WrittenTable& c : WrittenTables(other_)) {
    SCOPED_TRACE(c.what);
    Reconnect(c.charset);
    Exec("DELETE FROM " + c.table);
    Exec("INSERT INTO " + c.table + " (id, name) VALUES (1, 'a'), (2, 'b')");
    if (c.table == "dept") Exec("DELETE FROM emp");
    if (c.table == "dept") Exec("INSERT INTO emp VALUES (10, 1, 'x'), (20, 2, 'y')");
    TCustomMyDataSet* data = Made(c);
    data->SetUpdatingTable(c.updating);
    data->Open();
    // Open, the name must be of a table of the result.
    EXPECT_EQ(ErrorOf([&] { data->SetUpdatingTable(c.updating); }),
              c.refused.rfind("Wrong", 0) == 0 ? c.refused : "no error");
    const std::string error = ErrorOf([&] {
      ASSERT_TRUE(data->Locate("id", Variant(1), {}));
      data->Edit();
      data->FieldByName("name")->SetAsString("edited");
      data->Post();
      data->Append();
      data->FieldByName("id")->SetAsInteger(3);
      data->FieldByName("name")->SetAsString("added");
      data->Post();
      ASSERT_TRUE(data->Locate("id", Variant(2), {}));
      data->Delete();
      if (c.cached) data->ApplyUpdates();
    });
    EXPECT_EQ(error, c.refused.empty() ? "no error" : c.refused);
    if (!c.refused.empty()) {
      EXPECT_EQ(Stored(c), "1:a 2:b");
      EXPECT_EQ(data->UpdatesPending(), c.cached);
      EXPECT_EQ(ErrorOf([&] { data->LockTable(ltWrite); }), c.refused);
      connection->StartTransaction();
      EXPECT_EQ(ErrorOf([&] { data->Lock(); }), c.refused);
      connection->Rollback();
      continue;
    }
    if (c.cached) data->CommitUpdates();
    EXPECT_EQ(Stored(c), "1:edited 3:added");
    Exec("UPDATE " + c.table + " SET name = 'server' WHERE id = 1");
    ASSERT_TRUE(data->Locate("id", Variant(1), {}));
    data->RefreshRecord();
    EXPECT_EQ(data->FieldByName("name")->GetAsString(), "server");
    connection->StartTransaction();
    data->Lock();
    connection->Commit();
    data->LockTable(ltWrite);
    data->UnLockTable();
    EXPECT_EQ(Stored(c), "1:server 3:added");
  }
}

}  // namespace
}  // namespace dac
