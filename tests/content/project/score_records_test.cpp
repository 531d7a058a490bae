/*
 * Tests the score statistics of one subject, a set of subjects and per-month bookkeeping.
 * TSubject::CalcStats(month, year) rescales each test to a score out of 100 and stores it back. It
 * then finds the best test, either over all time (-1, -1) or for the given month, falling back to
 * the latest earlier month that has a score. It also computes an improvement figure for today's
 * month. The fixture installs a ManualClock as the process clock, so each test calls SetToday
 * before CalcStats. TSubjects combines its subjects' figures, and TMonthScores finds, sorts and
 * looks back over months.
 */
#include "content/project/score_records.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/time/clock.h"
#include "platform/time/date_time.h"

namespace content {
namespace {

// Gives midnight of the day; adding a fraction, as AddMarchAndApril does, moves the time within
// that day.
plat::DateTime Day(int year, int month, int day) {
  plat::DateTime value = 0;
  EXPECT_TRUE(plat::TryEncodeDate(year, month, day, value));
  return value;
}

// Statistics read "today" from the process clock; each test fixes it.
class ScoreRecords : public ::testing::Test {
 protected:
  // Noon keeps the chosen day as today.
  void SetToday(int year, int month, int day) { clock_.SetNow(plat::LocalTime{year, month, day, 12, 0, 0, 0, 0}); }

  // Writes raw, unscaled scores; FindOrAddTest returns the test already stored under id or a new
  // one.
  static void AddTest(TSubject& subject, int32_t id, int32_t answered, int32_t max, plat::DateTime date,
                      const std::string& grade) {
    TTest& test = subject.FindOrAddTest(id);
    test.answered_score = answered;
    test.max_score = max;
    test.date = date;
    test.grade = grade;
  }

  // 30 of 60 points in March 2006, 90 of 100 in April 2006.
  static void AddMarchAndApril(TSubject& subject) {
    AddTest(subject, 1, 30, 60, Day(2006, 3, 10), "C");
    AddTest(subject, 2, 90, 100, Day(2006, 4, 5) + 0.75, "A");
  }

  // clock_ is declared before scoped_ so that it is constructed before scoped_ installs it and
  // destroyed after scoped_ removes it.
  plat::ManualClock clock_;
  plat::ScopedProcessClock scoped_{clock_};
};

// 30 of 60 is stored back as 50 of 100, and 90 of 100 stays as it is, so test 2 is the best at 90.
TEST_F(ScoreRecords, AllTimeBestAndPercentagesStoredBack) {
  SetToday(2006, 4, 20);
  TSubject subject(3);
  AddMarchAndApril(subject);
  subject.CalcStats(-1, -1);
  EXPECT_EQ(subject.GetBestScore(), 90);
  EXPECT_EQ(subject.GetBestGrade(), "A");
  EXPECT_EQ(subject.GetBestTestId(), 2);
  EXPECT_EQ(subject.GetBestDate(), Day(2006, 4, 5) + 0.75);
  EXPECT_EQ(subject.GetTestCount(), 2);
  EXPECT_EQ(subject.GetMaxScore(), 100);
  EXPECT_EQ(subject.GetTest(0).answered_score, 50);
  EXPECT_EQ(subject.GetTest(0).max_score, 100);
  EXPECT_EQ(subject.GetTest(1).answered_score, 90);

  // A second run finds the same figures and leaves the tests alone.
  const int32_t improvement = subject.GetImprovement();
  // The scores are already out of 100, so a second scaling leaves them unchanged.
  subject.CalcStats(-1, -1);
  EXPECT_EQ(subject.GetBestScore(), 90);
  EXPECT_EQ(subject.GetImprovement(), improvement);
  EXPECT_EQ(subject.GetTest(0).answered_score, 50);
  EXPECT_EQ(subject.GetTest(1).max_score, 100);
}

TEST_F(ScoreRecords, OneMonthAndTheFallbackToAnEarlierMonth) {
  SetToday(2006, 6, 1);
  TSubject subject(1);
  AddMarchAndApril(subject);
  // Only March counts for the best score, giving 50 and "C", but the test count still includes
  // both months.
  subject.CalcStats(3, 2006);
  EXPECT_EQ(subject.GetBestScore(), 50);
  EXPECT_EQ(subject.GetBestGrade(), "C");
  EXPECT_EQ(subject.GetTestCount(), 2);

  subject.CalcStats(5, 2006);  // no May tests: April stands in
  EXPECT_EQ(subject.GetBestScore(), 90);
  EXPECT_EQ(subject.GetBestGrade(), "A");

  subject.CalcStats(2, 2006);  // nothing up to February
  EXPECT_EQ(subject.GetBestScore(), 0);
  EXPECT_EQ(subject.GetBestGrade(), "");

  subject.CalcStats(3, 2005);  // same month, other year
  EXPECT_EQ(subject.GetBestScore(), 0);
}

// Improvement is today's month score minus the integer mean of the three months before it, with
// months without tests counting 0. In May that is 90 - 140/3 = 44, and in April 90 - 50/3 = 74.
TEST_F(ScoreRecords, ImprovementComparesTodaysMonthWithTheThreeBefore) {
  TSubject subject(1);
  AddMarchAndApril(subject);
  // May 2006: current 90 (April stands in); April 90, March 50, February 0.
  SetToday(2006, 5, 15);
  subject.CalcStats(3, 2006);  // the month asked for does not matter
  EXPECT_EQ(subject.GetImprovement(), 90 - (90 + 50 + 0) / 3);

  // April 2006: current 90; March 50, February 0, January 0.
  SetToday(2006, 4, 1);
  subject.CalcStats(-1, -1);
  EXPECT_EQ(subject.GetImprovement(), 90 - 50 / 3);

  // Before any test: nothing to compare.
  SetToday(2006, 2, 1);
  // In February no month up to today has a score, so the improvement is 0.
  subject.CalcStats(-1, -1);
  EXPECT_EQ(subject.GetImprovement(), 0);
}

// In January the three earlier months are December to October of 2006, giving 70 - 170/3 = 14. The
// February test is left out of the improvement but still counts for the all-time best of 95.
TEST_F(ScoreRecords, ImprovementInJanuaryLooksAtTheYearBefore) {
  TSubject subject(1);
  AddTest(subject, 1, 30, 100, Day(2006, 10, 3), "D");
  AddTest(subject, 2, 60, 100, Day(2006, 11, 3), "C");
  AddTest(subject, 3, 80, 100, Day(2006, 12, 3), "B");
  AddTest(subject, 4, 70, 100, Day(2007, 1, 3), "B");
  AddTest(subject, 5, 95, 100, Day(2007, 2, 3), "A");  // after today: ignored
  SetToday(2007, 1, 20);
  subject.CalcStats(-1, -1);
  EXPECT_EQ(subject.GetImprovement(), 70 - (80 + 60 + 30) / 3);
  EXPECT_EQ(subject.GetBestScore(), 95);
}

// 1 of 2 scales to 50, the same as 50 of 100, and on a tie the first test stays best.
TEST_F(ScoreRecords, TiesKeepTheEarlierTest) {
  SetToday(2006, 6, 1);
  TSubject subject(1);
  AddTest(subject, 7, 1, 2, Day(2006, 4, 1), "first");
  AddTest(subject, 8, 50, 100, Day(2006, 4, 2), "second");
  subject.CalcStats(-1, -1);
  EXPECT_EQ(subject.GetBestTestId(), 7);
  EXPECT_EQ(subject.GetBestGrade(), "first");
  EXPECT_EQ(subject.GetBestDate(), Day(2006, 4, 1));
  // The month's best keeps the earlier grade too.
  subject.CalcStats(5, 2006);
  EXPECT_EQ(subject.GetBestScore(), 50);
  EXPECT_EQ(subject.GetBestGrade(), "first");
}

// A test worth 0 is stored as 0 out of 100. The int32 extremes keep their values rather than being
// scaled, and a second run gives the same result.
TEST_F(ScoreRecords, TestsWorthNothingOrTooMuchStayInRange) {
  SetToday(2006, 6, 1);
  TSubject subject(1);
  AddTest(subject, 1, 5, 0, Day(2006, 4, 1), "zero");
  AddTest(subject, 2, std::numeric_limits<int32_t>::max(), 1, Day(2006, 4, 2), "huge");
  AddTest(subject, 3, std::numeric_limits<int32_t>::min(), 1, Day(2006, 5, 2), "low");
  subject.CalcStats(-1, -1);
  EXPECT_EQ(subject.GetTest(0).answered_score, 0);
  EXPECT_EQ(subject.GetTest(0).max_score, 100);
  EXPECT_EQ(subject.GetTest(1).answered_score, std::numeric_limits<int32_t>::max());
  EXPECT_EQ(subject.GetTest(2).answered_score, std::numeric_limits<int32_t>::min());
  EXPECT_EQ(subject.GetBestScore(), std::numeric_limits<int32_t>::max());
  subject.CalcStats(-1, -1);
  EXPECT_EQ(subject.GetTest(0).answered_score, 0);
}

TEST_F(ScoreRecords, SubjectTestsAndClear) {
  TSubject subject(4);
  // A test added this way starts with max_score 0, whereas a default TTest has 100.
  TTest& added = subject.FindOrAddTest(9);
  EXPECT_EQ(added.max_score, 0);
  EXPECT_EQ(added.answered_score, 0);
  added.answered_score = 3;
  EXPECT_EQ(subject.FindOrAddTest(9).answered_score, 3);
  EXPECT_EQ(subject.TestCount(), 1);
  EXPECT_EQ(TTest().max_score, 100);

  SetToday(2006, 6, 1);
  subject.SetUsage(5);
  subject.CalcStats(-1, -1);
  // Clear empties the tests, usage and statistics but keeps the subject number.
  subject.Clear();
  EXPECT_EQ(subject.TestCount(), 0);
  EXPECT_EQ(subject.GetUsage(), 0);
  EXPECT_EQ(subject.GetBestScore(), 0);
  EXPECT_EQ(subject.GetSubjectNumber(), 4);

  subject.CalcStats(-1, -1);
  EXPECT_EQ(subject.GetTestCount(), 0);
  EXPECT_EQ(subject.GetImprovement(), 0);

  // A few tests are searched one by one, many through a hash built on the
  // way: each id finds its own test either way, and again after a Clear.
  for (int round = 0; round < 2; ++round) {
    // Ids 280 down to 7 are added in descending order, each storing its own id so that a mix-up
    // shows.
    for (int32_t id = 40; id > 0; --id) subject.FindOrAddTest(id * 7).answered_score = id;
    ASSERT_EQ(subject.TestCount(), 40);
    for (int32_t id = 1; id <= 40; ++id) EXPECT_EQ(subject.FindOrAddTest(id * 7).answered_score, id) << id;
    EXPECT_EQ(subject.TestCount(), 40);
    subject.Clear();
  }
}

// The first subject's improvement is 40, the second's 80 - 160/3 = 27 and the third's 80 - 80/3 =
// 54. The second and third tie on 80, and the earlier subject, 5, is taken as best. Usage sums to
// 3 + 4 and tests to 4.
TEST_F(ScoreRecords, SubjectsTakeTheBestSubjectAndTheSums) {
  SetToday(2006, 5, 15);
  TSubjects user;
  user.CalcStats(-1, -1);
  EXPECT_EQ(user.GetImprovement(), 0);
  EXPECT_EQ(user.GetBestScore(), 0);

  TSubject& first = user.FindOrAdd(2);
  AddTest(first, 1, 40, 100, Day(2006, 5, 1), "C");  // improvement 40
  first.SetUsage(3);
  TSubject& second = user.FindOrAdd(5);
  AddTest(second, 1, 80, 100, Day(2006, 3, 1), "B");  // improvement 80 - 160/3
  AddTest(second, 2, 40, 100, Day(2006, 3, 2), "C");
  second.SetUsage(4);
  TSubject& third = user.FindOrAdd(6);              // ties with the second: the earlier wins
  AddTest(third, 1, 8, 10, Day(2006, 4, 1), "B-");  // improvement 80 - 80/3
  EXPECT_EQ(&user.FindOrAdd(2), &first);
  EXPECT_EQ(user.Count(), 3);

  user.CalcStats(-1, -1);
  EXPECT_EQ(user.GetBestScore(), 80);
  EXPECT_EQ(user.GetBestSubjectNumber(), 5);
  EXPECT_EQ(user.GetBestTestId(), 1);
  EXPECT_EQ(user.GetBestGrade(), "B");
  EXPECT_EQ(user.GetBestDate(), Day(2006, 3, 1));
  EXPECT_EQ(user.GetUsage(), 7);
  EXPECT_EQ(user.GetTestCount(), 4);
  EXPECT_EQ(user.GetImprovement(), 80 - 80 / 3);  // the third subject's
  EXPECT_EQ(user.GetMaxScore(), 100);

  user.Clear();
  EXPECT_EQ(user.Count(), 0);
  EXPECT_EQ(user.GetBestScore(), 0);
}

TEST(MonthScores, SortAndLookBack) {
  TMonthScores months;
  // Entries are added out of order; FindOrAdd returns the entry already stored for a month and
  // year, and a new one starts with test_count 0.
  months.FindOrAdd(6, 2006).best_score = 60;
  months.FindOrAdd(1, 2006).best_score = 10;
  TMonthScore& march = months.FindOrAdd(3, 2006);
  march.best_score = 0;
  months.FindOrAdd(12, 2005).best_score = 5;
  months.FindOrAdd(12, 2005).best_grade = "dec";
  EXPECT_EQ(&months.FindOrAdd(3, 2006), &march);
  EXPECT_EQ(months.FindOrAdd(7, 2006).test_count, 0);
  // Sorting orders by year, then month.
  months.Sort();
  ASSERT_EQ(months.Count(), 5);
  EXPECT_EQ(months.At(0).month, 12);
  EXPECT_EQ(months.At(1).month, 1);
  EXPECT_EQ(months.At(2).month, 3);
  EXPECT_EQ(months.At(3).month, 6);
  EXPECT_EQ(months.At(4).month, 7);

  std::string grade = "stale";
  // GetScore returns the best score of that month or of the latest earlier month scoring above 0,
  // and writes its grade; May 2006 skips March's 0 and finds January's 10.
  EXPECT_EQ(months.GetScore(5, 2006, grade), 10);  // March has no score above 0
  EXPECT_EQ(months.GetScore(8, 2007, grade), 60);
  EXPECT_EQ(months.GetScore(12, 2005, grade), 5);
  EXPECT_EQ(grade, "dec");
  // With no month at or before November 2005, the score is 0 and the grade is cleared.
  EXPECT_EQ(months.GetScore(11, 2005, grade), 0);
  EXPECT_EQ(grade, "");

  // Past a handful, months out of order still come out sorted, each found once.
  months.Clear();
  // k gives months 1-12 of 2030 and 2029, then 1-6 of 2028, with best_score k + 1; so January 2028
  // (k = 24) holds 25 and December 2030 (k = 11) holds 12.
  for (int32_t k = 0; k < 30; ++k) months.FindOrAdd(1 + k % 12, 2030 - k / 12).best_score = k + 1;
  for (int32_t k = 0; k < 30; ++k) EXPECT_EQ(months.FindOrAdd(1 + k % 12, 2030 - k / 12).best_score, k + 1);
  months.Sort();
  ASSERT_EQ(months.Count(), 30);
  EXPECT_EQ(months.At(0).year, 2028);
  EXPECT_EQ(months.At(0).month, 1);
  EXPECT_EQ(months.At(29).year, 2030);
  EXPECT_EQ(months.At(29).month, 12);
  EXPECT_EQ(months.GetScore(12, 2030, grade), 12);
  // And are found again where the sort put them.
  EXPECT_EQ(months.FindOrAdd(12, 2030).best_score, 12);
  EXPECT_EQ(months.FindOrAdd(1, 2028).best_score, 25);
  EXPECT_EQ(months.Count(), 30);
}

}  // namespace
}  // namespace content
