// The player as a process on its data folder: full, read-only or damaged
// disks, copied and changed packages, a second player, and the restart after,
// checked by what the files hold, what a new login shows and what standard
// error said.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/learners/tables_change.h"
#include "content/text/percent_codec.h"
#include "platform/files/files.h"
#include "tests/app/player_process.h"
#include "tests/server/learner_test_support.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_folder.h"

namespace app {
namespace {

// 2006-03-15 09:05 UTC and a year later: two copies of one package; and
// the time of another build.
constexpr int64_t kFirstCopy = 1142413500;
constexpr int64_t kSecondCopy = 1173949500;
constexpr int64_t kOtherBuild = 1205485500;

const std::map<std::string, std::string> kCourse = server::WithPrintTemplates(
    {{"index.html", "<html>start</html>"},
     {"projectid.txt", "knots"},
     {"projecttitle.txt", "Knots"},
     {"all.users.csv", "ann;reef;;;Ann\r\nbob;hitch;;;Bob\r\n"},
     {"project.ini", "[Subject_1]\nMaxQuestions=1\n"},
     {"PresentationsIndex_questions_1.csv", server::IndexOf({server::Question("Reef?", {"Yes", "No"}, {10, 0})})}});

void SetModified(const std::string& path, int64_t utc_seconds) {
  const timespec times[2] = {{static_cast<time_t>(utc_seconds), 0}, {static_cast<time_t>(utc_seconds), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// The attribute's value in a reply; "" without it.
std::string Attribute(const std::string& reply, const std::string& name) {
  const size_t start = reply.find(name + "=\"");
  if (start == std::string::npos) return "";
  const size_t from = start + name.size() + 2;
  return reply.substr(from, reply.find('"', from) - from);
}

// Every path below root that contains part.
std::vector<std::string> Below(const std::string& root, const std::string& part) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.path().string().find(part) != std::string::npos) found.push_back(entry.path().string());
  return found;
}

// The body of an HTTP reply.
std::string Body(const std::string& reply) {
  const size_t start = reply.find("\r\n\r\n");
  return start == std::string::npos ? reply : reply.substr(start + 4);
}

// The answers records in an answers file's text.
size_t RecordsIn(const std::string& answers) {
  size_t count = 0;
  for (size_t at = answers.find("<Record>"); at != std::string::npos; at = answers.find("<Record>", at + 1)) ++count;
  return count;
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

class DataFolder : public ::testing::Test {
 protected:
  std::map<std::string, std::string> Env() const {
    return {{"XDG_DATA_HOME", home_ + "data"}, {"XDG_CONFIG_HOME", home_ + "config"}, {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""}};
  }
  // Starts a player serving the content; the port, 0 when it printed none.
  uint16_t Start(const std::string& content) {
    player_ = std::make_unique<Player>(std::vector<std::string>{"--serve", content}, Env());
    return port_ = PortOfUrl(player_->FirstLine());
  }
  // Stops it as a user does; what it said on standard error.
  std::string Stop() {
    player_->Signal(SIGTERM);
    EXPECT_EQ(player_->Wait(), 0);
    std::string err = player_->Stderr();
    player_.reset();
    return err;
  }
  std::string Ask(const std::string& query) { return Get(port_, "/?" + query); }
  std::string Login(const std::string& user, const std::string& password) {
    return Attribute(Ask("action=login&username=" + user + "&password=" + password), "sessionid");
  }
  std::string AdminLogin(const std::string& password) {
    return Attribute(Ask("action=adminlogin&username=qorbe&password=" + password), "sessionid");
  }
  // Ann answers the one question of subject 1: her answers record and her
  // last session go to the data folder.
  void AnnAnswers() {
    const std::string session = Login("ann", "reef");
    ASSERT_FALSE(session.empty());
    EXPECT_NE(Ask("action=genquestions&sessionid=" + session + "&subject=1").find("generated=\"1\""),
              std::string::npos);
    EXPECT_NE(Ask("action=putanswer&sessionid=" + session + "&subject=1&qindex=1&answer=1").find("generated=\"1\""),
              std::string::npos);
  }
  void ChangeAdminPassword(const std::string& to) {
    const std::string admin = AdminLogin("qorbe");
    ASSERT_FALSE(admin.empty());
    Ask("action=adminchangepass&sessionid=" + admin + "&currentpassword=qorbe&newpassword=" + to);
  }
  void MakePackage(const std::string& path, std::map<std::string, std::string> entries, int64_t modified) {
    plat::CreateFolders(plat::FolderPart(path));
    server::PutPackage(path, entries);
    SetModified(path, modified);
  }

  plat::testing::TestFolder folder_;
  const std::string home_ = folder_.path() + "/home/";
  std::unique_ptr<Player> player_;
  uint16_t port_ = 0;
};

// A first start on a full disk writes no time stamp; the learner data written
// once there is room again stays at the next start, and on the disk turned
// read-only after.
TEST_F(DataFolder, AFullDiskAtTheFirstStartLosesNothingLater) {
  plat::testing::SmallDisk disk(512);
  if (!disk.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
  const std::string package = disk.path() + "/course.vrn";
  const std::string data = disk.path() + "/knots/";
  MakePackage(package, kCourse, kFirstCopy);
  disk.Fill();
  ASSERT_NE(Start(package), 0);
  disk.Unfill();
  AnnAnswers();
  ChangeAdminPassword("secret");
  std::string err = Stop();
  EXPECT_NE(err.find("Cannot write the time stamp " + data), std::string::npos) << err;
  EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
  ASSERT_FALSE(plat::FileExists(data + "TimeStamp.txt"));
  ASSERT_TRUE(plat::FileExists(data + "Sessions/ann/answers.xml"));

  ASSERT_NE(Start(package), 0);
  EXPECT_FALSE(AdminLogin("secret").empty());
  err = Stop();
  EXPECT_EQ(err, "Varnel Player - Knots\nNo session to store.\n");
  EXPECT_TRUE(plat::FileExists(data + "Sessions/ann/answers.xml"));
  EXPECT_EQ(plat::ReadWholeFile(data + "TimeStamp.txt"), "5-9-15-3-2006");

  // Other content on the same disk, whose data folder was never made.
  std::map<std::string, std::string> other = kCourse;
  other["projectid.txt"] = "hitches";
  MakePackage(disk.path() + "/hitches.vrn", other, kOtherBuild);
  ASSERT_TRUE(disk.SetReadOnly(true));
  ASSERT_NE(Start(disk.path() + "/hitches.vrn"), 0);
  AnnAnswers();
  err = Stop();
  // Said once, at the start, whatever is tried later.
  const std::string said = "The data folder " + disk.path() + "/hitches/ cannot be written (Read-only file system)";
  EXPECT_TRUE(err.starts_with(said)) << err;
  EXPECT_EQ(err.find(said, 1), std::string::npos) << err;
  EXPECT_FALSE(plat::PathExists(disk.path() + "/hitches"));

  ASSERT_NE(Start(package), 0);
  EXPECT_NE(Get(port_, "/").find("<html>start</html>"), std::string::npos);
  EXPECT_FALSE(AdminLogin("secret").empty());
  // Said once, at the start; the time stamp that cannot be written adds nothing.
  EXPECT_EQ(Stop(), "The data folder " + data + " cannot be written (Read-only file system): the content is "
                    "served, but no result, session or change made here is stored.\nVarnel Player - Knots\nNo "
                    "session to store.\n");
  EXPECT_TRUE(plat::FileExists(data + "Sessions/ann/answers.xml"));
  EXPECT_TRUE(Below(disk.path(), ".earlier-content.").empty());
  ASSERT_TRUE(disk.SetReadOnly(false));
}

// A plain copy gives the package a new time; its learners keep their data.
// Other content moves it aside, says where, and starts afresh. A former
// user's folder goes aside too, but never on a users table read in part.
TEST_F(DataFolder, ACopiedPackageKeepsItsLearnersAndOtherContentSetsThemAside) {
  const std::string package = folder_.path() + "/cd/course.vrn";
  const std::string data = folder_.path() + "/cd/knots/";
  MakePackage(package, kCourse, kFirstCopy);
  ASSERT_NE(Start(package), 0);
  AnnAnswers();
  ChangeAdminPassword("secret");
  // Ann's second login ends her first session: Bob's is the oldest still open.
  ASSERT_FALSE(Login("bob", "hitch").empty());
  ASSERT_FALSE(Login("ann", "reef").empty());
  EXPECT_EQ(Stop(), "Varnel Player - Knots\nSession stored for bob.\n");

  const std::string copy = plat::ReadWholeFile(package);
  plat::WriteFileAtomic(package, copy);
  SetModified(package, kSecondCopy);
  ASSERT_NE(Start(package), 0);
  EXPECT_FALSE(AdminLogin("secret").empty());
  EXPECT_EQ(Stop(), "Varnel Player - Knots\nNo session to store.\n");
  EXPECT_TRUE(plat::FileExists(data + "Sessions/ann/answers.xml"));

  // The users table read whole names no "cara": her folder goes aside.
  server::PutFile(data + "Sessions/cara/answers.xml", "<answers/>");
  server::PutFile(data + "all.users.csv", "ann;reef;;;Ann\r\n");
  ASSERT_NE(Start(package), 0);
  std::string err = Stop();
  std::vector<std::string> cara = Below(data + "Sessions", "cara.former-user.");
  ASSERT_EQ(cara.size(), 2u);  // the folder and its file
  std::sort(cara.begin(), cara.end());
  EXPECT_EQ(plat::ReadWholeFile(cara[1]), "<answers/>");
  EXPECT_NE(err.find("The session folder " + data + "Sessions/cara/ belongs to no user in the users table: it was "
                     "moved aside to " + cara[0] + "/."),
            std::string::npos)
      << err;
  // A damaged table (a NUL where a record was) tells nothing of who is gone.
  server::PutFile(data + "Sessions/dan/answers.xml", "<answers/>");
  server::PutFile(data + "all.users.csv", std::string("ann;reef;;;Ann\r\n\0\0\0\r\n", 21));
  ASSERT_NE(Start(package), 0);
  err = Stop();
  EXPECT_TRUE(plat::FileExists(data + "Sessions/dan/answers.xml"));
  EXPECT_EQ(err.find("Sessions/dan"), std::string::npos) << err;
  ::unlink((data + "all.users.csv").c_str());

  std::map<std::string, std::string> changed = kCourse;
  changed["index.html"] = "<html>another course</html>";
  MakePackage(package, changed, kOtherBuild);
  ASSERT_NE(Start(package), 0);
  EXPECT_TRUE(AdminLogin("secret").empty());
  EXPECT_FALSE(AdminLogin("qorbe").empty());
  err = Stop();
  const std::vector<std::string> aside = Below(folder_.path() + "/cd", "knots.earlier-content.");
  ASSERT_FALSE(aside.empty());
  const std::string moved = *std::min_element(aside.begin(), aside.end());
  EXPECT_NE(err.find("The learner data in " + data + " belongs to other content: it was moved aside to " + moved +
                     "/, and this content starts with a new data folder."),
            std::string::npos)
      << err;
  EXPECT_TRUE(plat::FileExists(moved + "/Sessions/ann/answers.xml"));
  EXPECT_TRUE(plat::FileExists(moved + "/admin.sysdata"));
  EXPECT_FALSE(plat::PathExists(data + "Sessions"));
}

// Login names that give one folder name, or one longer than the disk takes:
// said at the start, and none but the first of them logs in, so that no
// learner finds another's records; the administrator's page refuses such
// names and says why.
TEST_F(DataFolder, LearnersWhoseNamesGiveOneFolderAreKeptApart) {
  const std::string content = folder_.path() + "/course/";
  const std::string long_name(300, 'x');
  for (const auto& [name, bytes] : kCourse) server::PutFile(content + name, bytes);
  server::PutFile(content + "all.users.csv", "ann;reef;;;Ann\r\nAnn;knot;;;Ann Two\r\nM\xFCller;m1;;;M\r\n"
                                             "M\xF6ller;m2;;;Mo\r\n" + long_name + ";l;;;Long\r\n");
  const std::string said =
      "In the users table, the login names \"ann\" and \"Ann\" give one folder of learner records (" + content +
      "Sessions/ann/): \"Ann\" cannot log in until one of them is renamed.\nIn the users table, the login names "
      "\"M\xFCller\" and \"M\xF6ller\" give one folder of learner records (" + content +
      "Sessions/m_ller/): \"M\xF6ller\" cannot log in until one of them is renamed.\nIn the users table, the "
      "login name \"" + long_name + "\" is too long for a folder of learner records (300 bytes, at most 255): it "
      "cannot log in until it is shortened.\n";
  const std::string shared = "errortext=\"This login name gives the same folder of records as another learner's: ask "
                             "the administrator to rename one of them.\"";
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start);
    ASSERT_NE(Start(content), 0);
    AnnAnswers();
    EXPECT_NE(Ask("action=login&username=Ann&password=knot").find(shared), std::string::npos);
    EXPECT_NE(Ask("action=login&username=M%C3%B6ller&password=m2").find(shared), std::string::npos);
    EXPECT_FALSE(Login("M%C3%BCller", "m1").empty());
    EXPECT_NE(Ask("action=login&username=" + long_name + "&password=l")
                  .find("errortext=\"This login name is too long to keep records for: ask the administrator to "
                        "shorten it.\""),
              std::string::npos);
    // A wrong password says nothing of the folder.
    EXPECT_NE(Ask("action=login&username=Ann&password=x").find("Invalid login name or password."), std::string::npos);
    EXPECT_TRUE(Stop().starts_with(said));
  }
  const std::string answers = plat::ReadWholeFile(content + "Sessions/ann/answers.xml");
  EXPECT_EQ(RecordsIn(answers), 2u);  // ann's alone

  ASSERT_NE(Start(content), 0);
  const std::string admin = AdminLogin("qorbe");
  const auto add = [&](const std::string& login) {
    return Ask("action=adminaddedituser&sessionid=" + admin + "&username=-1&loginname=" + login +
               "&password=pw&fullname=New");
  };
  EXPECT_NE(add("ANN").find("only in letter case or punctuation. Choose another."), std::string::npos);
  EXPECT_NE(add("a!b").find("<movie />"), std::string::npos);
  EXPECT_NE(add("a%253Fb").find("only in letter case or punctuation. Choose another."), std::string::npos);
  // "\xC5nna", then "\xC4nna": letters beyond a to z, which the folder names do not keep.
  EXPECT_NE(add("%25C3%2585nna").find("<movie />"), std::string::npos);
  EXPECT_NE(add("%25C3%2584nna")
                .find("errortext=\"Another user's login name, \xC5nna, gives the same folder "
                      "of learner records as this one (letters other than a to z all become '_' in folder names). "
                      "Choose another.\""),
            std::string::npos);
  EXPECT_NE(add(std::string(256, 'y')).find("errortext=\"A login name can be at most 255 bytes long, the longest "
                                            "folder name for its records. Choose a shorter one.\""),
            std::string::npos);
  EXPECT_NE(add(std::string(255, 'y')).find("<movie />"), std::string::npos);
  // Renamed, the second Ann logs in with records of her own.
  EXPECT_NE(Ask("action=adminaddedituser&sessionid=" + admin + "&username=1&loginname=annie&password=&fullname=A")
                .find("<movie />"),
            std::string::npos);
  EXPECT_FALSE(Login("annie", "knot").empty());
  // The longest name keeps records, which go aside when it is deleted.
  const std::string longest = Login(std::string(255, 'y'), "pw");
  EXPECT_NE(Ask("action=genquestions&sessionid=" + longest + "&subject=1").find("generated=\"1\""), std::string::npos);
  EXPECT_NE(Ask("action=putanswer&sessionid=" + longest + "&subject=1&qindex=1&answer=1").find("generated=\"1\""),
            std::string::npos);
  EXPECT_TRUE(plat::FileExists(content + "Sessions/" + std::string(255, 'y') + "/answers.xml"));
  EXPECT_NE(Ask("action=admindeleteuser&sessionid=" + admin + "&username=7").find("Users=\""), std::string::npos);
  EXPECT_EQ(Below(content + "Sessions", ".former-user.").size(), 3u);
  Stop();
  EXPECT_EQ(plat::ReadWholeFile(content + "Sessions/ann/answers.xml"), answers);
  EXPECT_FALSE(plat::PathExists(content + "Sessions/annie"));
  EXPECT_EQ(plat::ReadWholeFile(content + "all.users.csv"),
            "ann;reef;;;Ann\r\nannie;knot;;;A\r\nM\xFCller;m1;;;M\r\nM\xF6ller;m2;;;Mo\r\n" + long_name +
                ";l;;;Long\r\na!b;pw;;;New\r\n\xC5nna;pw;;;New\r\n");

  // Users of one login name share its folder; one renamed away leaves its
  // records there, in the statistics and their downloads too.
  server::PutFile(content + "all.users.csv", "ann;reef;;;Ann\r\nann;twin;;;Twin\r\n");
  ASSERT_NE(Start(content), 0);
  const std::string stats_admin = AdminLogin("qorbe");
  const auto employee_csv = [&](int index) {
    Ask("action=adminstatsemployee&sessionid=" + stats_admin + "&employee=" + std::to_string(index) + "&module=0");
    return Body(Ask("action=adminstatsemployeecsv&sessionid=" + stats_admin));
  };
  const std::string no_records = ",0,,0,,0,+0%,0,0,0,\"0,0,0,0\"";
  Ask("action=adminstatsindex&sessionid=" + stats_admin + "&group=-1&module=-1");
  EXPECT_EQ(employee_csv(1).find("Twin" + no_records), std::string::npos);
  EXPECT_NE(Ask("action=adminaddedituser&sessionid=" + stats_admin + "&username=1&loginname=bob&fullname=Bob")
                .find("<movie />"),
            std::string::npos);
  EXPECT_NE(employee_csv(1).find("Bob" + no_records), std::string::npos);
  Ask("action=adminstatsindex&sessionid=" + stats_admin + "&group=-1&module=-1");
  EXPECT_NE(employee_csv(1).find("Bob" + no_records), std::string::npos);
  EXPECT_EQ(employee_csv(0).find("Ann" + no_records), std::string::npos);
  Stop();
  EXPECT_EQ(plat::ReadWholeFile(content + "Sessions/ann/answers.xml"), answers);
}

// A learner renamed takes the records along, in the same change as the users
// table, and is refused where the new name's folder exists already; a learner
// deleted has the records moved aside at once, so that a new learner of the
// name starts with nothing; in both modes, and so after a restart.
TEST_F(DataFolder, ARenamedOrDeletedLearnerTakesTheRecordsAlong) {
  const std::string content = folder_.path() + "/course/";
  for (const auto& [name, bytes] : kCourse) server::PutFile(content + name, bytes);
  const std::string package = folder_.path() + "/cd/course.vrn";
  MakePackage(package, kCourse, kFirstCopy);
  for (const auto& [path, data] : {std::pair{content, content}, std::pair{package, folder_.path() + "/cd/knots/"}}) {
    SCOPED_TRACE(path);
    ASSERT_NE(Start(path), 0);
    AnnAnswers();
    const std::string ann = Login("ann", "reef");
    std::string admin = AdminLogin("qorbe");
    server::PutFile(data + "Sessions/cara/notes.txt", "cara's");
    EXPECT_NE(Ask("action=adminaddedituser&sessionid=" + admin + "&username=0&loginname=cara&fullname=Ann")
                  .find("errortext=\"A folder of learner records for this login name exists already (" + data +
                        "Sessions/cara/): the user was not renamed. Choose another login name.\""),
              std::string::npos);
    EXPECT_NE(Ask("action=adminaddedituser&sessionid=" + admin + "&username=0&loginname=anne&fullname=Ann")
                  .find("<movie />"),
              std::string::npos);
    EXPECT_FALSE(plat::PathExists(data + "Sessions/ann"));
    // A new learner of a former learner's name starts with nothing too.
    EXPECT_NE(Ask("action=adminaddedituser&sessionid=" + admin + "&username=-1&loginname=cara&password=c&fullname=C")
                  .find("<movie />"),
              std::string::npos);
    EXPECT_FALSE(plat::PathExists(data + "Sessions/cara"));
    EXPECT_EQ(Below(data + "Sessions", "cara.former-user.").size(), 2u);
    // Her session goes on under the new name.
    Ask("action=putanswer&sessionid=" + ann + "&subject=1&qindex=1&answer=2");
    EXPECT_FALSE(plat::PathExists(data + "Sessions/ann"));
    Stop();
    const std::string answers = plat::ReadWholeFile(data + "Sessions/anne/answers.xml");
    EXPECT_EQ(RecordsIn(answers), 2u);
    EXPECT_TRUE(plat::FileExists(data + "Sessions/anne/lastsession.session"));

    ASSERT_NE(Start(path), 0);
    // Her drawn test came along.
    const std::string anne = Login("anne", "reef");
    EXPECT_EQ(Ask("action=getquestion&sessionid=" + anne + "&subject=1&qindex=1").find("generated=\"0\""),
              std::string::npos);
    admin = AdminLogin("qorbe");
    EXPECT_NE(Ask("action=admindeleteuser&sessionid=" + admin + "&username=0").find("Users=\""), std::string::npos);
    const std::vector<std::string> aside = Below(data + "Sessions", "anne.former-user.");
    ASSERT_EQ(aside.size(), 3u);  // the folder and its two files
    const std::string moved = *std::min_element(aside.begin(), aside.end());
    EXPECT_EQ(plat::ReadWholeFile(moved + "/answers.xml"), answers);
    Ask("action=adminaddedituser&sessionid=" + admin + "&username=-1&loginname=anne&password=new&fullname=New");
    const std::string fresh = Login("anne", "new");
    EXPECT_NE(Ask("action=getquestion&sessionid=" + fresh + "&subject=1&qindex=1").find("generated=\"0\""),
              std::string::npos);
    // The deleted learner's session ended with her.
    EXPECT_NE(Ask("action=getquestion&sessionid=" + anne + "&subject=1&qindex=1").find("generated=\"0\""),
              std::string::npos);
    const std::string err = Stop();
    EXPECT_NE(err.find("The session folder " + data + "Sessions/anne/ belongs to no user in the users table: it was "
                       "moved aside to " + moved + "/."),
              std::string::npos)
        << err;
    EXPECT_FALSE(plat::FileExists(data + "Sessions/anne/answers.xml"));
    EXPECT_EQ(Below(data + "Sessions", "anne.former-user.").size(), 3u);
    std::filesystem::remove_all(data + "Sessions");
    std::filesystem::remove(data + "all.users.csv");
  }
}

// A rename or delete whose users table cannot be stored puts the learner's
// folder back; one a killed player left between the folder and the table is
// settled at the next start by the table it finds.
TEST_F(DataFolder, ALearnersFolderMovesWithTheUsersTableOrNotAtAll) {
  plat::testing::SmallDisk disk(512);
  if (!disk.ok()) GTEST_SKIP() << "no tmpfs can be mounted here";
  // The tables on a disk that fills up, the learners' folders elsewhere.
  const std::string content = disk.path() + "/course/";
  const std::string sessions = folder_.path() + "/sessions/";
  for (const auto& [name, bytes] : kCourse) server::PutFile(content + name, bytes);
  plat::CreateFolders(sessions);
  ASSERT_EQ(::symlink(sessions.c_str(), (content + "Sessions").c_str()), 0);
  ASSERT_NE(Start(content), 0);
  AnnAnswers();
  const std::string admin = AdminLogin("qorbe");
  disk.Fill();
  const std::string not_stored = "errortext=\"The change could not be stored: No space left on device.\"";
  EXPECT_NE(Ask("action=adminaddedituser&sessionid=" + admin + "&username=0&loginname=anne&fullname=Ann")
                .find(not_stored),
            std::string::npos);
  EXPECT_NE(Ask("action=admindeleteuser&sessionid=" + admin + "&username=0").find(not_stored), std::string::npos);
  disk.Unfill();
  std::string err = Stop();
  EXPECT_EQ(err.find("moved"), std::string::npos) << err;
  const auto all_below = [&] {
    std::vector<std::string> all = Below(sessions, "");
    std::sort(all.begin(), all.end());
    return all;
  };
  const std::vector<std::string> kept = {sessions + "ann", sessions + "ann/answers.xml",
                                         sessions + "ann/lastsession.session"};
  EXPECT_EQ(all_below(), kept);

  // Killed after the folder moved, before the table was stored: back.
  std::filesystem::rename(sessions + "ann", sessions + "anne");
  server::PutFile(sessions + "folder-move.pending", "kept-with\nanne\nann\nanne\n");
  ASSERT_NE(Start(content), 0);
  EXPECT_FALSE(Login("ann", "reef").empty());
  err = Stop();
  EXPECT_NE(err.find("A change of the users table was cut short: the learner's records were moved back from " +
                     content + "Sessions/anne/ to " + content + "Sessions/ann/."),
            std::string::npos)
      << err;
  EXPECT_EQ(all_below(), kept);
  // Killed after the table was stored: the folder stays with it.
  std::filesystem::rename(sessions + "ann", sessions + "anne");
  server::PutFile(sessions + "folder-move.pending", "kept-with\nanne\nann\nanne\n");
  server::PutFile(content + "all.users.csv", "anne;reef;;;Ann\r\nbob;hitch;;;Bob\r\n");
  ASSERT_NE(Start(content), 0);
  EXPECT_FALSE(Login("anne", "reef").empty());
  // While a move is not settled, no other starts.
  server::PutFile(sessions + "folder-move.pending", "kept-with\nzed\nyan\nzed\n");
  EXPECT_NE(Ask("action=adminaddedituser&sessionid=" + AdminLogin("qorbe") + "&username=0&loginname=ann&fullname=A")
                .find("an earlier move is not settled yet: start the player again first"),
            std::string::npos);
  err = Stop();
  EXPECT_EQ(err.find("moved"), std::string::npos) << err;
  ASSERT_NE(Start(content), 0);
  EXPECT_TRUE(Stop().starts_with("Varnel Player - course\n"));
  EXPECT_EQ(all_below(), (std::vector<std::string>{sessions + "anne", sessions + "anne/answers.xml",
                                                    sessions + "anne/lastsession.session"}));

  // A delete killed after the table was stored: the folder stays aside, and
  // the next start says where it went.
  const std::string aside = "anne.former-user.2026-01-05_10-00-00";
  std::filesystem::rename(sessions + "anne", sessions + aside);
  server::PutFile(sessions + "folder-move.pending", "kept-without\nanne\nanne\n" + aside + "\n");
  server::PutFile(content + "all.users.csv", "bob;hitch;;;Bob\r\n");
  ASSERT_NE(Start(content), 0);
  err = Stop();
  EXPECT_NE(err.find("The session folder " + content + "Sessions/anne/ belongs to no user in the users table: it was "
                     "moved aside to " + content + "Sessions/" + aside + "/."),
            std::string::npos)
      << err;
  EXPECT_EQ(all_below(), (std::vector<std::string>{sessions + aside, sessions + aside + "/answers.xml",
                                                    sessions + aside + "/lastsession.session"}));
}

// One player per data folder, in folder and packed mode; the lock goes with
// its process, however it ends.
TEST_F(DataFolder, ASecondPlayerOnTheSameDataFolderRefusesToStart) {
  const std::string content = folder_.path() + "/course/";
  for (const auto& [name, bytes] : kCourse) server::PutFile(content + name, bytes);
  const std::string package = folder_.path() + "/cd/course.vrn";
  MakePackage(package, kCourse, kFirstCopy);
  for (const auto& [path, data] : {std::pair{content, content}, std::pair{package, folder_.path() + "/cd/knots/"}}) {
    SCOPED_TRACE(path);
    ASSERT_NE(Start(path), 0);
    Player second({"--serve", path}, Env());
    EXPECT_EQ(second.FirstLine(), "");
    EXPECT_EQ(second.Wait(), 1);
    EXPECT_EQ(second.Stderr(), "Error: The data folder " + data +
                                   " is in use by another player: close that player, then start this one again.\n");
    AnnAnswers();  // the first one serves on

    // Killed, it leaves no lock behind.
    player_->Signal(SIGKILL);
    player_->Wait();
    player_.reset();
    ASSERT_NE(Start(path), 0);
    EXPECT_FALSE(Login("ann", "reef").empty());
    Stop();
    EXPECT_TRUE(plat::FileExists(data + "Sessions/ann/answers.xml"));
  }
}

// A change to both tables (a group's title and members, a group deleted) is
// one change: killed at any point of it, the player starts again with the
// old pair or the new one, never half of each.
TEST_F(DataFolder, AChangeToBothTablesCutShortIsFinishedOrUndoneAtTheNextStart) {
  const std::string content = folder_.path() + "/course/";
  for (const auto& [name, bytes] : kCourse) server::PutFile(content + name, bytes);
  const content::TTablesTexts old_pair{"ann;reef;;%31%0D%0A;Ann\r\nbob;hitch;;%31%0D%0A;Bob\r\n", "1;Deck crew\r\n"};
  // Bob leaves the crew, which is renamed.
  const content::TTablesTexts new_pair{"ann;reef;;%31%0D%0A;Ann\r\nbob;hitch;;;Bob\r\n", "1;Bridge crew\r\n"};
  const auto put = [&](const content::TTablesTexts& tables) {
    server::PutFile(content + "all.users.csv", tables.users);
    server::PutFile(content + "all.groups.csv", tables.groups);
  };
  const auto expect_pair = [&](const content::TTablesTexts& tables, const std::string& crew) {
    EXPECT_EQ(plat::ReadWholeFile(content + "all.users.csv"), tables.users);
    EXPECT_EQ(plat::ReadWholeFile(content + "all.groups.csv"), tables.groups);
    EXPECT_FALSE(plat::PathExists(content + "all.tables-change"));
    const std::string admin = AdminLogin("qorbe");
    EXPECT_NE(Ask("action=admingetgroups&sessionid=" + admin).find(content::PercentEncode(crew)), std::string::npos)
        << crew;
    EXPECT_FALSE(Login("bob", "hitch").empty());
  };

  // Made whole by the player.
  put(old_pair);
  ASSERT_NE(Start(content), 0);
  const std::string admin = AdminLogin("qorbe");
  EXPECT_EQ(
      Body(Ask("action=adminaddeditgroup&sessionid=" + admin + "&groupname=0&grouptitle=Bridge%2520crew&users=0")),
      "<movie />");
  Stop();
  ASSERT_NE(Start(content), 0);
  expect_pair(new_pair, "Bridge crew\r1\r0\r");
  Stop();

  // Killed after the change file was written, before or between the renames.
  for (const std::string& users_on_disk : {old_pair.users, new_pair.users}) {
    put(old_pair);
    server::PutFile(content + "all.users.csv", users_on_disk);
    server::PutFile(content + "all.tables-change", content::FormatTablesChange(new_pair));
    ASSERT_NE(Start(content), 0);
    expect_pair(new_pair, "Bridge crew\r1\r0\r");
    EXPECT_EQ(Stop(), "Varnel Player - course\nSession stored for bob.\n");
  }

  // Killed while the change file was written: what it left goes, the old pair stays.
  put(old_pair);
  const std::string half = content + ".~qzall.tables-change.AbC123";
  server::PutFile(half, content::FormatTablesChange(new_pair).substr(0, 30));
  ASSERT_NE(Start(content), 0);
  expect_pair(old_pair, "Deck crew\r2\r0\r");
  EXPECT_FALSE(plat::PathExists(half));
  Stop();

  // A change file damaged by hand is said and left; the tables stand as they are.
  server::PutFile(content + "all.tables-change", "users 900\r\nann");
  ASSERT_NE(Start(content), 0);
  EXPECT_FALSE(Login("bob", "hitch").empty());
  EXPECT_EQ(Stop(), "The change file of the tables " + content +
                        "all.tables-change cannot be read (it is not a whole change): it is left as it is, and the "
                        "tables are read as they stand.\nVarnel Player - course\nSession stored for bob.\n");
  EXPECT_EQ(plat::ReadWholeFile(content + "all.groups.csv"), old_pair.groups);
}

// Tables saved by an editor that puts a byte order mark first, and an
// administrator who empties the password field.
TEST_F(DataFolder, AByteOrderMarkIsSkippedAndAnEmptyPasswordRefused) {
  const std::string content = folder_.path() + "/course/";
  for (const auto& [name, bytes] : kCourse) server::PutFile(content + name, bytes);
  const std::string mark = "\xEF\xBB\xBF";
  server::PutFile(content + "all.users.csv", mark + "ann;reef;;%31%0D%0A;Ann\r\nbob;hitch;;;Bob\r\n");
  server::PutFile(content + "all.groups.csv", mark + "1;Deck crew\r\n");
  ASSERT_NE(Start(content), 0);
  AnnAnswers();
  ChangeAdminPassword("secret");
  std::string admin = AdminLogin("secret");
  EXPECT_NE(Ask("action=admingetgroups&sessionid=" + admin).find(content::PercentEncode("Deck crew\r1\r0\r")),
            std::string::npos);
  EXPECT_EQ(Body(Ask("action=adminchangepass&sessionid=" + admin + "&currentpassword=secret&newpassword=")),
            "<movie errortext=\"Enter a new password: the password was not changed.\" />");
  EXPECT_EQ(Body(Ask("action=adminaddedituser&sessionid=" + admin +
                     "&username=-1&loginname=cara&password=knot&fullname=Cara&usergroups=0")),
            "<movie />");
  // Said nothing of damage, and ann's records are where her name puts them.
  EXPECT_EQ(Stop(), "Varnel Player - course\nSession stored for ann.\n");
  EXPECT_TRUE(plat::FileExists(content + "Sessions/ann/answers.xml"));
  EXPECT_EQ(plat::ReadWholeFile(content + "all.users.csv"),
            "ann;reef;;%31%0D%0A;Ann\r\nbob;hitch;;;Bob\r\ncara;knot;;%31%0D%0A;Cara\r\n");
  EXPECT_EQ(plat::ReadWholeFile(content + "all.groups.csv"), mark + "1;Deck crew\r\n");

  ASSERT_NE(Start(content), 0);
  EXPECT_TRUE(AdminLogin("qorbe").empty());
  EXPECT_FALSE(AdminLogin("secret").empty());
  EXPECT_FALSE(Login("ann", "reef").empty());
  EXPECT_FALSE(Login("cara", "knot").empty());
  Stop();
}

// A stored data folder that cannot be used: the player says which folder it
// uses instead.
TEST_F(DataFolder, ADataFolderSettingThatCannotBeUsedIsSaid) {
  const std::string content = folder_.path() + "/course/";
  for (const auto& [name, bytes] : kCourse) server::PutFile(content + name, bytes);
  const std::string settings = home_ + "config/Software/Ostrand Consultants/Corvik.ini";
  const std::string shared = folder_.path() + "/shared";
  struct Case {
    std::string text;  // "": the settings file is a folder
    std::string said;
  };
  const Case cases[] = {
      {"[Values]\r\nSessionDataPath=" + shared + "/gone\r\n",
       "The data folder " + shared + "/gone named in the settings (SessionDataPath) does not exist"},
      {std::string(40, '\0'), "The settings file " + settings + " names no data folder (SessionDataPath)"},
      {"", "The settings file " + settings + " cannot be read (is a folder)"},
      {"[Values]\r\nSessionDataPath=" + content + "index.html\r\n",
       "The data folder " + content + "index.html named in the settings (SessionDataPath) is not a folder"},
      // The system would stop at the NUL; a terminal would obey the escape.
      {"[Values]\r\nSessionDataPath=" + content + std::string("\0x", 2) + "\r\n",
       "The data folder " + content + "?x named in the settings (SessionDataPath) cannot be used (it holds a NUL "
       "byte)"},
      {"[Values]\r\nSessionDataPath=" + shared + "/\x1b[2Jgone\r\n",
       "The data folder " + shared + "/?[2Jgone named in the settings (SessionDataPath) does not exist"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.said);
    std::filesystem::remove_all(settings);
    if (c.text.empty()) {
      plat::CreateFolders(settings);
    } else {
      server::PutFile(settings, c.text);
    }
    ASSERT_NE(Start(content), 0);
    EXPECT_EQ(Stop(), c.said + ": learner data is kept in " + content +
                          " instead.\nVarnel Player - course\nNo session to store.\n");
  }
  std::filesystem::remove_all(settings);
  plat::CreateFolders(shared);
  server::PutFile(settings, "[Values]\r\nSessionDataPath=" + shared + "\r\n");
  ASSERT_NE(Start(content), 0);
  AnnAnswers();
  EXPECT_EQ(Stop(), "Varnel Player - course\nSession stored for ann.\n");
  EXPECT_TRUE(plat::FileExists(shared + "/Sessions/ann/answers.xml"));
}

// Files the player writes follow the umask; those holding passwords are the
// owner's alone whatever it is. What a killed save left goes at the next
// start, and nothing else.
TEST_F(DataFolder, FileModesFollowTheUmaskAndLeftoversOfAKilledSaveGo) {
  const std::string content = folder_.path() + "/course/";
  for (const auto& [name, bytes] : kCourse) server::PutFile(content + name, bytes);
  ASSERT_EQ(::chmod((content + "all.users.csv").c_str(), 0644), 0);
  const std::vector<std::string> leftovers = {content + ".~qzall.users.csv.AbC123",
                                              content + "Sessions/ann/.~qzanswers.xml.x1Y2z3",
                                              content + "Sessions/.~qzlist.txt.QQQQQQ"};
  const std::vector<std::string> kept = {content + ".~qznotes.txt.abc", content + "Sessions/ann/notes.txt",
                                         folder_.path() + "/outside/.~qzx.txt.ABCDEF"};
  for (const std::string& path : leftovers) server::PutFile(path, "");
  for (const std::string& path : kept) server::PutFile(path, "mine");
  ASSERT_EQ(::symlink((folder_.path() + "/outside").c_str(), (content + "Sessions/link").c_str()), 0);
  ASSERT_EQ(::symlink((folder_.path() + "/outside/.~qzx.txt.ABCDEF").c_str(), (content + ".~qzy.txt.ABCDEF").c_str()),
            0);

  for (const mode_t umask : {mode_t{077}, mode_t{022}}) {
    SCOPED_TRACE(umask);
    for (const char* name : {"Sessions/ann/answers.xml", "Sessions/ann/lastsession.session", "admin.sysdata"})
      std::filesystem::remove_all(content + name);
    const mode_t saved = ::umask(umask);
    const uint16_t port = Start(content);
    ::umask(saved);
    ASSERT_NE(port, 0);
    // The password files are made private at the start already.
    EXPECT_EQ(ModeOf(content + "all.users.csv"), 0600u);
    for (const std::string& path : leftovers) EXPECT_FALSE(plat::PathExists(path)) << path;
    for (const std::string& path : kept) EXPECT_EQ(plat::ReadWholeFile(path), "mine") << path;
    EXPECT_TRUE(std::filesystem::is_symlink(content + ".~qzy.txt.ABCDEF"));
    AnnAnswers();
    ChangeAdminPassword("secret");
    const std::string admin = AdminLogin("secret");
    Ask("action=adminaddedituser&sessionid=" + admin + "&username=-1&loginname=cara&password=knot&fullname=Cara");
    Stop();
    const mode_t shared = umask == 077 ? 0600 : 0644;
    EXPECT_EQ(ModeOf(content + "Sessions/ann/answers.xml"), shared);
    EXPECT_EQ(ModeOf(content + "Sessions/ann/lastsession.session"), shared);
    EXPECT_EQ(ModeOf(content + "admin.sysdata"), 0600u);
    EXPECT_EQ(ModeOf(content + "all.users.csv"), 0600u);
    EXPECT_NE(plat::ReadWholeFile(content + "all.users.csv").find("cara;knot"), std::string::npos);
  }
}

}  // namespace
}  // namespace app
