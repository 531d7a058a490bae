#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "content/package/xor_file_stream.h"
#include "platform/files/files.h"
#include "tests/support/test_folder.h"

namespace tools {
namespace {

class VrnPackTest : public ::testing::Test {
 protected:

  void Put(const std::string& relative, const std::string& bytes) {
    plat::CreateFolders(plat::FolderPart(root_ + "/course/" + relative));
    std::ofstream(root_ + "/course/" + relative, std::ios::binary) << bytes;
  }
  // The tool's exit status; what it said on standard error is in err_.
  int Pack(const std::string& args) { return Run(VRN_PACK_PATH, args); }
  int Run(const std::string& program, const std::string& args) {
    const std::string command = program + " " + args + " >/dev/null 2>" + root_ + "/err.txt";
    const int status = std::system(command.c_str());
    err_ = plat::ReadWholeFile(root_ + "/err.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  plat::testing::TestFolder folder_;
  const std::string root_ = folder_.path();
  std::string err_;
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

// Packed all the same, but said: names no browser's request reaches (a
// blank or an accent in UTF-8 is reached, percent-encoded), and an id the
// player cannot use.
TEST_F(VrnPackTest, SaysWhatThePlayerCannotUseAndPacksIt) {
  Put("big movie.flv", "movie");
  Put("caf\xC3\xA9.html", "utf-8");
  Put("caf\xE9.html", "code page");
  Put("projectid.txt", "x/y\n");
  const std::string output = root_ + "/course.vrn";
  ASSERT_EQ(Pack(root_ + "/course " + output), 0);
  const std::string course = root_ + "/course/";
  EXPECT_EQ(err_, "vrn-pack: no request can reach " + course +
                      "caf\xE9.html: its name is not UTF-8, and browsers ask for names in UTF-8\n"
                      "vrn-pack: " + root_ + "/course: its projectid.txt holds \"x/y\", which cannot name a folder: "
                      "the player cannot use it as the project id, and keeps the package's learner data in a folder "
                      "named after the package file\n");
  content::TXORFileStream package(output, content::TXORFileStream::kRead, content::kPackageKey);
  for (const char* name : {"big movie.flv", "caf\xC3\xA9.html", "caf\xE9.html", "projectid.txt"})
    EXPECT_TRUE(package.FileExists(name)) << name;
}

// Where the package cannot go, and a package cut short, are named in words
// a user acts on, by the packer and by the tool that opens a package.
TEST_F(VrnPackTest, AMissingOutputFolderAndADamagedPackageAreNamedInWords) {
  Put("index.html", "<html/>");
  const std::string missing = root_ + "/missing/deeper";
  EXPECT_EQ(Pack(root_ + "/course " + missing + "/out.vrn"), 1);
  EXPECT_EQ(err_, "vrn-pack: cannot write " + missing + "/out.vrn: the folder " + missing +
                      " does not exist; make it first, or name a folder that exists\n");
  EXPECT_EQ(Pack(root_ + "/course " + root_ + "/course/index.html/out.vrn"), 1);
  EXPECT_EQ(err_, "vrn-pack: cannot write " + root_ + "/course/index.html/out.vrn: " + root_ +
                      "/course/index.html is a file, not a folder\n");
  EXPECT_EQ(Pack(root_ + "/course " + root_), 1);
  EXPECT_EQ(err_, "vrn-pack: cannot write " + root_ + ": it is a folder; name the package file to write in it\n");

  const std::string package = root_ + "/course.vrn";
  ASSERT_EQ(Pack(root_ + "/course " + package), 0);
  const std::string bytes = plat::ReadWholeFile(package);
  plat::WriteFileAtomic(package, bytes.substr(0, bytes.size() - 5));
  EXPECT_EQ(Run(VRN_SEED_HISTORY_PATH, package), 1);
  EXPECT_EQ(err_, "vrn-seed-history: cannot open " + package +
                      ": the package is damaged or incomplete: copying it again may help\n");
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
