// The data folder: a file's path in it as it stands on disk, and the names
// learner data gets when it is set aside.
#include "content/learners/data_folder.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files/files.h"
#include "platform/time/clock.h"
#include "tests/support/test_folder.h"

namespace content {
namespace {

TEST(DataFilePath, TakesWhatExistsAsItStandsAndTheRestAsGiven) {
  plat::testing::TestFolder folder;
  plat::CreateFolders(folder.path() + "/sessions/Ann");
  EXPECT_EQ(DataFilePath(folder.path(), "Sessions/ann/lastsession.session"),
            folder.path() + "/sessions/Ann/lastsession.session");
  EXPECT_EQ(DataFilePath(folder.path() + "/", "Sessions\\bob\\lastsession.session"),
            folder.path() + "/sessions/bob/lastsession.session");
  EXPECT_EQ(DataFilePath(folder.path(), "TimeStamp.txt"), folder.path() + "/TimeStamp.txt");
}

// The local time names the set-aside folder; a name taken gets a count, a
// name too long for the disk is cut before the first '.', and only such
// names read back as set aside.
TEST(SetAsideName, TheLocalTimeAndACountNameItAndOnlySuchNamesReadBack) {
  plat::testing::TestFolder folder;
  plat::ManualClock clock;
  clock.SetNow({2026, 12, 10, 13, 26, 50, 0, 4});
  plat::ScopedProcessClock scoped(clock);
  const std::string ann = folder.path() + "/ann";
  const std::string first = ann + ".former-user.2026-12-10_13-26-50";
  EXPECT_EQ(SetAsideName(ann, "former-user"), first);
  plat::CreateFolders(first);
  EXPECT_EQ(SetAsideName(ann, "former-user"), first + "-2");
  plat::CreateFolders(first + "-2");
  EXPECT_EQ(SetAsideName(ann, "former-user"), first + "-3");

  const std::string long_name(plat::MaxNameBytes(), 'x');
  const std::string cut = plat::NamePart(SetAsideName(folder.path() + "/" + long_name, "former-user"));
  EXPECT_LE(cut.size() + 6, plat::MaxNameBytes());
  EXPECT_TRUE(IsSetAsideName(cut, "former-user")) << cut;

  for (const std::string name : {"ann.former-user.2026-12-10_13-26-50", "ann.former-user.2026-12-10_13-26-50-12"})
    EXPECT_TRUE(IsSetAsideName(name, "former-user")) << name;
  for (const std::string name :
       {"ann", ".former-user.2026-12-10_13-26-50", "ann.former-user.2026-12-10_13-26-5",
        "ann.former-user.2026-12-10_13-26-50-", "ann.former-user.2026-12-10_13-26-50x", "ann.other.2026-12-10_13-26-50"})
    EXPECT_FALSE(IsSetAsideName(name, "former-user")) << name;
}

}  // namespace
}  // namespace content
