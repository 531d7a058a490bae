/*
 * Connects the generic SQL command component to a MySQL server command. It keeps a typed pointer
 * command_ and, whenever a command is attached, gives it the timeout and a ReadParams callback;
 * without a connection it creates a command of its own and keeps ownership of it. While
 * AssembleSQL has prMyKeepParamPositions switched on, parameter parsing records on the command the
 * 1-based position of each "?". Parsers follow the session's character set and backslash escaping.
 * Prepare and Execute wrap the base call in BeginConnection and EndConnection, on success and on
 * throw alike, and a successful execute stores the connection's last insert id.
 */
#include "dac/mysql/components/my_command_component.h"

#include "dac/core/da_param.h"
#include "dac/core/dataset/dataset_component.h"
#include "dac/core/macros.h"
#include "dac/core/server/server_types.h"
#include "dac/mysql/components/my_connection_component.h"
#include "dac/mysql/components/my_connection_options.h"
#include "dac/mysql/provider/my_command.h"
#include "dac/mysql/provider/my_parser.h"
#include "dac/mysql/provider/my_property_codes.h"
#include "dac/mysql/provider/my_sql_charsets.h"

namespace dac {

DAC_DEFINE_CLASS(TMyCommand, TCustomDASQL, TComponentClassOf<TMyCommand>)

TMyCommand::TMyCommand(TComponent* owner) : TCustomDASQL(owner) {}

void TMyCommand::Init() {
  TCustomDASQL::Init();
  SetAutoCommit(true);
  Macros().SetParserClass(TMyParser::ParserClass());
  // The parser maker captures this, so every parser built for the macros comes from CreateParser.
  Macros().SetParserMaker([this](const std::string& sql) { return CreateParser(sql); });
}

TMyCommand::~TMyCommand() {
  // The base's pointer is cleared only when it still points at the owned command, before
  // own_command_ destroys that command.
  if (own_command_ && GetICommand() == own_command_.get()) TCustomDASQL::SetICommand(nullptr);
}

TCustomMyConnection* TMyCommand::GetConnection() const {
  return dynamic_cast<TCustomMyConnection*>(TCustomDASQL::GetConnection());
}

void TMyCommand::SetConnection(TCustomMyConnection* value) { TCustomDASQL::SetConnection(value); }

void TMyCommand::CreateICommand() {
  TCustomDASQL::CreateICommand();
  // When the base made a command from the connection, the command owned here is no longer needed
  // and is released.
  if (GetICommand()) {
    own_command_.reset();
    return;
  }
  // Without a connection the command still keeps the settings made meanwhile.
  auto command = std::make_unique<TMySQLCommand>();
  // command.get() stays the same object after the move, so SetICommand and own_command_ refer to
  // one command.
  SetICommand(command.get());
  own_command_ = std::move(command);
}

void TMyCommand::SetICommand(TDKCommand* value) {
  // For a command that is not a MySQL one, command_ becomes null and the settings below are not
  // passed on.
  command_ = dynamic_cast<TMySQLCommand*>(value);
  if (command_) {
    // A timeout set while no command was attached reaches the new command here.
    command_->SetProp(prMyCommandTimeout, command_timeout_);
    command_->SetReadParams([this] { ReadParams(); });
  }
  TCustomDASQL::SetICommand(value);
}

void TMyCommand::SetCommandTimeout(int32_t seconds) {
  if (seconds == command_timeout_) return;
  command_timeout_ = seconds;
  if (command_) command_->SetProp(prMyCommandTimeout, seconds);
}

void TMyCommand::AssignTo(TPersistent* dest) const {
  TCustomDASQL::AssignTo(dest);
  // Besides what the base copies, the AfterExecute handler goes to another TMyCommand.
  if (auto* other = dynamic_cast<TMyCommand*>(dest)) other->SetAfterExecute(GetAfterExecute());
}

void TMyCommand::InternalExecute(int iters) {
  TCustomDASQL::InternalExecute(iters);
  // The server command's cursor goes back to csInactive after every execute.
  if (command_) command_->SetCursorState(csInactive);
}

void TMyCommand::DoAfterExecute(bool result) {
  if (result) {
    // When the execute failed or the property is not found, insert_id_ keeps its previous value.
    TCustomDAConnection* connection = UsedConnection();
    Variant id;
    if (connection && connection->GetIConnection() && connection->GetIConnection()->GetProp(prMyLastInsertId, id))
      insert_id_ = id.AsInt64();
  }
  TCustomDASQL::DoAfterExecute(result);
}

std::string TMyCommand::ParseSQL(const std::string& sql, TDAParams* params, const std::string& rename_prefix) {
  // With no ':' the text has no named parameters; for example, "SELECT 1" comes back unchanged and
  // any old params are cleared.
  if (sql.find(':') == std::string::npos) {
    if (params) params->Clear();
    return sql;
  }
  return TCustomDASQL::ParseSQL(sql, params, rename_prefix);
}

void TMyCommand::ParseSQLParam(std::string& builder, TParser& parser, TDAParams* params, char left_quote,
                               char right_quote, const std::string& rename_prefix) {
  if (!params) return TCustomDASQL::ParseSQLParam(builder, parser, params, left_quote, right_quote, rename_prefix);
  const int count = params->Count();
  const size_t length = builder.size();
  TCustomDASQL::ParseSQLParam(builder, parser, params, left_quote, right_quote, rename_prefix);
  // A position is recorded only when this call added exactly one parameter.
  if (params->Count() != count + 1) return;
  // The "?" sits at the 0-based index length. For example, after "SELECT " (7 characters) its
  // position is 8.
  DAC_ASSERT(builder.size() == length + 1, "A parameter took more than one character");
  // The 1-based position of the "?" just written.
  if (command_) command_->SetProp(prMyParamPosition, static_cast<int32_t>(length + 1));
}

// Read as the connection's session will: in its character set, and in its
// escaping mode when it is open (the command checks the mode again when it runs).
std::unique_ptr<TParser> TMyCommand::CreateParser(const std::string& sql) {
  auto parser = MakeParser<TMyParser>(sql);
  TCustomDAConnection* used = UsedConnection();
  // A dataset's command runs on the dataset's connection.
  if (auto* data_set = dynamic_cast<TCustomDADataSet*>(GetDataSet()); !used && data_set) used = data_set->UsedConnection();
  TCustomMyConnection* connection = dynamic_cast<TCustomMyConnection*>(used);
  if (!connection) return parser;
  // On an open session, the parser takes that session's escaping mode and character set.
  if (TMySQLConnection* session = connection->IConnection(); session && session->GetConnected()) {
    const TMySQLEscaping escaping = session->GetEscaping();
    parser->SetBackslashEscapes(!escaping.no_backslash_escapes);
    parser->SetCharsetKind(CharsetKindOf(escaping.charset));
  } else if (const TCustomMyConnectionOptions* options = connection->MyOptions()) {
    parser->SetCharsetKind(CharsetKindOf(SessionCharset(options->GetUseUnicode(), options->GetCharset())));
  }
  return parser;
}

void TMyCommand::AssembleSQL() {
  // Without ParamCheck, and outside design time, no positions are recorded.
  if (!GetParamCheck() && !Designing()) return TCustomDASQL::AssembleSQL();
  // The positions recorded while the parameters are parsed go with the text.
  if (command_) command_->SetProp(prMyKeepParamPositions, true);
  try {
    TCustomDASQL::AssembleSQL();
  } catch (...) {
    // The flag is switched off again on a throw, so a later assemble does not go on recording
    // positions.
    if (command_) command_->SetProp(prMyKeepParamPositions, false);
    throw;
  }
  if (command_) command_->SetProp(prMyKeepParamPositions, false);
}

void TMyCommand::ReadParams() {
  Variant read;
  // The base reads parameters only when the command reports prMyPrevCount and it is true.
  if (command_ && command_->GetProp(prMyPrevCount, read) && read.AsBoolean()) TCustomDASQL::ReadParams();
}

void TMyCommand::Prepare() {
  BeginConnection(true);
  try {
    if (TCustomMyConnection* connection = dynamic_cast<TCustomMyConnection*>(UsedConnection()))
      connection->CheckPrepareSupport();
    TCustomDASQL::Prepare();
  } catch (...) {
    EndConnection();
    throw;
  }
  EndConnection();
}

void TMyCommand::Execute(int iters) {
  BeginConnection(true);
  try {
    TCustomDASQL::Execute(iters);
  } catch (...) {
    EndConnection();
    throw;
  }
  EndConnection();
}

void TMyCommand::BreakExec() {
  // This requires an attached MySQL command.
  DAC_ASSERT(command_ != nullptr, "The command has no server command");
  command_->BreakExec();
}

}  // namespace dac
