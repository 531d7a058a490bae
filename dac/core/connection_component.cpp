// The connection component's life: its server connection and clients, the
// connect and disconnect protocol with the login dialog, its settings.
#include "dac/core/connection_component.h"

#include <algorithm>
#include <exception>

#include "dac/core/connection_client.h"
#include "dac/core/dataset/dataset_component.h"
#include "dac/core/login/connect_dialog.h"
#include "dac/core/server/command.h"
#include "dac/core/server/connection.h"
#include "dac/core/server/da_errors.h"
#include "dac/core/server/messages.h"
#include "dac/core/server/new_instance.h"
#include "dac/core/server/record_set.h"
#include "dac/core/sql_component.h"
#include "dac/core/trace/sql_monitor.h"
#include "dac/framework/classes/application.h"
#include "dac/framework/classes/database_error.h"
#include "dac/framework/classes/scoped_value.h"
#include "dac/framework/data/dataset/dataset.h"
#include "dac/store/runtime/host_hooks.h"

namespace dac {

DAC_DEFINE_CLASS(TCustomDAConnection, TCustomConnection, TComponentClass)

TCustomDAConnection::TCustomDAConnection(TComponent* owner) : TCustomConnection(owner) { SetLoginPrompt(true); }

TCustomDAConnection::~TCustomDAConnection() = default;

// The options come from the virtual CreateOptions and CreatePoolingOptions here, not in the
// constructor, where a virtual call would not reach a subclass override.
void TCustomDAConnection::Init() {
  TCustomConnection::Init();
  options_ = CreateOptions();
  pooling_options_ = CreatePoolingOptions();
}

// SQL components come from sqls_, which RegisterClient fills; datasets come from the base class's
// dataset list, and any without the interface are skipped. The list is returned by value, so
// callers can walk it while clients detach.
std::vector<IDAConnectionClient*> TCustomDAConnection::Clients() const {
  std::vector<IDAConnectionClient*> clients = sqls_;
  for (int i = 0; i < DataSetCount(); ++i) {
    if (IDAConnectionClient* client = ConnectionClientOf(DataSets(i))) clients.push_back(client);
  }
  return clients;
}

// The connection is closed first, while the clients are still bound. Then the clients are
// detached, then the base teardown runs, and the server connection is freed last.
void TCustomDAConnection::BeforeDestruction() {
  ReportingErrors(this, [this] { Disconnect(); });
  for (IDAConnectionClient* client : Clients()) {
    // A client detached may free others on this connection (a dataset its
    // update queries): only those still registered are detached.
    const std::vector<IDAConnectionClient*> registered = Clients();
    if (std::find(registered.begin(), registered.end(), client) == registered.end()) continue;
    ReportingErrors(this, [client] { client->DetachFromConnection(); });
  }
  ReportingErrors(this, [this] { TCustomConnection::BeforeDestruction(); });
  ReportingErrors(this, [this] { FreeIConnection(); });
}

std::unique_ptr<TDAConnectionOptions> TCustomDAConnection::CreateOptions() {
  return std::make_unique<TDAConnectionOptions>(this);
}

std::unique_ptr<TPoolingOptions> TCustomDAConnection::CreatePoolingOptions() {
  return std::make_unique<TPoolingOptions>(this);
}

// ---- server connection and clients ----

const TMetaClass& TCustomDAConnection::GetIConnectionClass() const {
  // The base class names no server classes; these three must be supplied by a subclass before
  // anything creates a server object.
  AssertionFailed("Must be overrided", __FILE__, __LINE__);
}

const TMetaClass& TCustomDAConnection::GetICommandClass() const {
  AssertionFailed("Must be overrided", __FILE__, __LINE__);
}

const TMetaClass& TCustomDAConnection::GetIRecordSetClass() const {
  AssertionFailed("Must be overrided", __FILE__, __LINE__);
}

void TCustomDAConnection::CreateIConnection() {
  // A server connection is made only when there is none; later connects reuse the existing one.
  if (!iconnection_) SetIConnection(NewInstance<TDKConnection>(GetIConnectionClass()));
}

std::unique_ptr<TDKCommand> TCustomDAConnection::CreateICommand() const {
  std::unique_ptr<TDKCommand> command = NewInstance<TDKCommand>(GetICommandClass());
  // The new command is given no server connection, whereas a record set gets the current one.
  command->SetConnection(nullptr);
  return command;
}

std::unique_ptr<TDKRecordSet> TCustomDAConnection::CreateIRecordSet() const {
  std::unique_ptr<TDKRecordSet> record_set = NewInstance<TDKRecordSet>(GetIRecordSetClass());
  record_set->SetConnection(iconnection_.get());
  return record_set;
}

// The old server connection is unbound from the clients (not while destroying) and stripped of its
// handlers and its component. If it came from a pool it goes back to the pool. The new one then
// gets handlers that lead back to this component, and every client is bound to it.
void TCustomDAConnection::SetIConnection(std::unique_ptr<TDKConnection> value) {
  if (iconnection_) {
    if (!ComponentState().Contains(csDestroying)) BindClients(nullptr);
    std::unique_ptr<TDKConnection> old = std::move(iconnection_);
    // Whoever takes it next binds it again; nothing may reach this component.
    old->SetOnError(nullptr);
    old->SetOnDisconnect(nullptr);
    old->SetOnReconnect(nullptr);
    old->SetComponent(nullptr);
    // release() gives up ownership before ReturnToPool, so the pooled connection is not deleted
    // here; an old connection with no pool is destroyed when old goes out of scope.
    if (old->GetPool()) old.release()->ReturnToPool();
  }
  // A null value leaves the component with no server connection; CloseServerConnection uses this
  // to hand back a pooled one.
  if (!value) return;
  iconnection_ = std::move(value);
  iconnection_->SetOnError([this](Exception& error, bool& fail, bool& reconnect, bool& reexecute, int32_t attempt,
                                  TConnLostCause& cause) {
    DoError(error, fail, reconnect, reexecute, attempt, cause);
  });
  // Told when the session was lost for good: nothing is left to commit.
  iconnection_->SetOnDisconnect([this] { DisconnectGuarded(); });
  iconnection_->SetOnReconnect([this] { DoAfterConnect(); });
  iconnection_->SetComponent(this);
  BindClients(iconnection_.get());
}

void TCustomDAConnection::BindClients(TDKConnection* connection) {
  // The loop walks a copy of sqls_, so a client that registers or unregisters while binding does
  // not break it.
  for (IDAConnectionClient* sql : std::vector<IDAConnectionClient*>(sqls_)) sql->BindServerConnection(connection);
  for (int i = 0; i < DataSetCount(); ++i) DataSetClientOf(DataSets(i)).BindServerConnection(connection);
}

// Datasets are listed by the base class; only SQL clients go into sqls_, and each one is added
// once.
void TCustomDAConnection::RegisterClient(TObject* client, TConnectChangeEvent event) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  TCustomConnection::RegisterClient(client, std::move(event));
  IDAConnectionClient* da_client = ConnectionClientOf(client);
  if (da_client && da_client->ClientKind() == dckSQL && std::find(sqls_.begin(), sqls_.end(), da_client) == sqls_.end())
    sqls_.push_back(da_client);
}

void TCustomDAConnection::UnRegisterClient(TObject* client) {
  std::lock_guard<std::recursive_mutex> guard(lock_);
  TCustomConnection::UnRegisterClient(client);
  if (IDAConnectionClient* da_client = ConnectionClientOf(client)) std::erase(sqls_, da_client);
}

const TDASQLMonitorClass& TCustomDAConnection::SQLMonitorClass() const {
  return SQLMonitorClassOf<TCustomDASQLMonitor>();
}

const TComponentClass* TCustomDAConnection::ConnectDialogClass() const {
  return &static_cast<const TComponentClass&>(TCustomConnectDialog::ClassInfo());
}

void TCustomDAConnection::MonitorMessage(const std::string& text) {
  int32_t message_id = 0;
  SQLMonitorClass().CustomMessage(this, text, message_id);
}

void TCustomDAConnection::RemoveFromPool() {
  if (iconnection_) iconnection_->SetIsValid(false);
}

void TCustomDAConnection::GetTableNames(TStrings& list) { list.Clear(); }

void TCustomDAConnection::GetDatabaseNames(TStrings& list) { list.Clear(); }

void TCustomDAConnection::GetStoredProcNames(TStrings& list) { list.Clear(); }

namespace {

template <typename T>
TComponent* MakeClient(TCustomDAConnection* connection) {
  // The new component stays held until its connection is set, and only then is ownership passed to
  // the caller through release.
  TComponentPtr<T> client = MakeComponentPtr<T>();
  client->SetConnection(connection);
  return client.release();
}

}  // namespace

TComponent* TCustomDAConnection::CreateDataSet() { return MakeClient<TCustomDADataSet>(this); }

TComponent* TCustomDAConnection::CreateSQL() { return MakeClient<TCustomDASQL>(this); }

// ---- connecting ----

bool TCustomDAConnection::GetConnected() const { return iconnection_ && iconnection_->GetConnected(); }

void TCustomDAConnection::SetConnected(bool value) {
  // When the connection is already in the requested state, nothing happens and no events fire.
  if (value == GetConnected()) return;
  if (value) {
    OpenConnection();
  } else {
    CloseConnection();
  }
}

// At run time LoginPrompt alone decides. At design time there is no prompt while streaming or when
// opening a streamed Connected; otherwise the prompt shows when LoginPrompt is set or when
// username or password is empty.
bool TCustomDAConnection::NeedPrompt() const {
  if (!Designing()) return GetLoginPrompt();
  if (ComponentState().Contains(csReading) || streamed_connected_) return false;
  return GetLoginPrompt() || username_.empty() || password_.empty();
}

bool TCustomDAConnection::IsConnectedStored() const {
  return GetConnected() && !options_->GetDisconnectedMode();
}

// An explicit open counts as one user, whichever way it connects; a failed
// one counts none, unless it left the connection open.
void TCustomDAConnection::OpenConnection() {
  if (Loading()) {
    // While loading, the open is put off: Loaded opens the connection later. At design time this
    // happens only with KeepDesignConnected.
    if (options_->GetKeepDesignConnected() || !Designing()) streamed_connected_ = true;
    return;
  }
  if (transaction_lost_) RaiseTransactionLost();
  // Example with connect_count_ at 2: success sets it to 3, a failure that left the connection
  // open also gives 3, and a failure that left it closed gives 2. PerformConnect's own increment
  // is overwritten, so an explicit open counts once.
  const int32_t users = connect_count_;
  try {
    ConnectAsked();
  } catch (const EFailOver&) {
    // The connect failed, but the error handling restored the connection.
    if (!GetConnected()) {
      connect_count_ = users;
      throw;
    }
  } catch (...) {
    connect_count_ = GetConnected() ? users + 1 : users;
    throw;
  }
  connect_count_ = users + 1;
}

void TCustomDAConnection::ConnectAsked() {
  // With no dialog class, the connection is made directly and no dialog runs.
  const TComponentClass* dialog_class = NeedPrompt() ? ConnectDialogClass() : nullptr;
  if (!dialog_class) return PerformConnect(false);
  // When the dialog did not connect, a streamed Connected or a design-time open raises
  // SCannotConnect; any other open ends in Abort.
  if (RunConnectDialog(*dialog_class)) return;
  if (streamed_connected_ || Designing()) DatabaseError(LoadResString(SCannotConnect), this);
  Abort();
}

bool TCustomDAConnection::RunConnectDialog(const TComponentClass& dialog_class) {
  // Holds only a dialog made for this call; a dialog set through SetConnectDialog is used but not
  // freed here.
  TComponentPtr<TComponent> temporary;
  TCustomConnectDialog* dialog = connect_dialog_;
  if (!dialog) {
    temporary.reset(dialog_class.Create(nullptr));
    dialog = dynamic_cast<TCustomConnectDialog*>(temporary.get());
    DAC_ASSERT(dialog != nullptr, dialog_class.ClassName() + " is not a connect dialog");
  }
  dialog->SetConnection(this);
  // A dialog that only took the log-in leaves the connecting to us.
  if (dialog->Execute() && !GetConnected()) PerformConnect(false);
  return GetConnected();
}

void TCustomDAConnection::PerformConnect(bool retry) {
  if (Loading()) {
    streamed_connected_ = true;
    return;
  }
  if (GetConnected()) return;
  // With retry, BeforeConnect is not fired a second time.
  if (!retry) Fire(GetBeforeConnect());
  DoConnect();
  ++connect_count_;
  SendConnectEvent(true);
  Fire(GetAfterConnect());
}

void TCustomDAConnection::DoConnect() {
  const TDASQLMonitorClass& monitor = SQLMonitorClass();
  int32_t message_id = 0;
  // DBConnect is called twice with the same message_id, with true before connecting and false
  // after, so the monitor can pair the two calls.
  monitor.DBConnect(this, message_id, true);
  CreateIConnection();
  DAC_ASSERT(iconnection_ != nullptr, ClassName() + " made no server connection");
  {
    TOperationScope operation(this, clConnect);
    // Every path leaves through StopWait: the catch calls it before rethrowing.
    StartWait();
    try {
      iconnection_->SetUsername(username_);
      iconnection_->SetPassword(password_);
      iconnection_->SetServer(server_);
      iconnection_->Connect("");
    } catch (...) {
      StopWait();
      throw;
    }
    StopWait();
  }
  monitor.DBConnect(this, message_id, false);
}

void TCustomDAConnection::DoAfterConnect() {
  // A transaction id after a reconnect means a transaction was open on the lost session. It is
  // ended as rolled back, auto-commit is applied again to the new session, and in disconnected
  // mode connect_count_ drops by one, never below 0.
  if (!transaction_id_.empty()) {
    // The transaction died with the lost session.
    TransactionEnded(false);
    iconnection_->SetProp(prAutoCommit, auto_commit_);
    if (options_->GetDisconnectedMode()) connect_count_ = std::max(connect_count_ - 1, 0);
  }
  Fire(GetAfterConnect());
}

void TCustomDAConnection::CloseConnection() {
  // An explicit close drops every user at once, and lets the next InternalConnect prompt again.
  connect_count_ = 0;
  prompt_on_internal_connect_ = true;
  try {
    Fire(GetBeforeDisconnect());
    TellClientsOfDisconnect();
  } catch (...) {
    // The connection is closed even when BeforeDisconnect or a client throws.
    FinishDisconnect();
    throw;
  }
  FinishDisconnect();
}

// A client that fails fatally while closing is told once more; then the
// connection closes anyway.
void TCustomDAConnection::TellClientsOfDisconnect() {
  // Only attempts 0 and 1 run; a second fatal error is swallowed and the close goes on.
  for (int attempt = 0;; ++attempt) {
    try {
      SendConnectEvent(false);
      return;
    } catch (const EDAError& error) {
      if (!IsFatalError(error)) throw;
      if (attempt == 1) return;
    }
  }
}

void TCustomDAConnection::FinishDisconnect() {
  if (Loading()) {
    if (options_->GetKeepDesignConnected() || !Designing()) streamed_connected_ = false;
    return;
  }
  // BeforeDisconnect has fired already.
  TNotifyEvent before_disconnect = GetBeforeDisconnect();
  SetBeforeDisconnect(nullptr);
  try {
    TCustomConnection::SetConnected(false);
  } catch (...) {
    SetBeforeDisconnect(std::move(before_disconnect));
    TransactionEnded(false);
    throw;
  }
  SetBeforeDisconnect(std::move(before_disconnect));
  // Closed without a commit: whatever the transaction did is gone.
  TransactionEnded(false);
}

void TCustomDAConnection::DoDisconnect() {
  try {
    std::exception_ptr ending_failed;
    // This is skipped under disconnect_guard_, which DisconnectGuarded sets when the session is
    // already gone; CommitOnDisconnect picks commit or rollback.
    if (!transaction_id_.empty() && !disconnect_guard_) {
      try {
        if (CommitOnDisconnect()) {
          Commit();
        } else {
          Rollback();
        }
      } catch (...) {
        // Its transaction may still be open: it must not serve anyone else.
        ending_failed = std::current_exception();
        RemoveFromPool();
      }
    }
    // The server connection is closed even when ending the transaction failed, and that failure is
    // rethrown afterwards.
    CloseServerConnection();
    if (ending_failed) std::rethrow_exception(ending_failed);
  } catch (const EDAError& error) {
    // While the component is being destroyed, a fatal error from closing is dropped.
    if (ComponentState().Contains(csDestroying) && IsFatalError(error)) return;
    throw;
  }
}

void TCustomDAConnection::CloseServerConnection() {
  if (!GetConnected()) return;
  const TDASQLMonitorClass& monitor = SQLMonitorClass();
  int32_t message_id = 0;
  monitor.DBDisconnect(this, message_id, true);
  // A valid pooled connection is not disconnected; it is detached and returned to the pool through
  // SetIConnection(nullptr). An invalid one, as marked by RemoveFromPool, or one not from a pool,
  // is disconnected and kept.
  if (iconnection_->GetPool() && iconnection_->GetIsValid()) {
    SetIConnection(nullptr);
  } else {
    iconnection_->Disconnect();
  }
  monitor.DBDisconnect(this, message_id, false);
}

void TCustomDAConnection::DisconnectGuarded() {
  // TScopedValue puts the old flag back on exit, even when Disconnect throws.
  TScopedValue<bool> guard(disconnect_guard_, true);
  Disconnect();
}

void TCustomDAConnection::InternalConnect() {
  // users already counts this caller. LoginPrompt is lowered unless prompt_on_internal_connect_ is
  // set. restore resets the count to users, which overrides PerformConnect's increment. Example:
  // count 0 becomes users 1, Connect raises the count to 2, and restore sets it back to 1. On a
  // failure that leaves the connection closed, users drops back to 0.
  int32_t users = ++connect_count_;
  const bool login_prompt = GetLoginPrompt();
  const auto restore = [&] {
    connect_count_ = users;
    SetLoginPrompt(login_prompt);
    prompt_on_internal_connect_ = !GetConnected();
  };
  SetLoginPrompt(login_prompt && prompt_on_internal_connect_);
  try {
    Connect();
  } catch (const EFailOver&) {
    // The connection was restored.
  } catch (...) {
    if (!GetConnected()) --users;
    restore();
    throw;
  }
  restore();
}

void TCustomDAConnection::InternalDisconnect() {
  // Only the last user's release closes: a count already at 0 was reset by
  // an explicit disconnect that is still under way.
  const bool last = connect_count_ == 1;
  connect_count_ = std::max(connect_count_ - 1, 0);
  // A transaction begun in SQL would end with the session: it keeps it too.
  if (last && options_->GetDisconnectedMode() && !GetInTransaction() && !ServerInTransaction()) Disconnect();
  // After a release, the next internal connect does not prompt; CloseConnection turns prompting
  // back on.
  prompt_on_internal_connect_ = false;
}

void TCustomDAConnection::Loaded() {
  TCustomConnection::Loaded();
  // At design time, a failed streamed open is shown to the user rather than thrown, and loading
  // continues.
  try {
    if (streamed_connected_) SetConnected(true);
  } catch (const std::exception& error) {
    streamed_connected_ = false;
    if (!Designing()) throw;
    ApplicationShowException(error);
  }
  // The flag is cleared on every path, so a later SetConnected is not treated as streamed.
  streamed_connected_ = false;
}

// ---- settings ----

namespace {

// A new log-in value closes the connection first.
void ChangeLogIn(TCustomDAConnection& connection, std::string& field, const std::string& value) {
  // An unchanged value leaves the connection open.
  if (value == field) return;
  connection.Disconnect();
  field = value;
}

}  // namespace

void TCustomDAConnection::SetUsername(const std::string& value) { ChangeLogIn(*this, username_, value); }

void TCustomDAConnection::SetPassword(const std::string& value) { ChangeLogIn(*this, password_, value); }

void TCustomDAConnection::SetServer(const std::string& value) { ChangeLogIn(*this, server_, value); }

void TCustomDAConnection::SetAutoCommit(bool value) {
  auto_commit_ = value;
  if (iconnection_) iconnection_->SetProp(prAutoCommit, value);
}

void TCustomDAConnection::SetConvertEOL(bool value) {
  convert_eol_ = value;
  if (iconnection_) iconnection_->SetProp(prConvertEOL, value);
}

void TCustomDAConnection::SetPooling(bool value) {
  if (value == pooling_) return;
  // The connection is closed and its server connection freed, so the next connect creates a new
  // one.
  Disconnect();
  FreeIConnection();
  pooling_ = value;
}

void TCustomDAConnection::SetConnectDialog(TCustomConnectDialog* value) {
  if (value == connect_dialog_) return;
  if (connect_dialog_) {
    // The old dialog is unlinked only when it still points at this connection;
    // RemoveFreeNotification undoes the FreeNotification set below.
    if (connect_dialog_->GetConnection() == this) connect_dialog_->SetConnection(nullptr);
    RemoveFreeNotification(connect_dialog_);
  }
  connect_dialog_ = value;
  if (!value) return;
  FreeNotification(value);
  value->SetConnection(this);
}

void TCustomDAConnection::Notification(TComponent* component, TOperation operation) {
  TCustomConnection::Notification(component, operation);
  // A dialog that is being freed is forgotten, so the pointer never dangles.
  if (operation == opRemove && component == connect_dialog_) connect_dialog_ = nullptr;
}

void TCustomDAConnection::AssignTo(TPersistent* dest) const {
  auto* other = dynamic_cast<TCustomDAConnection*>(dest);
  if (!other) return TCustomConnection::AssignTo(dest);
  // The destination's login setters disconnect it first when a value differs.
  other->SetUsername(username_);
  other->SetPassword(password_);
  other->SetServer(server_);
  other->SetLoginPrompt(GetLoginPrompt());
  other->SetPoolingOptions(*pooling_options_);
  other->SetPooling(pooling_);
  other->SetConnectDialog(connect_dialog_);
  other->SetOnError(on_error_);
  other->SetConvertEOL(convert_eol_);
  other->SetOptions(*options_);
  other->SetAutoCommit(auto_commit_);
  other->SetBeforeConnect(GetBeforeConnect());
  other->SetAfterConnect(GetAfterConnect());
  other->SetBeforeDisconnect(GetBeforeDisconnect());
  other->SetAfterDisconnect(GetAfterDisconnect());
  other->SetOnLogin(GetOnLogin());
}

}  // namespace dac
