// A detail dataset under a moving master on the test server: cached
// changes made under one master row survive every move, refresh and apply,
// whether the detail follows in memory or reads its rows again from the
// server (a query, a table, a stored procedure).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "dac/core/da_param.h"
#include "dac/framework/classes/database_error.h"
#include "dac/framework/data/fields/field.h"
#include "dac/mysql/components/my_dataset_options.h"
#include "dac/mysql/components/my_stored_proc.h"
#include "dac/mysql/components/my_table.h"
#include "tests/dac/framework/error_text.h"
#include "tests/dac/mysql/my_dataset_test_support.h"

namespace dac {
namespace {


class MyMasterDetailTest : public testing::MyDataSetTest {
 protected:
  void SetUp() override {
    MyDataSetTest::SetUp();
    if (IsSkipped()) return;
    Exec("CREATE TABLE dept (id INT PRIMARY KEY)");
    Exec("INSERT INTO dept VALUES (1), (2), (3)");
    Exec("CREATE TABLE emp (id INT PRIMARY KEY, dept INT, name VARCHAR(20))");
    Exec("INSERT INTO emp VALUES (10, 1, 'a'), (11, 1, 'b'), (20, 2, 'c'), (21, 2, 'd')");
    Exec("CREATE PROCEDURE emp_of(IN id INT) SELECT * FROM emp WHERE dept = id ORDER BY emp.id");
    Open(query, "SELECT id FROM dept ORDER BY id");
    source = MakeComponent<TMyDataSource>(nullptr);
    source->SetDataSet(query);
    other = testing::OpenConnection(testing::DirectApi(), settings);
  }
  void TearDown() override {
    for (TCustomMyDataSet* made : details) made->Free();
    if (source) source->Free();
    MyDataSetTest::TearDown();
  }

  // A cached detail of each kind, linked to the master and open.
  TCustomMyDataSet* Detail(const std::string& kind) {
    TCustomMyDataSet* detail = nullptr;
    if (kind == "table") {
      auto* table = MakeComponent<TMyTable>(nullptr);
      table->SetTableName("emp");
      table->SetOrderFields("id");
      detail = table;
    } else if (IsProcedure(kind)) {
      auto* proc = MakeComponent<TMyStoredProc>(nullptr);
      proc->SetStoredProcName("emp_of");
      // A procedure's rows are written back by statements of its own, or
      // by generated ones to the table they came from.
      const std::pair<TStatementType, std::string> statements[] = {
          {stInsert, "INSERT INTO emp VALUES (:id, :dept, :name)"},
          {stUpdate, "UPDATE emp SET id = :id, dept = :dept, name = :name WHERE id = :Old_id"},
          {stDelete, "DELETE FROM emp WHERE id = :Old_id"}};
      if (kind == "procedure") {
        for (const auto& [type, sql] : statements) proc->GetUpdateSQLIndex(type)->SetText(sql);
      } else {
        proc->SetUpdatingTable("emp");
      }
      detail = proc;
    } else {
      auto* made = MakeComponent<TMyQuery>(nullptr);
      made->SQL().SetText("SELECT * FROM emp ORDER BY id");
      made->Options().SetLocalMasterDetail(kind == "local");
      if (kind == "blocks") {
        made->SetFetchAll(false);
        made->SetFetchRows(1);
      }
      detail = made;
    }
    details.push_back(detail);
    detail->SetConnection(connection);
    detail->SetCachedUpdates(true);
    detail->SetMasterSource(source);
    if (!IsProcedure(kind)) {
      detail->SetMasterFields("id");
      detail->SetDetailFields("dept");
    }
    detail->Open();
    return detail;
  }
  static bool IsProcedure(const std::string& kind) { return kind.rfind("procedure", 0) == 0; }
  void MoveTo(int id) {
    for (query->First(); !query->GetEOF() && query->FieldByName("id")->GetAsInteger() != id;) query->Next();
  }
  // The rows the detail shows, "id:name" in its order.
  static std::string Shown(TDataSet* detail) {
    std::string text;
    for (detail->First(); !detail->GetEOF(); detail->Next()) {
      text += (text.empty() ? "" : " ") + detail->FieldByName("id")->GetAsString() + ":" +
              detail->FieldByName("name")->GetAsString();
    }
    return text;
  }
  static void SetName(TDataSet* detail, int id, const std::string& name) {
    for (detail->First(); detail->FieldByName("id")->GetAsInteger() != id;) detail->Next();
    detail->Edit();
    detail->FieldByName("name")->SetAsString(name);
    detail->Post();
  }
  // The table as a second session reads it.
  std::string Stored() {
    const testing::Rows rows = testing::ApiQuery(
        other->GetAPI(), other->GetHandle(),
        "SELECT GROUP_CONCAT(CONCAT(id, ':', dept, ':', name) ORDER BY id SEPARATOR ' ') FROM emp");
    return rows.size() == 1 && rows[0][0] ? *rows[0][0] : "<none>";
  }

  TMyDataSource* source = nullptr;
  std::vector<TCustomMyDataSet*> details;
  std::unique_ptr<TMySQLConnection> other;
};

// Edits, deletes and appends under two master rows, with moves, a master
// refresh, rows changed by another session, a detail refresh, a revert and
// an apply that fails halfway.
TEST_F(MyMasterDetailTest, PendingChangesSurviveEveryMoveOfTheMaster) {
  for (const std::string kind : {"local", "query", "blocks", "table", "procedure", "procedure, generated"}) {
    SCOPED_TRACE(kind);
    Exec("DELETE FROM emp");
    Exec("INSERT INTO emp VALUES (10, 1, 'a'), (11, 1, 'b'), (20, 2, 'c'), (21, 2, 'd')");
    MoveTo(1);
    TCustomMyDataSet* detail = Detail(kind);
    ASSERT_EQ(Shown(detail), "10:a 11:b");
    SetName(detail, 10, "a2");
    detail->Next();
    detail->Delete();
    MoveTo(2);
    EXPECT_EQ(Shown(detail), "20:c 21:d");
    SetName(detail, 20, "c2");
    detail->Append();
    detail->FieldByName("id")->SetAsInteger(10);  // a key the server has: its insert fails
    detail->FieldByName("dept")->SetAsInteger(2);
    detail->FieldByName("name")->SetAsString("e");
    detail->Post();
    MoveTo(1);
    EXPECT_EQ(Shown(detail), "10:a2");
    EXPECT_TRUE(detail->UpdatesPending());
    MoveTo(3);
    EXPECT_EQ(Shown(detail), "");
    EXPECT_TRUE(detail->UpdatesPending());
    // Rows changed meanwhile are read again, unless a change is pending.
    Exec("UPDATE emp SET name = 'x' WHERE id IN (10, 21)");
    query->Refresh();
    detail->Refresh();
    MoveTo(2);
    // Read a block at a time, the appended row follows the rows read before it.
    const std::string under_two = kind == "blocks" ? "20:c2 10:e 21:x" : "20:c2 21:x 10:e";
    EXPECT_EQ(Shown(detail), under_two);
    SetName(detail, 21, "d");
    detail->RevertRecord();
    EXPECT_EQ(Shown(detail), under_two);
    EXPECT_EQ(Stored(), "10:1:x 11:1:b 20:2:c 21:2:x");

    // The appended row fails; the others stay applied, and it stays pending.
    EXPECT_NE(ErrorOf([&] { detail->ApplyUpdates(); }).find("Duplicate entry"), std::string::npos);
    EXPECT_TRUE(detail->UpdatesPending());
    EXPECT_EQ(Stored(), "10:1:a2 20:2:c2 21:2:x");
    MoveTo(1);
    MoveTo(2);
    ASSERT_EQ(Shown(detail), under_two);
    for (detail->First(); detail->FieldByName("name")->GetAsString() != "e";) detail->Next();
    detail->Edit();
    detail->FieldByName("id")->SetAsInteger(22);
    detail->Post();
    detail->ApplyUpdates();
    EXPECT_FALSE(detail->UpdatesPending());
    detail->CommitUpdates();
    EXPECT_EQ(Stored(), "10:1:a2 20:2:c2 21:2:x 22:2:e");
    MoveTo(1);
    EXPECT_EQ(Shown(detail), "10:a2");
    MoveTo(2);
    EXPECT_EQ(Shown(detail), "20:c2 21:x 22:e");
    details.pop_back();
    detail->Free();
  }
}

// What cannot be kept is refused before anything goes; what the master
// does to its own rows (a changed key, a close) leaves the changes pending;
// a cancel after moves puts every row back; the detail's own sort and
// filter hold throughout.
TEST_F(MyMasterDetailTest, ACancelAfterMovesRestoresAndNothingIsDroppedUnsaid) {
  TCustomMyDataSet* detail = Detail("query");
  detail->SetIndexFieldNames("name DESC");
  detail->SetFilterText("name <> 'b'");
  detail->SetFiltered(true);
  SetName(detail, 10, "z");
  detail->Append();
  detail->FieldByName("id")->SetAsInteger(12);
  detail->FieldByName("name")->SetAsString("b2");
  detail->Post();
  EXPECT_EQ(Shown(detail), "10:z 12:b2");
  MoveTo(2);
  SetName(detail, 21, "a");
  EXPECT_EQ(Shown(detail), "20:c 21:a");
  // The master's key changes on the server: no row of the detail follows it.
  query->Edit();
  query->FieldByName("id")->SetAsInteger(5);
  query->Post();
  EXPECT_EQ(Shown(detail), "");
  query->Close();
  EXPECT_TRUE(detail->UpdatesPending());
  query->Open();  // on master row 1
  EXPECT_EQ(Shown(detail), "10:z 12:b2");
  detail->CancelUpdates();
  EXPECT_FALSE(detail->UpdatesPending());
  EXPECT_EQ(Shown(detail), "10:a");
  MoveTo(5);
  EXPECT_EQ(Shown(detail), "");
  detail->ApplyUpdates();
  EXPECT_EQ(Stored(), "10:1:a 11:1:b 20:2:c 21:2:d");
  // Applied in a transaction that rolls back after a move: pending again.
  MoveTo(1);
  SetName(detail, 10, "t");
  connection->StartTransaction();
  detail->ApplyUpdates();
  EXPECT_FALSE(detail->UpdatesPending());
  MoveTo(3);
  connection->Rollback();
  EXPECT_TRUE(detail->UpdatesPending());
  MoveTo(1);
  EXPECT_EQ(Shown(detail), "10:t");
  detail->ApplyUpdates();
  detail->CommitUpdates();
  EXPECT_EQ(Stored(), "10:1:t 11:1:b 20:2:c 21:2:d");

  // A read that brings other columns cannot take a change back: it says so.
  SetName(detail, 10, "q");
  Exec("ALTER TABLE emp ADD COLUMN extra INT");
  EXPECT_NE(ErrorOf([&] { MoveTo(3); }).find("the pending cached updates were dropped"), std::string::npos);
  detail->Close();
  detail->Open();
  EXPECT_FALSE(detail->UpdatesPending());
  EXPECT_EQ(Stored(), "10:1:t 11:1:b 20:2:c 21:2:d");

  // A row given another master's link is refused before it is kept: the
  // Cancel puts it back, and nothing is pending or applied.
  MoveTo(1);
  detail->First();
  detail->Edit();
  detail->FieldByName("dept")->SetAsInteger(2);
  EXPECT_NE(ErrorOf([&] { detail->Post(); }).find("Can not use Master/Detail with CachedUpdates"), std::string::npos);
  detail->Cancel();
  detail->Append();
  detail->FieldByName("id")->SetAsInteger(13);
  detail->FieldByName("dept")->SetAsInteger(3);
  EXPECT_NE(ErrorOf([&] { detail->Post(); }).find("Can not use Master/Detail with CachedUpdates"), std::string::npos);
  detail->Cancel();
  EXPECT_FALSE(detail->UpdatesPending());
  EXPECT_EQ(Shown(detail), "10:t");
  detail->ApplyUpdates();
  EXPECT_EQ(Stored(), "10:1:t 11:1:b 20:2:c 21:2:d");

  // Rows that nothing names (no key, nothing but text): the move is refused
  // and the change stays where it was.
  Exec("CREATE TABLE note (dept INT, body TEXT)");
  Exec("INSERT INTO note VALUES (1, 'one'), (3, 'three')");
  TMyQuery* notes = MakeQuery();
  notes->SQL().SetText("SELECT body FROM note WHERE dept = :id");
  notes->GetUpdateSQLIndex(stUpdate)->SetText("UPDATE note SET body = :body WHERE body = :Old_body");
  notes->SetCachedUpdates(true);
  notes->SetMasterSource(source);
  MoveTo(1);
  notes->Open();
  notes->Edit();
  notes->FieldByName("body")->SetAsString("uno");
  notes->Post();
  EXPECT_NE(ErrorOf([&] { MoveTo(3); }).find("Apply or cancel the cached updates first"), std::string::npos);
  EXPECT_TRUE(notes->UpdatesPending());
  EXPECT_EQ(notes->FieldByName("body")->GetAsString(), "uno");
  notes->ApplyUpdates();
  notes->CommitUpdates();
  MoveTo(1);
  MoveTo(3);
  EXPECT_EQ(notes->FieldByName("body")->GetAsString(), "three");
}

}  // namespace
}  // namespace dac
