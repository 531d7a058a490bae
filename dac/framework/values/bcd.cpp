/*
 * Converts between the packed BCD form (precision, a sign-and-places byte, and one decimal digit
 * per nibble) and a Decimal of digit text plus exponent, and builds string, currency, double and
 * integer conversions on top of it. Decoding goes through BcdToDecimal, which validates the
 * packing. Encoding goes through TryDecimalToBcd or, for a fixed precision and scale,
 * NormalizeBcd. Text parsing and formatting use the process decimal separator.
 */
#include "dac/framework/values/bcd.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dac/framework/classes/exceptions.h"
#include "dac/framework/values/text_conversions.h"
#include "platform/text/format_settings.h"

namespace dac {

namespace {

int Nibble(const Bcd& value, int index) {
  const uint8_t byte = value.fraction[index / 2];
  // Digit i sits in byte i/2, high nibble for an even index; index 3 is the low nibble of byte 1.
  return index % 2 == 0 ? byte >> 4 : byte & 0x0F;
}

void SetNibble(Bcd& value, int index, int digit) {
  uint8_t& byte = value.fraction[index / 2];
  byte = index % 2 == 0 ? static_cast<uint8_t>((byte & 0x0F) | (digit << 4))
                        : static_cast<uint8_t>((byte & 0xF0) | digit);
}

int CompareMagnitude(const Decimal& a, const Decimal& b) {
  // Compare by the position of the leading digit, then digit by digit.
  const int64_t ma = static_cast<int64_t>(a.digits.size()) + a.exponent;
  const int64_t mb = static_cast<int64_t>(b.digits.size()) + b.exponent;
  // Zero is handled first because its position is meaningless.
  if (a.IsZero() || b.IsZero()) return a.IsZero() == b.IsZero() ? 0 : a.IsZero() ? -1 : 1;
  if (ma != mb) return ma < mb ? -1 : 1;
  const size_t n = std::max(a.digits.size(), b.digits.size());
  for (size_t i = 0; i < n; ++i) {
    const char da = i < a.digits.size() ? a.digits[i] : '0';
    const char db = i < b.digits.size() ? b.digits[i] : '0';
    if (da != db) return da < db ? -1 : 1;
  }
  return 0;
}

[[noreturn]] void InvalidBcd() { throw EConvertError("Invalid BCD value"); }

}  // namespace

Decimal BcdToDecimal(const Bcd& value) {
  const int precision = value.precision;
  const int places = BcdScale(value);
  // The number of places may not exceed the precision.
  if (precision < 1 || precision > kMaxBcdPrecision || places > precision) InvalidBcd();
  Decimal d;
  d.negative = BcdIsNegative(value);
  d.digits.reserve(static_cast<size_t>(precision));
  for (int i = 0; i < precision; ++i) {
    const int digit = Nibble(value, i);
    // A nibble of 10 to 15 is not a decimal digit.
    if (digit > 9) InvalidBcd();
    d.digits += static_cast<char>('0' + digit);
  }
  d.exponent = -places;
  const size_t first = d.digits.find_first_not_of('0');
  // For example, precision 5, places 2 and digits 00123 become "123" with exponent -2, meaning
  // 1.23. All zeros become a default Decimal.
  d.digits.erase(0, first == std::string::npos ? d.digits.size() : first);
  if (d.digits.empty()) d = Decimal{};
  return TrimDecimal(d);
}

bool TryDecimalToBcd(const Decimal& value, Bcd& out, int min_places) {
  // The value is rounded to the maximum BCD places first, before fitting its digits into the
  // precision.
  Decimal d = RoundDecimal(value, kMaxBcdPlaces);
  std::string integer_digits;
  std::string fraction_digits;
  SplitDecimal(d, integer_digits, fraction_digits);
  // Too many digits in all: give up fraction digits, rounding (which may add
  // an integer digit, hence the second pass).
  for (int pass = 0; pass < 2; ++pass) {
    if (integer_digits.size() > static_cast<size_t>(kMaxBcdPrecision)) return false;
    const size_t room = static_cast<size_t>(kMaxBcdPrecision) - integer_digits.size();
    if (fraction_digits.size() <= room) break;
    d = RoundDecimal(d, static_cast<int32_t>(room));
    SplitDecimal(d, integer_digits, fraction_digits);
  }
  if (integer_digits.size() + fraction_digits.size() > static_cast<size_t>(kMaxBcdPrecision)) return false;
  const size_t room = static_cast<size_t>(kMaxBcdPrecision) - integer_digits.size();
  const size_t wanted = static_cast<size_t>(std::clamp(min_places, 0, kMaxBcdPlaces));
  // Trailing zeros are padded up to min_places but never past the remaining room; 1.5 with
  // min_places 4 gets fraction "5000".
  if (fraction_digits.size() < wanted) fraction_digits.resize(std::min(wanted, room), '0');
  // Zero keeps one digit, so the precision is at least 1, as BcdToDecimal requires.
  if (integer_digits.empty() && fraction_digits.empty()) integer_digits = "0";
  const std::string digits = integer_digits + fraction_digits;
  Bcd result;
  result.precision = static_cast<uint8_t>(digits.size());
  result.sign_special_places =
      static_cast<uint8_t>(fraction_digits.size() | (d.negative && !d.IsZero() ? 0x80 : 0));
  for (size_t i = 0; i < digits.size(); ++i) SetNibble(result, static_cast<int>(i), digits[i] - '0');
  out = result;
  return true;
}

bool TryStrToBcd(std::string_view text, Bcd& out) {
  Decimal d;
  if (!ParseDecimal(text, plat::ProcessFormatSettings().decimal_separator, d)) return false;
  // Keep the places the text wrote, trailing zeros included.
  int places = 0;
  const char sep = plat::ProcessFormatSettings().decimal_separator;
  const size_t point = text.find(sep);
  // Places are counted only without an exponent: "1.50" keeps 2 places (precision 3), while
  // "1.5e1" keeps none.
  if (point != std::string_view::npos && text.find_first_of("eE") == std::string_view::npos) {
    for (size_t i = point + 1; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) ++places;
  }
  return TryDecimalToBcd(d, out, places);
}

Bcd StrToBcd(std::string_view text) {
  Bcd value;
  if (!TryStrToBcd(text, value)) {
    throw EConvertError("'" + Excerpt(text) + "' is not a valid BCD value");
  }
  return value;
}

std::string BcdToStr(const Bcd& value) {
  return DecimalToFixed(BcdToDecimal(value), plat::ProcessFormatSettings().decimal_separator);
}

bool NormalizeBcd(const Bcd& in, Bcd& out, int precision, int places) {
  if (precision < 1 || precision > kMaxBcdPrecision || places < 0 || places > precision || places > kMaxBcdPlaces)
    return false;
  const Decimal rounded = RoundDecimal(BcdToDecimal(in), places);
  std::string integer_digits;
  std::string fraction_digits;
  SplitDecimal(rounded, integer_digits, fraction_digits);
  if (integer_digits.size() > static_cast<size_t>(precision - places)) return false;
  fraction_digits.resize(static_cast<size_t>(places), '0');
  // The integer part is left-padded to precision minus places; 12.3 normalized to (5,2) gives
  // digits "01230". Returns false when the integer digits do not fit, as 1234.5 into (5,2).
  const std::string digits =
      std::string(static_cast<size_t>(precision - places) - integer_digits.size(), '0') + integer_digits + fraction_digits;
  Bcd result;
  result.precision = static_cast<uint8_t>(precision);
  result.sign_special_places = static_cast<uint8_t>(places | (rounded.negative && !rounded.IsZero() ? 0x80 : 0));
  for (size_t i = 0; i < digits.size(); ++i) SetNibble(result, static_cast<int>(i), digits[i] - '0');
  out = result;
  return true;
}

int BcdCompare(const Bcd& a, const Bcd& b) {
  const Decimal da = BcdToDecimal(a);
  const Decimal db = BcdToDecimal(b);
  // Zero decodes as non-negative, so a negative-zero BCD equals zero.
  if (da.negative != db.negative) return da.negative ? -1 : 1;
  const int m = CompareMagnitude(da, db);
  // For negative values the larger magnitude is the smaller number.
  return da.negative ? -m : m;
}

bool TryBcdToCurrency(const Bcd& value, Currency& out) {
  // Goes through the fixed text form, so a value outside the currency range makes TryStrToCurr
  // fail.
  return TryStrToCurr(DecimalToFixed(BcdToDecimal(value), plat::ProcessFormatSettings().decimal_separator), out);
}

Currency BcdToCurrency(const Bcd& value) {
  Currency c;
  if (!TryBcdToCurrency(value, c)) throw EConvertError("BCD overflow: " + BcdToStr(value) + " is not within the currency range");
  return c;
}

Bcd CurrencyToBcd(Currency value) {
  Bcd out;
  Decimal d;
  ParseDecimal(CurrToStr(value), plat::ProcessFormatSettings().decimal_separator, d);
  // A minimum of four places keeps currency scale, so 1.5 becomes precision 5 with 4 places.
  TryDecimalToBcd(d, out, 4);
  return out;
}

double BcdToDouble(const Bcd& value) {
  const Decimal d = BcdToDecimal(value);
  if (d.IsZero()) return 0;
  double result = 0;
  // Through the plain text form, read back with the same separator.
  TryStrToFloat(DecimalToFixed(d, plat::ProcessFormatSettings().decimal_separator), result);
  return result;
}

Bcd DoubleToBcd(double value) {
  if (!std::isfinite(value)) throw EConvertError("Invalid BCD value");
  char buffer[64];
  // The %.14e format keeps 15 significant digits, rounding binary noise away; 0.1 prints as
  // 1.00000000000000e-01 and is parsed with '.'.
  std::snprintf(buffer, sizeof buffer, "%.14e", value);
  Decimal d;
  if (!ParseDecimal(buffer, '.', d)) throw EConvertError("Invalid BCD value");
  Bcd out;
  // Fails when the integer part has more digits than a BCD can hold.
  if (!TryDecimalToBcd(d, out)) throw EConvertError("BCD overflow");
  return out;
}

Bcd IntegerToBcd(int64_t value) {
  Decimal d;
  // std::to_string writes no fraction, so '.' as the separator is never used.
  ParseDecimal(std::to_string(value), '.', d);
  Bcd out;
  TryDecimalToBcd(d, out);
  return out;
}

}  // namespace dac
