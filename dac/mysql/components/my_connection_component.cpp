/*
 * Connects the generic connection component to TMySQLConnection. Next to the base's connection
 * object it keeps a typed pointer my_connection_, and it passes database, timeout and isolation
 * changes to that object through SendProp. CreateIConnection gets a connection from
 * GetMySQLConnection, either new or from the pool manager, and installs callbacks through which
 * the server connection asks for more connections and hands them back. ReturnMySQLConnection
 * returns pooled connections and deletes the others. An internal TMyCommand, created in Init, runs
 * parameterized ExecSQL calls, and the service methods connect on demand. TMyConnection adds the
 * port, I/O handler, SSL and embedded/direct options, extending both methods that fill connection
 * settings.
 */
#include "dac/mysql/components/my_connection_component.h"

#include "dac/core/da_param.h"
#include "dac/core/server/messages.h"
#include "dac/core/server/server_types.h"
#include "dac/mysql/client/api/mysql_api_objects.h"
#include "dac/mysql/client/transport/io_handler.h"
#include "dac/mysql/components/my_access_utils.h"
#include "dac/mysql/components/my_command_component.h"
#include "dac/mysql/components/my_dataset.h"
#include "dac/mysql/components/my_sql_monitor.h"
#include "dac/mysql/provider/my_command.h"
#include "dac/mysql/provider/my_connection_pool.h"
#include "dac/mysql/provider/my_error.h"
#include "dac/mysql/provider/my_messages.h"
#include "dac/mysql/provider/my_property_codes.h"
#include "dac/mysql/provider/my_record_set.h"

namespace dac {

DAC_DEFINE_CLASS(TCustomMyConnection, TCustomDAConnection, TComponentClass)
DAC_DEFINE_CLASS(TMyConnection, TCustomMyConnection, TComponentClassOf<TMyConnection>)

TReplaceableHook<TMyConnectDialogClassProc>& MyConnectDialogClassProc() {
  // A function-local static, so the hook is created on the first call and shared by every caller.
  static TReplaceableHook<TMyConnectDialogClassProc> hook;
  return hook;
}

TMySQLAPI& ChosenAPI(bool embedded, bool direct) { return MySQLAPIFor(embedded, direct); }

// ---- TCustomMyConnection ----

TCustomMyConnection::TCustomMyConnection(TComponent* owner) : TCustomDAConnection(owner) { AddMySQLMessages(); }

void TCustomMyConnection::Init() {
  TCustomDAConnection::Init();
  // command_ is made through CreateSQL, which already binds it to this connection, and it is freed
  // in the destructor.
  command_ = static_cast<TMyCommand*>(CreateSQL());
}

TCustomMyConnection::~TCustomMyConnection() {
  if (command_) command_->Free();
}

TCustomMyConnectionOptions* TCustomMyConnection::MyOptions() const {
  // This is null when the options object is not a MySQL one, so callers check it.
  return dynamic_cast<TCustomMyConnectionOptions*>(&Options());
}

void TCustomMyConnection::SendProp(int prop, const Variant& value) const {
  // Without a server connection, values are only stored here and reach later connections through
  // the methods that fill connection settings.
  if (my_connection_) my_connection_->SetProp(prop, value);
}

void TCustomMyConnection::SetDatabase(const std::string& value) {
  // An unchanged value returns early, so a pooled session leaves its pool only on a real change.
  if (value == database_) return;
  database_ = value;
  // A pooled session in another database no longer fits its pool's key.
  if (GetPooling() && GetConnected()) RemoveFromPool();
  SendProp(prMyDatabase, value);
}

void TCustomMyConnection::SetConnectionTimeout(int32_t seconds) {
  if (seconds == connection_timeout_) return;
  connection_timeout_ = seconds;
  SendProp(prMyConnectionTimeout, seconds);
}

void TCustomMyConnection::SetIsolationLevel(TMyIsolationLevel value) {
  if (value == isolation_level_) return;
  isolation_level_ = value;
  SendProp(prMyIsolationLevel, static_cast<int32_t>(value));
}

void TCustomMyConnection::CheckInactive() {
  if (!GetConnected()) return;
  // At design time or while updating, the connection is simply closed; otherwise an open
  // connection raises an error.
  if (ComponentState().Contains(csDesigning) || ComponentState().Contains(csUpdating)) return SetConnected(false);
  DatabaseError(LoadResString(my_messages::SConnectionOpen), this);
}

void TCustomMyConnection::CheckPrepareSupport() {
  TMySQLConnection& connection = ConnectedIConnection();
  // The client check runs first, so a connection lacking both reports the client message.
  if (!connection.GetIsClient41()) DatabaseError(LoadResString(my_messages::SPrepareNotSupportedC), this);
  if (!connection.GetIsServer41()) DatabaseError(LoadResString(my_messages::SPrepareNotSupportedS), this);
}

// ---- the server connection ----

const TMetaClass& TCustomMyConnection::GetIConnectionClass() const { return TMySQLConnection::ClassInfo(); }
const TMetaClass& TCustomMyConnection::GetICommandClass() const { return TMySQLCommand::ClassInfo(); }
const TMetaClass& TCustomMyConnection::GetIRecordSetClass() const { return TMySQLRecordset::ClassInfo(); }

const TDASQLMonitorClass& TCustomMyConnection::SQLMonitorClass() const {
  return SQLMonitorClassOf<TCustomMySQLMonitor>();
}

const TComponentClass* TCustomMyConnection::ConnectDialogClass() const {
  const TMyConnectDialogClassProc proc = MyConnectDialogClassProc().Get();
  // With no dialog hook set, there is no connect dialog class.
  return proc ? proc() : nullptr;
}

void TCustomMyConnection::SetIConnection(std::unique_ptr<TDKConnection> value) {
  // A connection that goes back to its pool must not call back into this
  // component once another one takes it.
  if (my_connection_) {
    // The old connection's callbacks are cleared before it is replaced.
    my_connection_->SetOnGetConnection(nullptr);
    my_connection_->SetOnReturnConnection(nullptr);
  }
  // The typed pointer is taken before the move; the object it points at stays the same once the
  // base owns it.
  my_connection_ = dynamic_cast<TMySQLConnection*>(value.get());
  // Any non-null value must be a TMySQLConnection.
  DAC_ASSERT(!value || my_connection_, "The server connection is not a MySQL connection");
  TCustomDAConnection::SetIConnection(std::move(value));
}

void TCustomMyConnection::CreateIConnection() {
  // An existing server connection is kept.
  if (GetIConnection()) return;
  std::unique_ptr<TMySQLConnection> connection(GetMySQLConnection());
  // These callbacks capture this, which is why SetIConnection clears them when the connection is
  // replaced.
  connection->SetOnGetConnection([this] { return GetMySQLConnection(); });
  connection->SetOnReturnConnection([this](TMySQLConnection* other) { ReturnMySQLConnection(other); });
  SetIConnection(std::move(connection));
}

TMySQLConnection* TCustomMyConnection::GetMySQLConnection() {
  TMySQLConnection* connection = nullptr;
  if (GetPooling()) {
    TMyConnectionParameters parameters;
    FillConnectionParameters(parameters);
    // The pool manager picks the connection by the parameters filled from this component.
    connection = static_cast<TMySQLConnection*>(TMyConnectionPoolManager::GetConnection(parameters));
  } else {
    connection = new TMySQLConnection();
  }
  try {
    // Only connections made here get the component's properties; a pooled one comes already set up
    // through its parameters.
    if (!GetPooling()) FillConnectionProps(*connection);
    if (TCustomMyConnectionOptions* options = MyOptions())
      connection->SetProp(prMyNumericType, static_cast<int32_t>(options->GetNumericType()));
    // Autocommit and EOL conversion go to every connection, pooled or not.
    connection->SetProp(prAutoCommit, GetAutoCommit());
    connection->SetProp(prConvertEOL, GetConvertEOL());
    // When a server connection already exists, the new one is also assigned from it, after the
    // properties above.
    if (my_connection_) connection->Assign(*my_connection_);
  } catch (...) {
    // When any step throws, the connection goes back to its pool or is deleted, so the failed
    // connection is not left behind.
    ReturnMySQLConnection(connection);
    throw;
  }
  return connection;
}

void TCustomMyConnection::ReturnMySQLConnection(TMySQLConnection* connection) {
  if (!connection) return;
  // Only a pool's own connection can go back to it.
  if (connection->GetPool()) return connection->ReturnToPool();
  delete connection;
}

void TCustomMyConnection::FillConnectionProps(TMySQLConnection& connection) const {
  connection.SetProp(prMyDatabase, database_);
  connection.SetProp(prMyConnectionTimeout, connection_timeout_);
  connection.SetProp(prMyIsolationLevel, static_cast<int32_t>(isolation_level_));
  if (const TCustomMyConnectionOptions* options = MyOptions()) {
    connection.SetProp(prMyUseUnicode, options->GetUseUnicode());
    connection.SetProp(prMyCharset, options->GetCharset());
  }
}

void TCustomMyConnection::FillConnectionParameters(TMyConnectionParameters& parameters) const {
  const TPoolingOptions& pooling = PoolingOptions();
  // Pool sizes, lifetime and validation come from the pooling options; the remaining fields
  // describe the session.
  parameters.MinPoolSize = pooling.GetMinPoolSize();
  parameters.MaxPoolSize = pooling.GetMaxPoolSize();
  parameters.ConnectionLifetime = pooling.GetConnectionLifetime();
  parameters.Validate = pooling.GetValidate();
  parameters.Username = GetUsername();
  parameters.Server = GetServer();
  parameters.Password = GetPassword();
  parameters.Database = database_;
  parameters.ConnectionTimeout = connection_timeout_;
  parameters.IsolationLevel = isolation_level_;
  if (const TCustomMyConnectionOptions* options = MyOptions()) {
    parameters.UseUnicode = options->GetUseUnicode();
    parameters.Charset = options->GetCharset();
  }
  // These are base defaults, which TMyConnection overrides with its own port, compression,
  // embedded and direct settings.
  parameters.Port = 0;
  parameters.Compress = false;
  parameters.Embedded = false;
  parameters.Direct = true;
}

TMySQLConnection& TCustomMyConnection::ConnectedIConnection() {
  DAC_ASSERT(my_connection_ != nullptr, "No server connection after connecting");
  return *my_connection_;
}

bool TCustomMyConnection::IsFatalError(const EDAError& error) const {
  if (!dynamic_cast<const EMyError*>(&error)) return TCustomDAConnection::IsFatalError(error);
  // MySQL errors are judged by their code, their message and the server version, which is empty
  // while there is no connection.
  return IsLostSessionError(error.ErrorCode(), error.Message(),
                            my_connection_ ? my_connection_->GetServerVersion() : "");
}

bool TCustomMyConnection::IsKeyViolation(const EDAError& error) const {
  if (!dynamic_cast<const EMyError*>(&error)) return TCustomDAConnection::IsKeyViolation(error);
  // Code 1062 is MySQL's duplicate-key error.
  return error.ErrorCode() == 1062;
}

void TCustomMyConnection::AssignTo(TPersistent* dest) const {
  TCustomDAConnection::AssignTo(dest);
  if (auto* other = dynamic_cast<TCustomMyConnection*>(dest)) {
    // Using the setters lets the target's own side effects run, such as leaving its pool or
    // passing the value to its session.
    other->SetDatabase(database_);
    other->SetConnectionTimeout(connection_timeout_);
    other->SetIsolationLevel(isolation_level_);
  }
}

// ---- services ----

Variant TCustomMyConnection::ExecSQL(const std::string& text, const std::vector<Variant>& params) {
  // Text without parameters runs straight on the session; either way, the result is always Null.
  if (params.empty()) {
    ExecText(text);
  } else {
    ExecWithParams(text, params);
  }
  return Variant::Null();
}

void TCustomMyConnection::ExecText(const std::string& text) {
  // Connecting happens inside WhileInUse, which wraps the whole statement.
  WhileInUse([&] {
    Connect();
    // Every result the text gives is read away, so the session takes the next command.
    ConnectedIConnection().ExecStatement(text);
  });
}

void TCustomMyConnection::ExecWithParams(const std::string& text, const std::vector<Variant>& params) {
  // Emptied first so that an unchanged text is parsed again.
  command_->SQL().SetText("");
  command_->SQL().SetText(text);
  // The command waits as long as the connection's timeout.
  command_->SetCommandTimeout(connection_timeout_);
  TDAParams& command_params = command_->Params();
  // Placeholders beyond the values given get Null, and extra values are ignored. For example, 3
  // placeholders with 2 values leave the third one NULL.
  for (int i = 0; i < command_->ParamCount(); ++i)
    command_params.Items(i)->SetValue(i < static_cast<int>(params.size()) ? params[i] : Variant::Null());
  command_->Execute();
}

std::string TCustomMyConnection::GetServerVersion() {
  std::string version;
  WhileInUse([&] { version = ConnectedIConnection().GetServerVersion(); });
  return version;
}

int32_t TCustomMyConnection::GetThreadId() {
  int32_t id = 0;
  WhileInUse([&] {
    TMySQLConnection& connection = ConnectedIConnection();
    // The thread id from the client library is narrowed to int32_t.
    id = static_cast<int32_t>(connection.GetAPI().mysql_thread_id(connection.GetHandle()));
  });
  return id;
}

std::string TCustomMyConnection::GetExecuteInfo() {
  Connect();
  TMySQLConnection& connection = ConnectedIConnection();
  // mysql_info reports on the session's last statement.
  return connection.GetAPI().mysql_info(connection.GetHandle());
}

void TCustomMyConnection::Ping() {
  Connect();
  TMySQLConnection& connection = ConnectedIConnection();
  // A negative timeout is raised to 0 before the ping, and a nonzero ping result is turned into an
  // error through MySQLError.
  connection.GetAPI().SetTimeout(connection.GetHandle(), static_cast<uint32_t>(std::max(connection_timeout_, 0)));
  if (connection.GetAPI().mysql_ping(connection.GetHandle()) != 0) connection.MySQLError(this);
}

TComponent* TCustomMyConnection::CreateSQL() {
  // release hands the command to the caller, who owns it from then on.
  TComponentPtr<TMyCommand> command = MakeComponentPtr<TMyCommand>();
  command->SetConnection(this);
  return command.release();
}

TComponent* TCustomMyConnection::CreateDataSet() {
  TComponentPtr<TMyQuery> query = MakeComponentPtr<TMyQuery>();
  query->SetConnection(this);
  return query.release();
}

// ---- TMyConnection ----

TMyConnection::TMyConnection(TComponent* owner)
    : TCustomMyConnection(owner), ssl_options_(std::make_unique<TMyConnectionSSLOptions>(this)) {}

TMyConnection::~TMyConnection() = default;

void TMyConnection::BeforeDestruction() {
  // The handler is unregistered before destruction, so it does not keep a pointer to this
  // connection.
  TCustomMyConnection::BeforeDestruction();
  if (io_handler_) TMyIOHandlerUtils::UnRegisterClient(io_handler_, this);
  io_handler_ = nullptr;
}

std::unique_ptr<TDAConnectionOptions> TMyConnection::CreateOptions() {
  return std::make_unique<TMyConnectionOptions>(this);
}

TMyConnectionOptions& TMyConnection::GetOptions() const {
  auto* options = dynamic_cast<TMyConnectionOptions*>(&Options());
  DAC_ASSERT(options != nullptr, "The connection has no MySQL options");
  return *options;
}

bool TMyConnection::GetEmbedded() const { return GetOptions().GetEmbedded(); }
void TMyConnection::SetEmbedded(bool value) { GetOptions().SetEmbedded(value); }

void TMyConnection::SetPort(int32_t value) {
  if (value == port_) return;
  // The port is used when a connection is made, so the connection is closed before the port
  // changes.
  Disconnect();
  port_ = value;
  SendProp(prMyPort, value);
}

void TMyConnection::SetIOHandler(TMyIOHandler* value) {
  if (value == io_handler_) return;
  // The old handler is unregistered before the connection is closed, the new one is registered,
  // and any existing server connection is switched to it.
  if (io_handler_) TMyIOHandlerUtils::UnRegisterClient(io_handler_, this);
  Disconnect();
  io_handler_ = value;
  if (io_handler_) TMyIOHandlerUtils::RegisterClient(io_handler_, this);
  if (IConnection()) IConnection()->SetIOHandler(io_handler_);
}

std::string TMyConnection::GetClientVersion() {
  const TMyConnectionOptions& options = GetOptions();
  // A direct, non-embedded connection loads no client library and reports a fixed version string.
  if (options.GetDirect() && !options.GetEmbedded()) return "4.1.3 Direct";
  if (GetConnected()) return ConnectedIConnection().GetClientVer();
  // An unconnected probe asks the chosen non-direct API for its client version.
  TMySQLConnection probe;
  probe.SetAPI(ChosenAPI(options.GetEmbedded(), false));
  // Loading the embedded library starts its server: with this connection's parameters.
  probe.SetProp(prMyEmbParams, options.GetEmbeddedParams().Text());
  return probe.GetClientVer();
}

void TMyConnection::FillConnectionProps(TMySQLConnection& connection) const {
  TCustomMyConnection::FillConnectionProps(connection);
  connection.SetIOHandler(io_handler_);
  connection.SetProp(prMyPort, port_);
  const TMyConnectionOptions& options = GetOptions();
  // The client API is chosen by the embedded and direct options.
  TMyAccessUtils::SetIntAPI(connection, ChosenAPI(options.GetEmbedded(), options.GetDirect()));
  connection.SetProp(prMyCompress, options.GetCompress());
  connection.SetProp(prMyProtocol, static_cast<int32_t>(options.GetProtocol()));
  connection.SetProp(prMyEmbParams, options.GetEmbeddedParams().Text());
  connection.SetProp(prMySSLCipher, ssl_options_->GetChipherList());
  connection.SetProp(prMySSLCA, ssl_options_->GetCACert());
  connection.SetProp(prMySSLKey, ssl_options_->GetKey());
  connection.SetProp(prMySSLCert, ssl_options_->GetCert());
}

void TMyConnection::FillConnectionParameters(TMyConnectionParameters& parameters) const {
  TCustomMyConnection::FillConnectionParameters(parameters);
  const TMyConnectionOptions& options = GetOptions();
  // These override the defaults from the base class with this connection's port, handler, options
  // and SSL settings.
  parameters.Port = port_;
  parameters.IOHandler = io_handler_;
  parameters.Compress = options.GetCompress();
  parameters.Protocol = options.GetProtocol();
  parameters.Embedded = options.GetEmbedded();
  parameters.EmbeddedParams = options.GetEmbeddedParams().Text();
  parameters.Direct = options.GetDirect();
  parameters.SSLCipher = ssl_options_->GetChipherList();
  parameters.SSLCA = ssl_options_->GetCACert();
  parameters.SSLKey = ssl_options_->GetKey();
  parameters.SSLCert = ssl_options_->GetCert();
}

void TMyConnection::AssignTo(TPersistent* dest) const {
  // The port and SSL options are copied first, then the base copies the rest.
  if (auto* other = dynamic_cast<TMyConnection*>(dest)) {
    other->SetPort(port_);
    other->SetSSLOptions(*ssl_options_);
  }
  TCustomMyConnection::AssignTo(dest);
}

}  // namespace dac
