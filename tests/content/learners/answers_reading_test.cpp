// Reading answers.xml back into the users' score records, leniently: a
// hand-edited record or file loses only what is damaged.
#include "content/learners/answers_reading.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/time/clock.h"
#include "tests/support/test_folder.h"

namespace content {
namespace {

plat::DateTime Day(int year, int month, int day) {
  plat::DateTime date = 0;
  EXPECT_TRUE(plat::TryEncodeDate(year, month, day, date));
  return date;
}

std::string Record(const std::string& test_id, const std::string& date, const std::string& subject,
                   const std::string& max_score, const std::string& answered, const std::string& grade,
                   const std::string& usage = "1") {
  return "<Record><Testid>" + test_id + "</Testid><Date>" + date + "</Date><Subject>" + subject +
         "</Subject><MaxScore>" + max_score + "</MaxScore><AnsweredScore>" + answered + "</AnsweredScore><Grade>" +
         grade + "</Grade><Usage>" + usage + "</Usage></Record>";
}

std::string Document(const std::vector<std::string>& records) {
  std::string body;
  for (const std::string& record : records) body += record;
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Dataset>" + body + "</Dataset>";
}

// Today is 14 March 2025.
class AnswersReading : public ::testing::Test {
 protected:
  AnswersReading() { clock_.SetNow({2025, 3, 14, 12, 0, 0, 0, 5}); }

  // A user with one test of the given score in the subject, or none.
  TUser& AddUser(const std::string& name, int subject, const std::vector<int>& percentages) {
    TUser& user = *users_.AddNew();
    user.SetLoginName(name);
    user.SetFullName(name);
    for (size_t i = 0; i < percentages.size(); ++i) {
      TTest& test = user.GetSubjects().FindOrAdd(subject).FindOrAddTest(static_cast<int>(i) + 1);
      test.max_score = 100;
      test.answered_score = percentages[i];
      test.date = Day(2025, 3, 1);
    }
    return user;
  }

  plat::ManualClock clock_;
  plat::ScopedProcessClock scoped_{clock_};
  TUsersList users_;
};

TEST_F(AnswersReading, AnswersReadBackDayBeforeMonthAndTheBestRunningTotal) {
  EXPECT_EQ(ScanAnswersDate("2024-25-12"), (std::array<int, 3>{2024, 25, 12}));
  EXPECT_EQ(ScanAnswersDate(" 2024- 3-x"), (std::array<int, 3>{2024, 3, 0}));
  EXPECT_EQ(ScanAnswersDate(""), (std::array<int, 3>{0, 0, 0}));

  TSubjects subjects;
  ASSERT_TRUE(ReadAnswersDocument(Document({Record("7", "2024-25-12", "2", "100", "40", "Low", "3"),
                                            Record("7", "2024-03-01", "2", "120", "60", "High", "2"),
                                            Record("7", "2024-04-01", "2", "90", "60", "Later", "5"),
                                            Record("8", "2024-05-01", "1", "10", "5", "")}),
                                  subjects));
  ASSERT_EQ(subjects.Count(), 2);
  const TSubject& second = subjects.GetSubject(0);
  EXPECT_EQ(second.GetSubjectNumber(), 2);
  EXPECT_EQ(second.GetUsage(), 5);
  ASSERT_EQ(second.TestCount(), 1);
  const TTest& test = second.GetTest(0);
  EXPECT_EQ(test.answered_score, 60);
  EXPECT_EQ(test.max_score, 120);
  EXPECT_EQ(test.grade, "High");  // the first record to reach 60
  EXPECT_EQ(test.date, Day(2024, 1, 3));
  EXPECT_EQ(subjects.GetSubject(1).GetTest(0).date, Day(2024, 1, 5));
}

TEST_F(AnswersReading, HandEditedAnswersLoseOnlyTheBadRecords) {
  TSubjects subjects;
  ASSERT_TRUE(ReadAnswersDocument(
      Document({Record("", "2024-01-01", "1", "10", "5", "A"), Record("1", "2024-01-01", "x", "10", "5", "A"),
                Record("2", "", "1", "10", "5", "A"), Record("3", "2024-31-02", "1", "10", "5", "A"),
                Record("4", "2024-01-01", "1", "10", " 7 ", "Pass & merit", "many"),
                "<Record><Testid>5</Testid><Date>2024-02-01</Date><Subject>1</Subject>"
                "<MaxScore>10</MaxScore><AnsweredScore>3</AnsweredScore></Record>"}),
      subjects));
  ASSERT_EQ(subjects.Count(), 1);
  const TSubject& subject = subjects.GetSubject(0);
  ASSERT_EQ(subject.TestCount(), 2);
  EXPECT_EQ(subject.GetTest(0).test_id, 4);
  EXPECT_EQ(subject.GetTest(0).answered_score, 7);
  EXPECT_EQ(subject.GetTest(0).grade, "Pass & merit");  // a raw '&' of an older file
  EXPECT_EQ(subject.GetUsage(), 0);                     // "many" reads as 0
  EXPECT_EQ(subject.GetTest(1).grade, "");              // no Grade at all

  // A file that is not XML leaves the records as they were.
  EXPECT_FALSE(ReadAnswersDocument("<Dataset><Record>", subjects));
  EXPECT_EQ(subjects.GetSubject(0).TestCount(), 2);

  // Damaged in the middle (a record cut short runs into the next, a stray
  // closing tag) and at the end: every record that stands whole still counts.
  ASSERT_TRUE(ReadAnswersDocument("<?xml version=\"1.0\"?>\r\n<Dataset>\r\n" +
                                      Record("1", "2024-01-01", "1", "10", "4", "A") +
                                      "<Record><Testid>2</Tes\r\n" + Record("3", "2024-29-02", "1", "10", "9", "B") +
                                      "</Grade></Record>" + Record("4", "2024-01-03", "2", "20", "5", "C") +
                                      "<Record><Testid>5</Testid><Date>2024-01-0",
                                  subjects));
  ASSERT_EQ(subjects.Count(), 2);
  ASSERT_EQ(subjects.GetSubject(0).TestCount(), 2);
  EXPECT_EQ(subjects.GetSubject(0).GetTest(0).test_id, 1);
  EXPECT_EQ(subjects.GetSubject(0).GetTest(1).test_id, 3);
  EXPECT_EQ(subjects.GetSubject(0).GetTest(1).date, Day(2024, 2, 29));
  ASSERT_EQ(subjects.GetSubject(1).TestCount(), 1);
  EXPECT_EQ(subjects.GetSubject(1).GetTest(0).answered_score, 5);
  // Openings without an end before a whole record.
  std::string openings;
  for (int i = 0; i < 100000; ++i) openings += "<Record>";
  ASSERT_TRUE(ReadAnswersDocument("<Dataset>" + openings + Record("6", "2024-01-01", "3", "10", "2", "D"), subjects));
  ASSERT_EQ(subjects.Count(), 1);
  EXPECT_EQ(subjects.GetSubject(0).GetSubjectNumber(), 3);

  // Sums beyond 32 bits, as a bank of high-scoring questions records them.
  ASSERT_TRUE(ReadAnswersDocument(Document({Record("1", "2024-01-01", "1", "3000000000", "1500000000", "A"),
                                            Record("1", "2024-01-01", "1", "3000000000", "2999999999", "B"),
                                            Record("2", "2024-01-01", "1", "9223372036854775807",
                                                   "9223372036854775807", "C")}),
                                  subjects));
  TSubject& big = subjects.GetSubject(0);
  ASSERT_EQ(big.TestCount(), 2);
  big.CalcStats(-1, -1);
  EXPECT_EQ(big.GetTest(0).answered_score, 99);
  EXPECT_EQ(big.GetTest(0).grade, "B");
  EXPECT_EQ(big.GetTest(1).answered_score, 100);
}

TEST_F(AnswersReading, CalcUserStatsReadsWhatExistsAndCreatesNothing) {
  plat::testing::TestFolder folder;
  const std::string data = folder.path() + "/";
  TUser& sam = AddUser("sam", 1, {});
  TUser& ann = AddUser("ann", 4, {90});
  AddUser("bad", 1, {});
  // Sam's folder name is sam's: sam's records are not Sam's.
  const TUser& other_sam = AddUser("Sam", 1, {});
  plat::CreateFolders(data + "Sessions/sam");
  plat::CreateFolders(data + "Sessions/bad");
  plat::WriteFileAtomic(data + "Sessions/sam/answers.xml", Document({Record("1", "2025-02-03", "1", "10", "8", "B")}));
  plat::WriteFileAtomic(data + "Sessions/bad/answers.xml", "not xml");
  const auto expect_read = [&](int32_t score) {
    EXPECT_EQ(users_.GetStatsDate(), Day(2025, 3, 14));
    ASSERT_EQ(sam.GetSubjects().Count(), 1);
    EXPECT_EQ(sam.GetSubjects().GetSubject(0).GetTest(0).answered_score, score);
    EXPECT_EQ(other_sam.GetSubjects().Count(), 0);
    // No file: the records of an earlier reading stay, and no folder appears.
    EXPECT_EQ(ann.GetSubjects().GetSubject(0).GetTest(0).answered_score, 90);
    EXPECT_FALSE(plat::PathExists(data + "Sessions/ann"));
  };
  CalcUserStats(users_, data);
  expect_read(8);
  // Through the cache of files read: the same, also when a file changes
  // without changing its size.
  TAnswersCache cache;
  CalcUserStats(users_, data, &cache);
  expect_read(8);
  CalcUserStats(users_, data, &cache);
  expect_read(8);
  plat::WriteFileAtomic(data + "Sessions/sam/answers.xml", Document({Record("1", "2025-02-03", "1", "10", "9", "B")}));
  CalcUserStats(users_, data, &cache);
  expect_read(9);
}

}  // namespace
}  // namespace content
