// A learner's folder moving with a change of the users table: put back
// unless the change was stored, settled by the users table after a kill,
// and a former user's folder set aside.
#include "content/learners/folder_move.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <optional>
#include <string>

#include "content/learners/former_users.h"
#include "platform/files/files.h"
#include "platform/time/clock.h"
#include "tests/support/test_folder.h"

namespace content {
namespace {

class FolderMove : public ::testing::Test {
 protected:
  FolderMove() {
    clock_.SetNow({2026, 12, 10, 13, 26, 50, 0, 4});
    plat::WriteFileAtomic(Learner("ann") + "/answers.xml", "ann's");
  }

  std::string Learner(const std::string& name) const { return sessions_ + "/" + name; }
  bool Holds(const std::string& name) const { return plat::FileExists(Learner(name) + "/answers.xml"); }
  bool Noted() const { return plat::PathExists(Learner("folder-move.pending")); }

  static void AddUsers(TUsersList& users, std::initializer_list<std::string> logins) {
    for (const std::string& login : logins) users.AddNew()->SetLoginName(login);
  }

  plat::testing::TestFolder folder_;
  const std::string data_ = folder_.path() + "/";
  const std::string sessions_ = data_ + "Sessions";
  plat::ManualClock clock_;
  plat::ScopedProcessClock scoped_{clock_};
};

TEST_F(FolderMove, AMoveGoesBackUnlessKeptAndAKilledOneIsSettledByTheTable) {
  {
    TLearnerFolderMove move(Learner("ann"), Learner("anne"), {"anne", true});
    EXPECT_TRUE(move.Moved());
    EXPECT_TRUE(Holds("anne"));
    EXPECT_TRUE(Noted());
    // One note at a time: it is the only record of where the folder went.
    EXPECT_THROW(TLearnerFolderMove(Learner("anne"), Learner("ann"), {"ann", true}), plat::FileError);
  }
  EXPECT_TRUE(Holds("ann"));
  EXPECT_FALSE(Noted());

  // A kill after the move: the note and the moved folder stay behind.
  std::string note;
  {
    TLearnerFolderMove move(Learner("ann"), Learner("anne"), {"anne", true});
    note = plat::ReadWholeFile(Learner("folder-move.pending"));
  }
  for (const bool stored : {false, true}) {
    plat::MoveAside(Learner("ann"), Learner("anne"));
    plat::WriteFileAtomic(Learner("folder-move.pending"), note);
    ::testing::internal::CaptureStderr();
    SettleLearnerFolderMove(sessions_, [&](const std::string& login) { return stored && login == "anne"; });
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Holds("anne"), stored);
    EXPECT_EQ(Holds("ann"), !stored);
    EXPECT_FALSE(Noted());
    if (stored) plat::MoveAside(Learner("anne"), Learner("ann"));
  }

  {
    TLearnerFolderMove move(Learner("ann"), Learner("anne"), {"anne", true});
    move.Keep();
  }
  EXPECT_TRUE(Holds("anne"));
  EXPECT_FALSE(Noted());
}

// Renaming moves the folder to the new name's unless one is there; deleting
// or adding over a former user's folder sets it aside; each stays only when
// the change was stored.
TEST_F(FolderMove, RenameDeleteAndAddMoveTheFolderWithTheChange) {
  TUsersList users;
  AddUsers(users, {"ann", "bob"});
  std::unique_ptr<TLearnerFolderMove> move;
  plat::CreateFolders(Learner("cid"));
  EXPECT_NE(MoveFolderForRename(data_, users, 0, "Cid", move)->find("exists already"), std::string::npos);
  EXPECT_EQ(move, nullptr);
  EXPECT_EQ(MoveFolderForRename(data_, users, 0, "dee", move), std::nullopt);
  ASSERT_NE(move, nullptr);
  EXPECT_TRUE(Holds("dee"));
  EXPECT_EQ(FinishFolderMove(std::move(move), "not stored"), "not stored");
  EXPECT_TRUE(Holds("ann"));

  EXPECT_EQ(MoveFolderForDelete(data_, users, 0, move), std::nullopt);
  const std::string aside = Learner("ann.former-user.2026-12-10_13-26-50");
  EXPECT_TRUE(plat::FileExists(aside + "/answers.xml"));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(FinishFolderMove(std::move(move), std::nullopt), std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "The session folder " + Learner("ann") + "/ belongs to no user in the users table: it was moved aside to " +
                aside + "/.\n");
  EXPECT_FALSE(plat::PathExists(Learner("ann")));

  plat::CreateFolders(Learner("eve"));
  EXPECT_EQ(MoveFolderForNewUser(data_, "Eve", move), std::nullopt);
  ASSERT_NE(move, nullptr);
  EXPECT_FALSE(plat::PathExists(Learner("eve")));
  EXPECT_EQ(MoveFolderForNewUser(data_, "nobody", move), std::nullopt);
}

// Opening packed content sets aside every folder that is no user's, and
// leaves alone those set aside before.
TEST_F(FolderMove, FoldersOfNoUserGoAsideWhenTheContentOpens) {
  plat::CreateFolders(Learner("gone"));
  plat::CreateFolders(Learner("old.former-user.2020-01-01_00-00-00"));
  TUsersList users;
  AddUsers(users, {"Ann"});
  ::testing::internal::CaptureStderr();
  SetFormerUsersFoldersAside(data_, users);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find(Learner("gone") + "/ belongs to no user"),
            std::string::npos);
  EXPECT_TRUE(Holds("ann"));
  EXPECT_FALSE(plat::PathExists(Learner("gone")));
  EXPECT_TRUE(plat::FolderExists(Learner("gone.former-user.2026-12-10_13-26-50")));
  EXPECT_TRUE(plat::FolderExists(Learner("old.former-user.2020-01-01_00-00-00")));
}

}  // namespace
}  // namespace content
