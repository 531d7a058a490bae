/*
 * Tests how a connection with local failover reacts to a lost session. The Scene helper binds two
 * datasets and an SQL object to a TestConnection, counts OnError calls, and counts reconnects once
 * Watch is called. A decision table maps causes, transactions, busy clients and handler answers to
 * a silent rerun, a reconnect with an error, or a raise. Further tests cover the bounded retries
 * against a server that stays down, how the operation stack picks the cause, and closing when a
 * client raises.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "dac/core/connection_component.h"
#include "dac/core/server/da_errors.h"
#include "tests/dac/core/support/test_clients.h"
#include "tests/dac/core/support/test_connection.h"
#include "tests/dac/framework/error_text.h"
#include "tests/support/recording_clock.h"

namespace dac::test {
namespace {

// A connection with a dataset working on it and what became of one lost
// connection.
struct Scene {
  Scene() {
    // All three clients share the connection, so their prepared and fetching state takes part in
    // each failover decision.
    data_set->SetConnection(connection);
    other->SetConnection(connection);
    sql->SetConnection(connection);
    // Each OnError call counts once; its arguments are ignored.
    connection->SetOnError([this](TObject*, EDAError&, bool&) { ++errors; });
  }
  ~Scene() {
    // Clients are freed before the connection they use.
    for (TComponent* component : std::vector<TComponent*>{data_set, other, sql, connection}) component->Free();
  }
  // Counts reconnects from now on.
  void Watch() { connection->SetAfterConnect([this](TObject*) { ++reconnects; }); }
  // Whether the work raised.
  bool Raised(TConnLostCause cause) {
    try {
      // Work takes the cause it declares, so each row chooses which failover rules apply.
      data_set->Work(cause, "SELECT 1");
    } catch (const EDAError&) {
      return true;
    }
    return false;
  }

  // Made with no owner, so the destructor has to free each component.
  TestConnection* connection = MakeComponent<TestConnection>(nullptr);
  TestDataSet* data_set = MakeComponent<TestDataSet>(nullptr);
  TestDataSet* other = MakeComponent<TestDataSet>(nullptr);
  TestSQL* sql = MakeComponent<TestSQL>(nullptr);
  int errors = 0;
  int reconnects = 0;
};

TEST(Failover, DecisionTable) {
  enum Other { kNone, kPreparedDataSet, kUnfinishedDataSet, kUnfinishedSelf, kPreparedSQL };
  // The first fields stage the case; the rest give the expected reconnects, reruns, raise, OnError
  // calls and final connection state.
  struct Row {
    const char* name;
    bool local_failover;
    TConnLostCause cause;  // clConnect: the connect of a disconnected-mode connection fails
    bool transaction;
    Other other;
    std::optional<TRetryMode> handler;
    int reconnects;
    int reruns;
    bool raised;
    int errors;
    bool connected;
  };
  // Without failover, a lost session still reconnects outside a transaction, but the work raises.
  // With failover, only open, refresh and a connection apply are rerun. A prepared client, another
  // unfinished fetch, or a transaction other than for the apply blocks the rerun. rmReconnect
  // reconnects but raises without calling OnError.
  const Row rows[] = {
      {"no failover reconnects silently", false, clExecute, false, kNone, {}, 1, 0, true, 1, true},
      {"no failover in a transaction", false, clExecute, true, kNone, {}, 0, 0, true, 1, false},
      {"execute raises", true, clExecute, false, kNone, {}, 0, 0, true, 1, false},
      {"open runs again", true, clOpen, false, kNone, {}, 1, 1, false, 0, true},
      {"refresh runs again", true, clRefresh, false, kNone, {}, 1, 1, false, 0, true},
      {"open in a transaction", true, clOpen, true, kNone, {}, 0, 0, true, 1, false},
      {"connection apply in a transaction", true, clConnectionApply, true, kNone, {}, 1, 1, false, 0, true},
      {"prepared dataset", true, clOpen, false, kPreparedDataSet, {}, 0, 0, true, 1, false},
      {"unfinished fetch elsewhere", true, clOpen, false, kUnfinishedDataSet, {}, 0, 0, true, 1, false},
      {"own refresh of an unfinished fetch", true, clRefresh, false, kUnfinishedSelf, {}, 1, 1, false, 0, true},
      {"idle prepared SQL", true, clOpen, false, kPreparedSQL, {}, 0, 0, true, 1, false},
      {"lost connect", true, clConnect, false, kNone, {}, 1, 0, false, 0, false},
      {"handler reconnects only", true, clOpen, false, kNone, rmReconnect, 1, 0, true, 0, true},
      {"handler raises", true, clOpen, false, kNone, rmRaise, 0, 0, true, 1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Scene scene;
    TestConnection& connection = *scene.connection;
    connection.Options().SetLocalFailover(row.local_failover);
    if (row.handler) {
      connection.SetOnConnectionLost([&](TObject*, TComponent* component, TConnLostCause, int32_t, TRetryMode& mode) {
        EXPECT_EQ(component, scene.data_set);
        mode = *row.handler;
      });
    }
    TConnLostCause cause = row.cause;
    // A lost connect is staged in disconnected mode: a first open succeeds, the next connect fails
    // once with a fatal code, and the work itself runs as an open.
    if (cause == clConnect) {
      connection.Options().SetDisconnectedMode(true);
      connection.fatal_codes.insert(FakeServer::kCannotConnect);
      scene.data_set->Work(clOpen, "SELECT 1");
      connection.server->FailConnects(1);
      cause = clOpen;
    } else {
      connection.Connect();
      // Otherwise the session is live and dies on the statement the work sends.
      connection.server->DropConnectionOn("SELECT 1");
    }
    if (row.transaction) connection.StartTransaction();
    scene.other->prepared = row.other == kPreparedDataSet;
    scene.sql->prepared = row.other == kPreparedSQL;
    TestDataSet* unfinished = row.other == kUnfinishedSelf ? scene.data_set : scene.other;
    if (row.other == kUnfinishedDataSet || row.other == kUnfinishedSelf) {
      unfinished->active = true;
      // An active dataset that has neither fetched all rows nor finished fetching counts as an
      // unfinished fetch.
      unfinished->fetch_all = unfinished->fetched = false;
    }
    // Watching starts after staging, so connects made during setup are not counted.
    scene.Watch();

    EXPECT_EQ(scene.Raised(cause), row.raised);
    EXPECT_EQ(scene.reconnects, row.reconnects);
    EXPECT_EQ(scene.data_set->reruns, row.reruns);
    // Each rerun comes with one restore on the connection.
    EXPECT_EQ(connection.restores, row.reruns);
    EXPECT_EQ(scene.errors, row.errors);
    EXPECT_EQ(connection.GetConnected(), row.connected);
    // The lost session is reset exactly once in every row, whatever follows.
    EXPECT_EQ(connection.resets, 1);
    // A transaction lost with its session stays the caller's to end.
    EXPECT_EQ(connection.GetInTransaction(), row.transaction && !row.connected);
    const std::vector<std::string>& sent = connection.server->Statements();
    // No row may commit on the server as part of recovery.
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "COMMIT"), 0);
  }
}

TEST(Failover, AServerThatStaysDownEndsTheRetriesWhateverTheHandlerAnswers) {
  Scene scene;
  TestConnection& connection = *scene.connection;
  // Records the pauses between reconnect tries instead of waiting.
  plat::testing::RecordingClock clock;
  connection.Options().SetLocalFailover(true);
  // No handler; a handler that always asks for more; one that gives up at
  // its second call.
  struct Case {
    const char* name;
    bool handler;
    std::optional<int32_t> raise_at;
    std::vector<int32_t> asked;
  };
  const Case cases[] = {{"no handler", false, {}, {}},
                        {"handler that never gives up", true, {}, {0, 1, 2}},
                        {"handler that gives up", true, 1, {0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    clock.Clear();
    scene.errors = 0;
    std::vector<int32_t> asked;
    // Cleared each round because the scene and connection carry over between cases.
    connection.SetOnConnectionLost(nullptr);
    if (c.handler) {
      connection.SetOnConnectionLost(
          [&](TObject*, TComponent*, TConnLostCause cause, int32_t attempt, TRetryMode& mode) {
            EXPECT_EQ(cause, clOpen);
            // The attempt passed is the connection's own counter, starting at 0.
            EXPECT_EQ(attempt, connection.ReconnectAttempt());
            asked.push_back(attempt);
            // With raise_at 1, the answer at attempt 0 asks for a retry and one connect fails; the
            // answer at attempt 1 raises, so there is one try and no pause.
            mode = c.raise_at && attempt == *c.raise_at ? rmRaise : rmReconnectExecute;
          });
    }
    connection.server->SetUp(true);
    connection.Connect();
    // Counted after the first connect, so only the restore tries are compared.
    const int connects = connection.Fake()->calls.connect;
    connection.server->SetUp(false);
    EXPECT_TRUE(scene.Raised(clOpen));
    EXPECT_EQ(asked, c.asked);
    const int32_t tries = c.raise_at ? *c.raise_at : TCustomDAConnection::kMaxReconnectAttempts;
    // The tries to restore the lost connection, with a pause before every
    // try but the first.
    EXPECT_EQ(connection.Fake()->calls.connect - connects, tries);
    EXPECT_EQ(clock.Sleeps(),
              std::vector<uint32_t>(static_cast<size_t>(tries - 1), TCustomDAConnection::kReconnectPauseMs));
    // However many tries are made, OnError runs once and the connection ends closed.
    EXPECT_EQ(scene.errors, 1);
    EXPECT_FALSE(connection.GetConnected());
  }
}

TEST(Failover, TheHighestOperationDecides) {
  Scene scene;
  TestConnection& connection = *scene.connection;
  // The first push on an empty stack returns 0.
  EXPECT_EQ(connection.PushOperation(clApply), 0);
  EXPECT_EQ(connection.DetectConnLostCause(nullptr), clUnknown) << "no stack without LocalFailover";
  connection.PopOperation();
  connection.Options().SetLocalFailover(true);
  struct Case {
    std::vector<std::pair<TConnLostCause, bool>> stack;  // operation, may fail over
    bool query;
    TConnLostCause cause;
    int32_t users_added;
  };
  // The highest operation on the stack decides: apply over execute, open over execute. If that
  // operation may not fail over, or is a connect, the cause is clUnknown. ConnectCount rises by
  // two in the rows whose highest operation is an open.
  for (const Case& c : {Case{{{clExecute, true}, {clApply, true}}, false, clApply, 0},
                        Case{{{clOpen, true}, {clExecute, false}}, false, clOpen, 2},
                        Case{{{clExecute, true}, {clOpen, false}}, false, clUnknown, 2},
                        Case{{{clExecute, true}}, true, clExecute, 0},
                        Case{{{clExecute, true}, {clConnect, true}}, false, clUnknown, 0}}) {
    // With a query dataset, a lone execute stays clExecute.
    scene.data_set->is_query = c.query;
    for (const auto& [operation, allow] : c.stack) connection.PushOperation(operation, allow);
    const int32_t users = connection.ConnectCount();
    EXPECT_EQ(connection.DetectConnLostCause(scene.data_set), c.cause);
    EXPECT_EQ(connection.ConnectCount() - users, c.users_added);
    // Pops as many operations as were pushed, so the next case starts with an empty stack.
    for (size_t i = 0; i < c.stack.size(); ++i) connection.PopOperation();
  }
}

TEST(Failover, ClosingTellsAFailingClientOnceMoreAndStillCloses) {
  Scene scene;
  TestConnection& connection = *scene.connection;
  connection.Connect();
  // The SQL client raises only when told of a disconnect.
  scene.sql->on_connect_change = [](bool connecting) {
    if (!connecting) throw EDAError(FakeServer::kLostConnection, "Lost connection to the server");
  };
  connection.Disconnect();
  // The client is told once of the connect and twice of the disconnect, the second time after its
  // failure. The lost-connection error is not passed on, and the connection still closes.
  EXPECT_EQ(scene.sql->connect_events, (std::vector<bool>{true, false, false}));
  EXPECT_FALSE(connection.GetConnected());

  connection.Connect();
  scene.sql->on_connect_change = [](bool connecting) {
    if (!connecting) throw EDAError(1205, "Lock wait timeout");
  };
  // Any other error reaches the caller, yet the connection is still closed.
  EXPECT_EQ(ErrorOf([&] { connection.Disconnect(); }), "Lock wait timeout");
  EXPECT_FALSE(connection.GetConnected());
}

}  // namespace
}  // namespace dac::test
