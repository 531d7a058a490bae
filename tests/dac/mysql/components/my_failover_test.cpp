// Sessions cut on their way to the test server (by the relay of
// tests/dac/mysql/support): whatever the operation, with and without
// LocalFailover, in and outside a transaction, every change ends up on the
// server once, or stays pending for the next apply; a lost session leaves
// the other datasets open with their changes; a server that stays down is
// tried a few times only. A second session, straight to the server, checks
// what the server holds; triggers log every change the server committed.
#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "dac/core/da_param.h"
#include "dac/core/server/da_errors.h"
#include "dac/framework/data/fields/field.h"
#include "dac/mysql/components/my_command_component.h"
#include "dac/mysql/components/my_connection_options.h"
#include "dac/mysql/components/my_dataset.h"
#include "dac/mysql/components/my_dataset_options.h"
#include "dac/mysql/components/my_stored_proc.h"
#include "tests/dac/mysql/my_dataset_test_support.h"
#include "tests/dac/mysql/support/relay.h"
#include "tests/support/eventually.h"
#include "tests/support/recording_clock.h"

namespace dac {
namespace {

using testing::Relay;
using Cut = Relay::Cut;

bool Raises(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception&) {
    return true;
  }
  return false;
}

class MyFailoverTest : public testing::MyDataSetTest {
 protected:
  void SetUp() override {
    MyDataSetTest::SetUp();
    if (IsSkipped()) return;
    Exec("CREATE TABLE t (id INT PRIMARY KEY, name VARCHAR(20)) ENGINE=InnoDB");
    Exec("CREATE TABLE log (n INT AUTO_INCREMENT PRIMARY KEY, what VARCHAR(40)) ENGINE=InnoDB");
    Exec("CREATE TRIGGER t_insert AFTER INSERT ON t FOR EACH ROW "
         "INSERT INTO log (what) VALUES (CONCAT('insert ', NEW.id))");
    Exec("CREATE TRIGGER t_update AFTER UPDATE ON t FOR EACH ROW "
         "INSERT INTO log (what) VALUES (CONCAT('update ', NEW.id, ' ', NEW.name))");
    Exec("CREATE TRIGGER t_delete AFTER DELETE ON t FOR EACH ROW "
         "INSERT INTO log (what) VALUES (CONCAT('delete ', OLD.id))");
  }
  void TearDown() override {
    for (TMyQuery* made : queries_) made->Free();
    for (TMyConnection* made : connections_) made->Free();
    MyDataSetTest::TearDown();
  }

  // Rows 10 and 11, and an empty log.
  void StartTables() {
    Exec("DELETE FROM t");
    Exec("INSERT INTO t VALUES (10, 'a'), (11, 'b')");
    Exec("DELETE FROM log");
  }
  std::string Rows() { return Value("SELECT GROUP_CONCAT(id, ':', name ORDER BY id) FROM t"); }
  std::string Log() { return Value("SELECT GROUP_CONCAT(what ORDER BY what) FROM log"); }

  // A connection to the test server through the relay.
  TMyConnection* Through(Relay& relay) { return ToPort(relay.Port()); }
  TMyConnection* ToPort(int port) {
    auto* made = MakeComponent<TMyConnection>(nullptr);
    connections_.push_back(made);
    made->SetLoginPrompt(false);
    made->SetServer(settings.host);
    made->SetPort(port);
    made->SetUsername(settings.user);
    made->SetPassword(settings.password);
    made->SetDatabase(settings.database);
    return made;
  }
  TMyQuery* QueryOn(TMyConnection* on, const std::string& sql) {
    auto* made = MakeComponent<TMyQuery>(nullptr);
    queries_.push_back(made);
    made->SetConnection(on);
    made->SQL().SetText(sql);
    return made;
  }
  std::string SessionOf(TMyConnection* on) {
    TMyQuery* q = QueryOn(on, "SELECT CONNECTION_ID()");
    q->Open();
    std::string id = q->Fields().Fields(0)->GetAsString();
    q->Close();
    return id;
  }
  // Ends the session from the test's own, and waits until the server let it go.
  void Kill(const std::string& session) {
    Exec("KILL CONNECTION " + session);
    EXPECT_TRUE(ValueBecomes("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + session, "0"));
  }
  // Row 10 renamed, row 11 deleted, rows 1 to 3 appended: five cached changes.
  static void CachedChanges(TMyQuery* q) {
    q->SetCachedUpdates(true);
    q->Open();
    q->First();
    q->Edit();
    q->FieldByName("name")->SetAsString("A");
    q->Post();
    q->Next();
    q->Delete();
    for (int id = 1; id <= 3; ++id) {
      q->Append();
      q->FieldByName("id")->SetAsInteger(id);
      q->FieldByName("name")->SetAsString("n" + std::to_string(id));
      q->Post();
    }
  }

  // The reconnect pauses the test thread took (the transport's short
  // pauses after a read that found the peer gone are left out).
  std::vector<uint32_t> ReconnectPauses() const {
    std::vector<uint32_t> pauses;
    for (uint32_t ms : clock_.Sleeps())
      if (ms == TCustomDAConnection::kReconnectPauseMs) pauses.push_back(ms);
    return pauses;
  }
  plat::testing::RecordingClock clock_;

 private:
  std::vector<TMyQuery*> queries_;
  std::vector<TMyConnection*> connections_;
};

constexpr const char* kAllApplied = "1:n1,2:n2,3:n3,10:A";
constexpr const char* kEachOnce = "delete 11,insert 1,insert 2,insert 3,update 10 A";

TEST_F(MyFailoverTest, AnInterruptedApplyLeavesEveryChangeOnTheServerOrPendingAndTheRerunSendsItOnce) {
  enum Apply { kDataSet, kDataSetInTransaction, kConnection };
  struct Case {
    const char* name;
    Apply apply;
    bool local_failover;
    bool data_set_auto_commit;
    std::optional<TRetryMode> handler;
    Cut cut;  // at the second INSERT
    bool raises;
  };
  const Case cases[] = {
      {"dataset", kDataSet, false, true, {}, Cut::kBefore, true},
      {"dataset, failover", kDataSet, true, true, {}, Cut::kBefore, true},
      {"dataset without auto-commit, failover runs it again", kDataSet, true, false, {}, Cut::kBefore, false},
      {"dataset, failover, handler reconnects only", kDataSet, true, false, rmReconnect, Cut::kBefore, true},
      {"dataset in a transaction", kDataSetInTransaction, false, true, {}, Cut::kAfter, true},
      {"dataset in a transaction, failover", kDataSetInTransaction, true, true, {}, Cut::kAfter, true},
      {"dataset in a transaction, cut before", kDataSetInTransaction, true, true, {}, Cut::kBefore, true},
      {"connection", kConnection, false, true, {}, Cut::kAfter, true},
      {"connection, cut before", kConnection, false, true, {}, Cut::kBefore, true},
      {"connection, failover runs it again", kConnection, true, true, {}, Cut::kAfter, false},
      {"connection, failover, cut before", kConnection, true, true, {}, Cut::kBefore, false},
      {"connection, failover, handler runs it again", kConnection, true, true, rmReconnectExecute, Cut::kAfter,
       false},
      {"connection, failover, handler reconnects only", kConnection, true, true, rmReconnect, Cut::kAfter, true},
      {"connection, failover, handler raises", kConnection, true, true, rmRaise, Cut::kAfter, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartTables();
    Relay relay(settings.host, settings.port);
    TMyConnection* relayed = Through(relay);
    relayed->Options().SetLocalFailover(c.local_failover);
    if (c.handler) {
      relayed->SetOnConnectionLost(
          [&](TObject*, TComponent*, TConnLostCause, int32_t, TRetryMode& mode) { mode = *c.handler; });
    }
    TMyQuery* q = QueryOn(relayed, "SELECT id, name FROM t ORDER BY id");
    q->SetAutoCommit(c.data_set_auto_commit);
    CachedChanges(q);
    ASSERT_EQ(Rows(), "10:a,11:b");

    relay.CutOn("INSERT", c.cut, 2);
    const auto apply = [&] {
      switch (c.apply) {
        case kDataSet:
          q->ApplyUpdates();
          q->CommitUpdates();
          break;
        case kDataSetInTransaction:
          relayed->StartTransaction();
          q->ApplyUpdates();
          relayed->Commit();
          q->CommitUpdates();
          break;
        case kConnection:
          relayed->ApplyUpdates(std::vector<TDataSet*>{q});
          break;
      }
    };
    EXPECT_EQ(Raises(apply), c.raises);
    EXPECT_EQ(relay.Cuts(), 1);
    ASSERT_TRUE(q->GetActive());
    if (c.raises) {
      EXPECT_TRUE(q->UpdatesPending());
      // What the server holds now is all applied or part of it, never a change twice.
      if (relayed->GetInTransaction()) relayed->Rollback();
      if (!relayed->GetConnected()) relayed->Connect();
      apply();
    }
    EXPECT_FALSE(q->UpdatesPending());
    EXPECT_EQ(Rows(), kAllApplied);
    EXPECT_EQ(Log(), kEachOnce);
    EXPECT_TRUE(ReconnectPauses().empty());
  }
}

// kBatch and kCall open a text that writes before its rows come; kShow one
// that only reads, as kOpen, but is no SELECT.
enum Operation { kOpen, kFetch, kPost, kAppend, kDelete, kBatch, kCall, kShow };

// The operation once; a post or an append left pending by a cut one goes
// out as it stands.
void RunOperation(TMyQuery& query, Operation operation) {
  switch (operation) {
    case kOpen:
    case kBatch:
    case kCall:
    case kShow:
      query.Open();
      break;
    case kFetch:
      query.Open();
      while (!query.GetEOF()) query.Next();
      break;
    case kPost:
      if (query.GetState() != dsEdit) {
        query.First();
        query.Edit();
        query.FieldByName("name")->SetAsString("A");
      }
      query.Post();
      break;
    case kAppend:
      if (query.GetState() != dsInsert) {
        query.Append();
        query.FieldByName("id")->SetAsInteger(1);
        query.FieldByName("name")->SetAsString("n1");
      }
      query.Post();
      break;
    case kDelete:
      query.First();
      query.Delete();
      break;
  }
}

TEST_F(MyFailoverTest, EveryOperationCutOnTheWayRunsOnceOrRaisesAndRunsOnceWhenRepeated) {
  Exec("CREATE TABLE big (id INT PRIMARY KEY, pad VARCHAR(200)) ENGINE=InnoDB");
  Exec("INSERT INTO big SELECT seq, REPEAT('x', 100) FROM seq_1_to_300");
  Exec("CREATE PROCEDURE p() BEGIN INSERT IGNORE INTO t VALUES (2, 'p'); SELECT id, name FROM t; END");
  struct Case {
    const char* name;
    Operation operation;
    bool local_failover;
    bool raises;
    const char* rows;  // of t afterwards
    const char* log;
    bool client_library = false;
  };
  const Case cases[] = {
      {"open", kOpen, false, true, "10:a,11:b", ""},
      {"open runs again", kOpen, true, false, "10:a,11:b", ""},
      {"fetch on demand", kFetch, false, true, "10:a,11:b", ""},
      {"fetch on demand, failover", kFetch, true, true, "10:a,11:b", ""},
      {"post", kPost, false, true, "10:A,11:b", "update 10 A"},
      {"post, failover", kPost, true, true, "10:A,11:b", "update 10 A"},
      {"append", kAppend, false, true, "1:n1,10:a,11:b", "insert 1"},
      {"append, failover", kAppend, true, true, "1:n1,10:a,11:b", "insert 1"},
      {"delete", kDelete, false, true, "11:b", "delete 10"},
      {"delete, failover", kDelete, true, true, "11:b", "delete 10"},
      // Run by the server, its answer lost: never run again unasked.
      {"batch", kBatch, false, true, "1:n1,10:a,11:b", "insert 1"},
      {"batch, failover", kBatch, true, true, "1:n1,10:a,11:b", "insert 1"},
      {"batch, failover, client library", kBatch, true, true, "1:n1,10:a,11:b", "insert 1", true},
      {"procedure call, failover", kCall, true, true, "2:p,10:a,11:b", "insert 2"},
      {"procedure call, failover, client library", kCall, true, true, "2:p,10:a,11:b", "insert 2", true},
      // Its answer lost, a text that only reads runs again.
      {"show, failover", kShow, true, false, "10:a,11:b", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartTables();
    Relay relay(settings.host, settings.port);
    TMyConnection* relayed = Through(relay);
    relayed->GetOptions().SetDirect(!c.client_library);
    relayed->Options().SetLocalFailover(c.local_failover);
    const bool fetch = c.operation == kFetch;
    const char* text[] = {"SELECT id, name FROM t ORDER BY id", "SELECT id, pad FROM big ORDER BY id", "",
                          "", "", "INSERT IGNORE INTO t VALUES (1, 'n1'); SELECT id, name FROM t", "CALL p()",
                          "SHOW COLUMNS FROM t"};
    TMyQuery* q = QueryOn(relayed, *text[c.operation] ? text[c.operation] : text[kOpen]);
    if (fetch) {
      // Rows come on demand, over the connection's own session.
      q->SetFetchAll(false);
      q->SetFetchRows(10);
      q->MyOptions().SetCreateConnection(false);
    }
    const bool opens = c.operation == kOpen || c.operation == kBatch || c.operation == kCall || c.operation == kShow;
    if (!opens) q->Open();
    const char* statement[] = {"SELECT", "SELECT", "UPDATE", "INSERT", "DELETE", "INSERT IGNORE", "CALL", "SHOW"};
    // A fetch loses its session in the middle of the rows; a text that
    // writes before its rows after the server ran it; the others before
    // their statement reaches the server.
    if (fetch) {
      q->Close();
      relay.CutOn("FROM big", Cut::kInReply, 1, 8000);
    } else {
      relay.CutOn(statement[c.operation], opens && c.operation != kOpen ? Cut::kAfter : Cut::kBefore);
    }
    const auto run = [&] { RunOperation(*q, c.operation); };
    EXPECT_EQ(Raises(run), c.raises);
    EXPECT_EQ(relay.Cuts(), 1);
    if (c.raises) {
      if (fetch) {
        // The rows read stay; the lost ones are not made up.
        ASSERT_TRUE(q->GetActive());
        EXPECT_LT(q->RecordCount(), 300);
        q->Close();
      }
      run();
    }
    ASSERT_TRUE(q->GetActive());
    if (fetch) {
      q->Last();
      EXPECT_EQ(q->FieldByName("id")->GetAsInteger(), 300);
    } else if (opens) {
      EXPECT_EQ(q->RecordCount(), c.operation == kOpen || c.operation == kShow ? 2 : 3);
    }
    EXPECT_EQ(Rows(), c.rows);
    EXPECT_EQ(Log() == "<none>" ? "" : Log(), c.log);
  }
}

TEST_F(MyFailoverTest, ALostSessionLeavesTheOtherDataSetsOpenWithTheirPendingChanges) {
  Exec("CREATE TABLE big (id INT PRIMARY KEY, pad VARCHAR(200)) ENGINE=InnoDB");
  Exec("INSERT INTO big SELECT seq, REPEAT('x', 100) FROM seq_1_to_300");
  struct Case {
    const char* name;
    bool local_failover;
    std::optional<TRetryMode> handler;
    bool second_session;  // the rows come over a session of their own
  };
  const Case cases[] = {
      {"no failover", false, {}, false},
      {"failover", true, {}, false},
      {"failover, handler reconnects", true, rmReconnect, false},
      {"rows over a second session", false, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartTables();
    Relay relay(settings.host, settings.port);
    TMyConnection* relayed = Through(relay);
    relayed->Options().SetLocalFailover(c.local_failover);
    if (c.handler) {
      relayed->SetOnConnectionLost(
          [&](TObject*, TComponent*, TConnLostCause, int32_t, TRetryMode& mode) { mode = *c.handler; });
    }
    TMyQuery* edited = QueryOn(relayed, "SELECT id, name FROM t ORDER BY id");
    edited->SetCachedUpdates(true);
    edited->Open();
    edited->Edit();
    edited->FieldByName("name")->SetAsString("A");
    edited->Post();
    TMyQuery* reading = QueryOn(relayed, "SELECT id, pad FROM big ORDER BY id");
    reading->SetFetchAll(false);
    reading->SetFetchRows(10);
    reading->MyOptions().SetCreateConnection(c.second_session);
    relay.CutOn("FROM big", Cut::kInReply, 1, 8000);
    reading->Open();
    EXPECT_TRUE(Raises([&] {
      while (!reading->GetEOF()) reading->Next();
    }));
    EXPECT_EQ(relay.Cuts(), 1);

    ASSERT_TRUE(edited->GetActive());
    EXPECT_TRUE(edited->UpdatesPending());
    EXPECT_EQ(edited->FieldByName("name")->GetAsString(), "A");
    EXPECT_TRUE(reading->GetActive());
    reading->Close();
    // The next use connects again.
    edited->ApplyUpdates();
    edited->CommitUpdates();
    EXPECT_EQ(Rows(), "10:A,11:b");
    EXPECT_EQ(Log(), "update 10 A");
    edited->Refresh();
    EXPECT_EQ(edited->FieldByName("name")->GetAsString(), "A");
  }
}

TEST_F(MyFailoverTest, AServerThatStaysDownIsTriedAFewTimesWithPausesWhateverTheHandlerAnswers) {
  StartTables();
  for (const bool handler : {false, true}) {
    SCOPED_TRACE(handler ? "a handler that always asks to run again" : "no handler");
    clock_.Clear();
    Relay relay(settings.host, settings.port);
    TMyConnection* relayed = Through(relay);
    relayed->Options().SetLocalFailover(true);
    std::vector<int32_t> asked;
    if (handler) {
      relayed->SetOnConnectionLost([&](TObject*, TComponent*, TConnLostCause, int32_t attempt, TRetryMode& mode) {
        asked.push_back(attempt);
        mode = rmReconnectExecute;
      });
    }
    TMyQuery* q = QueryOn(relayed, "SELECT id, name FROM t ORDER BY id");
    relayed->Connect();
    relay.SetDown(true);
    relay.CutOn("FROM t", Cut::kBefore);
    EXPECT_TRUE(Raises([&] { q->Open(); }));
    EXPECT_FALSE(relayed->GetConnected());
    EXPECT_FALSE(q->GetActive());
    EXPECT_EQ(asked, (handler ? std::vector<int32_t>{0, 1, 2} : std::vector<int32_t>{}));
    EXPECT_EQ(ReconnectPauses(), std::vector<uint32_t>(TCustomDAConnection::kMaxReconnectAttempts - 1,
                                            TCustomDAConnection::kReconnectPauseMs));
    relay.SetDown(false);
    q->Open();
    EXPECT_EQ(q->RecordCount(), 2);
  }
}

// A statement whose session is lost at every run (the relay cuts each
// one; a text larger than the server takes does the same) runs again a few
// times only, over both APIs, then raises the loss.
TEST_F(MyFailoverTest, AStatementThatLosesItsSessionAtEveryRunRunsAgainAFewTimesOnly) {
  StartTables();
  for (const bool client_library : {false, true}) {
    SCOPED_TRACE(client_library ? "client library" : "direct");
    Relay relay(settings.host, settings.port);
    TMyConnection* relayed = Through(relay);
    relayed->GetOptions().SetDirect(!client_library);
    relayed->Options().SetLocalFailover(true);
    int asked = 0;
    relayed->SetOnConnectionLost([&](TObject*, TComponent*, TConnLostCause, int32_t, TRetryMode& mode) {
      ++asked;
      relay.CutOn("FROM t", Cut::kBefore);
      mode = rmReconnectExecute;
    });
    TMyQuery* q = QueryOn(relayed, "SELECT id, name FROM t ORDER BY id");
    relayed->Connect();
    relay.CutOn("FROM t", Cut::kBefore);
    int32_t code = 0;
    try {
      q->Open();
    } catch (const EDAError& e) {
      code = e.ErrorCode();
    }
    EXPECT_EQ(code, 2013);
    EXPECT_EQ(asked, TCustomDAConnection::kMaxReconnectAttempts);
    EXPECT_FALSE(q->GetActive());
    relay.CutOn("nothing", Cut::kBefore);
    q->Open();
    EXPECT_EQ(q->RecordCount(), 2);
  }
}

// A session killed inside a transaction, however the transaction began (by
// the component or in SQL), or with autocommit switched off in SQL, is never
// restored behind the caller's back:
// the next statement raises the lost session, with or without a handler,
// over both APIs, and the transaction's work is gone from the server.
// Outside a transaction the lost session is restored as before, but not
// under a prepared statement, whose handle was the lost session's.
TEST_F(MyFailoverTest, ASessionKilledInATransactionRaisesTheLostSessionHoweverTheTransactionBegan) {
  struct Case {
    const char* name;
    const char* begin;  // nullptr: StartTransaction; "": no transaction
    bool client_library;
    bool handler;
    bool committed = false;  // COMMIT after the change, then a statement that fails
    bool prepared = false;   // the statement after the kill is a prepared one's execute
  };
  const Case cases[] = {
      {"StartTransaction", nullptr, false, false},
      {"START TRANSACTION", "START TRANSACTION", false, false},
      {"START TRANSACTION, handler", "START TRANSACTION", false, true},
      {"BEGIN, client library", "BEGIN", true, false},
      {"START TRANSACTION, client library, handler", "START TRANSACTION", true, true},
      {"autocommit off", "SET autocommit = 0", false, false},
      {"autocommit off, client library, handler", "SET autocommit = 0", true, true},
      // No transaction open, but a new session would commit every statement.
      {"autocommit off, committed, an error", "SET autocommit = 0", false, false, true},
      {"autocommit off, committed, an error, client library", "SET autocommit = 0", true, false, true},
      {"no transaction", "", false, false},
      {"no transaction, client library, handler", "", true, true},
      // Its handle was the lost session's: raised, then prepared anew.
      {"no transaction, prepared, handler", "", false, true, false, true},
      {"no transaction, prepared, client library, handler", "", true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartTables();
    TMyConnection* killed = ToPort(settings.port);
    killed->GetOptions().SetDirect(!c.client_library);
    killed->Options().SetLocalFailover(true);
    int asked = 0;
    if (c.handler) {
      killed->SetOnConnectionLost([&](TObject*, TComponent*, TConnLostCause, int32_t, TRetryMode& mode) {
        ++asked;
        mode = rmReconnectExecute;
      });
    }
    killed->Connect();
    auto* command = MakeComponent<TMyCommand>(nullptr);
    command->SetConnection(killed);
    if (!c.begin) {
      killed->StartTransaction();
    } else if (*c.begin) {
      command->SQL().SetText(c.begin);
      command->Execute();
    }
    command->SQL().SetText("UPDATE t SET name = 'x' WHERE id = 10");
    command->Execute();
    const std::string id = SessionOf(killed);
    if (c.prepared) {
      command->SQL().SetText("UPDATE t SET name = :n WHERE id = 11");
      command->Prepare();
      command->ParamByName("n")->SetAsString("p");
      command->Execute();
      command->ParamByName("n")->SetAsString("q");
    }
    if (c.committed) {
      command->SQL().SetText("COMMIT");
      command->Execute();
      command->SQL().SetText("SELECT nope FROM t");
      EXPECT_THROW(command->Execute(), EDAError);
    }
    Kill(id);
    TMyQuery* q = QueryOn(killed, "SELECT id, name FROM t ORDER BY id");
    const bool in_transaction = !c.begin || *c.begin;
    int32_t code = 0;
    try {
      if (c.prepared) {
        command->Execute();
      } else {
        q->Open();
      }
    } catch (const EDAError& e) {
      code = e.ErrorCode();
    }
    if (c.prepared) {
      EXPECT_EQ(code, 2013);
      EXPECT_EQ(asked, 0);
      EXPECT_EQ(Rows(), "10:x,11:p");
      command->Execute();
      EXPECT_EQ(Rows(), "10:x,11:q");
    } else if (in_transaction) {
      EXPECT_EQ(code, 2013);
      EXPECT_EQ(asked, 0);
      EXPECT_FALSE(q->GetActive());
      EXPECT_EQ(Rows(), c.committed ? "10:x,11:b" : "10:a,11:b");
      EXPECT_EQ(Log(), c.committed ? "update 10 x" : "<none>");
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_EQ(asked, c.handler ? 1 : 0);
      EXPECT_EQ(q->RecordCount(), 2);
      EXPECT_EQ(Rows(), "10:x,11:b");
    }
    q->Close();
    command->Free();
  }
}

// The server may send an error with the code of a lost session (SIGNAL sets
// any): inside a transaction, with failover on, nothing is lost, over both
// APIs (the client library takes such a code for a malformed packet).
TEST_F(MyFailoverTest, AServersErrorWithALostSessionsCodeLosesNothing) {
  for (const bool client_library : {false, true}) {
    SCOPED_TRACE(client_library ? "client library" : "direct");
    StartTables();
    TMyConnection* c = ToPort(settings.port);
    c->GetOptions().SetDirect(!client_library);
    c->Options().SetLocalFailover(true);
    int asked = 0;
    c->SetOnConnectionLost([&](TObject*, TComponent*, TConnLostCause, int32_t, TRetryMode& mode) {
      ++asked;
      mode = rmReconnectExecute;
    });
    c->Connect();
    c->StartTransaction();
    c->ExecSQL("UPDATE t SET name = 'x' WHERE id = 10", {});
    int32_t code = 0;
    try {
      c->ExecSQL("SIGNAL SQLSTATE '12345' SET MYSQL_ERRNO = 2013, MESSAGE_TEXT = 'not lost'", {});
    } catch (const EDAError& e) {
      code = e.ErrorCode();
    }
    EXPECT_EQ(code, client_library ? 2027 : 2013);
    EXPECT_EQ(asked, 0);
    ASSERT_TRUE(c->GetConnected());
    EXPECT_TRUE(c->GetInTransaction());
    c->Commit();
    EXPECT_EQ(Rows(), "10:x,11:b");
  }
}

// In disconnected mode the session closes after each use, but not while
// the server holds a transaction begun in SQL: its ROLLBACK undoes its work.
TEST_F(MyFailoverTest, InDisconnectedModeATransactionBegunInSqlKeepsItsSessionToItsEnd) {
  for (const bool client_library : {false, true}) {
    SCOPED_TRACE(client_library ? "client library" : "direct");
    StartTables();
    TMyConnection* c = ToPort(settings.port);
    c->GetOptions().SetDirect(!client_library);
    c->Options().SetDisconnectedMode(true);
    auto* command = MakeComponent<TMyCommand>(nullptr);
    command->SetConnection(c);
    command->SQL().SetText("SELECT 1");
    command->Execute();
    EXPECT_FALSE(c->GetConnected());
    for (const char* sql : {"START TRANSACTION", "UPDATE t SET name = 'x' WHERE id = 10"}) {
      command->SQL().SetText(sql);
      command->Execute();
      EXPECT_TRUE(c->GetConnected());
    }
    command->SQL().SetText("ROLLBACK");
    command->Execute();
    EXPECT_FALSE(c->GetConnected());
    EXPECT_EQ(Rows(), "10:a,11:b");
    command->Free();
  }
}

enum class Transport { kTcp, kSocket, kTls, kCompressed };
enum class Hang { kSleep, kStallBefore, kStallInReply };
struct TimeOutCase {
  const char* name;
  bool client_library;
  Transport transport;
  bool prepared;
  Hang hang;
  bool command;  // a TMyCommand, else a TMyQuery
  int32_t code;
  // LocalFailover on; the statement inside a transaction begun in SQL,
  // which is never restored behind the caller's back.
  bool failover = false;
  bool in_transaction = false;
};
const TimeOutCase kTimeOutCases[] = {
    {"direct", false, Transport::kTcp, false, Hang::kSleep, false, 2013},
    {"direct, command, prepared", false, Transport::kTcp, true, Hang::kSleep, true, 2013},
    {"direct, socket", false, Transport::kSocket, false, Hang::kSleep, true, 2013},
    {"direct, stalled before the answer", false, Transport::kTcp, false, Hang::kStallBefore, false, 2013},
    {"direct, prepared, stalled in the answer", false, Transport::kTcp, true, Hang::kStallInReply, false, 2013},
    {"direct, compressed, stalled in the answer", false, Transport::kCompressed, false, Hang::kStallInReply, false,
     2013},
    {"direct, TLS, stalled in the answer", false, Transport::kTls, false, Hang::kStallInReply, true, 2013},
    {"client library", true, Transport::kTcp, false, Hang::kSleep, false, 2013},
    {"client library, command", true, Transport::kTcp, false, Hang::kSleep, true, 2013},
    {"client library, socket, prepared", true, Transport::kSocket, true, Hang::kSleep, false, 2013},
    {"client library, stalled before the answer", true, Transport::kTcp, false, Hang::kStallBefore, true, 2013},
    {"client library, prepared, stalled in the answer", true, Transport::kTcp, true, Hang::kStallInReply, false,
     2013},
    {"client library, compressed, stalled in the answer", true, Transport::kCompressed, false, Hang::kStallInReply,
     false, 2013},
    // The library words a TLS read that waited too long as a TLS failure.
    {"client library, TLS, stalled in the answer", true, Transport::kTls, false, Hang::kStallInReply, false, 2026},
    // Run again on a new session a few times at most, each run as bounded.
    {"direct, failover", false, Transport::kTcp, false, Hang::kSleep, false, 2013, true},
    {"direct, failover, in a transaction", false, Transport::kTcp, false, Hang::kSleep, false, 2013, true, true},
    {"client library, failover, in a transaction", true, Transport::kTcp, false, Hang::kSleep, true, 2013, true,
     true},
};

class MyTimeOutTest : public MyFailoverTest {
 protected:
  // Connected as the case says: through the relay, or the server's socket.
  TMyConnection* TimedConnection(Relay& relay, const TimeOutCase& c) {
    return ConnectedBy(relay, c.client_library, c.transport, c.failover);
  }
  TMyConnection* ConnectedBy(Relay& relay, bool client_library, Transport transport, bool failover) {
    TMyConnection* timed = transport == Transport::kSocket ? ToPort(settings.port) : Through(relay);
    timed->GetOptions().SetDirect(!client_library);
    if (transport == Transport::kSocket) {
      timed->GetOptions().SetProtocol(TMyProtocol::mpSocket);
      timed->SetServer(settings.socket);
    }
    if (transport == Transport::kTls) {
      timed->GetOptions().SetProtocol(TMyProtocol::mpSSL);
      timed->SSLOptions().SetCACert(settings.ssl_ca);
    }
    timed->GetOptions().SetCompress(transport == Transport::kCompressed);
    timed->Options().SetLocalFailover(failover);
    timed->Connect();
    return timed;
  }
  // Once the statement has ended on the server (killed, unless it saw its
  // client go) and its answer went out, the next statement gets its own
  // answer, or fails in words; never the old one's.
  void ExpectTheNextAnswerIsItsOwn(TMyConnection* timed, const std::string& id, const std::string& sql) {
    try {
      Exec("KILL QUERY " + id);
    } catch (const EDAError& e) {
      EXPECT_EQ(e.ErrorCode(), 1094) << e.Message();  // the session has ended already
    }
    const std::string running =
        "SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id + " AND INFO = '" + sql + "'";
    ASSERT_TRUE(ValueBecomes(running, "0"));
    TMyQuery* next = QueryOn(timed, "SELECT 42");
    try {
      next->Open();
      EXPECT_EQ(next->Fields().Fields(0)->GetAsString(), "42");
      EXPECT_EQ(next->RecordCount(), 1);
    } catch (const EDAError& e) {
      EXPECT_TRUE(e.ErrorCode() == 2006 || e.ErrorCode() == 2013) << e.ErrorCode() << " " << e.Message();
    } catch (const EDatabaseError& e) {
      // A transaction lost with the session is the caller's to end first.
      EXPECT_NE(e.Message().find("lost inside a transaction"), std::string::npos) << e.Message();
    }
  }
};

// A statement that outlasts its CommandTimeout, or a server that stops
// answering before or in the middle of a reply, ends within the time-out
// (give or take a margin) with the lost session in words, through every API,
// transport and mode, a query's or a command's. The connection afterwards
// answers the next statement with its own rows (a new session: the lost one
// is closed, never read on), never with those of the one that timed out,
// whose answer the server gave once it was killed.
TEST_F(MyTimeOutTest, AStatementPastItsTimeOutEndsInTimeAndTheNextGetsItsOwnAnswer) {
  Exec("CREATE TABLE big (id INT PRIMARY KEY, pad VARCHAR(200)) ENGINE=InnoDB");
  Exec("INSERT INTO big SELECT seq, REPEAT('x', 100) FROM seq_1_to_3000");
  for (const TimeOutCase& c : kTimeOutCases) {
    SCOPED_TRACE(c.name);
    Relay relay(settings.host, settings.port);
    TMyConnection* timed = TimedConnection(relay, c);
    const std::string id = SessionOf(timed);
    const bool sleeps = c.hang == Hang::kSleep;
    const std::string sql = sleeps ? "SELECT SLEEP(300)" : "SELECT id, pad FROM big ORDER BY id";
    TMyQuery* q = QueryOn(timed, sql);
    auto* command = MakeComponent<TMyCommand>(nullptr);
    command->SetConnection(timed);
    command->SQL().SetText(sql);
    q->SetCommandTimeout(1);
    command->SetCommandTimeout(1);
    if (c.prepared) c.command ? command->Prepare() : q->Prepare();
    if (c.in_transaction) timed->ExecSQL("START TRANSACTION", {});
    // The relay reads what TLS and compressed sessions send as bytes only.
    const bool raw = c.transport == Transport::kTls || c.transport == Transport::kCompressed;
    if (!sleeps) relay.StallOn(raw ? "" : "FROM big", c.hang == Hang::kStallInReply ? 200 : 0);

    const auto started = std::chrono::steady_clock::now();
    int32_t code = 0;
    std::string message;
    try {
      c.command ? command->Execute() : q->Open();
    } catch (const EDAError& e) {
      code = e.ErrorCode();
      message = e.Message();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, plat::testing::kHungTestLimit);
    EXPECT_EQ(code, c.code) << message;
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(relay.Stalls(), sleeps ? 0 : 1);
    // Sent once: no failover, or a transaction that a new session would not hold.
    if (sleeps && c.transport != Transport::kSocket && (c.in_transaction || !c.failover)) {
      EXPECT_EQ(relay.Count("SLEEP"), 1);
    }
    ExpectTheNextAnswerIsItsOwn(timed, id, sql);
    command->Free();
  }
}

// A session lost inside a transaction (killed from a second session, or a
// server that stops answering past the time-out) takes the transaction's
// work along: every later statement of the transaction, a command's or a
// dataset's, and its Commit fail, in words once the loss is known, until
// the caller ends the transaction; none of it reaches the server, through
// every API and transport, with and without LocalFailover. After Rollback
// (or a new StartTransaction) the connection goes on.
TEST_F(MyTimeOutTest, ATransactionWhoseSessionIsLostFailsUntilTheCallerEndsIt) {
  struct Case {
    const char* name;
    bool client_library;
    Transport transport;
    bool failover;
    bool stall;  // else the session is killed
    bool start_anew = false;  // a new StartTransaction ends the lost one, else Rollback
  };
  const Case cases[] = {
      {"direct, killed", false, Transport::kTcp, false, false},
      {"direct, killed, failover", false, Transport::kTcp, true, false, true},
      {"direct, compressed, stalled", false, Transport::kCompressed, true, true},
      {"direct, TLS, stalled", false, Transport::kTls, false, true, true},
      {"client library, killed, failover", true, Transport::kTcp, true, false},
      {"client library, TLS, stalled, failover", true, Transport::kTls, true, true},
      {"client library, compressed, killed", true, Transport::kCompressed, false, false, true},
  };
  const auto lost_in_words = [](const std::function<void()>& action) {
    try {
      action();
    } catch (const EDAError& e) {
      return "lost: " + std::to_string(e.ErrorCode());
    } catch (const EDatabaseError& e) {
      return e.Message().find("lost inside a transaction") != std::string::npos ? std::string("in words")
                                                                                : e.Message();
    }
    return std::string("no error");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartTables();
    Relay relay(settings.host, settings.port);
    TMyConnection* lost = ConnectedBy(relay, c.client_library, c.transport, c.failover);
    const std::string id = SessionOf(lost);
    auto* command = MakeComponent<TMyCommand>(nullptr);
    command->SetConnection(lost);
    command->SetCommandTimeout(1);
    const auto insert = [&](int row) {
      command->SQL().SetText("INSERT INTO t VALUES (" + std::to_string(row) + ", 'n')");
      command->Execute();
    };
    TMyQuery* q = QueryOn(lost, "SELECT id, name FROM t ORDER BY id");
    q->Open();
    lost->StartTransaction();
    insert(1);
    if (c.stall) {
      relay.StallOn(c.transport == Transport::kTcp ? "(2," : "");
    } else {
      Kill(id);
    }
    EXPECT_EQ(lost_in_words([&] { insert(2); }).substr(0, 5), "lost:");
    // The loss may show at the next statement only (a TLS time-out of the
    // client library leaves the session for dead at its next use).
    if (lost->GetConnected()) {
      EXPECT_EQ(lost_in_words([&] { insert(3); }).substr(0, 5), "lost:");
    }
    EXPECT_TRUE(lost->GetInTransaction());
    EXPECT_EQ(lost_in_words([&] { insert(4); }), "in words");
    EXPECT_EQ(lost_in_words([&] {
                q->Append();
                q->FieldByName("id")->SetAsInteger(5);
                q->Post();
              }),
              "in words");
    q->Cancel();
    EXPECT_EQ(lost_in_words([&] { lost->Commit(); }), "in words");
    EXPECT_EQ(Rows(), "10:a,11:b");
    EXPECT_EQ(Log(), "<none>");
    if (c.start_anew) {
      lost->StartTransaction();
      EXPECT_TRUE(lost->GetInTransaction());
      insert(6);
      lost->Commit();
    } else {
      lost->Rollback();
      EXPECT_FALSE(lost->GetInTransaction());
      insert(6);
    }
    EXPECT_EQ(Rows(), "6:n,10:a,11:b");
    command->Free();
  }
}

// A prepared query, command or procedure call that ended in an error (its
// statement killed, as BreakExec does, or a server error in place of its
// rows) runs right the next time, with its new values, through both APIs.
TEST_F(MyFailoverTest, APreparedStatementThatEndedInAnErrorRunsRightTheNextTime) {
  Exec("CREATE FUNCTION refuse(x INT) RETURNS INT BEGIN IF x = 1 THEN SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = "
       "'refused'; END IF; RETURN x; END");
  Exec("CREATE PROCEDURE tagged(IN t INT, IN f INT, IN tag VARCHAR(10)) SELECT SLEEP(t) AS s, refuse(f) AS f, tag");
  enum Kind { kQuery, kCommand, kProcedure };
  for (const bool client_library : {false, true}) {
    for (const Kind kind : {kQuery, kCommand, kProcedure}) {
      for (const bool killed : {true, false}) {
        SCOPED_TRACE(std::string(client_library ? "client library" : "direct") + (killed ? ", killed" : ", refused") +
                     " " + std::to_string(kind));
        TMyConnection* c = ToPort(settings.port);
        c->GetOptions().SetDirect(!client_library);
        const std::string id = SessionOf(c);
        const char* sql = kind == kCommand ? "SET @tag = CONCAT(SLEEP(:t), refuse(:f), :tag)"
                                           : "SELECT SLEEP(:t) AS s, refuse(:f) AS f, :tag AS tag";
        TMyQuery* q = QueryOn(c, sql);
        auto* command = MakeComponent<TMyCommand>(nullptr);
        auto* proc = MakeComponent<TMyStoredProc>(nullptr);
        command->SetConnection(c);
        command->SQL().SetText(sql);
        proc->SetConnection(c);
        proc->SetStoredProcName("tagged");
        const auto run = [&](int t, int f, const std::string& tag) {
          TDAParams& params = kind == kQuery ? q->Params() : kind == kCommand ? command->Params() : proc->Params();
          params.ParamByName("t")->SetAsInteger(t);
          params.ParamByName("f")->SetAsInteger(f);
          params.ParamByName("tag")->SetAsString(tag);
          if (kind == kCommand) {
            command->Execute();
            return Value("SELECT 1") == "1" ? std::string("ran") : std::string();
          }
          TCustomMyDataSet* d = kind == kQuery ? static_cast<TCustomMyDataSet*>(q) : proc;
          d->Close();
          d->Open();
          return std::to_string(d->RecordCount()) + ":" + d->FieldByName("tag")->GetAsString();
        };
        kind == kQuery ? q->Prepare() : kind == kCommand ? command->Prepare() : proc->Prepare();
        EXPECT_EQ(run(0, 0, "a"), kind == kCommand ? "ran" : "1:a");
        std::thread killer;
        if (killed) {
          killer = std::thread([&] {
            EXPECT_TRUE(plat::testing::Eventually([&] {
              return Value("SELECT COUNT(*) FROM information_schema.PROCESSLIST WHERE ID = " + id +
                           " AND STATE = 'User sleep'") == "1";
            }));
            Exec("KILL QUERY " + id);
          });
        }
        int32_t code = 0;
        try {
          run(killed ? 60 : 0, killed ? 0 : 1, "x");
        } catch (const EDAError& e) {
          code = e.ErrorCode();
        }
        if (killer.joinable()) killer.join();
        EXPECT_EQ(code, killed ? 1317 : 1644);
        EXPECT_EQ(run(0, 0, "b"), kind == kCommand ? "ran" : "1:b");
        EXPECT_EQ(run(0, 0, "c"), kind == kCommand ? "ran" : "1:c");
        command->Free();
        proc->Free();
      }
    }
    // A placeholder given no value: the server's refusal, in its words.
    TMyConnection* plain = ToPort(settings.port);
    plain->GetOptions().SetDirect(!client_library);
    TMyQuery* unbound = QueryOn(plain, "SELECT ? FROM DUAL");
    unbound->SetParamCheck(false);
    unbound->Prepare();
    int32_t code = 0;
    try {
      unbound->Open();
    } catch (const EDAError& e) {
      code = e.ErrorCode();
      EXPECT_NE(e.Message().find("Incorrect arguments to mysqld_stmt_execute"), std::string::npos) << e.Message();
      EXPECT_EQ(e.Message().find(".cpp"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(code, 1210);
  }
}

// A prepared procedure call whose later result fails in place of its rows
// gives the server's error, once its first result was read, and the
// session goes on, through both APIs and every transport; the call runs
// again alike.
TEST_F(MyTimeOutTest, APreparedCallWhoseLaterResultFailsGivesTheServersErrorAndTheSessionGoesOn) {
  Exec("CREATE PROCEDURE p2r() BEGIN SELECT 1 AS one; SELECT (SELECT 1 UNION SELECT 2) AS two; END");
  for (const bool client_library : {false, true}) {
    for (const Transport transport : {Transport::kTcp, Transport::kCompressed, Transport::kTls}) {
      SCOPED_TRACE(std::string(client_library ? "client library" : "direct") + " " +
                   std::to_string(static_cast<int>(transport)));
      Relay relay(settings.host, settings.port);
      TMyConnection* c = ConnectedBy(relay, client_library, transport, false);
      TMyQuery* q = QueryOn(c, "CALL p2r()");
      auto* proc = MakeComponent<TMyStoredProc>(nullptr);
      proc->SetConnection(c);
      proc->SetStoredProcName("p2r");
      q->Prepare();
      proc->Prepare();
      for (TCustomMyDataSet* d : {static_cast<TCustomMyDataSet*>(q), static_cast<TCustomMyDataSet*>(proc), 
                                  static_cast<TCustomMyDataSet*>(q)}) {
        d->Open();
        EXPECT_EQ(d->Fields().Fields(0)->GetAsString(), "1");
        int32_t code = 0;
        try {
          d->Close();
        } catch (const EDAError& e) {
          code = e.ErrorCode();
        }
        EXPECT_EQ(code, 1242);
        EXPECT_FALSE(d->GetActive());
        TMyQuery* next = QueryOn(c, "SELECT 42");
        next->Open();
        EXPECT_EQ(next->Fields().Fields(0)->GetAsString(), "42");
        next->Close();
      }
      proc->Free();
    }
  }
}

// A server that stops taking a statement's bytes (a large value on its
// way) ends it within its time-out, as one that stops answering does:
// through both APIs and every transport, prepared or not, the session is
// lost and said so, and nothing is stored.
TEST_F(MyTimeOutTest, AStatementWhoseBytesTheServerStopsTakingEndsInTime) {
  Exec("CREATE TABLE blobs (b LONGBLOB)");
  // More than the sockets between hold, of bytes that do not compress.
  std::string big(24u << 20, '\0');
  uint64_t seed = 88172645463325252u;
  for (char& c : big) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    c = static_cast<char>(seed);
  }
  struct Case {
    bool client_library;
    Transport transport;
    bool prepared;
  };
  const Case cases[] = {{false, Transport::kTcp, false},       {false, Transport::kTcp, true},
                        {false, Transport::kCompressed, false}, {false, Transport::kTls, true},
                        {true, Transport::kTcp, true},          {true, Transport::kCompressed, false},
                        {true, Transport::kTls, false},         {true, Transport::kTls, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.client_library ? "client library " : "direct ") +
                 std::to_string(static_cast<int>(c.transport)) + (c.prepared ? ", prepared" : ""));
    Relay relay(settings.host, settings.port);
    TMyConnection* connection = ConnectedBy(relay, c.client_library, c.transport, false);
    auto* command = MakeComponent<TMyCommand>(nullptr);
    command->SetConnection(connection);
    command->SQL().SetText("INSERT INTO blobs VALUES (:b)");
    command->SetCommandTimeout(1);
    command->ParamByName("b")->SetAsBlob(big);
    if (c.prepared) command->Prepare();
    relay.StopTakingAfter(1u << 20);
    const auto started = std::chrono::steady_clock::now();
    int32_t code = 0;
    try {
      command->Execute();
    } catch (const EDAError& e) {
      code = e.ErrorCode();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, plat::testing::kHungTestLimit);
    EXPECT_TRUE(code == 2013 || code == 2006) << code;
    EXPECT_EQ(relay.Stalls(), 1);
    command->Free();
  }
  EXPECT_EQ(Value("SELECT COUNT(*) FROM blobs"), "0");
}

}  // namespace
}  // namespace dac
