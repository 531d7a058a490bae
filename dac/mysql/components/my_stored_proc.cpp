/*
 * Turns a stored procedure name into call text and a matching parameter list for the MySQL
 * dataset, then runs it. SetStoredProcName clears the SQL text. PrepareSQL, reached from Prepare,
 * BeforeOpenCursor and BeforeExecute, rebuilds the text only while it is empty, asking the
 * provider connection through CreateProcCall and merging the parameters it describes. Execution
 * keeps the call on the dataset's own connection and, when rows come back, moves to the last
 * result so the fields and rows are that result's. Execute wraps the whole run in one trace and
 * reads the processed row count afterwards.
 */
#include "dac/mysql/components/my_stored_proc.h"

#include "dac/core/da_param.h"
#include "dac/core/dataset/dataset_options.h"
#include "dac/core/server/messages.h"
#include "dac/core/server/param_desc.h"
#include "dac/core/server/record_set.h"
#include "dac/framework/classes/database_error.h"
#include "dac/framework/classes/exceptions.h"
#include "dac/framework/classes/with_cleanup.h"
#include "dac/mysql/components/my_connection_component.h"
#include "dac/mysql/provider/my_connection.h"
#include "dac/mysql/provider/my_property_codes.h"
#include "dac/mysql/provider/my_record_set.h"
#include "dac/store/dataset/mem_dataset.h"
#include "platform/text/ascii.h"

namespace dac {

DAC_DEFINE_CLASS(TCustomMyStoredProc, TCustomMyDataSet, ::dac::TComponentClassOf<TCustomMyStoredProc>)
DAC_DEFINE_CLASS(TMyStoredProc, TCustomMyStoredProc, ::dac::TComponentClassOf<TMyStoredProc>)

namespace {

// Maps a provider parameter direction to the dataset parameter type one to one. Any other value
// ends in an assertion failure, so no type is returned for it.
TParamType ParamTypeOf(TParamDirection direction) {
  switch (direction) {
    case pdInput: return ptInput;
    case pdOutput: return ptOutput;
    case pdInputOutput: return ptInputOutput;
    case pdResult: return ptResult;
    default: break;
  }
  AssertionFailed("Invalid value in ConvertDKParamTypeToBDE(const Value: TParamDirection): TParamType", __FILE__,
                  __LINE__);
}

// The described parameters into params, in order.
void TakeDescribedParams(const TParamDescs& described, TDAParams& params) {
  // Each described parameter is matched by name. An existing one keeps the value the caller set
  // and only has its type, data type, name and size brought in line. A missing one is created and
  // also takes the described value.
  for (int i = 0; i < described.Count(); ++i) {
    const TParamDesc& desc = *described.Items(i);
    const TParamType type = ParamTypeOf(desc.GetParamType());
    TDAParam* param = params.FindParam(desc.GetName());
    const bool is_new = param == nullptr;
    if (is_new) param = params.CreateParam(ftUnknown, desc.GetName(), type);
    param->SetParamType(type);
    const TFieldType field_type = GetFieldType(desc.GetDataType());
    if (param->GetDataType() != field_type) param->SetDataType(field_type);
    param->SetName(desc.GetName());
    if (is_new) param->SetValue(desc.GetValue());
    param->SetSize(desc.GetSize());
  }
}

}  // namespace

std::string CreateProcCall(TCustomMyConnection& connection, TDAParams* params, const std::string& name,
                           bool quote_names) {
  // Connects only when the connection was closed, and the cleanup disconnects only in that case,
  // even when describing throws. The caller's connection state is left as it was found.
  const bool was_connected = connection.GetConnected();
  if (!was_connected) connection.Connect();
  std::string sql;
  WithCleanup(
      [&] {
        TParamDescs described;
        sql = connection.IConnection()->CreateProcCall(true, described, name, quote_names);
        // params may be null when only the text is wanted.
        if (params) TakeDescribedParams(described, *params);
      },
      [&] {
        if (!was_connected) connection.Disconnect();
      });
  return sql;
}

void TCustomMyStoredProc::SetStoredProcName(const std::string& value) {
  // An equal name keeps the prepared text. Otherwise the text is cleared and rebuilt at once only
  // if the connection is open and the trimmed name is not blank, so a name can be set without a
  // server.
  if (value == stored_proc_name_) return;
  SQL().Clear();
  stored_proc_name_ = std::string(plat::TrimBlanks(value));
  if (UsedConnection() && UsedConnection()->GetConnected() && !stored_proc_name_.empty()) PrepareSQL();
}

void TCustomMyStoredProc::PSSetCommandText(const std::string& text) {
  // An empty command text leaves the procedure name unchanged.
  if (!text.empty()) SetStoredProcName(text);
}

void TCustomMyStoredProc::PrepareSQL() {
  // A non-empty SQL text counts as already built. Clearing it, as SetStoredProcName does, is what
  // forces a rebuild.
  if (SQL().Count() > 0) return;
  if (stored_proc_name_.empty()) DatabaseError(LoadResString(SStoredProcNotDefined));
  // The connection is held for the description and released by the cleanup even when building the
  // call throws.
  BeginConnection(true);
  WithCleanup(
      [this] {
        auto* used = dynamic_cast<TCustomMyConnection*>(UsedConnection());
        DAC_ASSERT(used != nullptr, "A MySQL connection expected");
        TDAParams described;
        const std::string sql = CreateProcCall(*used, &described, stored_proc_name_, Options().GetQuoteNames());
        // The new list takes the values of the current parameters before it replaces them. Values
        // survive a rebuild while the list follows the procedure's described signature.
        described.AssignValues(Params());
        SQL().SetText(sql);
        Params().Assign(&described);
      },
      [this] { EndConnection(); });
}

void TCustomMyStoredProc::Prepare() {
  PrepareSQL();
  TCustomMyDataSet::Prepare();
}

void TCustomMyStoredProc::BeforeOpenCursor(bool field_info_only) {
  PrepareSQL();
  TCustomMyDataSet::BeforeOpenCursor(field_info_only);
}

void TCustomMyStoredProc::BeforeExecute() {
  if (!GetPrepared()) PrepareSQL();
  TCustomMyDataSet::BeforeExecute();
}

void TCustomMyStoredProc::InternalExecute() {
  TMySQLRecordset* record_set = MyRecordSet();
  if (!record_set) return TCustomMyDataSet::InternalExecute();
  // Every result is read here: the call runs on the connection itself, in
  // its transaction, not on a second one for the rows to come.
  const bool create_connection = record_set->GetCreateConnection();
  // Switched off for this run only; the cleanup restores the earlier value even when execution
  // throws.
  record_set->SetProp(prMyCreateConnection, false);
  WithCleanup(
      [&] {
        TCustomMyDataSet::InternalExecute();
        // Only a call that returns rows has a last result to open.
        if (record_set->GetCommandType() != ctCursor) return;
        record_set->OpenLastResult();
        // The fields are those of the last result.
        FieldDefs().SetUpdated(false);
      },
      [&] { record_set->SetProp(prMyCreateConnection, create_connection); });
}

void TCustomMyStoredProc::CreateIRecordSet() {
  TCustomMyDataSet::CreateIRecordSet();
  DAC_ASSERT(GetIRecordSet() != nullptr, "The stored procedure has no record set");
  // The base must have created a record set; it is flagged with prMyStoredProc for the provider to
  // read.
  GetIRecordSet()->SetProp(prMyStoredProc, true);
}

void TCustomMyStoredProc::Execute() {
  DAC_ASSERT(GetICommand() != nullptr, "The stored procedure has no command");
  const std::string sql = GetFinalSQL();
  RunTraced(sql, &Params(), "", [this] {
    // The statements of the run are not traced again.
    const bool lock_debug = GetLockDebug();
    // The earlier lock state comes back in the cleanup even when execution throws.
    SetLockDebug(true);
    WithCleanup(
        [this] {
          TCustomMyDataSet::Execute();
          // Prepared, the call opened on its first result: the later ones are read past.
          if (GetActive() && GetPrepared() && MyRecordSet()) {
            MyRecordSet()->OpenLastResult();
            Resync({});
          }
        },
        [&] { SetLockDebug(lock_debug); });
    Variant rows;
    // The count is taken only when the command reports one; otherwise RowsAffected keeps its
    // value.
    if (GetICommand()->GetProp(prRowsProcessed, rows)) SetRowsAffected(rows.AsInt32());
  });
}

void TCustomMyStoredProc::AssignTo(TPersistent* dest) const {
  TCustomMyDataSet::AssignTo(dest);
  auto* other = dynamic_cast<TCustomMyStoredProc*>(dest);
  if (!other) return;
  other->SetStoredProcName(stored_proc_name_);
  // Only parameters the target has under the same name and with the same data type take this one's
  // settings; all others are left alone.
  for (int i = 0; i < Params().Count(); ++i) {
    TDAParam* own = Params().Items(i);
    TDAParam* theirs = other->Params().FindParam(own->Name());
    if (theirs && theirs->GetDataType() == own->GetDataType()) theirs->Assign(own);
  }
}

}  // namespace dac
