// Filter texts: how they parse, how records of every scalar kind are checked
// against them, the wildcard matcher against a reference, and hostile texts.
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dac/framework/classes/exceptions.h"
#include "dac/framework/values/text_conversions.h"
#include "dac/store/record/filter_expression.h"
#include "dac/store/runtime/pattern_match.h"
#include "platform/text/code_page.h"
#include "tests/dac/framework/settings_guard.h"
#include "tests/dac/store/scalar_records.h"
#include "tests/dac/store/test_record_set.h"

namespace dac {
namespace {

using testing::Column;
using testing::TTestData;

// Binary nodes in parentheses, so the tree's shape shows.
std::string Render(const TExpressionNode* node) {
  // NodeType values index this table directly, so each entry's position must match its enum value.
  // The empty slots produce no operator text.
  static const char* const kOps[] = {"=", ">", "<", ">=", "<=", "<>", "AND", "OR", "", "", "", "", "", "LIKE"};
  const Variant& v = node->Value;
  switch (node->NodeType) {
    // NOT prints its one operand without parentheses of its own. A binary operand still brings its
    // own, which gives "NOT (A = 1)".
    case ntNot: return "NOT " + Render(node->LeftOperand);
    case ntTrue: return "TRUE";
    case ntFalse: return "FALSE";
    case ntField: return node->FieldDesc->GetName();
    // Strings are quoted without doubling inner quotes, so 'it''s' renders as 'it's'. Other values
    // print through AsString, so +2.5 shows as 2.5 and a TRUE constant compared to a field shows
    // as True.
    case ntValue: return v.IsNull() ? "NULL" : v.IsString() ? "'" + v.AsString() + "'" : v.AsString();
    default:
      // Every other node type is taken as binary and fully parenthesised, so "a = 1 OR b = 2 AND c
      // = 3" shows AND binding tighter than OR.
      return "(" + Render(node->LeftOperand) + " " + kOps[node->NodeType] + " " + Render(node->RightOperand) + ")";
  }
}

// Fixture columns are three integers, a string, a name with a blank (reachable only in brackets)
// and an object column. The object's type carries an integer attribute PRICE, so "obj.price"
// resolves to that attribute.
class FilterParse : public ::testing::Test {
 protected:
  void SetUp() override {
    // The object type must outlive the column that points at it, so the fixture keeps it in type_
    // rather than in SetUp.
    type_ = SharedRef<TObjectType>::Adopt(new TObjectType());
    type_->SetDataType(dtObject);
    auto attribute = std::make_unique<TAttribute>(type_.get());
    attribute->SetName("PRICE");
    attribute->SetDataType(dtInteger);
    type_->AddAttribute(std::move(attribute));
    Column object{"OBJ", dtObject, kReferenceSlotSize};
    object.object_type = type_.get();
    data_.columns = {{"A", dtInteger, 4}, {"B", dtInteger, 4}, {"C", dtInteger, 4},
                     {"NAME", dtString, 21, 20}, {"with blanks", dtInteger, 4}, object};
    // Init must follow the column list, because Parse and Error take their field descriptors from
    // data_.
    data_.Init();
  }
  std::string Parse(const std::string& text) {
    std::unique_ptr<TFilterTree> tree = ParseFilterExpression(text, data_.GetFieldDescs());
    return tree ? Render(tree->Root()) : "<none>";
  }
  // Returns the exception's message, or "<parsed>" when the text parses. Callers can then compare
  // every outcome as a string.
  std::string Error(const std::string& text) {
    try {
      ParseFilterExpression(text, data_.GetFieldDescs());
    } catch (const Exception& e) {
      return e.Message();
    }
    return "<parsed>";
  }

  SharedRef<TObjectType> type_;
  TTestData data_;
};

TEST_F(FilterParse, Trees) {
  const std::pair<const char*, const char*> cases[] = {
      {"a = 1 OR b = 2 AND c = 3", "((A = 1) OR ((B = 2) AND (C = 3)))"},
      {"a = 1 or b = 2 or c = 3", "(((A = 1) OR (B = 2)) OR (C = 3))"},
      {"(a = 1 OR b = 2) AND c >= 3", "(((A = 1) OR (B = 2)) AND (C >= 3))"},
      {"NOT a = 1", "NOT (A = 1)"},
      {"NOT (a = 1 OR b = 2)", "NOT ((A = 1) OR (B = 2))"},
      {"a > -5 AND b < +2.5 AND c <> 0", "(((A > -5) AND (B < 2.5)) AND (C <> 0))"},
      {"name IS NULL", "(NAME = NULL)"},
      {"name is not null", "(NAME <> NULL)"},
      {"name LIKE 'x%'", "(NAME LIKE 'x%')"},
      {"name = 'it''s'", "(NAME = 'it's')"},
      {"name = ''''", "(NAME = ''')"},
      {"name = \"it's\"", "(NAME = 'it's')"},
      {"[with blanks] <= a", "(with blanks <= A)"},
      {"obj.price = 3", "(PRICE = 3)"},
      {"5 = a", "(5 = A)"},
      {"a = TRUE OR FALSE OR NOT TRUE", "(((A = True) OR FALSE) OR NOT TRUE)"},
      {"  \t ", "<none>"},
      {"", "<none>"},
  };
  // Appending the text to each failure names the case that broke.
  for (const auto& [text, tree] : cases) EXPECT_EQ(Parse(text), tree) << text;
}

TEST_F(FilterParse, Errors) {
  // Every malformed text, whether a dangling operator, an unbalanced parenthesis, a comment, a
  // control byte or an open quote or bracket, gives the same generic message.
  for (const std::string text : {"a = ", "a IS 5", "a IS NOT 5", "- a = 1", "a = -b", "a = 1 b", "a = 1)", "(a = 1",
                                 "a = 1 AND", "a NOT LIKE 1", "a. = 1", "NULL IS NULL", "a = 1 /* note */", "a = \x01",
                                 // quotes and brackets left open
                                 "name = 'x", "name = '", "name = '''", "name = 'it''s", "name = \"x",
                                 "name = 'x' OR name = 'y", "[with blanks = 1", "a = [b", "a = [with blanks"}) {
    EXPECT_EQ(Error(text), "Illegal filter expression") << text;
  }
  // Unknown names come back as written: lower case kept, brackets dropped, and the object path
  // kept whole.
  EXPECT_EQ(Error("nosuch = 1"), "Field nosuch not found");
  EXPECT_EQ(Error("[no such] = 1"), "Field no such not found");
  EXPECT_EQ(Error("obj.nosuch = 1"), "Field obj.nosuch not found");
  // Outside text comes back in a message only as a short excerpt.
  EXPECT_EQ(Error(std::string(1 << 20, 'n') + " = 1"), "Field " + std::string(64, 'n') + "... not found");
  EXPECT_EQ(Error("A = " + std::string(1 << 20, '9')),
            "'" + std::string(64, '9') + "...' is not a valid floating point value");
}

TEST_F(FilterParse, NestingIsBoundedAndChainsAreNot) {
  // Builds depth copies of open, then "a = 1", then depth copies of close. For example, depth 2
  // with "(" gives "((a = 1))".
  auto nested = [](int depth, const std::string& open, const std::string& close) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += "a = 1";
    for (int i = 0; i < depth; ++i) text += close;
    return text;
  };
  // The limit itself parses and one level more is refused.
  EXPECT_EQ(Error(nested(kMaxFilterNesting, "(", ")")), "<parsed>");
  EXPECT_EQ(Error(nested(kMaxFilterNesting + 1, "(", ")")), "Illegal filter expression");
  // Half the limit in "NOT (" pairs still parses.
  EXPECT_EQ(Error(nested(kMaxFilterNesting / 2, "NOT (", ")")), "<parsed>");
  // Depths far past the limit, with parentheses or with bare NOTs, are refused with the same
  // message.
  EXPECT_EQ(Error(nested(100000, "(", ")")), "Illegal filter expression");
  EXPECT_EQ(Error(nested(100000, "NOT ", "")), "Illegal filter expression");

  // An OR chain of 20000 conditions has no parentheses, so the nesting limit does not apply to it;
  // the text must parse and evaluate.
  std::string chain = "a = 0";
  for (int i = 1; i < 20000; ++i) chain += " OR a = " + std::to_string(i);
  std::unique_ptr<TFilterTree> tree = ParseFilterExpression(chain, data_.GetFieldDescs());
  TTestData::Record record(data_, false, false);
  // Eval reads field values from the buffer set here, so it must point at the record before each
  // Eval.
  data_.SetFilterRecBuf(record.get());
  // 0 matches the first condition and 19999 the last; 20000 matches none, so the whole chain is
  // walked.
  for (int value : {0, 19999, 20000}) {
    // Field 1 is A, the first column.
    data_.PutFieldAsVariant(1, record.get(), Variant(value));
    EXPECT_EQ(data_.Eval(tree->Root()), value < 20000) << value;
  }
}

// The scalar records (see scalar_records.h) against filter texts.
class FilterEval : public ::testing::Test {
 protected:
  // The row index is 0-based, matching the row numbers in the expected sets.
  void Fill(size_t row, std::initializer_list<std::pair<const char*, Variant>> values) { records_.Fill(row, values); }
  // The rows that pass the filter text (all for a blank one).
  std::set<int> Matches(const std::string& text) {
    // A blank text leaves no expression, and the check below then lets every row pass.
    data_.CreateFilterExpression(text);
    std::set<int> passed;
    for (int i = 0; i < static_cast<int>(rows_.size()); ++i) {
      data_.SetFilterRecBuf(rows_[i]->get());
      // Row i is judged by pointing the filter buffer at it, so the set holds 0-based row indexes.
      if (!data_.GetFilterExpression() || data_.Eval(data_.GetFilterExpression())) passed.insert(i);
    }
    return passed;
  }

  testing::TScalarRecords records_;
  TTestData& data_ = records_.data;
  std::vector<std::unique_ptr<TTestData::Record>>& rows_ = records_.rows;
};

TEST_F(FilterEval, EveryScalarKind) {
  // '*' and '_' work as wildcards under '=' as well as LIKE. Row 2 matches S = '' but also S IS
  // NULL, so an empty string counts as null here.
  const std::pair<const char*, std::set<int>> cases[] = {
      {"I32 = 5", {0}},          {"I32 = '5'", {0}},         {"I32 > -5.5", {0, 1, 2}},
      {"I32 <> 5", {1, 2, 3}},   {"I32 = NULL", {3}},        {"I32 >= 0 AND I32 <= 5", {0, 2}},
      {"F > 0 OR C = 1.25", {0}}, {"F < 0", {1}},            {"I8 = -3 AND I16 = 300 AND U16 = 65535", {0}},
      {"B = TRUE", {0}},         {"B = FALSE", {1}},         {"I64 < -8999999999 AND U32 > 3999999999", {0}},
      {"NOT B = TRUE", {1, 2, 3}}, {"V = 7", {0}},           {"BCD = 12.5 AND FB > 123.4 AND FB < 123.5", {0}},
      {"V = 'sev_n'", {1}},      {"S = 'A*'", {0}},          {"ES = 'he*' AND EWS LIKE '%heap'", {0}},
      {"S = 'Appl_'", {0}},      {"S = ''", {2}},            {"S LIKE '%p%'", {0, 1}},
      {"S IS NULL", {2, 3}},     {"W IS NULL", {2, 3}},      {"S IS NOT NULL", {0, 1}},
      {"W = '\xC4*'", {0}},      {"FALSE", {}},              {"NOT (I32 = 5 OR I32 = -5)", {2, 3}},
      {"TRUE", {0, 1, 2, 3}},    {"T = '12:00'", {0}},       {"D = '3/1/2024'", {0}},
      {"D < '1/1/1900'", {1}},   {"DT = '12/29/1899 6:00'", {1}},
      {"DT > '12/29/1899 12:00'", {0, 2}}, {"DT < '12/29/1899 12:00'", {1}},
      {"'12/29/1899 18:00' <= DT", {0, 2}},
  };
  for (const auto& [text, rows] : cases) EXPECT_EQ(Matches(text), rows) << text;
  // A date string that cannot be converted raises EConvertError instead of matching nothing.
  EXPECT_THROW(Matches("D = 'not a date'"), EConvertError);

  // 64-bit integers past the doubles' exact range compare with every digit.
  const int64_t exact = int64_t{1} << 53;
  const int64_t values[] = {INT64_MAX, INT64_MAX - 1, exact, exact + 1};
  // F is 2.5 in all four rows, so the F > 9007199254740993 branch never holds and only I64
  // decides.
  for (size_t row = 0; row < std::size(values); ++row) Fill(row, {{"I64", Variant(values[row])}, {"F", Variant(2.5)}});
  const std::pair<const char*, std::set<int>> exact_cases[] = {
      {"I64 = 9223372036854775807", {0}},     {"I64 > 9223372036854775806", {0}},
      {"I64 >= 9223372036854775806", {0, 1}}, {"I64 <> 9223372036854775806", {0, 2, 3}},
      {"I64 = 9007199254740993", {3}},        {"I64 = 9007199254740992", {2}},
      {"I64 < 9007199254740993", {2}},        {"9223372036854775806 = I64", {1}},
      {"I64 > -9223372036854775808", {0, 1, 2, 3}}, {"I64 = +9007199254740993 OR F > 9007199254740993", {3}},
  };
  for (const auto& [text, rows] : exact_cases) EXPECT_EQ(Matches(text), rows) << text;
}

TEST_F(FilterEval, Options) {
  data_.SetFilterCaseInsensitive(true);
  // Ignoring case lets 'a*' match rows 0 and 1.
  EXPECT_EQ(Matches("S = 'a*'"), (std::set<int>{0, 1}));
  EXPECT_EQ(Matches("W = '\xE4pfel'"), (std::set<int>{0, 1}));
  data_.SetFilterCaseInsensitive(false);
  data_.SetFilterNoPartialCompare(true);
  // With no partial compare, '*' and '%' are literal, so 'A*' and 'A%' match nothing. Row 2's
  // empty string no longer counts as null.
  EXPECT_EQ(Matches("S = 'Apple'"), (std::set<int>{0}));
  EXPECT_EQ(Matches("S = 'A*'"), (std::set<int>{}));
  EXPECT_EQ(Matches("S LIKE 'A%'"), (std::set<int>{}));
  EXPECT_EQ(Matches("S IS NULL"), (std::set<int>{3}));
  // Row 3 now holds the literal text "A*", which a literal compare must find.
  Fill(3, {{"S", Variant("A*")}});
  EXPECT_EQ(Matches("S = 'A*'"), (std::set<int>{3}));

  SettingsGuard guard;
  // With ',' as decimal separator, "2,4" reads as one number, so the filter keeps only row 0.
  plat::ProcessFormatSettings().decimal_separator = ',';
  EXPECT_EQ(Matches("F > 2,4 AND F < 2,6"), (std::set<int>{0}));
}

// The reference: dynamic programming over prefixes.
bool ReferenceMatch(const std::string& text, const std::string& pattern) {
  // m[t][p] holds whether the first t characters of text match the first p of pattern. m[0][0] is
  // true because empty matches empty.
  std::vector<std::vector<bool>> m(text.size() + 1, std::vector<bool>(pattern.size() + 1, false));
  m[0][0] = true;
  for (size_t p = 1; p <= pattern.size(); ++p) {
    const char c = pattern[p - 1];
    for (size_t t = 0; t <= text.size(); ++t) {
      if (c == '*' || c == '%') {
        // A wildcard either matches nothing (m[t][p-1]) or takes one more text character and stays
        // available (m[t-1][p]). For example, "ab" against "%" is true through m[1][1] and
        // m[0][1].
        m[t][p] = m[t][p - 1] || (t > 0 && m[t - 1][p]);
      } else {
        // A literal or '_' consumes exactly one text character.
        m[t][p] = t > 0 && m[t - 1][p - 1] && (c == '_' || c == text[t - 1]);
      }
    }
  }
  return m[text.size()][pattern.size()];
}

TEST(PatternMatch, AgreesWithTheReference) {
  // A fixed seed makes any mismatch repeat on the next run.
  std::mt19937 random(18);
  auto draw = [&random](const char* alphabet, size_t max_length) {
    std::string s(random() % (max_length + 1), ' ');
    for (char& c : s) c = alphabet[random() % std::char_traits<char>::length(alphabet)];
    return s;
  };
  for (int i = 0; i < 20000; ++i) {
    // Texts contain '_' and '*' too, so wildcard characters in the text must be matched only as
    // ordinary characters.
    const std::string text = draw("ab_*", 8);
    const std::string pattern = draw("ab*%_", 7);
    const bool expected = ReferenceMatch(text, pattern);
    ASSERT_EQ(MatchPattern(text, pattern), expected) << text << " ~ " << pattern;
    // The wide overload must give the same verdict on the same ASCII strings.
    ASSERT_EQ(MatchPattern(plat::AnsiToUtf16(text), plat::AnsiToUtf16(pattern)), expected);
  }
  EXPECT_TRUE(MatchPattern("", ""));
  EXPECT_FALSE(MatchPattern("a", ""));
  EXPECT_TRUE(MatchPattern("", "%"));
  EXPECT_FALSE(MatchPattern("", "_"));
  EXPECT_FALSE(MatchPattern("ab", "_"));
  const std::string long_text(20000, 'a');
  // 5000 wildcards over 20000 characters must still be decided. The first pattern fails because
  // the text has no final 'b'.
  EXPECT_FALSE(MatchPattern(long_text, std::string(5000, '%') + "b"));
  EXPECT_TRUE(MatchPattern(long_text + "b", std::string(5000, '%') + "b"));
}

TEST_F(FilterEval, FailedChangeKeepsTheFilterInForce) {
  // The filter text is set before Open, and the failed changes below come after it.
  data_.SetFilterText("I32 = 5");
  data_.Open();
  data_.SetFilterRecBuf(rows_[0]->get());
  // Both a syntax error and an unknown field are refused without replacing the text or the
  // compiled expression.
  EXPECT_THROW(data_.SetFilterText("I32 = = 5"), Exception);
  EXPECT_THROW(data_.SetFilterText("nosuch = 5"), Exception);
  EXPECT_EQ(data_.GetFilterText(), "I32 = 5");
  ASSERT_NE(data_.GetFilterExpression(), nullptr);
  EXPECT_TRUE(data_.Eval(data_.GetFilterExpression()));
  // A blank text turns filtering off.
  data_.SetFilterText(" ");
  EXPECT_FALSE(data_.Filtered());
  // A filter function on its own turns filtering back on.
  data_.SetFilterFunc([](void*) { return true; });
  EXPECT_TRUE(data_.Filtered());
}

TEST_F(FilterEval, RandomTextsFailCleanly) {
  const char* const words[] = {"S", "I32", "D", "DT", "W", "B", "V", "FB", "=", "<>", ">=", "<", "(", ")", "[",
                               "]", "-", "+", ".", "AND", "OR", "NOT", "IS", "NULL", "LIKE", "TRUE", "FALSE",
                               "'x%'", "'3/1/2024'", "''", "'", "\"", "5", "2.5", "nosuch", "*", ",", "\x02"};
  std::mt19937 random(1804);
  for (int i = 0; i < 5000; ++i) {
    std::string text;
    // Each text has up to 11 random tokens separated by spaces.
    for (unsigned n = random() % 12; n > 0; --n) text += std::string(words[random() % std::size(words)]) + " ";
    try {
      Matches(text);
    } catch (const EAssertionFailed& e) {
      ADD_FAILURE() << text << ": " << e.Message();
    } catch (const Exception&) {
    }
  }
}

// The compiled evaluation (the whole tree) against the tree's own (a
// subtree): random conditions on every kind, random values, every option.
TEST_F(FilterEval, CompiledVerdictsAreTheTreesVerdicts) {
  const char* const fields[] = {"S", "ES", "I8", "I16", "I32", "I64", "U16", "U32", "F", "C", "W", "B", "D", "V"};
  const char* const ops[] = {"=", "<>", "<", ">", "<=", ">=", "LIKE"};
  const char* const texts[] = {"'A*'", "'a%'", "'Apple'", "''", "'%p%'", "'_pple'", "'apr*'", "'M'", "'heap'", "'5'"};
  const char* const numbers[] = {"5", "-5", "0", "2.5", "-3", "300", "65535", "4000000000", "-9000000000", "1.25"};
  const char* const words[] = {"", "Apple", "apple", "APPLE  ", "apricot", "M", "m", "Zebra", "a%", "5 "};
  std::mt19937 random(2047);
  const auto pick = [&random](const auto& list) { return std::string(list[random() % std::size(list)]); };
  // Depths 0 to 2 may nest through NOT, parentheses or a bare AND/OR mix. From depth 3 only leaf
  // kinds 0 to 3 are drawn, so recursion stops.
  std::function<std::string(int)> condition = [&](int depth) -> std::string {
    const unsigned kind = random() % (depth > 2 ? 4 : 7);
    const std::string field = pick(fields);
    switch (kind) {
      case 0: return field + " " + pick(ops) + " " + pick(numbers);
      case 1: return field + " " + pick(ops) + " " + pick(texts);
      case 2: return field + (random() % 2 ? " IS NULL" : " IS NOT NULL");
      case 3: return random() % 2 ? "TRUE" : "FALSE";
      case 4: return "NOT " + condition(depth + 1);
      case 5: return "(" + condition(depth + 1) + (random() % 2 ? " AND " : " OR ") + condition(depth + 1) + ")";
      // Unparenthesised, this parses as (x AND y) OR z.
      default: return condition(depth + 1) + " AND " + condition(depth + 1) + " OR " + condition(depth + 1);
    }
  };
  // A conversion failure maps to -1, so both evaluations must also fail alike.
  const auto verdict = [this](TExpressionNode* node) -> int {
    try {
      return data_.Eval(node) ? 1 : 0;
    } catch (const EConvertError&) {
      return -1;
    }
  };
  for (int i = 0; i < 3000; ++i) {
    // The options change on each round, with chances of 1 in 3, 1 in 4 and 1 in 3.
    data_.SetFilterCaseInsensitive(random() % 3 == 0);
    data_.SetFilterNoPartialCompare(random() % 4 == 0);
    data_.SetTrimVarChar(random() % 3 == 0);
    const size_t row = random() % rows_.size();
    // Half the rounds overwrite S and ES of the chosen row with the same word.
    if (random() % 2) {
      const std::string word = pick(words);
      Fill(row, {{"S", Variant(word)}, {"ES", Variant(word)}});
    }
    const std::string text = condition(0);
    // X OR FALSE has X's verdict, so the root's left operand must give the same answer as the
    // root.
    data_.CreateFilterExpression("(" + text + ") OR FALSE");
    TExpressionNode* root = data_.GetFilterExpression();
    // An OR root guarantees that LeftOperand is the whole generated condition.
    ASSERT_TRUE(root && root->NodeType == ntOr) << text;
    data_.SetFilterRecBuf(rows_[row]->get());
    ASSERT_EQ(verdict(root), verdict(root->LeftOperand)) << text << " on row " << row;
  }
}

}  // namespace
}  // namespace dac
