/*
 * Tests how a detail dataset follows its master's current row through a TDataSource, using a
 * scripted fake server whose executed statements are checked afterwards. Master opens the master
 * over t and links source to it. Each test then builds a detail with Query, points it at source
 * and opens it. Detail refetches are read back with Runs, which collects the bound master value of
 * every executed run, and row contents with DIDs. Cases cover delayed and immediate refetching,
 * in-memory filtering, rows that change their master value on post, and cached changes kept across
 * master moves.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dac/core/da_param.h"
#include "dac/core/dataset/dataset_component.h"
#include "dac/core/dataset/dataset_options.h"
#include "dac/framework/data/dataset/data_source.h"
#include "dac/framework/data/fields/field.h"
#include "tests/dac/core/support/assertion_text.h"
#include "tests/dac/core/support/data_set_fixture.h"
#include "tests/dac/framework/error_text.h"

namespace dac::test {
namespace {

// kDetails is fetched whole for local filtering; kByParam is what the server receives once the
// detail's :ID condition has its marker sent as "?".
constexpr const char* kDetails = "SELECT * FROM d";
constexpr const char* kByParam = "SELECT * FROM d WHERE MID = ?";

// Details DID (key) and MID: each pair is one row.
FakeAnswer Details(const std::vector<std::pair<int, int>>& rows) {
  FakeAnswer answer;
  answer.columns = {{"DID", dtInteger, 0, "d", true}, {"MID", dtInteger, 0, "d", false}};
  for (const auto& [did, mid] : rows) answer.rows.push_back({Variant(did), Variant(mid)});
  return answer;
}

// The fixture's source is set only by Master, so Master must run before any detail is given
// SetMasterSource(source).
class MasterDetailTest : public DataSetTest {
 protected:
  // The master over t with the given IDs (a null where the ID is 0), open.
  TestDADataSet* Master(const std::vector<int>& ids) {
    FakeAnswer answer = Table(ids);
    for (auto& row : answer.rows) {
      // An ID of 0 is how a test asks for a null key; LocalDetailsFilterByOwnedMasterValues uses
      // it to show that a null master gives no detail rows.
      if (row[0].AsInt32() == 0) row[0] = Variant::Null();
    }
    connection->server->Script(kSelect, answer);
    TestDADataSet* master = Query();
    master->Open();
    // Each call makes a new source, so details bound to an earlier source stay bound to the
    // earlier master.
    source = Make<TDataSource>();
    source->SetDataSet(master);
    return master;
  }
  // The detail's runs of the statement, with the value bound each time.
  std::vector<int> Runs(const std::string& sql) const {
    std::vector<int> values;
    for (const FakeStatement& statement : connection->server->Executed()) {
      // A run with no bound parameter is recorded as -1, so an unbound run still shows up in the
      // list.
      if (statement.sql == sql) values.push_back(statement.params.empty() ? -1 : statement.params[0].second.AsInt32());
    }
    return values;
  }
  static std::vector<int> DIDs(TDataSet* data_set) {
    std::vector<int> ids;
    // Walks from First to EOF, so it leaves the cursor past the last row; callers that need a
    // current row call First again afterwards.
    for (data_set->First(); !data_set->GetEOF(); data_set->Next()) {
      ids.push_back(data_set->FieldByName("DID")->GetAsInteger());
    }
    return ids;
  }

  TDataSource* source = nullptr;
};

TEST_F(MasterDetailTest, MovesWithinTheDelayRefreshTheDetailOnce) {
  TestDADataSet* master = Master({1, 2, 3, 4, 4});
  connection->server->Script(kByParam, Details({{10, 1}}));
  TestDADataSet* detail = Query("SELECT * FROM d WHERE MID = :ID");
  // With a delay of 100 a master move only starts the detail's clock; the refetch waits until the
  // clock fires.
  detail->Options().SetDetailDelay(100);
  detail->SetMasterSource(source);
  detail->Open();
  // Opening runs the statement at once with the master's first ID, 1.
  EXPECT_EQ(Runs(kByParam), std::vector<int>{1});
  master->Next();
  master->Next();
  master->Next();
  EXPECT_EQ(Runs(kByParam), std::vector<int>{1});
  EXPECT_EQ(detail->detail_clock->interval, 100u);
  // The three moves took the master from ID 1 through 2 and 3 to 4; firing once refetches only for
  // where it ended, so 2 and 3 are never run, and the clock then stops.
  detail->detail_clock->Fire();
  EXPECT_EQ(Runs(kByParam), (std::vector<int>{1, 4}));
  EXPECT_FALSE(detail->detail_clock->running);
  // A master row with the same value: nothing to do.
  master->Next();
  EXPECT_EQ(ID(master), 4);
  EXPECT_FALSE(detail->detail_clock->running);

  // Without a delay the detail follows at once; a failing refresh gives
  // the connection back.
  detail->Options().SetDetailDelay(0);
  const int32_t users = connection->ConnectCount();
  FakeAnswer failure;
  failure.error_code = 1146;
  failure.error_message = "Table 'd' doesn't exist";
  connection->server->ScriptSequence(kByParam, {Details({{20, 3}}), failure});
  // From the second 4 the first Prior lands on the other 4 and runs nothing; the second lands on 3
  // and consumes the first scripted answer at once.
  master->Prior();
  master->Prior();
  EXPECT_EQ(Runs(kByParam), (std::vector<int>{1, 4, 3}));
  EXPECT_EQ(connection->ConnectCount(), users);
  // The next Prior reaches ID 2 and gets the scripted failure, whose message comes out of the move
  // itself; the count check after it shows the connection was released despite the error.
  EXPECT_EQ(ErrorOf([&] { master->Prior(); }), "Table 'd' doesn't exist");
  EXPECT_EQ(connection->ConnectCount(), users);
}

TEST_F(MasterDetailTest, LocalDetailsFilterByOwnedMasterValues) {
  // Master IDs are 1, null, 2. The detail fetches all four rows once and shows those whose MID
  // equals the current master ID: 10 and 12 for 1, 11 and 13 for 2.
  TestDADataSet* master = Master({1, 0, 2});
  connection->server->Script(kDetails, Details({{10, 1}, {11, 2}, {12, 1}, {13, 2}}));
  TestDADataSet* detail = Query(kDetails);
  detail->Options().SetLocalMasterDetail(true);
  detail->SetMasterSource(source);
  detail->SetMasterFields("ID");
  detail->SetDetailFields("MID");
  detail->Open();
  EXPECT_EQ(DIDs(detail), (std::vector<int>{10, 12}));
  // A null master key shows nothing.
  master->Next();
  EXPECT_EQ(DIDs(detail), std::vector<int>{});
  master->Next();
  EXPECT_EQ(DIDs(detail), (std::vector<int>{11, 13}));
  // The master scrolls and closes while the filter stands: the filter keeps
  // its own copy of the master's value.
  master->First();
  master->Close();
  // FilterUpdated and Resync re-apply the filter after the master closed on ID 1; the rows for 1
  // still show, and the single run proves nothing was refetched.
  detail->Data()->FilterUpdated();
  detail->Resync({});
  EXPECT_EQ(DIDs(detail), (std::vector<int>{10, 12}));
  EXPECT_EQ(Runs(kDetails).size(), 1u);
}

TEST_F(MasterDetailTest, APostedRowThatLeavesItsMasterLeavesTheDetail) {
  Master({1, 2});
  // The detail's SQL gains its master condition on a new line after \r, with the master's ID bound
  // to the marker.
  const std::string select = "SELECT * FROM d\rWHERE MID = ?";
  connection->server->Script(select, Details({{10, 1}, {11, 1}}));
  connection->server->Script("UPDATE d\r\nSET\r\n  MID = ?\r\nWHERE\r\n  DID = ?", FakeAnswer{1, {}, 0, "", {}});
  // Each pass builds a fresh detail on master ID 1, so both cases start from rows 10 and 11.
  for (bool cached : {false, true}) {
    SCOPED_TRACE(cached);
    TestDADataSet* detail = Query(kDetails);
    detail->SetCachedUpdates(cached);
    detail->SetMasterSource(source);
    detail->SetMasterFields("ID");
    detail->SetDetailFields("MID");
    detail->Open();
    ASSERT_EQ(DIDs(detail), (std::vector<int>{10, 11}));
    detail->First();
    detail->Edit();
    detail->FieldByName("MID")->SetAsInteger(2);
    // With cached updates the post fails an assertion instead of writing, and Cancel ends the
    // edit.
    if (cached) {
      EXPECT_NE(AssertionTextOf([&] { detail->Post(); }).find("Can not use Master/Detail with CachedUpdates"),
                std::string::npos);
      detail->Cancel();
      continue;
    }
    // Row 10 now has MID 2, which no longer matches master ID 1, so after the update only 11
    // remains.
    detail->Post();
    EXPECT_EQ(DIDs(detail), std::vector<int>{11});
  }
}

// The changes made under each master row, kept over the moves, go to the
// server in one apply (here in batches of two).
TEST_F(MasterDetailTest, CachedChangesUnderEveryMasterRowAreAppliedTogether) {
  TestDADataSet* master = Master({1, 2});
  const auto named = [](const std::vector<std::pair<int, int>>& rows) {
    FakeAnswer answer = Details(rows);
    answer.columns.push_back({"NAME", dtString, 10, "d", false});
    for (auto& row : answer.rows) row.push_back(Variant("n" + row[0].AsString()));
    return answer;
  };
  const std::string select = "SELECT * FROM d\rWHERE MID = ?";
  // The three answers are used in order: master 1 on open, master 2 after Next, master 1 again
  // after Prior; the third still says n10 for row 10.
  connection->server->ScriptSequence(select, {named({{10, 1}, {11, 1}}), named({{20, 2}}), named({{10, 1}, {11, 1}})});
  TestDADataSet* detail = Query(kDetails);
  detail->SetCachedUpdates(true);
  detail->Options().SetUpdateBatchSize(2);
  detail->SetMasterSource(source);
  detail->SetMasterFields("ID");
  detail->SetDetailFields("MID");
  detail->Open();
  detail->Edit();
  detail->FieldByName("NAME")->SetAsString("a");
  detail->Post();
  master->Next();
  detail->Delete();
  // Appended under master 2, the row takes its MID from the master, which is why the insert binds
  // MID=2 though only DID was set.
  detail->Append();
  detail->FieldByName("DID")->SetAsInteger(30);
  detail->Post();
  EXPECT_EQ(DIDs(detail), std::vector<int>{30});
  master->Prior();
  EXPECT_EQ(DIDs(detail), (std::vector<int>{10, 11}));
  detail->First();
  // NAME reads a rather than the refetched n10: the cached edit survived the master's move away
  // and back.
  EXPECT_EQ(detail->FieldByName("NAME")->GetAsString(), "a");
  connection->server->ClearRecords();
  // With a batch size of 2 the update and delete share one batch, their parameters prefixed P_0_
  // and P_1_ by position, and the insert goes alone in a second.
  detail->ApplyUpdates();
  // The double's inserts leave out its key fields.
  EXPECT_EQ(Sent(), (std::vector<std::string>{
                        "UPDATE d\r\nSET\r\n  NAME = ?\r\nWHERE\r\n  DID = ?;\r\nDELETE FROM d\r\nWHERE\r\n  DID = ?; "
                        "[P_0_NAME=a, P_0_Old_DID=10, P_1_Old_DID=20]",
                        "INSERT INTO d\r\n  (MID)\r\nVALUES\r\n  (?); [P_0_MID=2]"}));
  EXPECT_FALSE(detail->UpdatesPending());
}

}  // namespace
}  // namespace dac::test
