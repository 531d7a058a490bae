// The edit cycle: edit, insert and append, post, cancel, delete, refresh.
#include "dac/framework/data/dataset/dataset.h"
#include "dac/framework/data/fields/field.h"

namespace dac {

// A key-setting state always posts. Otherwise UpdateRecord first copies pending editor values into
// the record, so that modified_ counts them, and then the record is posted if it changed or
// cancelled if not.
void TDataSet::EndEditForBrowse() {
  if (state_ == dsSetKey) {
    Post();
    return;
  }
  UpdateRecord();
  if (modified_) {
    Post();
  } else {
    Cancel();
  }
}

void TDataSet::NotEditingError() { DatabaseError("Dataset not in edit or insert mode", this); }

inline void TDataSet::CheckCanModify() {
  if (!GetCanModify()) DatabaseError("Cannot modify a read-only dataset", this);
}

// The operation is retried until it succeeds. If the handler leaves daFail, the error is rethrown.
// If Abort returns, or the handler picks any other action, the loop repositions the cursor and
// runs the operation again.
void TDataSet::CheckOperation(const std::function<void()>& operation, const TDataSetErrorEvent& on_error) {
  for (;;) {
    try {
      UpdateCursorPos();
      operation();
      return;
    } catch (EDatabaseError& error) {
      TDataAction action = daFail;
      if (on_error) on_error(this, error, action);
      if (action == daFail) throw;
      if (action == daAbort) Abort();
    }
  }
}

void TDataSet::Edit() {
  if (state_ == dsEdit || state_ == dsInsert) return;
  CheckBrowseMode();
  CheckCanModify();
  // An empty dataset has no record to edit, so Edit becomes an Insert.
  if (IsEmpty()) {
    Insert();
    return;
  }
  DoBeforeEdit();
  CheckOperation([this] { InternalEdit(); }, on_edit_error_);
  try {
    CalculateFields(ActiveBuffer());
    SetState(dsEdit);
  } catch (...) {
    // The descendant has begun an edit that never became the state: end it.
    if (state_ != dsEdit) {
      try {
        // InternalCancel runs under dsEdit, the same as it would after a completed edit.
        TTempState editing(*this, dsEdit);
        InternalCancel();
      } catch (...) {
        // The first error is the one to report.
      }
    }
    throw;
  }
  DataEvent(deRecordChange, 0);
  DoAfterEdit();
}

// Inlined into Insert and Append: each runs once a record.
[[gnu::always_inline]] inline void TDataSet::BeginInsertAppend() {
  CheckBrowseMode();
  CheckCanModify();
  DoBeforeInsert();
  DoBeforeScroll();
}

[[gnu::always_inline]] inline void TDataSet::TakeBackMark(TBackMark& mark) {
  // The mark stays empty when the active record has no bookmark. Insert then flags the new record
  // BOF, and AbandonInsert goes back to the first record.
  if (!ActiveBookmarked()) return;
  uint8_t* data = mark.inline_data;
  if (static_cast<size_t>(bookmark_size_) > sizeof mark.inline_data) [[unlikely]] {
    mark.heap = std::make_unique<uint8_t[]>(static_cast<size_t>(bookmark_size_));
    data = mark.heap.get();
  }
  GetBookmarkData(buffers_[static_cast<size_t>(active_record_)], data);  // not empty: bookmarked
  mark.data = data;
}

template <typename MakeRoom>
void TDataSet::EndInsertAppend(const TBackMark& back, const MakeRoom& make_room) {
  try {
    make_room();
    InternalInsert();
    SetState(dsInsert);
    DoOnNewRecord();
  } catch (...) {
    AbandonInsert(back);
    throw;
  }
  // This runs after DoOnNewRecord, so values that handler sets do not count as changes to the
  // record.
  modified_ = false;
  DataEvent(deDataSetChange, 0);
  DoAfterInsert();
  DoAfterScroll();
}

void TDataSet::Insert() {
  BeginInsertAppend();
  TBackMark back;
  TakeBackMark(back);
  EndInsertAppend(back, [&] {
    // The new record takes the active record's place; the ring's last record
    // leaves when the ring is full.
    MoveBuffer(record_count_, active_record_);
    // Example with buffer_count_ 3: with 2 records the count becomes 3; with 3 the count stays 3,
    // and the record moved into the spare slot at index 3 drops out of the ring.
    if (record_count_ < buffer_count_) ++record_count_;
    TRecordBuffer buffer = ActiveBuffer();
    InitRecord(buffer);
    if (back.empty()) {
      SetBookmarkFlag(buffer, bfBOF);
    } else {
      SetBookmarkData(buffer, back.data);
    }
  });
}

void TDataSet::Append() {
  BeginInsertAppend();
  TBackMark back;
  TakeBackMark(back);
  EndInsertAppend(back, [this] {
    // The new record stands alone at the front, flagged EOF. Clearing bof_ lets ReadPriorRecords
    // fill the ring with the records before it.
    ClearBuffers();
    TRecordBuffer buffer = buffers_.front();
    InitRecord(buffer);
    SetBookmarkFlag(buffer, bfEOF);
    record_count_ = 1;
    bof_ = false;
    ReadPriorRecords();
  });
}

void TDataSet::AbandonInsert(const TBackMark& back) {
  try {
    // The failed insert is undone by returning to browse, moving the cursor back to the saved
    // bookmark (or the first record), and rereading the ring.
    SetState(dsBrowse);
    CursorPosChanged();
    if (back.empty()) {
      InternalFirst();
    } else {
      InternalGotoBookmark(back.data);
    }
    Resync({});
  } catch (...) {
    // Nothing better than an empty ring is left; the insert's error goes on.
    ClearBuffers();
  }
}

inline bool TDataSet::EndingEdit() {
  // A key-setting state is left without a post or cancel. Only an edit or insert goes on to the
  // handlers.
  if (state_ == dsSetKey) SetState(dsBrowse);
  if (state_ != dsEdit && state_ != dsInsert) return false;
  DataEvent(deCheckBrowseMode, 0);
  return true;
}

void TDataSet::Post() {
  UpdateRecord();
  if (!EndingEdit()) return;
  DoBeforePost();
  if (on_post_error_) {
    CheckOperation([this] { InternalPost(); }, on_post_error_);
  } else {
    // Without a handler an error only passes on: the same, without the wrapper.
    UpdateCursorPos();
    InternalPost();
  }
  SetState(dsBrowse);
  // The flag lets Resync keep the posted record in a one-record ring without rereading it. It is
  // cleared on both paths so a later Resync never sees it left over.
  resync_after_post_ = true;
  try {
    Resync({});
  } catch (...) {
    resync_after_post_ = false;
    throw;
  }
  resync_after_post_ = false;
  DoAfterPost();
}

void TDataSet::Cancel() {
  if (!EndingEdit()) return;
  DoBeforeCancel();
  UpdateCursorPos();
  InternalCancel();
  SetState(dsBrowse);
  Resync({});
  DoAfterCancel();
}

void TDataSet::Delete() {
  CheckActive();
  // A delete during an unposted insert or key entry only discards it.
  if (state_ == dsInsert || state_ == dsSetKey) {
    Cancel();
    return;
  }
  if (IsEmpty()) DatabaseError("Cannot perform this operation on an empty dataset", this);
  DataEvent(deCheckBrowseMode, 0);
  DoBeforeDelete();
  DoBeforeScroll();
  CheckOperation([this] { InternalDelete(); }, on_delete_error_);
  SetState(dsBrowse);
  Resync({});
  DoAfterDelete();
  DoAfterScroll();
}

void TDataSet::Refresh() {
  CheckBrowseMode();
  UpdateCursorPos();
  DoBeforeRefresh();
  try {
    InternalRefresh();
  } catch (...) {
    try {
      // The ring is reread after a failed refresh so it matches the cursor. The refresh's own
      // error is then rethrown.
      Resync({});
    } catch (...) {
      // The refresh's error is the one to report.
    }
    throw;
  }
  Resync({});
  DoAfterRefresh();
}

void TDataSet::CheckRequiredFields() {
  const std::vector<TField*>& fields = Fields().List();
  for (size_t i = 0; i < fields.size(); ++i) {
    TField* field = fields[i];
    // Only writable data fields are checked. The first null one found takes focus and raises, so
    // the fields after it are not checked.
    if (field->Required() && !field->ReadOnly() && field->FieldKind() == fkData && field->IsNull()) {
      field->FocusControl();
      DatabaseErrorFmt(nullptr, "Field '%s' must have a value", field->DisplayName().c_str());
    }
  }
}

}  // namespace dac
