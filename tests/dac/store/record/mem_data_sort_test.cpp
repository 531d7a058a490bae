// Sorting by IndexFieldNames against std::stable_sort of the same keys, the
// IndexFieldNames syntax, and the option rules of the value comparers.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <tuple>

#include "dac/framework/classes/exceptions.h"
#include "dac/framework/values/bcd.h"
#include "platform/text/code_page.h"
#include "platform/text/locale_compare.h"
#include "tests/dac/store/test_mem_data.h"

namespace dac {
namespace {

using testing::Column;
using testing::Row;
using testing::TTestMemData;
using Order = std::function<int(const Variant&, const Variant&)>;

// Wraps a day count as a date-time variant. The integer part is the day and the fraction the time.
Variant Date(double value) { return Variant::FromDateTime(value); }
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
Variant Bytes(TBytes bytes) { return Variant(std::move(bytes)); }

// Null first, then the key order.
int WithNulls(const Variant& a, const Variant& b, const Order& order) {
  // VarCompare decides any pair with a null, so the key order only ever sees two non-null values.
  if (a.IsNull() || b.IsNull()) return VarCompare(a, b);
  return order(a, b);
}

// A stable sort keeps equal keys in append order, which the record set's own sort must also do.
std::vector<Variant> Sorted(std::vector<Variant> values, const Order& order, bool descending) {
  std::stable_sort(values.begin(), values.end(), [&](const Variant& a, const Variant& b) {
    const int r = WithNulls(a, b, order);
    // Descending flips every comparison, the null ones included, so nulls come last there.
    return descending ? r > 0 : r < 0;
  });
  return values;
}

TEST(MemDataSort, EachTypeOrdersLikeItsKeys) {
  const Order numeric = VarCompare;
  // Dates are compared chronologically, not as doubles. Date(-1.75) is later in the day than
  // Date(-1.25), though it is the smaller number.
  const Order chronological = [](const Variant& a, const Variant& b) {
    return plat::CompareDateTime(a.AsDateTime(), b.AsDateTime());
  };
  auto text = [](bool ignore_case) -> Order {
    return [ignore_case](const Variant& a, const Variant& b) {
      // Text columns, 8-bit and wide, are expected to follow the locale's wide-string order, with
      // case ignored only for CIS.
      return plat::LocaleCompareWide(a.AsWideString(), b.AsWideString(), ignore_case);
    };
  };
  const std::vector<Variant> words{"b", "B", Variant::Null(), "a", "\xE4", "A", "Zed", "ab", "abc", "AB"};
  struct Case {
    Column column;
    const char* spec;
    std::vector<Variant> values;
    Order order;
  } cases[] = {
      {{"V", dtInt8, 1}, "V", {int8_t{5}, int8_t{-128}, int8_t{127}, Variant::Null(), int8_t{0}, int8_t{-1}}, numeric},
      {{"V", dtSmallint, 2}, "V", {int16_t{-32768}, int16_t{32767}, int16_t{-1}, int16_t{1}}, numeric},
      {{"V", dtInteger, 4}, "V", {INT32_MAX, INT32_MIN, -1, 0, Variant::Null(), 1}, numeric},
      {{"V", dtWord, 2}, "V", {uint16_t{65535}, uint16_t{0}, uint16_t{32768}, uint16_t{1}}, numeric},
      {{"V", dtUInt32, 4}, "V", {UINT32_MAX, uint32_t{0}, uint32_t{0x80000000u}, uint32_t{7}}, numeric},
      {{"V", dtLargeint, 8}, "V", {INT64_MAX, INT64_MIN, int64_t{-1}, int64_t{1} << 40, int64_t{0}}, numeric},
      // NaN comes first among the numbers, as the variants order it.
      {{"V", dtFloat, 8}, "V", {2.5, -1e300, kNaN, -0.5, 1e-300, Variant::Null(), 0.0, kNaN, -2.5, -kInf, kInf}, numeric},
      {{"V", dtCurrency, 8}, "V", {12.34, kNaN, -12.34, 0.0001, 0.0, kNaN}, numeric},
      {{"V", dtBoolean, 2}, "V", {true, false, Variant::Null(), true, false}, numeric},
      {{"V", dtBCD, 8}, "V", {Currency::FromRaw(-5), Currency::FromRaw(INT64_MAX), Currency::FromRaw(3),
                                  Currency::FromRaw(INT64_MIN), Currency::FromRaw(INT64_MAX - 1), Currency::FromRaw(INT64_MIN + 1)}, numeric},
      {{"V", dtFmtBCD, 34}, "V", {StrToBcd("-1.5"), StrToBcd("10"), StrToBcd("2.25"), StrToBcd("-100.001")}, numeric},
      // Before 30 December 1899 the fraction counts away from zero: -1.25 is 06:00, -1.75 18:00.
      {{"V", dtDateTime, 8}, "V", {Date(-1.75), Date(-1.25), Date(-700000.5), Date(0.25), Date(-1.0), Date(4e4), Date(kNaN)}, chronological},
      {{"V", dtTime, 8}, "V", {Date(0.75), Date(0.25), Date(0.5)}, chronological},
      {{"V", dtDate, 8}, "V", {Date(-2), Date(3), Date(-700000), Date(0)}, chronological},
      {{"V", dtVarBytes, 8, 6}, "V", {Bytes({1, 0, 0, 0}), Bytes({0, 1, 0, 0}), Bytes({0, 1}), Bytes({0xFF}),
                                      Bytes({0, 1, 0, 0, 5}), Bytes({}), Variant::Null()}, numeric},
      {{"V", dtString, 8}, "V", words, text(false)},
      {{"V", dtString, 8}, "V CIS", words, text(true)},
      {{"V", dtExtString, kReferenceSlotSize}, "[V] cis", words, text(true)},
      {{"V", dtWideString, 16, 7}, "V CS", words, text(false)},
      {{"V", dtExtWideString, kReferenceSlotSize}, "V", words, text(false)},
  };
  // Each case builds a fresh one-column record set, so no earlier order affects it.
  for (const Case& c : cases) {
    for (bool descending : {false, true}) {
      SCOPED_TRACE(std::string(c.spec) + " of type " + std::to_string(c.column.type) + (descending ? " DESC" : ""));
      TTestMemData d({c.column});
      d.Open();
      for (const Variant& value : c.values) d.Append({value});
      // " DESC" is appended to the spec, so "V CIS" becomes "V CIS DESC".
      d.SetIndexFieldNames(std::string(c.spec) + (descending ? " DESC" : ""));
      EXPECT_EQ(d.Values(1), Sorted(c.values, c.order, descending));
    }
  }
}

TEST(MemDataSort, MixedDirectionsAndCalculatedColumn) {
  TTestMemData d({{"A", dtInteger, 4}, {"B", dtString, 8}, {"C", dtInteger, 4, 0, 0, false, fdkCalculated}});
  // C holds -A, worked out from the record (or the buffer itself).
  d.SetOnGetCachedBuffer([&d](void* buffer, void* source) {
    Variant a;
    d.GetFieldAsVariant(1, source ? source : buffer, a);
    const int32_t c = -a.AsInt32();
    d.PutField(3, buffer, &c);
  });
  d.Open();
  const std::vector<std::pair<int, const char*>> rows{{2, "x"}, {1, "y"}, {2, "a"}, {3, "m"}, {1, "b"}};
  for (const auto& [a, b] : rows) d.Append({a, b});
  // A descending, then B ascending: (3,m), (2,a), (2,x), (1,b), (1,y).
  d.SetIndexFieldNames("A DESC; B");
  EXPECT_EQ(d.Values(2), (std::vector<Variant>{"m", "a", "x", "b", "y"}));
  // C is -A, so ascending C is descending A. Ties then fall to B descending: m, x, a, y, b.
  d.SetIndexFieldNames("C;B DESC");
  EXPECT_EQ(d.Values(2), (std::vector<Variant>{"m", "x", "a", "y", "b"}));
}

// Keys alike in their first bytes, and equal keys of differing bits (-0 and
// 0): the later columns and the order before the sort decide.
TEST(MemDataSort, KeysAlikeInTheirFirstBytesAndEqualKeys) {
  TTestMemData d({{"T", dtString, 32}, {"F", dtFloat, 8}, {"N", dtInteger, 4}});
  d.Open();
  const std::vector<std::tuple<const char*, double, int>> rows{
      {"abcdefghijklmnopq", 0.0, 1}, {"abcdefghijklmnopa", -0.0, 2}, {"abcdefghijklmnop", 0.0, 3},
      {"abcdefghijklmnopq", -0.0, 4}, {"ABCDEFGHIJKLMNOPQ", 1e-300, 5}, {"abcdefghijklmnopa", -1e-300, 6}};
  for (const auto& [t, f, n] : rows) d.Append({t, f, n});
  struct Case {
    const char* spec;
    std::vector<Variant> numbers;
  } cases[] = {
      {"T", {3, 2, 6, 1, 4, 5}},
      {"T DESC", {5, 1, 4, 2, 6, 3}},
      {"T;N DESC", {3, 6, 2, 4, 1, 5}},
      // Equal keys keep the order of the sort before.
      {"F", {6, 3, 2, 4, 1, 5}},
      {"F DESC", {5, 3, 2, 4, 1, 6}},
      {"N DESC", {6, 5, 4, 3, 2, 1}},
      {"F;T", {6, 3, 2, 4, 1, 5}},
  };
  // The cases run in order on the same rows, and each sort starts from the previous one's order,
  // so reordering them changes the ties.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    // For "F" the previous order is 3,6,2,4,1,5. -1e-300 (row 6) comes first, then the equal zeros
    // 0 and -0 in that previous order 3,2,4,1, then 1e-300 (row 5).
    d.SetIndexFieldNames(c.spec);
    EXPECT_EQ(d.Values(3), c.numbers);
  }
}

TEST(MemDataSort, LargeOrderedReversedAndEqualInputs) {
  for (int shape = 0; shape < 3; ++shape) {
    TTestMemData d({{"V", dtInteger, 4}});
    d.Open();
    constexpr int kRows = 100000;
    // Shape 0 ascends, shape 1 descends from 100000 to 1, and shape 2 repeats 7.
    for (int i = 0; i < kRows; ++i) d.Append({shape == 0 ? i : (shape == 1 ? kRows - i : 7)});
    d.SetIndexFieldNames("V");
    const std::vector<Variant> values = d.Values(1);
    ASSERT_EQ(values.size(), static_cast<size_t>(kRows));
    EXPECT_TRUE(std::is_sorted(values.begin(), values.end(),
                               [](const Variant& a, const Variant& b) { return a.AsInt32() < b.AsInt32(); }));
    // Moving by record number must still land where asked on the sorted order.
    d.SetRecordNo(kRows / 2);
    EXPECT_EQ(d.GetRecordNo(), kRows / 2);
  }
}

TEST(MemDataSort, IndexFieldNamesSyntax) {
  TTestMemData d({{"name", dtString, 8}, {"a", dtInteger, 4}, {"b", dtInteger, 4}, {"with blank", dtInteger, 4}});
  d.Open();
  struct Case {
    const char* spec;
    const char* columns;  // name, D for descending, I for case-insensitive
    const char* error;
  } cases[] = {
      {"name DESC CIS", "nameDI", nullptr},
      {"[name] cis desc", "nameDI", nullptr},
      {"a;b,name asc cs", "a b name", nullptr},
      {"'name' Desc", "nameD", nullptr},
      {"[with blank]", "with blank", nullptr},
      {"  ", "", nullptr},
      {"a; b DESC ASC", "a bD", "Invalid IndexFieldNames format!"},
      {"a CIS CS", "aI", "Invalid IndexFieldNames format!"},
      {"a DOWN", "a", "Invalid IndexFieldNames format!"},
      {"a, 5", "a", "Invalid IndexFieldNames format!"},
      {"a; nope DESC", "a", "Field nope not found"},
      // A name whose quote or bracket is not closed.
      {"'name DESC", "", "Invalid IndexFieldNames format!"},
      {"a;[name", "a", "Invalid IndexFieldNames format!"},
  };
  // One record set serves all cases. After an error, the sort columns hold only the names read
  // before the bad token, as "a; b DESC ASC" leaving "a bD" shows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.spec);
    std::string error;
    try {
      d.SetIndexFieldNames(c.spec);
    } catch (const Exception& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, c.error ? c.error : "");
    std::string columns;
    for (const TSortColumn& column : d.GetSortColumns()) {
      // Builds a string such as "nameDI" for a descending, case-insensitive column.
      columns += (columns.empty() ? "" : " ") + column.FieldDesc->GetName() + (column.DescendingOrder ? "D" : "") +
                 (column.CaseSensitive ? "" : "I");
    }
    EXPECT_EQ(columns, c.columns);
  }
}

TEST(MemDataCompare, OptionRules) {
  TTestMemData d({{"V", dtInteger, 4}});
  const TLocateExOptions none;
  // The partial-key option accepts a first operand that is a prefix of the second, so "ab" against
  // "abc" gives 0.
  const TLocateExOptions key{lxPartialKey};
  const TLocateExOptions key_ci{lxPartialKey, lxCaseInsensitive};
  // The partial-compare option accepts the first operand anywhere inside the second, so "bc"
  // against "abcd" gives 0.
  const TLocateExOptions anywhere{lxPartialCompare};
  const TLocateExOptions anywhere_ci{lxPartialCompare, lxCaseInsensitive};
  struct Case {
    const char* a;
    const char* b;
    TLocateExOptions options;
    int text;  // the 8-bit and the wide comparer agree unless `wide` says otherwise
    int wide;
  } cases[] = {
      {"abc", "abd", none, -1, -1},
      {"ABC", "abc", TLocateExOptions{lxCaseInsensitive}, 0, 0},
      {"ab", "abc", key, 0, 0},
      {"AB", "abc", key, 1, 1},
      {"AB", "abc", key_ci, 0, 0},
      {"abcd", "abc", key, 1, 1},
      {"", "abc", key, -1, 0},  // an empty 8-bit key takes the whole field, an empty wide key matches
      {"", "", key, 0, 0},
      {"bc", "abcd", anywhere, 0, 0},
      {"BC", "abcd", anywhere, 1, 1},
      {"BC", "abcd", anywhere_ci, 0, 0},
      {"abcde", "abcd", anywhere, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " / " + c.b);
    EXPECT_EQ(d.CompareStrValues(c.a, c.b, c.options), c.text);
    EXPECT_EQ(d.CompareWideStrValues(plat::AnsiToUtf16(c.a), plat::AnsiToUtf16(c.b), c.options), c.wide);
  }
  struct BinCase {
    TBytes a;
    TBytes b;
    TLocateExOptions options;
    int expected;
  } bin_cases[] = {
      {{1, 0, 0, 0}, {0, 1, 0, 0}, none, 1},  // bytes in order, not 32-bit words
      {{0, 1}, {0, 1, 0}, none, -1},
      {{0, 1, 0}, {0, 1}, none, 1},
      {{0xFF}, {0x01, 0xFF}, none, 1},
      {{}, {}, none, 0},
      {{2, 3}, {1, 2, 3}, anywhere, 0},
      {{3, 2}, {1, 2, 3}, anywhere, 1},
      {{1, 2}, {1, 2, 3}, key, 0},
      {{1, 3}, {1, 2, 3}, key, 1},
      {{1, 2, 3, 4}, {1, 2, 3}, key, 1},
  };
  for (const BinCase& c : bin_cases) {
    // Bytes compare one by one, and a shorter run that is a prefix sorts first.
    EXPECT_EQ(TMemData::CompareBinValues(c.a.data(), c.a.size(), c.b.data(), c.b.size(), c.options), c.expected);
    // Only the plain comparison is antisymmetric; with partial options the operands have different
    // roles.
    if (c.options == none) {
      EXPECT_EQ(TMemData::CompareBinValues(c.b.data(), c.b.size(), c.a.data(), c.a.size(), none), -c.expected);
    }
  }
  // The record set is opened with one row only now, so CompareFieldValue has a record to read.
  d.Open();
  d.Append({5});
  const int32_t value = 5;
  try {
    // A blob value type is not handled here and must raise an assertion rather than return a
    // result.
    d.CompareFieldValue(&value, dtBlob, d.FieldByName("V"), TBlockManager::GetRecordPtr(d.GetFirstItem()), none);
    // This line is reached only when no exception is thrown.
    ADD_FAILURE() << "no assertion";
  } catch (const EAssertionFailed& e) {
    EXPECT_NE(e.Message().find("Unknown ValueType = 13"), std::string::npos);
  }
}

}  // namespace
}  // namespace dac
