/*
 * Converts date, time and date-time fields between their value form and text. Values pass through
 * GetData and WriteFieldData with native_format false, so the dataset's conversion turns them into
 * and out of the native day numbers or milliseconds. A time field prints as a time of day when it
 * lies within one day in whole seconds. Otherwise it prints as a signed span built here.
 */
#include "dac/framework/data/fields/date_time_fields.h"

#include <cmath>
#include <cstdio>

#include "dac/framework/data/fields/field_write.h"
#include "dac/framework/values/text_conversions.h"
#include "platform/time/date_time.h"

namespace dac {

namespace {

constexpr double kMicrosPerDay = 86400.0 * 1e6;

// A time as a span: [-]H:mm:ss with the fraction's digits (at most six,
// trailing zeros dropped).
std::string TimeSpanText(DateTime value) {
  if (!std::isfinite(value)) return std::string();
  // Rounds to whole microseconds first, so 1.5 seconds becomes exactly 1500000 before it is split
  // into parts.
  const double micros = std::nearbyint(std::fabs(value) * kMicrosPerDay);
  const auto total = static_cast<uint64_t>(micros);
  const uint64_t seconds = total / 1000000;
  const uint64_t fraction = total % 1000000;
  char text[64];
  // The sign shows only if something remains after rounding, so a tiny negative value prints
  // 0:00:00. Hours do not wrap at 24: 1.5 days prints 36:00:00.
  std::snprintf(text, sizeof text, "%s%llu:%02llu:%02llu", value < 0 && total > 0 ? "-" : "",
                static_cast<unsigned long long>(seconds / 3600), static_cast<unsigned long long>(seconds / 60 % 60),
                static_cast<unsigned long long>(seconds % 60));
  std::string out = text;
  if (fraction > 0) {
    std::snprintf(text, sizeof text, ".%06llu", static_cast<unsigned long long>(fraction));
    std::string digits = text;
    while (digits.back() == '0') digits.pop_back();
    out += digits;
  }
  return out;
}

bool IsTimeOfDay(DateTime value) {
  if (!(value >= 0 && value < 1)) return false;
  const double micros = std::nearbyint(value * kMicrosPerDay);
  // Only values in [0, 1) that round to whole seconds below a full day qualify. For example, 0.5
  // passes, but 0.999999999999 rounds to a full day and fails.
  return std::fmod(micros, 1e6) == 0 && micros < kMicrosPerDay;
}

}  // namespace

std::string TimeFieldText(DateTime value) { return IsTimeOfDay(value) ? TimeToStr(value) : TimeSpanText(value); }

DAC_DEFINE_CLASS(TDateTimeField, TField, ::dac::TComponentClassOf<TDateTimeField>)
DAC_DEFINE_CLASS(TDateField, TDateTimeField, ::dac::TComponentClassOf<TDateField>)
DAC_DEFINE_CLASS(TTimeField, TDateTimeField, ::dac::TComponentClassOf<TTimeField>)

TDateTimeField::TDateTimeField(TComponent* owner) : TDateTimeField(owner, ftDateTime) {}

TDateTimeField::TDateTimeField(TComponent* owner, TFieldType type) : TField(owner) { SetDataType(type); }

TDateField::TDateField(TComponent* owner) : TDateTimeField(owner, ftDate) {}

TTimeField::TTimeField(TComponent* owner) : TDateTimeField(owner, ftTime) {}

DateTime TDateTimeField::GetAsDateTime() {
  DateTime value = 0;
  // A null or unreadable value reads as 0.
  return GetData(&value, false) ? value : 0;
}

// The value form is passed with native_format false, which leaves the native conversion to the
// dataset.
void TDateTimeField::SetAsDateTime(DateTime value) { WriteFieldData(*this, &value, false); }

std::string TDateTimeField::GetAsString() {
  if (std::string exact; ExactText(exact)) return exact;
  DateTime value = 0;
  if (!GetData(&value, false)) return std::string();
  if (DataType() == ftDate) return DateToStr(value);
  // Time values go through TimeFieldText, so spans beyond one day keep their full hours.
  if (DataType() == ftTime) return TimeFieldText(value);
  return DateTimeToStr(value);
}

void TDateTimeField::SetAsString(const std::string& value) {
  if (ClearIfEmpty(value)) return;
  if (DataType() == ftDate) {
    SetAsDateTime(StrToDate(value));
  } else if (DataType() == ftTime) {
    SetAsDateTime(StrToTimeSpan(value));
  } else {
    SetAsDateTime(StrToDateTime(value));
  }
}

}  // namespace dac
