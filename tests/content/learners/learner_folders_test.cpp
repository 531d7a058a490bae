// Learner folders: the name a login name gives its folder, where the folder
// and its files lie, and whose it is when two login names give one name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "content/learners/folder_name.h"
#include "content/learners/folder_owners.h"
#include "content/learners/learner_folder.h"
#include "platform/files/files.h"
#include "tests/support/test_folder.h"

namespace content {
namespace {

TEST(SafeName, KeepsTheStoredRuleAndAlwaysGivesAFolderName) {
  EXPECT_EQ(MakeSafeName("Ann Lee!"), "ann lee!");
  EXPECT_EQ(MakeSafeName("J.Doe?x"), "j_doe_x");
  EXPECT_EQ(MakeSafeName("Q"), "q");
  EXPECT_EQ(MakeSafeName(""), "_");
  EXPECT_EQ(MakeSafeName("."), "_");
  EXPECT_EQ(MakeSafeName(".."), "_.");
  EXPECT_EQ(MakeSafeName("x/"), "x_");
  EXPECT_EQ(MakeSafeName("x\\"), "x_");
  EXPECT_EQ(MakeSafeName(std::string("ab\0", 3)), "ab_");
  EXPECT_EQ(MakeSafeName("ab\n"), "ab_");
  EXPECT_EQ(MakeSafeName("../../etc"), "______etc");
}

TEST(LearnerFolder, FilesLieBelowSessionsAsTheDiskHasThemOrAsWritten) {
  plat::testing::TestFolder folder;
  const std::string data = folder.path() + "/";
  EXPECT_EQ(SessionsFolderPath(data), data + "Sessions");
  EXPECT_EQ(LearnerFolderPath(data, "J.Doe"), data + "Sessions/j_doe");
  EXPECT_EQ(LearnerFilePath(data, "Ann", "answers.xml"), data + "Sessions/ann/answers.xml");
  plat::CreateFolders(data + "SESSIONS/Ann");
  plat::WriteFileAtomic(data + "SESSIONS/Ann/Answers.XML", "");
  EXPECT_EQ(SessionsFolderPath(data), data + "SESSIONS");
  EXPECT_EQ(LearnerFilePath(data, "ann", "answers.xml"), data + "SESSIONS/Ann/Answers.XML");
  EXPECT_EQ(LearnerFilePathAsWritten(data, "ann", "answers.xml"), data + "Sessions/ann/answers.xml");
}


// The first user of a folder name has the folder; the later ones are
// refused until the table is mended; one login name twice shares it.
TEST(FolderOwners, TheFirstUserOfAFolderNameHasItAndTheOthersAreRefused) {
  TUsersList users;
  for (const char* login : {"anna", "Anna", "j.doe", "j?doe", "bob", "bob"}) users.AddNew()->SetLoginName(login);
  users.AddNew()->SetLoginName(std::string(300, 'z'));
  const std::vector<TFolderFault> faults = FolderFaults(users);
  ASSERT_EQ(faults.size(), 3u);
  EXPECT_EQ(faults[0].login, "Anna");
  EXPECT_EQ(faults[0].owner, "anna");
  EXPECT_EQ(faults[1].login, "j?doe");
  EXPECT_EQ(faults[1].owner, "j.doe");
  EXPECT_EQ(faults[2].owner, "");  // too long for the disk
  EXPECT_TRUE(IsFolderNameTooLong(std::string(300, 'z')));

  EXPECT_FALSE(FolderFaultOf(users, "anna"));
  EXPECT_EQ(FolderFaultOf(users, "ANNA")->owner, "anna");  // a name not in the table yet
  EXPECT_FALSE(FolderFaultOf(users, "carl"));
  EXPECT_FALSE(LoginFolderRefusal(users, "bob"));
  EXPECT_NE(LoginFolderRefusal(users, "Anna")->find("another learner's"), std::string::npos);
  EXPECT_NE(LoginFolderRefusal(users, std::string(300, 'z'))->find("too long"), std::string::npos);

  EXPECT_TRUE(HasFolderAlone(users, 0));
  EXPECT_FALSE(HasFolderAlone(users, 1));
  EXPECT_TRUE(HasLoginNameAlone(users, 1));
  EXPECT_FALSE(HasLoginNameAlone(users, 4));
  EXPECT_FALSE(HasLoginNameAlone(users, 99));

  EXPECT_TRUE(ShareOneFolder("J.Doe", "j?doe"));
  EXPECT_FALSE(ShareOneFolder("ann", "anne"));
  EXPECT_TRUE(DiffersOnlyInCaseOrPunctuation("J.Doe", "j?doe"));
  EXPECT_FALSE(DiffersOnlyInCaseOrPunctuation("M\xC3\xBCller", "M\xC3\xB6ller"));
  EXPECT_FALSE(DiffersOnlyInCaseOrPunctuation("ann", "anne"));
}

}  // namespace
}  // namespace content
