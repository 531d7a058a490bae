// The server's rooms: each includes only the rooms below it (content/ and
// platform/ lie below them all), and only the root sees the quiz session:
// the services that hold the handlers are built with what they use.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/source_tree.h"

namespace server {
namespace {

TEST(ServerLayout, OnlyTheRootIncludesTheQuizSession) {
  const std::string root = plat::testing::SourceRoot();
  ASSERT_FALSE(root.empty()) << "VARNEL_SOURCE_DIR must name the source tree";
  std::vector<std::string> files;
  plat::testing::CollectSources(root, "server", {}, files);
  for (const std::string& file : files) {
    if (file.find('/', 7) == std::string::npos) continue;  // the root itself
    for (const std::string& line : plat::testing::CodeLines(root + file))
      EXPECT_EQ(line.find("server/quiz_session.h"), std::string::npos) << file;
  }
}

TEST(ServerLayout, EachRoomIncludesOnlyTheRoomsBelowIt) {
  const std::string root = plat::testing::SourceRoot();
  ASSERT_FALSE(root.empty());
  // The server's rooms each may include besides their own, content/ and platform/.
  const std::vector<plat::testing::Room> rooms = {
      {"server/http", {}},
      {"server/road", {}},
      {"server/sessions", {}},
      {"server/quiz", {"server/sessions/"}},
      {"server/stats", {"server/quiz/", "server/sessions/"}},
      {"server/services", {"server/http/", "server/road/", "server/sessions/", "server/quiz/", "server/stats/"}},
  };
  for (const plat::testing::Room& room : rooms) {
    std::vector<std::string> files;
    plat::testing::CollectSources(root, room.folder, {}, files);
    ASSERT_FALSE(files.empty()) << room.folder;
    plat::testing::ExpectRoomsKeepTheirIncludes(root, files, rooms, {"content/", "platform/"});
  }
}

}  // namespace
}  // namespace server
