/*
 * Tests the dataset component against a fake server whose answers each test scripts before it
 * opens or executes. The tests cover block fetching, executes, refresh, failover, key lookups,
 * connection references in disconnected mode, update-object ownership and SQL choice, freeing,
 * options, access utilities, XML export and quick open. ConnectCount is the number of references
 * operations hold on the connection. Several tests check that it returns to zero after each
 * success or failure.
 */
#include "dac/core/dataset/dataset_component.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dac/core/access_utils.h"
#include "dac/core/da_param.h"
#include "dac/core/dataset/dataset_options.h"
#include "dac/core/dataset/dataset_utils.h"
#include "dac/core/server/record_set.h"
#include "dac/core/sql_component.h"
#include "dac/core/update_sql.h"
#include "dac/framework/classes/streams.h"
#include "dac/framework/data/fields/field.h"
#include "tests/dac/core/support/assertion_text.h"
#include "tests/dac/core/support/data_set_fixture.h"
#include "tests/dac/core/support/fake_record_set.h"
#include "tests/dac/core/support/test_connection.h"
#include "tests/dac/core/support/test_da_dataset.h"
#include "tests/dac/framework/error_text.h"

namespace dac::test {
namespace {

TEST_F(DataSetTest, OpensAndFetchesInBlocks) {
  // Twenty-five rows read ten at a time take three blocks: 10, 10 and 5.
  connection->server->Script(kSelect, Table(Count(25)));
  TestDADataSet* query = Query();
  query->SetFetchRows(10);
  query->SetFetchAll(false);
  int after_fetch = 0;
  query->SetAfterFetch([&](TDataSet*) { ++after_fetch; });
  query->Open();
  EXPECT_EQ(query->FieldCount(), 2);
  // Open reads only the first block while FetchAll is off.
  EXPECT_EQ(query->RecordCount(), 10);
  EXPECT_EQ(after_fetch, 1);
  EXPECT_FALSE(query->Fetched());
  int rows = 0;
  for (query->First(); !query->GetEOF(); query->Next()) EXPECT_EQ(ID(query), ++rows);
  EXPECT_EQ(rows, 25);
  // The walk read blocks two and three, and AfterFetch fired once for each block.
  EXPECT_EQ(after_fetch, 3);
  EXPECT_TRUE(query->Fetched());
  // A SELECT affects no rows, so RowsAffected reports -1.
  EXPECT_EQ(query->RowsAffected(), -1);
  query->Close();

  // Fetching everything: AfterFetch comes once, after the last block.
  after_fetch = 0;
  // The block counter is reset so that only the fetch-all open's reads are counted: still 3
  // blocks, but AfterFetch fires once.
  Records(query).block_reads = 0;
  query->SetFetchAll(true);
  query->Open();
  EXPECT_EQ(query->RecordCount(), 25);
  EXPECT_EQ(Records(query).block_reads, 3);
  EXPECT_EQ(after_fetch, 1);
  // Switched on while open, the rest comes at once.
  query->Close();
  query->SetFetchAll(false);
  query->Open();
  // Turning FetchAll on while the dataset is open reads the remaining 15 rows at once.
  query->SetFetchAll(true);
  EXPECT_EQ(query->RecordCount(), 25);
}

TEST_F(DataSetTest, ExecutesStatementsAndQueries) {
  connection->server->Script("UPDATE t SET a = 1", FakeAnswer{3, {}, 0, "", {}});
  connection->server->Script(kSelect, Table({1, 2}));
  TestDADataSet* statement = Query("UPDATE t SET a = 1");
  std::vector<bool> reports;
  statement->SetAfterExecute([&](TObject* sender, bool result) {
    EXPECT_EQ(sender, statement);
    reports.push_back(result);
  });
  // A statement without rows leaves the dataset inactive and reports success to AfterExecute.
  statement->Execute();
  EXPECT_EQ(statement->RowsAffected(), 3);
  EXPECT_FALSE(statement->GetActive());
  EXPECT_EQ(reports, std::vector<bool>{true});

  TestDADataSet* query = Query();
  // Execute on a SELECT opens the dataset instead of only running the statement.
  query->Execute();
  EXPECT_TRUE(query->GetActive());
  EXPECT_TRUE(query->IsQuery());
  EXPECT_EQ(query->RecordCount(), 2);
  EXPECT_EQ(connection->server->Statements(), (std::vector<std::string>{"UPDATE t SET a = 1", kSelect}));
}

TEST_F(DataSetTest, RefreshFindsTheRowAgain) {
  connection->server->Script(kSelect, Table(Count(5)));
  TestDADataSet* query = Query();
  query->Open();
  ASSERT_TRUE(query->Locate("ID", 3, {}));
  // In the reversed order ID 3 is still third, so after the refresh the key and RecNo both show
  // the row was found again.
  connection->server->Script(kSelect, Table({5, 4, 3, 2, 1}));
  query->Refresh();
  EXPECT_EQ(ID(query), 3);
  EXPECT_EQ(query->RecNo(), 3);
  // The row went: the first one.
  connection->server->Script(kSelect, Table({5, 4, 2, 1}));
  // The current row's key no longer exists, so the cursor falls back to the first row, ID 5.
  query->Refresh();
  EXPECT_EQ(ID(query), 5);
  // A reopen with other columns is refused.
  FakeAnswer wider = Table({1});
  // An extra column X makes the reopen return three fields where the dataset has two.
  wider.columns.push_back({"X", dtInteger, 0, "t", false});
  wider.rows[0].push_back(Variant(7));
  connection->server->Script(kSelect, wider);
  EXPECT_NE(ErrorOf([&] { query->Refresh(); }).find("Fields count has changed after reopen"), std::string::npos);
}

TEST_F(DataSetTest, AnOpenThatLosesTheConnectionRunsAgain) {
  connection->server->Script(kSelect, Table(Count(3)));
  // The first SELECT drops the connection; local failover lets the open restore it and run again.
  connection->server->DropConnectionOn(kSelect);
  connection->Options().SetLocalFailover(true);
  TestDADataSet* query = Query();
  query->Open();
  EXPECT_EQ(query->RecordCount(), 3);
  EXPECT_EQ(connection->restores, 1);
  // The command ran twice: the failed run and the rerun. The reference count then returns to 0
  // because fetch-all read every row.
  EXPECT_EQ(Records(query).Command().executions.size(), 2u);
  EXPECT_EQ(connection->ConnectCount(), 0);
}

TEST_F(DataSetTest, FindKeyTakesTheKeysInOrder) {
  FakeAnswer answer;
  answer.columns = {{"K1", dtInteger, 0, "t", true}, {"K2", dtInteger, 0, "t", true}, {"V", dtString, 5, "t", false}};
  answer.rows = {{Variant(1), Variant(10), Variant("a")},
                 {Variant(1), Variant::Null(), Variant("b")},
                 {Variant(2), Variant(20), Variant("c")}};
  connection->server->Script(kSelect, answer);
  TestDADataSet* query = Query();
  query->Open();
  const auto value = [&] { return query->FieldByName("V")->GetAsString(); };
  // The keys not given are unassigned: only a null matches them.
  EXPECT_TRUE(query->FindKey({Variant(1)}));
  EXPECT_EQ(value(), "b");
  EXPECT_TRUE(query->FindKey({Variant(1), Variant(10)}));
  EXPECT_EQ(value(), "a");
  EXPECT_FALSE(query->FindKey({Variant(3)}));
  // No row has (2, 15); the nearest row at or after it is (2, 20), "c". FindKey on the same key
  // fails.
  EXPECT_TRUE(query->FindNearest({Variant(2), Variant(15)}));
  EXPECT_EQ(value(), "c");
  EXPECT_FALSE(query->FindKey({Variant(2), Variant(15)}));
  // An array value and an object value are rejected, and the message names each value's key index.
  EXPECT_EQ(ErrorOf([&] { query->FindKey({Variant(std::vector<Variant>{1, 2})}); }), "Invalid value for field '0'");
  EXPECT_EQ(ErrorOf([&] { query->FindKey({Variant(1), Variant::FromObject(query)}); }), "Invalid value for field '1'");

  // The other dataset's row, found by its keys.
  TestDADataSet* other = Query();
  other->Open();
  // GotoCurrent moves to the row under the query's cursor, which FindNearest left on "c".
  other->GotoCurrent(query);
  EXPECT_EQ(other->FieldByName("V")->GetAsString(), "c");

  connection->server->Script("SELECT V FROM t", FakeAnswer{0, {{Variant("a")}}, 0, "", {{"V", dtString, 5, "t", false}}});
  TestDADataSet* keyless = Query("SELECT V FROM t");
  keyless->Open();
  // A table with no key columns gives FindKey nothing to match.
  EXPECT_EQ(ErrorOf([&] { keyless->FindKey({Variant(1)}); }), "Key fields required to call FindKey or FindNearest");
}

// In disconnected mode every operation gives the connection back, whether
// it succeeds or fails: the connection closes after each.
TEST_F(DataSetTest, DisconnectedModeGivesTheConnectionBack) {
  connection->Options().SetDisconnectedMode(true);
  connection->server->Script(kSelect, Table(Count(30)));
  connection->server->Script("UPDATE t SET a = 1", FakeAnswer{2, {}, 0, "", {}});
  connection->server->ScriptError("SELECT * FROM missing", 1146, "Table 'missing' doesn't exist");
  connection->server->ScriptError("UPDATE missing SET a = 1", 1146, "Table 'missing' doesn't exist");
  TestDADataSet* query = Query();
  TestDADataSet* statement = Query("UPDATE t SET a = 1");
  TestDADataSet* broken_query = Query("SELECT * FROM missing");
  TestDADataSet* broken_statement = Query("UPDATE missing SET a = 1");
  struct Step {
    const char* what;
    std::function<void()> action;
    bool fails;
  };
  const Step steps[] = {
      {"open", [&] { query->Open(); }, false},
      {"refresh", [&] { query->Refresh(); }, false},
      {"execute", [&] { statement->Execute(); }, false},
      {"open a missing table", [&] { broken_query->Open(); }, true},
      {"execute on a missing table", [&] { broken_statement->Execute(); }, true},
      {"refresh of a table that went",
       [&] {
         connection->server->ScriptError(kSelect, 1146, "Table 't' doesn't exist");
         query->Refresh();
       },
       true},
      {"prepare and unprepare",
       [&] {
         statement->Prepare();
         // A prepared statement holds one reference until UnPrepare gives it back.
         EXPECT_EQ(connection->ConnectCount(), 1);
         statement->UnPrepare();
       },
       false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    // ErrorOf returns "no error" when the action throws nothing, so this compares whether it
    // failed with the expected outcome.
    EXPECT_EQ(ErrorOf(step.action) != "no error", step.fails);
    // Both success and failure must leave no reference and a closed connection.
    EXPECT_EQ(connection->ConnectCount(), 0);
    EXPECT_FALSE(connection->GetConnected());
  }

  // A cursor with rows still to come keeps the connection until its last
  // row is read, or until it is closed.
  connection->server->Script(kSelect, Table(Count(30)));
  query->Close();
  query->SetFetchAll(false);
  query->SetFetchRows(10);
  // Ten of thirty rows are read, so the open cursor keeps one reference.
  query->Open();
  EXPECT_EQ(connection->ConnectCount(), 1);
  for (query->First(); !query->GetEOF(); query->Next()) {
  }
  EXPECT_EQ(query->RecordCount(), 30);
  // Reading the last row releases the cursor's reference and disconnects.
  EXPECT_EQ(connection->ConnectCount(), 0);
  EXPECT_FALSE(connection->GetConnected());
  query->Close();
  query->Open();
  query->Refresh();
  // After a refresh the cursor again has rows to come and holds its reference until Close.
  EXPECT_EQ(connection->ConnectCount(), 1);
  query->Close();
  EXPECT_EQ(connection->ConnectCount(), 0);
  EXPECT_FALSE(connection->GetConnected());
}

TEST_F(DataSetTest, UpdateObjectsBelongToOneDataSet) {
  TestDADataSet* first = Query();
  TestDADataSet* second = Query();
  auto* update = Make<TCustomDAUpdateSQL>();
  update->SetModifyObject(first);
  // The update object's ModifyObject is first itself, so the assignment is refused and first keeps
  // no update object.
  EXPECT_EQ(ErrorOf([&] { first->SetUpdateObject(update); }),
            "Circular references are not allowed between TCustomDADataset and TCustomDAUpdateSQL objects");
  EXPECT_EQ(first->GetUpdateObject(), nullptr);
  update->SetModifyObject(nullptr);
  first->SetUpdateObject(update);
  // Handing the object to second takes it away from first; one update object serves one dataset.
  second->SetUpdateObject(update);
  EXPECT_EQ(first->GetUpdateObject(), nullptr);
  EXPECT_EQ(update->GetDataSet(), second);

  // Which SQL a statement type runs: an update object's component stands
  // in for any SQL; else the update object's SQL; else the dataset's own.
  second->GetUpdateSQLIndex(stUpdate)->SetText("UPDATE own");
  second->GetUpdateSQLIndex(stDelete)->SetText("DELETE own");
  update->ModifySQL()->SetText("UPDATE object");
  update->SetDeleteObject(Make<TCustomDASQL>());
  EXPECT_EQ(TDBAccessUtils::GetUpdateSQLIndex(*second, stUpdate)->Text(), "UPDATE object\r\n");
  // The delete component takes the place of delete SQL, so no text is returned for stDelete.
  EXPECT_EQ(TDBAccessUtils::GetUpdateSQLIndex(*second, stDelete), nullptr);
  // first has no update object, so its own delete SQL is used.
  EXPECT_EQ(TDBAccessUtils::GetUpdateSQLIndex(*first, stDelete), first->GetUpdateSQLIndex(stDelete));
  EXPECT_EQ(TDBAccessUtils::GetUpdateSQLIndex(*first, stLock), nullptr);
  second->SetUpdateObject(nullptr);
  EXPECT_EQ(TDBAccessUtils::GetUpdateSQLIndex(*second, stDelete)->Text(), "DELETE own\r\n");

  // Freeing either side leaves the other without a dangling reference.
  second->SetUpdateObject(update);
  Forget(second);
  // Freeing the dataset clears the update object's link back to it.
  second->Free();
  EXPECT_EQ(update->GetDataSet(), nullptr);
  first->SetUpdateObject(update);
  Forget(update);
  // Freeing the update object clears the dataset's pointer to it.
  update->Free();
  EXPECT_EQ(first->GetUpdateObject(), nullptr);
}

TEST_F(DataSetTest, FreedDataSetsLetGo) {
  connection->server->Script(kSelect, Table(Count(30)));
  TestDADataSet* open = Query();
  open->SetFetchAll(false);
  open->Open();
  Forget(open);
  // An open dataset with rows still to fetch is removed from the connection's list when freed.
  open->Free();
  EXPECT_EQ(connection->DataSetCount(), 0);

  // The connection goes first: its datasets close and forget it.
  auto* other_connection = Make<TestConnection>();
  other_connection->server->Script(kSelect, Table(Count(3)));
  auto* orphan = static_cast<TestDADataSet*>(other_connection->CreateDataSet());
  orphan->SQL().SetText(kSelect);
  orphan->Open();
  Forget(other_connection);
  // Freeing the connection closes the datasets it created and clears their connection, so a later
  // Open fails.
  other_connection->Free();
  EXPECT_FALSE(orphan->GetActive());
  EXPECT_EQ(orphan->GetConnection(), nullptr);
  EXPECT_EQ(ErrorOf([&] { orphan->Open(); }), "Connection is not defined");
  orphan->Free();
}

TEST_F(DataSetTest, OptionsAndSettings) {
  TestDADataSet* query = Query();
  TDADataSetOptions& options = query->Options();
  EXPECT_TRUE(options.GetRequiredFields() && options.GetStrictUpdate() && options.GetTrimFixedChar());
  EXPECT_TRUE(options.GetLongStrings() && options.GetRemoveOnRefresh());
  EXPECT_FALSE(options.GetFlatBuffers() || options.GetQuoteNames() || options.GetLocalMasterDetail());
  EXPECT_EQ(options.GetUpdateBatchSize(), 1);
  EXPECT_EQ(query->GetFetchRows(), 25);
  EXPECT_TRUE(query->GetFetchAll() && query->GetAutoCommit());
  // The record set carries the options' values, not its own defaults.
  EXPECT_FALSE(Records(query).GetFlatBuffers());
  EXPECT_TRUE(Records(query).GetTrimFixedChar());

  // Only 1 to 10000 is accepted, so 0 and 10001 fail and the record set keeps 10000, the last
  // valid value.
  for (int rows : {0, 1, 10000, 10001}) {
    const bool valid = rows >= 1 && rows <= 10000;
    EXPECT_EQ(ErrorOf([&] { query->SetFetchRows(rows); }), valid ? "no error" : "FetchRows must be 1..10000");
  }
  EXPECT_EQ(Records(query).GetFetchRows(), 10000);
  query->SetUniDirectional(true);
  // A unidirectional dataset cannot hold all rows, so FetchAll is turned off.
  EXPECT_FALSE(query->GetFetchAll());

  // Copies go through the setters; three options stay.
  TestDADataSet* copy = Query();
  options.SetQuoteNames(true);
  options.SetFlatBuffers(true);
  options.SetRemoveOnRefresh(false);
  options.SetUpdateBatchSize(5);
  options.SetFieldsOrigin(true);
  options.SetTrimVarChar(true);
  // SetOptions copies through the setters. RemoveOnRefresh, UpdateBatchSize and FieldsOrigin are
  // not copied and keep their defaults: true, 1 and false.
  copy->SetOptions(options);
  EXPECT_TRUE(copy->Options().GetQuoteNames());
  EXPECT_TRUE(Records(copy).GetFlatBuffers());
  EXPECT_TRUE(Records(copy).GetTrimVarChar());
  EXPECT_TRUE(copy->Options().GetRemoveOnRefresh());
  EXPECT_EQ(copy->Options().GetUpdateBatchSize(), 1);
  EXPECT_FALSE(copy->Options().GetFieldsOrigin());

  // Options that shape the record set need a closed dataset.
  connection->server->Script(kSelect, Table({1}));
  copy->Open();
  // LongStrings and FetchRows shape the record set, so they are refused while the dataset is open.
  EXPECT_EQ(ErrorOf([&] { copy->Options().SetLongStrings(false); }),
            "Cannot perform this operation on an open dataset");
  EXPECT_EQ(ErrorOf([&] { copy->SetFetchRows(5); }), "Cannot perform this operation on an open dataset");
  EXPECT_EQ(copy->QuoteName("a"), "\"a\"");
  // An empty name stays empty instead of becoming a pair of quotes.
  EXPECT_EQ(copy->QuoteName(""), "");
  // Spaces around the quotes are trimmed before the quotes are removed; a pair of quotes with
  // nothing inside is left as it is.
  EXPECT_EQ(copy->UnQuoteName(" \"a\" "), "a");
  EXPECT_EQ(copy->UnQuoteName("\"\""), "\"\"");

  // Stored as open, a dataset opens when it is loaded only while its
  // connection keeps its design connection.
  for (bool keep : {false, true}) {
    TestDADataSet* loaded = Query();
    connection->Options().SetKeepDesignConnected(keep);
    loaded->BeginLoading();
    loaded->SetActive(true);
    // This mimics streaming a dataset stored as active; Loaded decides whether it really opens.
    loaded->EndReading();
    loaded->Loaded();
    EXPECT_EQ(loaded->GetActive(), keep);
  }
}

TEST_F(DataSetTest, AccessorsCopiesAndExportReachTheDataSet) {
  TestDADataSet* query = Query();
  TDBAccessUtils::SetAutoCommit(query, false);
  // The accessor passes AutoCommit through to the record set's command.
  EXPECT_FALSE(query->GetICommand()->GetAutoCommit());
  TDBAccessUtils::SetLockDebug(query, true);
  EXPECT_TRUE(TDBAccessUtils::GetLockDebug(query));
  EXPECT_EQ(&TDBAccessUtils::GetSQL(query), &query->SQL());
  // Open through the utilities accepts only datasets, and the assertion names the class it was
  // given.
  EXPECT_EQ(AssertionTextOf([&] { TDBAccessUtils::Open(Make<TCustomDASQL>()); }), "TCustomDASQL");
  EXPECT_EQ(&TDBAccessUtils::GetDataSetClass(*Make<TCustomDAUpdateSQL>()), &TCustomDADataSet::ClassInfo());
  // A raw text reaches the record set's command unparsed.
  TDBAccessUtils::SetSQLText(query, "SELECT * FROM t WHERE ID = :id", true, true, true);
  // The raw text is not parsed, so :id creates no parameter and the command gets the text with a
  // CRLF appended.
  EXPECT_EQ(query->ParamCount(), 0);
  EXPECT_EQ(query->GetICommand()->GetSQL(), "SELECT * FROM t WHERE ID = :id\r\n");
  // The script has to match that exact text, CRLF included.
  connection->server->Script("SELECT * FROM t WHERE ID = :id\r\n", Table({7}));
  TDBAccessUtils::Open(query);
  EXPECT_EQ(ID(query), 7);
  EXPECT_EQ(TDBAccessUtils::GetRowsAffected(query), -1);

  // The export names each column's table.
  TMemoryStream stream;
  query->SaveToXML(stream);
  const std::string xml(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
  EXPECT_NE(xml.find("rs:basecolumn='ID' rs:keycolumn='true' rs:basetable='t'"), std::string::npos) << xml;

  TestDADataSet* copy = Query("SELECT 1");
  query->Close();
  query->SetMasterFields("A");
  query->SetFetchRows(7);
  query->GetUpdateSQLIndex(stRefresh)->SetText("WHERE ID = :ID");
  // Assign copies the SQL, master fields, fetch rows, auto-commit and the refresh SQL.
  copy->Assign(query);
  EXPECT_EQ(copy->SQL().Text(), query->SQL().Text());
  EXPECT_EQ(copy->GetMasterFields(), "A");
  EXPECT_EQ(copy->GetFetchRows(), 7);
  EXPECT_FALSE(copy->GetAutoCommit());
  EXPECT_EQ(copy->GetUpdateSQLIndex(stRefresh)->Text(), "WHERE ID = :ID\r\n");
  // A refresh condition is added to the dataset's SQL.
  EXPECT_EQ(copy->GetUpdateStatement(stRefresh), "SELECT * FROM t WHERE (ID = :id) AND ID = :ID ");
}

TEST(DataAccessRoutines, StatementTypesAndParameterReferences) {
  EXPECT_EQ(StatementTypeToUpdateKind(stInsert), TUpdateKind::ukInsert);
  EXPECT_EQ(StatementTypeToUpdateKind(stUpdate), TUpdateKind::ukModify);
  EXPECT_EQ(StatementTypeToUpdateKind(stDelete), TUpdateKind::ukDelete);
  // Only insert, update and delete have an update kind; other statement types fail an assertion.
  EXPECT_EQ(AssertionTextOf([] { StatementTypeToUpdateKind(stLock); }), "Unknown statement type 4");
  // Parameters of one name share their value until their references are reset.
  TDAParams params;
  TDAParam* first = params.CreateParam(ftInteger, "x", ptInput);
  TDAParam* second = params.CreateParam(ftInteger, "x", ptInput);
  first->SetAsInteger(1);
  // Two parameters with the same name share one value, so setting the first also sets the second.
  EXPECT_EQ(second->GetAsInteger(), 1);
  // After the references are reset, each parameter holds its own value but keeps its name.
  ResetParamRefs(params);
  second->SetAsInteger(2);
  EXPECT_EQ(first->GetAsInteger(), 1);
  EXPECT_EQ(second->GetAsInteger(), 2);
  EXPECT_EQ(first->Name(), "x");
  EXPECT_EQ(second->Name(), "x");
}

TEST_F(DataSetTest, QuickOpenNestsAndRestores) {
  connection->server->Script(kSelect, Table(Count(5)));
  TestDADataSet* query = Query();
  query->SetDebug(true);
  TDADataSetUtils utils;
  utils.QuickOpen(query, false);
  EXPECT_TRUE(query->GetActive());
  // QuickOpen opens with one row per fetch, with debug and fetch-all off.
  EXPECT_EQ(query->GetFetchRows(), 1);
  EXPECT_FALSE(query->GetDebug() || query->GetFetchAll());
  utils.QuickOpen(query, true);
  // The nested QuickOpen is undone first; the outer settings remain.
  utils.Restore(true);
  EXPECT_EQ(query->GetFetchRows(), 1);
  utils.Restore(true);
  // The second Restore returns to the saved state: closed, 25 rows per fetch, debug and fetch-all
  // on.
  EXPECT_FALSE(query->GetActive());
  EXPECT_EQ(query->GetFetchRows(), 25);
  EXPECT_TRUE(query->GetDebug() && query->GetFetchAll());
  // A Restore without a matching QuickOpen is refused.
  EXPECT_NE(ErrorOf([&] { utils.Restore(true); }).find("TDADataSetUtils.Restore without QuickOpen"),
            std::string::npos);
  // Without restoring the state the dataset stays as the quick open left it.
  utils.QuickOpen(query, false);
  // Restore(false) drops the saved level without applying it, so the dataset stays open with one
  // row per fetch.
  utils.Restore(false);
  EXPECT_TRUE(query->GetActive());
  EXPECT_EQ(query->GetFetchRows(), 1);
}

}  // namespace
}  // namespace dac::test
