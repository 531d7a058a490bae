#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "content/package/xor_file_stream.h"
#include "platform/files.h"
#include "tests/support/test_folder.h"

namespace tools {
namespace {

class VrnPackTest : public ::testing::Test {
 protected:

  void Put(const std::string& relative, const std::string& bytes) {
    plat::CreateFolders(plat::FolderPart(root_ + "/course/" + relative));
    std::ofstream(root_ + "/course/" + relative, std::ios::binary) << bytes;
  }
  // The tool's exit status.
  int Pack(const std::string& args) {
    const std::string command = std::string(VRN_PACK_PATH) + " " + args + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  plat::testing::TestFolder folder_;
  const std::string root_ = folder_.path();
};

TEST_F(VrnPackTest, PacksEveryFileUnderItsName) {
  Put("index.html", "<html/>");
  Put("images/Logo.JPG", std::string("\xff\xd8\0\x01", 4));
  Put("data/questions/q1.xml", "<q/>");
  const std::string output = root_ + "/course.vrn";
  ASSERT_EQ(Pack(root_ + "/course " + output), 0);
  content::TXORFileStream package(output, content::TXORFileStream::kRead, content::kPackageKey);
  EXPECT_EQ(package.ReadToString("index.html"), "<html/>");
  std::string logo;
  ASSERT_TRUE(package.ReadToStream("logo.jpg", logo));
  EXPECT_EQ(logo, std::string("\xff\xd8\0\x01", 4));
  EXPECT_EQ(package.ReadToString("Q1.XML"), "<q/>");

  // Packing again into the folder itself leaves the earlier output out.
  ASSERT_EQ(Pack(root_ + "/course " + root_ + "/course/self.vrn"), 0);
  ASSERT_EQ(Pack(root_ + "/course " + root_ + "/course/self.vrn"), 0);
  content::TXORFileStream self(root_ + "/course/self.vrn", content::TXORFileStream::kRead, content::kPackageKey);
  EXPECT_FALSE(self.FileExists("self.vrn"));
  EXPECT_TRUE(self.FileExists("index.html"));
}

TEST_F(VrnPackTest, RefusesWhatItCannotPackFaithfully) {
  Put("a/page.html", "one");
  Put("b/PAGE.html", "two");  // both would be found as "page.html"
  EXPECT_EQ(Pack(root_ + "/course " + root_ + "/out.vrn"), 1);
  EXPECT_FALSE(plat::PathExists(root_ + "/out.vrn"));
  EXPECT_EQ(Pack(root_ + "/missing " + root_ + "/out.vrn"), 1);
  EXPECT_FALSE(plat::PathExists(root_ + "/out.vrn"));
  EXPECT_EQ(Pack(root_ + "/course"), 2);
}

// A folder the player has played from holds its learners' records and the
// administrator's password: the package must carry neither, nor what links
// reach outside the folder, as the player serves none of it from the folder.
TEST_F(VrnPackTest, LeavesOutWhatThePlayerWouldNotServeFromTheFolder) {
  Put("index.html", "<html/>");
  Put("all.users.csv", "ann;reef;;;Ann\r\n");
  Put("Sessions/ann/answers.xml", "<Dataset/>");
  Put("Sessions/ann/lastsession.session", "session");
  Put("admin.sysdata", "[system]\r\npassword=secret\r\n");
  Put("TimeStamp.txt", "1");
  Put("all.tables-change", "change");
  std::ofstream(root_ + "/outside.html") << "outside";
  std::filesystem::create_symlink(root_ + "/outside.html", root_ + "/course/away.html");
  std::filesystem::create_symlink("Sessions/ann/answers.xml", root_ + "/course/notes.xml");
  std::filesystem::create_symlink("index.html", root_ + "/course/home.html");
  const std::string output = root_ + "/course.vrn";
  ASSERT_EQ(Pack(root_ + "/course " + output), 0);
  content::TXORFileStream package(output, content::TXORFileStream::kRead, content::kPackageKey);
  // The content's own files, its starting users table and links inside it stay.
  EXPECT_EQ(package.ReadToString("index.html"), "<html/>");
  EXPECT_EQ(package.ReadToString("home.html"), "<html/>");
  EXPECT_TRUE(package.FileExists("all.users.csv"));
  for (const char* left_out : {"answers.xml", "lastsession.session", "admin.sysdata", "TimeStamp.txt",
                               "all.tables-change", "away.html", "notes.xml"})
    EXPECT_FALSE(package.FileExists(left_out)) << left_out;
}

}  // namespace
}  // namespace tools
