// Question generation: a learner's test for one subject, drawn from the
// content's "project.ini" and the subject's question index.
#include <cstdint>
#include <string>
#include <vector>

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

std::string TQuizService::QuestionIndexText(int32_t subject) const {
  // A subject without an index has no questions: that is no failure.
  try {
    return files_.ReadContentText(QuestionIndexName(subject)).value_or("");
  } catch (const std::exception& e) {
    content::LogMessage("cannot read the question index of subject %d: %s", subject, e.what());
    return "";
  }
}

bool TQuizService::HasSubjectQuestions(int32_t subject) const {
  // One question per non-empty row: no need to build them.
  return !content::NonEmptyLines(QuestionIndexText(subject)).empty();
}

std::vector<TQuizService::TModule> TQuizService::Modules() const {
  std::vector<TModule> modules;
  for (size_t i = 0; i < open_content_.subject_titles.size(); ++i) {
    const std::string& title = open_content_.subject_titles[i];
    const int32_t index = static_cast<int32_t>(i);
    if (!title.empty() && HasSubjectQuestions(index + 1)) modules.push_back({title, index});
  }
  return modules;
}

void TQuizService::FillTest(int32_t subject, TSessionQuestions& test) {
  TMethodLog log("RawGenerateQuestions");
  plat::IniFile ini;
  try {
    // Parsed from memory in both modes: no temporary copy of a package entry.
    ini = plat::IniFile::FromBytes(files_.ReadContentText(kProjectIniName).value_or(""));
  } catch (const std::exception& e) {
    content::LogMessage("cannot read %s: %s", std::string(kProjectIniName).c_str(), e.what());
  }
  ReadSubjectSettings(ini, subject, test);
  content::TQuestionsList& questions = test.GetQuestions();
  questions.Clear();
  DrawQuestionsFromIndex(QuestionIndexText(subject), questions, test.GetMaxQuestions(), plat::ProcessRandom());
  for (int i = 0; i < questions.Count(); ++i) {
    content::TQuestion& question = *questions.GetQuestion(i);
    question.SetMaxScore(QuestionMaxScore(question));
  }
}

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
    // A test drawn before stays, with the answers given so far.
    if (test == nullptr) {
      test = session.CreateTest(subject);
      FillTest(subject, *test);
    }
    session.Touch();
    test->SetUsageCount(PlusOne(test->GetUsageCount()));
    std::string reply = GenerationReply(*test);
    learners_.StoreLearnerSession(session);
    return reply;
  });
}

bool TQuizService::ReGenerateQuestions(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("ReGenerateQuestions");
  return AnswerForSession(channel, map, [this](TQuizSessionParams& session, int32_t subject) {
    TSessionQuestions* test = session.GetTest(subject);
    if (test == nullptr) test = session.CreateTest(subject);
    FillTest(subject, *test);
    test->SetTestId(PlusOne(test->GetTestId()));
    session.Touch();
    std::string reply = GenerationReply(*test);
    learners_.StoreLearnerSession(session);
    return reply;
  });
}

}  // namespace server
