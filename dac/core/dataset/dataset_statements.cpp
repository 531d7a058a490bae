// The dataset component at work on the server: prepare, open, execute,
// the command's and the fetch's reports, refresh, and finding rows by key.
#include <exception>

#include "dac/core/connection_component.h"
#include "dac/core/da_param.h"
#include "dac/core/dataset/dataset_component.h"
#include "dac/core/dataset/dataset_internals.h"
#include "dac/core/dataset/dataset_options.h"
#include "dac/core/dataset/sql_generator.h"
#include "dac/core/server/connection.h"
#include "dac/core/server/da_errors.h"
#include "dac/core/server/messages.h"
#include "dac/core/server/record_set.h"
#include "dac/core/sql_component.h"
#include "dac/core/trace/sql_monitor.h"
#include "dac/framework/classes/with_cleanup.h"
#include "dac/framework/data/fields/field.h"
#include "dac/store/runtime/host_hooks.h"

namespace dac {

// ---- the monitor and the counts ----

bool TCustomDADataSet::Traced() const {
  // Tracing needs a connection in use and lock_debug off, and then either the dataset's Debug
  // setting or a monitor known to the connection's monitor class.
  TCustomDAConnection* used = UsedConnection();
  return !d_->lock_debug && used && (GetDebug() || used->SQLMonitorClass().HasMonitor());
}

void TCustomDADataSetInternals::CountRecords(TCustomDADataSet& data_set) {
  // With QueryRecCount the server's count is taken before the cursor opens; otherwise 0, which
  // GetRecordCount reads as no count and falls back to the rows in memory.
  data_set.d_->rec_count = data_set.Options().GetQueryRecCount() ? data_set.GetRecCount() : 0;
}

int TCustomDADataSet::GetRecordCount() {
  // While rows are still coming, the count is the server total minus the rows the command has read
  // plus the rows held in memory. For example, a total of 1000 with 200 read and 203 in memory
  // (three inserted locally) gives 1003.
  if (GetActive() && !Fetched() && d_->options->GetQueryRecCount() && d_->rec_count != 0) {
    Variant read;
    TDKCommand* command = d_->icommand;
    // A command that does not report prRowsProcessed counts as having read none.
    const int32_t rows_read = command && command->GetProp(prRowsProcessed, read) ? read.AsInt32() : 0;
    return d_->rec_count - rows_read + Data()->GetRecordCount();
  }
  return TMemDataSet::GetRecordCount();
}

// ---- state of the statement ----

bool TCustomDADataSet::GetIsQuery() const { return d_->irecord_set && d_->irecord_set->RowsReturn(); }

bool TCustomDADataSet::Executing() const {
  Variant executing;
  // False without a command, and false when the command does not report prExecuting.
  return d_->icommand && d_->icommand->GetProp(prExecuting, executing) && executing.AsBoolean();
}

bool TCustomDADataSet::Fetching() const {
  // A dataset without a record set reads as an inactive cursor, so it is never fetching.
  const TCursorState state = d_->irecord_set ? d_->irecord_set->CursorState() : csInactive;
  return state == csFetching || state == csFetchingAll;
}

bool TCustomDADataSet::FetchingAll() const {
  return d_->irecord_set && d_->irecord_set->CursorState() == csFetchingAll;
}

bool TCustomDADataSet::Fetched() const {
  const TCursorState state = d_->irecord_set ? d_->irecord_set->CursorState() : csInactive;
  // An open dataset whose cursor is inactive has nothing more to read, so it counts as fetched; a
  // closed one does not.
  if (state == csFetched) return true;
  if (!GetActive()) return false;
  return state == csInactive;
}

// A search reads on as navigation does: the next block of rows not read
// yet (none forward-only, where a block replaces the rows searched).
bool TCustomDADataSet::FetchMoreRows() {
  TDKRecordSet* record_set = d_->irecord_set;
  // Nothing more is read without a record set, on a closed or forward-only dataset, or once every
  // row is fetched. Otherwise Fetch(false) reads one block, and its result is returned.
  if (!record_set || !GetActive() || d_->uni_directional || Fetched()) return false;
  return record_set->Fetch(false);
}

// ---- prepare ----

void TCustomDADataSet::Prepare() {
  // A prepared or open dataset is left as it is.
  if (GetPrepared() || GetActive()) return;
  BeginConnection(true);
  try {
    // Master values go into the parameters before the statement is prepared with them.
    if (TCustomDADataSetInternals::MasterActive(*this)) SetMasterParams(Params());
    const bool traced = Traced();
    const TDASQLMonitorClass& monitor = UsedConnection()->SQLMonitorClass();
    int32_t message_id = 0;
    // The monitor is called twice with the same message_id: true before the prepare and false
    // after it.
    if (traced) monitor.SQLPrepare(this, GetFinalSQL(), &Params(), message_id, true);
    StartWait();
    d_->command->WriteParams(false);
    TMemDataSet::Prepare();
    // The connection reference is kept for as long as the dataset stays prepared; UnPrepare gives
    // it back through ReleasePrepared.
    d_->connection_hold.TakePrepared();
    if (traced) monitor.SQLPrepare(this, GetFinalSQL(), &Params(), message_id, false);
  } catch (...) {
    // When the failure comes before TakePrepared, the connection begun above is ended. Errors from
    // ending it are swallowed, so the original exception is the one that propagates.
    if (!d_->connection_hold.Prepared()) TCustomDADataSetInternals::EndConnectionQuietly(*this);
    throw;
  }
}

void TCustomDADataSetInternals::EndConnectionQuietly(TCustomDADataSet& data_set) {
  try {
    data_set.EndConnection();
  } catch (...) {
  }
}

void TCustomDADataSet::UnPrepare() {
  const bool was_prepared = GetPrepared();
  // Tracing applies only to a dataset that was prepared.
  const bool traced = was_prepared && Traced();
  int32_t message_id = 0;
  if (traced) UsedConnection()->SQLMonitorClass().SQLUnprepare(this, GetFinalSQL(), &Params(), message_id, true);
  // ReleasePrepared runs even when the base UnPrepare throws. It is told whether the dataset is
  // still prepared afterwards.
  WithCleanup([this] { TMemDataSet::UnPrepare(); }, [this] { d_->connection_hold.ReleasePrepared(GetPrepared()); });
  // The updating table's index and the record set's tables info are dropped along with the
  // prepared statement.
  TCustomDADataSetInternals::ForgetUpdatingTable(*this);
  if (traced) UsedConnection()->SQLMonitorClass().SQLUnprepare(this, GetFinalSQL(), &Params(), message_id, false);
}

// ---- open and close ----

void TCustomDADataSet::OpenCursor(bool field_info_only) {
  TCustomDAConnection* used = UsedConnection();
  TOperationScope operation(used, clOpen, OpenCursorAllowFailOver());
  // Cached provider key fields are dropped before the open, which may read a different statement.
  TCustomDADataSetInternals::CachePSKeyFields(*this, false);
  TConnectionHold::Statement hold(d_->connection_hold);
  // An open dataset only finishes the hold.
  if (GetActive()) return hold.Finish(false);
  // The body may run again after a restored connection, so every step inside it has to be
  // repeatable.
  hold.RunAttempts(
      used,
      [&] {
        BeforeOpenCursor(field_info_only);
        // With local master/detail the detail rows are narrowed in memory after the open (see
        // InternalOpen), so no master values are sent here.
        if (TCustomDADataSetInternals::MasterActive(*this) && !d_->options->GetLocalMasterDetail()) {
          SetMasterParams(Params());
        }
        // The record count is taken before the cursor opens, while the parameters are set.
        TCustomDADataSetInternals::CountRecords(*this);
        StartWait();
        d_->command->WriteParams(true);
        TCustomDADataSetInternals::SetView(*this);
        TMemDataSet::OpenCursor(field_info_only);
      },
      false);
  hold.Finish(true);
  // -1 marks RowsAffected as unknown for a cursor that returns rows.
  d_->rows_affected = -1;
  AfterOpenCursor(field_info_only);
}

void TCustomDADataSet::CloseCursor() {
  // EndConnection runs only when the cursor held a connection reference. It runs even if closing
  // or unpreparing the update queries throws.
  const bool held = d_->connection_hold.TakeCursor();
  WithCleanup(
      [this] {
        TMemDataSet::CloseCursor();
        d_->update_runner.UnprepareQueries();
      },
      [this, held] {
        if (held) EndConnection();
      });
}

void TCustomDADataSet::InternalOpen() {
  if (d_->options->GetAutoPrepare()) Prepare();
  // A command already executed was traced by InternalExecute, so the open is not traced a second
  // time.
  const bool traced = Traced() && !(d_->icommand && d_->icommand->GetCursorState() == csExecuted);
  int32_t message_id = 0;
  if (traced) UsedConnection()->SQLMonitorClass().SQLExecute(this, GetFinalSQL(), &Params(), "", message_id, true);
  TMemDataSet::InternalOpen();
  if (traced) UsedConnection()->SQLMonitorClass().SQLExecute(this, GetFinalSQL(), &Params(), "", message_id, false);
  // Cached key fields and the updating table are worked out again from the statement just opened.
  ClearCachedKeyAndDataFields();
  TCustomDADataSetInternals::InitUpdatingTable(*this);
  // For local master/detail the master values are set after the open and the filter is refreshed,
  // so the rows read are narrowed in memory.
  if (d_->options->GetLocalMasterDetail() && TCustomDADataSetInternals::MasterActive(*this)) {
    SetMasterParams(Params());
    Data()->FilterUpdated();
  }
}

void TCustomDADataSet::InternalClose() {
  WithCleanup([this] { TMemDataSet::InternalClose(); },
              [this] {
                SetIdentityField(nullptr);
                // A prepared dataset keeps its tables info for the next open; an unprepared one
                // forgets it.
                if (!GetPrepared()) TCustomDADataSetInternals::ForgetUpdatingTable(*this);
                ClearCachedKeyAndDataFields();
                d_->local_detail_filter.Clear();
              });
}

// ---- execute ----

// Runs the statement; a statement that returns rows opens the dataset.
// Again after a restored connection.
void TCustomDADataSet::Execute() {
  TCustomDAConnection* used = UsedConnection();
  TOperationScope operation(used, clExecute, true);
  // A call made while the command is already executing does nothing.
  if (Executing()) return;
  TConnectionHold::Statement hold(d_->connection_hold);
  hold.RunAttempts(
      used,
      [&] {
        if (GetActive()) Close();
        BeforeExecute();
        StartWait();
        if (d_->options->GetAutoPrepare()) Prepare();
        // A statement already known to return rows is simply opened. Open then runs its own cursor
        // path, which writes the parameters.
        if (GetIsQuery()) return Open();
        if (TCustomDADataSetInternals::MasterActive(*this)) SetMasterParams(Params());
        d_->command->WriteParams(true);
        InternalExecute();
        // The record set may learn only from the execution that rows come back, and then the
        // dataset opens.
        if (GetIsQuery()) Open();
      },
      true);
  hold.Finish(false);
}

void TCustomDADataSet::InternalExecute() {
  DAC_ASSERT(d_->irecord_set != nullptr, Name() + " has no record set");
  const bool traced = Traced();
  int32_t message_id = 0;
  if (traced) UsedConnection()->SQLMonitorClass().SQLExecute(this, GetFinalSQL(), &Params(), "", message_id, true);
  d_->irecord_set->ExecCommand();
  if (traced) UsedConnection()->SQLMonitorClass().SQLExecute(this, GetFinalSQL(), &Params(), "", message_id, false);
}

// ---- reports of the record set and its command ----

// The record-set command reports: output parameters and RowsAffected; for
// a statement without rows the implicit transaction of disconnected mode
// and the connection given back; then AfterExecute.
void TCustomDADataSet::DoAfterExecute(bool result) {
  // Output parameters and the affected row count are read only when the execution succeeded.
  // RowsAffected stays unchanged when the command does not report prRowsProcessed.
  if (result) {
    d_->command->ReadParams();
    Variant rows;
    if (d_->icommand && d_->icommand->GetProp(prRowsProcessed, rows)) d_->rows_affected = rows.AsInt32();
  }
  // Only a statement without rows ends here: the implicit transaction is kept up according to
  // AutoCommit, and the attempt's connection reference is given back.
  if (!GetIsQuery()) {
    if (TCustomDAConnection* used = UsedConnection()) used->MaintainImplicitTransaction(GetAutoCommit());
    d_->connection_hold.ReleaseAttempt();
  }
  if (d_->after_execute) d_->after_execute(this, result);
}

void TCustomDADataSet::DoAfterExecFetch(bool result) {
  // After an execute-and-fetch, only the output parameters are read. The connection reference
  // stays held for the fetch.
  if (result) d_->command->ReadParams();
  if (d_->after_execute) d_->after_execute(this, result);
}

// Around each fetched block; after the last one the connection is given
// back (DoOnAfterFetch).
void TCustomDADataSet::DoOnBeforeFetch(bool& cancel) {
  StartWait();
  if (d_->before_fetch) d_->before_fetch(this, cancel);
  // A cancel set by the handler is remembered, so that the next scroll resynchronizes the buffers.
  d_->fetch_canceled = cancel;
}

void TCustomDADataSet::DoOnAfterFetch() {
  TDKRecordSet* record_set = d_->irecord_set;
  // With FetchAll, after_fetch fires only once the cursor reaches csFetched, which is after the
  // last block rather than after each one.
  const bool more_to_come = GetFetchAll() && record_set->CursorState() != csFetched;
  if (d_->after_fetch && !more_to_come) d_->after_fetch(this);
  if (record_set->CanDisconnect()) d_->connection_hold.ReleaseAfterFetch();
}

void TCustomDADataSet::DoAfterScroll() {
  // The resync after a canceled fetch happens once; then the flag is cleared.
  if (d_->fetch_canceled) {
    Resync({});
    d_->fetch_canceled = false;
  }
  TMemDataSet::DoAfterScroll();
}

void TCustomDADataSet::Resync(TResyncMode mode) {
  // Resync on a closed dataset is ignored.
  if (GetActive()) TMemDataSet::Resync(mode);
}

// ---- refresh ----

void TCustomDADataSet::InternalRefresh() {
  TCustomDAConnection* used = UsedConnection();
  TOperationScope operation(used, clRefresh, OpenCursorAllowFailOver());
  TConnectionHold::Statement hold(d_->connection_hold);
  std::vector<TField*> key_fields;
  Variant key_values;
  bool first_pass = true;
  bool laid_out_otherwise = false;
  hold.RunAttempts(
      used,
      [&] {
        // Keys are taken only on the first pass. A repeat after a restored connection then looks
        // for the row that was current before the first attempt, not for whatever row the failed
        // attempt left current.
        if (first_pass) GetCurrentKeys(key_fields, key_values);
        first_pass = false;
        TCustomDADataSetInternals::CountRecords(*this);
        const bool traced = Traced();
        int32_t message_id = 0;
        if (traced) used->SQLMonitorClass().SQLExecute(this, GetFinalSQL(), &Params(), "Refresh", message_id, true);
        StartWait();
        d_->command->WriteParams(true);
        // The reopen closes a cursor with rows still to come: its reference goes.
        d_->connection_hold.ReleaseCursor();
        TMemDataSet::InternalRefresh();
        if (traced) used->SQLMonitorClass().SQLExecute(this, GetFinalSQL(), &Params(), "Refresh", message_id, false);
        // Rows laid out otherwise go into no buffer of the old layout.
        laid_out_otherwise = FieldDefsStale();
        if (laid_out_otherwise) return;
        if (key_fields.empty()) return First();
        DoBeforeScroll();
        // A row no longer found leaves the dataset on its first row, with no scroll events around
        // the move.
        if (!LocateRecord(key_fields, key_values, {}, false)) return First();
        Resync({});
        DoAfterScroll();
      },
      false);
  hold.Finish(true);
  if (!laid_out_otherwise) return;
  // Rows of other columns or sizes (a parameter's longer value) need fields
  // and buffers made for them, as an open makes them.
  Close();
  Open();
}

void TCustomDADataSet::DataReopen() {
  TCustomDADataSetInternals::KeepPendingUpdates(*this);
  // Only a full reopen needs the cached key and data fields worked out again.
  if (Data()->IsFullReopen()) ClearCachedKeyAndDataFields();
  const uint16_t count = Data()->GetFieldCount();
  Data()->Reopen();
  // The buffers keep their layout, so the reopened data must have the same number of fields.
  DAC_ASSERT(Data()->GetFieldCount() == count, "Fields count has changed after reopen");
}

TFieldDescArray TCustomDADataSetInternals::RowKeyDescs(TCustomDADataSet& data_set) {
  TKeyAndDataFields fields;
  data_set.GetKeyAndDataFields(fields, false);
  TFieldDescArray descs = fields.KeyFieldDescs;
  // Without key fields, the data fields stand in for the key, skipping blob and object types.
  if (!descs.empty()) return descs;
  for (TDKFieldDesc* desc : fields.DataFieldDescs) {
    const uint16_t type = desc->GetDataType();
    if (!data_set.SQLGenerator()->IsBlobDataType(type) && !data_set.SQLGenerator()->IsObjectDataType(type)) {
      descs.push_back(desc);
    }
  }
  return descs;
}

// With one key the field and its value, with several a value array.
void TCustomDADataSet::GetCurrentKeys(std::vector<TField*>& key_fields, Variant& values) {
  key_fields.clear();
  values = Variant();
  std::vector<TFieldDesc*> found;
  for (TDKFieldDesc* desc : TCustomDADataSetInternals::RowKeyDescs(*this)) {
    // Descriptors that have no TField are left out, because Locate works on fields.
    if (TField* field = GetField(desc)) {
      key_fields.push_back(field);
      found.push_back(desc);
    }
  }
  TRecordBuffer buffer = nullptr;
  // Without a current record the key fields stay filled while values stays empty.
  if (key_fields.empty() || !GetActiveRecBuf(buffer)) return;
  std::vector<Variant> row(found.size());
  for (size_t i = 0; i < found.size(); ++i) Data()->GetFieldAsVariant(found[i]->GetFieldNo(), buffer, row[i]);
  // A single key gives a scalar value. Key fields ID and LINE give an array of their two values.
  values = row.size() == 1 ? row.front() : Variant(std::move(row));
}

// Reads the rows changed since the last quick refresh (and drops those
// deleted, with_deleted_check); "Unique keyfields required" without key fields.
void TCustomDADataSet::InternalRefreshQuick(bool with_deleted_check) {
  DoBeforeRefresh();
  // The connection begun here is ended by the outer cleanup, even on the early return at 570.
  BeginConnection(true);
  WithCleanup(
      [&] {
        CheckActive();
        TKeyAndDataFields fields;
        GetKeyAndDataFields(fields, false);
        // Key fields are required, because the quick refresh finds its rows by key.
        if (fields.KeyFieldDescs.empty()) DatabaseError(LoadResString(SKeyFieldsReq));
        CheckBrowseMode();
        if (GetUpdatingTableIdx() == -1) return;
        TDADataSetOptions& options = Options();
        const bool strict_update = options.GetStrictUpdate();
        const bool filtered = Filtered();
        DisableControls();
        WithCleanup(
            [&] {
              // The filter and StrictUpdate are turned off for the statements. The inner cleanup
              // then restores both, enables controls again and fires DoAfterRefresh, even on
              // failure.
              SetFiltered(false);
              options.SetStrictUpdate(false);
              std::vector<TField*> key_fields;
              Variant key_values;
              GetCurrentKeys(key_fields, key_values);
              // The check for deleted rows is skipped on an empty dataset.
              if (with_deleted_check && !IsEmpty()) PerformSQL("", {stRefreshCheckDeleted});
              PerformSQL("", {stRefreshQuick});
              // Returns to the row that was current before, or to the first row if that row has
              // gone.
              if (!Locate(key_fields, key_values, {})) First();
            },
            [&] {
              options.SetStrictUpdate(strict_update);
              SetFiltered(filtered);
              EnableControls();
              DoAfterRefresh();
            });
      },
      [this] { EndConnection(); });
}

// ---- finding rows ----

// The first row whose key fields hold the values (the first values, the
// rest unassigned); "Key fields required to call FindKey or FindNearest"
// without key fields, "Invalid value for field '<index>'" for an array or
// object value. FindNearest takes the first row at or after them.
bool TCustomDADataSet::FindKey(const std::vector<Variant>& key_values) {
  // find_key_options is empty except while FindNearest is running, when it holds lxNearest.
  return TCustomDADataSetInternals::FindKeyWith(*this, key_values, d_->find_key_options);
}

bool TCustomDADataSet::FindNearest(const std::vector<Variant>& key_values) {
  d_->find_key_options = {lxNearest};
  try {
    const bool found = TCustomDADataSetInternals::FindKeyWith(*this, key_values, d_->find_key_options);
    // The options are reset on success and on exception alike, so a later FindKey searches
    // exactly.
    d_->find_key_options = {};
    return found;
  } catch (...) {
    d_->find_key_options = {};
    throw;
  }
}

bool TCustomDADataSetInternals::FindKeyWith(TCustomDADataSet& data_set, const std::vector<Variant>& key_values,
                                            TLocateExOptions options) {
  data_set.CheckBrowseMode();
  TKeyAndDataFields fields;
  data_set.GetKeyAndDataFields(fields, false);
  if (fields.KeyFieldDescs.empty()) DatabaseError(LoadResString(SKeyFieldsRequired));
  std::vector<TField*> key_fields;
  for (TDKFieldDesc* desc : fields.KeyFieldDescs) {
    TField* field = data_set.GetField(desc);
    // Every key descriptor must have a field; a missing field raises with its name.
    if (!field) DatabaseErrorFmt(&data_set, "Field '%s' not found", desc->GetName().c_str());
    key_fields.push_back(field);
  }
  // values is sized to the key fields. Extra values given are ignored, and keys without a value
  // stay unassigned. For keys A and B with values {5}, the search uses [5, unassigned].
  std::vector<Variant> values(key_fields.size());
  for (size_t i = 0; i < key_values.size() && i < values.size(); ++i) {
    const Variant& value = key_values[i];
    // Objects and arrays are no key values; the message names the element.
    if (value.IsArray() || value.Type() == varByRef) {
      // The index is zero-based, so the second value reports '1'.
      DatabaseErrorFmt(nullptr, "Invalid value for field '%s'", std::to_string(i).c_str());
    }
    values[i] = value;
  }
  // One key searches with a scalar, several with an array, matching what GetCurrentKeys produces.
  const Variant key = values.size() == 1 ? values.front() : Variant(std::move(values));
  return data_set.LocateEx(key_fields, key, options);
}

void TCustomDADataSet::GotoCurrent(TCustomDADataSet* data_set) {
  std::vector<TField*> key_fields;
  Variant values;
  data_set->GetCurrentKeys(key_fields, values);
  std::string names;
  // Field names are joined with ';', for example "ID;LINE", and searched with the other dataset's
  // current key values.
  for (TField* field : key_fields) names += (names.empty() ? "" : ";") + field->FieldName();
  if (!names.empty() && Locate(names, values, {})) return;
  // No key fields, or no matching row, leaves this dataset on its first row.
  First();
}

}  // namespace dac
