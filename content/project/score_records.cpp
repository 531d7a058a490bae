/*
 * Turns a user's stored test scores into percentages and derives per-subject and overall best
 * results and an improvement figure. TSubjects::CalcStats reads the clock once and runs each
 * TSubject::CalcStats. That call rewrites every test as a percentage, gathers month totals in
 * TMonthScores, sorts them by month, and takes the best result and the improvement from them.
 * TKeyIndex finds tests, subjects and months by scanning while there are few and through a hash
 * once there are many. Each owner reports every append and reorder to it.
 */
#include "content/project/score_records.h"

#include <algorithm>
#include <limits>

#include "platform/time/clock.h"

namespace content {
namespace {

// Limits a 64-bit value to the 32-bit range; for example, 3000000000 becomes 2147483647.
int32_t ClampToInt32(int64_t value) {
  return static_cast<int32_t>(
      std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

// Truncating, as integer division does. A test worth 0 points (a crafted
// answers record can hold one) counts 0 % rather than dividing by zero.
// Worked in 128 bits where 64 would overflow: a score of any 64-bit size
// times 100 fits.
int32_t Percentage(int64_t answered_score, int64_t max_score) {
  if (max_score == 0) return 0;
  constexpr int64_t kTimes100Fits = std::numeric_limits<int64_t>::max() / 100;
  // Within this bound, score * 100 fits in 64 bits. For example, 37 of 50 gives 3700 / 50 = 74,
  // and -7 of 8 gives -700 / 8 = -87 by truncation.
  if (answered_score >= -kTimes100Fits && answered_score <= kTimes100Fits)
    return ClampToInt32(answered_score * 100 / max_score);
  const __int128 percentage = static_cast<__int128>(answered_score) * 100 / max_score;
  return static_cast<int32_t>(std::clamp<__int128>(percentage, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

bool MonthAfter(int32_t month_a, int32_t year_a, int32_t month_b, int32_t year_b) {
  // Years decide first, so month 1 of a year counts as after month 12 of the year before.
  return year_a != year_b ? year_a > year_b : month_a > month_b;
}

void StepBackOneMonth(int32_t& month, int32_t& year) {
  // Month 1 steps back to month 12 of the previous year.
  if (--month < 1) {
    month = 12;
    --year;
  }
}

// Months lie in 1..12, below 100, so each month and year pair gets its own key; year 3, month 4
// gives 304.
int64_t MonthKey(int32_t month, int32_t year) { return int64_t{year} * 100 + month; }

// The key of the month at each place, as the index reads them.
auto MonthKeys(const std::vector<TMonthScore>& months) {
  // Captures the vector itself rather than its data, so keys are read from the current elements
  // even after an append reallocates.
  return [&months](size_t i) { return MonthKey(months[i].month, months[i].year); };
}

}  // namespace

TMonthScore& TMonthScores::FindOrAdd(int32_t month, int32_t year) {
  const size_t at = by_month_.Find(MonthKey(month, year), months_.size(), MonthKeys(months_));
  if (at < months_.size()) return months_[at];
  // Capacity survives Clear, so this reserve happens once. Up to 16 months then append without
  // reallocating, which keeps returned references valid.
  if (months_.capacity() == 0) months_.reserve(TKeyIndex<int64_t>::kShortList);
  TMonthScore& entry = months_.emplace_back();
  entry.month = month;
  entry.year = year;
  // On the 17th month the index builds its hash from all entries; later months are added one at a
  // time.
  by_month_.Appended(months_.size(), MonthKeys(months_));
  return entry;
}

void TMonthScores::Clear() {
  months_.clear();
  by_month_.Clear();
}

void TMonthScores::Sort() {
  const auto earlier = [](const TMonthScore& a, const TMonthScore& b) {
    return MonthAfter(b.month, b.year, a.month, a.year);
  };
  // Records are written in the order they are made: most often the months are.
  if (std::is_sorted(months_.begin(), months_.end(), earlier)) return;
  // At most kShortList months, the index holds no hash, so the insertion sort below needs no
  // Reordered. For months 3, 5, 4, the 4 is rotated in before the 5.
  if (months_.size() > TKeyIndex<int64_t>::kShortList) {
    std::stable_sort(months_.begin(), months_.end(), earlier);
    // The index knew the months by their places before the sort.
    by_month_.Reordered(months_.size(), MonthKeys(months_));
    return;
  }
  // A few months, mostly in order already: sorted in place, with no buffer.
  for (auto it = months_.begin(); it != months_.end(); ++it)
    std::rotate(std::upper_bound(months_.begin(), it, *it, earlier), it, it + 1);
}

int32_t TMonthScores::GetScore(int32_t month, int32_t year, std::string& grade) const {
  for (auto it = months_.rbegin(); it != months_.rend(); ++it) {
    const TMonthScore& entry = *it;
    // Walking back from the latest month, it skips months after the asked one and months whose
    // best is 0 or less.
    if (MonthAfter(entry.month, entry.year, month, year) || entry.best_score <= 0) continue;
    grade = entry.best_grade;
    return entry.best_score;
  }
  grade.clear();
  return 0;
}

void TSubject::Clear() {
  tests_.clear();
  tests_by_id_.Clear();
  best_score_ = 0;
  max_score_ = 100;
  best_grade_.clear();
  usage_ = 0;
}

TTest& TSubject::FindOrAddTest(int32_t test_id) {
  // Tests are held by pointer, so the returned reference stays valid when the vector grows.
  const auto id_at = [this](size_t i) { return tests_[i]->test_id; };
  const size_t at = tests_by_id_.Find(test_id, tests_.size(), id_at);
  if (at < tests_.size()) return *tests_[at];
  auto test = std::make_unique<TTest>();
  test->test_id = test_id;
  // A max score of 0 overrides the struct's 100, so a test that never gets a max counts as 0 %.
  test->max_score = 0;
  test->answered_score = 0;
  tests_.push_back(std::move(test));
  tests_by_id_.Appended(tests_.size(), id_at);
  return *tests_.back();
}

void TSubject::CalcStats(int32_t month, int32_t year) { CalcStats(month, year, plat::ProcessClock().Now()); }

void TSubject::CalcStats(int32_t month, int32_t year, const plat::LocalTime& today) {
  months_.Clear();
  max_score_ = 100;
  best_score_ = 0;
  best_grade_.clear();
  test_count_ = ClampToInt32(static_cast<int64_t>(tests_.size()));

  for (const auto& test : tests_) {
    const int32_t percentage = Percentage(test->answered_score, test->max_score);
    // Stored back as points out of 100, so a second run computes Percentage(74, 100) = 74 and
    // changes nothing.
    test->answered_score = percentage;
    test->max_score = 100;

    const plat::CalendarDate date = plat::DecodeDate(test->date);
    TMonthScore& entry = months_.FindOrAdd(date.month, date.year);
    // Strictly greater: on a tie, the first test's grade stays.
    if (entry.best_score < percentage) {
      entry.best_score = percentage;
      entry.best_grade = test->grade;
    }
    entry.score_sum += percentage;
    entry.test_count += 1;

    // Every test counts toward the month totals. Only the asked month competes for the best, or
    // every month when month is -1.
    if (month != -1 && (date.month != month || date.year != year)) continue;
    if (percentage > best_score_) {
      best_score_ = percentage;
      best_grade_ = test->grade;
      best_test_id_ = test->test_id;
      best_date_ = test->date;
    }
  }
  months_.Sort();

  if (month != -1 && best_score_ == 0) best_score_ = months_.GetScore(month, year, best_grade_);

  // The improvement always looks at the real current month, whatever month
  // the best score was asked for.
  int32_t scan_month = today.month;
  int32_t scan_year = today.year;
  std::string unused_grade;
  int64_t earlier_sum = 0;
  // From month 2, the three months stepped to are month 1 and then months 12 and 11 of the year
  // before.
  for (int k = 0; k < 3; ++k) {
    StepBackOneMonth(scan_month, scan_year);
    // Each look-up falls back to an earlier month with a result, so a month without tests counts
    // the last best before it.
    earlier_sum += months_.GetScore(scan_month, scan_year, unused_grade);
  }
  const int64_t current = months_.GetScore(today.month, today.year, unused_grade);
  // Uses integer division. With a current best of 80 and an earlier sum of 130, the result is 80 -
  // 130 / 3 = 80 - 43 = 37.
  improvement_ = ClampToInt32(current - earlier_sum / 3);
}

void TSubjects::Clear() {
  subjects_.clear();
  subjects_by_number_.Clear();
  best_score_ = 0;
  max_score_ = 100;
  best_grade_.clear();
}

TSubject& TSubjects::FindOrAdd(int32_t subject_number) {
  const auto number_at = [this](size_t i) { return subjects_[i]->GetSubjectNumber(); };
  const size_t at = subjects_by_number_.Find(subject_number, subjects_.size(), number_at);
  if (at < subjects_.size()) return *subjects_[at];
  subjects_.push_back(std::make_unique<TSubject>(subject_number));
  subjects_by_number_.Appended(subjects_.size(), number_at);
  return *subjects_.back();
}

void TSubjects::CalcStats(int32_t month, int32_t year) {
  // The starting value for the maximum below. If it is still there after the loop, as when there
  // are no subjects, it becomes 0.
  constexpr int32_t kNoImprovement = -9999999;
  best_score_ = 0;
  max_score_ = 100;
  best_grade_.clear();
  int64_t usage = 0;
  int64_t test_count = 0;
  improvement_ = kNoImprovement;

  // Read once, so every subject measures its improvement against the same current month.
  const plat::LocalTime today = plat::ProcessClock().Now();
  for (const auto& subject : subjects_) {
    subject->CalcStats(month, year, today);
    // Strictly greater, so the first subject to reach the top score supplies the test id, grade
    // and date.
    if (subject->GetBestScore() > best_score_) {
      best_score_ = subject->GetBestScore();
      best_subject_number_ = subject->GetSubjectNumber();
      best_test_id_ = subject->GetBestTestId();
      best_grade_ = subject->GetBestGrade();
      best_date_ = subject->GetBestDate();
    }
    usage += subject->GetUsage();
    test_count += subject->GetTestCount();
    improvement_ = std::max(improvement_, subject->GetImprovement());
  }
  usage_ = ClampToInt32(usage);
  test_count_ = ClampToInt32(test_count);
  if (improvement_ == kNoImprovement) improvement_ = 0;
}

}  // namespace content
