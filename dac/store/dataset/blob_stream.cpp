// TBlobStream, and the blob access of TMemDataSet.
#include "dac/store/dataset/blob_stream.h"

#include <algorithm>
#include <limits>

#include "dac/framework/classes/application.h"
#include "dac/framework/data/fields/blob_fields.h"
#include "dac/store/blob/blob.h"

namespace dac {

DAC_DEFINE_CLASS(TBlobStream, TStream, ::dac::TMetaClass)

namespace {

// position_ is advanced through int32_t casts, so every position is kept within that range.
constexpr int64_t kMaxPosition = std::numeric_limits<int32_t>::max();

}  // namespace

TBlobStream::TBlobStream(TBlobField* field, TBlobStreamMode mode)
    : field_(field), dataset_(dynamic_cast<TMemDataSet*>(field->DataSet())), mode_(mode) {
  // The field's dataset must be a TMemDataSet.
  DAC_ASSERT(dataset_, "Assertion failure");
  // A field without its own number is located through the dataset's field descriptors.
  field_no_ = field->FieldNo() > 0 ? field->FieldNo() : dataset_->GetFieldDescNo(field);
  TRecordBuffer buffer = nullptr;
  // With no active record the stream stays unopened: reads return 0, writes and size changes do
  // nothing, and the stream is not registered.
  if (!dataset_->GetActiveRecBuf(buffer)) return;
  // The edit checks apply only when a changing mode opens a field not yet modified. A read-only
  // field raises, as does a dataset outside dsEdit, dsInsert and dsNewValue.
  if (!field->Modified() && mode != bmRead) {
    if (field->ReadOnly()) DatabaseErrorFmt(nullptr, "Field '%s' cannot be modified", field->DisplayName().c_str());
    const TDataSetState state = dataset_->GetState();
    if (state != dsEdit && state != dsInsert && state != dsNewValue) {
      DatabaseError("Dataset not in edit or insert mode");
    }
  }
  buffer_ = buffer;
  opened_ = true;
  // bmWrite cuts the blob at position 0, so writing starts on empty content, and it marks the
  // stream modified so that Close reports the change.
  if (mode == bmWrite) Truncate();
  // Only a stream that stands is known to the dataset.
  dataset_->AttachBlobStream(this);
}

TBlobStream::~TBlobStream() {
  // Close can raise, so its error goes to ApplicationHandleException instead of out of the
  // destructor.
  try {
    Close();
  } catch (const std::exception& error) {
    ApplicationHandleException(this, error);
  }
}

void TBlobStream::Close() {
  if (!dataset_) return;
  // The state is taken and cleared before any call out, so a second Close, or one after Detach,
  // returns at once.
  TMemDataSet* dataset = std::exchange(dataset_, nullptr);
  const bool opened = std::exchange(opened_, false);
  const bool modified = std::exchange(modified_, false);
  if (opened) dataset->ForgetBlobStream(this);
  buffer_ = nullptr;
  if (!modified) return;
  if (opened) field_->SetModified(true);
  // Only a stream that wrote or truncated reports deFieldChange, with the field's address as the
  // event's value.
  dataset->DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field_));
}

void TBlobStream::Detach() {
  // Called by DetachBlobStreams. Once dataset_ is null, a later Close neither unregisters the
  // stream nor reports a change.
  opened_ = false;
  modified_ = false;
  buffer_ = nullptr;
  dataset_ = nullptr;
  field_ = nullptr;
}

// Reads and size calls pass true while the dataset is in dsOldValue; writes and truncation never
// pass it.
bool TBlobStream::UseRollback() const { return dataset_->GetState() == dsOldValue; }

void TBlobStream::CheckRange(int64_t position, int64_t count) const {
  // The test is written as a subtraction so that position plus count cannot overflow: position
  // 2147483000 with count 1000 fails.
  if (position < 0 || count < 0 || position > kMaxPosition - count) DatabaseError("Invalid BLOB position");
}

int64_t TBlobStream::Read(void* buffer, int64_t count) {
  if (!opened_) return 0;
  // Clamped to what lies past the position, so nothing is read at or past the end. position_ then
  // advances by the count the store reports as read.
  const int64_t available = std::min(count, GetSize() - position_);
  if (available <= 0) return 0;
  CheckRange(position_, available);
  const uint32_t read = dataset_->Data()->ReadBlob(FieldNo(), buffer_, static_cast<uint32_t>(position_),
                                                   static_cast<uint32_t>(available), buffer, UseRollback());
  position_ += static_cast<int32_t>(read);
  return read;
}

int64_t TBlobStream::Write(const void* buffer, int64_t count) {
  if (!opened_ || count <= 0) return 0;
  CheckRange(position_, count);
  dataset_->Data()->WriteBlob(FieldNo(), buffer_, static_cast<uint32_t>(position_), static_cast<uint32_t>(count),
                              buffer);
  position_ += static_cast<int32_t>(count);
  modified_ = true;
  return count;
}

int64_t TBlobStream::Seek(int64_t offset, SeekOrigin origin) {
  if (!opened_) return position_;
  // End is relative to the current size: with size 100, Seek(-10, End) gives 90. A position past
  // the end is allowed, while a negative one raises.
  int64_t position = offset;
  if (origin == SeekOrigin::Current) position += position_;
  if (origin == SeekOrigin::End) position += GetSize();
  CheckRange(position, 0);
  position_ = static_cast<int32_t>(position);
  return position_;
}

void TBlobStream::SetSize(int64_t size) {
  if (!opened_) return;
  CheckRange(size, 0);
  dataset_->Data()->SetBlobSize(FieldNo(), buffer_, static_cast<uint32_t>(size), UseRollback());
}

int64_t TBlobStream::GetSize() {
  if (!opened_) return 0;
  return dataset_->Data()->GetBlobSize(FieldNo(), buffer_, UseRollback());
}

void TBlobStream::Truncate() {
  if (!opened_) return;
  // Cuts the blob at the current position, not at 0.
  dataset_->Data()->TruncateBlob(FieldNo(), buffer_, static_cast<uint32_t>(position_));
  modified_ = true;
}

// ---- the dataset's side ----

std::unique_ptr<TStream> TMemDataSet::CreateBlobStream(TField* field, TBlobStreamMode mode) {
  auto* blob_field = dynamic_cast<TBlobField*>(field);
  // Only a TBlobField gets a stream.
  DAC_ASSERT(blob_field, "Assertion failure");
  return std::make_unique<TBlobStream>(blob_field, mode);
}

// The dataset keeps each registered stream so that DetachBlobStreams can reach it.
void TMemDataSet::AttachBlobStream(TBlobStream* stream) { blob_streams_.push_back(stream); }

void TMemDataSet::ForgetBlobStream(TBlobStream* stream) {
  // Removes every occurrence of the stream.
  blob_streams_.erase(std::remove(blob_streams_.begin(), blob_streams_.end(), stream), blob_streams_.end());
}

void TMemDataSet::DetachBlobStreams(TRecordBuffer buffer) {
  if (blob_streams_.empty()) return;
  std::vector<TBlobStream*> kept;
  for (TBlobStream* stream : blob_streams_) {
    // A null buffer detaches every stream. Otherwise only the streams on that buffer are detached,
    // and the rest are kept in their order.
    if (buffer && stream->buffer_ != buffer) {
      kept.push_back(stream);
    } else {
      stream->Detach();
    }
  }
  blob_streams_.swap(kept);
}

TBlob* TMemDataSet::GetBlob(const std::string& field_name) {
  return InternalGetBlob(record_set_->FieldByName(field_name));
}

TBlob* TMemDataSet::GetBlob(TField* field) {
  TFieldDesc* desc = GetFieldDesc(field);
  // A field the dataset has no descriptor for raises.
  if (!desc) throw Exception(Format("Field %s not found", field->FieldName().c_str()));
  return InternalGetBlob(desc);
}

bool TMemDataSet::SetBlob(TField* field, TBlob* blob) {
  TFieldDesc* desc = GetFieldDesc(field);
  if (!desc) throw Exception(Format("Field %s not found", field->FieldName().c_str()));
  return InternalSetBlob(desc, blob);
}

TBlob* TMemDataSet::InternalGetBlob(TFieldDesc* desc) {
  TRecordBuffer buffer = nullptr;
  // Without an active record there is no blob to return, so the result is nullptr.
  if (!GetActiveRecBuf(buffer)) return nullptr;
  if (!record_set_->IsBlobFieldType(desc->GetDataType())) DatabaseError("Field is not BLOB");
  return dynamic_cast<TBlob*>(record_set_->GetObject(desc->GetFieldNo(), buffer));
}

bool TMemDataSet::InternalSetBlob(TFieldDesc* desc, TBlob* blob) {
  DAC_ASSERT(desc, "Assertion failure");
  DAC_ASSERT(blob, "Assertion failure");
  TRecordBuffer buffer = nullptr;
  if (!GetActiveRecBuf(buffer)) return false;
  if (!record_set_->IsBlobFieldType(desc->GetDataType())) DatabaseError("Field is not BLOB");
  auto* current = dynamic_cast<TBlob*>(record_set_->GetObject(desc->GetFieldNo(), buffer));
  DAC_ASSERT(current, "Assertion failure");
  const bool same_class = &current->ClassType() == &blob->ClassType();
  // Passing the row's own blob changes nothing but the null flag.
  if (current != blob && !OwnsComplexFields(buffer)) {
    // The blob belongs to the row (an edit may still cancel back to it): it takes the content.
    current->Assign(*blob);
  } else if (current != blob) {
    // Here the row takes blob itself: blob is referenced before the old object is released, and
    // then stored in its place.
    blob->AddRef();
    current->Free();
    record_set_->SetObject(desc->GetFieldNo(), buffer, blob);
  }
  // The field is null exactly when the content is empty.
  record_set_->SetNull(desc->GetFieldNo(), buffer, blob->GetSize() == 0);
  // The result tells whether blob is of the same class as the row's blob.
  return same_class;
}

}  // namespace dac
