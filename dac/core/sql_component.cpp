// The SQL command component's life: its command and connection, its SQL
// text with the parameters and macros made from it, its settings and filing.
#include "dac/core/sql_component.h"

#include <exception>

#include "dac/core/connection_component.h"
#include "dac/core/da_param.h"
#include "dac/core/macros.h"
#include "dac/core/server/command.h"
#include "dac/core/server/connection.h"
#include "dac/core/server/messages.h"
#include "dac/core/sql_owner.h"
#include "dac/core/update_sql.h"
#include "dac/framework/classes/database_error.h"
#include "dac/framework/classes/update_pair.h"
#include "dac/framework/data/params/filer.h"

namespace dac {

DAC_DEFINE_CLASS(TCustomDASQL, TComponent, TComponentClassOf<TCustomDASQL>)

TCustomDASQL::TCustomDASQL(TComponent* owner) : TComponent(owner), sql_(std::make_unique<TStringList>()) {}

TCustomDASQL::~TCustomDASQL() = default;

// When the owner is an SQL owner, the macros belong to that owner and no command is made here; a
// standalone component makes its own command now.
void TCustomDASQL::Init() {
  TComponent::Init();
  sql_->SetOnChange([this](TObject* sender) { SQLChanged(sender); });
  params_ = CreateParamsObject();
  const bool served = SQLOwnerOf(Owner()) != nullptr;
  macros_ = std::make_unique<TMacros>(served ? Owner() : this);
  // Records creation while designing; Loaded clears it.
  design_create_ = Designing();
  if (!served) CreateICommand();
}

void TCustomDASQL::BeforeDestruction() {
  // An error from UnPrepare is kept and rethrown only after the registration is dropped and the
  // base has run.
  std::exception_ptr failed;
  try {
    UnPrepare();
  } catch (...) {
    failed = std::current_exception();
  }
  // Whatever happened, the connection must not keep a pointer to us.
  registration_.MoveTo(nullptr);
  TComponent::BeforeDestruction();
  if (failed) std::rethrow_exception(failed);
}

std::unique_ptr<TDAParams> TCustomDASQL::CreateParamsObject() { return std::make_unique<TDAParams>(this); }

// ---- the command ----

void TCustomDASQL::CreateICommand() {
  TCustomDAConnection* used = UsedConnection();
  // The old command is freed only after the new one is bound, so icommand_ never points at a freed
  // command in between.
  std::unique_ptr<TDKCommand> old = std::move(owned_command_);
  // With no used connection there is no command, and icommand_ becomes null.
  owned_command_ = used ? used->CreateICommand() : nullptr;
  SetICommand(owned_command_.get());
}

void TCustomDASQL::FreeICommand() {
  // Unbound before it is freed, so icommand_ never dangles.
  SetICommand(nullptr);
  owned_command_.reset();
}

void TCustomDASQL::SetICommand(TDKCommand* value) {
  // Binding pushes the current state into the command: server connection, final SQL, autocommit,
  // after-execute hook and the component it reports to.
  icommand_ = value;
  if (!value) return;
  TCustomDAConnection* used = UsedConnection();
  value->SetConnection(used ? used->GetIConnection() : nullptr);
  value->SetSQL(final_sql_);
  value->SetProp(prAutoCommit, auto_commit_);
  value->SetAfterExecute([this](bool result) { DoAfterExecute(result); });
  TComponent* owner = Owner();
  // A command that serves a dataset or an update-SQL owner reports to that owner; otherwise it
  // reports to this component.
  const bool for_data_set = SQLOwnerOf(owner) || dynamic_cast<TCustomDAUpdateSQL*>(owner);
  value->SetComponent(for_data_set ? owner : this);
  // When the command does not build parameters from the SQL itself, this component's parameters
  // are written to it.
  if (!CommandMakesParams()) WriteParams(false);
}

void TCustomDASQL::CheckICommand() {
  // A dataset's command belongs to its record set.
  if (SQLOwnerOf(Owner())) return;
  TCustomDAConnection* used = UsedConnection();
  // Kept while its class fits the used connection's command class; after a change to another kind
  // of connection, it is remade.
  if (icommand_ && used && icommand_->InheritsFrom(used->GetICommandClass())) return;
  FreeICommand();
  CreateICommand();
}

bool TCustomDASQL::CommandMakesParams() const {
  Variant answer;
  // No command, an unanswered property and a false answer all mean this component parses the
  // parameters itself.
  return icommand_ && icommand_->GetProp(prParamCheck, answer) && answer.AsBoolean();
}

void TCustomDASQL::BindServerConnection(TDKConnection* connection) {
  // A connection to bind with no command yet makes one first; a null connection with no command
  // does nothing.
  if (connection && !icommand_) CheckICommand();
  if (icommand_) icommand_->SetConnection(connection);
}

// ---- the connection ----

void TCustomDASQL::SetConnection(TCustomDAConnection* value) {
  // Skips only when value is both the chosen and the used connection; otherwise UsedConnection
  // picks another one, so everything is rebound.
  if (value == connection_ && value == UsedConnection()) return;
  if (UsedConnection()) Disconnect();
  connection_ = value;
  registration_.MoveTo(value);
  CheckICommand();
  TCustomDAConnection* used = UsedConnection();
  if (icommand_) icommand_->SetConnection(used ? used->GetIConnection() : nullptr);
}

void TCustomDASQL::CheckConnection() { BeginConnection(false); }

void TCustomDASQL::BeginConnection(bool no_connect_check) {
  TCustomDAConnection* used = UsedConnection();
  // The callback binds the command to the used connection's server connection.
  TakeClientConnection(used, this, no_connect_check, [&] {
    // A connection the provider chose rather than the user's.
    if (!connection_ && registration_.Connection() != used) registration_.MoveTo(used);
    CheckICommand();
    if (icommand_) icommand_->SetConnection(used->GetIConnection());
  });
}

void TCustomDASQL::EndConnection() {
  if (TCustomDAConnection* used = UsedConnection()) used->InternalDisconnect();
}

void TCustomDASQL::Disconnect() {
  // With a dataset, disconnecting is the dataset's job; on its own, the component only unprepares.
  if (data_set_) return data_set_->OwnerDisconnect();
  UnPrepare();
}

void TCustomDASQL::ConnectChange(TObject* /*sender*/, bool connecting) {
  if (!connecting) Disconnect();
}

TComponent* TCustomDASQL::GetTraceParent() const { return UsedConnection(); }

// ---- SQL text ----

void TCustomDASQL::SetSQL(const TStrings& value) {
  // Equal text changes nothing, so the parameters and macros are not rebuilt.
  if (sql_->Text() == value.Text()) return;
  WithinUpdate(*sql_, [&] { sql_->Assign(&value); });
}

void TCustomDASQL::SQLChanged(TObject* /*sender*/) {
  // A text change first undoes any preparation, through the dataset when there is one.
  if (data_set_) {
    data_set_->OwnerSQLChanged();
  } else {
    UnPrepare();
  }
  // Macro edits come back here with scanning off, so the macros being set are not rescanned from
  // the text.
  if (!no_macro_scan_) ScanMacros();
  // Normally the text is assembled with macros and parameters; in raw mode it goes to the command
  // as written.
  if (!raw_text_) return AssembleSQL();
  final_sql_ = sql_->Text();
  if (icommand_) icommand_->SetSQL(final_sql_);
}

void TCustomDASQL::MacrosChanged() {
  // Restored on failure too, so a raising SQLChanged does not leave scanning off.
  no_macro_scan_ = true;
  try {
    SQLChanged(this);
  } catch (...) {
    no_macro_scan_ = false;
    throw;
  }
  no_macro_scan_ = false;
}

void TCustomDASQL::ScanMacros() {
  if (data_set_) return data_set_->OwnerScanMacros();
  macros_->Scan(sql_->Text());
}

std::string TCustomDASQL::GetFinalSQL() {
  std::string text = sql_->Text();
  size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  text.resize(end);
  if (macros_->Count() > 0) macros_->Expand(text);
  return text;
}

void TCustomDASQL::AssembleSQL() {
  final_sql_ = data_set_ ? data_set_->OwnerFinalSQL() : GetFinalSQL();
  // Parameters are rebuilt only with checking on or while designing; otherwise only the text
  // reaches the command and the parameters stay as they are.
  if (param_check_ || Designing()) return AssembleParams();
  if (icommand_) icommand_->SetSQL(final_sql_);
}

void TCustomDASQL::AssembleParams() {
  // A fresh list takes the new parameters, so values of old ones can carry over by name.
  std::unique_ptr<TDAParams> fresh = CreateParamsObject();
  if (CommandMakesParams()) {
    // When the command builds parameters, the old ones are saved in fresh, the command gets the
    // text, CreateParams remakes the list, and the saved values are copied back.
    fresh->Assign(params_.get());
    icommand_->SetSQL(final_sql_);
    CreateParams();
    params_->AssignValues(*fresh);
    return;
  }
  fresh->SetNeedUpdate(false);
  // ParseSQL collects the parameters into fresh and returns the text the command is given.
  final_sql_ = ParseSQL(final_sql_, fresh.get(), "");
  // Values of old parameters whose names survive carry into the new ones.
  fresh->AssignValues(*params_);
  // Moved rather than copied: parameters of one name go on sharing their value.
  WithinUpdate(*params_, [&] {
    params_->Clear();
    while (fresh->Count() > 0) fresh->Items(0)->SetCollection(params_.get());
  });
  if (!icommand_) return;
  icommand_->SetSQL(final_sql_);
  WriteParams(false);
}

// ---- parameters and macros ----

void TCustomDASQL::SetParams(const TDAParams& value) { params_->AssignValues(value); }

int TCustomDASQL::ParamCount() const { return params_->Count(); }

TDAParam* TCustomDASQL::FindParam(const std::string& name) const { return params_->FindParam(name); }

TDAParam* TCustomDASQL::ParamByName(const std::string& name) const { return params_->ParamByName(name); }

Variant TCustomDASQL::GetParamValues(const std::string& names) const { return params_->GetParamValues(names); }

void TCustomDASQL::SetParamValues(const std::string& names, const Variant& values) {
  params_->SetParamValues(names, values);
}

void TCustomDASQL::SetMacros(const TMacros& value) { macros_->Assign(&value); }

int TCustomDASQL::MacroCount() const { return macros_->Count(); }

TMacro* TCustomDASQL::FindMacro(const std::string& name) const { return macros_->FindMacro(name); }

TMacro* TCustomDASQL::MacroByName(const std::string& name) const { return macros_->MacroByName(name); }

void TCustomDASQL::SetParamCheck(bool value) {
  param_check_ = value;
  // While designing, checking is on whatever the stored value.
  const bool check = value || Designing();
  if (icommand_) icommand_->SetProp(prParamCheck, check);
  // Turning checking on reassembles at once; turning it off leaves the current parameters in
  // place.
  if (check) AssembleSQL();
}

// ---- settings and filing ----

void TCustomDASQL::SetAutoCommit(bool value) {
  auto_commit_ = value;
  // A command made later takes the value when it is bound.
  if (icommand_) icommand_->SetProp(prAutoCommit, value);
}

void TCustomDASQL::Loaded() {
  TComponent::Loaded();
  design_create_ = false;
}

void DefineParamsAndMacros(TFiler& filer, TDAParams& params, TMacros& macros, const TDAParams* ancestor_params,
                           const TMacros* ancestor_macros) {
  // Macros first: reading them reassembles the SQL and its parameters, which
  // would drop parameters read before that its text does not name.
  filer.DefineBinaryProperty(
      "MacroData", [&macros](TStream& stream) { TReader(stream).ReadCollection(macros); },
      [&macros](TStream& stream) { TWriter(stream).WriteCollection(macros); },
      ancestor_macros ? !macros.IsEqual(*ancestor_macros) : macros.Count() > 0);
  // Each property is written only when it differs from the ancestor's, or, with no ancestor, when
  // it is not empty.
  filer.DefineBinaryProperty(
      "ParamData", [&params](TStream& stream) { TReader(stream).ReadCollection(params); },
      [&params](TStream& stream) { TWriter(stream).WriteCollection(params); },
      ancestor_params ? !params.IsEqual(*ancestor_params) : params.Count() > 0);
}

void TCustomDASQL::DefineProperties(TFiler& filer) {
  TComponent::DefineProperties(filer);
  const auto* ancestor = dynamic_cast<const TCustomDASQL*>(filer.Ancestor());
  DefineParamsAndMacros(filer, *params_, *macros_, ancestor ? ancestor->params_.get() : nullptr,
                        ancestor ? ancestor->macros_.get() : nullptr);
}

void TCustomDASQL::AssignTo(TPersistent* dest) const {
  // Any other kind of destination goes to the base.
  auto* other = dynamic_cast<TCustomDASQL*>(dest);
  if (!other) return TComponent::AssignTo(dest);
  // Order matters: the connection and parameter checking come first, so that setting the text
  // builds parameters the same way; macros follow the text, whose change rescans them; parameter
  // values come last, so the reassembly does not drop them.
  other->SetConnection(connection_);
  other->SetParamCheck(param_check_);
  other->SQL().SetText(sql_->Text());
  other->SetMacros(*macros_);
  other->SetParams(*params_);
  other->SetDebug(debug_);
  other->SetAutoCommit(auto_commit_);
}

}  // namespace dac
