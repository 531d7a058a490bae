// The users and groups tables as files: what makes a table file unreadable
// as a whole, where the tables are read from, a change to both made as one,
// and the open content's tables changed so that a change is stored or not
// made.
#include "content/learners/tables.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "content/learners/groups.h"
#include "content/learners/learner_tables.h"
#include "content/learners/table_file.h"
#include "content/learners/tables_change.h"
#include "content/learners/users.h"
#include "platform/files/files.h"
#include "tests/support/test_folder.h"

namespace content {
namespace {

const char* NoDigits(std::string_view record) {
  return record.find_first_of("0123456789") == std::string_view::npos ? nullptr : "holds a digit";
}

// ASCII text as a Windows editor saves it as "Unicode": UTF-16, its mark in front.
std::string Utf16(std::string_view ascii, bool little_endian) {
  std::string bytes = little_endian ? "\xFF\xFE" : "\xFE\xFF";
  for (const char c : ascii) bytes += little_endian ? std::string{c, '\0'} : std::string{'\0', c};
  return bytes;
}

TEST(TableFile, TextsThatWouldLoseRecordsWhenSavedAreFaults) {
  struct Case {
    std::string text;
    std::optional<std::string> fault;
  };
  const std::vector<Case> cases = {
      {"", std::nullopt},
      {"\xEF\xBB\xBF" "a;b\r\n\r\nc\n", std::nullopt},
      {"a;b\r\nc", "the last record has no line end (the file was cut short)"},
      {"a;b\r\n" + std::string("c\0d", 3) + "\r\n", "record 2 holds a NUL byte"},
      {"a;b;c\r\n", "record 1 has more fields than a record of this table"},
      {"a\r\nb7\r\n", "record 2 holds a digit"},
      // Judged by their text, which holds no NUL.
      {Utf16("a;b\r\nc\r\n", true), std::nullopt},
      {Utf16("a;b\r\nc;d;e\r\n", false), "record 2 has more fields than a record of this table"},
  };
  for (const Case& c : cases) EXPECT_EQ(TableTextFault(c.text, 2, TTableWriter::kPlayer, NoDigits), c.fault) << c.text;
  // The author's editor may end the last line without a line end.
  EXPECT_EQ(TableTextFault("a;b\r\nc", 2, TTableWriter::kAuthor, NoDigits), std::nullopt);

  EXPECT_EQ(TableText({"a", "b"}), "a\r\nb\r\n");

  plat::testing::TestFolder folder;
  EXPECT_EQ(ReadTableFile(folder.path() + "/missing"), std::nullopt);
  EXPECT_THROW(ReadTableFile(folder.path()), plat::FileError);  // a folder is no empty table
}

// The data folder's table first, under any letter case; else the content
// folder's, whose last line may lack its line end; a table of the data
// folder cut short holds what was read and names its fault.
TEST(Tables, TheDataFoldersTableComesFirstAndACutOneIsAFault) {
  plat::testing::TestFolder folder;
  const std::string data = folder.path() + "/data/";
  const std::string content = folder.path() + "/content/";
  plat::WriteFileAtomic(content + "all.users.csv", "cid;c;;;Cid\r\ndan;d;;;Dan");
  plat::WriteFileAtomic(content + "all.groups.csv", "1;One\r\n");
  plat::CreateFolders(data);
  TUsersList users;
  TGroupsList groups;
  EXPECT_EQ(LoadUsersTable(users, data, content, nullptr), std::nullopt);
  EXPECT_EQ(LoadGroupsTable(groups, data, content, nullptr), std::nullopt);
  EXPECT_TRUE(users.HasLoginName("cid"));
  EXPECT_TRUE(users.HasLoginName("dan"));
  EXPECT_EQ(groups.Count(), 1);

  plat::WriteFileAtomic(data + "ALL.Users.csv", "ann;a;;;Ann\r\nbob;b");
  const std::optional<TTableFault> fault = LoadUsersTable(users, data, content, nullptr);
  ASSERT_TRUE(fault);
  EXPECT_EQ(fault->path, data + "ALL.Users.csv");
  EXPECT_EQ(fault->reason, "the last record has no line end (the file was cut short)");
  EXPECT_TRUE(users.HasLoginName("ann"));
  EXPECT_FALSE(users.HasLoginName("cid"));
}

// The change file holds the pair that counts: finished at the next start, or
// left alone when it is not whole.
TEST(TablesChange, AChangeCutShortIsFinishedAndOneNotWholeIsLeftAlone) {
  const TTablesTexts texts{"ann;a;;;Ann\r\n", "1;One\r\n"};
  const std::string bytes = FormatTablesChange(texts);
  EXPECT_EQ(bytes, "users 13\r\nann;a;;;Ann\r\ngroups 7\r\n1;One\r\n");
  ASSERT_TRUE(ParseTablesChange(bytes));
  EXPECT_EQ(ParseTablesChange(bytes)->groups, texts.groups);
  for (const std::string& bad :
       std::vector<std::string>{bytes.substr(0, bytes.size() - 1), bytes + "x", "users 13\r\n", "users -1\r\n"})
    EXPECT_FALSE(ParseTablesChange(bad)) << bad;

  plat::testing::TestFolder folder;
  const std::string base = folder.path() + "/all";
  EXPECT_EQ(FinishTablesChange(base).kind, TTablesFinish::Kind::kNone);
  plat::WriteFileAtomic(base + ".tables-change", bytes.substr(0, 20));
  EXPECT_EQ(FinishTablesChange(base).kind, TTablesFinish::Kind::kUnreadable);
  EXPECT_FALSE(plat::PathExists(base + ".users.csv"));
  plat::WriteFileAtomic(base + ".tables-change", bytes);
  EXPECT_EQ(FinishTablesChange(base).kind, TTablesFinish::Kind::kFinished);
  EXPECT_EQ(plat::ReadWholeFile(base + ".users.csv"), texts.users);
  EXPECT_EQ(plat::ReadWholeFile(base + ".groups.csv"), texts.groups);
  EXPECT_FALSE(plat::PathExists(base + ".tables-change"));

  const TTablesTexts after{"bob;b;;;Bob\r\n", "2;Two\r\n"};
  EXPECT_EQ(WriteTablesChange(base, texts, after).kind, TTablesWrite::Kind::kStored);
  EXPECT_EQ(plat::ReadWholeFile(base + ".users.csv"), after.users);
  EXPECT_EQ(plat::ReadWholeFile(base + ".groups.csv"), after.groups);
  EXPECT_FALSE(plat::PathExists(base + ".tables-change"));
}

// A change is stored in the data folder before the held tables take it;
// while a table could not be read whole, none is made.
TEST(LearnerTables, AChangeIsStoredBeforeItIsMadeAndNoneWhileATableIsCut) {
  plat::testing::TestFolder folder;
  TOpenDataFolder data{folder.path() + "/", ""};
  plat::WriteFileAtomic(data.path + "all.users.csv", "ann;a;;;Ann\r\n");
  TLearnerTables tables(data);
  tables.LoadTables("", nullptr);
  ASSERT_EQ(tables.GetUsers().Count(), 1);
  const auto add_bob = [](TUsersList& users, TGroupsList& groups) {
    users.AddNew()->SetLoginName("bob");
    groups.AddGroup()->SetTitle("Crew");
  };
  EXPECT_EQ(tables.ChangeTables(add_bob), std::nullopt);
  EXPECT_EQ(tables.GetUsers().Count(), 2);
  EXPECT_EQ(plat::ReadWholeFile(data.path + "all.users.csv"), "ann;a;;;Ann\r\nbob;;;;\r\n");
  EXPECT_EQ(plat::ReadWholeFile(data.path + "all.groups.csv"), "1;Crew\r\n");

  plat::WriteFileAtomic(data.path + "all.users.csv", "ann;a;;;Ann\r\nbob");
  ::testing::internal::CaptureStderr();
  tables.LoadTables("", nullptr);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("cannot be read whole"), std::string::npos);
  ASSERT_TRUE(tables.GetUsersFault());
  const std::optional<std::string> refused = tables.ChangeTables(add_bob);
  ASSERT_TRUE(refused);
  EXPECT_NE(refused->find("No change can be stored while the users table cannot be read whole"), std::string::npos);
  EXPECT_EQ(plat::ReadWholeFile(data.path + "all.users.csv"), "ann;a;;;Ann\r\nbob");
}

}  // namespace
}  // namespace content
