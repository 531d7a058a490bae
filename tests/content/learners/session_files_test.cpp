// Where session files lie: the state file of skip-start-page content, named
// by its project id; what makes a file a stored session.
#include "content/learners/session_files.h"

#include <gtest/gtest.h>

#include "content/text/file_helpers.h"
#include "platform/files/files.h"
#include "tests/content/package/package_test_support.h"

namespace content {
namespace {

class SessionFiles : public package_test::ContentFolderTest {};

TEST_F(SessionFiles, StatePathFromTheProjectIdInFolderAndPackage) {
  const std::string content = tmp_.path() + "/course/";
  plat::WriteFileAtomic(content + "projectid.txt", std::string("abc\0junk", 8));
  const std::string expected = tmp_.path() + "/data/Kelmo Player/abc - lastsession.state";
  EXPECT_EQ(GetLastSessionStatePath(content), expected);
  EXPECT_TRUE(plat::FolderExists(tmp_.path() + "/data/Kelmo Player"));
  // A file in the content folder stands for its folder.
  plat::WriteFileAtomic(content + "index.html", "x");
  EXPECT_EQ(GetLastSessionStatePath(content + "index.html"), expected);

  const std::string package = tmp_.path() + "/course.vrn";
  MakePackage(package, {{"ProjectID.txt", "pkg"}});
  EXPECT_EQ(GetLastSessionStatePath(package), tmp_.path() + "/data/Kelmo Player/pkg - lastsession.state");
}

TEST_F(SessionFiles, NoUsableIdGivesNoStatePath) {
  const std::string content = tmp_.path() + "/course/";
  plat::CreateFolders(content);
  EXPECT_EQ(GetLastSessionStatePath(content), "");
  for (const std::string id : {"", ".", "..", "../x", "a\\b", "a\nb"}) {
    plat::WriteFileAtomic(content + "projectid.txt", id);
    EXPECT_EQ(GetLastSessionStatePath(content), "") << id;
  }
  const std::string package = tmp_.path() + "/noid.vrn";
  MakePackage(package, {{"index.html", "x"}});
  EXPECT_EQ(GetLastSessionStatePath(package), "");
}

TEST(SessionState, NeedsTheWholeMagic) {
  plat::testing::TestFolder folder;
  const std::string path = folder.path() + "/state";
  WriteStringToFile(path, "7Y(");
  EXPECT_FALSE(IsSessionState(path));
  WriteStringToFile(path, "7Y(g");
  EXPECT_TRUE(IsSessionState(path));
  WriteStringToFile(path, "7Y(G and more");
  EXPECT_FALSE(IsSessionState(path));
  EXPECT_FALSE(IsSessionState(folder.path() + "/missing"));
}

}  // namespace
}  // namespace content
