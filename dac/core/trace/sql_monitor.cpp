/*
 * Implements the monitor component. Each statement event goes through TraceSQL and each connect,
 * disconnect or transaction through TraceLogIn, and a constant table entry drives each one by
 * giving its title, trace flag and Tracedesk sender; errors and messages of one's own are handled
 * directly. Every event holds the recursive event lock from start to end and checks Traces for its
 * flag. It then feeds the SQL monitor client, the Tracedesk sender and the OnSQL handler, and only
 * before events reach the SQL monitor and the handler. SetActive and SetOptions attach and detach
 * the outputs under the same lock; while loading, only the requested state is kept, and Loaded
 * later applies it through CheckActive.
 */
#include "dac/core/trace/sql_monitor.h"

#include "dac/core/server/da_errors.h"
#include "dac/core/trace/connection_credentials.h"
#include "dac/core/trace/sql_monitor_client.h"
#include "dac/core/trace/traced_component.h"
#include "dac/core/trace/tracedesk_client.h"
#include "dac/store/runtime/host_hooks.h"
#include "platform/text/ascii.h"

namespace dac {

DAC_DEFINE_CLASS(TCustomDASQLMonitor, TComponent, TDASQLMonitorClassOf<TCustomDASQLMonitor>)

struct TCustomDASQLMonitor::SQLEventKind {
  // Names the event in SQL monitor lines and Tracedesk messages.
  const char* title;
  // Used as the dialog caption when the caller passes none.
  const char* default_caption;
  // Leads the OnSQL text.
  const char* text_prefix;
  TDATraceFlag flag;
  // The Tracedesk sender, called for both before and after events.
  void (TCustomDASQLMonitor::*send)(const std::string&, const TSQLParams&, const std::string&, TComponent*, TTracePoint,
                                    int32_t&);
};

struct TCustomDASQLMonitor::LogInEventKind {
  const char* prefix;
  TDATraceFlag flag;
  // 0 for connects and disconnects, else the Tracedesk transaction kind.
  int transact_kind;
};

// The empty prefix makes the OnSQL text of an execute the plain SQL; prepare and unprepare share
// the tfQPrepare flag.
const TCustomDASQLMonitor::SQLEventKind TCustomDASQLMonitor::kExecute{"SQL Execute", "Execute", "", tfQExecute,
                                                                      &TCustomDASQLMonitor::OnExecute};
const TCustomDASQLMonitor::SQLEventKind TCustomDASQLMonitor::kPrepare{"SQL Prepare", "Prepare", "Prepare: ", tfQPrepare,
                                                                      &TCustomDASQLMonitor::OnPrepare};
const TCustomDASQLMonitor::SQLEventKind TCustomDASQLMonitor::kUnprepare{
    "SQL Unprepare", "Unprepare", "Unprepare: ", tfQPrepare, &TCustomDASQLMonitor::OnUnprepare};

// Connect and disconnect both have kind 0, and TraceLogIn tells them apart by the address of the
// entry.
const TCustomDASQLMonitor::LogInEventKind TCustomDASQLMonitor::kConnect{"Connect: ", tfConnect, 0};
const TCustomDASQLMonitor::LogInEventKind TCustomDASQLMonitor::kDisconnect{"Disconnect: ", tfConnect, 0};
// Kinds 1, 2 and 3 are the start, commit and rollback kinds OnTransact takes.
const TCustomDASQLMonitor::LogInEventKind TCustomDASQLMonitor::kStart{"Start: ", tfTransact, 1};
const TCustomDASQLMonitor::LogInEventKind TCustomDASQLMonitor::kCommit{"Commit: ", tfTransact, 2};
const TCustomDASQLMonitor::LogInEventKind TCustomDASQLMonitor::kRollback{"Rollback: ", tfTransact, 3};

namespace {

// Zero-padded uppercase hexadecimal, e.g. 255 gives "000000FF".
std::string Hex8(uint32_t value) { return Format("%.8X", value); }

}  // namespace

TCustomDASQLMonitor::TCustomDASQLMonitor(TComponent* owner) : TComponent(owner) {}

TCustomDASQLMonitor::~TCustomDASQLMonitor() = default;

void TCustomDASQLMonitor::Init() {
  TComponent::Init();
  const bool owner_reading = Owner() && Owner()->ComponentState().Contains(csReading);
  // When the owner is being read, activation waits for Loaded, whose CheckActive applies
  // requested_active_ (true by default).
  if (ComponentState().Contains(csDesigning) || !owner_reading) SetActive(true);
}

void TCustomDASQLMonitor::Loaded() {
  TComponent::Loaded();
  CheckActive();
}

void TCustomDASQLMonitor::BeforeDestruction() {
  // Deactivating first detaches the SQL monitor client and the Tracedesk object before the
  // component goes away.
  SetActive(false);
  TComponent::BeforeDestruction();
}

bool TCustomDASQLMonitor::GetActive() const {
  // Reads take the lock so they never see a setter from another thread halfway done.
  const auto guard = LockEvents();
  return active_;
}

TDATraceFlags TCustomDASQLMonitor::GetTraceFlags() const {
  const auto guard = LockEvents();
  return trace_flags_;
}

void TCustomDASQLMonitor::SetTraceFlags(TDATraceFlags value) {
  const auto guard = LockEvents();
  trace_flags_ = value;
}

TMonitorOptions TCustomDASQLMonitor::GetOptions() const {
  const auto guard = LockEvents();
  return options_;
}

TOnSQLEvent TCustomDASQLMonitor::GetOnSQL() const {
  const auto guard = LockEvents();
  return on_sql_;
}

void TCustomDASQLMonitor::SetOnSQL(TOnSQLEvent handler) {
  const auto guard = LockEvents();
  on_sql_ = std::move(handler);
}

void TCustomDASQLMonitor::SetActive(bool value) {
  const auto guard = LockEvents();
  // Kept even while loading or unchanged, so CheckActive can apply it later.
  requested_active_ = value;
  if (ComponentState().Contains(csLoading) || value == active_) return;
  active_ = value;
  // Only the outputs the options select at this moment are attached or detached.
  if (options_.Contains(moSQLMonitor)) value ? RegisterClient() : UnRegisterClient();
  if (options_.Contains(moTracedesk)) value ? AttachTracedesk() : tracedesk_.reset();
}

void TCustomDASQLMonitor::SetOptions(TMonitorOptions value) {
  const auto guard = LockEvents();
  options_ = value;
  if (!active_) return;
  // While active a change takes effect at once; RegisterClient does nothing when already
  // registered, and Tracedesk is attached only when missing.
  options_.Contains(moSQLMonitor) ? RegisterClient() : UnRegisterClient();
  if (!options_.Contains(moTracedesk))
    tracedesk_.reset();
  else if (!tracedesk_)
    AttachTracedesk();
}

void TCustomDASQLMonitor::CheckActive() {
  const auto guard = LockEvents();
  // SetActive takes the lock again, which the recursive mutex allows.
  if (requested_active_ != active_) SetActive(requested_active_);
}

void TCustomDASQLMonitor::AttachTracedesk() {
  tracedesk_ = GetTracedesk();
  if (tracedesk_) tracedesk_->SetCaption(MonitorClass().GetCaption());
}

void TCustomDASQLMonitor::RegisterClient() {
  // Does nothing when already registered, when this is not the class's current monitor, or when no
  // client can be created.
  if (sql_monitor_client_ || MonitorClass().GetMonitor() != this) return;
  std::unique_ptr<ISQLMonitorClient> client = CreateSQLMonitorClient();
  if (!client) return;
  std::string name = ApplicationTitle();
  if (ComponentState().Contains(csDesigning)) name += ": " + MonitorClass().GetCaption();
  // The client's signal resets this monitor's trace flags.
  client->Register(name, [this](TObject* sender, int32_t data) { SMClientSignal(sender, data); });
  sql_monitor_client_ = std::move(client);
}

void TCustomDASQLMonitor::UnRegisterClient() { sql_monitor_client_.reset(); }

void TCustomDASQLMonitor::AddStatement(const std::string& text) {
  if (sql_monitor_client_) sql_monitor_client_->AddStatement(text);
}

void TCustomDASQLMonitor::SMClientSignal(TObject* /*sender*/, int32_t data) {
  const auto guard = LockEvents();
  // Bits above the low 16 are dropped, e.g. 0x12340003 gives the flags of 0x0003.
  trace_flags_ = TDATraceFlags::FromBits(static_cast<uint32_t>(data) & 0xFFFF);
}

bool TCustomDASQLMonitor::Traces(TDATraceFlag flag) {
  const auto guard = LockEvents();
  // A pending activation is applied on the first event that asks.
  CheckActive();
  return active_ && trace_flags_.Contains(flag);
}

void TCustomDASQLMonitor::Notify(TObject* sender, const std::string& text, TDATraceFlag flag) {
  const auto guard = LockEvents();
  // Called under the event lock, so two handler calls never overlap.
  if (on_sql_) on_sql_(sender, text, flag);
}

bool TCustomDASQLMonitor::ShowsDialog(TComponent* component) const {
  // Without moCustom and outside design, every component shows the dialog; otherwise only a traced
  // component with its trace-debug setting on.
  if (!options_.Contains(moCustom) && !ComponentState().Contains(csDesigning)) return true;
  const ITracedComponent* traced = TracedComponentOf(component);
  return traced && traced->GetTraceDebug();
}

std::string TCustomDASQLMonitor::GetCompHandle(TComponent* component) const {
  if (!options_.Contains(moHandled)) return "";
  // E.g. component Q1 with id 0x1A2B under connection C1 gives " [Q1$00001A2B; C1$" + C1's id + "]
  // ".
  std::string handle = " [" + (component ? component->Name() : "") + "$" + Hex8(GetComponentID(component));
  if (TComponent* parent = MonitorClass().GetParent(component, 0))
    handle += "; " + parent->Name() + "$" + Hex8(GetComponentID(parent));
  return handle + "] ";
}

void TCustomDASQLMonitor::TraceSQL(const SQLEventKind& kind, TComponent* component, const std::string& sql,
                                   TParams* params, const std::string& caption, TTracePoint point,
                                   int32_t& message_id) {
  const auto guard = LockEvents();
  if (!Traces(kind.flag)) return;
  // The dialog appears only for before events.
  if (options_.Contains(moDialog) && point == tpBeforeEvent && ShowsDialog(component))
    ShowDebug(component, sql, params, caption.empty() ? kind.default_caption : caption);
  // GetParams fills these records for the Tracedesk sender and returns the text lines, which are
  // trimmed; the sender gets the title, handle, SQL and parameter text as one message.
  TSQLParams records;
  const std::string param_text(plat::TrimBlanks(MonitorClass().GetParams(params, records)));
  const std::string handle = GetCompHandle(component);
  if (options_.Contains(moSQLMonitor) && point != tpAfterEvent) {
    // E.g. caption "Open" gives "SQL Execute [Open]".
    const std::string title = caption.empty() ? kind.title : std::string(kind.title) + " [" + caption + "]";
    AddStatement(title + handle + ": " + sql);
    // Parameter lines go to the SQL monitor only with tfParams set.
    if (!param_text.empty() && trace_flags_.Contains(tfParams)) AddStatement(param_text);
  }
  (this->*kind.send)(sql, records, kind.title + handle + ": " + sql + "\r\n" + param_text, component, point,
                     message_id);
  // The handler gets the prefix, the SQL and, when there are any, the parameter lines.
  if (point != tpAfterEvent)
    Notify(component, kind.text_prefix + sql + (param_text.empty() ? "" : "\r\n" + param_text), kind.flag);
}

void TCustomDASQLMonitor::InternalSQLExecute(TComponent* component, const std::string& sql, TParams* params,
                                             const std::string& caption, TTracePoint point, int32_t& message_id) {
  TraceSQL(kExecute, component, sql, params, caption, point, message_id);
}

void TCustomDASQLMonitor::InternalSQLPrepare(TComponent* component, const std::string& sql, TParams* params,
                                             TTracePoint point, int32_t& message_id) {
  TraceSQL(kPrepare, component, sql, params, "", point, message_id);
}

void TCustomDASQLMonitor::InternalSQLUnprepare(TComponent* component, const std::string& sql, TParams* params,
                                               TTracePoint point, int32_t& message_id) {
  TraceSQL(kUnprepare, component, sql, params, "", point, message_id);
}

void TCustomDASQLMonitor::TraceLogIn(const LogInEventKind& kind, TComponent* connection, TTracePoint point,
                                     int32_t& message_id) {
  const auto guard = LockEvents();
  if (!Traces(kind.flag)) return;
  const IConnectionCredentials* credentials = CredentialsOf(connection);
  // Without credentials both are empty, so the message reads e.g. "Connect: @".
  const std::string username = credentials ? credentials->GetUsername() : "";
  const std::string server = credentials ? credentials->GetServer() : "";
  const std::string message = kind.prefix + username + "@" + server + GetCompHandle(connection);
  if (options_.Contains(moSQLMonitor) && point != tpAfterEvent) AddStatement(message);
  // Transaction kinds go to OnTransact; otherwise the entry's address picks connect or disconnect.
  if (kind.transact_kind != 0)
    OnTransact(message, connection, kind.transact_kind, point, message_id);
  else if (&kind == &kConnect)
    OnConnect(username, server, message, connection, point, message_id);
  else
    OnDisconnect(username, server, message, connection, point, message_id);
  if (point != tpAfterEvent) Notify(connection, message, kind.flag);
}

void TCustomDASQLMonitor::InternalDBConnect(TComponent* connection, TTracePoint point, int32_t& message_id) {
  TraceLogIn(kConnect, connection, point, message_id);
}

void TCustomDASQLMonitor::InternalDBDisconnect(TComponent* connection, TTracePoint point, int32_t& message_id) {
  TraceLogIn(kDisconnect, connection, point, message_id);
}

void TCustomDASQLMonitor::InternalTRStart(TComponent* connection, TTracePoint point, int32_t& message_id) {
  TraceLogIn(kStart, connection, point, message_id);
}

void TCustomDASQLMonitor::InternalTRCommit(TComponent* connection, TTracePoint point, int32_t& message_id) {
  TraceLogIn(kCommit, connection, point, message_id);
}

void TCustomDASQLMonitor::InternalTRRollback(TComponent* connection, TTracePoint point, int32_t& message_id) {
  TraceLogIn(kRollback, connection, point, message_id);
}

void TCustomDASQLMonitor::InternalDBError(const EDAError& error) {
  const auto guard = LockEvents();
  if (!Traces(tfError)) return;
  const std::string message = "Error: " + error.Message();
  // Errors have no before or after point, so every traced error reaches all three outputs.
  if (options_.Contains(moSQLMonitor)) AddStatement(message);
  OnError(error.Message());
  Notify(error.Component(), message, tfError);
}

void TCustomDASQLMonitor::InternalCustomMessage(TComponent* connection, const std::string& text, int32_t& message_id) {
  const auto guard = LockEvents();
  if (!Traces(tfMisc)) return;
  if (options_.Contains(moSQLMonitor)) AddStatement(text);
  // A custom message is sent to Tracedesk as a before and after pair through the same message_id
  // variable.
  OnCustomMessage(text, connection, tpBeforeEvent, message_id);
  OnCustomMessage(text, connection, tpAfterEvent, message_id);
  Notify(connection, text, tfMisc);
}

}  // namespace dac
