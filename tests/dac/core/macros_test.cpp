/*
 * Checks how a macro list finds ampersand references in SQL text, substitutes their values, and
 * reloads them from filed form data. Most tests scan text into a TMacros collection, give each
 * macro a value and an active flag, expand a copy of the text and compare it with an expected
 * string. A parser subclass widens which names count as references. Other tests drive macros
 * through a TCustomDASQL whose test owner logs its calls, quote typed values, and feed hand-built
 * binary property data through a TWriter/TReader round trip, expecting either "no error" or an
 * exact message.
 */
#include "dac/core/macros.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dac/framework/data/params/filer.h"
#include "dac/store/lexer/parser.h"
#include "tests/dac/core/support/test_sql_owner.h"
#include "tests/dac/framework/error_text.h"

namespace dac::test {
namespace {

using Texts = std::vector<std::string>;

// Parser that reports numeric macro names as allowed. Set on a macro list, it turns references
// such as &2 or &1st into macros, which the default parser leaves as plain text.
class NumericNamesParser : public TParser {
  DAC_DECLARE_PARSER_CLASS(NumericNamesParser);

 public:
  bool IsNumericMacroNameAllowed() override { return true; }

 protected:
  using TParser::TParser;
};

DAC_DEFINE_PARSER_CLASS(NumericNamesParser, TParser)

// A literal's bytes, NULs included.
template <size_t N>
std::string Raw(const char (&text)[N]) {
  // N counts the terminating NUL, so N - 1 bytes are kept. The length constructor keeps embedded
  // NULs, where the const char* constructor would stop at the first one.
  return std::string(text, N - 1);
}

// Files bytes as the binary property "Data", as a form keeps macro values.
class MacroData : public TPersistent {
 public:
  explicit MacroData(std::string bytes) : bytes_(std::move(bytes)) {}
  // Writes bytes_ unchanged as the body of the binary property. No reader is given, because this
  // object is only ever written.
  void DefineProperties(TFiler& filer) override {
    filer.DefineBinaryProperty(
        "Data", nullptr,
        [this](TStream& stream) { stream.WriteBuffer(bytes_.data(), static_cast<int64_t>(bytes_.size())); }, true);
  }

 private:
  std::string bytes_;
};

// Files the bytes under "Data" into a memory stream and reads them back into macros, so the list
// parses them as it would stored form data. Returns the raised error text, or "no error".
std::string ReadData(TMacros& macros, const std::string& bytes) {
  TMemoryStream stream;
  MacroData data(bytes);
  TWriter(stream).WriteProperties(data);
  // Rewinds before reading; otherwise the reader would start at the end of what was just written.
  stream.SetPosition(0);
  return ErrorOf([&] { TReader(stream).ReadProperties(macros); });
}

std::string Names(const TMacros& macros) {
  std::string names;
  // Joins names with single spaces in list order. An empty list gives the empty string, as the
  // cases without references expect.
  for (int i = 0; i < macros.Count(); ++i) names += (i ? " " : "") + macros.Items(i)->Name();
  return names;
}

TEST(MacrosTest, ReferencesAreWhatTheLexerSays) {
  struct Case {
    const char* sql;
    bool numeric_names;
    const char* names;
    const char* expanded;
  };
  // &a and &A share one macro, so names match regardless of case, and a keyword such as and still
  // counts as a name. References inside quotes or comments, a lone & and && stay text. Names
  // starting with a digit count only with NumericNamesParser.
  const Case cases[] = {
      {"SELECT * FROM t &Where", false, "Where", "SELECT * FROM t <Where>"},
      {"SELECT * FROM t &off", false, "off", "SELECT * FROM t "},
      {"SELECT &a, &A, &b FROM &and", false, "a b and", "SELECT <a>, <a>, <b> FROM <and>"},
      {"'&s' \"&q\" /* &c */ & x &&y &", false, "", "'&s' \"&q\" /* &c */ & x &&y &"},
      {"a&1st, &2 b", false, "", "a&1st, &2 b"},
      {"a&1st, &2 b, &3+4", true, "1st 2 3", "a<1st>, <2> b, <3>+4"},
      // Control bytes are blanks.
      {"SELECT\v&a\fFROM &t\f", false, "a t", "SELECT\v<a>\fFROM <t>\f"},
      {"&x\x01&y\x7f", false, "x y", "<x>\x01<y>\x7f"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    TMacros macros;
    if (c.numeric_names) macros.SetParserClass(NumericNamesParser::ParserClass());
    // Scan leaves one macro per distinct name, in the order of first reference.
    macros.Scan(c.sql);
    EXPECT_EQ(Names(macros), c.names);
    for (int i = 0; i < macros.Count(); ++i) {
      TMacro* macro = macros.Items(i);
      macro->SetValue("<" + macro->Name() + ">");
      // Only the macro named off is made inactive, and its reference expands to nothing.
      macro->SetActive(macro->Name() != "off");
    }
    std::string sql = c.sql;
    macros.Expand(sql);
    EXPECT_EQ(sql, c.expanded);
  }
  // A reference to a name without a macro goes.
  TMacros none;
  // The list is empty, so the reference is removed and the blanks on both sides remain, leaving
  // two spaces.
  std::string sql = "x &gone y";
  none.Expand(sql);
  EXPECT_EQ(sql, "x  y");
  EXPECT_EQ(ErrorOf([&] { none.MacroByName("gone"); }), "Macro gone not found");
}

TEST(MacrosTest, ManyNamesEachReferencedOftenTakeTheirFirstMacro) {
  std::string sql;
  std::string expected;
  constexpr int kNames = 20000;
  // 20000 lowercase names, then the same names in uppercase and in reverse order. Each name is
  // referenced twice, so matching across case must hold over a long list.
  for (int i = 0; i < kNames; ++i) sql += "&m" + std::to_string(i) + " ";
  for (int i = kNames; i-- > 0;) sql += "&M" + std::to_string(i) + ",";
  TMacros macros;
  // Two macros of one name: the first is the one a reference finds.
  static_cast<TMacro*>(macros.Add())->SetName("m7");
  macros.Items(0)->SetValue("first");
  static_cast<TMacro*>(macros.Add())->SetName("M7");
  macros.Items(1)->SetValue("second");
  std::string both = "&m7 &M7";
  macros.Expand(both);
  EXPECT_EQ(both, "first first");

  // The rescan orders macros by first reference, which puts m7 at index 7. That macro keeps the
  // value "first" from the earlier macro of its name. The count of exactly kNames shows the
  // duplicate M7 does not survive.
  macros.Scan(sql);
  ASSERT_EQ(macros.Count(), kNames);
  EXPECT_EQ(macros.Items(7)->Name(), "m7");
  EXPECT_EQ(macros.Items(7)->Value(), "first");
  // Macro i gets the value i, so the expected text is 0 to 19999 separated by spaces, then 19999
  // down to 0 separated by commas.
  for (int i = 0; i < kNames; ++i) macros.Items(i)->SetValue(std::to_string(i));
  for (int i = 0; i < kNames; ++i) expected += std::to_string(i) + " ";
  for (int i = kNames; i-- > 0;) expected += std::to_string(i) + ",";
  macros.Expand(sql);
  EXPECT_EQ(sql, expected);
}

TEST(MacrosTest, ScanKeepsValuesAndReassemblesOnlyOnChange) {
  auto* owner = MakeComponent<TestSQLOwner>(nullptr);
  TCustomDASQL& sql = *owner->command;
  sql.SQL().SetText("SELECT * FROM &tbl WHERE &cond");
  sql.MacroByName("tbl")->SetValue("t");
  sql.MacroByName("COND")->SetValue("a = 1");
  EXPECT_EQ(sql.FinalSQL(), "SELECT * FROM t WHERE a = 1");
  // Counts the "assemble" entries in the owner's call log.
  const auto assembled = [&] { return std::count(owner->calls.begin(), owner->calls.end(), "assemble"); };

  owner->calls.clear();
  // The same names in the same order, one differing only in case, cause no reassembly.
  sql.SQL().SetText("SELECT * FROM &TBL WHERE &cond AND b = 2");
  EXPECT_EQ(assembled(), 0);
  // A repeated reference adds no new name, so the macro set is unchanged and nothing is
  // reassembled.
  sql.SQL().SetText("SELECT * FROM &tbl WHERE &cond ORDER BY &cond");
  EXPECT_EQ(assembled(), 0);
  // The first references now come in the order cond, tbl, so the list is rebuilt once and both
  // values are kept.
  sql.SQL().SetText("SELECT &cond FROM &tbl");
  EXPECT_EQ(assembled(), 1);
  EXPECT_EQ(Names(sql.Macros()), "cond tbl");
  EXPECT_EQ(sql.FinalSQL(), "SELECT a = 1 FROM t");

  // An open dataset is disturbed only by the macros its SQL refers to; its
  // saved SQL text survives.
  owner->active = true;
  owner->saved_sql = "SELECT 1";
  // extra is not referenced by the current text.
  static_cast<TMacro*>(sql.Macros().Add())->SetName("extra");
  owner->calls.clear();
  // Changing a macro that the text does not refer to leaves the log empty.
  sql.MacroByName("extra")->SetValue("x");
  EXPECT_EQ(owner->calls, Texts{});
  // Deactivating a referenced macro logs a change, then a new final text, and leaves saved_sql as
  // it was.
  sql.MacroByName("tbl")->SetActive(false);
  EXPECT_EQ(owner->calls, (Texts{"changed", "final"}));
  EXPECT_EQ(owner->saved_sql, "SELECT 1");
  EXPECT_EQ(sql.FinalSQL(), "SELECT a = 1 FROM ");

  // A text without references empties the list, including the macro added by hand.
  sql.SQL().SetText("SELECT 2");
  EXPECT_EQ(sql.MacroCount(), 0);
  owner->Free();
}

TEST(MacrosTest, TypedValuesAreQuotedSafely) {
  TMacro macro;
  // A backslash reads differently by the session's escaping: such text goes in hexadecimal.
  const char* texts[] = {"abc", "O'Brien", "'; DROP TABLE t; --", "", "a\\' OR 1=1 -- ", "\\"};
  // Quotes inside the text are doubled within the enclosing quotes. Text containing a backslash is
  // stored as an X'..' literal. AsString turns each stored form back into the original text.
  const char* stored[] = {"'abc'", "'O''Brien'", "'''; DROP TABLE t; --'", "''", "X'615C27204F5220313D31202D2D20'",
                          "X'5C'"};
  for (size_t i = 0; i < std::size(texts); ++i) {
    macro.SetAsString(texts[i]);
    EXPECT_EQ(macro.Value(), stored[i]);
    EXPECT_EQ(macro.AsString(), texts[i]);
  }
  // AsString trims the blanks around a quoted value and removes the quotes.
  macro.SetValue("  'x'  ");
  EXPECT_EQ(macro.AsString(), "x");
  // Without enclosing quotes the text comes back unchanged, doubled quote included.
  macro.SetValue("it''s");
  EXPECT_EQ(macro.AsString(), "it''s");
  // A hex literal, with a lowercase x and surrounding blanks, comes back as the bytes it spells.
  macro.SetValue(" x'4142' ");
  EXPECT_EQ(macro.AsString(), "AB");
  // 36526.5 carries a half day, so the filed text shows 12:00:00, and reading it back gives the
  // same number.
  macro.SetAsDateTime(36526.5);
  EXPECT_EQ(macro.Value(), "'1/1/2000 12:00:00'");
  EXPECT_EQ(macro.AsDateTime(), 36526.5);
  macro.SetAsFloat(2.5);
  EXPECT_EQ(macro.Value(), "2.5");
  EXPECT_EQ(macro.AsFloat(), 2.5);
  macro.SetAsInteger(-3);
  EXPECT_EQ(macro.AsInteger(), -3);
}

TEST(MacrosTest, StoredDataIsReadWholeAndChecked) {
  TMacros macros;
  // Creates macros a and b, which the data must name.
  macros.Scan("&a &b");
  const std::string long_value(1200, 'v');
  EXPECT_EQ(ReadData(macros, Raw("\x01\x01" "a\x03\x00one\x01" "b\x02\x00hi")), "no error");
  EXPECT_EQ(macros.Items(0)->Value() + macros.Items(1)->Value(), "onehi");

  const std::string versioned = Raw("\x64\x00\x01" "a\x03\x00two\x00\x01" "b\xB0\x04");
  // The versioned data is expected to leave a holding "two" and inactive, and b active with 1000
  // of the 1200 v bytes that follow.
  EXPECT_EQ(ReadData(macros, versioned + long_value + "\x01"), "no error");
  EXPECT_EQ(macros.Items(0)->Value(), "two");
  EXPECT_FALSE(macros.Items(0)->Active());
  EXPECT_EQ(macros.Items(1)->Value(), std::string(1000, 'v'));
  EXPECT_TRUE(macros.Items(1)->Active());

  // Data that ends before a value is complete is refused.
  EXPECT_EQ(ReadData(macros, Raw("\x01\x01" "a\x05\x00on")), "Macro data ends before its last value");
  EXPECT_EQ(ReadData(macros, versioned + std::string(10, 'v')), "Macro data ends before its last value");
  // Data naming a macro that does not exist is refused.
  EXPECT_EQ(ReadData(macros, Raw("\x01\x01z\x00\x00")), "Macro z not found");
  // Data cut short or naming a missing macro after a good value: no macro changes.
  EXPECT_EQ(ReadData(macros, Raw("\x64\x00\x01" "a\x03\x00new\x01\x01" "b\x05\x00hi")),
            "Macro data ends before its last value");
  EXPECT_EQ(ReadData(macros, Raw("\x64\x00\x01" "a\x03\x00new\x01\x01z\x00\x00\x01")), "Macro z not found");
  // The values from the last good read remain, so a failing read changes nothing.
  EXPECT_EQ(macros.Items(0)->Value(), "two");
  EXPECT_FALSE(macros.Items(0)->Active());
  EXPECT_EQ(macros.Items(1)->Value(), std::string(1000, 'v'));
}

}  // namespace
}  // namespace dac::test
