/*
 * Tests the user and group records and the tables built from them. It covers how one record's
 * semicolon-separated fields are written and read, how a user's group membership is kept as lines
 * of ids, and how new group ids are chosen. Whole tables are saved under a base path that gains a
 * .users.csv or .groups.csv suffix, and the raw bytes are read back through the TempFolder
 * helpers. Package tables are written with TXORFileStream in create mode and read through one
 * opened on the same file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "content/learners/groups.h"
#include "content/learners/users.h"
#include "content/package/xor_file_stream.h"
#include "content/text/record_fields.h"
#include "platform/files/files.h"
#include "tests/content/package/package_test_support.h"

namespace content {
namespace {

// Adding group 3 a second time leaves the list unchanged, so the fourth field holds two ids. That
// field is the id lines joined with CRLF and percent-encoded byte by byte; the third field stays
// empty.
TEST(User, RecordFields) {
  TUser ann;
  ann.SetLoginName("ann");
  ann.SetPassword("pw");
  ann.SetFullName("Ann Lee");
  EXPECT_EQ(ann.SaveToString(), "ann;pw;;;Ann Lee");
  ann.AddGroup(3);
  ann.AddGroup(12);
  ann.AddGroup(3);
  EXPECT_EQ(ann.SaveToString(), "ann;pw;;%33%0D%0A%31%32%0D%0A;Ann Lee");

  // Loading fills the five fields in order: login, password, reserved text, group lines, full
  // name. A load does not mark the user as modified.
  TUser back;
  back.LoadFromString("ann;pw;r;%33%0D%0A%31%32%0D%0A;Ann Lee");
  EXPECT_EQ(back.GetLoginName(), "ann");
  EXPECT_EQ(back.GetPassword(), "pw");
  EXPECT_EQ(back.GetReservedText(), "r");
  EXPECT_EQ(back.GetFullName(), "Ann Lee");
  EXPECT_EQ(back.GetGroupIds(), (TStringList{"3", "12"}));
  EXPECT_FALSE(back.GetModified());

  // An empty last field is dropped by the split and reads as empty.
  back.LoadFromString("ann;pw;;;");
  EXPECT_EQ(back.GetFullName(), "");
  EXPECT_EQ(back.GetGroupCount(), 0);
  // A record of one field fills only the login; every missing field reads as empty.
  back.LoadFromString("solo");
  EXPECT_EQ(back.GetLoginName(), "solo");
  EXPECT_EQ(back.GetPassword(), "");
  EXPECT_EQ(back.GetFullName(), "");
}

// Group text is split at CRLF, at a lone LF and at a lone CR, so "\n\r" counts as two breaks and
// leaves an empty line between them. Empty and non-numeric lines stay in the list, but GetGroupId
// gives -1 for them and for an index past the end.
TEST(User, GroupIdLines) {
  TUser u;
  u.SetGroupsText("3\r\n\r\n12\n\rx\r5\r\n");
  EXPECT_EQ(u.GetGroupIds(), (TStringList{"3", "", "12", "", "x", "5"}));
  EXPECT_EQ(u.GetGroupId(0), 3);
  EXPECT_EQ(u.GetGroupId(1), -1);
  EXPECT_EQ(u.GetGroupId(4), -1);
  EXPECT_EQ(u.GetGroupId(6), -1);
  EXPECT_TRUE(u.IsInGroup(12));
  EXPECT_FALSE(u.IsInGroup(7));
  // Removing drops only the line equal to the id and ignores an id the user does not hold; the
  // empty and non-numeric lines stay.
  u.RemoveGroup(12);
  u.RemoveGroup(7);
  EXPECT_EQ(u.GetGroupIds(), (TStringList{"3", "", "", "x", "5"}));
  // Empty lines at the end are not kept: "1\r\n\r\n" reads as the single id 1.
  u.SetGroupsText("1\r\n\r\n");
  EXPECT_EQ(u.GetGroupIds(), (TStringList{"1"}));

  // Administrator pages send group positions, one per line.
  TGroupsList groups;
  // Positions 0, 1 and 2 hold ids 7, 3 and 9, so each position maps to the id of the group at that
  // place.
  for (int32_t id : {7, 3, 9}) groups.AddGroup()->SetId(id);
  // Position 7 lies past the end and is skipped, leaving only the id at position 0.
  u.SetGroupsFromIndexes("0\r\n7\r\n", groups);
  EXPECT_EQ(u.GetGroupIds(), (TStringList{"7"}));
  // Non-numeric, negative, out-of-range and empty lines are skipped, and the rest keep their
  // order: positions 2 and 1 give ids 9 and 3. Each call replaces the earlier list, and empty text
  // clears it.
  u.SetGroupsFromIndexes("2\nx\n-1\n1\n3\n\n", groups);
  EXPECT_EQ(u.GetGroupIds(), (TStringList{"9", "3"}));
  u.SetGroupsFromIndexes("", groups);
  EXPECT_EQ(u.GetGroupCount(), 0);
}

// Setting a field to the value it already holds leaves the modified flag clear. Only a real change
// sets it, for users and groups alike.
TEST(User, SettersMarkModifiedOnlyOnChange) {
  TUser u;
  u.SetLoginName("");
  u.SetPassword("");
  u.SetFullName("");
  EXPECT_FALSE(u.GetModified());
  u.SetPassword("x");
  EXPECT_TRUE(u.GetModified());

  TGroup g;
  g.SetId(0);
  g.SetTitle("");
  EXPECT_FALSE(g.GetModified());
  g.SetId(4);
  EXPECT_TRUE(g.GetModified());
}

// A group record is id;title. A missing title reads as empty, and any fields after the second are
// dropped on load and not written back.
TEST(Group, RecordFields) {
  TGroup g;
  g.LoadFromString("7;");
  EXPECT_EQ(g.GetId(), 7);
  EXPECT_EQ(g.GetTitle(), "");
  g.LoadFromString("-3;Team A;extra");
  EXPECT_EQ(g.GetId(), -3);
  EXPECT_EQ(g.GetTitle(), "Team A");
  EXPECT_EQ(g.SaveToString(), "-3;Team A");
  // Each of these throws RecordFieldError: an id that is not digits, an empty id, a leading space,
  // an id too large for the id type, or an empty record. The check that follows shows that the
  // group keeps its earlier id through every failed load.
  for (const char* bad : {"x;Bad", ";Bad", " 7;Bad", "99999999999;Big", ""}) {
    EXPECT_THROW(g.LoadFromString(bad), RecordFieldError) << bad;
  }
  EXPECT_EQ(g.GetId(), -3);
}

// Collects the ids in list order so a whole list can be compared in one expectation.
std::vector<int32_t> Ids(const TGroupsList& groups) {
  std::vector<int32_t> ids;
  for (int i = 0; i < groups.Count(); ++i) ids.push_back(groups.GetGroup(i)->GetId());
  return ids;
}

// Builds a list holding the given ids, then reports the id the list assigns to one more new group.
int32_t NextIdAfter(const std::vector<int32_t>& ids) {
  TGroupsList groups;
  for (int32_t id : ids) groups.AddGroup()->SetId(id);
  return groups.AddGroup()->GetId();
}

// As the cases show, a new id is one past the largest held id below 2000000. When there is no such
// id, or when that largest id is under 1, the new id is 1. For example, {1, 2, 2000000} gives 3.
TEST(GroupsList, NewGroupIds) {
  EXPECT_EQ(NextIdAfter({}), 1);
  EXPECT_EQ(NextIdAfter({4, 9, 2}), 10);
  EXPECT_EQ(NextIdAfter({2000000}), 1);
  EXPECT_EQ(NextIdAfter({2000000, 5}), 6);
  EXPECT_EQ(NextIdAfter({1999999}), 2000000);
  EXPECT_EQ(NextIdAfter({2147483647}), 1);
  EXPECT_EQ(NextIdAfter({-4, 0}), 1);
  // A wrap must not hand out an id an earlier group holds.
  EXPECT_EQ(NextIdAfter({1, 2, 2000000}), 3);

  // Id 5 appears twice, and lookups by id return the first match. Deleting index 7, which lies
  // past the end, is ignored, so only the first group goes.
  TGroupsList groups;
  for (int32_t id : {5, 8, 5}) groups.AddGroup()->SetId(id);
  EXPECT_EQ(groups.IndexOfId(5), 0);
  EXPECT_EQ(groups.FindById(8), groups.GetGroup(1));
  EXPECT_EQ(groups.IndexOfId(6), -1);
  EXPECT_EQ(groups.FindById(6), nullptr);
  groups.Delete(0);
  groups.Delete(7);
  EXPECT_EQ(Ids(groups), (std::vector<int32_t>{8, 5}));
  EXPECT_EQ(groups.GetType(), kGroupsListElement);
}

// Login names match as whole names without regard to case; a prefix does not match. On delete an
// index past the end is ignored, and GetUser gives null for it.
TEST(UsersList, LoginNamesCompareWithoutCase) {
  TUsersList users;
  users.AddNew()->SetLoginName("ann");
  users.AddNew()->SetLoginName("Bob");
  EXPECT_TRUE(users.HasLoginName("ANN"));
  EXPECT_TRUE(users.HasLoginName("bob"));
  EXPECT_FALSE(users.HasLoginName("an"));
  users.Delete(0);
  users.Delete(5);
  EXPECT_EQ(users.Count(), 1);
  EXPECT_FALSE(users.HasLoginName("ann"));
  EXPECT_EQ(users.GetUser(1), nullptr);
  EXPECT_EQ(users.GetType(), kUsersListElement);
}

// Both table paths are built from this base; each list adds its own suffix.
class TableFiles : public package_test::TempFolder {
 protected:
  std::string Base() const { return root_ + "/all"; }
};

// Each record is written followed by CRLF. The two groups were given ids 1 and 2 as they were
// added.
TEST_F(TableFiles, SavedBytesAreTheRecordsWithCrLf) {
  TUsersList users;
  TUser* ann = users.AddNew();
  ann->SetLoginName("ann");
  ann->SetPassword("pw");
  ann->SetFullName("Ann Lee");
  TUser* bob = users.AddNew();
  bob->SetLoginName("bob");
  bob->SetPassword("x");
  bob->AddGroup(3);
  bob->AddGroup(12);
  users.SetStatsDate(39000);
  users.SaveToFile(Base());
  EXPECT_EQ(ReadBack(Base() + ".users.csv"), "ann;pw;;;Ann Lee\r\nbob;x;;%33%0D%0A%31%32%0D%0A;\r\n");

  TGroupsList groups;
  groups.AddGroup()->SetTitle("Managers");
  groups.AddGroup();
  groups.SaveToFile(Base());
  EXPECT_EQ(ReadBack(Base() + ".groups.csv"), "1;Managers\r\n2;\r\n");

  // The stats date is not stored in the file. A fresh list loads with 0, and a list that already
  // holds a date keeps it across a load.
  TUsersList loaded;
  loaded.LoadFromFile(Base());
  ASSERT_EQ(loaded.Count(), 2);
  EXPECT_EQ(loaded.GetUser(1)->GetGroupIds(), (TStringList{"3", "12"}));
  EXPECT_EQ(loaded.GetUser(1)->GetFullName(), "");
  EXPECT_EQ(loaded.GetStatsDate(), 0);
  loaded.SetStatsDate(39000);
  loaded.LoadFromFile(Base());
  EXPECT_EQ(loaded.GetStatsDate(), 39000);
  EXPECT_EQ(users.GetStatsDate(), 39000);

  // Nothing to write is an empty file, not a missing one.
  TUsersList().SaveToFile(root_ + "/none");
  EXPECT_EQ(ReadBack(root_ + "/none.users.csv"), "");
}

// Blank lines ended by CRLF, LF or CR are skipped. In "bob;b\r\r\n" the lone CR ends the record,
// so bob's password is just "b". Group lines without a usable id are dropped, including the id too
// large to fit. A lone CR also ends a group line, and a last line without a line end is still
// read.
TEST_F(TableFiles, LoadingSkipsBlankLinesAndBadGroupLines) {
  Write("all.users.csv", "\r\nann;pw;;%37%0D%0A;Ann\n\nbob;b\r\r\ncid;c;;;Cid\r\n");
  Write("all.groups.csv", "7;Seven\n\r\nx;Bad\r\n;NoId\r\n12;Twelve\r9999999999;Huge\r\n4");
  TUsersList users;
  users.LoadFromFile(Base());
  ASSERT_EQ(users.Count(), 3);
  EXPECT_EQ(users.GetUser(0)->GetFullName(), "Ann");
  EXPECT_TRUE(users.GetUser(0)->IsInGroup(7));
  EXPECT_EQ(users.GetUser(1)->GetLoginName(), "bob");
  EXPECT_EQ(users.GetUser(1)->GetPassword(), "b");
  EXPECT_EQ(users.GetUser(2)->GetFullName(), "Cid");

  TGroupsList groups;
  groups.LoadFromFile(Base());
  EXPECT_EQ(Ids(groups), (std::vector<int32_t>{7, 12, 4}));
  EXPECT_EQ(groups.GetGroup(1)->GetTitle(), "Twelve");
  EXPECT_EQ(groups.GetGroup(2)->GetTitle(), "");

  // Read by the course's one rule: byte-order marks in front (one or two)
  // are no text, UTF-8 is UTF-8. Saved in the code page, or in UTF-8 where
  // the code page's bytes would read back as another text.
  const std::string mark = "\xEF\xBB\xBF";
  struct Case {
    std::string file, login, saved;
  };
  const std::vector<Case> cases = {
      {mark + "ann;pw;;;Ann\r\n", "ann", "ann;pw;;;Ann\r\n"},
      {mark + mark + "ann;pw;;;Ann\r\n", "ann", "ann;pw;;;Ann\r\n"},
      {"j\xC3\xBCrgen;pw;;;Ann\r\n", "j\xFCrgen", "j\xFCrgen;pw;;;Ann\r\n"},
      {"j\xFCrgen;pw;;;Ann\r\n", "j\xFCrgen", "j\xFCrgen;pw;;;Ann\r\n"},
      // "ï»¿ann" and "Ã©" in the code page: bytes of UTF-8 if written as they are.
      {"\xC3\xAF\xC2\xBB\xC2\xBF" "ann;pw;;;Ann\r\n", mark + "ann", "\xC3\xAF\xC2\xBB\xC2\xBF" "ann;pw;;;Ann\r\n"},
      {"\xC3\x83\xC2\xA9;pw;;;Ann\r\n", "\xC3\xA9", "\xC3\x83\xC2\xA9;pw;;;Ann\r\n"}};
  // Each case is loaded, saved and loaded again, so the login must survive a save in whatever byte
  // form the saver picks.
  for (const Case& c : cases) {
    Write("all.users.csv", c.file);
    users.LoadFromFile(Base());
    ASSERT_EQ(users.Count(), 1);
    EXPECT_EQ(users.GetUser(0)->GetLoginName(), c.login) << c.file;
    users.SaveToFile(Base());
    EXPECT_EQ(ReadBack(Base() + ".users.csv"), c.saved) << c.file;
    users.LoadFromFile(Base());
    EXPECT_EQ(users.GetUser(0)->GetLoginName(), c.login) << c.file;
  }
}

// A missing table file clears whatever the list held, leaving it empty.
TEST_F(TableFiles, MissingFileIsAnEmptyTableButAnUnreadableOneIsAnError) {
  TUsersList users;
  users.AddNew()->SetLoginName("old");
  users.LoadFromFile(root_ + "/nothing");
  EXPECT_EQ(users.Count(), 0);

  TGroupsList groups;
  groups.AddGroup();
  groups.LoadFromFile(root_ + "/nothing");
  EXPECT_EQ(groups.Count(), 0);

  // A folder in the table's place cannot be read: an error, the tables kept.
  ASSERT_EQ(::mkdir((Base() + ".users.csv").c_str(), 0700), 0);
  ASSERT_EQ(::mkdir((Base() + ".groups.csv").c_str(), 0700), 0);
  users.AddNew()->SetLoginName("kept");
  groups.AddGroup();
  // Both loads throw before they change the lists, so each still holds the one entry it had.
  EXPECT_THROW(users.LoadFromFile(Base()), plat::FileError);
  EXPECT_THROW(groups.LoadFromFile(Base()), plat::FileError);
  EXPECT_EQ(users.Count(), 1);
  EXPECT_EQ(groups.Count(), 1);
}

// A password or name holding a semicolon, CR, LF or NUL would split or break its record, so saving
// throws RecordFieldError.
TEST_F(TableFiles, PlainFieldsThatWouldShiftTheRecordAreNotSaved) {
  const std::string old_users = "ann;pw;;;Ann\r\n";
  const std::string old_groups = "1;One\r\n";
  Write("all.users.csv", old_users);
  Write("all.groups.csv", old_groups);

  for (const std::string& bad : std::vector<std::string>{"p;w", "p\rw", "p\nw", std::string("p\0w", 3)}) {
    TUsersList users;
    users.LoadFromFile(Base());
    users.AddNew()->SetPassword(bad);
    EXPECT_THROW(users.SaveToFile(Base()), RecordFieldError);
    // CanSave reports the same check for one user without writing anything.
    EXPECT_FALSE(users.GetUser(1)->CanSave());
    // With the bad user deleted, the same value in the first user's full name still stops the
    // save.
    users.GetUser(0)->SetFullName(bad);
    users.Delete(1);
    EXPECT_THROW(users.SaveToFile(Base()), RecordFieldError);
  }
  TGroupsList groups;
  groups.AddGroup()->SetTitle("a;b");
  EXPECT_THROW(groups.SaveToFile(Base()), RecordFieldError);

  // Every refused save leaves both files exactly as they were.
  EXPECT_EQ(ReadBack(Base() + ".users.csv"), old_users);
  EXPECT_EQ(ReadBack(Base() + ".groups.csv"), old_groups);
  EXPECT_EQ(CountFiles(), 2u);  // no temporary left behind
}

TEST_F(TableFiles, PackageTables) {
  const std::string path = root_ + "/course.vrn";
  {
    TXORFileStream writer(path, TXORFileStream::kCreate, kPackageKey);
    // Only the record before the NUL byte is read, so the list ends with one user.
    writer.AddFile("all.users.csv", "ann;pw;;%31%0D%0A;Ann\r\n" + std::string(1, '\0') + "eve;x;;;Eve\r\n");
    // The line whose id is not a number is dropped; the other two groups load.
    writer.AddFile("all.groups.csv", "1;One\r\nbad;line\r\n2;Two\r\n");
    writer.AddFile("empty.users.csv", "");
    writer.Finish();
  }
  TXORFileStream package(path, TXORFileStream::kRead, kPackageKey);
  TUsersList users;
  // The table's base name matches the package entry without regard to case.
  users.LoadFromPackage("ALL", package);
  ASSERT_EQ(users.Count(), 1);
  EXPECT_TRUE(users.GetUser(0)->IsInGroup(1));

  TGroupsList groups;
  groups.LoadFromPackage("all", package);
  EXPECT_EQ(Ids(groups), (std::vector<int32_t>{1, 2}));
  // A table absent from the package loads as an empty list, replacing the groups read before.
  groups.LoadFromPackage("none", package);
  EXPECT_EQ(groups.Count(), 0);

  // An empty entry also gives an empty list.
  users.LoadFromPackage("empty", package);
  EXPECT_EQ(users.Count(), 0);
}

}  // namespace
}  // namespace content
