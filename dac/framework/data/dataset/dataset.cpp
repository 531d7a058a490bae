// The dataset's life: opening and closing, states, controls and the events
// that reach the data sources.
#include "dac/framework/data/dataset/dataset.h"

#include <algorithm>

#include "dac/framework/classes/application.h"
#include "dac/framework/classes/with_cleanup.h"
#include "dac/framework/data/dataset/data_source.h"
#include "dac/framework/data/fields/field.h"
#include "dac/framework/data/fields/object_fields.h"

namespace dac {

DAC_DEFINE_CLASS(TDataSet, TDataSetBase, ::dac::TComponentClass)

TDataSet::TDataSet(TComponent* owner) : TDataSetBase(owner) {}

// Closing errors go to the application's hook rather than out, so the sources are still detached
// and the fields destroyed. The fields go last, after the cursor is closed and every source has
// let go.
void TDataSet::BeforeDestruction() {
  try {
    if (GetActive()) CloseDataSet();
  } catch (const std::exception& error) {
    ApplicationHandleException(this, error);
  }
  // A source detaches itself before it tells its links, so the loop ends.
  while (!data_sources_.empty()) {
    try {
      data_sources_.back()->SetDataSet(nullptr);
    } catch (const std::exception& error) {
      ApplicationHandleException(this, error);
    }
  }
  DestroyFields();
  TDataSetBase::BeforeDestruction();
}

// ---- opening and closing ----

bool TDataSet::GetActive() const { return state_ != dsInactive && state_ != dsOpening; }

void TDataSet::SetActive(bool value) {
  if (ComponentState().Contains(csReading)) {
    streamed_active_ = value;
    return;
  }
  // Setting the current value does nothing, so Open on an open dataset runs no handlers and sends
  // no events.
  if (value == GetActive()) return;
  if (value) {
    OpenDataSet();
  } else {
    CloseDataSet();
  }
}

// BeforeOpen runs first. The ring is then sized for the largest link and filled forward from the
// first record. Browse is set only once the ring holds its records, so the update-state event
// finds data. On failure the state stays inactive, and neither AfterOpen nor AfterScroll runs.
void TDataSet::OpenDataSet() {
  DoBeforeOpen();
  try {
    OpenCursor(false);
    AllocateRing(WantedBufferCount());
    InternalFirst();
    ReadNextRecords();
    // The ring starts at the first record, so the dataset is at its beginning.
    bof_ = true;
  } catch (...) {
    try {
      CloseCursor();
    } catch (...) {
      // The opening error is the one to report.
    }
    // The opening error is rethrown after the cursor is closed.
    throw;
  }
  SetState(dsBrowse);
  DoAfterOpen();
  // AfterScroll runs only when the first read found at least one record.
  if (!IsEmpty()) DoAfterScroll();
}

// During destruction the close handlers are skipped. Inactive is set before the cursor closes, so
// the links hear it while the buffers still exist.
void TDataSet::CloseDataSet() {
  const bool destroying = ComponentState().Contains(csDestroying);
  if (!destroying) DoBeforeClose();
  try {
    SetState(dsInactive);
  } catch (...) {
    // The cursor and ring are freed even when a state-change listener throws.
    CloseCursor();
    throw;
  }
  CloseCursor();
  if (!destroying) DoAfterClose();
}

void TDataSet::OpenCursor(bool info_query) {
  if (info_query) {
    // Closing an information-only cursor must not take fields for default ones.
    default_fields_ = false;
    InternalInitFieldDefs();
    return;
  }
  // For example, a dataset with no persistent fields opens with DefaultFields true. One with two
  // fields opens with it false.
  default_fields_ = Fields().Count() == 0;
  InternalOpen();
}

// The ring is freed and DefaultFields cleared even when InternalClose throws.
void TDataSet::CloseCursor() {
  try {
    InternalClose();
  } catch (...) {
    FreeRing();
    default_fields_ = false;
    throw;
  }
  FreeRing();
  default_fields_ = false;
}

void TDataSet::InitFieldDefs() {
  if (IsCursorOpen()) {
    InternalInitFieldDefs();
    return;
  }
  WithCleanup([this] { OpenCursor(true); }, [this] { CloseCursor(); });
}

void TDataSet::Loaded() {
  TDataSetBase::Loaded();
  if (!streamed_active_) return;
  try {
    SetActive(true);
  } catch (...) {
    // At design time a failed open is only reported, so loading goes on.
    if (!ComponentState().Contains(csDesigning)) throw;
    InternalHandleException();
  }
}

void TDataSet::ClosedError() const { DatabaseError("Cannot perform this operation on a closed dataset", this); }

void TDataSet::CheckInactive() {
  if (!GetActive()) return;
  if (ComponentState().Contains(csUpdating) || ComponentState().Contains(csDesigning)) {
    Close();
    return;
  }
  DatabaseError("Cannot perform this operation on an open dataset", this);
}

void TDataSet::InternalHandleException() {
  // This does nothing when no exception is being handled. Otherwise the exception is rethrown to
  // sort it, and one that is not a std::exception gets a message with the component's name.
  if (!std::current_exception()) return;
  try {
    throw;
  } catch (const std::exception& error) {
    ApplicationHandleException(this, error);
  } catch (...) {
    ApplicationHandleException(this, Exception("Unknown error in " + Name()));
  }
}

// ---- states ----

TDataSetState TDataSet::SetTempState(TDataSetState state) {
  // The depth counts nested temporary states. For example, SetTempState(dsCalcFields) from browse
  // returns dsBrowse and raises the depth from 0 to 1, silencing the sources until RestoreState.
  const TDataSetState saved = state_;
  state_ = state;
  ++temp_state_depth_;
  return saved;
}

void TDataSet::RestoreState(TDataSetState state) {
  state_ = state;
  // An unmatched restore cannot push the depth below zero.
  if (temp_state_depth_ > 0) --temp_state_depth_;
}

// ---- controls and events ----

void TDataSet::DisableControls() {
  // Only the outermost call records the state and resets the pending event. Two DisableControls
  // calls need two EnableControls calls.
  if (disable_count_ == 0) {
    disable_state_ = state_;
    enable_event_ = deDataSetChange;
  }
  ++disable_count_;
}

void TDataSet::EnableControls() {
  // An EnableControls call without a matching disable is ignored.
  if (disable_count_ == 0 || --disable_count_ > 0) return;
  if (disable_state_ != state_) DataEvent(deUpdateState, 0);
  // Update-state goes first. The pending event is sent only when the dataset was active before and
  // still is.
  if (disable_state_ != dsInactive && state_ != dsInactive) DataEvent(enable_event_, 0);
}

void TDataSet::DataEvent(TDataEvent event, intptr_t info) {
  // Several events go out for every record edited: the usual ones, without
  // sources or handlers, make no call and need no frame (the rest go on in
  // a tail call).
  if (event == deFieldChange) {
    auto* field = reinterpret_cast<TField*>(info);
    if (field) {
      // fkData and fkInternalCalc, in one test.
      const bool data = ((1u << field->FieldKind()) & (1u << fkData | 1u << fkInternalCalc)) != 0;
      if (data) modified_ = true;
      if ((data && computes_fields_) || field->HasOnChange()) {
        return RunFieldChange(field, data);
      }
    }
  } else if (event == dePropertyChange || event == deLayoutChange) {
    return RunDataEvent(event, info);
  }
  if (!data_sources_.empty()) NotifyEnabledSources(event, info);
}

void TDataSet::RunFieldChange(TField* field, bool data) {
  // Calculated fields are refreshed before the field's OnChange, so the handler sees current
  // values. The sources hear the change last.
  if (data) UpdateCalcFields();
  field->Change();
  if (!data_sources_.empty()) NotifyEnabledSources(deFieldChange, reinterpret_cast<intptr_t>(field));
}

void TDataSet::RunDataEvent(TDataEvent event, intptr_t info) {
  if (event == dePropertyChange) {
    // A property change marks the definitions as needing an update. A layout change while controls
    // are disabled makes the final EnableControls send layout change.
    FieldDefs().SetUpdated(false);
  } else if (ControlsDisabled()) {
    enable_event_ = deLayoutChange;
  }
  if (!data_sources_.empty()) NotifyEnabledSources(event, info);
}

void TDataSet::NotifyEnabledSources(TDataEvent event, intptr_t info) {
  if (ControlsDisabled() || temp_state_depth_ > 0 || state_ == dsBlockRead) return;
  NotifySources(event, info);
}

void TDataSet::NotifySources(TDataEvent event, intptr_t info) {
  if (data_sources_.empty()) return;
  // Handlers may detach sources: only those still attached hear the event.
  const std::vector<TDataSource*> sources = data_sources_;
  for (TDataSource* source : sources) {
    if (std::find(data_sources_.begin(), data_sources_.end(), source) != data_sources_.end()) {
      source->DataEvent(event, info);
    }
  }
}

void TDataSet::UpdateCalcFields() {
  if (!computes_fields_) return;  // nothing to calculate
  if (auto_calc_fields_ && (state_ == dsEdit || state_ == dsInsert)) CalculateFields(ActiveBuffer());
}

// The buffer count is recomputed because a new source's links may want more buffers. Duplicates
// are not checked.
void TDataSet::AddDataSource(TDataSource* source) {
  data_sources_.push_back(source);
  UpdateBufferCount();
}

void TDataSet::RemoveDataSource(TDataSource* source) {
  const auto it = std::find(data_sources_.begin(), data_sources_.end(), source);
  // An unknown source is ignored. Only the first match is removed.
  if (it == data_sources_.end()) return;
  data_sources_.erase(it);
  UpdateBufferCount();
}

void TDataSet::GetDetailLinkFields(std::vector<TField*>& master_fields, std::vector<TField*>& detail_fields) {
  master_fields.clear();
  detail_fields.clear();
}

std::vector<TDataSet*> TDataSet::NestedDataSets() const {
  std::vector<TDataSet*> nested;
  for (int i = 0; i < Fields().Count(); ++i) {
    const auto* field = dynamic_cast<const TDataSetField*>(Fields().Fields(i));
    if (!field) continue;
    // Only dataset fields whose nested dataset is a TDataSet are listed.
    if (auto* dataset = dynamic_cast<TDataSet*>(field->NestedDataSet())) nested.push_back(dataset);
  }
  return nested;
}

void TDataSet::SetObjectView(bool value) {
  // An open dataset is closed here while designing or updating, and otherwise refused.
  CheckInactive();
  object_view_ = value;
}

void TDataSet::SetSparseArrays(bool value) {
  CheckInactive();
  sparse_arrays_ = value;
}

}  // namespace dac
