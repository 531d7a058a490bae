/*
 * Blob and memo fields keep no bytes in the record. Every read or write opens a fresh stream
 * through the dataset's CreateBlobStream, and that stream is released when the call ends. Text,
 * bytes and stream copies all go through OpenBlob, so the dataset alone decides what a read or
 * write stream sees. The two classes differ only in which field types their virtual IsBlobType
 * accepts.
 */
#include "dac/framework/data/fields/blob_fields.h"

#include "dac/framework/data/fields/dataset_base.h"

namespace dac {

DAC_DEFINE_CLASS(TBlobField, TField, ::dac::TComponentClassOf<TBlobField>)
DAC_DEFINE_CLASS(TMemoField, TBlobField, ::dac::TComponentClassOf<TMemoField>)

TBlobField::TBlobField(TComponent* owner) : TBlobField(owner, ftBlob) {}

TBlobField::TBlobField(TComponent* owner, TFieldType type) : TField(owner) { SetDataType(type); }

TMemoField::TMemoField(TComponent* owner) : TBlobField(owner, ftMemo) {}

bool TBlobField::IsBlobType(TFieldType type) const {
  switch (type) {
    case ftBlob:
    case ftGraphic:
    case ftParadoxOle:
    case ftDBaseOle:
    case ftTypedBinary:
    case ftOraBlob:
      return true;
    default:
      return false;
  }
}

bool TMemoField::IsBlobType(TFieldType type) const {
  return type == ftMemo || type == ftFmtMemo || type == ftOraClob;
}

void TBlobField::SetBlobType(TFieldType type) {
  // A rejected type raises no error and leaves the data type as it was. Because IsBlobType is
  // virtual, a TMemoField accepts only ftMemo, ftFmtMemo and ftOraClob.
  if (IsBlobType(type)) SetDataType(type);
}

void TBlobField::CheckTypeSize(int size) const {
  if (size < 0) FieldError("Invalid field size");
}

std::unique_ptr<TStream> TBlobField::OpenBlob(TBlobStreamMode mode) {
  CheckDataSet();
  return DataSet()->CreateBlobStream(this, mode);
}

int64_t TBlobField::BlobSize() { return OpenBlob(bmRead)->GetSize(); }

// While the blob is modified, it is null exactly when its stream is empty, so a cleared blob reads
// as null. Otherwise the base field's rule applies.
bool TBlobField::GetIsNull() { return modified_ ? BlobSize() == 0 : TField::GetIsNull(); }

// The write stream is a temporary that is destroyed at the end of the statement, with nothing
// written to it.
void TBlobField::Clear() { OpenBlob(bmWrite); }

void TBlobField::LoadFromStream(TStream& source) { OpenBlob(bmWrite)->CopyFrom(source, 0); }

void TBlobField::SaveToStream(TStream& dest) {
  std::unique_ptr<TStream> blob = OpenBlob(bmRead);
  // Nothing is copied to dest when the blob is empty.
  if (blob->GetSize() > 0) dest.CopyFrom(*blob, 0);
}

std::string TBlobField::GetAsString() {
  std::unique_ptr<TStream> blob = OpenBlob(bmRead);
  std::string value(static_cast<size_t>(blob->GetSize()), '\0');
  // The string is cut to the count Read returns, in case the stream gives fewer bytes than its
  // size.
  value.resize(static_cast<size_t>(blob->Read(value.data(), static_cast<int64_t>(value.size()))));
  return value;
}

void TBlobField::SetAsString(const std::string& value) {
  OpenBlob(bmWrite)->WriteBuffer(value.data(), static_cast<int64_t>(value.size()));
}

TBytes TBlobField::GetAsBytes() {
  // The bytes are the text read from the blob, one byte per char.
  const std::string value = GetAsString();
  return TBytes(value.begin(), value.end());
}

void TBlobField::SetAsBytes(const TBytes& value) {
  OpenBlob(bmWrite)->WriteBuffer(value.data(), static_cast<int64_t>(value.size()));
}

void TBlobField::SetVarValue(const Variant& value) { SetBytesOrText(value); }

}  // namespace dac
