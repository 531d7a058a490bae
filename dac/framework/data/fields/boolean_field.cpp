/*
 * Reads and writes a boolean as a 16-bit native integer through GetData and SetData, and converts
 * text with BoolToStr and StrToBool.
 */
#include "dac/framework/data/fields/boolean_field.h"

#include "dac/framework/values/text_conversions.h"

namespace dac {

DAC_DEFINE_CLASS(TBooleanField, TField, ::dac::TComponentClassOf<TBooleanField>)

TBooleanField::TBooleanField(TComponent* owner) : TField(owner) { SetDataType(ftBoolean); }

bool TBooleanField::GetAsBoolean() {
  int16_t value = 0;
  // A missing value reads as false, because the compare runs only when GetData succeeds.
  return GetData(&value) && value != 0;
}

void TBooleanField::SetAsBoolean(bool value) {
  const int16_t native = value ? 1 : 0;
  SetData(&native);
}

std::string TBooleanField::GetAsString() {
  if (std::string exact; ExactText(exact)) return exact;
  return IsNull() ? std::string() : BoolToStr(GetAsBoolean());
}

void TBooleanField::SetAsString(const std::string& value) {
  // Empty text clears the field instead of being parsed.
  if (!ClearIfEmpty(value)) SetAsBoolean(StrToBool(value));
}

}  // namespace dac
