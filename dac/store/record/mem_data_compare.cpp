// TMemData: one value against a field of a record, per data type, and the
// text and byte comparers beneath. Sorting compares two records through it;
// the dataset's Locate compares a searched value with rows.
#include <cmath>
#include <cstring>

#include "dac/framework/classes/exceptions.h"
#include "dac/framework/values/bcd.h"
#include "dac/framework/values/text_conversions.h"
#include "dac/store/blob/blob.h"
#include "dac/store/record/data_type_traits.h"
#include "dac/store/record/mem_data.h"
#include "dac/store/runtime/string_compare.h"
#include "dac/store/runtime/unaligned.h"
#include "platform/text/code_page.h"
#include "platform/text/locale_compare.h"

namespace dac {

namespace {

// Returns -1, 0 or 1 using only operator<, so any type with a less-than will do; Order(3, 5) gives
// -1, Order(5, 5) gives 0.
template <typename T>
int Order(T a, T b) {
  return a < b ? -1 : (b < a ? 1 : 0);
}

// Doubles as the variants order them: NaN first and equal to itself, so that
// sorting and the halving searches over a sorted order see one total order.
int OrderDoubles(double a, double b) {
  // Example: OrderDoubles(NaN, 1.0) finds isnan(a) != isnan(b) and a is the NaN, so -1;
  // OrderDoubles(NaN, NaN) gives 0.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) == std::isnan(b) ? 0 : (std::isnan(a) ? -1 : 1);
  return Order(a, b);
}

// A field's value in the comparable form of TData::GetFieldBuf, freed with it.
class FieldBuffer {
 public:
  // GetFieldBuf fills type_, blank_ and native_ through its out-parameters; native_ tells whether
  // the pointer needs freeing, and the destructor frees only buffers that are not native.
  FieldBuffer(TData& data, void* rec_buf, TFieldDesc* field) {
    value_ = static_cast<const uint8_t*>(data.GetFieldBuf(rec_buf, field, type_, blank_, native_));
  }
  ~FieldBuffer() {
    if (!native_) TData::FreeFieldBuf(const_cast<uint8_t*>(value_));
  }
  // A copy would free the same buffer a second time, so copying is deleted.
  FieldBuffer(const FieldBuffer&) = delete;
  FieldBuffer& operator=(const FieldBuffer&) = delete;

  const uint8_t* Get() const { return value_; }
  int Type() const { return type_; }
  bool IsBlank() const { return blank_; }
  // Reads up to the first zero byte; an absent buffer gives empty text.
  std::string Text() const { return value_ ? std::string(reinterpret_cast<const char*>(value_)) : std::string(); }
  std::u16string WideText() const { return WideTextAt(value_); }
  // 16-bit length and bytes; an absent heap buffer is empty.
  std::string_view Bytes() const { return BytesAt(value_); }

  // Copies WideLengthAt(text) 16-bit units byte-wise, two bytes each; a null pointer gives an
  // empty string.
  static std::u16string WideTextAt(const void* text) {
    std::u16string result(text ? WideLengthAt(text) : 0, u'\0');
    if (!result.empty()) std::memcpy(result.data(), text, result.size() * 2);
    return result;
  }
  // The length is read from the first two bytes and the data starts at offset 2: a stored length
  // of 3 covers offsets 2 to 4.
  static std::string_view BytesAt(const void* value) {
    if (!value) return {};
    return std::string_view(static_cast<const char*>(value) + 2, LoadAt<uint16_t>(value));
  }

 private:
  const uint8_t* value_ = nullptr;
  int type_ = 0;
  bool blank_ = false;
  bool native_ = true;
};

// Types whose stored value is already in the comparable form of TData::GetFieldBuf.
bool IsInPlaceComparable(uint16_t type) {
  // CompareFields reads these types straight from the record slot and skips FieldBuffer; dates and
  // times are not listed, so they go through a buffer there.
  switch (type) {
    case dtInt8:
    case dtSmallint:
    case dtInteger:
    case dtWord:
    case dtUInt32:
    case dtLargeint:
    case dtFloat:
    case dtCurrency:
    case dtBCD:
    case dtBoolean: return true;
    default: return false;
  }
}

// A comparable form's type: a data-type code, or none.
bool IsFixedSizeType(int type) {
  // The range check comes before the cast, so a negative or oversized int code is never wrapped
  // into a valid-looking data type.
  return type >= 0 && type <= UINT16_MAX && IsFixedDataType(static_cast<uint16_t>(type));
}
// Same guard before the cast as IsFixedSizeType.
bool IsBytesType(int type) { return type >= 0 && type <= UINT16_MAX && IsBytesDataType(static_cast<uint16_t>(type)); }

// Codes up to 32 removed at both ends.
template <typename Text>
Text TrimControls(const Text& text) {
  // Example: " ab\t" trims to "ab"; text made only of such codes trims to empty, because begin
  // reaches end.
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<uint32_t>(text[begin]) <= 32) ++begin;
  while (end > begin && static_cast<uint32_t>(text[end - 1]) <= 32) --end;
  return text.substr(begin, end - begin);
}

// The variant codes that compare with each other as numbers.
bool IsNumericVarType(VarType type) { return (type >= 2 && type <= 6) || (type >= 14 && type <= 20); }

// Two fixed-size values of the type, the field's as the value's form has it.
int CompareFixed(int type, const void* value, const void* field) {
  // The value is the left operand, so a negative result means the value orders before the field.
  switch (type) {
    case dtInt8: return Order(LoadAt<int8_t>(value), LoadAt<int8_t>(field));
    case dtSmallint: return Order(LoadAt<int16_t>(value), LoadAt<int16_t>(field));
    case dtInteger: return Order(LoadAt<int32_t>(value), LoadAt<int32_t>(field));
    case dtWord: return Order(LoadAt<uint16_t>(value), LoadAt<uint16_t>(field));
    case dtUInt32: return Order(LoadAt<uint32_t>(value), LoadAt<uint32_t>(field));
    case dtLargeint:
    case dtBCD: return Order(LoadAt<int64_t>(value), LoadAt<int64_t>(field));  // BCD scaled by 10,000
    case dtFloat:
    case dtCurrency: return OrderDoubles(LoadAt<double>(value), LoadAt<double>(field));
    // A TIME is a span, from -838:59:59 on: it orders as its number of days.
    case dtTime: return OrderDoubles(LoadAt<double>(value), LoadAt<double>(field));
    case dtDate:
    case dtDateTime: return plat::CompareDateTime(LoadAt<double>(value), LoadAt<double>(field));
    case dtBoolean: {
      // Any non-zero 16-bit word counts as true, so 1 and 0xFFFF are equal; false orders before
      // true, e.g. a false, b true gives -1.
      const bool a = LoadAt<uint16_t>(value) != 0;
      const bool b = LoadAt<uint16_t>(field) != 0;
      return a == b ? 0 : (b ? -1 : 1);
    }
    case dtFmtBCD: return BcdCompare(LoadAt<Bcd>(value), LoadAt<Bcd>(field));
    default: AssertionFailed("Unknown ValueType = " + std::to_string(type), __FILE__, __LINE__);
  }
}

}  // namespace

// Nulls order first: null against null gives 0, null against a value -1, and a value against null
// 1.
int TMemData::CompareFields(void* rec1, void* rec2, TFieldDesc* field, TLocateExOptions options) {
  const uint16_t type = field->GetDataType();
  // Fields with a parent, and all other types, take the FieldBuffer path below.
  if (!field->HasParent() && IsInPlaceComparable(type)) {
    // GetFieldBuf would hand out the slot itself: no buffer to make or free.
    const bool null = GetNull(field->GetFieldNo(), rec1);
    const bool other_null = GetNull(field->GetFieldNo(), rec2);
    if (null) return other_null ? 0 : -1;
    if (other_null) return 1;
    return CompareFieldValue(static_cast<const uint8_t*>(rec1) + field->GetOffset(), type, field, rec2, options);
  }
  // On this path rec1's blankness comes from its buffer, while rec2's nullness still comes from
  // GetNull.
  const FieldBuffer value(*this, rec1, field);
  const bool other_null = GetNull(field->GetFieldNo(), rec2);
  if (value.IsBlank()) return other_null ? 0 : -1;
  if (other_null) return 1;
  return CompareFieldValue(value.Get(), value.Type(), field, rec2, options);
}

// The value must already be in the comparable form of value_type; the field is read from rec_buf.
// In-place types are tried first, then narrow text, wide text, variants, byte types, and last any
// other fixed-size type.
int TMemData::CompareFieldValue(const void* value, int value_type, TFieldDesc* field, void* rec_buf,
                                TLocateExOptions options) {
  // The range check guards the narrowing cast to a data-type code.
  if (value_type >= 0 && value_type <= UINT16_MAX && IsInPlaceComparable(static_cast<uint16_t>(value_type)) &&
      !field->HasParent()) {
    return CompareFixed(value_type, value, static_cast<const uint8_t*>(rec_buf) + field->GetOffset());
  }
  switch (value_type) {
    case dtString:
    case dtGuid: return CompareText(static_cast<const char*>(value), field, rec_buf, options);
    case dtWideString: return CompareWideText(static_cast<const char16_t*>(value), field, rec_buf, options);
    case dtVariant: return CompareVariantValue(value, field, rec_buf, options);
    default: break;
  }
  // The value carries its own 16-bit length prefix; the field's bytes come from a FieldBuffer in
  // the same form.
  if (IsBytesType(value_type)) {
    const std::string_view a = FieldBuffer::BytesAt(value);
    const std::string_view b = FieldBuffer(*this, rec_buf, field).Bytes();
    return CompareBinValues(a.data(), a.size(), b.data(), b.size(), options);
  }
  if (!IsFixedSizeType(value_type)) {
    AssertionFailed("Unknown ValueType = " + std::to_string(value_type), __FILE__, __LINE__);
  }
  // Fields with a parent have no slot of their own, so their value is fetched through a buffer
  // instead.
  if (!field->HasParent()) {
    // In place: dates are stored as the value's double.
    return CompareFixed(value_type, value, static_cast<const uint8_t*>(rec_buf) + field->GetOffset());
  }
  return CompareFixed(value_type, value, FieldBuffer(*this, rec_buf, field).Get());
}

// Renders any field as narrow text so a text value can be compared with non-text fields: dates and
// times through their formatters, wide text through a code-page conversion, bytes as raw
// characters, the rest through a variant.
std::string TMemData::FieldText(TFieldDesc* field, void* rec_buf) {
  const uint16_t type = field->GetDataType();
  switch (type) {
    case dtDate:
    case dtTime:
    case dtDateTime: {
      const double value = LoadAt<double>(FieldBuffer(*this, rec_buf, field).Get());
      return type == dtDate ? DateToStr(value) : (type == dtTime ? TimeToStr(value) : DateTimeToStr(value));
    }
    case dtWideString:
    case dtExtWideString: return plat::Utf16ToAnsi(FieldBuffer(*this, rec_buf, field).WideText());
    case dtBytes:
    case dtVarBytes:
    case dtExtVarBytes: return std::string(FieldBuffer(*this, rec_buf, field).Bytes());
    case dtString:
    case dtExtString:
    case dtGuid:
    case dtBlob:
    case dtMemo:
    case dtWideMemo: return FieldBuffer(*this, rec_buf, field).Text();
    default: {
      Variant held;
      GetFieldAsVariant(field->GetFieldNo(), rec_buf, held);
      // Bytes (which a variant column may hold) have no text form but themselves.
      if (held.IsBytes()) return std::string(held.AsBytes().begin(), held.AsBytes().end());
      return VarToStr(held);
    }
  }
}

// Narrow text fields compared without partial matching or trimming go straight to
// InternalAnsiStrComp on the zero-terminated strings; everything else is copied and goes through
// CompareStrValues. Non-text fields are never trimmed, since trim needs text_field.
int TMemData::CompareText(const char* value, TFieldDesc* field, void* rec_buf, TLocateExOptions options) {
  const bool text_field = IsAnsiTextType(field->GetDataType());
  // Fixed-width fields follow the fixed-char trim setting, others the var-char setting.
  const bool trim = text_field && (field->GetFixed() ? GetTrimFixedChar() : GetTrimVarChar());
  const bool partial = options.Contains(lxPartialKey) || options.Contains(lxPartialCompare);
  std::string field_text;
  if (text_field) {
    const FieldBuffer buffer(*this, rec_buf, field);
    // An absent buffer compares as empty text.
    const char* text = buffer.Get() ? reinterpret_cast<const char*>(buffer.Get()) : "";
    if (!partial && !trim) return InternalAnsiStrComp(value, text, options);
    field_text = text;
  } else {
    field_text = FieldText(field, rec_buf);
  }
  if (!trim) return CompareStrValues(value, field_text, options);
  return CompareStrValues(TrimControls(std::string(value)), TrimControls(field_text), options);
}

// Mirrors CompareText for UTF-16: wide text fields are read directly, other fields are rendered by
// FieldText and widened with AnsiToUtf16.
int TMemData::CompareWideText(const char16_t* value, TFieldDesc* field, void* rec_buf, TLocateExOptions options) {
  const bool text_field = IsWideTextType(field->GetDataType());
  const bool trim = text_field && (field->GetFixed() ? GetTrimFixedChar() : GetTrimVarChar());
  const bool partial = options.Contains(lxPartialKey) || options.Contains(lxPartialCompare);
  const std::u16string value_text = FieldBuffer::WideTextAt(value);
  const std::u16string field_text = text_field ? FieldBuffer(*this, rec_buf, field).WideText()
                                               : plat::AnsiToUtf16(FieldText(field, rec_buf));
  if (text_field && !partial && !trim) return InternalWStrComp(value_text, field_text, options);
  if (!trim) return CompareWideStrValues(value_text, field_text, options);
  return CompareWideStrValues(TrimControls(value_text), TrimControls(field_text), options);
}

// The value slot holds a shared TVariantObject; without one it compares as an empty Variant.
// by_type is never 0 and is used only when the two type codes differ, e.g. codes 3 and 8 give -1.
int TMemData::CompareVariantValue(const void* value, TFieldDesc* field, void* rec_buf, TLocateExOptions options) {
  auto* holder = TSharedObject::At<TVariantObject>(value);
  const Variant a = holder ? holder->Value() : Variant();
  Variant b;
  GetFieldAsVariant(field->GetFieldNo(), rec_buf, b);
  const VarType ta = a.Type();
  const VarType tb = b.Type();
  const int by_type = ta > tb ? 1 : -1;
  if (a.IsBytes() || b.IsBytes()) {
    // With bytes on either side a null orders before a non-null.
    if (a.IsNull() || b.IsNull()) return a.IsNull() == b.IsNull() ? 0 : (b.IsNull() ? 1 : -1);
    if (ta != tb) return by_type;
    const TBytes& x = a.AsBytes();
    const TBytes& y = b.AsBytes();
    // Bytes of different lengths order by length alone: a 1-byte array comes before a 2-byte one
    // whatever their contents.
    if (x.size() != y.size()) return Order(x.size(), y.size());
    return CompareBinValues(x.data(), x.size(), y.data(), y.size(), options);
  }
  // Numeric codes compare by value across types, e.g. codes 3 and 5; otherwise a string on either
  // side makes both compare as text.
  if (ta == tb || (IsNumericVarType(ta) && IsNumericVarType(tb))) return VarCompare(a, b);
  if (a.IsString() || b.IsString()) return CompareStrValues(VarToStr(a), VarToStr(b), options);
  return by_type;
}

// Partial modes answer only match or no match: a value longer than the field gives 1, an empty
// value gives 0. A full compare is byte-wise, then shorter first: "ab" against "abc" has 2 equal
// bytes, so Order(2, 3) = -1.
int TMemData::CompareBinValues(const void* value, size_t value_len, const void* field, size_t field_len,
                               TLocateExOptions options) {
  const auto* v = static_cast<const uint8_t*>(value);
  const auto* f = static_cast<const uint8_t*>(field);
  if (options.Contains(lxPartialCompare) || options.Contains(lxPartialKey)) {
    if (value_len > field_len) return 1;
    if (value_len == 0) return 0;
    // With both options set, lxPartialKey wins: the value must be a prefix of the field, otherwise
    // any position of the field may hold it.
    if (options.Contains(lxPartialKey)) return Order(std::memcmp(v, f, value_len), 0);
    for (size_t at = 0; at + value_len <= field_len; ++at) {
      if (std::memcmp(f + at, v, value_len) == 0) return 0;
    }
    return 1;
  }
  const size_t common = std::min(value_len, field_len);
  const int by_bytes = common > 0 ? std::memcmp(v, f, common) : 0;
  return by_bytes != 0 ? Order(by_bytes, 0) : Order(value_len, field_len);
}

// ---- Text comparers ----

int TMemData::InternalAnsiStrComp(const char* a, const char* b, TLocateExOptions options) {
  // lxCaseInsensitive picks the case-insensitive comparer; the same holds for the three comparers
  // below.
  return options.Contains(lxCaseInsensitive) ? AnsiStrICompS(a, b) : AnsiStrCompS(a, b);
}

int TMemData::InternalAnsiCompareText(std::string_view a, std::string_view b, TLocateExOptions options) {
  return options.Contains(lxCaseInsensitive) ? AnsiCompareTextS(a, b) : AnsiCompareStrS(a, b);
}

// Compares at most a's length in units; both views are copied to get zero-terminated strings.
int TMemData::InternalWStrLComp(std::u16string_view a, std::u16string_view b, TLocateExOptions options) {
  const std::u16string x(a);
  const std::u16string y(b);
  return options.Contains(lxCaseInsensitive) ? AnsiStrLICompWS(x.c_str(), y.c_str(), x.size())
                                             : AnsiStrLCompWS(x.c_str(), y.c_str(), x.size());
}

int TMemData::InternalWStrComp(std::u16string_view a, std::u16string_view b, TLocateExOptions options) {
  return options.Contains(lxCaseInsensitive) ? AnsiCompareTextWS(a, b) : AnsiCompareStrWS(a, b);
}

// lxPartialCompare is a containment test returning 0 or 1, never -1. With lxPartialKey, a = "ab"
// and b = "abc" compare "ab" with b's first 2 characters, giving 0; an empty a takes b's whole
// length.
int TMemData::CompareStrValues(std::string_view a, std::string_view b, TLocateExOptions options) {
  if (options.Contains(lxPartialCompare)) {
    if (!options.Contains(lxCaseInsensitive)) return b.find(a) == std::string_view::npos ? 1 : 0;
    return plat::AnsiTextUpper(b).find(plat::AnsiTextUpper(a)) == std::string::npos ? 1 : 0;
  }
  if (options.Contains(lxPartialKey)) {
    const size_t length = a.empty() ? b.size() : a.size();
    if (b.size() < length) return 1;
    return InternalAnsiCompareText(a, b.substr(0, length), options);
  }
  return InternalAnsiCompareText(a, b, options);
}

int TMemData::CompareWideStrValues(std::u16string_view a, std::u16string_view b, TLocateExOptions options) {
  if (options.Contains(lxPartialCompare)) {
    if (!options.Contains(lxCaseInsensitive)) return b.find(a) == std::u16string_view::npos ? 1 : 0;
    return plat::WideUpperCase(b).find(plat::WideUpperCase(a)) == std::u16string::npos ? 1 : 0;
  }
  // With lxPartialKey, a longer than b gives 1; otherwise only a's length is compared, so "ab"
  // against "abc" compares two units.
  if (options.Contains(lxPartialKey)) return a.size() > b.size() ? 1 : InternalWStrLComp(a, b, options);
  return InternalWStrComp(a, b, options);
}

}  // namespace dac
