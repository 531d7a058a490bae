// Every column type inside, at and past the ends of its range, through
// every path (both APIs, prepared or not, UseUnicode on and off, each
// numeric type), with the server in strict mode as the judge: a value set on
// a field is stored as the same literal is, or refused as the literal is,
// nothing written; a filter keeps the rows the same WHERE keeps; an index
// orders them as ORDER BY does; Locate finds the first of them; the XML
// export writes TIME values as the server prints them. Beside it: a query
// opened again, prepared or not, gives each parameter's value whole.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dac/core/da_param.h"
#include "dac/framework/classes/streams.h"
#include "dac/framework/data/fields/field.h"
#include "dac/framework/data/fields/fields.h"
#include "dac/mysql/components/my_connection_options.h"
#include "dac/mysql/components/my_dataset_options.h"
#include "tests/dac/mysql/my_dataset_test_support.h"

namespace dac {
namespace {

// A column type, its values as SQL literals, and the filters to try on
// them (x names the column; the same text is the WHERE).
struct Edge {
  const char* type;
  std::vector<std::string> values;
  std::vector<std::string> filters;
  bool xml = false;  // the export writes the server's own text
  // The server's text of a value that Locate reads as the column's; none:
  // no such text (a FLOAT's six digits are not its value).
  const char* shown = "x";
};

const Edge kEdges[] = {
    {"TINYINT", {"-129", "-128", "0", "127", "128"}, {"x < 0", "x = 127", "x >= -128"}},
    {"TINYINT UNSIGNED", {"-1", "0", "255", "256"}, {"x > 0", "x = 255"}},
    {"SMALLINT", {"-32769", "-32768", "32767", "32768"}, {"x < 0", "x = 32767"}},
    {"SMALLINT UNSIGNED", {"-1", "0", "65535", "65536"}, {"x > 0", "x = 65535"}},
    {"MEDIUMINT", {"-8388609", "-8388608", "8388607", "8388608"}, {"x < 0", "x = -8388608"}},
    {"MEDIUMINT UNSIGNED", {"-1", "0", "16777215", "16777216"}, {"x = 16777215"}},
    {"INT", {"-2147483649", "-2147483648", "2147483647", "2147483648"}, {"x < 0", "x = 2147483647"}},
    {"INT UNSIGNED", {"-1", "0", "4294967295", "4294967296", "5000000000"}, {"x = 4294967295", "x > 2147483647"}},
    {"BIGINT",
     {"-9223372036854775809", "-9223372036854775808", "9223372036854775807", "9223372036854775808"},
     {"x = 9223372036854775807", "x < -9223372036854775807"}},
    {"BIGINT UNSIGNED",
     {"-1", "0", "9223372036854775808", "18446744073709551615", "18446744073709551616"},
     {"x = 18446744073709551615", "x > 9223372036854775807", "x < 18446744073709551615"}},
    {"DECIMAL(5,2)", {"-1000", "-999.99", "1.005", "2.675", "999.99", "999.995"}, {"x < 0", "x = 1.01", "x > 2.675"}},
    {"DECIMAL(5,2) UNSIGNED", {"-0.01", "0", "999.99"}, {"x > 0"}},
    {"FLOAT", {"-3.4028234e38", "1.17549435e-38", "3.5e38"}, {"x < 0"}, false, nullptr},
    {"DOUBLE", {"-1.7976931348623157e308", "5e-324", "1e308"}, {"x < 0", "x > 1"}},
    {"YEAR", {"1900", "1901", "2155", "2156"}, {"x = 2155"}},
    {"BIT(8)", {"0", "255", "256"}, {"x = 255"}, false, "x + 0"},
    {"CHAR(3)", {"'abc'", "'abcd'", "'ab   '"}, {"x = 'abc'"}},
    {"VARCHAR(5)", {"'abcde'", "'abcdef'", "'abcde   '", "'abcdefghijkl'"}, {"x = 'abcde'"}},
    {"TIME",
     {"'-839:00:00'", "'-838:59:59'", "'-01:00:00'", "'-00:00:01'", "'00:00:00'", "'23:59:59'", "'24:00:00'",
      "'838:59:59'", "'839:00:00'"},
     {"x < 0", "x >= 0", "x < '-00:30:00'", "x >= '24:00:00'", "x = '-00:00:01'", "x <> '838:59:59' AND x IS NOT NULL"},
     true},
};

// How the components are set up for a run.
struct Path {
  bool client_library;
  bool prepared;
  bool unicode;
  TDANumericType numeric_type;
  std::string Name() const {
    const char* numbers[] = {"float", "BCD", "FMTBCD"};
    return std::string(client_library ? "client library" : "direct") + (prepared ? " prepared" : "") +
           (unicode ? " unicode" : "") + ", " + numbers[numeric_type == ntFloat ? 0 : numeric_type == ntBCD ? 1 : 2];
  }
};

std::vector<Path> EveryPath() {
  std::vector<Path> paths;
  for (const bool client_library : {false, true})
    for (const bool prepared : {false, true})
      for (const bool unicode : {false, true})
        for (const TDANumericType numbers : {ntFloat, ntBCD, ntFmtBCD})
          paths.push_back({client_library, prepared, unicode, numbers});
  return paths;
}

// A literal's text as a caller sets it: without its quotes.
std::string Unquoted(const std::string& literal) {
  return literal.size() >= 2 && literal.front() == '\'' ? literal.substr(1, literal.size() - 2) : literal;
}

class MyTypeEdgesTest : public testing::MyDataSetTest {
 protected:
  void SetUp() override {
    MyDataSetTest::SetUp();
    if (IsSkipped()) return;
    oracle_ = testing::OpenConnection(testing::DirectApi(), settings);
    Judge(kStrict);
  }

  static constexpr const char* kStrict = "SET SESSION sql_mode = 'STRICT_ALL_TABLES'";

  // The oracle's statement; false when the server refuses it.
  bool Judge(const std::string& sql) {
    try {
      oracle_->ExecStatement(sql);
      return true;
    } catch (const Exception&) {
      return false;
    }
  }
  testing::Rows Seen(const std::string& sql) {
    return testing::ApiQuery(oracle_->GetAPI(), oracle_->GetHandle(), sql);
  }
  std::string Ids(const std::string& sql) {
    std::string ids;
    for (const auto& row : Seen(sql)) ids += (row[0] ? *row[0] : "NULL") + " ";
    return ids;
  }

  void Apply(const Path& path) {
    connection->Disconnect();
    connection->GetOptions().SetDirect(!path.client_library);
    connection->GetOptions().SetUseUnicode(path.unicode);
    connection->GetOptions().SetNumericType(path.numeric_type);
    connection->Connect();
    Exec(kStrict);
    query->Close();
    query->UnPrepare();
  }

  void Open(const Path& path, const std::string& sql) {
    query->SQL().SetText(sql);
    if (path.prepared) query->Prepare();
    query->Open();
  }

  // Each value set on the field and posted, beside the same literal inserted
  // by the oracle (row n of the values has id n + 1, the component's 100 + n).
  void ExpectWritesAsLiterals(const Edge& edge, const std::vector<bool>& stored) {
    Open(current_, "SELECT * FROM e ORDER BY id");
    for (size_t n = 0; n < edge.values.size(); ++n) {
      SCOPED_TRACE(edge.values[n]);
      const std::string id = std::to_string(100 + n);
      std::string refusal;
      try {
        query->Append();
        query->FieldByName("id")->SetAsString(id);
        query->FieldByName("x")->SetAsString(Unquoted(edge.values[n]));
        query->Post();
      } catch (const Exception& e) {
        refusal = e.Message();
        query->Cancel();
      }
      EXPECT_EQ(refusal.empty(), stored[n]) << refusal;
      const std::string oracle = "SELECT x FROM e WHERE id = " + std::to_string(n + 1);
      const std::string mine = "SELECT x FROM e WHERE id = " + id;
      EXPECT_EQ(Seen(mine), stored[n] ? Seen(oracle) : testing::Rows{});
    }
    query->Close();
    Judge("DELETE FROM e WHERE id >= 100");
  }

  // The oracle's rows (NULL among them) filtered, sorted and located.
  void ExpectReadsAsTheServer(const Edge& edge) {
    Open(current_, "SELECT * FROM e ORDER BY id");
    for (const std::string& filter : edge.filters) {
      query->SetFilterText(filter);
      query->SetFiltered(true);
      std::string ids;
      for (query->First(); !query->GetEOF(); query->Next()) ids += query->FieldByName("id")->GetAsString() + " ";
      EXPECT_EQ(ids, Ids("SELECT id FROM e WHERE " + filter + " ORDER BY id")) << filter;
      query->SetFiltered(false);
    }
    if (edge.xml) ExpectXmlAsTheServer();
    query->SetIndexFieldNames("x;id");
    std::string ids;
    for (query->First(); !query->GetEOF(); query->Next()) ids += query->FieldByName("id")->GetAsString() + " ";
    EXPECT_EQ(ids, Ids("SELECT id FROM e ORDER BY x, id"));
    const std::string shown = edge.shown ? edge.shown : "";
    for (const auto& row : shown.empty() ? testing::Rows{}
                                         : Seen("SELECT " + shown + ", MIN(id) FROM e WHERE x IS NOT NULL GROUP BY x")) {
      const bool found = query->Locate("x", Variant(*row[0]), {});
      EXPECT_TRUE(found) << *row[0];
      if (found) {
        EXPECT_EQ(query->FieldByName("id")->GetAsString(), *row[1]) << *row[0];
      }
    }
    query->SetIndexFieldNames("");
    query->Close();
  }

  void ExpectXmlAsTheServer() {
    TMemoryStream stream;
    query->SaveToXML(stream);
    const std::string xml(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
    std::string written;
    for (size_t at = 0; (at = xml.find(" x='", at)) != std::string::npos; at += 4)
      written += xml.substr(at + 4, xml.find('\'', at + 4) - at - 4) + " ";
    EXPECT_EQ(written, Ids("SELECT x FROM e WHERE x IS NOT NULL ORDER BY id"));
  }

  std::unique_ptr<TMySQLConnection> oracle_;
  Path current_{};
};

TEST_F(MyTypeEdgesTest, EveryTypeAtItsEndsIsWrittenFilteredAndSortedAsTheServerDoes) {
  for (const Edge& edge : kEdges) {
    SCOPED_TRACE(edge.type);
    Judge("DROP TABLE IF EXISTS e");
    ASSERT_TRUE(Judge(std::string("CREATE TABLE e (id INT PRIMARY KEY, x ") + edge.type + ") CHARACTER SET utf8mb4"));
    std::vector<bool> stored;
    for (size_t n = 0; n < edge.values.size(); ++n)
      stored.push_back(Judge("INSERT INTO e VALUES (" + std::to_string(n + 1) + ", " + edge.values[n] + ")"));
    Judge("INSERT INTO e VALUES (99, NULL)");
    for (const Path& path : EveryPath()) {
      SCOPED_TRACE(path.Name());
      current_ = path;
      Apply(path);
      ExpectWritesAsLiterals(edge, stored);
      ExpectReadsAsTheServer(edge);
      query->UnPrepare();
    }
  }
}

// A parameter's value comes back as the server gives the same literal,
// whatever the values of earlier opens were and whatever type the server
// gives its column when the statement is prepared and when it runs.
TEST_F(MyTypeEdgesTest, AQueryOpenedAgainGivesEachParameterValueWhole) {
  const std::vector<std::pair<Variant, std::string>> values = {
      {Variant(std::string("ab")), "'ab'"},
      {Variant(std::string("abcdef")), "'abcdef'"},
      {Variant(std::string("abcdefghijkl")), "'abcdefghijkl'"},
      {Variant(int32_t{7}), "7"},
      {Variant(-2.5), "-2.5e0"},
      {Variant(int64_t{INT64_MAX}), "9223372036854775807"},
      {Variant(uint64_t{UINT64_MAX}), "18446744073709551615"},
      {Variant(std::string("x")), "'x'"},
  };
  for (const Path& path : EveryPath()) {
    if (path.numeric_type == ntBCD) continue;
    SCOPED_TRACE(path.Name());
    Apply(path);
    query->SQL().SetText("SELECT :v AS v, CONCAT('<', :v, '>') AS c, :v + 0 AS n");
    if (path.prepared) query->Prepare();
    for (const auto& [value, literal] : values) {
      SCOPED_TRACE(literal);
      query->Params().Items(0)->SetValue(value);
      query->Params().Items(1)->SetValue(value);
      query->Params().Items(2)->SetValue(value);
      query->Open();
      const testing::Rows expected =
          Seen("SELECT CONCAT(" + literal + "), CONCAT('<', " + literal + ", '>'), CONCAT(" + literal + " + 0)");
      ASSERT_EQ(expected.size(), 1u);
      EXPECT_EQ(query->FieldByName("v")->GetAsString(), *expected[0][0]);
      EXPECT_EQ(query->FieldByName("c")->GetAsString(), *expected[0][1]);
      EXPECT_DOUBLE_EQ(query->FieldByName("n")->GetAsFloat(), std::stod(*expected[0][2]));
      query->Close();
    }
    // A refresh opens it again too.
    const auto set = [&](const std::string& text) {
      for (int i = 0; i < 3; ++i) query->Params().Items(i)->SetAsString(text);
    };
    set("ab");
    query->Open();
    set("abcdefghijkl");
    query->Refresh();
    EXPECT_EQ(query->FieldByName("v")->GetAsString(), "abcdefghijkl");
    EXPECT_EQ(query->FieldByName("c")->GetAsString(), "<abcdefghijkl>");
    query->Close();
    query->UnPrepare();
  }
}

}  // namespace
}  // namespace dac
