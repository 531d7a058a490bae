// TMemDataSet: the record set, preparation, field definitions, opening and
// closing.
#include "dac/store/dataset/mem_dataset.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dac/framework/classes/application.h"
#include "dac/framework/data/fields/field.h"
#include "dac/framework/data/fields/numeric_fields.h"
#include "dac/framework/data/fields/object_fields.h"
#include "dac/store/record/mem_data.h"
#include "dac/store/runtime/marshal.h"
#include "platform/text/ascii.h"

namespace dac {

DAC_DEFINE_CLASS(TMemDataSet, TDataSet, ::dac::TComponentClassOf<TMemDataSet>)

bool SendDataSetChangeEventAfterOpen = true;
bool DoNotRaiseExcetionOnUaFail = false;

TMemDataSet::TMemDataSet(TComponent* owner) : TDataSet(owner) {}

void TMemDataSet::Init() {
  TDataSet::Init();
  CreateIRecordSet();
}

// Each step has its own try so that a failing Close still lets UnPrepare run, and neither error
// leaves destruction; both go to the application's exception hook.
void TMemDataSet::BeforeDestruction() {
  try {
    if (GetActive()) Close();
  } catch (const std::exception& error) {
    ApplicationHandleException(this, error);
  }
  try {
    UnPrepare();
  } catch (const std::exception& error) {
    ApplicationHandleException(this, error);
  }
  // Every blob stream lets go of its buffer here, before the base step frees the record buffers.
  DetachBlobStreams(nullptr);
  TDataSet::BeforeDestruction();
  ClearDeferredPost();
  // The dataset owns the record set attached last; mem_data_ points at the same object, so it is
  // cleared with it.
  delete record_set_;
  record_set_ = nullptr;
  mem_data_ = nullptr;
  direct_count_ = 0;
}

// ---- record set ----

void TMemDataSet::CreateIRecordSet() {
  // The unique_ptr frees the new record set if Create throws; release runs only after
  // SetIRecordSet has stored the pointer in record_set_, which owns it from then on.
  auto data = std::make_unique<TMemData>();
  data->Create();
  SetIRecordSet(data.get());
  data.release();
}

// The previous record set is neither freed nor detached here; the caller keeps it.
void TMemDataSet::SetIRecordSet(TData* value) {
  record_set_ = value;
  mem_data_ = dynamic_cast<TMemData*>(value);
  direct_count_ = 0;  // the slots were made for the rows of the one before
  // The mapping holds descriptor numbers of the previous record set, so it cannot serve the new
  // one.
  calc_fields_mapping_.clear();
  if (!value) return;
  // The new record set takes the dataset's cached-updates and sparse-array settings, so both sides
  // agree before anything opens.
  value->SetCachedUpdates(cached_updates_);
  value->SetSparseArrays(SparseArrays());
  // The callbacks capture this, so the record set reaches the dataset's virtual Perform and apply
  // steps through them.
  value->SetOnAppend([this] { DoPerformAppend(); });
  value->SetOnDelete([this] { DoPerformDelete(); });
  value->SetOnUpdate([this] { DoPerformUpdate(); });
  value->SetOnApplyRecord(
      [this](TUpdateRecKind kind, TUpdateRecAction& action, bool last) { DoApplyRecord(kind, action, last); });
  value->SetOnGetCachedFields([this] { DoGetCachedFields(); });
  value->SetOnGetCachedBuffer([this](void* dest, void* source) { DoGetCachedBuffer(dest, source); });
}

void TMemDataSet::DataReopen() { record_set_->Reopen(); }

void TMemDataSet::CheckRecordSet() const { DAC_ASSERT(record_set_, "FIRecordSet must be setted to this time"); }

void TMemDataSet::Prepare() {
  CheckRecordSet();
  // Preparing twice does nothing; the definitions are made only after the record set has its
  // descriptors.
  if (GetPrepared()) return;
  record_set_->Prepare();
  CreateFieldDefs();
}

void TMemDataSet::UnPrepare() {
  if (GetActive()) Close();
  // Without a record set there is nothing to unprepare; the close above still ran.
  if (!record_set_) return;
  record_set_->UnPrepare();
  // Marking the definitions out of date makes the next CreateFieldDefs build them again. This is
  // skipped while the component is destroyed, so that teardown leaves them alone.
  if (!ComponentState().Contains(csDestroying)) FieldDefs().SetUpdated(false);
}

// False without a record set.
bool TMemDataSet::GetPrepared() const { return record_set_ && record_set_->GetPrepared(); }

void TMemDataSet::SetPrepared(bool value) {
  if (value) {
    Prepare();
  } else {
    UnPrepare();
  }
}

void TMemDataSet::CheckPrepared() const {
  if (!GetPrepared()) DatabaseError("DataSet is not prepared");
}

// ---- settings ----

void TMemDataSet::SetCachedUpdates(bool value) {
  // Setting the value a dataset already has passes even while it is open; only a real change needs
  // the dataset closed.
  if (value == cached_updates_) return;
  CheckInactive();
  cached_updates_ = value;
  if (record_set_) record_set_->SetCachedUpdates(value);
}

void TMemDataSet::SetSparseArrays(bool value) {
  // The dataset unprepares because sparse arrays change how many child definitions CreateChildDefs
  // makes for an array.
  UnPrepare();
  TDataSet::SetSparseArrays(value);
  if (record_set_) record_set_->SetSparseArrays(value);
}

void TMemDataSet::SetIndexFieldNames(const std::string& names) {
  TMemData* data = MemData();
  if (GetActive()) {
    // While open, the dataset must be in browse mode. UpdateCursorPos moves the record set to the
    // current record, so the Resync after sorting keeps it.
    CheckBrowseMode();
    UpdateCursorPos();
  }
  // The names are stored even when the record set is not a TMemData and so cannot sort.
  if (data) data->SetIndexFieldNames(names);
  if (GetActive() && data && !data->GetSortColumns().empty()) Resync({});
  index_field_names_ = names;
}

void TMemDataSet::AssignTo(TPersistent* dest) const {
  auto* target = dynamic_cast<TMemDataSet*>(dest);
  if (!target) {
    TDataSet::AssignTo(dest);
    return;
  }
  // This goes through the setter, so a differing value needs the target closed.
  target->SetCachedUpdates(cached_updates_);
  target->required_fields_ = required_fields_;
  target->local_update_ = local_update_;
}

// ---- field descriptors ----

TFieldDesc* TMemDataSet::GetFieldDesc(TField* field) {
  CheckRecordSet();
  DAC_ASSERT(field, "Field cannot be nil");
  DAC_ASSERT(field->DataSet() == this, "Wrong DataSet");
  TFieldDescs& descs = record_set_->GetFieldDescs();
  // A descriptor is found by field number first, then by position when default fields match the
  // descriptors one for one, then by name.
  if (field->FieldNo() > 0) {
    // Definitions may still describe more columns than the record set has.
    return field->FieldNo() <= descs.Count() ? descs.GetItems(field->FieldNo() - 1) : nullptr;
  }
  if (DefaultFields() && Fields().Count() == descs.Count()) {
    const int index = Fields().IndexOf(field);
    if (index >= 0) return descs.GetItems(index);
  }
  const std::string& name = field->FieldName();
  const bool data_field = field->FieldKind() == fkData;
  for (int i = 0; i < descs.Count(); ++i) {
    TFieldDesc* desc = descs.GetItems(i);
    // Calculated and lookup fields skip plain data descriptors and may also match a descriptor's
    // full name.
    if (!data_field && desc->GetFieldDescKind() == fdkData) continue;
    if (plat::SameText(desc->GetName(), name)) return desc;
    if (!data_field && plat::SameText(desc->GetFullName(), name)) return desc;
  }
  return nullptr;
}

int TMemDataSet::GetFieldDescNo(TField* field) {
  TFieldDesc* desc = GetFieldDesc(field);
  if (!desc) throw Exception(Format("Field %s not found", field->FieldName().c_str()));
  return desc->GetFieldNo();
}

// ---- field definitions ----

TFieldType TMemDataSet::GetFieldType(uint16_t data_type) { return dac::GetFieldType(data_type); }

TFieldType TMemDataSet::GetFieldType(TFieldDesc* desc) { return GetFieldType(desc->GetDataType()); }

int TMemDataSet::GetFielDefSize(TFieldType type, TFieldDesc* desc) {
  switch (type) {
    case ftString:
    case ftWideString:
    // A text definition gets at least size 1: a descriptor of length 0 gives 1. Byte types take
    // the length as it is, and other types get 0.
    case ftGuid: return std::max<int>(desc->GetLength(), 1);
    case ftBytes:
    case ftVarBytes: return desc->GetLength();
    default: return 0;
  }
}

// For example, the third element (index 2) is named "2".
std::string TMemDataSet::GetObjectFieldDefName(TFieldDef*, int index, TObjectType*) { return std::to_string(index); }

namespace {

std::string DefinedAs(const TFieldDesc& desc) {
  // The '\0' keeps the name apart from the numbers. Name "A1" with type 2 cannot equal name "A"
  // with type 12, because "A1\0" "2,…" differs from "A\0" "12,…".
  return desc.GetName() + '\0' + std::to_string(desc.GetDataType()) + ',' + std::to_string(desc.GetSize()) + ',' +
         std::to_string(desc.GetLength()) + ',' + std::to_string(desc.GetScale());
}

}  // namespace

bool TMemDataSet::FieldDefsStale() const {
  TFieldDescs& descs = record_set_->GetFieldDescs();
  // The definitions are stale when the descriptor count changed or any descriptor, taken in order,
  // is described otherwise.
  if (static_cast<int>(field_def_names_.size()) != descs.Count()) return true;
  for (int i = 0; i < descs.Count(); ++i) {
    if (DefinedAs(*descs.GetItems(i)) != field_def_names_[static_cast<size_t>(i)]) return true;
  }
  return false;
}

void TMemDataSet::InternalInitFieldDefs() {
  CheckRecordSet();
  // Descriptors are read with InitFields only while the record set is closed; an open record set
  // already has them.
  if (record_set_->GetActive()) return;
  record_set_->InitFields();
  CreateFieldDefs();
}

void TMemDataSet::CreateFieldDefs() {
  // Definitions made from other descriptors (a reopen with other columns) are made again.
  if (FieldDefs().Updated() && !FieldDefsStale()) return;
  TFieldDescs& descs = record_set_->GetFieldDescs();
  FieldDefs().BeginUpdate();
  try {
    FieldDefs().Clear();
    for (int i = 0; i < descs.Count(); ++i) {
      TFieldDesc* desc = descs.GetItems(i);
      // Descriptors that are not data, or are skipped, get no definition. A child whose parent is
      // not skipped is made by CreateChildDefs under its parent instead.
      if (desc->GetFieldDescKind() != fdkData || desc->GetSkipFieldDef()) continue;
      if (desc->HasParent() && !desc->GetParentField()->GetSkipFieldDef()) continue;
      const TFieldType type = GetFieldType(desc);
      // Types with no field type get no definition, but the descriptor index still counts in the
      // field numbers.
      if (type == ftUnknown) continue;
      TFieldDef* def = FieldDefs().Add(desc->GetName(), type, GetFielDefSize(type, desc),
                                       desc->GetRequired() && required_fields_);
      // The field number is the descriptor's index plus one, which GetFieldDesc uses to find the
      // descriptor again.
      def->SetFieldNo(i + 1);
      TFieldAttributes attributes = def->Attributes();
      if (desc->GetReadOnly()) attributes.Include(faReadonly);
      if (desc->GetHidden()) attributes.Include(faHiddenCol);
      if (desc->GetFixed()) attributes.Include(faFixed);
      def->SetAttributes(attributes);
      if (type == ftInteger || type == ftFloat) def->SetPrecision(desc->GetLength());
      // BCD definitions carry the scale in Size. For example, length 18 and scale 4 give Precision
      // 18 and Size 4.
      if (type == ftBCD || type == ftFMTBcd) {
        def->SetPrecision(desc->GetLength());
        def->SetSize(desc->GetScale());
      }
      if (type == ftADT || type == ftArray) {
        // The parent at index i has number i + 1, so its children are numbered from i + 2 on.
        int next_field_no = i + 2;
        CreateChildDefs(def, desc->GetObjectType(), next_field_no);
      }
    }
  } catch (...) {
    // EndUpdate also runs on failure. Updated and field_def_names_ then keep their earlier values.
    FieldDefs().EndUpdate();
    throw;
  }
  FieldDefs().EndUpdate();
  FieldDefs().SetUpdated(true);
  field_def_names_.clear();
  // Every descriptor is recorded here, skipped ones too, so that FieldDefsStale compares against
  // the full list.
  for (int i = 0; i < descs.Count(); ++i) field_def_names_.push_back(DefinedAs(*descs.GetItems(i)));
}

// Child definitions follow the record set's child descriptors (attribute by
// attribute, element by element, depth first), so they take the same numbers.
void TMemDataSet::CreateChildDefs(TFieldDef* parent, TObjectType* type, int& next_field_no) {
  if (!type) return;
  const bool array = type->GetDataType() == dtArray;
  // A non-array type, or any array with sparse arrays, gives one item. Otherwise an array of size
  // 5 gives five definitions per attribute, named "0" to "4" (capped at MaxArrayItem).
  const int items = !array || SparseArrays() ? 1 : std::min(type->GetSize(), MaxArrayItem);
  for (int a = 0; a < type->GetAttributeCount(); ++a) {
    TAttribute* attribute = type->GetAttributes(a);
    for (int item = 0; item < items; ++item) {
      const TFieldType child_type = GetFieldType(attribute->GetDataType());
      const std::string base = array ? GetObjectFieldDefName(parent, item, type) : attribute->GetName();
      std::string name = base;
      // A taken full name gets the suffix _1, then _2, and so on, until it is free.
      for (int n = 1; FieldDefs().FindFullName(parent->FullName() + "." + name); ++n) {
        name = base + "_" + std::to_string(n);
      }
      TFieldDef* child = parent->ChildDefs().Add(name, child_type, child_type == ftString ? attribute->GetLength() : 0);
      // The counter is passed by reference, so numbering goes on across the recursion in
      // depth-first order.
      child->SetFieldNo(next_field_no++);
      if (parent->Attributes().Contains(faReadonly)) {
        TFieldAttributes attributes = child->Attributes();
        child->SetAttributes(attributes.Include(faReadonly));
      }
      if (child_type == ftADT || child_type == ftArray) CreateChildDefs(child, attribute->GetObjectType(), next_field_no);
    }
  }
}

void TMemDataSet::SetNumberRange(TFieldDef* def) {
  const bool integer = def->DataType() == ftInteger;
  if (!integer && def->DataType() != ftFloat) return;
  TField* field = FindField(def->Name());
  if (!field) return;
  CheckFieldCompatibility(field, def);
  // The descriptor is found by the definition's name, after the field type check above.
  TFieldDesc* desc = record_set_->FieldByName(def->Name());
  const int length = desc->GetLength();
  if (integer) {
    auto* number = dynamic_cast<TIntegerField*>(field);
    DAC_ASSERT(number, "Assertion failure");
    // Ten digits and more pass the field's limits: the widest range it holds.
    const double limit = std::min(std::pow(10.0, length) - 1, double{std::numeric_limits<int32_t>::max()});
    number->SetMaxValue(static_cast<int32_t>(limit));
    number->SetMinValue(-static_cast<int32_t>(limit));
    return;
  }
  // Float ranges are set only for a length from 1 to 15. Outside it, the field keeps its own
  // limits.
  if (length < 1 || length > 15) return;
  auto* number = dynamic_cast<TFloatField*>(field);
  DAC_ASSERT(number, "Assertion failure");
  number->SetPrecision(length);
  const int scale = desc->GetScale();
  // Length 5 with scale 2 gives 10^3 - 10^-2 = 999.99, so the range is -999.99..999.99.
  const double max = std::pow(10.0, length - scale) - std::pow(10.0, -scale);
  number->SetMaxValue(max);
  number->SetMinValue(-max);
}

void TMemDataSet::CheckFieldCompatibility(TField* field, TFieldDef* def) {
  // Types beyond the standard ones are not checked by the base; they only have to be equal.
  if (field->DataType() < kFieldTypeCount && def->DataType() < kFieldTypeCount) {
    TDataSet::CheckFieldCompatibility(field, def);
    return;
  }
  if (field->DataType() == def->DataType()) return;
  DatabaseErrorFmt(nullptr, "Type mismatch for field '%s', expecting: %s actual: %s", field->DisplayName().c_str(),
                   FieldTypeName(field->DataType()).c_str(), FieldTypeName(def->DataType()).c_str());
}

// ---- opening and closing ----

void TMemDataSet::OpenCursor(bool info_query) {
  TDataSet::OpenCursor(info_query);
  // An info query gets no old-record buffer. Otherwise any buffer from an earlier open is freed
  // before a new one is allocated.
  if (info_query) return;
  TRecordBuffer old = std::exchange(old_rec_buf_, nullptr);
  if (old) FreeRecordBuffer(old);
  old_rec_buf_ = AllocRecordBuffer();
}

void TMemDataSet::InternalOpen() {
  CheckRecordSet();
  record_set_->Open();
  // The layout first: calculating fields below reads record info.
  rec_info_ofs_ = record_set_->GetRecordSize() + (cache_calc_fields_ ? 0 : record_set_->GetCalcRecordSize());
  bookmark_ofs_ = rec_info_ofs_ + 7;
  rec_buf_size_ = bookmark_ofs_ + static_cast<int32_t>(sizeof(TRecBookmark));
  CreateFieldDefs();
  if (DefaultFields()) {
    CreateFields();
  } else {
    // Persistent fields are kept, but each data string field must match its definition's type and
    // takes its size.
    for (int i = 0; i < FieldDefs().Count(); ++i) {
      TFieldDef* def = FieldDefs().Items(i);
      if (def->DataType() != ftString) continue;
      TField* field = FindField(def->Name());
      if (!field || field->FieldKind() != fkData) continue;
      CheckFieldCompatibility(field, def);
      field->SetSize(def->Size());
    }
  }
  if (number_range_) {
    for (int i = 0; i < FieldDefs().Count(); ++i) SetNumberRange(FieldDefs().Items(i));
  }
  BindFields(true);
  TFieldDescs& descs = record_set_->GetFieldDescs();
  TMemData* data = MemData();
  // Cached descriptors come last, so checking the last one tells whether the record set has any to
  // update.
  if (data && descs.Count() > 0 && descs.GetItems(descs.Count() - 1)->GetFieldDescKind() == fdkCached) {
    data->UpdateCachedBuffer(nullptr, nullptr);
  }
  if (ObjectView()) CopyObjectTypeNames(Fields());
  SortRecordSet();
  SetBookmarkSize(static_cast<int>(sizeof(TRecBookmark)));
  in_cache_processing_ = false;
  // A new open starts outside any apply, insert or edit.
  in_inserting_ = in_editing_ = false;
  if (Filtered()) {
    // The filters are set up again, and the record set is told, so it selects rows again under
    // them.
    ActivateFilters();
    record_set_->FilterUpdated();
  }
}

void TMemDataSet::CopyObjectTypeNames(TFields& fields) {
  for (int i = 0; i < fields.Count(); ++i) {
    auto* object = dynamic_cast<TObjectField*>(fields.Fields(i));
    if (!object) continue;
    TFieldDesc* desc = GetFieldDesc(object);
    if (desc && desc->GetObjectType()) object->SetObjectType(desc->GetObjectType()->GetName());
    // With sparse arrays an array of objects holds one object field: its fields carry on.
    TFields* children = &object->Fields();
    if (SparseArrays() && object->DataType() == ftArray && children->Count() > 0) {
      if (auto* first = dynamic_cast<TObjectField*>(children->Fields(0))) children = &first->Fields();
    }
    CopyObjectTypeNames(*children);
  }
}

void TMemDataSet::SortRecordSet() {
  TMemData* data = MemData();
  if (data && !data->GetSortColumns().empty()) data->SortItems();
}

void TMemDataSet::CloseCursor() {
  TRecordBuffer active = ActiveBuffer();
  // Values owned by the active buffer during an insert or edit are released before the buffers go.
  // An insert also releases blobs through FreeRefComplexFields, while an edit leaves this to the
  // record set.
  if (active && record_set_ && record_set_->GetHasComplexFields() && (in_inserting_ || in_editing_)) {
    if (in_inserting_) {
      FreeRefComplexFields(active, true);
    } else {
      record_set_->FreeComplexFields(active, false);
    }
  }
  in_inserting_ = in_editing_ = false;
  ClearDeferredPost();
  // Streams let go of their buffers before the base step frees them.
  DetachBlobStreams(nullptr);
  if (old_rec_buf_) FreeRecordBuffer(old_rec_buf_);
  TDataSet::CloseCursor();
}

void TMemDataSet::InternalClose() {
  BindFields(false);
  if (DefaultFields()) DestroyFields();
  calc_fields_mapping_.clear();
  // An open that failed before a record set was bound closes too.
  if (record_set_) record_set_->Close();
}

bool TMemDataSet::IsCursorOpen() const { return record_set_ && record_set_->GetActive(); }

void TMemDataSet::InternalRefresh() {
  // Owned temporary values are released and streams let go of their buffers before the reopen
  // changes the rows. The sort is then applied again.
  FreeRefBuffers();
  DetachBlobStreams(nullptr);
  DataReopen();
  SortRecordSet();
}

void TMemDataSet::DoAfterOpen() {
  TDataSet::DoAfterOpen();
  if (SendDataSetChangeEventAfterOpen) DataEvent(deDataSetChange, 0);
  // Nested datasets that are open get a parent-scroll event, so they follow the parent's new
  // current row.
  for (TDataSet* nested : NestedDataSets()) {
    if (nested->GetActive()) nested->DataEvent(deParentScroll, 0);
  }
}

}  // namespace dac
