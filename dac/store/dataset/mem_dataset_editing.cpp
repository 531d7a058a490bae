// TMemDataSet: editing records with their blobs and other values, the
// changes that reach the server, and filtering.
#include <cstring>

#include "dac/framework/classes/application.h"
#include "dac/framework/data/fields/blob_fields.h"
#include "dac/framework/data/fields/field.h"
#include "dac/store/blob/blob.h"
#include "dac/store/dataset/mem_dataset.h"
#include "dac/store/runtime/marshal.h"
#include "platform/text/ascii.h"

namespace dac {

// ---- editing ----

void TMemDataSet::ClearDeferredPost() {
  // Insert, edit and cancel call this first, and each post calls it at the end, so the
  // deferred-post flag never carries from one edit into the next.
  in_deferred_post_ = false;
  if (old_deferred_post_buf_) FreeRecordBuffer(old_deferred_post_buf_);
}

// Only marks the insert; InternalCancel reads this flag to decide whether a new record's blob
// streams and complex values must be released.
void TMemDataSet::InternalInsert() {
  ClearDeferredPost();
  in_inserting_ = true;
}

void TMemDataSet::InternalEdit() {
  ClearDeferredPost();
  FreeRefComplexFields(ActiveBuffer(), true);
  // The stored record gets copies of its values; the buffer keeps the old ones.
  record_set_->EditRecord(ActiveBuffer());
  // Lets InternalCancel call CancelRecord only for an edit that got as far as EditRecord.
  in_editing_ = true;
}

// The record set's append and insert take a non-const pointer, so the const of the caller's buffer
// is cast away here.
void TMemDataSet::InternalAddRecord(const void* buffer, bool append) {
  void* record = const_cast<void*>(buffer);
  if (append) {
    record_set_->AppendRecord(record);
  } else {
    record_set_->InsertRecord(record);
  }
}

// The loop checks HasBlobFields on every step. Only data fields whose descriptor has a blob type
// are checked, and a field is marked modified only when its blob object reports a change.
void TMemDataSet::MarkModifiedBlobFields(TRecordBuffer active) {
  for (int i = 0; record_set_->HasBlobFields() && i < Fields().Count(); ++i) {
    TField* data_field = Fields().Fields(i);
    if (data_field->FieldKind() != fkData || !data_field->IsBlob()) continue;
    auto* field = dynamic_cast<TBlobField*>(data_field);
    TFieldDesc* desc = field ? GetFieldDesc(field) : nullptr;
    if (!desc || !record_set_->IsBlobFieldType(desc->GetDataType())) continue;
    auto* blob = dynamic_cast<TBlob*>(record_set_->GetObject(desc->GetFieldNo(), active));
    if (blob && blob->GetModified()) field->SetModified(true);
  }
}

void TMemDataSet::InternalPost() {
  TDataSet::InternalPost();
  TRecordBuffer active = ActiveBuffer();
  if (record_set_->HasBlobFields()) MarkModifiedBlobFields(active);
  // Any state other than dsEdit is taken as an insert here.
  if (TDataSet::GetState() != dsEdit) {
    record_set_->InsertRecord(active);
    // The row holds the record's values now.
    SetOwnsComplexFields(active, false);
  } else {
    record_set_->PostRecord(active);
  }
  ClearDeferredPost();
  // Both flags are cleared so that a later cancel neither restores nor frees a record that has
  // already been posted.
  in_inserting_ = in_editing_ = false;
}

void TMemDataSet::InternalDelete() {
  if (!GetCanModify()) DatabaseError("Cannot modify a read-only dataset");
  // The row's values go with it: streams reading them let go first.
  DetachBlobStreams(nullptr);
  record_set_->DeleteRecord();
  in_inserting_ = in_editing_ = false;
}

// The copy is rec_buf_size_ bytes of the active buffer, with its complex values given an extra
// reference. ReleaseCopy's destructor drops that reference and frees the copy after
// TDataSet::Cancel returns or throws.
void TMemDataSet::Cancel() {
  const TDataSetState state = GetState();
  TRecordBuffer copy = nullptr;
  if ((state == dsEdit || state == dsInsert) && record_set_->GetHasComplexFields()) {
    // The values stay alive until the cancel has read the record again.
    copy = static_cast<TRecordBuffer>(Marshal::AllocHGlobal(static_cast<size_t>(rec_buf_size_)));
    std::memcpy(copy, ActiveBuffer(), static_cast<size_t>(rec_buf_size_));
    record_set_->AddRefComplexFields(copy);
  }
  struct ReleaseCopy {
    TData* data;
    TRecordBuffer copy;
    ~ReleaseCopy() {
      if (!copy) return;
      data->FreeComplexFields(copy, true);
      Marshal::FreeHGlobal(copy);
    }
  } release{record_set_, copy};
  TDataSet::Cancel();
}

void TMemDataSet::InternalCancel() {
  ClearDeferredPost();
  // The flags are read and then cleared before acting, so a second cancel of the same record finds
  // both false and does nothing.
  const bool inserting = in_inserting_;
  const bool editing = in_editing_;
  in_inserting_ = in_editing_ = false;
  // In dsEdit with no recorded edit, and in dsInsert with no recorded insert, neither branch runs.
  if (GetState() == dsEdit && editing) {
    record_set_->CancelRecord(ActiveBuffer());
  } else if (GetState() == dsInsert && inserting) {
    DetachBlobStreams(ActiveBuffer());
    FreeRefComplexFields(ActiveBuffer(), true);
  }
}

void TMemDataSet::SetDefaultExpressionValue(TField* field) { field->SetAsString(field->DefaultExpression()); }

void TMemDataSet::DoOnNewRecord() {
  // Any exception from the defaults or the new-record handler cancels the insert first and is then
  // rethrown unchanged.
  try {
    if (Fields().AnyDefaultExpression()) SetDefaultValues();
    TDataSet::DoOnNewRecord();
  } catch (...) {
    InternalCancel();
    throw;
  }
}

void TMemDataSet::SetDefaultValues() {
  // Read afresh at every step: a default value's handlers may change the list.
  const std::vector<TField*>& fields = Fields().List();
  // The list is held by reference, so its size is read again on each step. The loop stops as soon
  // as no field has a default expression.
  for (size_t i = 0; Fields().AnyDefaultExpression() && i < fields.size(); ++i) {
    TField* field = fields[i];
    if (!field->DefaultExpression().empty()) SetDefaultExpressionValue(field);
  }
}

// ---- changes reaching the server ----

void TMemDataSet::DoPerformAppend() {
  // With local_update_ set, nothing is sent to the server. KeepModified lives for the whole of the
  // server call.
  if (local_update_) return;
  const KeepModified keep(*this);
  // After a deferred post the row is on the server already.
  if (in_deferred_post_) {
    PerformUpdate();
  } else {
    PerformAppend();
  }
}

void TMemDataSet::DoPerformUpdate() {
  if (local_update_) return;
  const KeepModified keep(*this);
  PerformUpdate();
}

void TMemDataSet::DoPerformDelete() {
  if (local_update_) return;
  const KeepModified keep(*this);
  PerformDelete();
}

// ---- filters ----

bool TMemDataSet::RecordFilter(void* buffer) {
  // accept starts as true, so a handler that never sets it keeps the record. A std::exception goes
  // to the application's handler, and the record is kept or dropped by whatever accept held at
  // that point.
  bool accept = true;
  TTempState filtering(*this, dsFilter);
  // The previous filter buffer is saved and restored, so a filter call made inside the handler
  // does not leave filter_buffer_ pointing at its own record.
  TRecordBuffer saved = filter_buffer_;
  filter_buffer_ = static_cast<TRecordBuffer>(buffer);
  try {
    OnFilterRecord()(this, accept);
  } catch (const std::exception& error) {
    ApplicationHandleException(this, error);
  }
  filter_buffer_ = saved;
  return accept;
}

// The record set takes the text without checking its rows: every caller
// lets it check them once afterwards (FilterUpdated).
void TMemDataSet::ActivateFilters() {
  // Clearing first means an old filter function or text never outlives a handler or filter text
  // that has since been removed.
  DeactivateFilters();
  if (OnFilterRecord()) record_set_->SetFilterFunc([this](void* buffer) { return RecordFilter(buffer); });
  // A filter made only of blanks trims to empty and installs no text.
  const std::string_view text = plat::TrimBlanks(Filter());
  if (!text.empty()) record_set_->TData::SetFilterText(std::string(text));
}

void TMemDataSet::DeactivateFilters() {
  record_set_->SetFilterFunc(nullptr);
  record_set_->TData::SetFilterText("");
}

void TMemDataSet::SetFiltered(bool value) {
  if (GetActive()) {
    CheckBrowseMode();
    UpdateCursorPos();
  }
  // The browse check and the cursor update run even when the value is unchanged.
  if (value == Filtered()) return;
  if (GetActive()) {
    if (value) {
      ActivateFilters();
    } else {
      DeactivateFilters();
    }
    // The filters are swapped first and the rows are filtered once afterwards.
    record_set_->FilterUpdated();
  }
  // Stores the value and reads from the first record when open.
  TDataSet::SetFiltered(value);
}

void TMemDataSet::SetFilterText(const std::string& text) { SetFilterData(text, FilterOptions()); }

void TMemDataSet::SetFilterOptions(TFilterOptions options) { SetFilterData(Filter(), options); }

void TMemDataSet::SetFilterData(const std::string& text, TFilterOptions options) {
  if (GetActive()) {
    CheckBrowseMode();
    UpdateCursorPos();
  }
  if (text == Filter() && options == FilterOptions()) return;
  if (record_set_) {
    record_set_->SetFilterCaseInsensitive(options.Contains(foCaseInsensitive));
    record_set_->SetFilterNoPartialCompare(options.Contains(foNoPartialCompare));
    // When the dataset is unfiltered, the record set gets empty text. For example, if the record
    // set holds the text "a=1" and the dataset is unfiltered, shown is empty, changes is true, and
    // the rows are filtered again without the old text.
    const std::string shown = Filtered() ? std::string(plat::TrimBlanks(text)) : std::string();
    const bool changes = shown != record_set_->GetFilterText();
    // Checked once below, not also as the text changes.
    record_set_->TData::SetFilterText(shown);
    if (GetActive() && (Filtered() || changes)) record_set_->FilterUpdated();
  }
  // These store the values and read from the first record when filtered.
  TDataSet::SetFilterText(text);
  TDataSet::SetFilterOptions(options);
}

void TMemDataSet::SetOnFilterRecord(TFilterRecordEvent handler) {
  if (GetActive()) {
    CheckBrowseMode();
    UpdateCursorPos();
  }
  if (record_set_) {
    // The filter function is installed only when filtered and given a non-empty handler. An active
    // dataset filters its rows again even if the handler is the same one.
    const bool install = Filtered() && handler;
    record_set_->SetFilterFunc(install ? TFilterFunc([this](void* buffer) { return RecordFilter(buffer); }) : nullptr);
    if (GetActive()) record_set_->FilterUpdated();
  }
  TDataSet::SetOnFilterRecord(std::move(handler));
}

bool TMemDataSet::FindRecord(bool restart, bool go_forward) {
  CheckBrowseMode();
  DoBeforeScroll();
  SetFound(false);
  UpdateCursorPos();
  CursorPosChanged();
  // Unfiltered, the filter applies for the search only.
  const bool search_filter = !Filtered();
  const auto set_search_filter = [&](bool on) {
    if (on) {
      ActivateFilters();
    } else {
      DeactivateFilters();
    }
    record_set_->FilterUpdated();
  };
  if (search_filter) set_search_filter(true);
  try {
    // Without restart, the search moves one record on from the current position.
    if (restart) {
      if (go_forward) {
        record_set_->SetToBegin();
      } else {
        record_set_->SetToEnd();
      }
    }
    if (go_forward) {
      record_set_->GetNextRecord(nullptr);
    } else {
      record_set_->GetPriorRecord(nullptr);
    }
  } catch (...) {
    if (search_filter) set_search_filter(false);
    throw;
  }
  // A move that passes the first or last record leaves BOF or EOF set, so the search counts as a
  // miss.
  const bool found = !record_set_->GetBOF() && !record_set_->GetEOF();
  if (search_filter) set_search_filter(false);
  // The resync, the found flag and DoAfterScroll all happen only on a hit.
  if (found) {
    Resync({rmExact, rmCenter});
    SetFound(true);
    DoAfterScroll();
  }
  return found;
}

}  // namespace dac
