// The statistics figures under an injected today: the month steps, grades,
// the three computations, their histories and bins (reading the answers
// back is content/learners/'s).
#include "server/stats/stats_computation.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "content/learners/users.h"
#include "platform/time/clock.h"
#include "server/stats/month_steps.h"

namespace server {
namespace {

// Fails the current test without aborting it when the date cannot be encoded, such as 30 February,
// and then returns 0.
plat::DateTime Day(int year, int month, int day) {
  plat::DateTime date = 0;
  EXPECT_TRUE(plat::TryEncodeDate(year, month, day, date));
  return date;
}

// Today is 14 March 2025 unless a test moves it.
class StatsTest : public ::testing::Test {
 protected:
  StatsTest() { clock_.SetNow({2025, 3, 14, 12, 0, 0, 0, 5}); }

  // A user whose subject holds one test per score, all on the given day.
  content::TUser& AddUser(const std::string& name, int subject, const std::vector<int>& percentages,
                          plat::DateTime date = Day(2025, 3, 1)) {
    // The reference points into `users_`, so tests added through it later land on the listed user.
    content::TUser& user = *users_.AddNew();
    user.SetLoginName(name);
    user.SetFullName(name);
    // Test ids start at 1, so the score at index 0 becomes test 1.
    for (size_t i = 0; i < percentages.size(); ++i)
      AddTest(user, subject, static_cast<int>(i) + 1, percentages[i], date);
    return user;
  }
  static void AddTest(content::TUser& user, int subject, int id, int percentage, plat::DateTime date) {
    // FindOrAdd reuses an existing id, so adding the same subject and id again overwrites that
    // test instead of adding one.
    content::TTest& test = user.GetSubjects().FindOrAdd(subject).FindOrAddTest(id);
    // With a maximum of 100, each answered score reads directly as a percentage.
    test.max_score = 100;
    test.answered_score = percentage;
    test.date = date;
  }

  plat::ManualClock clock_;
  // Declared after `clock_`, so it is built after the clock and dropped before it; `clock_` stands
  // as the process clock for the whole test.
  plat::ScopedProcessClock scoped_{clock_};
  content::TUsersList users_;
  TGradeTable grades_;
};

// Stepping keeps the day where the target month has it and clamps it otherwise: 31 December goes
// back to 30 November, and 31 March 2024 goes back to the leap day.
TEST_F(StatsTest, MonthStepsCrossYearsAndShortMonths) {
  struct Case {
    plat::DateTime from, earlier, later;
  };
  const Case cases[] = {
      {Day(2025, 1, 15), Day(2024, 12, 15), Day(2025, 2, 15)},
      {Day(2024, 12, 31), Day(2024, 11, 30), Day(2025, 1, 31)},
      {Day(2024, 3, 31), Day(2024, 2, 29), Day(2024, 4, 30)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DiffMonth(c.from), c.earlier);
    EXPECT_EQ(MyIncMonth(c.from), c.later);
  }
}

TEST_F(StatsTest, GradesAndImprovementTexts) {
  // Each CRLF-ended row is "low high name"; the third row overlaps both of the others.
  grades_.LoadFromText("0 49 Fail\r\n50 100 Pass\r\n40 60 Shadowed\r\n");
  EXPECT_EQ(GetGrade(grades_, 0), "Fail");
  EXPECT_EQ(GetGrade(grades_, 49), "Fail");
  EXPECT_EQ(GetGrade(grades_, 50), "Pass");  // the first row that holds it wins
  EXPECT_EQ(GetGrade(grades_, 100), "Pass");
  // A score outside every row has no grade.
  EXPECT_EQ(GetGrade(grades_, 101), "");
  EXPECT_EQ(GetGrade(grades_, -1), "");
  // Zero and gains get a plus sign; losses carry only their minus.
  EXPECT_EQ(ImprovementText(12), "+12%");
  EXPECT_EQ(ImprovementText(0), "+0%");
  EXPECT_EQ(ImprovementText(-7), "-7%");
}

TEST_F(StatsTest, GroupOverviewRanksMembersAndTheLaterUserWinsTies) {
  grades_.LoadFromText("0 59 Fail\r\n60 100 Pass\r\n");
  AddUser("first", 1, {80});
  AddUser("second", 1, {55});
  AddUser("third", 1, {80});
  // Sets the month that the four-month history ends in.
  users_.SetStatsDate(Day(2025, 3, 14));

  const TRankingStats stats = GroupOverview(users_, TUserFilter::All(), std::nullopt, grades_);
  ASSERT_TRUE(stats.computed);
  EXPECT_EQ(stats.scores.highest, "80");
  // "first" and "third" tie at 80, and the later one holds the highest.
  EXPECT_EQ(stats.highest_holder, "third");
  EXPECT_EQ(stats.scores.lowest, "55");
  EXPECT_EQ(stats.lowest_holder, "second");
  EXPECT_EQ(stats.scores.average, "67");
  // 67 falls in the 60 to 100 row.
  EXPECT_EQ(stats.scores.average_grade, "Pass");
  // Each user took one test, so all three tie and the later-user rule picks "third".
  EXPECT_EQ(stats.highest_tests.value, "1");
  EXPECT_EQ(stats.highest_tests.holder, "third");
  EXPECT_EQ(stats.history.Text(), "0,0,0,71");  // (80 + 55 + 80) / 3 in March only

  // A user who never took module 2 counts 0 in it.
  AddTest(*users_.GetUser(2), 2, 1, 70, Day(2025, 3, 1));
  const TRankingStats module = GroupOverview(users_, TUserFilter::All(), 2, grades_);
  EXPECT_EQ(module.scores.lowest, "0");
  EXPECT_EQ(module.lowest_holder, "second");
  EXPECT_EQ(module.highest_holder, "third");
}

// With no users, nothing is computed and the figures keep "?" rather than 0.
TEST_F(StatsTest, GroupOverviewOfNobodyOrOfDecliningMembers) {
  const TRankingStats none = GroupOverview(users_, TUserFilter::All(), std::nullopt, grades_);
  EXPECT_FALSE(none.computed);
  EXPECT_EQ(none.scores.highest, "?");
  EXPECT_EQ(none.history.Text(), "?");
  EXPECT_EQ(none.history.MeanText(), "?");

  // Outside the group, the first user would hold "+0%" if the extremes
  // started from nothing.
  AddUser("outsider", 1, {50}, Day(2025, 3, 1));
  // 90 in February against 10 and 20 in March: -20 % and -10 %.
  for (const auto& [name, march] : {std::pair{"down twenty", 10}, std::pair{"down ten", 20}}) {
    content::TUser& user = AddUser(name, 1, {90}, Day(2025, 2, 10));
    AddTest(user, 1, 2, march, Day(2025, 3, 2));
    // Only these two join group 5, so the outsider is filtered out below.
    user.AddGroup(5);
  }
  const TRankingStats group = GroupOverview(users_, TUserFilter::Group(5), std::nullopt, grades_);
  // The larger of the two losses counts as the most improved.
  EXPECT_EQ(group.most_improved.value, "-10%");
  EXPECT_EQ(group.most_improved.holder, "down ten");
  EXPECT_EQ(group.least_improved.value, "-20%");
  EXPECT_EQ(group.least_improved.holder, "down twenty");
  // Users exist, but the filter admits none, so nothing is computed.
  EXPECT_FALSE(GroupOverview(users_, TUserFilter::Nobody(), std::nullopt, grades_).computed);
}

TEST_F(StatsTest, HistoryMonthsCrossTheYearEnd) {
  content::TUser& user = AddUser("sam", 1, {60}, Day(2024, 12, 5));
  AddTest(user, 1, 2, 80, Day(2025, 2, 20));
  AddTest(user, 1, 3, 40, Day(2024, 11, 30));  // before the four months
  users_.SetStatsDate(Day(2025, 3, 14));
  // December, January (falls back to December), February, March (to February).
  EXPECT_EQ(GroupOverview(users_, TUserFilter::All(), std::nullopt, grades_).history.Text(), "60,60,80,80");
  // One user on their own gives the same four months as the group history.
  const TEmployeeStats employee = EmployeeStatistics(user, 1, grades_, Day(2025, 3, 14));
  EXPECT_EQ(employee.history.Text(), "60,60,80,80");
  // (60 + 60 + 80 + 80) / 4 = 70.
  EXPECT_EQ(employee.history.MeanText(), "70");
}

TEST_F(StatsTest, EmployeeFiguresWithAndWithoutTests) {
  grades_.LoadFromText("0 49 Fail\r\n50 100 Pass\r\n");
  // Four tests: 100, 95, 40 and 40.
  content::TUser& user = AddUser("sam", 1, {100, 95, 40, 40});
  user.GetSubjects().FindOrAdd(1).SetUsage(6);
  const TEmployeeStats stats = EmployeeStatistics(user, 1, grades_, Day(2025, 3, 14));
  EXPECT_EQ(stats.scores.highest, "100");
  EXPECT_EQ(stats.scores.lowest, "40");
  // The expected 70 is (100 + 40) / 2, not the mean 68.75 of the four scores; the group test's 67
  // is (80 + 55) / 2 in the same way.
  EXPECT_EQ(stats.scores.average, "70");
  EXPECT_EQ(stats.scores.lowest_grade, "Fail");
  // Counts the tests in the subject: 4.
  EXPECT_EQ(stats.test_frequency, "4");
  EXPECT_EQ(stats.usage_frequency, "6");
  EXPECT_EQ(stats.progress, "+100%");
  // Each bin holds whole tenths of the tests, truncated: two of four at 40 give 5, and 95 and 100,
  // one each, give 2.5, cut to 2.
  EXPECT_EQ(stats.bins, (std::array<int32_t, 11>{0, 0, 0, 0, 5, 0, 0, 0, 0, 2, 2}));

  // Subject 3 was never taken, so the figures are 0 rather than the group's "?".
  const TEmployeeStats empty = EmployeeStatistics(user, 3, grades_, Day(2025, 3, 14));
  EXPECT_EQ(empty.scores.highest, "0");
  EXPECT_EQ(empty.scores.lowest, "0");
  EXPECT_EQ(empty.scores.average, "0");
  EXPECT_EQ(empty.test_frequency, "0");
  EXPECT_EQ(empty.bins, (std::array<int32_t, 11>{}));
}

TEST_F(StatsTest, PercentileBinsAreWholeTenthsAndStayInRange) {
  struct Case {
    std::vector<int> percentages;
    std::array<int32_t, 11> bins;
  };
  const Case cases[] = {
      {{40, 45, 49}, {0, 0, 0, 0, 10, 0, 0, 0, 0, 0, 0}},
      {{40, 80}, {0, 0, 0, 0, 5, 0, 0, 0, 5, 0, 0}},
      {{10, 20, 30}, {0, 3, 3, 3, 0, 0, 0, 0, 0, 0, 0}},
      {{150, -20}, {5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 5}},
  };
  for (const Case& c : cases) {
    content::TSubject subject(1);
    for (size_t i = 0; i < c.percentages.size(); ++i)
      subject.FindOrAddTest(static_cast<int>(i)).answered_score = c.percentages[i];
    // Set afterwards for every test by index, so each percentage is out of 100.
    for (int i = 0; i < subject.TestCount(); ++i) subject.GetTest(i).max_score = 100;
    // The first percentage names the failing case.
    EXPECT_EQ(PercentileBins(subject), c.bins) << c.percentages.front();
  }
}

TEST_F(StatsTest, ModulesRankTitlesAndKeepAQuestionMarkWithoutHolder) {
  content::TUser& user = AddUser("sam", 1, {70});
  AddTest(user, 3, 1, 70, Day(2025, 3, 1));
  const TRankingStats stats = EmployeeModulesStatistics(user, {"Intro", "", "Safety"}, grades_, Day(2025, 3, 14));
  EXPECT_EQ(stats.scores.highest, "70");
  // Subjects 1 and 3 both score 70.
  EXPECT_EQ(stats.highest_holder, "Safety");  // a tie: the later title
  EXPECT_EQ(stats.lowest_holder, "Safety");
  // The best of the month over the user's subject records (1 and 3).
  EXPECT_EQ(stats.history.Text(), "0,0,0,35");

  // With every title empty, no subject is ranked: scores stay 0, holders "?", and the improvement
  // "+0%".
  const TRankingStats untitled = EmployeeModulesStatistics(user, {"", ""}, grades_, Day(2025, 3, 14));
  EXPECT_EQ(untitled.scores.highest, "0");
  EXPECT_EQ(untitled.scores.lowest, "0");
  EXPECT_EQ(untitled.highest_holder, "?");
  EXPECT_EQ(untitled.lowest_usage.value, "0");
  EXPECT_EQ(untitled.lowest_usage.holder, "?");
  EXPECT_EQ(untitled.most_improved.value, "+0%");
}

}  // namespace
}  // namespace server
