// TVariantField: its value is a Variant object, which is both its native
// and its value form (the buffer is a Variant).
#pragma once

#include "dac/framework/data/fields/field.h"

namespace dac {

class TVariantField : public TField {
  DAC_DECLARE_CLASS();

 public:
  explicit TVariantField(TComponent* owner);

  // The buffer is the Variant object itself, so the data size is that object's size, whatever it
  // holds.
  int GetDataSize() const override { return static_cast<int>(sizeof(Variant)); }
  // Each typed getter reads the stored Variant and converts it with the matching As or VarTo
  // conversion, so the conversion rules are the Variant's own.
  bool GetAsBoolean() override { return Read().AsBoolean(); }
  // Each typed setter wraps the value in a Variant of its own kind. The stored kind therefore
  // follows the setter used: SetAsInteger stores a 32-bit integer and SetAsLargeInt a 64-bit one.
  void SetAsBoolean(bool value) override { SetVarValue(Variant(value)); }
  int32_t GetAsInteger() override { return Read().AsInt32(); }
  void SetAsInteger(int32_t value) override { SetVarValue(Variant(value)); }
  int64_t GetAsLargeInt() override { return Read().AsInt64(); }
  void SetAsLargeInt(int64_t value) override { SetVarValue(Variant(value)); }
  double GetAsFloat() override { return Read().AsDouble(); }
  void SetAsFloat(double value) override { SetVarValue(Variant(value)); }
  DateTime GetAsDateTime() override { return Read().AsDateTime(); }
  void SetAsDateTime(DateTime value) override { SetVarValue(Variant::FromDateTime(value)); }
  std::string GetAsString() override { return VarToStr(Read()); }
  void SetAsString(const std::string& value) override { SetVarValue(Variant(value)); }
  WideString GetAsWideString() override { return VarToWideStr(Read()); }
  void SetAsWideString(const WideString& value) override { SetVarValue(Variant(value)); }

 protected:
  // The value form is the stored Variant unchanged.
  Variant GetAsVariant() override { return Read(); }
  void SetVarValue(const Variant& value) override;

 private:
  // Empty when null.
  Variant Read();
};

}  // namespace dac
