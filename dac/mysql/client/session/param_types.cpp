/*
 * Turns parameter descriptions into the values of a binary-protocol execute. Each parameter gets a
 * MySQL field type, an unsigned flag, a null flag and a value, which is an integer, a double, a
 * MYSQL_TIME, bytes or a blob's pieces. ExecuteParamsOf drives the conversion, and the other
 * functions map a single type or value. Decimals and currency go as text with '.' as the
 * separator, and text goes as UTF-8 when use_unicode is set.
 */
#include "dac/mysql/client/session/param_types.h"

#include <cmath>
#include <cstdint>

#include "dac/core/server/param_desc.h"
#include "dac/framework/classes/database_error.h"
#include "dac/framework/classes/exceptions.h"
#include "dac/framework/values/currency.h"
#include "dac/store/blob/blob.h"
#include "dac/store/record/data_types.h"
#include "platform/text/code_page.h"
#include "platform/text/format_settings.h"

namespace dac {

// This mapping picks the wire type; TakeValue produces the matching value, and IsUnsignedParam
// sets the unsigned flag (dtWord and dtUInt32 travel as mftLong flagged unsigned).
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
      // Known types that cannot be sent fail as a database error; any other number goes to the
      // assertion below, printed in hex and in decimal.
      throw EDatabaseError(Format("Data type is not supported: a parameter of type %d has no MySQL form", data_type));
    default:
      AssertionFailed(Format("Invalid internal field type $%X (%d)", data_type, data_type), __FILE__, __LINE__);
  }
}

bool IsUnsignedParamType(uint16_t data_type) { return data_type == dtWord || data_type == dtUInt32; }

bool IsUnsignedParam(const TParamDesc& param) {
  if (IsUnsignedParamType(param.GetDataType())) return true;
  // A dtLargeint is unsigned only when its non-null value is held as varUInt64. Example: 2^63 held
  // as varUInt64 is sent unsigned, while -5 held as a signed value stays signed.
  return param.GetDataType() == dtLargeint && !param.GetNull() && param.GetValue().Type() == varUInt64;
}

std::string BCDParamDescToStr(const TParamDesc& param) {
  const Variant value = param.GetValue();
  // Currency and BCD values that are not already text are formatted with CurrToStr; text values
  // and FmtBCD values use AsString.
  const bool currency = (param.GetDataType() == dtBCD || param.GetDataType() == dtCurrency) && !value.IsString();
  std::string text = currency ? CurrToStr(value.AsCurrency()) : value.AsString();
  const char separator = plat::ProcessFormatSettings().decimal_separator;
  // The process's decimal separator is replaced by '.', and only its first occurrence. Example:
  // with ',' the text "12,50" becomes "12.50".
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
  // GUID and Variant values count as text here, so they are converted to UTF-8 just as strings
  // are.
  const bool as_text = IsTextType(type) || type == dtGuid || type == dtVariant;
  BytesParamValue out;
  // Decimal types always go as their text, before the variant's kind is checked.
  if (type == dtCurrency || type == dtBCD || type == dtFmtBCD) {
    out.bytes = BCDParamDescToStr(param);
  } else if (value.IsBytes()) {
    const TBytes& bytes = value.AsBytes();
    out.bytes.assign(bytes.begin(), bytes.end());
  } else if (value.Type() == varByRef) {
    TBlob* blob = dynamic_cast<TBlob*>(param.GetObject());
    DAC_ASSERT(blob != nullptr, "Parameter object is not a blob");
    // Text under use_unicode is converted to UTF-8 from the blob's wide or ANSI form. Text without
    // use_unicode takes a Unicode blob's string form. Any other blob is kept as the blob itself,
    // and TakeBytes reads its pieces.
    if (as_text && use_unicode)
      out.bytes = blob->IsUnicode() ? plat::Utf16ToUtf8(blob->GetAsWideString()) : plat::AnsiToUtf8(blob->GetAsString());
    else if (as_text && blob->IsUnicode())
      out.bytes = blob->GetAsString();
    else
      out.pieces = blob;
  } else if (as_text && use_unicode) {
    out.bytes = value.Type() == varOleStr ? plat::Utf16ToUtf8(value.AsWideString()) : plat::AnsiToUtf8(value.AsString());
  } else {
    // Without use_unicode, text goes in its AsString form with no conversion.
    out.bytes = value.AsString();
  }
  return out;
}

namespace {

// The index of the first item with a placeholder: a leading function result has none.
int FirstPlaceholder(const TParamDescs& params) {
  return params.Count() > 0 && params.Items(0)->GetParamType() == pdResult ? 1 : 0;
}

// Text and byte values; a blob that goes as it is, as its pieces.
void TakeBytes(ExecuteParam& out, const TParamDesc& param, bool use_unicode) {
  BytesParamValue value = BytesParamValueOf(param, use_unicode);
  out.bytes = std::move(value.bytes);
  // Without a blob, the bytes are the whole value. With a blob, the pieces follow the chain from
  // FirstPiece until NextPiece yields null, each entered as its data and used length.
  if (!value.pieces) return;
  for (PPieceHeader piece = value.pieces->FirstPiece(); piece; piece = NextPiece(piece))
    out.pieces.emplace_back(PieceData(piece), piece->used);
}

// The value of a parameter that is not NULL, by its data type.
void TakeValue(ExecuteParam& out, const TParamDesc& param, bool use_unicode) {
  switch (param.GetDataType()) {
    case dtInt8:
      // Signed values pass through the unsigned type of their own width, which keeps the bit
      // pattern: AsInt8 -1 becomes 255, and AsInt16 -2 becomes 65534.
      out.integer = static_cast<uint8_t>(param.GetValue().AsInt8());
      return;
    case dtBoolean:
      out.integer = param.GetValue().AsBoolean() ? 1 : 0;
      return;
    case dtSmallint:
      out.integer = static_cast<uint16_t>(param.GetValue().AsInt16());
      return;
    case dtWord:
      out.integer = param.GetValue().AsUInt16();
      return;
    case dtInteger:
      out.integer = static_cast<uint32_t>(param.GetValue().AsInt32());
      return;
    case dtUInt32:
      out.integer = param.GetValue().AsUInt32();
      return;
    case dtLargeint:
      // This case reads is_unsigned, so ExecuteParamsOf must set the flag before it calls
      // TakeValue.
      out.integer = out.is_unsigned ? param.GetValue().AsUInt64() : static_cast<uint64_t>(param.GetValue().AsInt64());
      return;
    case dtFloat:
      out.number = param.GetValue().AsDouble();
      return;
    case dtDate:
    case dtDateTime:
      out.time = DateTimeToMYSQL_TIME(param.GetValue().AsDateTime());
      return;
    case dtTime:
      // dtTime is a span of days, not a date: a value of 1.5, for example, becomes day 1, hour 12.
      out.time = TimeSpanToMYSQL_TIME(param.GetValue().AsDateTime());
      return;
    case dtBCD:
    case dtFmtBCD:
      out.bytes = BCDParamDescToStr(param);
      return;
    default:
      // dtCurrency reaches BCDParamDescToStr through BytesParamValueOf; strings, bytes, blobs,
      // GUIDs and variants also go this way.
      return TakeBytes(out, param, use_unicode);
  }
}

}  // namespace

void ExecuteParamsOf(const TParamDescs& params, int placeholders, bool use_unicode,
                     std::vector<ExecuteParam>& values) {
  const int first = FirstPlaceholder(params);
  const int count = params.Count() - first;
  values.clear();
  // A list whose count does not match the placeholders, or a statement without placeholders,
  // yields no values. Example: [function result, a, b] against 2 placeholders starts at index 1
  // and converts a and b.
  if (placeholders <= 0 || count != placeholders) return;
  values.resize(static_cast<size_t>(count));
  // Every type first: a type without an encoding takes no value.
  for (int i = 0; i < count; ++i) {
    const TParamDesc& param = *params.Items(first + i);
    values[static_cast<size_t>(i)].type = ConvertInternalTypeMySQLFormat(param.GetDataType());
  }
  for (int i = 0; i < count; ++i) {
    const TParamDesc& param = *params.Items(first + i);
    ExecuteParam& value = values[static_cast<size_t>(i)];
    value.is_unsigned = IsUnsignedParam(param);
    // A NULL parameter keeps only its type and its flags; no value is read for it.
    value.is_null = param.GetNull();
    if (!value.is_null) TakeValue(value, param, use_unicode);
  }
}

MYSQL_TIME DateTimeToMYSQL_TIME(plat::DateTime value) {
  // Split once, as decoding splits: the whole day decodes to the same date.
  const plat::DayAndTime split = plat::SplitDateTime(value);
  // The date comes from the whole days alone, and the time of day from the milliseconds that
  // remain.
  const plat::CalendarDate date = plat::DecodeDate(static_cast<plat::DateTime>(split.days_since_epoch));
  const uint32_t ms = static_cast<uint32_t>(split.milliseconds);
  MYSQL_TIME out;
  out.year = static_cast<uint32_t>(date.year);
  out.month = static_cast<uint32_t>(date.month);
  out.day = static_cast<uint32_t>(date.day);
  // Example: 13:45:30.250 gives ms 49530250, which is hour 13, minute 825 % 60 = 45, second 49530
  // % 60 = 30 and second_part 250000 microseconds.
  out.hour = ms / 3600000;
  out.minute = ms / 60000 % 60;
  out.second = ms / 1000 % 60;
  out.second_part = ms % 1000 * 1000;
  out.neg = false;
  out.time_type = 1;
  return out;
}

// To the microsecond, as the value's text literal carries it.
MYSQL_TIME TimeSpanToMYSQL_TIME(double value) {
  constexpr int64_t kMicrosPerDay = plat::kMSecsPerDay * 1000;
  // This is the magnitude in microseconds, rounded to the nearest; the sign is kept apart in neg.
  const double rounded = std::nearbyint(std::fabs(value) * static_cast<double>(kMicrosPerDay));
  // The negated comparison also rejects NaN, and it keeps the cast to int64 in range.
  if (!(rounded < 1e18)) throw EConvertError("Time value out of range");
  int64_t micros = static_cast<int64_t>(rounded);
  const int64_t days = micros / kMicrosPerDay;
  if (days > INT32_MAX) throw EConvertError("Time value out of range");
  micros %= kMicrosPerDay;
  MYSQL_TIME time;
  // A value that rounds to zero is never marked negative. Example: -1.5 gives 129,600,000,000
  // microseconds, which is day 1 with a remainder of 43,200,000,000, so hour 12 and neg true.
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
