/*
 * Holds one parameter's value with its null flag, and a list that owns parameter descriptors and
 * finds them by name regardless of case. SetValue derives the flag from the value, SetNull sets
 * the flag and empties the value, and SetObject stores an object reference without touching the
 * flag.
 */
#include "dac/core/server/param_desc.h"

#include "dac/framework/classes/exceptions.h"
#include "dac/store/runtime/shared_object.h"
#include "platform/text/ascii.h"

namespace dac {

DAC_DEFINE_CLASS(TParamDesc, TObject, TMetaClassOf<TParamDesc>)

void TParamDesc::SetValue(const Variant& value) {
  value_ = value;
  // Empty and null both count as null, so a later real value clears the flag again.
  is_null_ = value.IsEmptyOrNull();
}

TSharedObject* TParamDesc::GetObject() const {
  if (value_.IsEmptyOrNull()) return nullptr;
  // The value must hold a reference; the cast yields null when the object is not a TSharedObject.
  DAC_ASSERT(value_.Type() == varByRef, "Parameter value is not an object");
  return dynamic_cast<TSharedObject*>(value_.AsObject());
}

void TParamDesc::SetObject(TSharedObject* value) { value_ = Variant::FromObject(value); }

void TParamDesc::SetNull(bool value) {
  is_null_ = value;
  value_ = Variant::Null();
}

TParamDesc* TParamDescs::Items(int index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
  return items_[static_cast<size_t>(index)].get();
}

TParamDesc* TParamDescs::Add(std::unique_ptr<TParamDesc> param) {
  DAC_ASSERT(param != nullptr, "A parameter list holds no null descriptor");
  items_.push_back(std::move(param));
  return items_.back().get();
}

void TParamDescs::Delete(int index) {
  // Called for its range check: an out-of-range index reaches ListIndexError before anything is
  // erased.
  Items(index);
  items_.erase(items_.begin() + index);
}

TParamDesc* TParamDescs::FindParam(std::string_view name) const {
  // A linear scan; of two names that differ only in case, the first in list order wins.
  for (const auto& param : items_)
    if (plat::SameText(param->GetName(), name)) return param.get();
  return nullptr;
}

TParamDesc* TParamDescs::ParamByName(std::string_view name) const {
  TParamDesc* param = FindParam(name);
  DAC_ASSERT(param != nullptr, "Parameter " + std::string(name) + " not found");
  return param;
}

}  // namespace dac
