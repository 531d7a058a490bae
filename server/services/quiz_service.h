// The quiz: a learner's test drawn for a subject from the content's
// "project.ini" and question index, its questions answered and graded, and
// the feedback on them; each answer is recorded in the learner's
// answers.xml. The test lives in the learner's session, which the learners
// service stores after each request. It keeps no state of its own; what it
// is built with is the quiz session's, which must outlive it.
//
// Handlers have the form  bool Handler(TNetStream* channel, TRequestMap& map);
// each replies exactly once (server/http/replies.h).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "content/learners/data_folder.h"
#include "content/text/request_map.h"
#include "server/http/net_stream.h"
#include "server/services/content_files.h"
#include "server/services/learners_service.h"
#include "server/services/open_content.h"
#include "server/sessions/session_params.h"
#include "server/sessions/session_questions.h"
#include "server/sessions/sessions_list.h"

namespace server {

class TQuizService {
 public:
  TQuizService(TSessionsList& sessions, TLearnersService& learners, const content::TOpenDataFolder& data_folder,
               const TOpenContent& open_content, const TContentFiles& files)
      : sessions_(sessions),
        learners_(learners),
        data_folder_(data_folder),
        open_content_(open_content),
        files_(files) {}
  TQuizService(const TQuizService&) = delete;
  TQuizService& operator=(const TQuizService&) = delete;

  // Question generation. "genquestions" and "regenquestions": parameters
  // "sessionid" and "subject" (0-19, the test slot). The first draws the
  // subject's test when its slot is empty, else keeps the test and its
  // answers, and counts one more use; the second always draws afresh and
  // counts one more test id. A new test is numbered after the last one the
  // learner's answers record for the subject. Both answer
  // <movie generated="1" questionscount="N" questionstimer="T" testid="I"/>
  // (with errortext saying why when the test has no questions), or
  // <movie generated="0"/> when there is no such session, with errortext
  // when the subject has no slot. A subject that is not a number raises
  // before any session is touched.
  bool GenerateQuestions(TNetStream* channel, content::TRequestMap& map);
  bool ReGenerateQuestions(TNetStream* channel, content::TRequestMap& map);
  // Draws the test in the session's slot for the subject (the slot must
  // hold a test; nothing happens otherwise) and stores the session.
  void RawGenerateQuestions(int32_t subject, TQuizSessionParams& session);
  // The subject's question index holds a question. Never throws; takes no lock.
  bool HasSubjectQuestions(int32_t subject) const;
  // A module: a title of the content's subjects, with its index i (the title
  // of subject i + 1).
  struct TModule {
    std::string title;
    int32_t index;
  };
  // The modules the administration and statistics pages offer, in title
  // order: the titles that are not empty and whose subjects have questions.
  std::vector<TModule> Modules() const;

  // The learner road on a drawn test; parameters "sessionid", "subject" and
  // as below. A missing session, a subject outside 0-19 or an empty slot
  // gives <movie generated="0"/> and changes nothing. A subject that is not
  // a number raises before any session is touched.
  // "getquestion": "qindex" (from 1).
  bool GetQuestion(TNetStream* channel, content::TRequestMap& map);
  // "putanswer": "qindex" (from 1), "answer" (1-5), and "testid", the test
  // the page shows, when it says. Records the choice and adds a record to
  // the learner's answers.xml, dated today (not in skip-start-page mode). An
  // answer for a test that is no longer the session's is refused in words
  // (generated="0" with errortext) and recorded nowhere.
  bool PutAnswer(TNetStream* channel, content::TRequestMap& map);
  // "getfeedbackindex": which feedback lists have entries.
  bool GetFeedbackIndex(TNetStream* channel, content::TRequestMap& map);
  // "getoverallperfomance": score and grade band; <movie /> without a band.
  bool GetOverallPerfomance(TNetStream* channel, content::TRequestMap& map);
  // "getindividualfeedback": "wronganswers" (0: every answered question,
  // else the wrongly answered ones), "feedbackquestionindex" (from 1 within
  // them, default 1); <movie /> outside them.
  bool GetIndividualFeedback(TNetStream* channel, content::TRequestMap& map);

 private:
  // The learner road's frame: reads "sessionid" and the strict "subject" (a
  // subject that is not a number raises before any session is touched);
  // under the session list's lock, when the session exists and the subject
  // names one of its slots, use gives the reply, else it is
  // <movie generated="0"/>. The reply goes out after the lock is left.
  // say_untakeable: a subject without a slot is refused in words (the draw,
  // where the learner meets it), not only with generated="0".
  using TSessionUse = std::function<std::string(TQuizSessionParams& session, int32_t subject)>;
  bool AnswerForSession(TNetStream* channel, const content::TRequestMap& map, const TSessionUse& use,
                        bool say_untakeable = false);
  // The same where the slot must hold a test.
  using TTestUse = std::function<std::string(TQuizSessionParams& session, TSessionQuestions& test, int32_t subject)>;
  bool AnswerForTest(TNetStream* channel, const content::TRequestMap& map, const TTestUse& use);

  // Question generation: the settings, index, draw and maximum scores of
  // the subject's test. When it draws no question, the words why; else "".
  std::string FillTest(int32_t subject, TSessionQuestions& test);
  // The subject's question index as text; nullopt when it has none.
  std::optional<std::string> ReadQuestionIndex(int32_t subject) const;
  std::string QuestionIndexText(int32_t subject) const;
  // A new test in the session's slot for the subject, numbered after the
  // last one the learner's answers record for it: test numbers never
  // repeat, whatever became of the session that drew them.
  TSessionQuestions* NewTest(TQuizSessionParams& session, int32_t subject);
  // The largest test id the learner's answers record for the subject;
  // nullopt when they record none.
  std::optional<int32_t> RecordedTestId(const TQuizSessionParams& session, int32_t subject) const;
  // Adds the answers record of the test's running totals. Why it could not
  // (said on standard error too), or nullopt when it did.
  std::optional<std::string> WriteAnswersRecord(const TQuizSessionParams& session, const TSessionQuestions& test,
                                                int32_t subject);

  TSessionsList& sessions_;
  TLearnersService& learners_;
  const content::TOpenDataFolder& data_folder_;
  const TOpenContent& open_content_;
  const TContentFiles& files_;
};

}  // namespace server
