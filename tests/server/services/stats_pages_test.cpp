// The statistics pages and downloads answered in memory: exact layouts,
// parameters out of range or hostile, what each page caches, and CSV fields
// that must not run as formulas or shift columns.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/learners/answers_record.h"
#include "server/stats/stats_csv.h"
#include "tests/server/admin_test_support.h"
#include "tests/server/learner_test_support.h"

namespace server {
namespace {

using content::AnswersFilePath;
using content::AppendAnswersRecord;
using content::TAnswersRecord;

// The fixed head that every statistics CSV starts with: a title row, two empty rows of eleven
// fields each, and the column names. Tests append the expected data rows and compare whole
// downloads.
const std::string kCsvTop =
    "Kelmo Statistics,,,,,,,,,,\r\n,,,,,,,,,,\r\n,,,,,,,,,,\r\n"
    "Group Profile/Employee Profile,Highest Score,Subject/ employee,Lowest Score,Subject/ employee,"
    "Average Score,Progress on Average Score,Test Frequency,Usage Frequency,Average Score Percentile,"
    "Average Score History\r\n";

// Builds the exact reply expected for a CSV download. Content-Length is counted from the body's
// bytes, so comparing against this string also checks every header and their order, even when the
// body is empty.
std::string CsvReply(const std::string& file_name, const std::string& body) {
  return "HTTP/1.0 200 OK\r\nServer: Varnel Server 1.0\r\nConnection: close\r\nPragma: no-cache\r\n"
         "Expires: -1\r\nContent-Type: text/csv\r\nContent-Disposition: attachment;filename=" +
         file_name + "\r\nAccept-Ranges: bytes\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string AttributeOf(const std::string& reply, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const size_t start = reply.find(key);
  if (start == std::string::npos) return "<none>";
  const size_t from = start + key.size();
  return reply.substr(from, reply.find('"', from) - from);
}

// Statistics actions run against the administrator fixture's server, clock, folder and session id;
// each page request may replace what the server caches for downloads and graphs.
class StatsPages : public AdminTest {
 protected:
  // The whole reply, headers included.
  std::string AskRaw(const std::string& action, const std::string& parameters = "") {
    // The reply is caught whole through a sink-backed stream. ProcessRequest is expected to
    // succeed even when the reply it writes is a refusal.
    TReplySink sink;
    TNetStream channel(sink);
    EXPECT_TRUE(server_.ProcessRequest(&channel, "action=" + action + "&sessionid=" + session_id_ + parameters));
    return sink.Bytes();
  }
  std::string Csv(const std::string& action) {
    const std::string reply = AskRaw(action);
    // Keeps only what follows the blank line that ends the headers, i.e. the CSV body.
    return reply.substr(reply.find("\r\n\r\n") + 4);
  }

  // A package with titles, grades, two modules with questions (1 and 3),
  // one group and three users; ann has answers on file.
  void OpenCourse() {
    // Both modules share one index with a single question whose two answers are worth 10 and 0.
    const std::string index = IndexOf({Question("Q", {"Right", "Wrong"}, {10, 0})});
    const std::string package = folder_.path() + "/cd/course.vrn";
    plat::CreateFolders(folder_.path() + "/cd");
    // The second user's name holds a comma and the third's is formula text; both test CSV quoting
    // and escaping. Only modules 1 and 3 get question files.
    PutPackage(package, {{"index.html", "<html/>"},
                         {"all.users.csv",
                          "ann;pw;;%31%0D%0A;Ann Lee\r\nbob;pw;;%31%0D%0A;Lee, Bob\r\n"
                          "cy;pw;;;=SUM(A1:A9)\r\n"},
                         {"all.groups.csv", "1;Deck\r\n"},
                         {"subjects.sysdata", "Intro\r\nLists\r\nSafety\r\n"},
                         {"grades.sysdata", "0 49 Fail\r\n50 100 Pass\r\n"},
                         {"PresentationsIndex_questions_1.csv", index},
                         {"PresentationsIndex_questions_3.csv", index}});
    // Fixes "now" so that the overview's LastUpdated is predictable.
    clock_.SetNow({2025, 3, 14, 12, 0, 0, 0, 5});
    ASSERT_TRUE(server_.SetPath(package));
    // One record for the first user in subject 1, scoring 8 of 10. This gives the 80 later seen as
    // the highest score; the other users have no answers.
    TAnswersRecord record;
    record.test_id = 1;
    record.date = {2025, 3, 2};
    record.subject = 1;
    record.max_score = 10;
    record.answered_score = 8;
    ASSERT_NO_THROW(AppendAnswersRecord(AnswersFilePath(server_.GetDataFolder(), "ann"), record));
    LogIn();
  }
};

TEST_F(StatsPages, NoUsersGiveTheLayoutsExactly) {
  OpenFolder();
  LogIn();
  const std::string q = content::PercentEncode("?");
  // With nobody to count, every figure is "?", and text figures are the percent-encoded "?". The
  // group and module lists hold only the "*" entry with index -1, separated by CR.
  EXPECT_EQ(AskAsAdmin("adminstatsindex", "&group=-1&module=-1"),
            "<movie  Groups=\"" + content::PercentEncode("*\r-1") + "\" CurrentGroup=\"-1\" Modules=\"" +
                content::PercentEncode("*\r-1") +
                "\" CurrentModule=\"-1\" Users=\"\" HighestScore=\"?\" LowestScore=\"?\" AverageScore=\"?\""
                " HighestGrade=\"" +
                q + "\" LowestGrade=\"" + q + "\" AverageGrade=\"" + q + "\" HighestName=\"" + q + "\" LowestName=\"" +
                q + "\" HighestUsage=\"?\" HighestUsageName=\"" + q + "\" LowestUsage=\"?\" LowestUsageName=\"" + q +
                "\" HighestTests=\"?\" HighestTestsName=\"" + q + "\" LowestTests=\"?\" LowestTestsName=\"" + q +
                "\" MostImproved=\"?\" LeastImproved=\"?\" MostImprovedName=\"" + q + "\" LeastImprovedName=\"" + q +
                "\" LastUpdated=\"" + content::PercentEncode("1/1/2000") + "\"/>");
  // Group -1 makes the cached CSV row name the group "*"; the final history field is quoted even
  // when it is only "?".
  EXPECT_EQ(AskRaw("adminstatsgroupcsv"), CsvReply("GroupStats.csv", kCsvTop + "*,?,?,?,?,?,?,?,?,?,\"?\"\r\n"));
  // Fresh content: no groups, so an absent "group" names none.
  EXPECT_EQ(AttributeOf(AskAsAdmin("adminstatsindex"), "HighestScore"), "?");
  // The overview just before this replaced the cached row, now with an empty group name, so the
  // download follows the latest overview.
  EXPECT_EQ(Csv("adminstatsgroupcsv"), kCsvTop + ",?,?,?,?,?,?,?,?,?,\"?\"\r\n");
}

TEST_F(StatsPages, EveryRequestNeedsTheAdministratorAndGraphsNeedTheirPage) {
  OpenFolder();
  const char* actions[] = {"adminstatsindex",
                           "adminstatsemployee",
                           "adminstatsmodules",
                           "adminstatsgroupcsv",
                           "adminstatsemployeecsv",
                           "adminstatsmodulescsv",
                           "adminstatsgetindexgraph",
                           "adminstatsgetmodulesgraph",
                           "adminstatsgetemployeegraph",
                           "adminstatsgetemployeegraph2"};
  // Each refusal is the same reply as to a visitor who is not logged in; the action name is
  // printed on failure.
  for (const char* action : actions) EXPECT_EQ(AskAsAdmin(action, "&group=-1"), kNotLoggedIn) << action;
  // Refused requests must leave the download cache empty.
  EXPECT_TRUE(server_.Stats().GetStatsCache().group_csv.empty());

  LogIn();
  // Before any page: empty downloads, and graphs answered as to a stranger.
  EXPECT_EQ(AskRaw("adminstatsemployeecsv"), CsvReply("EmployeeStats.csv", ""));
  EXPECT_EQ(AskRaw("adminstatsmodulescsv"), CsvReply("AllModulesStats.csv", ""));
  // The employee pages read the last overview's records: there is none yet.
  EXPECT_EQ(AttributeOf(AskAsAdmin("adminstatsemployee", "&module=0&employee=0"), "LastUpdated"),
            content::PercentEncode("12/30/1899"));
  // A graph whose page has not produced it is refused as if the caller were not logged in.
  for (const char* graph : {"adminstatsgetindexgraph", "adminstatsgetmodulesgraph", "adminstatsgetemployeegraph",
                            "adminstatsgetemployeegraph2"})
    EXPECT_EQ(AskAsAdmin(graph), kNotLoggedIn) << graph;
}

TEST_F(StatsPages, ModulesListKeepsTitleIndexesAndPagesCacheOnlyTheirOwn) {
  OpenCourse();
  const std::string overview = AskAsAdmin("adminstatsindex", "&group=0&module=-1");
  // Only modules with question files are listed. Module n is titled by subject line n, counting
  // from 1, and keeps the index n-1: file 1 gives Intro 0, file 3 gives Safety 2, and Lists is
  // skipped.
  EXPECT_EQ(AttributeOf(overview, "Modules"), content::PercentEncode("*\r-1\rIntro\r0\rSafety\r2"));
  EXPECT_EQ(AttributeOf(overview, "Groups"), content::PercentEncode("*\r-1\rDeck\r0"));
  // Users appear in file order with their indexes; the formula-like name passes unchanged here
  // apart from percent-encoding.
  EXPECT_EQ(AttributeOf(overview, "Users"), content::PercentEncode("Ann Lee\r0\rLee, Bob\r1\r=SUM(A1:A9)\r2"));
  EXPECT_EQ(AttributeOf(overview, "HighestScore"), "80");
  EXPECT_EQ(AttributeOf(overview, "HighestName"), content::PercentEncode("Ann Lee"));
  EXPECT_EQ(AttributeOf(overview, "LowestScore"), "0");
  // A score of 80 falls in the 50 to 100 band, hence Pass.
  EXPECT_EQ(AttributeOf(overview, "HighestGrade"), content::PercentEncode("Pass"));
  EXPECT_EQ(AttributeOf(overview, "LastUpdated"), content::PercentEncode("3/14/2025"));
  const std::string group_csv = Csv("adminstatsgroupcsv");
  // The highest figure, 80, names the first user, and the lowest, 0, names the second. That name
  // and the history list are quoted because they hold commas.
  EXPECT_EQ(group_csv, kCsvTop + "Deck,80,Ann Lee,0,\"Lee, Bob\",40,+80%,1,0,10,\"0,0,0,40\"\r\n");

  const std::string employee = AskAsAdmin("adminstatsemployee", "&group=0&module=0&employee=0");
  EXPECT_EQ(AttributeOf(employee, "CurrentUser"), "0");
  EXPECT_EQ(AttributeOf(employee, "TestFrequency"), "1");
  EXPECT_EQ(AttributeOf(employee, "Progress"), "+80%");
  // Opening an employee with a module caches the second employee graph.
  ASSERT_TRUE(server_.Stats().GetStatsCache().employee_graph2.has_value());

  // Employee without a module: figures "?", both employee graphs dropped;
  // the overview's CSV and graph stay.
  const std::string no_module = AskAsAdmin("adminstatsemployee", "&module=-1&employee=1");
  EXPECT_EQ(AttributeOf(no_module, "HighestScore"), "?");
  EXPECT_EQ(AskAsAdmin("adminstatsgetemployeegraph2"), kNotLoggedIn);
  EXPECT_EQ(AskAsAdmin("adminstatsgetemployeegraph"), kNotLoggedIn);
  // The employee row quotes the comma name, shows "*" where subject names would go, and has "?"
  // for every figure.
  EXPECT_EQ(Csv("adminstatsemployeecsv"), kCsvTop + "\"Lee, Bob\",?,*,?,*,?,?,?,?,?,\"?\"\r\n");
  // The employee page left the group CSV and the index graph cached by the overview untouched; the
  // graph is still served as a JPEG.
  EXPECT_EQ(Csv("adminstatsgroupcsv"), group_csv);
  EXPECT_NE(AskRaw("adminstatsgetindexgraph").find("Content-Type: image/jpeg"), std::string::npos);

  // The modules page with a module selected computes nothing.
  EXPECT_EQ(AttributeOf(AskAsAdmin("adminstatsmodules", "&module=0&employee=0"), "HighestModule"),
            content::PercentEncode("?"));
  EXPECT_EQ(AskAsAdmin("adminstatsgetmodulesgraph"), kNotLoggedIn);
  // With no module selected, the modules page compares the subjects: Intro at 80 is the highest
  // and Safety at 0 the lowest.
  const std::string modules = AskAsAdmin("adminstatsmodules", "&module=-1&employee=0");
  EXPECT_EQ(AttributeOf(modules, "HighestModule"), content::PercentEncode("Intro"));
  EXPECT_EQ(AttributeOf(modules, "LowestModule"), content::PercentEncode("Safety"));
  EXPECT_EQ(AttributeOf(modules, "CurrentEmployee"), "0");
  EXPECT_EQ(Csv("adminstatsmodulescsv"), kCsvTop + "Ann Lee,80,Intro,0,Safety,40,+80%,1,0,6,\"0,0,0,26\"\r\n");
}

TEST_F(StatsPages, ParametersOutOfRangeOrHostileAreAnsweredAsDecided) {
  OpenCourse();
  // A group outside the table covers nobody; the CSV names no group.
  EXPECT_EQ(AttributeOf(AskAsAdmin("adminstatsindex", "&group=7&module=-1"), "HighestScore"), "?");
  EXPECT_EQ(Csv("adminstatsgroupcsv"), kCsvTop + ",?,?,?,?,?,?,?,?,?,\"?\"\r\n");
  // Without "group" the first group is meant.
  EXPECT_EQ(AttributeOf(AskAsAdmin("adminstatsindex", "&module=-1"), "HighestScore"), "80");
  EXPECT_EQ(Csv("adminstatsgroupcsv").substr(kCsvTop.size(), 5), "Deck,");
  // A module beyond the titles is still a module: computed, titled "".
  EXPECT_EQ(AttributeOf(AskAsAdmin("adminstatsemployee", "&module=9&employee=2"), "HighestScore"), "0");
  // In the CSV, the formula name gets a leading apostrophe and the missing titles leave empty
  // fields.
  EXPECT_EQ(Csv("adminstatsemployeecsv"), kCsvTop + "'=SUM(A1:A9),0,,0,,0,+0%,0,0,0,\"0,0,0,0\"\r\n");
  // The largest index names a subject nobody has results in.
  EXPECT_EQ(AttributeOf(AskAsAdmin("adminstatsindex", "&group=-1&module=2147483647"), "HighestScore"), "0");
  EXPECT_EQ(AttributeOf(AskAsAdmin("adminstatsemployee", "&module=2147483647&employee=0"), "HighestScore"), "0");
  // Indexes past the last user, negative, non-numeric or empty values all give "?" on both pages.
  for (const char* employee : {"3", "-2", "x", ""}) {
    const std::string reply = AskAsAdmin("adminstatsemployee", std::string("&module=0&employee=") + employee);
    EXPECT_EQ(AttributeOf(reply, "HighestScore"), "?") << employee;
    EXPECT_EQ(
        AttributeOf(AskAsAdmin("adminstatsmodules", std::string("&module=-1&employee=") + employee), "HighestScore"),
        "?")
        << employee;
  }
  // The last refused modules page left a row with an empty name and "?" everywhere.
  EXPECT_EQ(Csv("adminstatsmodulescsv"), kCsvTop + ",?,?,?,?,?,?,?,?,?,\"?\"\r\n");
  // Echoes stay inside their attributes.
  const std::string hostile =
      AskAsAdmin("adminstatsemployee", "&group=" + content::PercentEncode("\"/><x a=\"&") +
                                           "&module=%3C&employee=" + content::PercentEncode("0\""));
  EXPECT_EQ(AttributeOf(hostile, "CurrentGroup"), "&quot;/&gt;&lt;x a=&quot;&amp;");
  EXPECT_EQ(AttributeOf(hostile, "CurrentModule"), "&lt;");
  // The match includes the closing quote, so the escaped value must end exactly there.
  EXPECT_NE(hostile.find(" CurrentUser=\"0&quot;\""), std::string::npos);
}

TEST(StatsCsv, FreeTextCannotAddRowsColumnsOrFormulas) {
  // Input text paired with its CSV field. Commas, quotes and line breaks force quoting, with inner
  // quotes doubled. A leading =, +, -, @, tab or CR gets an apostrophe, which goes inside the
  // quotes when both apply. Empty text stays empty.
  const std::pair<std::string, std::string> cases[] = {
      {"Ann Lee", "Ann Lee"},
      {"Lee, Ann", "\"Lee, Ann\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"=1+2", "'=1+2"},
      {"+1", "'+1"},
      {"-x,y", "\"'-x,y\""},
      {"@SUM", "'@SUM"},
      {"\tTAB", "'\tTAB"},
      {"\rCR", "\"'\rCR\""},
      {"", ""},
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(CsvTextField(text), field) << text;
}

}  // namespace
}  // namespace server
