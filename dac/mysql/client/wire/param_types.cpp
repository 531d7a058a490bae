/*
 * Turns a parameter's internal data type and value into what the MySQL client sends: the column
 * type code, its signedness, the value's bytes or blob, and a time span split into a MYSQL_TIME.
 * Decimal and currency values become text with a '.' separator, and BytesParamValueOf uses that
 * text for those types. Text is recoded to UTF-8 only when the caller asks for Unicode.
 */
#include "dac/mysql/client/wire/param_types.h"

#include <cmath>
#include <cstdint>

#include "dac/core/server/param_desc.h"
#include "dac/framework/classes/database_error.h"
#include "dac/framework/classes/exceptions.h"
#include "dac/framework/values/currency.h"
#include "dac/mysql/client/wire/client_records.h"
#include "dac/store/blob/blob.h"
#include "dac/store/record/data_types.h"
#include "platform/text/code_page.h"
#include "platform/text/format_settings.h"

namespace dac {

uint8_t ConvertInternalTypeMySQLFormat(uint16_t data_type) {
  switch (data_type) {
    case dtInt8:
    case dtBoolean:
      return mftTiny;
    case dtSmallint:
      return mftShort;
    case dtInteger:
    case dtWord:
    case dtUInt32:
      return mftLong;
    case dtFloat:
      return mftDouble;
    case dtLargeint:
      return mftLongLong;
    case dtDate:
      return mftDate;
    case dtTime:
      return mftTime;
    case dtDateTime:
      return mftDateTime;
    // Bytes go out as bytes, never through a character set.
    case dtBytes:
    case dtVarBytes:
    case dtExtVarBytes:
      return mftBlob;
    // Decimals, GUIDs and variants go as their text, which the server reads
    // as the column needs it.
    case dtUnknown:
    case dtString:
    case dtBlob:
    case dtMemo:
    case dtExtString:
    case dtWideString:
    case dtExtWideString:
    case dtCurrency:
    case dtBCD:
    case dtFmtBCD:
    case dtGuid:
    case dtVariant:
    case dtWideMemo:
      return mftVarString;
    // Objects, references, arrays and nested tables have no MySQL form.
    case dtObject:
    case dtReference:
    case dtArray:
    case dtTable:
      throw EDatabaseError(Format("Data type is not supported: a parameter of type %d has no MySQL form", data_type));
    default:
      AssertionFailed(Format("Invalid internal field type $%X (%d)", data_type, data_type), __FILE__, __LINE__);
  }
}

bool IsUnsignedParamType(uint16_t data_type) { return data_type == dtWord || data_type == dtUInt32; }

bool IsUnsignedParam(const TParamDesc& param) {
  if (IsUnsignedParamType(param.GetDataType())) return true;
  // A Largeint counts as unsigned only when it holds a non-null value stored as varUInt64; a
  // signed or null one stays signed.
  return param.GetDataType() == dtLargeint && !param.GetNull() && param.GetValue().Type() == varUInt64;
}

std::string BCDParamDescToStr(const TParamDesc& param) {
  const Variant value = param.GetValue();
  // FmtBCD, and values already held as text, skip the currency formatting and are taken as text.
  const bool currency = (param.GetDataType() == dtBCD || param.GetDataType() == dtCurrency) && !value.IsString();
  std::string text = currency ? CurrToStr(value.AsCurrency()) : value.AsString();
  const char separator = plat::ProcessFormatSettings().decimal_separator;
  // Only the first separator is replaced: with ',' as the separator, "12,5" becomes "12.5".
  if (separator != '.') {
    const size_t at = text.find(separator);
    if (at != std::string::npos) text[at] = '.';
  }
  return text;
}

namespace {

bool IsTextType(uint16_t type) {
  return type == dtUnknown || type == dtString || type == dtExtString || type == dtMemo || type == dtWideString ||
         type == dtExtWideString || type == dtWideMemo;
}

}  // namespace

BytesParamValue BytesParamValueOf(const TParamDesc& param, bool use_unicode) {
  const Variant value = param.GetValue();
  const uint16_t type = param.GetDataType();
  const bool as_text = IsTextType(type) || type == dtGuid || type == dtVariant;
  BytesParamValue out;
  // The branches are tried in order: decimal types first, whatever their value holds, then raw
  // bytes, then a blob object, then text.
  if (type == dtCurrency || type == dtBCD || type == dtFmtBCD) {
    out.bytes = BCDParamDescToStr(param);
  } else if (value.IsBytes()) {
    const TBytes& bytes = value.AsBytes();
    out.bytes.assign(bytes.begin(), bytes.end());
  } else if (value.Type() == varByRef) {
    TBlob* blob = dynamic_cast<TBlob*>(param.GetObject());
    DAC_ASSERT(blob != nullptr, "Parameter object is not a blob");
    // Text from a blob is recoded to UTF-8 from UTF-16 or the ANSI code page. A Unicode blob
    // without use_unicode is read back as a narrow string. Any other blob is handed over whole in
    // pieces for the caller to read.
    if (as_text && use_unicode)
      out.bytes = blob->IsUnicode() ? plat::Utf16ToUtf8(blob->GetAsWideString()) : plat::AnsiToUtf8(blob->GetAsString());
    else if (as_text && blob->IsUnicode())
      out.bytes = blob->GetAsString();
    else
      out.pieces = blob;
  } else if (as_text && use_unicode) {
    out.bytes = value.Type() == varOleStr ? plat::Utf16ToUtf8(value.AsWideString()) : plat::AnsiToUtf8(value.AsString());
  } else {
    out.bytes = value.AsString();
  }
  return out;
}

// To the microsecond, as the value's text literal carries it.
MYSQL_TIME TimeSpanToMYSQL_TIME(double value) {
  constexpr int64_t kMicrosPerDay = plat::kMSecsPerDay * 1000;
  // Works on the magnitude, rounded to whole microseconds: with a day of 86,400,000,000
  // microseconds, -1.5 days is 129,600,000,000, which is 1 day and 43,200,000,000, so hour 12.
  const double rounded = std::nearbyint(std::fabs(value) * static_cast<double>(kMicrosPerDay));
  // Checked before the cast, since converting a double beyond the int64 range is undefined; NaN
  // fails the comparison too.
  if (!(rounded < 1e18)) throw EConvertError("Time value out of range");
  int64_t micros = static_cast<int64_t>(rounded);
  const int64_t days = micros / kMicrosPerDay;
  if (days > INT32_MAX) throw EConvertError("Time value out of range");
  micros %= kMicrosPerDay;
  MYSQL_TIME time;
  // A value that rounds to zero is not marked negative.
  time.neg = value < 0 && (days > 0 || micros > 0);
  time.day = static_cast<uint32_t>(days);
  time.hour = static_cast<uint32_t>(micros / 3600000000);
  time.minute = static_cast<uint32_t>(micros / 60000000 % 60);
  time.second = static_cast<uint32_t>(micros / 1000000 % 60);
  time.second_part = static_cast<uint32_t>(micros % 1000000);
  time.time_type = 2;
  return time;
}

}  // namespace dac
