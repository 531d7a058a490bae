// Cached updates reach the server: the record store applies each cached
// record through the write steps, whose statements may be collected into
// batches; a lost connection runs the whole apply again only when nothing
// it did was committed. Reading the rows again (a refresh, a detail
// following its master) keeps the pending changes.
#include "dac/core/connection_component.h"
#include "dac/core/da_param.h"
#include "dac/core/dataset/dataset_component.h"
#include "dac/core/dataset/dataset_internals.h"
#include "dac/core/dataset/dataset_options.h"
#include "dac/core/server/connection.h"
#include "dac/core/server/da_errors.h"
#include "dac/core/server/messages.h"
#include "dac/core/server/record_set.h"
#include "dac/framework/classes/database_error.h"
#include "dac/store/record/mem_data.h"

namespace dac {

// ---- batches ----

bool TCustomDADataSet::BatchUpdate() {
  return GetInCacheProcessing() && d_->options->GetUpdateBatchSize() >= 2 && !d_->update_object;
}

bool TCustomDADataSet::CanFlushBatch() { return BatchUpdate() && d_->batch.Full(d_->options->GetUpdateBatchSize()); }

void TCustomDADataSet::ClearBatch() { d_->batch.Clear(); }

void TCustomDADataSet::FlushBatch() {
  d_->batch.Flush([this] { PerformSQL("", {stBatchUpdate}); });
}

// ---- applying ----

void TCustomDADataSet::InternalApplyUpdates(bool allow_fail_over) {
  TCustomDAConnection* used = UsedConnection();
  TOperationScope operation(used, clApply, allow_fail_over);
  for (;;) {
    // Rows applied inside a transaction stay on the server only if it commits.
    if (TDKRecordSet* record_set = d_->irecord_set) record_set->SetTentativeApply(used && used->GetInTransaction());
    try {
      TMemDataSet::ApplyUpdates();
      return;
    } catch (const EFailOver& failover) {
      ClearBatch();
      // A connection-wide apply runs again as a whole, from its own loop.
      if (failover.ConnLostCause() != clApply) throw;
      used->RestoreAfterFailOver();
    } catch (...) {
      ClearBatch();
      throw;
    }
  }
}

// ---- over a reopen ----

void TCustomDADataSetInternals::KeepPendingUpdates(TCustomDADataSet& data_set) {
  TMemData* data = data_set.MemData();
  if (!data || !data_set.GetCachedUpdates()) return;
  std::vector<std::string> names;
  for (TDKFieldDesc* desc : RowKeyDescs(data_set)) names.push_back(desc->GetName());
  if (names.empty() && data->HasListedServerRows()) {
    DatabaseError("Apply or cancel the cached updates first: no field finds their rows again when they are read again",
                  &data_set);
  }
  data->KeepUpdatesOnReopen(std::move(names));
  SetView(data_set);
}

void TCustomDADataSetInternals::SetView(TCustomDADataSet& data_set) {
  TMemData* data = data_set.MemData();
  if (!data) return;
  std::vector<Variant> values;
  TDAParams& params = data_set.Params();
  for (int i = 0; i < params.Count(); ++i) {
    const TParamType type = params.Items(i)->ParamType();
    if (type == ptInput || type == ptUnknown) values.push_back(params.Items(i)->Value());
  }
  data->SetView(Variant(std::move(values)));
}

void TDADataSetInterfaces::ClientTransactionEnded(bool committed) {
  TDKRecordSet* record_set = Self().GetIRecordSet();
  if (!record_set) return;
  if (committed) {
    record_set->ConfirmTentativeUpdates();
  } else {
    record_set->RestoreTentativeUpdates();
  }
}

// The record store's apply, again after a restored connection only when
// nothing was committed on the way ("Connection is not defined" without one).
void TCustomDADataSet::ApplyUpdates() {
  TCustomDAConnection* used = UsedConnection();
  if (!used) DatabaseError(LoadResString(SConnectionNotDefined), this);
  InternalApplyUpdates(!used->GetInTransaction() && !GetAutoCommit());
}

}  // namespace dac
