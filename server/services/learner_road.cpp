// The learner road on a drawn test: questions, answers and feedback.
//
// Each handler reads its numbers before taking the session list's lock (a
// malformed subject raises there, touching nothing), finds the session and
// its test under the lock, builds the reply, and sends it after leaving
// (AnswerForTest).
#include <cstdint>
#include <optional>
#include <string>

#include "content/learners/answers_record.h"
#include "content/text/debug_log.h"
#include "content/text/user_notice.h"
#include "platform/files/files.h"
#include "platform/text/ascii.h"
#include "platform/time/clock.h"
#include "server/http/method_log.h"
#include "server/http/replies.h"
#include "server/quiz/learner_replies.h"
#include "server/quiz/request_numbers.h"
#include "server/services/quiz_service.h"
#include "server/sessions/test_score.h"

namespace server {
namespace {

// The question at a position counted from 1; null outside the test.
content::TQuestion* QuestionAt(const TSessionQuestions& test, int32_t position) {
  // Widened to 64 bits before subtracting, so no position can overflow: position 1 gives index 0,
  // while position 0 or a negative one gives a negative index and null.
  const int64_t index = int64_t{position} - 1;
  if (index < 0 || index >= test.GetQuestions().Count()) return nullptr;
  return test.GetQuestions().GetQuestion(static_cast<int>(index));
}

// The question's place in the test, counted from 1.
int PositionOf(const TSessionQuestions& test, const content::TQuestion* question) {
  // Compares pointers, so the question must be one of this test's own objects. It returns 0 when
  // the question is not found.
  for (int i = 0; i < test.GetQuestions().Count(); ++i)
    if (test.GetQuestions().GetQuestion(i) == question) return i + 1;
  return 0;
}

// Why a subject has no test slot, for the learner's page.
std::string UntakeableSubjectWords(int32_t subject) {
  // Valid slots run from 0 to kTestSlots - 1, so the page names that range. For example, with 10
  // slots the range is "0 to 9".
  return "Subject " + std::to_string(subject) + " of this course cannot be taken: a test can be drawn for subjects 0 to " +
         std::to_string(TQuizSessionParams::kTestSlots - 1) + " only. Tell the person who looks after this course.";
}

// Only the date part of the process clock's local time is kept; it dates the answers record.
plat::CalendarDate Today() {
  const plat::LocalTime now = plat::ProcessClock().Now();
  return {now.year, now.month, now.day};
}

}  // namespace

// Reads the id and subject before taking the lock, so a malformed subject throws before any
// session is touched. The reply stays kNotGeneratedReply when no session has this id, or when the
// slot is invalid and say_untakeable is false. It always returns true.
bool TQuizService::AnswerForSession(TNetStream* channel, const content::TRequestMap& map, const TSessionUse& use,
                                    bool say_untakeable) {
  const std::string id = map.GetValue("sessionid");
  const int32_t subject = RequiredNumber(map, "subject");
  std::string reply(kNotGeneratedReply);
  {
    TSessionsLock lock(sessions_);
    TQuizSessionParams* session = sessions_.FindById(id);
    // use only ever sees a subject that IsValidSlot accepted.
    if (session != nullptr && TQuizSessionParams::IsValidSlot(subject)) {
      reply = use(*session, subject);
    } else if (session != nullptr && say_untakeable) {
      reply = RefusedReply(UntakeableSubjectWords(subject));
    }
  }
  // Sent after the lock's scope has closed, so writing to the channel never holds the sessions
  // list.
  ReturnXML(channel, reply);
  return true;
}

bool TQuizService::AnswerForTest(TNetStream* channel, const content::TRequestMap& map, const TTestUse& use) {
  // A session with no drawn test for this subject answers kNotGeneratedReply without calling use.
  return AnswerForSession(channel, map, [&use](TQuizSessionParams& session, int32_t subject) {
    TSessionQuestions* test = session.GetTest(subject);
    return test != nullptr ? use(session, *test, subject) : std::string(kNotGeneratedReply);
  });
}

bool TQuizService::GetQuestion(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("GetQuestion");
  // A missing qindex defaults to 0, which QuestionAt turns into null. The reply then stays
  // not-generated, but the session is still stored.
  const int32_t qindex = NumberOr(map, "qindex", 0);
  return AnswerForTest(channel, map, [&](TQuizSessionParams& session, TSessionQuestions& test, int32_t subject) {
    std::string reply(kNotGeneratedReply);
    if (const content::TQuestion* question = QuestionAt(test, qindex)) {
      reply = QuestionReply(test, *question, subject);
      // Only a question actually served touches the session; the store below runs either way.
      session.Touch();
    }
    learners_.StoreLearnerSession(session);
    return reply;
  });
}

bool TQuizService::PutAnswer(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("PutAnswer");
  const int32_t qindex = NumberOr(map, "qindex", 0);
  const int32_t answer = NumberOr(map, "answer", 0);
  // The test the page shows, when it says.
  const std::string shown_test = map.GetValue("testid");
  return AnswerForTest(channel, map, [&](TQuizSessionParams& session, TSessionQuestions& test, int32_t subject) {
    // An empty testid skips this check. A differing one means the test was drawn again since the
    // page showed it, so the answer is refused before anything changes.
    if (!shown_test.empty() && plat::ParseInt(shown_test) != test.GetTestId())
      return RefusedReply("This answer is for a test that is no longer yours: the test was drawn again (in another "
                          "tab or window, perhaps). It was not recorded. Show the test again to answer its "
                          "questions.");
    std::string reply(kNotGeneratedReply);
    content::TQuestion* question = QuestionAt(test, qindex);
    // An unknown position, or an answer that is not one of the question's choices, records
    // nothing. The session is still stored.
    if (question == nullptr || !TSessionQuestions::IsChoice(*question, answer)) {
      learners_.StoreLearnerSession(session);
      return reply;
    }
    // The answer stays in the session whatever cannot be stored.
    question->SetChosenAnswer(answer);
    const std::optional<std::string> unrecorded =
        open_content_.skip_start_page ? std::nullopt : WriteAnswersRecord(session, test, subject);
    session.Touch();
    const std::optional<std::string> unstored = learners_.StoreLearnerSession(session);
    // When both the record and the store fail, only the record's failure is reported to the
    // learner.
    if (unrecorded)
      return AnswerNotStoredReply("Your answer was taken, but your result could not be recorded: " + *unrecorded +
                                  ". Tell the person who looks after this course.");
    if (unstored)
      return AnswerNotStoredReply("Your answer was taken, but it could not be stored for your next login: " +
                                  *unstored + ". Tell the person who looks after this course.");
    return std::string(kAnswerTakenReply);
  });
}

std::optional<std::string> TQuizService::WriteAnswersRecord(const TQuizSessionParams& session,
                                                            const TSessionQuestions& test, int32_t subject) {
  const std::string path = content::AnswersFilePath(data_folder_.path, session.GetLoginName());
  // Here nullopt means there is nothing to tell the learner, not that a record was written.
  if (path.empty()) {
    content::LogMessage("no data folder: no answers record written");
    return std::nullopt;
  }
  const TTestScore score = ScoreTest(test);
  content::TAnswersRecord record;
  record.test_id = test.GetTestId();
  record.date = Today();
  record.subject = subject;
  record.max_score = score.max_score;
  record.answered_score = score.answered_score;
  // A grade is set only when the score falls in a band; otherwise the record keeps its default
  // grade.
  if (score.HasBand()) record.grade = test.GetBand(score.grade_band).GetGrade();
  record.usage = test.GetUsageCount();
  try {
    content::AppendAnswersRecord(path, record);
  } catch (const plat::FileError& e) {
    data_folder_.SayNotStored("A test result could not be recorded", e);
    // The file error's reason becomes part of the learner's message in PutAnswer.
    return e.reason();
  }
  return std::nullopt;
}

bool TQuizService::GetFeedbackIndex(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("GetFeedbackIndex");
  return AnswerForTest(channel, map, [](TQuizSessionParams& session, TSessionQuestions& test, int32_t subject) {
    session.Touch();
    return FeedbackIndexReply(test, subject);
  });
}

bool TQuizService::GetOverallPerfomance(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("GetOverallPerfomance");
  // The file names carry the subject as it was sent ("05" stays "05"); the
  // strict conversion has made sure it is a number.
  const std::string subject_text = map.GetValue("subject");
  // The parsed subject goes unused here; subject_text builds the script's file name exactly as it
  // was sent.
  return AnswerForTest(channel, map, [&](TQuizSessionParams& session, TSessionQuestions& test, int32_t) {
    session.Touch();
    const TTestScore score = ScoreTest(test);
    // Without a band no performance script is loaded, and the reply is an empty movie.
    if (!score.HasBand()) return std::string(kEmptyMovieReply);
    // A missing script loads as "", so the reply is built with an empty script rather than
    // refused.
    const std::string script = files_.LoadFileToString(PerformanceScriptName(subject_text, score.grade_band));
    return OverallPerformanceReply(test, score, subject_text, script);
  });
}

bool TQuizService::GetIndividualFeedback(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("GetIndividualFeedback");
  const bool wrong_only = NumberOr(map, "wronganswers", 0) != 0;
  // The request counts from 1 and defaults to 1, which gives index 0. The value is widened to 64
  // bits, as in QuestionAt.
  const int64_t index = int64_t{NumberOr(map, "feedbackquestionindex", 1)} - 1;
  return AnswerForTest(channel, map, [&](TQuizSessionParams& session, TSessionQuestions& test, int32_t) {
    session.Touch();
    // The index counts within this selection only, while PositionOf gives the question's place in
    // the whole test. For example, with three wrong answers, a request for 4 gives index 3 and an
    // empty movie.
    const int selection = wrong_only ? test.WrongCount() : test.AnsweredCount();
    const content::TQuestion* question = nullptr;
    if (index >= 0 && index < selection)
      question = wrong_only ? test.WrongAt(static_cast<int>(index)) : test.AnsweredAt(static_cast<int>(index));
    return question != nullptr ? IndividualFeedbackReply(*question, PositionOf(test, question), selection)
                               : std::string(kEmptyMovieReply);
  });
}

}  // namespace server
