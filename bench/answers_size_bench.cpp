// The statistics pages on one learner's long history: an answers.xml of 25,
// 50 and 100 MB. Each row times the group overview (every record read into
// the score records, then the ranking) and, on the same file, a bare XML
// parse; "x_bare_parse" is the one over the other, which must stay flat as
// the file grows. The employee pages, which use the records the overview
// read, are timed beside them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "content/learners/answers_reading.h"
#include "content/learners/answers_record.h"
#include "content/learners/users.h"
#include "platform/files/files.h"
#include "platform/text/xml_document.h"
#include "server/stats/stats_computation.h"
#include "tests/support/test_folder.h"

namespace {

constexpr size_t kMegabyte = 1024 * 1024;

// Tests of three answers each, every answer a record with the running
// total, in two subjects over forty years of months: many tests and months
// in each subject, which a lookup by scanning would pay for on every record.
std::string LongHistory(size_t size) {
  std::string document(content::kEmptyAnswersDocument.substr(
      0, content::kEmptyAnswersDocument.size() - content::kAnswersClosingTag.size()));
  for (int n = 0; document.size() < size; ++n) {
    const int test = n / 3;
    const content::TAnswersRecord record{test + 1,
                                        {1980 + test % 40, 1 + test / 40 % 12, 1 + test % 28},
                                        test % 2 + 1,
                                        100,
                                        30 * (n % 3 + 1) - test % 10,
                                        n % 3 == 0 ? "Pass" : "Fail",
                                        test};
    document += content::FormatAnswersRecord(record);
  }
  return document + std::string(content::kAnswersClosingTag);
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_StatsOverviewOfALongHistory(benchmark::State& state) {
  const plat::testing::TestFolder folder;
  const std::string data = folder.path() + "/";
  content::TUsersList users;
  users.AddNew()->SetLoginName("learner");
  const std::string path = content::AnswersFilePath(data, "learner");
  plat::WriteFileAtomic(path, LongHistory(static_cast<size_t>(state.range(0)) * kMegabyte));
  const server::TGradeTable grades;
  double parse_seconds = 0;
  double overview_seconds = 0;
  double employee_seconds = 0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(plat::XmlDocument::Parse(plat::ReadWholeFile(path)).DocumentElement().Children());
    parse_seconds += SecondsSince(start);

    start = std::chrono::steady_clock::now();
    content::TAnswersCache cache;  // the first page after the file changed
    content::CalcUserStats(users, data, &cache);
    benchmark::DoNotOptimize(server::GroupOverview(users, server::TUserFilter::All(), std::nullopt, grades).computed);
    const double overview = SecondsSince(start);
    overview_seconds += overview;
    state.SetIterationTime(overview);

    // The two employee pages, on the records the overview left.
    start = std::chrono::steady_clock::now();
    content::TUser& learner = *users.GetUser(0);
    benchmark::DoNotOptimize(server::EmployeeStatistics(learner, 1, grades, users.GetStatsDate()).bins);
    benchmark::DoNotOptimize(
        server::EmployeeModulesStatistics(learner, {"Knots", "Sails"}, grades, users.GetStatsDate()).computed);
    employee_seconds += SecondsSince(start);
  }
  const double iterations = static_cast<double>(state.iterations());
  state.counters["bare_parse_ms"] = 1000 * parse_seconds / iterations;
  state.counters["employee_pages_ms"] = 1000 * employee_seconds / iterations;
  state.counters["x_bare_parse"] = overview_seconds / parse_seconds;
  state.counters["tests"] = users.GetUser(0)->GetSubjects().GetTestCount();
}
BENCHMARK(BM_StatsOverviewOfALongHistory)
    ->Arg(25)
    ->Arg(50)
    ->Arg(100)
    ->ArgName("MB")
    ->UseManualTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);

}  // namespace
