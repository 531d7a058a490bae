// The statistics of the packed sample course, with the history its seeding
// tool makes, asked over a real socket: pages, downloads and the four graphs
// as a browser receives them. The graphs are decoded again by libjpeg and
// left in stats-graphs/ below the build folder for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "content/text/percent_codec.h"
#include "platform/time/clock.h"
#include "tests/server/server_test_support.h"
#include "tests/support/jpeg_decoder.h"
#include "tests/support/source_tree.h"
#include "tools/sample_history.h"

namespace server {
namespace {

struct Reply {
  std::string headers;
  std::string body;
};

// Headers keep the CRLF of their last line, so lookups of "Name: value\r\n" also match the final
// header; "A: 1\r\n\r\nxy" gives headers "A: 1\r\n" and body "xy". Without a blank line,
// everything counts as headers and the body is empty.
Reply Split(const std::string& bytes) {
  const size_t end = bytes.find("\r\n\r\n");
  if (end == std::string::npos) return {bytes, ""};
  return {bytes.substr(0, end + 2), bytes.substr(end + 4)};
}

std::string AttributeOf(const std::string& reply, const std::string& name) {
  const std::string key = " " + name + "=\"";
  const size_t start = reply.find(key);
  if (start == std::string::npos) return "<none>";
  const size_t from = start + key.size();
  return reply.substr(from, reply.find('"', from) - from);
}

// Strong blue with little red or green.
bool IsLabelBlue(plat::Color c) { return c.blue > 150 && c.red < 110 && c.green < 110; }
// Little blue and enough red plus green, which covers both the red and the green ends of the
// curve.
bool IsCurveColour(plat::Color c) { return c.blue < 90 && c.red + c.green > 180; }

// The middle value of a column of the plot, between its grid lines and points.
plat::Color MedianOfColumn(const plat::RgbImage& image, int x, int top, int bottom) {
  // Each channel is sorted on its own, so the result may be a colour no single pixel has; it needs
  // top < bottom, or the vectors stay empty and indexing them fails.
  std::vector<int> reds, greens, blues;
  for (int y = top; y < bottom; ++y) {
    reds.push_back(image.At(x, y).red);
    greens.push_back(image.At(x, y).green);
    blues.push_back(image.At(x, y).blue);
  }
  for (auto* values : {&reds, &greens, &blues}) std::sort(values->begin(), values->end());
  // For an even count this takes the upper of the two middle values.
  const size_t mid = reds.size() / 2;
  return {static_cast<uint8_t>(reds[mid]), static_cast<uint8_t>(greens[mid]), static_cast<uint8_t>(blues[mid])};
}

// The rectangle is half-open: right and bottom are excluded.
bool AnyPixel(const plat::RgbImage& image, int left, int top, int right, int bottom, bool (*test)(plat::Color)) {
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x)
      if (test(image.At(x, y))) return true;
  return false;
}

class SampleStats : public ServerTest {
 protected:
  // Points the XDG config and data homes into the test folder, so anything resolved through them
  // stays there.
  SampleStats()
      : config_home_("XDG_CONFIG_HOME", folder_.path() + "/config"),
        data_home_("XDG_DATA_HOME", folder_.path() + "/data-home") {}

  void SetUp() override {
    // Set before seeding, so the seeded history and the stats date both count back from kToday.
    clock_.SetNow(kToday);
    std::map<std::string, std::string> entries;
    const std::string source = plat::testing::SourceRoot();
    ASSERT_FALSE(source.empty()) << "VARNEL_SOURCE_DIR must name the source tree";
    const std::string sample = source + "samples/knots";
    // Only regular files go into the package, under their bare names; subfolders are skipped.
    for (const auto& entry : std::filesystem::directory_iterator(sample))
      if (entry.is_regular_file()) entries[entry.path().filename().string()] = plat::ReadWholeFile(entry.path());
    const std::string package = folder_.path() + "/build/knots.vrn";
    // The folder must exist before PutPackage writes into it.
    plat::CreateFolders(folder_.path() + "/build");
    PutPackage(package, entries);
    ASSERT_TRUE(server_.SetPath(package));
    // Seeding goes through the server, so the package must already be open.
    const tools::SeedReport report = tools::SeedSampleHistory(server_, clock_, kToday);
    ASSERT_TRUE(report.seeded);
    EXPECT_GT(report.tests_taken, 20);
    // Listening starts only once the history is in place.
    ASSERT_TRUE(server_.Open());
  }

  // An HTTP/1.0 request ended by its blank line.
  std::string Ask(const std::string& query) { return Fetch("GET /?" + query + " HTTP/1.0\r\n\r\n"); }
  std::string AskAsAdmin(const std::string& action, const std::string& parameters = "") {
    // `admin_id_` is empty until a test logs in; parameters must start with "&".
    return Ask("action=" + action + "&sessionid=" + admin_id_ + parameters);
  }

  // Fetches the graph, checks its reply and keeps the picture for a person.
  plat::RgbImage Graph(const std::string& action) {
    const Reply reply = Split(AskAsAdmin(action));
    EXPECT_NE(reply.headers.find("Content-Type: image/jpeg\r\n"), std::string::npos) << action;
    // The declared length must equal the body actually received.
    EXPECT_NE(reply.headers.find("Content-Length: " + std::to_string(reply.body.size()) + "\r\n"), std::string::npos)
        << action;
    std::filesystem::create_directories(VARNEL_GRAPHS_DIR);
    // Written before decoding, so a broken picture is still left for a person to look at.
    std::ofstream(VARNEL_GRAPHS_DIR "/" + action + ".jpg", std::ios::binary) << reply.body;
    const plat::testing::DecodedJpeg decoded = plat::testing::DecodeJpeg(reply.body);
    EXPECT_TRUE(decoded.ok) << action;
    EXPECT_EQ(decoded.image.width, 250);
    EXPECT_EQ(decoded.image.height, 155);
    return decoded.image;
  }

  static constexpr plat::LocalTime kToday{2025, 3, 14, 12, 0, 0, 0, 5};
  plat::testing::ScopedEnv config_home_;
  plat::testing::ScopedEnv data_home_;
  plat::ManualClock clock_;
  plat::ScopedProcessClock clock_scope_{clock_};
  std::string admin_id_;
};

// The history stays with the statistics; a learner who logs in meets a test
// with nothing answered yet, numbered after the seeded ones, and every test
// taken counts.
TEST_F(SampleStats, SeededLearnersStartAFreshTestThatCounts) {
  // The login reply carries the new admin session as an attribute.
  admin_id_ = AttributeOf(Split(Ask("action=adminlogin&username=qorbe&password=qorbe")).body, "sessionid");
  // The overview reads the answers again; sam is the first learner.
  const auto tests_of_sam = [this] {
    // Its reply is discarded; it is asked first so that the employee page reflects the latest
    // answers.
    AskAsAdmin("adminstatsindex", "&group=-1&module=-1");
    const std::string sam = Split(AskAsAdmin("adminstatsemployee", "&module=0&employee=0")).body;
    // Users are CR-separated, so the first eleven characters are the first name and its CR.
    EXPECT_EQ(content::PercentDecode(AttributeOf(sam, "Users")).substr(0, 11), "Sam Rigger\r") << sam;
    return std::stoi(AttributeOf(sam, "TestFrequency"));
  };
  const int seeded = tests_of_sam();
  const std::string login = Split(Ask("action=login&username=sam&password=bowline")).body;
  const std::string session = "&sessionid=" + AttributeOf(login, "sessionid") + "&subject=1";
  std::vector<std::string> ids;
  // A fresh draw and then a redraw; each must give a new test.
  for (const char* draw : {"genquestions", "regenquestions"}) {
    const std::string test = Split(Ask(std::string("action=") + draw + session)).body;
    EXPECT_EQ(AttributeOf(test, "generated"), "1");
    ids.push_back(AttributeOf(test, "testid"));
    for (const char* qindex : {"1", "2", "3"}) {
      EXPECT_EQ(AttributeOf(Split(Ask("action=getquestion" + session + "&qindex=" + qindex)).body, "Answered"), "0");
      Ask("action=putanswer" + session + "&qindex=" + qindex + "&answer=1&testid=" + ids.back());
    }
  }
  // The first new id comes after the seeded tests.
  EXPECT_GE(std::stoi(ids[0]), seeded) << ids[0];
  EXPECT_EQ(std::stoi(ids[1]), std::stoi(ids[0]) + 1);
  // Both new tests count, even though they were taken after seeding.
  EXPECT_EQ(tests_of_sam(), seeded + 2);
}

TEST_F(SampleStats, PagesDownloadsAndGraphsOverASocket) {
  // An unknown session is refused.
  EXPECT_EQ(Split(Ask("action=adminstatsgetindexgraph&sessionid=x")).body,
            "<movie errortext=\"You are not logged in.\" />");
  admin_id_ = AttributeOf(Split(Ask("action=adminlogin&username=qorbe&password=qorbe")).body, "sessionid");
  ASSERT_FALSE(admin_id_.empty());
  // A real session is refused too until a stats page with figures has been fetched; the modules
  // graph after the page for nobody below is refused the same way.
  EXPECT_EQ(Split(AskAsAdmin("adminstatsgetindexgraph")).body, "<movie errortext=\"You are not logged in.\" />");

  const std::string overview = Split(AskAsAdmin("adminstatsindex", "&group=-1&module=-1")).body;
  // Title and index pairs, CR-separated, with "*" and -1 standing for all.
  EXPECT_EQ(content::PercentDecode(AttributeOf(overview, "Modules")), "*\r-1\rThe three knots\r0\rRope words\r1");
  EXPECT_EQ(content::PercentDecode(AttributeOf(overview, "Groups")), "*\r-1\rDeck crew\r0\rShore crew\r1");
  // kToday written as month/day/year.
  EXPECT_EQ(content::PercentDecode(AttributeOf(overview, "LastUpdated")), "3/14/2025");
  EXPECT_NE(AttributeOf(overview, "HighestScore"), "?");
  EXPECT_NE(content::PercentDecode(AttributeOf(overview, "MostImprovedName")), "?");
  const std::string employee = Split(AskAsAdmin("adminstatsemployee", "&module=0&employee=0")).body;
  EXPECT_NE(AttributeOf(employee, "TestFrequency"), "0");
  // Every titled subject has questions and was taken, so the lowest score is one of them.
  const std::string modules = Split(AskAsAdmin("adminstatsmodules", "&module=-1&employee=0")).body;
  EXPECT_NE(AttributeOf(modules, "LowestScore"), "0");
  EXPECT_NE(AttributeOf(modules, "LowestModule"), "<none>");
  // "%3F" is a percent-encoded "?", the holder used when there is none.
  EXPECT_NE(AttributeOf(modules, "LowestModule"), "%3F");

  const char* downloads[][2] = {{"adminstatsgroupcsv", "GroupStats.csv"},
                                {"adminstatsemployeecsv", "EmployeeStats.csv"},
                                {"adminstatsmodulescsv", "AllModulesStats.csv"}};
  for (const auto& [action, file_name] : downloads) {
    const Reply reply = Split(AskAsAdmin(action));
    EXPECT_NE(reply.headers.find("Content-Type: text/csv\r\nContent-Disposition: attachment;filename=" +
                                 std::string(file_name) + "\r\n"),
              std::string::npos);
    EXPECT_NE(reply.headers.find("Content-Length: " + std::to_string(reply.body.size()) + "\r\n"), std::string::npos);
    // rfind at position 0 tests whether the body starts with this.
    EXPECT_EQ(reply.body.rfind("Kelmo Statistics,", 0), 0u) << action;
  }
  const std::string row = Split(AskAsAdmin("adminstatsemployeecsv")).body;
  EXPECT_NE(row.find("\r\nSam Rigger,"), std::string::npos) << row;

  // Out of range and hostile parameters: nobody, and echoes kept inside their attributes.
  const std::string nobody = Split(AskAsAdmin("adminstatsmodules", "&group=%22%3E&module=-1&employee=-7")).body;
  EXPECT_EQ(AttributeOf(nobody, "HighestScore"), "?");
  // The echo comes back HTML-escaped, so it cannot close its attribute.
  EXPECT_EQ(AttributeOf(nobody, "CurrentGroup"), "&quot;&gt;");
  EXPECT_EQ(Split(AskAsAdmin("adminstatsgetmodulesgraph")).body, "<movie errortext=\"You are not logged in.\" />");
  // The reply is discarded; fetching a page for a real employee lets the modules graph below be
  // drawn.
  Split(AskAsAdmin("adminstatsmodules", "&module=-1&employee=0"));

  for (const char* action : {"adminstatsgetindexgraph", "adminstatsgetemployeegraph", "adminstatsgetmodulesgraph",
                             "adminstatsgetemployeegraph2"}) {
    SCOPED_TRACE(action);
    const plat::RgbImage image = Graph(action);
    // Graph already recorded the wrong size; At would read outside the pixels.
    if (image.width != 250 || image.height != 155) continue;
    const plat::Color corner = image.At(2, 2);
    // Near white: the channel sum must exceed 735.
    EXPECT_GT(corner.red + corner.green + corner.blue, 3 * 245);
    // Blue labels: the axis title under the plot and the one turned up the left side.
    EXPECT_TRUE(AnyPixel(image, 90, 140, 160, 155, IsLabelBlue));
    EXPECT_TRUE(AnyPixel(image, 0, 20, 12, 120, IsLabelBlue));
    // The plot's gradient, light blue-grey at the left to light grey at the right.
    const plat::Color left = MedianOfColumn(image, 36, 2, 110);
    const plat::Color right = MedianOfColumn(image, 226, 2, 110);
    EXPECT_GT(left.blue, left.red + 10);
    EXPECT_NEAR(right.red, 240, 8);
    EXPECT_NEAR(right.blue, 240, 8);
    // Only this graph has the percentile curve.
    if (std::string(action) != "adminstatsgetemployeegraph2") continue;
    // Under the percentile curve: red at the left giving way to green.
    double red_x = 0, green_x = 0;
    int reds = 0, greens = 0;
    for (int y = 0; y < 120; ++y)
      for (int x = 33; x < 230; ++x) {
        const plat::Color c = image.At(x, y);
        if (!IsCurveColour(c)) continue;
        // The 40 margin leaves out shades in between, which count as neither red nor green.
        if (c.red > c.green + 40) {
          red_x += x;
          ++reds;
        }
        if (c.green > c.red + 40) {
          green_x += x;
          ++greens;
        }
      }
    // More than ten pixels of each colour, which also keeps the divisions below away from zero.
    ASSERT_GT(reds, 10);
    ASSERT_GT(greens, 10);
    // The red pixels' mean x must lie left of the green pixels' mean x.
    EXPECT_LT(red_x / reds, green_x / greens);
  }
}

}  // namespace
}  // namespace server
