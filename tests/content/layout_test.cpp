// The content rooms and who may include whom: each room sees the rooms below
// it and never one above, nor anything of the server, the window or the
// library; and what the player keeps of its learners is named in one room.
#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "tests/support/source_tree.h"

namespace content {
namespace {

const std::vector<plat::testing::Room>& Rooms() {
  static const std::vector<plat::testing::Room> rooms = {
      {"content/text", {}},
      {"content/package", {"content/text/"}},
      {"content/project", {"content/text/", "content/package/"}},
      {"content/learners", {"content/text/", "content/package/", "content/project/"}},
  };
  return rooms;
}

TEST(ContentLayout, EveryFileIsInARoomAndIncludesOnlyTheRoomsBelowIt) {
  const std::string root = plat::testing::SourceRoot();
  ASSERT_FALSE(root.empty()) << "VARNEL_SOURCE_DIR must name the source tree";
  std::vector<std::string> files;
  plat::testing::CollectSources(root, "content", {}, files);
  ASSERT_GT(files.size(), 50u);
  plat::testing::ExpectRoomsKeepTheirIncludes(root, files, Rooms(), {"platform/"});
}

// A learner folder's name and place, and the names of the files kept for
// the learners, are the learner room's: everything else asks it.
TEST(ContentLayout, OnlyTheLearnerRoomNamesTheLearnersFilesAndFolders) {
  const std::string root = plat::testing::SourceRoot();
  ASSERT_FALSE(root.empty());
  std::vector<std::string> files;
  for (const char* folder : {"content", "server", "app", "tools"})
    plat::testing::CollectSources(root, folder, {"content/learners"}, files);
  ASSERT_GT(files.size(), 100u);
  const std::regex naming(R"(\bMakeSafeName\b|content/learners/folder_name\.h|)"
                          R"("[^"]*(\bSessions["/\\]|lastsession\.session|answers\.xml|\.users\.csv|\.groups\.csv|)"
                          R"(\.tables-change))");
  for (const std::string& file : files) {
    for (const std::string& line : plat::testing::CodeLines(root + file))
      EXPECT_FALSE(std::regex_search(line, naming)) << file << ": " << line;
  }
}

// The learner room's tests lie in its mirror, tests/content/learners/, and
// test its files' interfaces: every header of it has a test there; the
// server's and the player's tests use it end to end.
TEST(ContentLayout, EveryLearnerHeaderHasATestInTheMirror) {
  const std::string root = plat::testing::SourceRoot();
  ASSERT_FALSE(root.empty());
  std::vector<std::string> sources;
  std::vector<std::string> tests;
  plat::testing::CollectSources(root, "content/learners", {}, sources);
  plat::testing::CollectSources(root, "tests/content/learners", {}, tests);
  std::set<std::string> tested;
  for (const std::string& test : tests)
    for (const std::string& header : plat::testing::QuotedIncludes(root + test)) tested.insert(header);
  size_t headers = 0;
  for (const std::string& file : sources) {
    if (!file.ends_with(".h")) continue;
    ++headers;
    EXPECT_TRUE(tested.contains(file)) << file << " has no test in tests/content/learners/";
  }
  EXPECT_GT(headers, 10u);
}

}  // namespace
}  // namespace content
