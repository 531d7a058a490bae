/*
 * Checks how the SQL monitor class routes trace calls from queries and connections to three
 * outputs: the monitor's OnSQL handler, an SQL monitor client and a tracedesk object. The fixture
 * swaps the client factory and the tracedesk creator for recording fakes that write into shared
 * logs, and restores the old hooks when it is destroyed. Each test calls the routines of
 * TestMonitor's class object through Class() and then inspects what each output received. The
 * monitor's trace flags and options decide which events pass, and a settings entry decides whether
 * a tracedesk can be created. Other tests check component ids and names, which are built from
 * addresses and the component's connection.
 */
#include "dac/core/trace/sql_monitor.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dac/core/server/da_errors.h"
#include "dac/core/trace/sql_monitor_client.h"
#include "dac/core/trace/tracedesk_client.h"
#include "dac/framework/data/params/params.h"
#include "dac/store/runtime/buffer_routines.h"
#include "dac/store/runtime/host_hooks.h"
#include "platform/files/files.h"
#include "platform/files/settings_store.h"
#include "platform/time/date_time.h"
#include "tests/dac/core/support/traced_components.h"
#include "tests/dac/framework/error_text.h"
#include "tests/support/test_folder.h"

namespace dac::test {
namespace {

// A provider's monitor: the class's current monitor is the first one made.
class TestMonitor : public TCustomDASQLMonitor {
  DAC_DECLARE_CLASS();

 public:
  // The first TestMonitor built becomes current and stays so until it is destroyed, so a second
  // monitor, such as the one read with a form, leaves the current one in place.
  explicit TestMonitor(TComponent* owner) : TCustomDASQLMonitor(owner) {
    if (!current) current = this;
  }
  // GetMonitor returns this, so with no TestMonitor alive the class reports no monitor.
  static inline TestMonitor* current = nullptr;
  // When set, the parents the class names for every component.
  static inline std::vector<TComponent*> parents;

 protected:
  // Protected, so outside code cannot delete a monitor directly; the fixture frees it with
  // FreeAndNil. Only the current monitor clears the pointer.
  ~TestMonitor() override {
    if (current == this) current = nullptr;
  }
};

class TestMonitorClass : public TDASQLMonitorClassOf<TestMonitor> {
 public:
  using TDASQLMonitorClassOf::TDASQLMonitorClassOf;
  // Only the current monitor receives events, so every routine called through Class() finds the
  // fixture's monitor.
  TCustomDASQLMonitor* GetMonitor() const override { return TestMonitor::current; }
  std::string GetCaption() const override { return "Test trace"; }
  int GetParentCount(TComponent* component) const override {
    // With parents empty the base class decides; the transaction test sets two parents so that one
    // commit yields one event per parent.
    return TestMonitor::parents.empty() ? TDASQLMonitorClass::GetParentCount(component)
                                        : static_cast<int>(TestMonitor::parents.size());
  }
  // Relies on index staying below the count GetParentCount returned.
  TComponent* GetParent(TComponent* component, int index) const override {
    return TestMonitor::parents.empty() ? TDASQLMonitorClass::GetParent(component, index)
                                        : TestMonitor::parents[static_cast<size_t>(index)];
  }
};

// Binds TestMonitor to TestMonitorClass, which is what SQLMonitorClassOf<TestMonitor>() hands back
// in Class().
DAC_DEFINE_CLASS(TestMonitor, TCustomDASQLMonitor, TestMonitorClass)

struct SQLMonitorLog {
  // Shared with the fixture, so it outlives the client and can be read after the monitor drops the
  // client.
  std::string name;
  std::vector<std::string> statements;
  ISQLMonitorClient::TSignal signal;
  // Set by the client's destructor; the test reads it to see that deactivating the monitor
  // released the client.
  bool released = false;
};

class RecordingSQLMonitor : public ISQLMonitorClient {
 public:
  explicit RecordingSQLMonitor(std::shared_ptr<SQLMonitorLog> log) : log_(std::move(log)) {}
  ~RecordingSQLMonitor() override { log_->released = true; }
  // Keeps the signal so that a test can call it later and change the monitor's trace flags from
  // the client side.
  void Register(const std::string& name, TSignal signal) override {
    log_->name = name;
    log_->signal = std::move(signal);
  }
  void AddStatement(const std::string& text) override { log_->statements.push_back(text); }

 private:
  std::shared_ptr<SQLMonitorLog> log_;
};

// Gives ids 41, 42, ... to before events, as the application does.
class RecordingTracedesk : public ITracedesk {
 public:
  // The version GetTracedeskVersion reports once the tracedesk is registered.
  std::string Version() override { return "3.1"; }
  void SetCaption(const std::string& value) override { caption = value; }
  void Event(TMonitorMessage& message, const std::optional<std::string>& extra) override {
    Number(message);
    events.push_back(message);
    extras.push_back(extra);
  }
  void SQLEvent(TMonitorMessage& message, const std::string& sql, std::span<const TSQLParam> params,
                int32_t rows_affected) override {
    Number(message);
    sql_events.push_back(message);
    // Packs the SQL, the parameter count and the rows affected into one string, as in "select :ID
    // #1 rows 3".
    sql_texts.push_back(sql + " #" + std::to_string(params.size()) + " rows " + std::to_string(rows_affected));
  }

  std::string caption;
  std::vector<TMonitorMessage> events;
  std::vector<std::optional<std::string>> extras;
  std::vector<TMonitorMessage> sql_events;
  std::vector<std::string> sql_texts;

 private:
  // Only before events get a fresh id. After events keep the id the caller passed back, which is
  // how the test sees an after event carry 41.
  void Number(TMonitorMessage& message) {
    if (message.TracePoint == tpBeforeEvent) message.MessageID = next_id_++;
  }
  int32_t next_id_ = 41;
};

struct OnSQLRecord {
  std::string text;
  TDATraceFlag flag;
};

class SQLMonitorTest : public ::testing::Test {
 protected:
  // The ID parameter set to 5 is what produces ":ID(Integer,IN)=5" in the expected texts. The
  // creator ignores its two arguments and always returns the same shared tracedesk.
  SQLMonitorTest() {
    connection->SetName("Conn1");
    connection->username = "scott";
    connection->server = "db.example";
    query->SetName("Query1");
    query->connection = connection;
    params.CreateParam(ftInteger, "ID", ptInput)->SetAsInteger(5);
    previous_factory_ = SetSQLMonitorClientFactory([this] { return std::make_unique<RecordingSQLMonitor>(sql_log); });
    previous_creator_ = SetTracedeskCreator([this](const std::string&, const std::string&) { return tracedesk; });
    // The name the client registers under, checked as sql_log->name.
    ApplicationTitleProc = [] { return std::string("Quiz App"); };
  }
  // Frees the monitor first so that it drops its outputs, then the query before the connection it
  // points at, then restores the saved hooks and clears the static parents for the next test.
  ~SQLMonitorTest() override {
    TComponent::FreeAndNil(monitor);
    query->Free();
    connection->Free();
    SetSQLMonitorClientFactory(previous_factory_);
    SetTracedeskCreator(previous_creator_);
    ApplicationTitleProc = nullptr;
    ShowDebugFormProc = nullptr;
    TestMonitor::parents.clear();
  }

  // Writes an empty file and a settings entry under the tracedesk class id; with this entry in
  // place, GetTracedeskVersion reports the fake's "3.1".
  void RegisterTracedesk() {
    const std::string server = folder_.path() + "/tracedesk.so";
    plat::WriteFileAtomic(server, "");
    plat::WriteSettingString(std::string("Classes\\CLSID\\") + Class_Tracedesk + "\\InprocServer32", "@", server);
  }
  // The monitor is made with no owner, so it is active at once and, being the first, becomes
  // current.
  void MakeMonitor() {
    monitor = MakeComponent<TestMonitor>(nullptr);
    monitor->SetOnSQL([this](TObject*, const std::string& text, TDATraceFlag flag) { on_sql.push_back({text, flag}); });
  }
  const TDASQLMonitorClass& Class() const { return SQLMonitorClassOf<TestMonitor>(); }

  plat::testing::TestFolder folder_;
  // Declared after folder_ so that the folder exists when this is built; it points XDG_CONFIG_HOME
  // into the test folder, so settings written by a test land there.
  plat::testing::ScopedEnv config_{"XDG_CONFIG_HOME", folder_.path() + "/config"};
  TracedConnection* connection = MakeComponent<TracedConnection>(nullptr);
  TracedQuery* query = MakeComponent<TracedQuery>(nullptr);
  TParams params;
  std::shared_ptr<SQLMonitorLog> sql_log = std::make_shared<SQLMonitorLog>();
  std::shared_ptr<RecordingTracedesk> tracedesk = std::make_shared<RecordingTracedesk>();
  TestMonitor* monitor = nullptr;
  std::vector<OnSQLRecord> on_sql;

 private:
  TSQLMonitorClientFactory previous_factory_;
  TTracedeskCreator previous_creator_;
};

// Eight uppercase hex digits, the form used after "$" in component names and handle texts.
std::string Hex8(uint32_t value) { return Format("%.8X", value); }

// Default trace flags and options are checked against their raw bits, so a change to either
// default shows up here.
TEST_F(SQLMonitorTest, EveryEventReachesOnSQLOnceWithItsTextAndFlag) {
  MakeMonitor();
  EXPECT_TRUE(monitor->GetActive());
  EXPECT_EQ(monitor->GetTraceFlags().Bits(), 0x066Bu);
  EXPECT_EQ(monitor->GetOptions().Bits(), 15u);
  using Call = std::function<void(int32_t & id, bool before)>;
  struct Case {
    Call call;
    std::string text;
    TDATraceFlag flag;
  };
  const std::string sql = "select * from t where id = :ID";
  const Case cases[] = {
      {[&](int32_t& id, bool b) { Class().SQLExecute(query, sql, &params, "", id, b); }, sql + "\r\n:ID(Integer,IN)=5",
       tfQExecute},
      {[&](int32_t& id, bool b) { Class().SQLPrepare(query, sql, &params, id, b); },
       "Prepare: " + sql + "\r\n:ID(Integer,IN)=5", tfQPrepare},
      {[&](int32_t& id, bool b) { Class().SQLUnprepare(query, "begin", nullptr, id, b); }, "Unprepare: begin",
       tfQPrepare},
      {[&](int32_t& id, bool b) { Class().DBConnect(connection, id, b); }, "Connect: scott@db.example", tfConnect},
      {[&](int32_t& id, bool b) { Class().DBDisconnect(connection, id, b); }, "Disconnect: scott@db.example",
       tfConnect},
      {[&](int32_t& id, bool b) { Class().TRStart(connection, id, b); }, "Start: scott@db.example", tfTransact},
      {[&](int32_t& id, bool b) { Class().TRCommit(connection, id, b); }, "Commit: scott@db.example", tfTransact},
      {[&](int32_t& id, bool b) { Class().TRRollback(connection, id, b); }, "Rollback: scott@db.example", tfTransact},
      {[&](int32_t&, bool b) {
         // DBError and CustomMessage have no before/after pair, so only the before pass issues
         // them, which keeps the count at one call.
         if (b) Class().DBError(EDAError(1045, "Access denied"));
       },
       "Error: Access denied", tfError},
      {[&](int32_t& id, bool b) {
         if (b) Class().CustomMessage(connection, "pool refilled", id);
       },
       "pool refilled", tfMisc},
  };
  for (const Case& c : cases) {
    on_sql.clear();
    // Reset for each case so that no case inherits an id from the one before it.
    int32_t id = 0;
    c.call(id, true);
    c.call(id, false);
    // A before/after pair must reach OnSQL exactly once, not once per pass.
    ASSERT_EQ(on_sql.size(), 1u) << c.text;
    EXPECT_EQ(on_sql[0].text, c.text);
    EXPECT_EQ(on_sql[0].flag, c.flag) << c.text;
  }

  on_sql.clear();
  // With tfQExecute removed, execute events are dropped while prepare still reaches OnSQL.
  monitor->SetTraceFlags(TCustomDASQLMonitor::kDefaultTraceFlags - TDATraceFlags{tfQExecute});
  int32_t id = 0;
  Class().SQLExecute(query, sql, &params, "", id, true);
  EXPECT_TRUE(on_sql.empty());
  Class().SQLPrepare(query, sql, &params, id, true);
  EXPECT_EQ(on_sql.size(), 1u);

  // A monitor read with its owner activates once loaded.
  TComponent* form = MakeComponent<TComponent>(nullptr);
  // A monitor made while its owner is loading stays inactive until Loaded, so reading a form does
  // not start tracing early.
  form->BeginLoading();
  TestMonitor* read = MakeComponent<TestMonitor>(form);
  EXPECT_FALSE(read->GetActive());
  read->Loaded();
  EXPECT_TRUE(read->GetActive());
  // Frees read too, as an owned child; current stays on the fixture's monitor.
  form->Free();
}

TEST_F(SQLMonitorTest, ParametersRenderOneLineEach) {
  TParams table;
  // Each line ends in " \r\n". ptUnknown prints no direction, a string shows its length as
  // String[3], and an output with no value prints <NULL>.
  table.CreateParam(ftUnknown, "ID", ptInput)->SetAsInteger(5);
  table.CreateParam(ftUnknown, "NAME", ptUnknown)->SetAsString("abc");
  table.CreateParam(ftInteger, "TOTAL", ptOutput);
  // Blob and byte values print only their size; a cursor prints <CURSOR>.
  table.CreateParam(ftUnknown, "PHOTO", ptInputOutput)->SetAsBlob("12345");
  table.CreateParam(ftUnknown, "RAW", ptInput)->SetAsBytes(TBytes{1, 2, 3, 4});
  table.CreateParam(ftCursor, "RC", ptResult)->SetAsVariant(Variant(int32_t{0}));
  DateTime day = 0;
  ASSERT_TRUE(plat::TryEncodeDate(2024, 3, 7, day));
  table.CreateParam(ftUnknown, "DAY", ptInput)->SetAsDate(day);
  // Adding 0.5 to a date is noon, hence "3/7/2024 12:00:00".
  table.CreateParam(ftUnknown, "AT", ptInput)->SetAsDateTime(day + 0.5);

  TSQLParams records;
  EXPECT_EQ(Class().GetParams(&table, records),
            ":ID(Integer,IN)=5 \r\n"
            ":NAME(String[3])='abc' \r\n"
            ":TOTAL(Integer,OUT)=<NULL> \r\n"
            ":PHOTO(Blob,IN/OUT)=<BLOB:5> \r\n"
            ":RAW(VarBytes,IN)=<BLOB:4> \r\n"
            ":RC(Cursor,RESULT)=<CURSOR> \r\n"
            ":DAY(Date,IN)=3/7/2024 \r\n"
            ":AT(DateTime,IN)=3/7/2024 12:00:00 \r\n");
  ASSERT_EQ(records.size(), 8u);
  EXPECT_EQ(records[1].DataType, "String[3]");
  EXPECT_EQ(records[1].ParamType, "");
  EXPECT_EQ(records[2].Value, "<NULL>");
  // A null parameter list gives empty text and also clears records.
  EXPECT_EQ(Class().GetParams(nullptr, records), "");
  EXPECT_TRUE(records.empty());
}

TEST_F(SQLMonitorTest, DebugHookRunsAloneWithoutMonitorAndByTheDialogRuleWithOne) {
  std::vector<std::string> captions;
  // Records only the caption, which shows which routine opened the debug dialog.
  ShowDebugFormProc = [&](TComponent*, const std::string&, TParams*, const std::string& caption) {
    captions.push_back(caption);
  };
  const TDASQLMonitorClass& base = SQLMonitorClassOf<TCustomDASQLMonitor>();
  EXPECT_FALSE(base.HasMonitor());
  EXPECT_EQ(base.GetCaption(), "DataAccess");
  int32_t id = 0;
  for (bool before : {true, false}) {
    base.SQLExecute(query, "select 1", nullptr, "", id, before);
    base.SQLExecute(query, "select 1", nullptr, "Refresh", id, before);
    base.SQLPrepare(query, "select 1", nullptr, id, before);
    base.SQLUnprepare(query, "select 1", nullptr, id, before);
    base.DBConnect(connection, id, before);
  }
  // With no monitor, each statement routine calls the hook once across its before and after pass,
  // DBConnect never does, and a non-empty extra such as "Refresh" replaces the caption "Execute".
  EXPECT_EQ(captions, (std::vector<std::string>{"Execute", "Refresh", "Prepare", "Unprepare"}));

  MakeMonitor();
  captions.clear();
  Class().SQLExecute(query, "select 1", nullptr, "", id, true);  // moCustom: only components asking
  // Under moCustom only a component that asks for debugging gets the dialog, so the first execute
  // above adds nothing.
  query->debug = true;
  Class().SQLExecute(query, "select 1", nullptr, "", id, true);
  query->debug = false;
  // Without moCustom, prepare opens the dialog for any component, once across the pair.
  monitor->SetOptions(TCustomDASQLMonitor::kDefaultOptions - TMonitorOptions{moCustom});
  Class().SQLPrepare(query, "select 1", nullptr, id, true);
  Class().SQLPrepare(query, "select 1", nullptr, id, false);
  EXPECT_EQ(captions, (std::vector<std::string>{"Execute", "Prepare"}));
}

TEST_F(SQLMonitorTest, OutputsAttachAndCarryStatementsEventsAndIds) {
  RegisterTracedesk();
  MakeMonitor();
  // Both outputs attach when the monitor is created: the tracedesk takes the class caption and the
  // client takes the application title.
  EXPECT_EQ(tracedesk->caption, "Test trace");
  EXPECT_EQ(sql_log->name, "Quiz App");

  query->rows_affected = 3;
  int32_t id = 0;
  Class().SQLExecute(query, "select :ID", &params, "Refresh", id, true);
  // The fake numbered this before event, and the number came back through id for the after call.
  EXPECT_EQ(id, 41);
  Class().SQLExecute(query, "select :ID", &params, "Refresh", id, false);
  // The client gets the statement with its extra in brackets and the parameters as a separate
  // line, while the tracedesk description below has no "[Refresh]".
  EXPECT_EQ(sql_log->statements, (std::vector<std::string>{"SQL Execute [Refresh]: select :ID", ":ID(Integer,IN)=5"}));
  ASSERT_EQ(tracedesk->sql_events.size(), 2u);
  const TMonitorMessage& before = tracedesk->sql_events[0];
  EXPECT_EQ(before.EventType, etExecute);
  EXPECT_EQ(before.ComponentName, "Query1");
  EXPECT_EQ(before.ParentName, "Conn1");
  EXPECT_EQ(before.ParentID, GetComponentID(connection));
  EXPECT_EQ(before.Description, "SQL Execute: select :ID\r\n:ID(Integer,IN)=5");
  EXPECT_EQ(tracedesk->sql_events[1].TracePoint, tpAfterEvent);
  EXPECT_EQ(tracedesk->sql_events[1].MessageID, 41);
  EXPECT_EQ(tracedesk->sql_texts[0], "select :ID #1 rows 3");

  // Handle texts name the component, its connection and their ids.
  monitor->SetOptions(monitor->GetOptions() | TMonitorOptions{moHandled});
  const std::string conn_handle = "Conn1$" + Hex8(GetComponentID(connection));
  Class().DBConnect(connection, id, true);
  Class().SQLExecute(query, "select 1", nullptr, "", id, true);
  EXPECT_EQ(sql_log->statements[2], "Connect: scott@db.example [" + conn_handle + "] ");
  EXPECT_EQ(sql_log->statements[3],
            "SQL Execute [Query1$" + Hex8(GetComponentID(query)) + "; " + conn_handle + "] : select 1");
  // The last event's extra carries the connection's Username and Server lines.
  EXPECT_EQ(tracedesk->extras.back(), "Username=scott\r\nServer=db.example");

  // One transaction event per parent; errors and custom messages as they are.
  TracedConnection* second = MakeComponent<TracedConnection>(nullptr);
  second->SetName("Conn2");
  // With two parents, the single commit becomes two tracedesk events, the second naming Conn2.
  TestMonitor::parents = {connection, second};
  tracedesk->events.clear();
  tracedesk->extras.clear();
  Class().TRCommit(connection, id, true);
  Class().DBError(EDAError(1045, "Access denied"));
  Class().CustomMessage(connection, "hello", id);
  ASSERT_EQ(tracedesk->events.size(), 5u);
  EXPECT_EQ(tracedesk->events[0].EventType, etCommit);
  EXPECT_EQ(tracedesk->events[1].ParentName, "Conn2");
  EXPECT_EQ(tracedesk->events[2].EventType, etError);
  EXPECT_EQ(tracedesk->events[2].TracePoint, tpAfterEvent);
  EXPECT_EQ(tracedesk->events[2].ComponentName, "");
  EXPECT_EQ(tracedesk->extras[2], "Access denied");
  EXPECT_EQ(tracedesk->events[3].EventType, etConnect);
  // The custom message gives two events that share one message id.
  EXPECT_EQ(tracedesk->events[4].MessageID, tracedesk->events[3].MessageID);
  second->Free();

  // The signal lets the client side set the monitor's trace flags; the assertion shows the flags
  // that result.
  sql_log->signal(nullptr, 0x12340003);
  EXPECT_EQ(monitor->GetTraceFlags().Bits(), 3u);
  // Deactivating ran the client's destructor and dropped the monitor's tracedesk reference,
  // leaving the fixture's pointer as the only owner.
  monitor->SetActive(false);
  EXPECT_TRUE(sql_log->released);
  EXPECT_EQ(tracedesk.use_count(), 1);
}

TEST_F(SQLMonitorTest, ComponentsAreNamedAndNumberedByAddressAndConnection) {
  TracedQuery* unnamed = MakeComponent<TracedQuery>(nullptr);
  unnamed->connection = connection;
  const auto address = [](const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); };
  // A connection's id is its address cut to 32 bits; a query's id also mixes in its connection's
  // address through Reverse4.
  EXPECT_EQ(GetComponentID(connection), address(connection));
  EXPECT_EQ(GetComponentID(unnamed), address(unnamed) ^ Reverse4(address(connection)));
  // An unnamed component is named by its class and "($" plus its id, while a named one keeps its
  // name.
  EXPECT_EQ(GetComponentName(unnamed), "TracedQuery ($" + Hex8(GetComponentID(unnamed)) + ")");
  EXPECT_EQ(GetComponentName(query), "Query1");
  unnamed->Free();
}

TEST_F(SQLMonitorTest, TracedeskIsFoundOnlyWhereRegistered) {
  // Without the class registration no object is made and no error is raised.
  EXPECT_EQ(GetTracedesk(), nullptr);  // nothing registered: no object, no error
  EXPECT_EQ(GetTracedeskVersion(), "not available");

  const std::string application = folder_.path() + "/tracedesk";
  plat::WriteFileAtomic(application, "");
  // An application path alone makes HasMonitor true, but creating the tracedesk then fails as out
  // of date, and MakeMonitor throws before monitor is assigned.
  plat::WriteSettingString("Software\\Tamrin\\Tracedesk", "Self", application);
  EXPECT_TRUE(HasMonitor());
  const std::string out_of_date = "Current Tracedesk version is out of date. Please update.";
  EXPECT_EQ(ErrorOf([] { GetTracedesk(); }), out_of_date);
  EXPECT_EQ(ErrorOf([this] { MakeMonitor(); }), out_of_date);
  EXPECT_EQ(monitor, nullptr);

  // Adding the class registration makes the fake reachable, so its version is reported.
  RegisterTracedesk();
  EXPECT_EQ(GetTracedeskVersion(), "3.1");
}

}  // namespace
}  // namespace dac::test
