/*
 * Checks the INI reader and writer. Look-ups ignore case in section and key names, values are
 * trimmed with one matching pair of quotes removed, and integers are read strictly. A write
 * changes only the line it needs and keeps all other bytes. WriteIniString refuses section, key or
 * value text that could add lines, sections or keys, leaving the file untouched, and a first write
 * creates the missing file and folder.
 */
#include "platform/files/ini_file.h"

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "tests/support/test_folder.h"

namespace plat {
namespace {

TEST(IniFileRead, FollowsTheProfileRules) {
  // The input mixes CRLF, LF and lone CR line ends, puts a key before any section, repeats a
  // section under another case, and ends without a line break.
  const IniFile ini = IniFile::FromBytes(
      "\xEF\xBB\xBF"
      "orphan=before any section\r\n"
      "[General]\r\n"
      "; Title=commented out\n"
      "  Title  =  \"  My Quiz \"  \r"
      "Url=a=b;c\r\n"
      "title=second\n"
      "Single='x'\n"
      "Odd=\"x'\n"
      "Empty=\n"
      "no equals sign\n"
      "[ subject1 ]\n"
      "MaxQuestions=10\n"
      "[GENERAL]\n"
      "Other=later section of the same name\n"
      "Last=unterminated");
  EXPECT_EQ(ini.Find("general", "TITLE"), "  My Quiz ");  // trimmed, one pair of quotes stripped
  EXPECT_EQ(ini.Find("General", "Url"), "a=b;c");         // after the first '='; ';' inside a value stays
  EXPECT_EQ(ini.Find("General", "Single"), "x");
  // Quotes that do not match are kept as they are.
  EXPECT_EQ(ini.Find("General", "Odd"), "\"x'");
  EXPECT_EQ(ini.Find("General", "Empty"), "");
  // A key placed before the first section belongs to no section.
  EXPECT_EQ(ini.Find("General", "orphan"), std::nullopt);
  EXPECT_EQ(ini.Find("General", "Other"), std::nullopt);  // only the first section of a name counts
  EXPECT_EQ(ini.Find("Subject1", "maxquestions"), "10");
  EXPECT_EQ(ini.Find("Missing", "x"), std::nullopt);
  EXPECT_EQ(ini.ReadString("Subject1", "Missing", "fallback"), "fallback");
  EXPECT_EQ(ini.ReadString("Subject1", "MaxQuestions", "fallback"), "10");
  EXPECT_EQ(ini.ReadInteger("Subject1", "MaxQuestions", 20), 10);
  EXPECT_EQ(ini.ReadInteger("Subject1", "Missing", 20), 20);
  EXPECT_EQ(ini.ReadInteger("General", "Title", 20), 20);  // not an integer: the default

  const std::vector<std::pair<std::string, std::string>> expected = {
      {"Title", "  My Quiz "}, {"Url", "a=b;c"}, {"title", "second"},
      {"Single", "x"},         {"Odd", "\"x'"},  {"Empty", ""}};
  // ReadSection keeps file order, keeps keys that differ only in case, such as Title and title, as
  // separate entries, and keeps the names as spelled.
  EXPECT_EQ(ini.ReadSection("general"), expected);
}

TEST(IniFileRead, IntegersAreStrict) {
  const IniFile ini = IniFile::FromBytes(
      "[S]\nPlain=12\nSigned=-7\nQuoted=\"5\"\nTail=3x\nInner=1 2\nHuge=99999999999\nHex=$10\nBare=\n");
  // 99 is the default, so an expected 99 means the value was rejected: trailing or inner text, a
  // number beyond 32 bits, a $ prefix and an empty value all fall back, while one pair of quotes
  // around digits is accepted.
  const std::pair<const char*, int32_t> cases[] = {{"Plain", 12}, {"Signed", -7}, {"Quoted", 5}, {"Tail", 99},
                                                   {"Inner", 99}, {"Huge", 99},   {"Hex", 99},   {"Bare", 99}};
  for (const auto& [key, expected] : cases) EXPECT_EQ(ini.ReadInteger("s", key, 99), expected) << key;
}

TEST(IniFileWrite, KeepsEveryOtherLineByteForByte) {
  // The expected bytes below show the layout rules. A changed key keeps its line ending, and an
  // added key goes after the section's last key line with CRLF. An unterminated last line gets
  // CRLF before anything is added after it.
  IniFile ini = IniFile::FromBytes(
      "\xEF\xBB\xBF; header comment\n"
      "[A]\n"
      "x=1\n"
      "X=2\n"
      "\n"
      "[B]\r"
      "y=3");
  EXPECT_EQ(ini.Find("A", "x"), "1");
  ini.SetString("a", "x", "new");         // replaces the first occurrence only
  EXPECT_EQ(ini.Find("A", "x"), "new");   // a look-up after a change sees it
  ini.SetString("A", "z", "added");       // after the section's last key, before the blank line
  ini.SetString("B", "w", "  padded ");   // after an unterminated last line; quoted to read back
  // A value that itself starts and ends with quotes gets one more pair, so the reader's removal of
  // one pair gives back the original.
  ini.SetString("C", "v", "\"quoted\"");  // a new section at the end
  EXPECT_EQ(ini.ToBytes(),
            "\xEF\xBB\xBF; header comment\n"
            "[A]\n"
            "x=new\n"
            "X=2\n"
            "z=added\r\n"
            "\n"
            "[B]\r"
            "y=3\r\n"
            "w=\"  padded \"\r\n"
            "[C]\r\n"
            "v=\"\"quoted\"\"\r\n");
  const IniFile reread = IniFile::FromBytes(ini.ToBytes());
  EXPECT_EQ(reread.Find("B", "w"), "  padded ");
  EXPECT_EQ(reread.Find("C", "v"), "\"quoted\"");
  // X is found through the case-folded look-up of the first x, whose value is now new.
  EXPECT_EQ(reread.Find("A", "X"), "new");
}

TEST(IniFileWrite, RefusesTextThatWouldAddLinesOrKeys) {
  // Each refused entry holds a line break, a NUL, a closing bracket in a section, a section or
  // comment start in a key, an = in a key, or a blank key.
  const std::string nul("a\0b", 3);
  const struct {
    std::string section, key, value;
  } refused[] = {
      {"S", "k", "v\r\n[Admin]\r\nPassword=x"},
      {"S", "k", "v\rw"},
      {"S", "k", nul},
      {"S\n", "k", "v"},
      {"S", "k\nx", "v"},
      {"S", nul, "v"},
      {"S]x", "k", "v"},
      {"S", "[Other]", "v"},
      {"S", ";k", "v"},
      {"S", "a=b", "v"},
      {"S", "  ", "v"},
  };
  testing::TestFolder folder;
  const std::string path = folder.path() + "/admin.sysdata";
  WriteFileAtomic(path, "[S]\r\nk=old\r\n");
  for (const auto& r : refused) {
    EXPECT_THROW(WriteIniString(path, r.section, r.key, r.value), IniError) << r.section << "/" << r.key;
  }
  // After every refusal the file is byte for byte as first written.
  EXPECT_EQ(ReadWholeFile(path), "[S]\r\nk=old\r\n");
}

TEST(IniFileWrite, FileRoundTripCreatesMissingFileAndFolder) {
  testing::TestFolder folder;
  const std::string path = folder.path() + "/sub/project.ini";
  // Loading a missing file gives an empty INI rather than an error.
  EXPECT_EQ(IniFile::Load(path).Find("S", "k"), std::nullopt);
  EXPECT_FALSE(PathExists(folder.path() + "/sub"));  // reading creates nothing

  WriteIniString(path, "Subject1", "Title", "First");
  WriteIniString(path, "Subject1", "MaxQuestions", "5");
  WriteIniString(path, "subject1", "title", "Second");
  // The third write matches Title without regard to case and rewrites that line with the key as
  // now spelled, so it stays ahead of MaxQuestions.
  EXPECT_EQ(ReadWholeFile(path), "[Subject1]\r\ntitle=Second\r\nMaxQuestions=5\r\n");
  EXPECT_EQ(IniFile::Load(path).Find("SUBJECT1", "Title"), "Second");
  // Loading a folder throws FileError.
  EXPECT_THROW(IniFile::Load(folder.path()), FileError);
}

}  // namespace
}  // namespace plat
