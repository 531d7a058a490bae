/*
 * Runs the statement that writes a dataset's row back, or reads it again, on one query component
 * per statement type, kept in queries_. ChooseStatement picks the text in order: the text passed
 * in, then an update object's statement, then the dataset's own statement, and only then a
 * generated one. Run fills the query's parameters from the row's fields. It then executes the
 * statement, with monitor tracing around the call, and passes the result to merge_ or checks the
 * affected row count. query_ is shared state: it names the component of the current statement, and
 * every later step works on it. In batch mode, statements and parameters are gathered in batch_
 * and run together as stBatchUpdate.
 */
#include "dac/core/dataset/update_statement_runner.h"

#include "dac/core/access_utils.h"
#include "dac/core/connection_component.h"
#include "dac/core/da_param.h"
#include "dac/core/dataset/dataset_component.h"
#include "dac/core/dataset/dataset_options.h"
#include "dac/core/dataset/param_info.h"
#include "dac/core/dataset/sql_generator.h"
#include "dac/core/dataset/update_batch.h"
#include "dac/core/macros.h"
#include "dac/core/server/connection.h"
#include "dac/core/server/messages.h"
#include "dac/core/server/record_set.h"
#include "dac/core/sql_component.h"
#include "dac/core/trace/sql_monitor.h"
#include "dac/core/update_sql.h"
#include "dac/framework/classes/application.h"
#include "dac/framework/classes/database_error.h"
#include "dac/framework/classes/with_cleanup.h"
#include "dac/framework/data/fields/field.h"
#include "dac/store/blob/blob.h"

namespace dac {

namespace {

// kWrites decides autocommit; kRefreshes and kQuickRefreshes decide how parameters are filled and
// results read.
constexpr TStatementTypes kWrites{stInsert, stUpdate, stDelete, stBatchUpdate};
constexpr TStatementTypes kRefreshes{stRefresh, stRefreshQuick, stRefreshCheckDeleted};
constexpr TStatementTypes kQuickRefreshes{stRefreshQuick, stRefreshCheckDeleted};
// The statements that name the table a row is written to or locked in.
constexpr TStatementTypes kTableWrites{stInsert, stUpdate, stDelete, stLock};

bool Intersects(TStatementTypes a, TStatementTypes b) { return !(a & b).Empty(); }

// The one type of the set; stCustom for none or several.
TStatementType SingleType(TStatementTypes types) {
  // For example, {stUpdate} gives stUpdate, while {stUpdate, stRefresh} and the empty set both
  // give stCustom.
  TStatementType found = stCustom;
  int count = 0;
  for (int type = stQuery; type <= stBatchUpdate; ++type) {
    if (!types.Contains(static_cast<TStatementType>(type))) continue;
    found = static_cast<TStatementType>(type);
    ++count;
  }
  return count == 1 ? found : stCustom;
}

// "Insert", "Update,Refresh": the type names without their "st".
std::string Description(TStatementTypes types) {
  // The names are indexed by the statement type's value, so this table must follow the enum's
  // order from stQuery to stBatchUpdate.
  static const char* const kNames[] = {"Query",      "Insert", "Update", "Delete",       "Lock",
                                       "Refresh",    "Check",  "Custom", "RefreshQuick", "RefreshCheckDeleted",
                                       "BatchUpdate"};
  std::string text;
  for (int type = stQuery; type <= stBatchUpdate; ++type) {
    if (!types.Contains(static_cast<TStatementType>(type))) continue;
    if (!text.empty()) text += ",";
    text += kNames[type];
  }
  return text;
}

// The lists' text ends each line with a line end.
std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

}  // namespace

// ---- the update queries ----

void TUpdateStatementRunner::PrepareQuery(TStatementType statement_type) {
  // A reference into the slot, so a newly created component is stored for the next statement of
  // the same type.
  TComponent*& slot = queries_[static_cast<size_t>(statement_type)];
  query_ = slot;
  TCustomDAConnection* used = data_set_.UsedConnection();
  if (!query_) {
    DAC_ASSERT(used != nullptr, "No connection for the update query");
    // The new component comes from the dataset's connection, and its record set is told which
    // dataset it works for.
    slot = query_ = used->CreateDataSet();
    if (auto* data_set = dynamic_cast<TCustomDADataSet*>(query_)) {
      if (TDKRecordSet* record_set = data_set->GetIRecordSet()) record_set->SetComponent(&data_set_);
    }
  }
  auto* data_set = dynamic_cast<TCustomDADataSet*>(query_);
  auto* sql = dynamic_cast<TCustomDASQL*>(query_);
  // Only a dataset or an SQL component can run an update statement.
  if (!data_set && !sql) AssertionFailed("FUpdateQuery is " + query_->ClassName(), __FILE__, __LINE__);
  TDBAccessUtils::SetLockDebug(query_, true);
  // An SQL component needs nothing but the connection.
  if (sql) return sql->SetConnection(used);
  data_set->SetConnection(used);
  // The query is closed before its options change, so the new settings apply to its next open.
  data_set->Close();
  const TDADataSetOptions& own = data_set_.Options();
  TDADataSetOptions& options = data_set->Options();
  options.SetTrimFixedChar(own.GetTrimFixedChar());
  options.SetTrimVarChar(own.GetTrimVarChar());
  options.SetFullRefresh(own.GetFullRefresh());
  options.SetCompressBlobMode(own.GetCompressBlobMode());
  // The trim, refresh and blob options follow the owning dataset; long strings follow it only for
  // refreshes.
  options.SetFlatBuffers(true);
  if (kRefreshes.Contains(statement_type)) options.SetLongStrings(own.GetLongStrings());
  if (statement_type == stBatchUpdate) {
    // A batch supplies its own collected parameters, so the query's parameter check is turned off
    // and its old parameters are dropped.
    data_set->SetParamCheck(false);
    data_set->Params().Clear();
  }
}

void TUpdateStatementRunner::UnprepareQueries() {
  for (TComponent* query : queries_) {
    if (auto* data_set = dynamic_cast<TCustomDADataSet*>(query)) data_set->UnPrepare();
  }
}

void TUpdateStatementRunner::FreeQueries() {
  // Each component is freed separately, with any error reported on the dataset. FreeAndNil clears
  // its slot, and query_ is cleared too so it never points to a freed component.
  for (TComponent*& query : queries_) ReportingErrors(&data_set_, [&query] { TComponent::FreeAndNil(query); });
  query_ = nullptr;
}

// ---- the statement ----

void TUpdateStatementRunner::ChooseStatement(const std::string& sql, TStatementTypes statement_types,
                                             TDAParamsInfo*& params_info) {
  // params_info stays null unless the statement is generated.
  params_info = nullptr;
  const TStatementType statement_type = SingleType(statement_types);
  // An update object's own component runs its own statement.
  if (TakeUpdateObjectQuery(statement_type)) return;
  data_set_.CheckUpdateQuery(statement_type);
  DAC_ASSERT(query_ != nullptr, "FUpdateQuery = nil. StatementTypes = " + std::to_string(statement_types.Bits()));
  // Refresh and lock statements never commit.
  TDBAccessUtils::SetAutoCommit(query_, Intersects(statement_types, kWrites) && data_set_.IsAutoCommit());
  // A batch runs the statements already collected, prepared by the dataset.
  if (statement_type == stBatchUpdate) return SetQueryText(data_set_.PrepareBatch(batch_.SQL()));
  std::string text = GivenText(sql, statement_type);
  const bool generated = text.empty();
  if (generated) text = Generate(statement_type, params_info);
  if (data_set_.BatchUpdate() && statement_type != stLock && statement_type != stRefresh) {
    text = Collect(text, generated);
  }
  // Generated text is set on the query by Generate itself, together with its registered
  // parameters.
  if (!generated) SetQueryText(text);
}

bool TUpdateStatementRunner::TakeUpdateObjectQuery(TStatementType statement_type) {
  // The result is true when the update object has a component for the type. That component must
  // have SQL text, unless it generates its own.
  query_ = nullptr;
  TCustomDAUpdateSQL* update_object = data_set_.GetUpdateObject();
  if (!update_object) return false;
  query_ = update_object->GetObjectIndex(statement_type);
  auto* data_set = dynamic_cast<TCustomDADataSet*>(query_);
  const bool generates = data_set && data_set->SQLAutoGenerated();
  if (query_ && !generates && TDBAccessUtils::GetSQL(query_).Text().empty()) {
    DatabaseError(LoadResString(SUpdateObjectEmptySQL), &data_set_);
  }
  return query_ != nullptr;
}

std::string TUpdateStatementRunner::GivenText(const std::string& sql, TStatementType statement_type) {
  // The order is: the text passed in, then the update object's SQL list for the type, then the
  // dataset's own statement with its macros expanded.
  std::string text = sql;
  TCustomDAUpdateSQL* update_object = data_set_.GetUpdateObject();
  if (text.empty() && update_object) {
    if (TStrings* list = update_object->GetSQLIndex(statement_type)) text = list->Text();
  }
  if (!text.empty()) return text;
  text = data_set_.GetUpdateStatement(statement_type);
  if (!text.empty() && data_set_.MacroCount() > 0) data_set_.Macros().Expand(text);
  return text;
}

std::string TUpdateStatementRunner::Generate(TStatementType statement_type, TDAParamsInfo*& params_info) {
  // Statements that name the table they write to need the dataset to have an updating table.
  if (kTableWrites.Contains(statement_type)) data_set_.CheckUpdatingTable();
  const TDADataSetOptions& options = data_set_.Options();
  const bool in_batch = data_set_.BatchUpdate();
  const bool server_detail = data_set_.IsConnectedToMaster() && !options.GetLocalMasterDetail();
  const bool quick = kQuickRefreshes.Contains(statement_type);
  // A quick refresh with filter SQL, or under a server-side master, gets no target collection, so
  // the generator registers no parameters.
  TDAParams* target =
      quick && (!data_set_.GetFilterSQL().empty() || server_detail) ? nullptr : &TDBAccessUtils::GetParams(query_);
  // Only changed or non-null columns are written, except at design time or when UpdateAllFields is
  // set.
  const bool skip_unchanged = !data_set_.ComponentState().Contains(csDesigning) && !options.GetUpdateAllFields();
  TDASQLGenerator& generator = *data_set_.SQLGenerator();
  const std::string text =
      generator.GenerateSQL(statement_type, skip_unchanged, target, in_batch ? batch_.Count() : -1);
  // A refresh that names its parameters (dataset parameters, full
  // refresh) leaves them to the query's own parsing.
  const bool named_refresh = statement_type == stRefresh && (data_set_.ParamCount() > 0 || options.GetFullRefresh());
  // Parameters the generator registered are handed over together with the text. Otherwise the
  // query takes its parameters from parsing the text.
  const bool registered = target && !quick && !named_refresh;
  const bool write = statement_type == stInsert || statement_type == stUpdate || statement_type == stDelete;
  TDBAccessUtils::SetSQLText(query_, text, registered, write, registered);
  params_info = generator.ParamsInfo();
  return text;
}

std::string TUpdateStatementRunner::Collect(const std::string& text, bool generated) {
  std::string statement = text;
  if (!generated) {
    // Hand-written text in a batch is parsed with the same prefix, for example ":P_2_" for the
    // third statement, so parameter names from different rows do not collide.
    const std::string prefix = ":" + TDASQLGenerator::IndexedPrefix() + std::to_string(batch_.Count()) + "_";
    statement = data_set_.GetCommand()->ParseSQL(statement, nullptr, prefix);
  }
  batch_.Add(statement);
  return statement;
}

void TUpdateStatementRunner::SetQueryText(const std::string& text) {
  TStrings& query_sql = TDBAccessUtils::GetSQL(query_);
  // Text that is unchanged apart from its trailing line ends leaves the existing parameters in
  // place.
  if (WithoutLineEnd(query_sql.Text()) == WithoutLineEnd(text)) return;
  TDBAccessUtils::GetParams(query_).Clear();
  query_sql.SetText(text);
}

// ---- running ----

void TUpdateStatementRunner::Execute(TStatementTypes statement_types) {
  const bool traced = data_set_.Traced();
  int32_t message_id = 0;
  const TDASQLMonitorClass* monitor = traced ? &data_set_.UsedConnection()->SQLMonitorClass() : nullptr;
  const std::string description = Description(statement_types);
  // report brackets the execution: it is called with before set to true ahead of the call and
  // false after it, and both calls share message_id.
  const auto report = [&](bool before) {
    if (!monitor) return;
    monitor->SQLExecute(&data_set_, TDBAccessUtils::GetSQL(query_).Text(), &TDBAccessUtils::GetParams(query_),
                        description, message_id, before);
  };
  report(true);
  TDBAccessUtils::Execute(query_);
  report(false);
}

bool TUpdateStatementRunner::Perform(const std::string& sql, TStatementTypes statement_types) {
  // BeginConnection is paired with EndConnection in the cleanup, which runs whether the body
  // finishes or raises an error.
  data_set_.BeginConnection(true);
  TCustomDADataSet* query = nullptr;
  bool performed = false;
  WithCleanup(
      [&] {
        TDAParamsInfo* params_info = nullptr;
        data_set_.CheckUpdateSQL(sql, statement_types, params_info);
        // An empty statement is skipped, and false tells the caller that nothing ran.
        if (TDBAccessUtils::GetSQL(query_).Count() == 0) return;
        query = dynamic_cast<TCustomDADataSet*>(query_);
        Run(statement_types, params_info, query);
        performed = true;
      },
      [&] {
        if (query) query->Close();
        data_set_.EndConnection();
      });
  return performed;
}

void TUpdateStatementRunner::Run(TStatementTypes statement_types, TDAParamsInfo* params_info, TCustomDADataSet* query) {
  TDAParams& query_params = TDBAccessUtils::GetParams(query_);
  // A batch run takes the parameters collected from every row, in place of values from the current
  // row.
  if (statement_types == TStatementTypes{stBatchUpdate}) {
    if (TDAParams* collected = batch_.Params()) query_params.Assign(collected);
    ResetParamRefs(query_params);
  } else {
    FillParams(statement_types, params_info);
  }
  // While a batch is being collected, the row only adds its statement and parameters. The events
  // and the execution are left for the batch run.
  const bool collecting = CollectingBatch(statement_types);
  if (!collecting) {
    data_set_.DoBeforeUpdateExecute(&data_set_, statement_types, &query_params);
    // A handler may have set the types. Any parameter still of type ftUnknown at this point is an
    // error.
    if (data_set_.AssignedBeforeUpdateExecute()) CheckParamTypes(query_params);
    data_set_.UpdateExecute(statement_types);
  }
  TakeOutcome(statement_types, params_info, query);
  if (!collecting) data_set_.DoAfterUpdateExecute(&data_set_, statement_types, &query_params);
}

void TUpdateStatementRunner::TakeOutcome(TStatementTypes statement_types, TDAParamsInfo* params_info,
                                         TCustomDADataSet* query) {
  // A check for deleted rows drops rows the server no longer has, and a quick refresh merges
  // changed rows. A refresh or check that returned rows has its row taken.
  if (query && statement_types == TStatementTypes{stRefreshCheckDeleted}) {
    merge_.DropDeleted(*query);
  } else if (query && Intersects(statement_types, kQuickRefreshes)) {
    merge_.MergeChanged(*query, statement_types);
  } else if (query && Intersects(statement_types, {stRefresh, stCheck}) && query->IsQuery()) {
    merge_.TakeRow(*query, statement_types);
  } else if (!data_set_.BatchUpdate()) {
    CheckRowsAffected(statement_types, params_info);
  }
}

void TUpdateStatementRunner::CheckParamTypes(const TDAParams& params) {
  for (int i = 0; i < params.Count(); ++i) {
    const TDAParam* param = params.Items(i);
    if (param->GetDataType() == ftUnknown)
      DatabaseError(FormatMessage(SUnknownParamDataType, {param->Name()}), &data_set_);
  }
}

void TUpdateStatementRunner::CheckRowsAffected(TStatementTypes statement_types, TDAParamsInfo* params_info) {
  data_set_.SetRowsAffected(TDBAccessUtils::GetRowsAffected(query_));
  const int32_t rows = data_set_.RowsAffected();
  // A server that cannot count (a negative count) is taken at its word.
  if (data_set_.Options().GetStrictUpdate() && (rows == 0 || rows > 1)) {
    DatabaseError(FormatMessage(SUpdateFailed, {rows}), &data_set_);
  }
  // Values come back into the row when the dataset needs returned parameters, or when the
  // statement set includes a refresh.
  if (data_set_.NeedReturnParams() || statement_types.Contains(stRefresh)) ReturnParams(params_info);
}

// ---- parameters ----

bool TUpdateStatementRunner::CollectingBatch(TStatementTypes statement_types) {
  return data_set_.BatchUpdate() && statement_types != TStatementTypes{stBatchUpdate};
}

void TUpdateStatementRunner::FillParams(TStatementTypes statement_types, TDAParamsInfo* params_info) {
  TDAParams& query_params = TDBAccessUtils::GetParams(query_);
  const bool in_batch = CollectingBatch(statement_types);
  TDAParams* target = &query_params;
  int first = 0;
  if (in_batch) {
    // The row's parameters are added after those already collected. first is where this row's
    // start, and i - first is its index into params_info.
    first = batch_.AppendParams(query_params, [this] { return data_set_.GetCommand()->CreateParamsObject(); });
    target = batch_.Params();
  }
  // A row being inserted outside cache processing has no old version, so even "Old_" parameters
  // take the current value.
  const bool inserting = data_set_.GetState() == dsInsert && !data_set_.GetInCacheProcessing();
  for (int i = first; i < target->Count(); ++i) {
    TDAParam* param = target->Items(i);
    bool old = false;
    TField* field = ParamField(param, i - first, statement_types, params_info, in_batch, old);
    if (field) {
      const bool output = param->ParamType() == ptOutput || param->ParamType() == ptResult;
      // When parameter types are used, an output or result parameter takes the field's type and is
      // emptied, instead of carrying a value.
      if (data_set_.UseParamType() && output) {
        param->SetDataType(field->DataType());
        param->Clear();
      } else {
        data_set_.AssignFieldValue(param, field, old && !inserting);
      }
    }
    // Without UseParamType, every parameter is sent as an input.
    if (!data_set_.UseParamType()) param->SetParamType(ptInput);
  }
  if (Intersects(statement_types, kQuickRefreshes) && data_set_.GetMasterSource()) data_set_.SetMasterParams(*target);
}

TField* TUpdateStatementRunner::ParamField(TDAParam* param, int index, TStatementTypes statement_types,
                                           TDAParamsInfo* params_info, bool in_batch, bool& old) {
  old = false;
  // Parameter info is used only when it covers this index. It is never used for quick refreshes,
  // nor for a refresh when the dataset has parameters of its own.
  const bool use_info = params_info && index < params_info->Count() && !Intersects(statement_types, kQuickRefreshes) &&
                        (data_set_.ParamCount() == 0 || !statement_types.Contains(stRefresh));
  if (use_info) {
    old = params_info->Items(index)->GetOld();
    return params_info->Items(index)->GetField();
  }
  std::string name = param->Name();
  if (in_batch) {
    // "P_<index>_" goes.
    const std::string prefix = TDASQLGenerator::IndexedPrefix();
    // For example, "P_2_Old_ID" becomes "Old_ID" before the name is matched to a field.
    if (name.compare(0, prefix.size(), prefix) == 0) {
      const size_t end = name.find('_', prefix.size());
      if (end != std::string::npos) name.erase(0, end + 1);
    }
  }
  // A detail's own parameter takes its value from the dataset's parameter.
  const bool detail_param = statement_types.Contains(stRefresh) && data_set_.GetMasterSource() &&
                            data_set_.FindParam(name) && data_set_.GetMasterFields().empty() &&
                            data_set_.GetDetailFields().empty();
  int field_no = -1;
  TField* field = detail_param ? nullptr : data_set_.FieldByParamName(name, old, field_no);
  // A parameter that matches no field is bound some other way, or reported as an error.
  if (!field) BindUnmatchedParam(param, name, field_no, statement_types);
  return field;
}

void TUpdateStatementRunner::BindUnmatchedParam(TDAParam* param, const std::string& name, int field_no,
                                                TStatementTypes statement_types) {
  DAC_ASSERT(!param->Name().empty(), "An update parameter without a name");
  // A positive field number is looked up by number; otherwise the record store is searched by
  // name.
  TFieldDesc* desc = field_no > 0 ? data_set_.GetFieldDesc(field_no) : nullptr;
  if (!desc && data_set_.Data()) desc = data_set_.Data()->FindField(name);
  // An object or array column takes its value straight from the descriptor, as the new value.
  if (desc && (desc->GetDataType() == dtObject || desc->GetDataType() == dtArray)) {
    return data_set_.AssignFieldValue(param, desc, false);
  }
  TDAParam* own = data_set_.FindParam(name);
  // A refresh can take a value from the dataset parameter of the same name.
  if (own && Intersects(statement_types, kRefreshes)) return param->Assign(own);
  // If a BeforeUpdateExecute handler is assigned, the value is left for it to fill. Without one,
  // an unmatched parameter is an error.
  if (!data_set_.AssignedBeforeUpdateExecute()) {
    DatabaseError(FormatMessage(SNoCorrespondParam, {param->Name()}), &data_set_);
  }
}

void TUpdateStatementRunner::ReturnParams(TDAParamsInfo* params_info) {
  TDAParams& params = TDBAccessUtils::GetParams(query_);
  for (int i = 0; i < params.Count(); ++i) {
    TDAParam* param = params.Items(i);
    // With UseParamType set, input parameters carry nothing back, so they are skipped.
    if (data_set_.UseParamType() && param->ParamType() == ptInput) continue;
    bool old = false;
    TField* field = nullptr;
    if (params_info && i < params_info->Count()) {
      field = params_info->Items(i)->GetField();
      old = params_info->Items(i)->GetOld();
    } else {
      std::string name = param->Name();
      int field_no = -1;
      field = data_set_.FieldByParamName(name, old, field_no);
    }
    // Old-value parameters are skipped, and so are fields the dataset cannot refresh.
    if (!field || old || !data_set_.CanRefreshField(field)) continue;
    if (param->IsBlobDataType() && field->IsBlob()) {
      // A blob parameter hands its blob object to the field, instead of its value.
      if (TBlob* blob = param->GetAsBlobRef()) data_set_.SetBlob(field, blob);
    } else if (param->GetIsNull()) {
      // A field is written only when its value actually differs, and a null is forced only onto a
      // field that is not already null.
      if (!field->IsNull()) merge_.ForceFieldValue(field, Variant::Null());
    } else if (!(field->Value() == param->Value())) {
      merge_.ForceFieldValue(field, param->Value());
    }
  }
}

}  // namespace dac
