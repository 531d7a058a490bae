// answers.xml, the learner's results: where it lies, a record's lines, and
// appending only to a file that ends in whole records.
#include "content/learners/answers_record.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/files/files.h"
#include "tests/support/test_folder.h"

namespace content {
namespace {

// A file is appended to only when the result is an answers file the
// statistics can read; one whose records are whole but whose closing tag is
// missing or cut is completed. Anything else stays byte for byte.
TEST(AnswersRecordFile, OnlyFilesEndingInAWholeRecordAreAppendedTo) {
  plat::testing::TestFolder folder;
  const std::string path = folder.path() + "/Sessions/ann/answers.xml";
  TAnswersRecord record;
  record.date = {2024, 2, 9};
  record.grade = "Pass";
  const std::string lines = FormatAnswersRecord(record);
  EXPECT_EQ(lines.substr(0, 12), "  <Record>\r\n");
  EXPECT_NE(lines.find("    <Date>2024-09-02</Date>\r\n"), std::string::npos);

  EXPECT_EQ(AnswersFilePath("/data/", "Ann"), "/data/Sessions/ann/answers.xml");
  EXPECT_EQ(AnswersFilePath("", "ann"), "");  // no content opened
  // A missing file (and folder) is created with the record in it.
  ASSERT_NO_THROW(AppendAnswersRecord(path, record));
  const std::string one = std::string(kEmptyAnswersDocument).insert(51, lines);
  EXPECT_EQ(plat::ReadWholeFile(path), one);
  EXPECT_EQ(kEmptyAnswersDocument.size(), 61u);

  // A trailing line end stays behind the closing tag; the record goes before it.
  const std::string edited = std::string(kEmptyAnswersDocument) + "\r\n";
  plat::WriteFileAtomic(path, edited);
  ASSERT_NO_THROW(AppendAnswersRecord(path, record));
  EXPECT_EQ(plat::ReadWholeFile(path), std::string(edited).insert(51, lines));

  const std::string two = one.substr(0, one.size() - 10) + lines + "</Dataset>";
  for (const std::string& cut :
       {one.substr(0, one.size() - 10), one.substr(0, one.size() - 4), one.substr(0, one.size() - 12) + " \n"}) {
    plat::WriteFileAtomic(path, cut);
    ASSERT_NO_THROW(AppendAnswersRecord(path, record)) << cut;
    EXPECT_EQ(plat::ReadWholeFile(path), two) << cut;
  }
  plat::WriteFileAtomic(path, kEmptyAnswersDocument.substr(0, 51));
  ASSERT_NO_THROW(AppendAnswersRecord(path, record));
  EXPECT_EQ(plat::ReadWholeFile(path), one);

  std::string nul_inside = two;
  nul_inside[100] = '\0';
  for (const std::string& damaged : std::vector<std::string>{
           "garbage that is no document", "<?xml", "</Datase", "", two.substr(0, two.size() / 2),
           std::string(two.size(), '\0'), "garbage</Record>", "garbage</Dataset>",
           "<Other>\r\n</Other><!-- </Dataset> -->", nul_inside}) {
    plat::WriteFileAtomic(path, damaged);
    try {
      AppendAnswersRecord(path, record);
      ADD_FAILURE() << "appended to " << damaged;
    } catch (const plat::FileError& e) {
      EXPECT_TRUE(e.reason().starts_with("answers.xml is damaged (")) << e.reason();
    }
    EXPECT_EQ(plat::ReadWholeFile(path), damaged);
  }

  // A folder in the file's place stays one.
  ASSERT_EQ(::unlink(path.c_str()), 0);
  plat::CreateFolders(path + "/inside");
  EXPECT_THROW(AppendAnswersRecord(path, record), plat::FileError);
  EXPECT_TRUE(plat::FolderExists(path + "/inside"));
}

}  // namespace
}  // namespace content
