/*
 * Implements the base column object, which belongs either to a dataset's field list or to an
 * object field's child list, and finds its dataset and owning TFields through the parent when it
 * has one. Setters that change structure first require a closed dataset, then move the field with
 * Remove and Add on the owning list. Values pass to and from the dataset through GetData and
 * SetData, except while Validate runs, when GetData serves the pending buffer. The typed accessors
 * here raise the access error, except the currency and wide-string ones, which go through AsFloat
 * and AsString.
 */
#include "dac/framework/data/fields/field.h"

#include <cstring>

#include "dac/framework/classes/database_error.h"
#include "dac/framework/data/fields/dataset_base.h"
#include "dac/framework/data/fields/object_fields.h"
#include "platform/text/code_page.h"

namespace dac {

DAC_DEFINE_CLASS(TField, TComponent, ::dac::TComponentClassOf<TField>)

TField::TField(TComponent* owner) : TComponent(owner) {}

// A child field asks its parent, and so on up to a top-level field, whose dataset_ is used.
TDataSetBase* TField::DataSet() const { return parent_ ? parent_->DataSet() : dataset_; }

// The parent's child list for a child field, else the dataset's list, else null for a field
// attached to neither.
TFields* TField::OwnerList() const {
  if (parent_) return &parent_->Fields();
  return dataset_ ? &dataset_->Fields() : nullptr;
}

void TField::SetDataSet(TDataSetBase* dataset) {
  // A child field moved to the same dataset still goes through, because it has to leave its
  // parent's list.
  if (dataset == dataset_ && !parent_) return;
  // Both the dataset reached now and the new one must be closed, and the name must be free in the
  // new list, before anything moves, so a refused move leaves the field where it was. Null only
  // removes the field from its list. This method never assigns dataset_ or parent_ itself.
  CheckInactive();
  if (dataset) {
    dataset->CheckInactive();
    dataset->Fields().CheckFieldName(field_name_);
  }
  if (TFields* list = OwnerList()) list->Remove(this);
  if (dataset) dataset->Fields().Add(this);
}

void TField::SetParentField(TObjectField* parent) {
  if (parent == parent_) return;
  CheckInactive();
  // The name is checked in the new parent's child list before the field leaves its old list.
  if (parent) parent->Fields().CheckFieldName(field_name_);
  if (TFields* list = OwnerList()) list->Remove(this);
  if (parent) parent->Fields().Add(this);
}

void TField::SetFieldName(const std::string& name) {
  if (name == field_name_) return;
  CheckInactive();
  // The name is checked before it is stored, so a refused name leaves field_name_ unchanged. A
  // field in no list takes any name.
  if (TFields* list = OwnerList()) list->CheckFieldName(name, this);
  field_name_ = name;
}

void TField::SetRequired(bool value) {
  // The early return keeps the list's count exact: turning true twice would otherwise add 2 for
  // one field.
  if (value == required_) return;
  if (TFields* list = OwnerList()) list->required_count_ += value ? 1 : -1;
  required_ = value;
}

void TField::SetDefaultExpression(const std::string& text) {
  const bool had = !default_expression_.empty();
  // Only a change between empty and non-empty counts: "" to "x" adds 1, "x" to "y" adds nothing,
  // "x" to "" subtracts 1.
  if (TFields* list = OwnerList(); list && had != !text.empty()) list->default_count_ += had ? -1 : 1;
  default_expression_ = text;
}

// Built recursively, e.g. "Address" then "Address.City".
std::string TField::FullName() const { return parent_ ? parent_->FullName() + "." + field_name_ : field_name_; }

std::string TField::DisplayName() const { return display_label_.empty() ? field_name_ : display_label_; }

int TField::Index() const {
  const TFields* list = OwnerList();
  return list ? list->IndexOf(this) : -1;
}

void TField::SetIndex(int index) {
  if (TFields* list = OwnerList()) list->SetFieldIndex(this, index);
}

void TField::SetFieldKind(TFieldKind kind) {
  if (kind == field_kind_) return;
  CheckInactive();
  field_kind_ = kind;
}

void TField::SetSize(int size) {
  if (size == size_) return;
  CheckInactive();
  // Closed dataset first, then the class's size check. An equal size returns before either check.
  CheckTypeSize(size);
  size_ = size;
}

void TField::CheckTypeSize(int size) const {
  // The base refuses every size but 0; classes that take a size override this.
  if (size != 0) FieldError("Invalid field size");
}

void TField::SetLookupDataSet(TDataSetBase* dataset) {
  if (dataset == lookup_dataset_) return;
  // The old dataset's free notification is dropped before switching, so freeing it later no longer
  // reaches this field.
  if (lookup_dataset_) RemoveFreeNotification(lookup_dataset_);
  lookup_dataset_ = dataset;
  if (dataset) FreeNotification(dataset);
}

void TField::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Clears the pointer when the lookup dataset is freed, so it is not left pointing at a freed
  // object.
  if (operation == opRemove && component == lookup_dataset_) lookup_dataset_ = nullptr;
}

void TField::BeforeDestruction() {
  // Leaves its list before destruction, so the list holds no pointer to a destroyed field.
  if (TFields* list = OwnerList()) list->Remove(this);
}

namespace {

// The value being validated, in place of the record's.
[[gnu::noinline]] bool ReadValidating(TField& field, const void* validating_buffer, void* buffer, bool native_format) {
  // A null pending buffer reads as a null value (false), so Validate(nullptr) shows the handler a
  // null field. A null buffer only asks about null; native form copies DataSize bytes; otherwise
  // the dataset converts the value into buffer.
  if (!validating_buffer) return false;
  if (buffer) {
    if (native_format) {
      std::memcpy(buffer, validating_buffer, static_cast<size_t>(field.DataSize()));
    } else {
      field.DataSet()->DataConvert(&field, validating_buffer, buffer, false);
    }
  }
  return true;
}

}  // namespace

bool TField::GetData(void* buffer, bool native_format) {
  // Every value of a walk comes through here: each way is one call, so the
  // usual one saves no registers.
  TDataSetBase* dataset = parent_ ? DataSet() : dataset_;
  // CheckDataSet raises the no-dataset error here.
  if (!dataset) {
    CheckDataSet();
    return false;
  }
  // An OnValidate handler that reads this field sees the value about to be written, not the stored
  // one.
  if (validating_) return ReadValidating(*this, validating_buffer_, buffer, native_format);
  return dataset->GetFieldData(this, buffer, native_format);
}

void TField::SetData(const void* buffer, bool native_format) {
  // Every setter comes through here: the usual way is one tail call.
  TDataSetBase* dataset = parent_ ? DataSet() : dataset_;
  if (dataset) return dataset->SetFieldData(this, buffer, native_format);
  // Reached only without a dataset, so CheckDataSet raises.
  CheckDataSet();
}

void TField::Validate(const void* buffer) {
  // Without a handler no flags are set.
  if (!on_validate_) return;
  validating_buffer_ = buffer;
  validating_ = true;
  try {
    on_validate_(this);
  } catch (...) {
    validating_ = false;
    validating_buffer_ = nullptr;
    throw;
  }
  validating_ = false;
  validating_buffer_ = nullptr;
}

void TField::FocusControl() {
  TDataSetBase* dataset = DataSet();
  // Only for an active dataset; the field's address travels as the event's integer argument.
  if (dataset && dataset->GetActive()) dataset->DataEvent(deFocusControl, reinterpret_cast<intptr_t>(this));
}

bool TField::CanModify() {
  TDataSetBase* dataset = DataSet();
  if (read_only_ || !dataset) return false;
  // Calculated and lookup kinds are never modifiable here; data and internal-calc fields defer to
  // the dataset.
  return (field_kind_ == fkData || field_kind_ == fkInternalCalc) && dataset->GetCanModify();
}

void TField::SetAsVariant(const Variant& value) {
  // Clear is virtual; in the base it is SetData(nullptr).
  if (value.IsEmptyOrNull()) {
    Clear();
  } else {
    SetVarValue(value);
  }
}

// False without a dataset.
bool TField::ExactText(std::string& text) { return DataSet() && DataSet()->GetFieldExactText(this, text); }

Variant TField::OldValue() {
  // CheckDataSet raises first, so DataSet() is not null on the next line.
  CheckDataSet();
  return DataSet()->GetStateFieldValue(dsOldValue, this);
}

Variant TField::NewValue() {
  CheckDataSet();
  return DataSet()->GetStateFieldValue(dsNewValue, this);
}

void TField::SetNewValue(const Variant& value) {
  CheckDataSet();
  DataSet()->SetStateFieldValue(dsNewValue, this, value);
}

Variant TField::CurValue() {
  CheckDataSet();
  return DataSet()->GetStateFieldValue(dsCurValue, this);
}

// AccessError is [[noreturn]], so these bodies need no return value.
bool TField::GetAsBoolean() { AccessError("Boolean"); }
void TField::SetAsBoolean(bool) { AccessError("Boolean"); }
int32_t TField::GetAsInteger() { AccessError("Integer"); }
void TField::SetAsInteger(int32_t) { AccessError("Integer"); }
int64_t TField::GetAsLargeInt() { AccessError("LargeInt"); }
void TField::SetAsLargeInt(int64_t) { AccessError("LargeInt"); }
double TField::GetAsFloat() { AccessError("Float"); }
void TField::SetAsFloat(double) { AccessError("Float"); }
// A class that overrides only the float accessors gets currency too; on a class with neither, the
// error names Float.
Currency TField::GetAsCurrency() { return DoubleToCurrency(GetAsFloat()); }
void TField::SetAsCurrency(Currency value) { SetAsFloat(CurrencyToDouble(value)); }
Bcd TField::GetAsBCD() { AccessError("BCD"); }
void TField::SetAsBCD(const Bcd&) { AccessError("BCD"); }
DateTime TField::GetAsDateTime() { AccessError("DateTime"); }
void TField::SetAsDateTime(DateTime) { AccessError("DateTime"); }
std::string TField::GetAsString() { AccessError("String"); }
void TField::SetAsString(const std::string&) { AccessError("String"); }
// Converts AsString, so on a class without string access the error names String.
WideString TField::GetAsWideString() { return plat::AnsiToUtf16(GetAsString()); }
void TField::SetAsWideString(const WideString& value) { SetAsString(plat::Utf16ToAnsi(value)); }
TBytes TField::GetAsBytes() { AccessError("Bytes"); }
void TField::SetAsBytes(const TBytes&) { AccessError("Bytes"); }
Variant TField::GetAsVariant() { AccessError("Variant"); }
void TField::SetVarValue(const Variant&) { AccessError("Variant"); }

void TField::SetBytesOrText(const Variant& value) {
  if (value.IsBytes()) {
    SetAsBytes(value.AsBytes());
  } else {
    SetAsString(value.AsString());
  }
}

// Returns true after clearing for "", telling the caller to stop.
bool TField::ClearIfEmpty(const std::string& text) {
  if (!text.empty()) return false;
  Clear();
  return true;
}

void TField::AccessError(const char* type_name) const {
  // Names the field by DisplayName, so a set label takes the place of the name.
  DatabaseErrorFmt(nullptr, "Field '%s' cannot be accessed as %s", DisplayName().c_str(), type_name);
}

void TField::RangeError(const std::string& value, const std::string& min, const std::string& max) const {
  DatabaseErrorFmt(nullptr, "Value %s of field '%s' is outside the range %s to %s", value.c_str(),
                   DisplayName().c_str(), min.c_str(), max.c_str());
}

// The dataset passed may be null for a field attached to none.
void TField::FieldError(const std::string& text) const { DatabaseError(text, DataSet()); }

void TField::CheckDataSet() const {
  if (!DataSet()) DatabaseErrorFmt(nullptr, "Field '%s' has no dataset", DisplayName().c_str());
}

void TField::CheckInactive() const {
  // A field without a dataset passes, so its settings can change freely.
  if (TDataSetBase* dataset = DataSet()) dataset->CheckInactive();
}

}  // namespace dac
