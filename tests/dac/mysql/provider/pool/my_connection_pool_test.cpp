// MySQL connection pools: the settings that tell pools apart, and pooled
// sessions of the private test server (scripts/with-mariadb) reused, checked,
// closed by validation, refused, shared by many threads, and killed under them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "dac/mysql/client/api/mysql_api_client.h"
#include "dac/mysql/client/transport/io_handler.h"
#include "dac/mysql/provider/my_error.h"
#include "dac/store/runtime/host_hooks.h"
#include "tests/dac/mysql/pool_test_support.h"
#include "tests/support/test_thread.h"

namespace dac {
namespace {

using testing::My;
using testing::MyQuery;
using testing::SessionId;

// Connect hands back no object. Only this handler's address is used, as a transport that base does
// not have.
class NoTransport : public TMyIOHandler {
 public:
  TObject* Connect(const std::string&, int, const std::string&, const std::string&, const std::string&) override {
    return nullptr;
  }
};

// Each row names one setting, the change made to a copy of base, and whether Equals should still
// hold without TLS and under mpSSL. Only the four TLS cipher and file rows are expected to be
// ignored, and only when the protocol is not mpSSL.
TEST(MyConnectionParameters, EverySettingThatReachesTheConnectionTellsPoolsApart) {
  TMyConnectionParameters base;
  base.Database = "quiz";
  base.Username = "quizzer";
  base.Server = "db.example";
  base.Charset = "latin1";
  NoTransport transport;
  using Change = std::function<void(TMyConnectionParameters&)>;
  // A change, and whether pools stay shared without TLS and under TLS.
  const std::vector<std::tuple<const char*, Change, bool, bool>> cases = {
      {"database case", [](auto& p) { p.Database = "QUIZ"; }, false, false},
      {"user name case", [](auto& p) { p.Username = "Quizzer"; }, false, false},
      {"server case", [](auto& p) { p.Server = "DB.example"; }, false, false},
      {"TLS cipher", [](auto& p) { p.SSLCipher = "AES"; }, true, false},
      {"TLS CA", [](auto& p) { p.SSLCA = "ca.pem"; }, true, false},
      {"TLS key", [](auto& p) { p.SSLKey = "key.pem"; }, true, false},
      {"TLS certificate", [](auto& p) { p.SSLCert = "cert.pem"; }, true, false},
      {"database", [](auto& p) { p.Database = "quiz2"; }, false, false},
      {"password case", [](auto& p) { p.Password = "X"; }, false, false},
      {"port", [](auto& p) { p.Port = 3307; }, false, false},
      {"transport", [&](auto& p) { p.IOHandler = &transport; }, false, false},
      {"timeout", [](auto& p) { p.ConnectionTimeout = 16; }, false, false},
      {"isolation", [](auto& p) { p.IsolationLevel = TMyIsolationLevel::ilSerializable; }, false, false},
      {"compress", [](auto& p) { p.Compress = true; }, false, false},
      {"unicode", [](auto& p) { p.UseUnicode = true; }, false, false},
      {"charset case", [](auto& p) { p.Charset = "LATIN1"; }, false, false},
      {"protocol", [](auto& p) { p.Protocol = TMyProtocol::mpTCP; }, false, false},
      {"embedded", [](auto& p) { p.Embedded = true; }, false, false},
      {"embedded parameters", [](auto& p) { p.EmbeddedParams = "--datadir=/srv/quiz"; }, false, false},
      {"numeric type", [](auto& p) { p.NumericType = ntBCD; }, false, false},
      {"client library", [](auto& p) { p.Direct = false; }, false, false},
  };
  // Both passes reuse the same table while base's protocol flips, so the protocol row changes
  // mpDefault to mpTCP in the first pass and mpSSL to mpTCP in the second.
  for (const bool tls : {false, true}) {
    base.Protocol = tls ? TMyProtocol::mpSSL : TMyProtocol::mpDefault;
    for (const auto& [name, change, shared, shared_under_tls] : cases) {
      TMyConnectionParameters changed;
      // A fresh copy is made for every row. Equals is checked right after Assign so that any
      // difference found after the change comes from that one setting alone.
      changed.Assign(&base);
      EXPECT_TRUE(base.Equals(&changed)) << name;
      change(changed);
      EXPECT_EQ(base.Equals(&changed), tls ? shared_under_tls : shared) << name << (tls ? " under TLS" : "");
    }
  }
  // A TDKConnectionParameters assigned from the MySQL set, which still carries mpSSL from the last
  // pass, must compare equal to it.
  TDKConnectionParameters plain;
  plain.Assign(&base);
  EXPECT_TRUE(base.Equals(&plain));
}

class MyConnectionPoolTest : public ::testing::Test {
 protected:
  // A caller waits for a free slot as long as it takes: eight threads on
  // three sessions of a busy server can wait long.
  MyConnectionPoolTest() { manager_.SetSlotWait(static_cast<uint32_t>(plat::testing::kHungTestLimit.count())); }
  TMyConnectionPoolManager manager_;  // no validation thread: passes run by hand
};

TEST_F(MyConnectionPoolTest, EqualParametersReuseTheSessionAndOthersGetOneWithTheirSettings) {
  REQUIRE_TEST_SERVER(s);
  const TMyConnectionParameters p = testing::PoolParameters(s);
  TDKConnection* first = manager_.InternalGetConnection(p);
  first->ReturnToPool();
  TMyConnectionParameters same = p;
  // The same pointer comes back, not merely equal settings: the connection returned just above is
  // the one handed out again.
  EXPECT_EQ(manager_.InternalGetConnection(same), first);
  first->ReturnToPool();

  TMyConnectionParameters other = p;
  other.Charset = "latin1";
  other.Compress = true;
  other.ConnectionTimeout = 9;
  other.IsolationLevel = TMyIsolationLevel::ilRepeatableRead;
  other.NumericType = ntFmtBCD;
  other.Protocol = TMyProtocol::mpTCP;
  other.Direct = false;
  TDKConnection* made = manager_.InternalGetConnection(other);
  // Different server session ids show that the changed settings did not reuse the first session.
  EXPECT_NE(SessionId(made), SessionId(first));
  // The charset reaches the server as the client character set, and the database from
  // PoolParameters is kept.
  EXPECT_EQ(MyQuery(made, "SELECT @@character_set_client, DATABASE()"), (testing::Rows{{"latin1", s.database}}));
  EXPECT_EQ(MyQuery(made, "SHOW SESSION STATUS LIKE 'Compression'"), (testing::Rows{{"Compression", "ON"}}));
  TMySQLConnection& my = My(made);
  // Settings the server cannot report are read back from the connection object itself.
  EXPECT_EQ(std::tuple(my.GetConnectionTimeout(), my.GetIsolationLevel(), my.GetNumericType(), my.GetProtocol()),
            std::tuple(9, TMyIsolationLevel::ilRepeatableRead, ntFmtBCD, TMyProtocol::mpTCP));
  // With Direct off, the connection uses the API object that MyAPIClient returns.
  EXPECT_EQ(&my.GetAPI(), &MyAPIClient());
  made->ReturnToPool();
  // Each distinct parameter set gets its own pool, so two takes with two sets leave exactly two
  // pools.
  EXPECT_EQ(manager_.Pools().size(), 2u);
}

TEST_F(MyConnectionPoolTest, ASessionTheServerEndedIsNotHandedOutAgain) {
  REQUIRE_TEST_SERVER(s);
  testing::SessionWatcher watcher(s);
  // Checked at every take; or, unchecked, after the pool was invalidated.
  for (const bool validate : {true, false}) {
    TMyConnectionParameters p = testing::PoolParameters(s);
    p.Validate = validate;
    TDKConnection* first = manager_.InternalGetConnection(p);
    const uint32_t id = SessionId(first);
    first->ReturnToPool();
    // The session is killed while it sits idle in the pool. Only a check at the next take, or the
    // invalidation below, can notice that it is dead.
    watcher.Kill(id);
    // Without Validate there is no check at take time. Invalidate on the last pool in the
    // manager's list is what keeps the dead session from being handed out.
    if (!validate) manager_.Pools().back()->Invalidate();
    TDKConnection* next = manager_.InternalGetConnection(p);
    EXPECT_NE(SessionId(next), id);
    // The replacement must be a live server session, not just one with a different id.
    EXPECT_TRUE(watcher.Alive(SessionId(next)));
    next->ReturnToPool();
  }
}

TEST_F(MyConnectionPoolTest, ValidationClosesSessionsLeftIdleForEightPassesAndDropsTheEmptyPool) {
  REQUIRE_TEST_SERVER(s);
  testing::SessionWatcher watcher(s);
  TDKConnection* connection = manager_.InternalGetConnection(testing::PoolParameters(s));
  const uint32_t id = SessionId(connection);
  connection->ReturnToPool();
  // Eight passes over the idle session leave it open. The ninth pass closes it and removes the
  // pool, which then holds nothing.
  for (int pass = 0; pass < 8; ++pass) manager_.Validate();
  EXPECT_TRUE(watcher.Alive(id));
  manager_.Validate();
  EXPECT_TRUE(watcher.Ends(id));
  EXPECT_TRUE(manager_.Pools().empty());
}

TEST_F(MyConnectionPoolTest, AFailedConnectKeepsNoSlotAndRaisesTheServersError) {
  REQUIRE_TEST_SERVER(s);
  // The wait hooks count starts minus stops. A take that starts waiting must also stop, even when
  // its connect throws.
  int waiting = 0;
  StartWaitProc = [&] { ++waiting; };
  StopWaitProc = [&] { --waiting; };
  TMyConnectionParameters p = testing::PoolParameters(s);
  p.Password = "wrong";
  // One slot and two attempts: if the first failed connect kept its slot, the second would wait
  // for it instead of reaching the server.
  p.MaxPoolSize = 1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    try {
      manager_.InternalGetConnection(p);
      ADD_FAILURE() << "connected with a wrong password";
    } catch (const EMyError& e) {
      // Each attempt must raise EMyError carrying the server's code 1045.
      EXPECT_EQ(e.ErrorCode(), 1045);
    }
  }
  // The hooks capture waiting by reference, so they are cleared before it goes out of scope.
  StartWaitProc = StopWaitProc = nullptr;
  EXPECT_EQ(waiting, 0);
  ASSERT_EQ(manager_.Pools().size(), 1u);
  // The pool itself stays, with no connections counted in it.
  EXPECT_EQ(manager_.Pools().front()->GetTotalConnectionsCount(), 0);
}

TEST_F(MyConnectionPoolTest, ThreadsNeverShareASessionNorHoldMoreThanTheMaximum) {
  REQUIRE_TEST_SERVER(s);
  TMyConnectionParameters p = testing::PoolParameters(s);
  // Three slots for eight threads, so most takes must wait for a return. With Validate on, each
  // take checks its session.
  p.MaxPoolSize = 3;
  p.Validate = true;
  manager_.SetValidatePeriod(5);
  manager_.Init();
  std::mutex lock;
  std::set<TDKConnection*> out;
  size_t most_out = 0;
  std::vector<plat::testing::TestThread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 100; ++i) {
        TDKConnection* connection = manager_.InternalGetConnection(p);
        {
          std::lock_guard<std::mutex> guard(lock);
          // insert fails when the pointer is already in the set, meaning another thread holds the
          // same connection.
          EXPECT_TRUE(out.insert(connection).second) << "handed out twice";
          // most_out records the peak number held at once; it is checked against MaxPoolSize after
          // the join.
          most_out = std::max(most_out, out.size());
        }
        // The query runs outside the lock while other threads take and return connections.
        EXPECT_EQ(MyQuery(connection, "SELECT CONNECTION_ID()"),
                  (testing::Rows{{std::to_string(SessionId(connection))}}));
        {
          // The connection leaves the set before ReturnToPool. Once it is returned, another thread
          // may take the same pointer at once, and finding it still in the set would read as a
          // double hand-out.
          std::lock_guard<std::mutex> guard(lock);
          out.erase(connection);
        }
        connection->ReturnToPool();
      }
    });
  }
  for (plat::testing::TestThread& thread : threads) thread.Join();
  // With MaxPoolSize 3, no more than three connections may be out at any moment.
  EXPECT_LE(most_out, 3u);
}

// Eight threads take pooled sessions and ask each for its id while a
// second session kills every session they took, as fast as it can: each
// answer is the session's own or a lost session in words.
void KillingUnderThreads(const testing::ServerSettings& s, const TMyConnectionParameters& p,
                         TMyConnectionPoolManager& manager) {
  std::mutex lock;
  std::set<uint32_t> used;
  // The codes that lost accepts are the only failures a killed session may report; any other code
  // fails the test.
  const auto lost = [](uint32_t code) { return code == 1927 || code == 2006 || code == 2013; };
  const auto ask = [&](TDKConnection* connection) {
    TMySQLAPI& api = My(connection).GetAPI();
    // The API and handle are read straight from the MySQL connection, so the query goes through
    // mysql_real_query and its error stays readable through mysql_errno.
    const PMySqlCon con = My(connection).GetHandle();
    const uint32_t id = SessionId(connection);
    {
      std::lock_guard<std::mutex> guard(lock);
      // The id is published before the query runs, so the killer may end the session while the
      // query is in flight.
      used.insert(id);
    }
    const std::string sql = "SELECT CONNECTION_ID()";
    testing::Rows rows;
    // Rows are fetched only when the query was sent without error. mysql_errno is read either way
    // and is 0 after a full success.
    if (api.mysql_real_query(con, sql, static_cast<uint32_t>(sql.size())) == 0) rows = testing::FetchAll(api, con);
    const uint32_t code = api.mysql_errno(con);
    EXPECT_TRUE(code == 0 || lost(code)) << code << " " << api.mysql_error(con);
    if (code == 0) {
      // An answer that did arrive must be this session's own id, never another session's.
      EXPECT_EQ(rows, (testing::Rows{{std::to_string(id)}}));
    }
  };
  std::atomic<bool> killing = true;
  plat::testing::TestThread killer([&] {
    // The killer's connection is opened directly, not from the pool, so its id never enters used
    // and it never kills itself.
    TMySQLConnection watcher;
    watcher.SetServer(s.host);
    watcher.SetPort(s.port);
    watcher.SetUsername(s.user);
    watcher.SetPassword(s.password);
    watcher.Connect("");
    while (killing) {
      std::set<uint32_t> ids;
      {
        std::lock_guard<std::mutex> guard(lock);
        // The swap takes every id recorded so far and leaves used empty for the takers, which
        // keeps the lock short while the kills run.
        ids.swap(used);
      }
      for (const uint32_t id : ids) {
        const std::string kill = "KILL CONNECTION " + std::to_string(id);
        // The result is ignored, because a session may already have ended or been killed in an
        // earlier round.
        watcher.GetAPI().mysql_real_query(watcher.GetHandle(), kill, static_cast<uint32_t>(kill.size()));
      }
    }
  });
  std::vector<plat::testing::TestThread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 50; ++i) {
        try {
          // The take itself may fail with a lost-session code when the pool meets a killed session
          // while connecting or checking it.
          TDKConnection* connection = manager.InternalGetConnection(p);
          ask(connection);
          connection->ReturnToPool();
        } catch (const EMyError& e) {
          EXPECT_TRUE(lost(static_cast<uint32_t>(e.ErrorCode()))) << e.ErrorCode() << " " << e.Message();
        }
      }
    });
  }
  for (plat::testing::TestThread& thread : threads) thread.Join();
  // This is set only after the joins, so every take by every thread happened while kills were
  // running.
  killing = false;
}

// Sessions killed under threads that use the pool, over both APIs: no
// thread hangs or dies, each answer is the session's own or the loss in
// words, and once the killing stops every take gives a live session.
TEST_F(MyConnectionPoolTest, SessionsKilledUnderTheThreadsAreLostInWordsAndReplaced) {
  REQUIRE_TEST_SERVER(s);
  // The same scenario runs once over the direct API and once over the client library.
  for (const bool direct : {true, false}) {
    SCOPED_TRACE(direct ? "direct" : "client library");
    TMyConnectionParameters p = testing::PoolParameters(s);
    // Four slots for eight threads, with Validate on so that each take checks its session.
    p.MaxPoolSize = 4;
    p.Validate = true;
    p.Direct = direct;
    KillingUnderThreads(s, p, manager_);
    // After the killing stops, eight takes in a row must each get a live session that answers with
    // its own id, whatever dead sessions the pool still held.
    for (int i = 0; i < 8; ++i) {
      TDKConnection* connection = manager_.InternalGetConnection(p);
      EXPECT_EQ(MyQuery(connection, "SELECT CONNECTION_ID()"), (testing::Rows{{std::to_string(SessionId(connection))}}));
      connection->ReturnToPool();
    }
  }
}

}  // namespace
}  // namespace dac
