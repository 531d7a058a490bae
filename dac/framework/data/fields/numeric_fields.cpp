/*
 * Implements the number fields: each converts between its native buffer and the integer, float,
 * currency, BCD, string and variant forms, checking the range before any write. The integer kinds
 * share TIntegerField, which takes its width from the data type and its bounds from MinValue and
 * MaxValue when a range is set, else from the type. The float-to-integer conversions here round to
 * nearest and refuse results that do not fit. Integer and float writes go through WriteFieldData,
 * the others straight to SetData; the float and BCD string getters return an ExactText first when
 * one is given.
 */
#include "dac/framework/data/fields/numeric_fields.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "dac/framework/data/fields/field_write.h"
#include "dac/framework/values/text_conversions.h"

namespace dac {

DAC_DEFINE_CLASS(TNumericField, TField, ::dac::TComponentClassOf<TNumericField>)
DAC_DEFINE_CLASS(TIntegerField, TNumericField, ::dac::TComponentClassOf<TIntegerField>)
DAC_DEFINE_CLASS(TSmallintField, TIntegerField, ::dac::TComponentClassOf<TSmallintField>)
DAC_DEFINE_CLASS(TWordField, TIntegerField, ::dac::TComponentClassOf<TWordField>)
DAC_DEFINE_CLASS(TAutoIncField, TIntegerField, ::dac::TComponentClassOf<TAutoIncField>)
DAC_DEFINE_CLASS(TLargeintField, TNumericField, ::dac::TComponentClassOf<TLargeintField>)
DAC_DEFINE_CLASS(TFloatField, TNumericField, ::dac::TComponentClassOf<TFloatField>)
DAC_DEFINE_CLASS(TCurrencyField, TFloatField, ::dac::TComponentClassOf<TCurrencyField>)
DAC_DEFINE_CLASS(TBCDField, TNumericField, ::dac::TComponentClassOf<TBCDField>)
DAC_DEFINE_CLASS(TFMTBCDField, TNumericField, ::dac::TComponentClassOf<TFMTBCDField>)

namespace {

// Doubles at or beyond these bounds do not fit a 64-bit integer.
constexpr double kInt64Low = -9223372036854775808.0;
// This is exactly 2^63, one past INT64_MAX, so high-bound tests use <; the low bound -2^63 is
// INT64_MIN itself, so low-bound tests use >=.
constexpr double kInt64High = 9223372036854775808.0;

std::string IntText(int64_t value) { return std::to_string(value); }

}  // namespace

void TNumericField::CheckPlaces(int size) const {
  if (size < 0 || size > kMaxBcdPlaces) FieldError("Invalid field size");
}

// ---- TIntegerField and kin ----

TIntegerField::TIntegerField(TComponent* owner) : TIntegerField(owner, ftInteger, INT32_MIN, INT32_MAX) {}

// min_range and max_range are the type's own bounds, kept as int64 so that Word's 65535 and the
// 32-bit limits all fit.
TIntegerField::TIntegerField(TComponent* owner, TFieldType type, int64_t min_range, int64_t max_range)
    : TNumericField(owner), min_range_(min_range), max_range_(max_range) {
  SetDataType(type);
}

TSmallintField::TSmallintField(TComponent* owner) : TIntegerField(owner, ftSmallint, INT16_MIN, INT16_MAX) {}
TWordField::TWordField(TComponent* owner) : TIntegerField(owner, ftWord, 0, UINT16_MAX) {}
TAutoIncField::TAutoIncField(TComponent* owner) : TIntegerField(owner, ftAutoInc, INT32_MIN, INT32_MAX) {}

int TIntegerField::GetDataSize() const { return DataType() == ftSmallint || DataType() == ftWord ? 2 : 4; }

bool TIntegerField::GetValue(int64_t& value) {
  // Four zeroed bytes hold any kind; the short kinds read only the first two, so two bytes with
  // every bit set read as -1 for Smallint and 65535 for Word.
  uint8_t data[4] = {};
  // With no data, value keeps what the caller passed and false is returned.
  if (!GetData(data)) return false;
  if (DataType() == ftSmallint) {
    int16_t v;
    std::memcpy(&v, data, sizeof v);
    value = v;
  } else if (DataType() == ftWord) {
    uint16_t v;
    std::memcpy(&v, data, sizeof v);
    value = v;
  } else {
    int32_t v;
    std::memcpy(&v, data, sizeof v);
    value = v;
  }
  return true;
}

// Goes through GetAsLargeInt, so a null field gives 0.
int32_t TIntegerField::GetAsInteger() { return static_cast<int32_t>(GetAsLargeInt()); }

int64_t TIntegerField::GetAsLargeInt() {
  int64_t value = 0;
  return GetValue(value) ? value : 0;
}

void TIntegerField::OutOfRange(int64_t value) const {
  RangeError(IntText(value), IntText(MinLimit()), IntText(MaxLimit()));
}

void TIntegerField::SetAsLargeInt(int64_t value) {
  // Checked against the set range, else the type's bounds: a Word field with no range refuses
  // 70000 and -1 before anything is written.
  if (value < MinLimit() || value > MaxLimit()) OutOfRange(value);
  // The short types: two bytes (the same, signed or not) and two zeroes.
  uint8_t data[4];
  if (DataType() == ftSmallint || DataType() == ftWord) {
    // Truncating to 16 bits keeps the low bytes, which is the native form of both short kinds
    // whatever their sign.
    const auto v = static_cast<uint16_t>(value);
    std::memcpy(data, &v, sizeof v);
    data[2] = data[3] = 0;
  } else {
    const auto v = static_cast<int32_t>(value);
    std::memcpy(data, &v, sizeof v);
  }
  WriteFieldData(*this, data);
}

void TIntegerField::SetAsFloat(double value) {
  // Under the default rounding mode, 2.5 stores 2 and 3.5 stores 4.
  const double rounded = std::nearbyint(value);
  // Written as a negated conjunction so that NaN, which fails both comparisons, also raises; the
  // message shows the unrounded input.
  if (!(rounded >= static_cast<double>(MinLimit()) && rounded <= static_cast<double>(MaxLimit()))) {
    RangeError(FloatToStr(value), IntText(MinLimit()), IntText(MaxLimit()));
  }
  SetAsLargeInt(static_cast<int64_t>(rounded));
}

std::string TIntegerField::GetAsString() {
  int64_t value = 0;
  return GetValue(value) ? IntText(value) : std::string();
}

void TIntegerField::SetAsString(const std::string& value) {
  if (!ClearIfEmpty(value)) SetAsLargeInt(StrToInt64(value));
}

Variant TIntegerField::GetAsVariant() {
  const int64_t value = GetAsLargeInt();
  // The Variant's type follows the kind: int16 for Smallint, uint16 for Word, else int32.
  if (DataType() == ftSmallint) return Variant(static_cast<int16_t>(value));
  if (DataType() == ftWord) return Variant(static_cast<uint16_t>(value));
  return Variant(static_cast<int32_t>(value));
}

// ---- TLargeintField ----

TLargeintField::TLargeintField(TComponent* owner) : TNumericField(owner) { SetDataType(ftLargeint); }

int32_t TLargeintField::GetAsInteger() {
  const int64_t value = GetAsLargeInt();
  // The value is checked, not truncated: 3000000000 raises instead of wrapping.
  if (value < INT32_MIN || value > INT32_MAX) RangeError(IntText(value), IntText(INT32_MIN), IntText(INT32_MAX));
  return static_cast<int32_t>(value);
}

int64_t TLargeintField::GetAsLargeInt() {
  int64_t value = 0;
  return GetData(&value) ? value : 0;
}

void TLargeintField::SetAsLargeInt(int64_t value) {
  // With no range set, Outside is false, so any int64 is accepted.
  if (Outside(value)) RangeError(IntText(value), IntText(MinValue()), IntText(MaxValue()));
  SetData(&value);
}

void TLargeintField::SetAsFloat(double value) {
  const double rounded = std::nearbyint(value);
  // 2^63 is out while -2^63 is in, so 9.3e18 raises and -9223372036854775808.0 passes; NaN fails
  // too.
  if (!(rounded >= kInt64Low && rounded < kInt64High)) {
    RangeError(FloatToStr(value), IntText(INT64_MIN), IntText(INT64_MAX));
  }
  SetAsLargeInt(static_cast<int64_t>(rounded));
}

std::string TLargeintField::GetAsString() {
  int64_t value = 0;
  return GetData(&value) ? IntText(value) : std::string();
}

void TLargeintField::SetAsString(const std::string& value) {
  if (!ClearIfEmpty(value)) SetAsLargeInt(StrToInt64(value));
}

// ---- TFloatField ----

TFloatField::TFloatField(TComponent* owner) : TFloatField(owner, ftFloat) {}

TFloatField::TFloatField(TComponent* owner, TFieldType type) : TNumericField(owner) { SetDataType(type); }

TCurrencyField::TCurrencyField(TComponent* owner) : TFloatField(owner, ftCurrency) { SetCurrency(true); }

double TFloatField::GetAsFloat() {
  double value = 0;
  return GetData(&value) ? value : 0;
}

void TFloatField::OutOfRange(double value) const {
  RangeError(FloatToStr(value), FloatToStr(MinValue()), FloatToStr(MaxValue()));
}

void TFloatField::SetAsFloat(double value) {
  if (Outside(value)) OutOfRange(value);
  WriteFieldData(*this, &value);
}

int32_t TFloatField::GetAsInteger() {
  // Rounded before the check: 2147483647.4 rounds to 2147483647 and passes, while 2147483647.6
  // rounds past INT32_MAX and raises.
  const double value = std::nearbyint(GetAsFloat());
  if (!(value >= INT32_MIN && value <= INT32_MAX)) {
    RangeError(FloatToStr(value), IntText(INT32_MIN), IntText(INT32_MAX));
  }
  return static_cast<int32_t>(value);
}

int64_t TFloatField::GetAsLargeInt() {
  const double value = std::nearbyint(GetAsFloat());
  if (!(value >= kInt64Low && value < kInt64High)) {
    RangeError(FloatToStr(value), IntText(INT64_MIN), IntText(INT64_MAX));
  }
  return static_cast<int64_t>(value);
}

std::string TFloatField::GetAsString() {
  double value = 0;
  // An ExactText, when one is supplied, wins over formatting the stored double.
  if (std::string exact; ExactText(exact)) return exact;
  return GetData(&value) ? FloatToStr(value) : std::string();
}

void TFloatField::SetAsString(const std::string& value) {
  if (!ClearIfEmpty(value)) SetAsFloat(StrToFloat(value));
}

// ---- TBCDField ----

TBCDField::TBCDField(TComponent* owner) : TNumericField(owner) {
  SetDataType(ftBCD);
  InitSize(4);
}

Currency TBCDField::GetAsCurrency() {
  Currency value;
  // Read with native_format false; a null field gives a zero Currency.
  return GetData(&value.raw, false) ? value : Currency();
}

void TBCDField::SetAsCurrency(Currency value) {
  if (Outside(value)) RangeError(CurrToStr(value), CurrToStr(MinValue()), CurrToStr(MaxValue()));
  SetData(&value.raw, false);
}

void TBCDField::SetAsLargeInt(int64_t value) {
  // This is the largest integer whose scaled form fits int64: 9223372036854775807 / 10,000
  // truncates to 922337203685477, and beyond it FromInt would overflow.
  constexpr int64_t kLimit = INT64_MAX / Currency::kScale;
  if (value < -kLimit || value > kLimit) RangeError(IntText(value), IntText(-kLimit), IntText(kLimit));
  SetAsCurrency(Currency::FromInt(value));
}

std::string TBCDField::GetAsString() {
  if (std::string exact; ExactText(exact)) return exact;
  // Null gives empty text, not a zero.
  return IsNull() ? std::string() : CurrToStr(GetAsCurrency());
}

void TBCDField::SetAsString(const std::string& value) {
  if (!ClearIfEmpty(value)) SetAsCurrency(StrToCurr(value));
}

// ---- TFMTBCDField ----

TFMTBCDField::TFMTBCDField(TComponent* owner) : TNumericField(owner) {
  SetDataType(ftFMTBcd);
  InitSize(8);
}

Bcd TFMTBCDField::GetAsBCD() {
  Bcd value;
  // A null field reads as the BCD for 0.
  return GetData(&value, false) ? value : IntegerToBcd(0);
}

void TFMTBCDField::SetAsBCD(const Bcd& value) {
  // Each bound applies only when its text is non-empty, so a minimum alone works; both texts are
  // parsed again on every write.
  const bool below = !MinValue().empty() && BcdCompare(value, StrToBcd(MinValue())) < 0;
  const bool above = !MaxValue().empty() && BcdCompare(value, StrToBcd(MaxValue())) > 0;
  if (below || above) {
    RangeError(BcdToStr(value), MinValue().empty() ? "-" : MinValue(), MaxValue().empty() ? "-" : MaxValue());
  }
  SetData(&value, false);
}

std::string TFMTBCDField::GetAsString() {
  if (std::string exact; ExactText(exact)) return exact;
  return IsNull() ? std::string() : BcdToStr(GetAsBCD());
}

void TFMTBCDField::SetAsString(const std::string& value) {
  if (!ClearIfEmpty(value)) SetAsBCD(StrToBcd(value));
}

}  // namespace dac
