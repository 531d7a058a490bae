// TMemDataSet: moving through the record set, record numbers and bookmarks.
#include "dac/framework/classes/database_error.h"
#include "dac/store/dataset/mem_dataset.h"
#include "dac/store/record/mem_data.h"
#include "dac/store/runtime/unaligned.h"

namespace dac {

namespace {

// Reads the TRecBookmark stored at data; the same reader serves TBookmark byte arrays and the
// bookmark slot inside a record buffer.
TRecBookmark LoadBookmark(const void* data) { return LoadAt<TRecBookmark>(data); }

}  // namespace

// ---- moving ----

void TMemDataSet::InternalFirst() { record_set_->SetToBegin(); }

void TMemDataSet::InternalLast() { record_set_->SetToEnd(); }

// An inactive dataset reports 0 without asking the record set.
int TMemDataSet::GetRecordCount() { return GetActive() ? record_set_->GetRecordCount() : 0; }

// Browse mode is checked before the scroll events, and Resync refills the buffers around the new
// current row.
void TMemDataSet::SetRecNo(int value) {
  CheckBrowseMode();
  DoBeforeScroll();
  record_set_->SetRecordNo(value);
  Resync({});
  DoAfterScroll();
}

void TMemDataSet::SetBlockReadSize(int n) {
  // Only a real change of size syncs the record set's cursor first; -1 and 0 never do.
  if (n != BlockReadSize() && n != -1 && n != 0) UpdateCursorPos();
  TDataSet::SetBlockReadSize(n);
}

// ---- bookmarks ----

void TMemDataSet::InternalGotoBookmark(const void* bookmark) {
  TRecBookmark value = LoadBookmark(bookmark);
  // Never the row that took its place.
  if (mem_data_ && mem_data_->BookmarkedRowGone(value)) DatabaseError("Record not found: the bookmarked row was deleted");
  record_set_->SetToBookmark(&value);
}

void TMemDataSet::InternalSetToRecord(TRecordBuffer buffer) {
  TRecBookmark value = LoadBookmark(buffer + bookmark_ofs_);
  record_set_->SetToBookmark(&value);
}

bool TMemDataSet::BookmarkValid(const TBookmark& bookmark) {
  // A missing record set or a bookmark of the wrong size is invalid without being read.
  if (!record_set_ || bookmark.size() != sizeof(TRecBookmark)) return false;
  TRecBookmark value = LoadBookmark(bookmark.data());
  return record_set_->BookmarkValid(&value);
}

int TMemDataSet::CompareBookmarks(const TBookmark& a, const TBookmark& b) {
  // A bookmark of the wrong size reaches the record set as null, and the record set decides how it
  // orders.
  const bool has_a = a.size() == sizeof(TRecBookmark);
  const bool has_b = b.size() == sizeof(TRecBookmark);
  TRecBookmark value_a = has_a ? LoadBookmark(a.data()) : TRecBookmark();
  TRecBookmark value_b = has_b ? LoadBookmark(b.data()) : TRecBookmark();
  return record_set_->CompareBookmarks(has_a ? &value_a : nullptr, has_b ? &value_b : nullptr);
}

}  // namespace dac
