/*
 * Keeps the value of a blob-type parameter (ftBlob, ftMemo) in a reference-counted TBlob, and
 * every other type in the framework's Variant. The blob belongs to the holder: the parameter's
 * reference when that is a TDAParam, else the parameter itself. Each accessor checks
 * IsBlobDataType, then reads or writes the holder's blob or hands the call to TParam. SetDataType
 * releases and creates the object as the type changes, so the object always matches the type.
 * empty_is_value_ tells an empty written value from NULL: writes set it, and Clear, FreeObject and
 * SetParamObject(nullptr) reset it.
 */
#include "dac/core/da_param.h"

#include <utility>

#include "dac/core/server/messages.h"
#include "dac/framework/classes/database_error.h"
#include "dac/framework/classes/stream_persist.h"
#include "dac/framework/data/fields/field.h"
#include "dac/framework/data/params/filer.h"
#include "dac/framework/values/text_conversions.h"
#include "dac/store/blob/blob.h"
#include "dac/store/dataset/mem_dataset.h"
#include "dac/store/runtime/encoding.h"
#include "dac/store/runtime/marshal.h"
#include "platform/text/code_page.h"

namespace dac {

DAC_DEFINE_CLASS(TDAParam, TParam, ::dac::TMetaClassOf<TDAParam>)
DAC_DEFINE_CLASS(TDAParams, TParams, ::dac::TMetaClass)

namespace {

// The field types a parameter can load from a stream.
bool IsStreamBlobType(TFieldType type) {
  return type == ftBlob || type == ftMemo || type == ftOraBlob || type == ftOraClob;
}

[[noreturn]] void DataTypeNotSupported() { throw EDatabaseError(LoadResString(SDataTypeNotSupported)); }

}  // namespace

// The qualified call releases this parameter's own object, not its holder's.
TDAParam::~TDAParam() { TDAParam::FreeObject(); }

bool TDAParam::IsObjectDataType(TFieldType data_type) const { return data_type == ftBlob || data_type == ftMemo; }

bool TDAParam::IsBlobDataType(TFieldType data_type) const { return data_type == ftBlob || data_type == ftMemo; }

// The parameter whose type and objects this one shares: its reference.
TDAParam& TDAParam::Holder() const {
  auto* holder = dynamic_cast<TDAParam*>(const_cast<TParam*>(ParamRef()));
  // Any reference that is not a TDAParam, null included, makes the parameter its own holder.
  return holder ? *holder : *const_cast<TDAParam*>(this);
}

void TDAParam::SetDataType(TFieldType type) {
  // Setting the same type again keeps the object and its content.
  if (type == GetDataType()) return;
  TDAParam& holder = Holder();
  // This runs before TParam::SetDataType, so it tests the old type. Switching ftBlob to ftMemo
  // releases the blob and makes an empty one, so the content is lost.
  if (holder.IsObjectDataType()) holder.FreeObject();
  TParam::SetDataType(type);
  if (holder.IsObjectDataType() && !holder.param_object_) holder.CreateObject();
}

void TDAParam::CreateObject() {
  DAC_ASSERT(param_object_ == nullptr, "Parameter object already exists");
  // An object type that is not a blob type gets nothing here; a provider's override must make its
  // object.
  if (IsBlobDataType()) param_object_ = new TBlob(false);
}

void TDAParam::FreeObject() {
  // The member is nulled as the object is handed to FreeShared, so it never points at a released
  // object.
  FreeShared(std::exchange(param_object_, nullptr));
  empty_is_value_ = false;
}

void TDAParam::SetParamObject(TSharedObject* value) {
  TDAParam& holder = Holder();
  if (value != holder.param_object_) {
    // The new object is counted before the old one is released.
    if (value) value->AddRef();
    FreeShared(std::exchange(holder.param_object_, value));
  }
  holder.empty_is_value_ = value != nullptr;
  // The framework's own value is set to the text "Object" whenever an object is shared.
  if (value) WriteValue(Variant("Object"));
}

// ---- the blob ----

TBlob* TDAParam::HeldBlob() const {
  TSharedObject* object = Holder().param_object_;
  if (!object) return nullptr;
  auto* blob = dynamic_cast<TBlob*>(object);
  DAC_ASSERT(blob != nullptr, "Parameter object is not a blob");
  return blob;
}

TBlob& TDAParam::WritableBlob() {
  // The blob is made on the first write. For an object type with no blob, CreateObject makes
  // nothing and the assertion below fails.
  if (!Holder().param_object_) Holder().CreateObject();
  TBlob* blob = HeldBlob();
  DAC_ASSERT(blob != nullptr, "Parameter of type " + FieldTypeName(GetDataType()) + " holds no blob");
  return *blob;
}

void TDAParam::WriteBlob(const std::string& value) {
  WritableBlob().SetAsString(value);
  // Written, an empty text is a value: '' is not NULL.
  Holder().empty_is_value_ = true;
  SetBound(true);
}

bool TDAParam::GetIsNull() {
  if (!IsBlobDataType()) return TParam::GetIsNull();
  TBlob* blob = HeldBlob();
  // An empty blob written with "" is not null. After Clear, an empty blob is null. With no blob at
  // all, the parameter is null.
  return !blob || (blob->GetSize() == 0 && !Holder().empty_is_value_);
}

void TDAParam::Clear() {
  if (!IsBlobDataType()) return TParam::Clear();
  if (TBlob* blob = HeldBlob()) blob->Clear();
  Holder().empty_is_value_ = false;
}

std::string TDAParam::GetAsString() {
  // The null check also ensures that HeldBlob below is not null for a blob type.
  if (IsNull()) return "";
  if (IsBlobDataType()) return HeldBlob()->GetAsString();
  // Dates are formatted with DateTimeToStr, not with the framework's conversion.
  if (GetDataType() == ftDate || GetDataType() == ftDateTime) return DateTimeToStr(TParam::GetAsVariant().AsDateTime());
  return TParam::GetAsString();
}

void TDAParam::SetAsString(const std::string& value) {
  if (IsBlobDataType()) return WriteBlob(value);
  // The ANSI text is converted to UTF-16 before it is stored.
  if (GetDataType() == ftWideString) return SetAsWideString(plat::AnsiToUtf16(value));
  TParam::SetAsString(value);
}

WideString TDAParam::GetAsWideString() {
  if (IsNull()) return WideString();
  if (IsBlobDataType()) return HeldBlob()->GetAsWideString();
  return TParam::GetAsWideString();
}

void TDAParam::SetAsWideString(const WideString& value) {
  if (!IsBlobDataType()) return TParam::SetAsVariant(Variant(value));
  WritableBlob().SetAsWideString(value);
  // Unlike WriteBlob, this leaves empty_is_value_ as it is, so an empty wide text can still read
  // as null.
  SetBound(true);
}

void TDAParam::SetAsBlob(const std::string& value) {
  // The type is set first, so a blob exists before the write.
  SetDataType(ftBlob);
  WriteBlob(value);
}

void TDAParam::SetAsMemo(const std::string& value) {
  SetDataType(ftMemo);
  WriteBlob(value);
}

Variant TDAParam::GetAsVariant() {
  if (!IsBlobDataType()) return TParam::GetAsVariant();
  TBlob* blob = HeldBlob();
  // With no blob, the result is an empty string, not a Null Variant.
  return Variant(blob ? blob->GetAsString() : std::string());
}

void TDAParam::SetAsVariant(const Variant& value) {
  if (!IsBlobDataType()) return TParam::SetAsVariant(value);
  // An empty or null Variant makes the parameter null again.
  if (value.IsEmptyOrNull()) return Clear();
  if (value.IsBytes()) return WriteBlob(std::string(value.AsBytes().begin(), value.AsBytes().end()));
  WriteBlob(value.AsString());
}

void TDAParam::SetText(const std::string& value) {
  if (IsBlobDataType()) return WriteBlob(value);
  TParam::SetText(value);
}

TBlob* TDAParam::GetAsBlobRef() {
  // Setting ftBlob creates the blob, so an unknown type always returns a blob.
  if (GetDataType() == ftUnknown) SetDataType(ftBlob);
  return IsBlobDataType() ? HeldBlob() : nullptr;
}

TBlob* TDAParam::GetAsMemoRef() {
  if (GetDataType() == ftUnknown) SetDataType(ftMemo);
  return IsBlobDataType() ? HeldBlob() : nullptr;
}

void TDAParam::SetAsBlobRef(TBlob* blob) {
  // Releasing first and calling the framework's SetDataType avoids making a fresh blob that would
  // only be replaced.
  Holder().FreeObject();
  TParam::SetDataType(ftBlob);
  SetParamObject(blob);
}

void TDAParam::SetAsMemoRef(TBlob* blob) {
  Holder().FreeObject();
  TParam::SetDataType(ftMemo);
  SetParamObject(blob);
}

// Only the first count bytes are decoded, starting at index 0, in the default encoding.
void TDAParam::SetBlobData(const TBytes& bytes, int count) { SetAsBlob(Encoding::Default().GetString(bytes, 0, count)); }

void TDAParam::SetBlobData(const char* text) { SetAsBlob(Marshal::PtrToStringAnsi(text, 0)); }

void TDAParam::LoadFromStream(TStream& stream, TFieldType blob_type) {
  // The type is checked before anything changes.
  if (!IsStreamBlobType(blob_type)) DataTypeNotSupported();
  SetDataType(blob_type);
  // The stream is rewound, so its whole content is read, whatever its position.
  stream.SetPosition(0);
  DAC_ASSERT(Holder().param_object_ != nullptr, LoadResString(SDataTypeNotSupported));
  WritableBlob().LoadFromStream(stream);
  // Loaded content counts as a value even when it is empty.
  Holder().empty_is_value_ = true;
  SetBound(true);
}

// ---- copies and filing ----

void TDAParam::AssignParam(const TParam* param) {
  if (!param || param == this) return;
  TParam::AssignParam(param);
  if (!IsObjectDataType()) return;
  auto* source = const_cast<TParam*>(param);  // reading resolves its reference
  // The value is copied into this parameter's own object. Assign, by contrast, shares the object.
  if (source->IsNull()) {
    Clear();
  } else {
    SetAsVariant(source->GetAsVariant());
  }
}

void TDAParam::Assign(const TPersistent* source) {
  if (const auto* param = dynamic_cast<const TDAParam*>(source)) {
    if (param == this) return;
    // The object is shared below: no copy of its content first.
    TParam::AssignParam(param);
    // The object is taken from the source's holder and stored in this parameter's holder, with its
    // count raised.
    SetParamObject(param->Holder().param_object_);
  } else if (const auto* field = dynamic_cast<const TField*>(source); field && field->IsBlob()) {
    AssignBlobField(const_cast<TField*>(field));
  } else if (const auto* persist = dynamic_cast<const IStreamPersist*>(source)) {
    // The current type must already be a stream blob type. The source saves into a memory stream,
    // which is then loaded.
    if (!IsStreamBlobType(GetDataType())) DataTypeNotSupported();
    TMemoryStream content;
    persist->SaveToStream(content);
    LoadFromStream(content, GetDataType());
  } else {
    TParam::Assign(source);
  }
}

// A blob field's own blob, copied whole: wide text stays wide, bytes stay bytes.
void TDAParam::AssignBlobField(TField* field) {
  // Only a TMemDataSet supplies the field's blob; any other dataset falls back to the framework's
  // Assign.
  auto* dataset = dynamic_cast<TMemDataSet*>(field->DataSet());
  TBlob* blob = dataset ? dataset->GetBlob(field) : nullptr;
  if (!blob) return TParam::Assign(field);
  // Any field type other than ftBlob, ftOraClob and ftOraBlob included, becomes ftMemo.
  SetDataType(field->DataType() == ftBlob ? ftBlob : ftMemo);
  if (field->IsNull()) {
    Clear();
  } else {
    TBlob& own = WritableBlob();
    // The blob is emptied and given the source's Unicode flag before Assign, so the copy has the
    // same kind of content.
    own.Clear();
    own.SetIsUnicode(blob->IsUnicode());
    own.Assign(*blob);
    Holder().empty_is_value_ = true;
    SetBound(true);
  }
  // The field's name is taken here, but not on the fallback path above.
  SetName(field->FieldName());
}

void TDAParam::DefineProperties(TFiler& filer) {
  // Ahead of the framework's properties, so that "Value" is read into its type.
  filer.DefineProperty(
      "ExtDataType",
      [this](TReader& reader) {
        const int32_t type = reader.ReadInteger();
        // The 0–255 range matches the low-byte mask used when writing.
        if (type < 0 || type > 255) throw EReadError("Invalid property value");
        SetDataType(static_cast<TFieldType>(type));
      },
      [this](TWriter& writer) { writer.WriteInteger(GetDataType() & 0xFF); }, GetDataType() >= kFieldTypeCount);
  TParam::DefineProperties(filer);
}

// ---- TDAParams ----

TDAParams::TDAParams(TPersistent* owner) : TDAParams(TDAParam::ClassInfo(), owner) {}

TDAParams::TDAParams(const TMetaClass& item_class, TPersistent* owner) : TParams(item_class, owner) {
  // A provider's class must derive from TDAParam, because the accessors cast items to it.
  DAC_ASSERT(item_class.InheritsFrom(TDAParam::ClassInfo()), "Data-access parameter class expected");
}

void TDAParams::Update(TCollectionItem* item) {
  // While need_update_ is false, item changes are dropped, not queued.
  if (need_update_) TParams::Update(item);
}

void ResetParamRefs(TParams& params) {
  for (int i = 0; i < params.Count(); ++i) {
    TParam* param = params.Items(i);
    const std::string name = param->Name();
    // The name is cleared and then set on the parameter's reference. A parameter that is its own
    // reference gets its name back.
    param->SetName("");
    param->ParamRef()->SetName(name);
  }
}

}  // namespace dac
