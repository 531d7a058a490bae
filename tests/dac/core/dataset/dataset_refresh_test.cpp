/*
 * Tests re-reading rows from the server: RefreshRecord for the current row, the refresh options
 * that read a posted row back, refreshed memo values, stCheck comparisons and
 * InternalRefreshQuick. Open scripts kSelect with rows for the given IDs and opens a query; IDs
 * walks every row and Name reads NAME of the current one. The expected texts are those the dataset
 * generates for table t, with \r\n between clauses.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dac/core/dataset/dataset_component.h"
#include "dac/core/dataset/dataset_options.h"
#include "dac/framework/data/fields/field.h"
#include "tests/dac/core/support/data_set_fixture.h"
#include "tests/dac/framework/error_text.h"

namespace dac::test {
namespace {

// The generated refresh selects only the non-key NAME, under alias _1, for the current row's ID.
constexpr const char* kRefresh = "SELECT t.NAME AS _1 FROM t\r\nWHERE\r\n  ID = ?";
constexpr const char* kUpdate = "UPDATE t\r\nSET\r\n  NAME = ?\r\nWHERE\r\n  ID = ?";
constexpr const char* kInsert = "INSERT INTO t\r\n  (NAME)\r\nVALUES\r\n  (?)";

// The refresh's answer: one NAME column per value, read back by its alias.
FakeAnswer Names(const std::vector<std::string>& names) {
  FakeAnswer answer;
  answer.columns = {{"_1", dtString, 10, "t", false}};
  for (const std::string& name : names) answer.rows.push_back({Variant(name)});
  return answer;
}

class RefreshTest : public DataSetTest {
 protected:
  TestDADataSet* Open(const std::vector<int>& ids) {
    connection->server->Script(kSelect, Table(ids));
    TestDADataSet* query = Query();
    query->Open();
    return query;
  }
  static std::vector<int> IDs(TDataSet* data_set) {
    std::vector<int> ids;
    for (data_set->First(); !data_set->GetEOF(); data_set->Next()) ids.push_back(ID(data_set));
    return ids;
  }
  static std::string Name(TDataSet* data_set) { return data_set->FieldByName("NAME")->GetAsString(); }
};

TEST_F(RefreshTest, OneRecordIsReadAgain) {
  TestDADataSet* query = Open({1, 2, 3});
  // With StrictUpdate off an empty refresh answer is not an error.
  query->Options().SetStrictUpdate(false);
  ASSERT_TRUE(query->Locate("ID", 2, {}));
  // The first refresh gets fresh, the second an empty answer.
  connection->server->ScriptSequence(kRefresh, {Names({"fresh"}), Names({})});
  query->RefreshRecord();
  EXPECT_EQ(Name(query), "fresh");
  // The refresh bound the current row's ID, 2.
  EXPECT_EQ(connection->server->Executed().back().params.front().second.AsInt32(), 2);
  // Gone on the server: gone here too.
  query->RefreshRecord();
  EXPECT_EQ(IDs(query), (std::vector<int>{1, 3}));
  // Kept with RemoveOnRefresh off; with StrictUpdate the count is wrong.
  query->Options().SetRemoveOnRefresh(false);
  query->RefreshRecord();
  EXPECT_EQ(IDs(query), (std::vector<int>{1, 3}));
  query->Options().SetStrictUpdate(true);
  // StrictUpdate wants exactly one row, so zero now fails.
  EXPECT_EQ(ErrorOf([&] { query->RefreshRecord(); }), "Refresh failed. Found 0 records");
}

TEST_F(RefreshTest, RefreshOptionsReadTheWrittenRowBack) {
  TestDADataSet* query = Open({1});
  connection->server->Script(kUpdate, FakeAnswer{1, {}, 0, "", {}});
  connection->server->Script(kInsert, FakeAnswer{1, {}, 0, "", {}});
  connection->server->ScriptSequence(kRefresh, {Names({"updated"}), Names({"inserted"})});
  // After each post the row is read back with kRefresh, as the statement list below shows: update
  // then refresh, insert then refresh.
  query->SetRefreshOptions({roAfterInsert, roAfterUpdate});
  query->Edit();
  query->FieldByName("NAME")->SetAsString("edited");
  query->Post();
  EXPECT_EQ(Name(query), "updated");
  query->Append();
  // ID 9 is not in the insert, which names only NAME, yet it is what the later refresh by ID
  // binds.
  query->FieldByName("ID")->SetAsInteger(9);
  query->FieldByName("NAME")->SetAsString("added");
  query->Post();
  EXPECT_EQ(Name(query), "inserted");
  query->First();
  EXPECT_EQ(Name(query), "updated");
  // The refreshes changed values only; the appended row brings the count to 2.
  EXPECT_EQ(query->RecordCount(), 2);
  EXPECT_EQ(connection->server->Statements(),
            (std::vector<std::string>{kSelect, kUpdate, kRefresh, kInsert, kRefresh}));

  // The user's refresh condition goes into the dataset's own SQL.
  query->Last();
  // A bare condition as stRefresh's text is appended to the dataset's own SELECT after \r, with
  // :ID bound from the current row, 9.
  query->GetUpdateSQLIndex(stRefresh)->SetText("  where ID = :ID");
  connection->server->Script("SELECT * FROM t\rWHERE ID = ?", Table({9}));
  EXPECT_EQ(ErrorOf([&] { query->RefreshRecord(); }), "no error");
  EXPECT_EQ(Shown(connection->server->Executed().back()), "SELECT * FROM t\rWHERE ID = ? [ID=9]");
  EXPECT_EQ(Name(query), "row 9");
}

TEST_F(RefreshTest, ARefreshedMemoIsTheFetchedOne) {
  FakeAnswer table = Table({1, 2});
  table.columns.push_back({"NOTE", dtMemo, 0, "t", false});
  for (auto& row : table.rows) row.push_back(Variant("old note"));
  connection->server->Script(kSelect, table);
  TestDADataSet* query = Query();
  query->Open();
  // The refresh answer carries the memo as _2 beside NAME as _1, matching the two-column select
  // scripted below.
  FakeAnswer fresh = Names({"fresh"});
  fresh.columns.push_back({"_2", dtMemo, 0, "t", false});
  fresh.rows[0].push_back(Variant("new note"));
  connection->server->Script("SELECT t.NAME AS _1, t.NOTE AS _2 FROM t\r\nWHERE\r\n  ID = ?", fresh);
  query->RefreshRecord();
  EXPECT_EQ(query->FieldByName("NOTE")->GetAsString(), "new note");
  query->Next();
  // Only the refreshed row's memo changes; row 2 keeps the value fetched on open, and row 1 still
  // has the new one after moving back.
  EXPECT_EQ(query->FieldByName("NOTE")->GetAsString(), "old note");
  query->First();
  EXPECT_EQ(query->FieldByName("NOTE")->GetAsString(), "new note");
  query->Close();
}

TEST_F(RefreshTest, CheckComparesWithoutWriting) {
  TestDADataSet* query = Open({1});
  FakeAnswer same = Names({"row 1"});
  FakeAnswer changed = Names({"changed"});
  same.columns[0].name = changed.columns[0].name = "NAME";
  connection->server->ScriptSequence("SELECT NAME FROM t WHERE ID = ?", {same, changed});
  // stCheck runs the select and compares NAME with the row: the first answer matches row 1 and
  // passes.
  EXPECT_TRUE(query->PerformSQL("SELECT NAME FROM t WHERE ID = :ID", {stCheck}));
  EXPECT_EQ(ErrorOf([&] { query->PerformSQL("SELECT NAME FROM t WHERE ID = :ID", {stCheck}); }),
            "Record was changed by another user");
  // The differing value was not written into the row.
  EXPECT_EQ(Name(query), "row 1");
}

TEST_F(RefreshTest, QuickRefreshMergesAndDropsWhatTheServerNoLongerHas) {
  TestDADataSet* query = Open({1, 2, 3, 4, 5});
  ASSERT_TRUE(query->Locate("ID", 4, {}));
  // The server has lost the neighbours 2 and 3 and the last row; it sends
  // row 4 changed and a new row 7.
  connection->server->Script("SELECT ID FROM t ORDER BY ID", Table({1, 4}));
  FakeAnswer changed = Table({4, 7});
  changed.rows[0][1] = Variant("changed");
  // The refetch returns row 4 with a new NAME and a row 7 not held before, which is added.
  connection->server->Script("SELECT * FROM t\rWHERE ID = ?", changed);
  EXPECT_EQ(ErrorOf([&] { query->InternalRefreshQuick(true); }), "no error");
  // The cursor stays on row 4.
  EXPECT_EQ(ID(query), 4);
  EXPECT_EQ(Name(query), "changed");
  EXPECT_EQ(IDs(query), (std::vector<int>{1, 4, 7}));
  EXPECT_EQ(query->RecordCount(), 3);

  // An empty dataset runs no check-deleted statement.
  TestDADataSet* empty = Open({});
  connection->server->ClearRecords();
  // With no rows there is nothing to check for deletion, so only the changed-rows select runs.
  empty->InternalRefreshQuick(true);
  EXPECT_EQ(connection->server->Statements(), std::vector<std::string>{"SELECT * FROM t\rWHERE ID = ?"});
}

}  // namespace
}  // namespace dac::test
