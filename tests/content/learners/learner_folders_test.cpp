// Learner folders: the name a login name gives its folder.
#include <gtest/gtest.h>

#include <string>

#include "content/learners/folder_name.h"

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

}  // namespace
}  // namespace content
