// The MySQL SQL monitor against the private test server: the final texts it
// reports for traced runs, and every event of eight threads, each on its own
// connection, reaching every output once under the component that caused it.
// Its own target, which the ThreadSanitizer tree builds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "dac/core/da_param.h"
#include "dac/core/trace/sql_monitor_client.h"
#include "dac/core/trace/tracedesk_client.h"
#include "dac/framework/data/fields/field.h"
#include "dac/mysql/components/my_command_component.h"
#include "dac/mysql/components/my_connection_component.h"
#include "dac/mysql/components/my_dataset.h"
#include "dac/mysql/components/my_sql_monitor.h"
#include "platform/files/files.h"
#include "platform/files/settings_store.h"
#include "tests/dac/mysql/client/api_test_support.h"
#include "tests/support/eventually.h"
#include "tests/support/test_folder.h"
#include "tests/support/test_thread.h"

namespace dac {
namespace {

TMyConnection* MakeConnection(const testing::ServerSettings& s, const std::string& name) {
  auto* c = MakeComponent<TMyConnection>(nullptr);
  c->SetName(name);
  c->SetLoginPrompt(false);
  c->SetServer(s.host);
  c->SetPort(s.port);
  c->SetUsername(s.user);
  c->SetPassword(s.password);
  c->SetDatabase(s.database);
  return c;
}

TMyCommand* MakeCommand(TMyConnection* c, const std::string& name, const std::string& sql) {
  auto* command = MakeComponent<TMyCommand>(nullptr);
  command->SetName(name);
  command->SetConnection(c);
  command->SQL().SetText(sql);
  return command;
}

TEST(MySQLMonitorTest, TheMonitorSeesTheFinalTextOfEachTracedRun) {
  REQUIRE_TEST_SERVER(s);
  TMyConnection* c = MakeConnection(s, "");
  c->Connect();
  c->ExecSQL("CREATE TEMPORARY TABLE cmd_t (id INT AUTO_INCREMENT PRIMARY KEY, a INT, b VARCHAR(20))", {});
  auto* monitor = MakeComponent<TCustomMySQLMonitor>(nullptr);
  ASSERT_EQ(TCustomMySQLMonitor::ClassInfo().ClassName(), "TCustomMySQLMonitor");
  const TDASQLMonitorClass& monitor_class = SQLMonitorClassOf<TCustomMySQLMonitor>();
  EXPECT_EQ(monitor_class.GetMonitor(), monitor);
  EXPECT_EQ(monitor_class.GetCaption(), "Halvex");
  std::vector<std::pair<TObject*, std::string>> native;
  monitor->SetOnSQL([&](TObject* sender, const std::string& text, TDATraceFlag flag) {
    if (flag == tfMisc) native.emplace_back(sender, text);
  });

  TMyCommand* insert = MakeCommand(c, "", "INSERT INTO cmd_t (a, b) VALUES (:a, :b)");
  insert->ParamByName("a")->SetAsInteger(5);
  insert->ParamByName("b")->SetAsString("it's");
  insert->Execute();
  ASSERT_EQ(native.size(), 1u);
  EXPECT_EQ(native[0].first, insert);
  EXPECT_EQ(native[0].second, "INSERT INTO cmd_t (a, b) VALUES (5, 'it''s')");

  monitor->SetTraceFlags(monitor->GetTraceFlags() - TDATraceFlags{tfQExecute});
  insert->Execute();
  EXPECT_EQ(native.size(), 1u);

  // The first monitor is the class's monitor; once it goes there is none.
  auto* second = MakeComponent<TCustomMySQLMonitor>(nullptr);
  EXPECT_EQ(monitor_class.GetMonitor(), monitor);
  monitor->SetTraceFlags(TCustomDASQLMonitor::kDefaultTraceFlags);
  insert->Execute();
  EXPECT_EQ(native.size(), 2u);
  monitor->Free();
  EXPECT_EQ(monitor_class.GetMonitor(), nullptr);
  insert->Execute();
  EXPECT_EQ(native.size(), 2u);
  second->Free();
  insert->Free();
  c->Free();
}

// Outputs that keep no lock of their own: the monitor hands them one event
// at a time. The Tracedesk object numbers before events, as the application
// does, and the after events must bring each number back once.
class CountingSQLMonitorClient : public ISQLMonitorClient {
 public:
  explicit CountingSQLMonitorClient(int* statements) : statements_(statements) {}
  void Register(const std::string&, TSignal) override {}
  void AddStatement(const std::string&) override { ++*statements_; }

 private:
  int* statements_;
};

class NumberingTracedesk : public ITracedesk {
 public:
  std::string Version() override { return "3.1"; }
  void SetCaption(const std::string&) override {}
  void Event(TMonitorMessage& message, const std::optional<std::string>&) override { Record(message, ""); }
  void SQLEvent(TMonitorMessage& message, const std::string& sql, std::span<const TSQLParam>, int32_t) override {
    Record(message, sql);
  }
  // (id, component name, statement) of before and of after events.
  std::vector<std::tuple<int32_t, std::string, std::string>> before, after;

 private:
  void Record(TMonitorMessage& message, const std::string& sql) {
    if (message.TracePoint == tpBeforeEvent) message.MessageID = ++last_id_;
    (message.TracePoint == tpBeforeEvent ? before : after).emplace_back(message.MessageID, message.ComponentName, sql);
  }
  int32_t last_id_ = 0;
};

struct Event {
  TObject* sender;
  std::string text;
  TDATraceFlag flag;
  auto operator<=>(const Event&) const = default;
};

// The events of a sorted list missing from another, at most ten, one a line.
std::string Unmatched(const std::vector<Event>& from, const std::vector<Event>& in) {
  std::vector<Event> missing;
  std::set_difference(from.begin(), from.end(), in.begin(), in.end(), std::back_inserter(missing));
  std::string text;
  for (size_t i = 0; i < missing.size() && i < 10; ++i) {
    const auto* component = dynamic_cast<const TComponent*>(missing[i].sender);
    text += (component ? component->Name() : "none") + " " + std::to_string(missing[i].flag) + " " + missing[i].text +
            "\n";
  }
  return text;
}

constexpr int kRuns = 50;

// One thread's connection (pooled or not), query and command, each run
// carrying the thread's name in its parameters.
struct Worker {
  TMyConnection* connection = nullptr;
  TMyQuery* query = nullptr;
  TMyCommand* command = nullptr;

  void Run(const testing::ServerSettings& s, int t) {
    const std::string who = "thread-" + std::to_string(t);
    connection = MakeConnection(s, "Conn" + std::to_string(t));
    connection->SetPooling(t % 2 == 1);
    query = MakeComponent<TMyQuery>(nullptr);
    query->SetName("Query" + std::to_string(t));
    query->SetConnection(connection);
    query->SQL().SetText("SELECT :n AS n, :who AS who");
    command = MakeCommand(connection, "Command" + std::to_string(t),
                          "INSERT INTO monitor_threads (who, n) VALUES (:who, :n)");
    connection->Connect();
    for (int n = 0; n < kRuns; ++n) {
      query->ParamByName("n")->SetAsInteger(n);
      query->ParamByName("who")->SetAsString(who);
      query->Open();
      EXPECT_EQ(query->FieldByName("who")->GetAsString(), who);
      query->Close();
      command->ParamByName("who")->SetAsString(who);
      command->ParamByName("n")->SetAsInteger(n);
      command->Execute();
    }
    connection->Disconnect();
  }
  // The handler's events of the thread's runs.
  void Expect(std::vector<Event>& expected, const std::string& login, int t) const {
    const std::string who = "'thread-" + std::to_string(t) + "'";
    expected.push_back({connection, "Connect: " + login, tfConnect});
    expected.push_back({connection, "Disconnect: " + login, tfConnect});
    for (int n = 0; n < kRuns; ++n) {
      // Parameters in the order of the text, with no direction until one is given.
      const std::string number = ":n(Integer)=" + std::to_string(n), text = ":who(String[8])=" + who;
      expected.push_back({query, "SELECT :n AS n, :who AS who\r\n" + number + " \r\n" + text, tfQExecute});
      expected.push_back({query, "SELECT " + std::to_string(n) + " AS n, " + who + " AS who", tfMisc});
      expected.push_back(
          {command, "INSERT INTO monitor_threads (who, n) VALUES (:who, :n)\r\n" + text + " \r\n" + number,
           tfQExecute});
      expected.push_back(
          {command, "INSERT INTO monitor_threads (who, n) VALUES (" + who + ", " + std::to_string(n) + ")", tfMisc});
    }
  }
  // What Run made, also when it stopped half way.
  void Free() {
    if (command) command->Free();
    if (query) query->Free();
    if (connection) connection->Free();
  }
};

TEST(MySQLMonitorTest, EightThreadsEachGetTheirOwnEventsOnceOnEveryOutput) {
  REQUIRE_TEST_SERVER(s);
  constexpr int kThreads = 8;
  TMyConnection* setup = MakeConnection(s, "Setup");
  setup->ExecSQL("CREATE OR REPLACE TABLE monitor_threads (who VARCHAR(20), n INT)", {});

  // Every output attached: the Tracedesk object (registered for this test
  // alone), the development environment's monitor and the handler.
  plat::testing::TestFolder folder;
  plat::testing::ScopedEnv config("XDG_CONFIG_HOME", folder.path() + "/config");
  plat::WriteFileAtomic(folder.path() + "/tracedesk.so", "");
  plat::WriteSettingString(std::string("Classes\\CLSID\\") + Class_Tracedesk + "\\InprocServer32", "@",
                           folder.path() + "/tracedesk.so");
  auto tracedesk = std::make_shared<NumberingTracedesk>();
  const TTracedeskCreator previous_creator =
      SetTracedeskCreator([&](const std::string&, const std::string&) { return tracedesk; });
  int statements = 0;
  const TSQLMonitorClientFactory previous_factory =
      SetSQLMonitorClientFactory([&] { return std::make_unique<CountingSQLMonitorClient>(&statements); });
  auto* monitor = MakeComponent<TCustomMySQLMonitor>(nullptr);
  std::vector<Event> events;  // the handler takes no lock: the monitor serialises
  monitor->SetOnSQL([&](TObject* sender, const std::string& text, TDATraceFlag flag) {
    events.push_back({sender, text, flag});
  });

  std::vector<Worker> workers(kThreads);
  std::atomic<int> running = kThreads;
  std::vector<plat::testing::TestThread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      const struct Ended {
        std::atomic<int>& running;
        ~Ended() { --running; }
      } ended{running};
      workers[t].Run(s, t);
    });
  }
  // Settings changed while the threads report: a flag no event here uses.
  bool blob = true;
  EXPECT_TRUE(plat::testing::Eventually(
      [&] {
        monitor->SetTraceFlags(blob ? monitor->GetTraceFlags() | TDATraceFlags{tfBlob}
                                    : monitor->GetTraceFlags() - TDATraceFlags{tfBlob});
        blob = !blob;
        return running == 0;
      },
      plat::testing::kHungTestLimit, std::chrono::milliseconds(0)))
      << running << " threads still running";
  for (plat::testing::TestThread& thread : threads) thread.Join();

  std::vector<Event> expected;
  for (int t = 0; t < kThreads; ++t) workers[t].Expect(expected, s.user + "@" + s.host, t);
  std::sort(events.begin(), events.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(Unmatched(events, expected), "");
  EXPECT_EQ(Unmatched(expected, events), "");
  // Each before event once, and each after event with its number: two a run
  // and a connect each; the development environment's monitor gets the
  // runs' statements and parameters and the connects.
  const int runs = 2 * kRuns * kThreads;
  std::sort(tracedesk->before.begin(), tracedesk->before.end());
  std::sort(tracedesk->after.begin(), tracedesk->after.end());
  EXPECT_EQ(tracedesk->before.size(), static_cast<size_t>(runs + 2 * kThreads));
  EXPECT_TRUE(tracedesk->before == tracedesk->after);
  EXPECT_EQ(statements, 2 * runs + 2 * kThreads);
  // The server has each thread's rows once.
  EXPECT_EQ(testing::ApiQuery(setup->IConnection()->GetAPI(), setup->IConnection()->GetHandle(),
                              "SELECT COUNT(*), COUNT(DISTINCT who, n) FROM monitor_threads"),
            (testing::Rows{{std::to_string(kThreads * kRuns), std::to_string(kThreads * kRuns)}}));
  setup->ExecSQL("DROP TABLE monitor_threads", {});

  monitor->Free();
  for (Worker& worker : workers) worker.Free();
  setup->Free();
  SetTracedeskCreator(previous_creator);
  SetSQLMonitorClientFactory(previous_factory);
}

}  // namespace
}  // namespace dac
