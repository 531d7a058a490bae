// Question generation: a learner's test for one subject, drawn from the
// content's "project.ini" and the subject's question index.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "content/learners/answers_reading.h"
#include "content/text/debug_log.h"
#include "content/text/text_lines.h"
#include "platform/files/ini_file.h"
#include "platform/time/random.h"
#include "server/http/method_log.h"
#include "server/http/replies.h"
#include "server/quiz/learner_replies.h"
#include "server/quiz/project_ini.h"
#include "server/quiz/question_draw.h"
#include "server/quiz/request_numbers.h"
#include "server/services/quiz_service.h"

namespace server {
namespace {

// Counters grow by one per request; a stored counter at its limit wraps
// rather than overflowing.
int32_t PlusOne(int32_t counter) { return static_cast<int32_t>(static_cast<uint32_t>(counter) + 1u); }

}  // namespace

// Any exception from reading is logged and becomes nullopt, so callers treat an unreadable index
// the same as an absent one.
std::optional<std::string> TQuizService::ReadQuestionIndex(int32_t subject) const {
  // A subject without an index has no questions: that is no failure.
  try {
    return files_.ReadCourseText(QuestionIndexName(subject));
  } catch (const std::exception& e) {
    content::LogMessage("cannot read the question index of subject %d: %s", subject, e.what());
    return std::nullopt;
  }
}

std::string TQuizService::QuestionIndexText(int32_t subject) const { return ReadQuestionIndex(subject).value_or(""); }

bool TQuizService::HasSubjectQuestions(int32_t subject) const {
  // One question per non-empty row: no need to build them.
  return !content::NonEmptyLines(QuestionIndexText(subject)).empty();
}

// Subject titles are stored from index 0, while subjects are numbered from 1. For example, a
// second line "Algebra" whose subject 2 has questions gives the module {"Algebra", 1}. Modules
// follow the stored line order.
std::vector<TQuizService::TModule> TQuizService::Modules() const {
  std::vector<TModule> modules;
  for (size_t i = 0; i < open_content_.subject_titles.size(); ++i) {
    const std::string& title = open_content_.subject_titles[i];
    const int32_t index = static_cast<int32_t>(i);
    if (!title.empty() && HasSubjectQuestions(index + 1)) modules.push_back({title, index});
  }
  return modules;
}

// Reads the subject's settings into the test, replaces its questions with a fresh draw of up to
// the test's maximum, and sets each question's maximum score.
std::string TQuizService::FillTest(int32_t subject, TSessionQuestions& test) {
  TMethodLog log("RawGenerateQuestions");
  plat::IniFile ini;
  // If project.ini cannot be read, the error is logged and ReadSubjectSettings runs on the
  // default-constructed ini.
  try {
    // Parsed from memory in both modes: no temporary copy of a package entry.
    ini = plat::IniFile::FromBytes(files_.ReadCourseText(kProjectIniName).value_or(""));
  } catch (const std::exception& e) {
    content::LogMessage("cannot read %s: %s", std::string(kProjectIniName).c_str(), e.what());
  }
  ReadSubjectSettings(ini, subject, test);
  content::TQuestionsList& questions = test.GetQuestions();
  // A redraw reuses the slot's question list, so the questions from an earlier draw are dropped
  // here.
  questions.Clear();
  const std::optional<std::string> index = ReadQuestionIndex(subject);
  DrawQuestionsFromIndex(index.value_or(""), questions, test.GetMaxQuestions(), plat::ProcessRandom());
  for (int i = 0; i < questions.Count(); ++i) {
    content::TQuestion& question = *questions.GetQuestion(i);
    question.SetMaxScore(QuestionMaxScore(question));
  }
  // The reason is chosen in this order: the index is absent or unreadable, then MaxQuestions is
  // zero or less, then the index yields nothing. For example, an index that is present with
  // MaxQuestions 0 gives the project.ini message.
  if (questions.Count() > 0) return "";
  const std::string name = QuestionIndexName(subject);
  if (!index) return "This test has no questions: the course lacks its question bank " + name + ".";
  if (test.GetMaxQuestions() <= 0)
    return "This test has no questions: project.ini allows none (MaxQuestions) for subject " +
           std::to_string(subject) + ".";
  return "This test has no questions: its question bank " + name + " holds none.";
}

// If the learner's records hold an id, the new test is numbered one past the largest; recorded 7
// gives 8. Without records, the test keeps the id that CreateTest gave it.
TSessionQuestions* TQuizService::NewTest(TQuizSessionParams& session, int32_t subject) {
  TSessionQuestions* test = session.CreateTest(subject);
  if (const std::optional<int32_t> recorded = RecordedTestId(session, subject)) test->SetTestId(PlusOne(*recorded));
  return test;
}

// Returns nullopt when no data folder is open or when reading fails; a file error is logged rather
// than passed on.
std::optional<int32_t> TQuizService::RecordedTestId(const TQuizSessionParams& session, int32_t subject) const {
  // Skip-start-page content records no answers.
  if (open_content_.skip_start_page || data_folder_.path.empty()) return std::nullopt;
  try {
    return content::LargestRecordedTestId(data_folder_.path, session.GetLoginName(), subject);
  } catch (const plat::FileError& e) {
    content::LogMessage("cannot read the recorded tests: %s", e.what());
    return std::nullopt;
  }
}

// Neither the test id nor the usage count changes here.
void TQuizService::RawGenerateQuestions(int32_t subject, TQuizSessionParams& session) {
  TSessionQuestions* test = session.GetTest(subject);
  if (test == nullptr) return;
  FillTest(subject, *test);
  learners_.StoreLearnerSession(session);
}

bool TQuizService::GenerateQuestions(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("GenerateQuestions");
  return AnswerForSession(channel, map, [this](TQuizSessionParams& session, int32_t subject) {
    TSessionQuestions* test = session.GetTest(subject);
    std::string empty_words;
    // A test drawn before stays, with the answers given so far.
    if (test == nullptr) {
      test = NewTest(session, subject);
      // Only a newly created test is drawn, so empty_words stays "" for a kept test and its reply
      // carries no reason.
      empty_words = FillTest(subject, *test);
    }
    session.Touch();
    // Counts every request, including those that keep an earlier test; a count of 2147483647 wraps
    // to -2147483648.
    test->SetUsageCount(PlusOne(test->GetUsageCount()));
    std::string reply = GenerationReply(*test, empty_words);
    // The session is stored after the reply is built, so the stored session holds the new draw, id
    // and counts.
    learners_.StoreLearnerSession(session);
    return reply;
  }, true);
}

bool TQuizService::ReGenerateQuestions(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("ReGenerateQuestions");
  return AnswerForSession(channel, map, [this](TQuizSessionParams& session, int32_t subject) {
    TSessionQuestions* test = session.GetTest(subject);
    // An empty slot gets a test without NewTest's numbering, because the id is set below in any
    // case.
    if (test == nullptr) test = session.CreateTest(subject);
    const std::string empty_words = FillTest(subject, *test);
    // A number the learner's records hold already would fold two tests into one.
    int32_t id = PlusOne(test->GetTestId());
    // For example, a test id of 3 with records up to 5 gives 6, while records up to 2 leave it at
    // 4.
    if (const std::optional<int32_t> recorded = RecordedTestId(session, subject); recorded && *recorded >= id)
      id = PlusOne(*recorded);
    test->SetTestId(id);
    session.Touch();
    std::string reply = GenerationReply(*test, empty_words);
    learners_.StoreLearnerSession(session);
    return reply;
  }, true);
}

}  // namespace server
