/*
 * The record buffer holds a Variant object. Reads copy it out through GetData, giving an empty
 * Variant when there is no data, and writes go through SetData.
 */
#include "dac/framework/data/fields/variant_field.h"

namespace dac {

DAC_DEFINE_CLASS(TVariantField, TField, ::dac::TComponentClassOf<TVariantField>)

TVariantField::TVariantField(TComponent* owner) : TField(owner) { SetDataType(ftVariant); }

Variant TVariantField::Read() {
  Variant value;
  return GetData(&value) ? value : Variant();
}

void TVariantField::SetVarValue(const Variant& value) { SetData(&value); }

}  // namespace dac
