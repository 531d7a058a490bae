/*
 * Keeps a link's view of its source: whether the dataset is active or editing, and a window of up
 * to BufferCount records starting at first_record_ in the dataset's ring. The source passes
 * dataset events to DataEvent, which updates that state or the window, then calls the matching
 * virtual handler. FollowActive moves the window so that it always holds the dataset's active
 * record.
 */
#include "dac/framework/data/dataset/data_link.h"

#include <algorithm>

#include "dac/framework/data/dataset/data_source.h"
#include "dac/framework/data/dataset/dataset.h"

namespace dac {

TDataLink::~TDataLink() {
  TDataSource* source = source_;
  if (!source) return;
  // ForgetDataLink only detaches, unlike RemoveDataLink, so no UpdateState call reaches the link's
  // virtual handlers during destruction; the ring is then resized without this link.
  source->ForgetDataLink(this);
  try {
    if (TDataSet* dataset = source->DataSet()) dataset->UpdateBufferCount();
  } catch (...) {
    // The ring keeps its size; nothing may leave a destructor.
  }
}

void TDataLink::SetDataSource(TDataSource* source) {
  if (source == source_) return;
  if (source_) source_->RemoveDataLink(this);
  if (source) source->AddDataLink(this);
}

TDataSet* TDataLink::DataSet() const { return source_ ? source_->DataSet() : nullptr; }

void TDataLink::SetBufferCount(int count) {
  count = std::max(count, 1);
  if (count == buffer_count_) return;
  buffer_count_ = count;
  if (TDataSet* dataset = DataSet()) dataset->UpdateBufferCount();
  // After the ring is resized, the window is pulled back round the active record, which a smaller
  // count may have left outside it.
  if (active_) FollowActive(0);
}

int TDataLink::ActiveRecord() const {
  const TDataSet* dataset = DataSet();
  if (!dataset || source_->State() == dsSetKey) return 0;
  return dataset->active_record_ - first_record_;
}

void TDataLink::SetActiveRecord(int value) {
  TDataSet* dataset = DataSet();
  if (!dataset || source_->State() == dsSetKey) return;
  if (value < 0 || value >= RecordCount()) ListIndexError(value);
  dataset->active_record_ = first_record_ + value;
}

int TDataLink::RecordCount() const {
  const TDataSet* dataset = DataSet();
  if (!dataset) return 0;
  if (source_->State() == dsSetKey) return 1;
  // The records from the window's start to the ring's end, capped at the window size: 10 records,
  // first 8 and a buffer of 5 give 2.
  return std::clamp(dataset->record_count_ - first_record_, 0, buffer_count_);
}

bool TDataLink::Edit() {
  if (source_) source_->Edit();
  return editing_;
}

void TDataLink::UpdateRecord() {
  updating_ = true;
  try {
    // updating_ is cleared on every exit; while it is set, field and record change events skip
    // RecordChanged, so the link's own writes do not echo back to it.
    UpdateData();
  } catch (...) {
    updating_ = false;
    throw;
  }
  updating_ = false;
}

void TDataLink::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    UpdateState();
    return;
  }
  if (!active_) return;
  switch (event) {
    case deFieldChange:
    case deRecordChange:
      if (!updating_) RecordChanged(reinterpret_cast<TField*>(info));
      break;
    case deDataSetChange:
    case deDataSetScroll:
    case deLayoutChange: {
      const int moved = FollowActive(static_cast<int>(info));
      if (event == deDataSetScroll) {
        DataSetScrolled(moved);
      } else if (event == deLayoutChange) {
        LayoutChanged();
      } else {
        DataSetChanged();
      }
      break;
    }
    case deUpdateRecord:
      UpdateRecord();
      break;
    case deCheckBrowseMode:
      CheckBrowseMode();
      break;
    case deFocusControl:
      FocusControl(reinterpret_cast<TField*>(info));
      break;
    default:
      break;
  }
}

void TDataLink::UpdateState() {
  const TDataSetState state = source_ ? source_->State() : dsInactive;
  SetActive(state != dsInactive);
  SetEditing(state == dsEdit || state == dsInsert || state == dsSetKey);
}

void TDataLink::SetActive(bool value) {
  if (value == active_) return;
  active_ = value;
  first_record_ = 0;
  if (value) FollowActive(0);
  ActiveChanged();
}

void TDataLink::SetEditing(bool value) {
  if (value == editing_) return;
  editing_ = value;
  EditingChanged();
}

int TDataLink::FollowActive(int shift) {
  const TDataSet* dataset = DataSet();
  if (!dataset || source_->State() == dsSetKey) return 0;
  const int start = first_record_ + shift;
  const int active = dataset->active_record_;
  int first = start;
  if (active > first + buffer_count_ - 1) {
    // With first 0, buffer 5 and active record 7, the window becomes 3 to 7 and 3 is returned;
    // with start 4 and active 2, first becomes 2 and -2 is returned.
    first = active - buffer_count_ + 1;
  } else if (active < first) {
    first = active;
  }
  first_record_ = std::max(first, 0);
  return first_record_ - start;
}

}  // namespace dac
