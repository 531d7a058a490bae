// "print_script": printable pages filled from the content's templates.
//
// The first of "question", "feedback" and "perfomance" that is set picks the
// page; with none of them it is a script page. A question, feedback or
// performance page needs the learner's test in the slot of "subject": a
// session without one gets the page of a missing session. "subject" must be a
// number (else the request fails before any session is looked at).
//
// What a page takes from a question index, a grade band or the request is
// text: it is HTML-escaped, and a question's scripts are shown as the test
// pages show them, their lines as escaped text. Only the templates, the
// server's own markup and the content's performance and script files are
// HTML. Every page is filled in one pass, {{LOGO_URL}} included, its values
// in the character set the template is read in, which the reply names.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "content/text/debug_log.h"
#include "content/text/html_text.h"
#include "content/text/percent_codec.h"
#include "platform/text/ascii.h"
#include "server/http/replies.h"
#include "server/quiz/learner_replies.h"
#include "server/quiz/page_templates.h"
#include "server/quiz/request_numbers.h"
#include "server/services/pages_service.h"
#include "server/sessions/test_score.h"

namespace server {
namespace {

// A print template of the course; a course without it gets a page that says so.
TContentPage PrintTemplate(const TContentFiles& files, std::string_view name) {
  std::optional<std::string> page = files.LoadFileText(name);
  if (page) return TContentPage(std::move(*page));
  content::LogMessage("the course has no %.*s", static_cast<int>(name.size()), name.data());
  return TContentPage(MissingTemplatePage(name));
}

TFilledPage QuestionPage(TSessionsList& sessions, const TContentFiles& files, const content::TRequestMap& map) {
  const std::string id = map.GetValue("sessionid");
  const int32_t subject = RequiredNumber(map, "subject");
  const int32_t qindex = NumberOr(map, "qindex", 0);
  const int32_t qanswer = NumberOr(map, "qanswer", 0);
  TSessionsLock lock(sessions);
  TQuizSessionParams* session = sessions.FindById(id);
  const TSessionQuestions* test = FindTest(session, subject);
  const int64_t index = int64_t{qindex} - 1;
  if (test == nullptr || index < 0 || index >= test->GetQuestions().Count())
    return {std::string(kQuestionNotAvailablePage)};
  const content::TQuestion& question = *test->GetQuestions().GetQuestion(static_cast<int>(index));
  // An answer number the question does not offer names no answer: not submitted.
  const bool submitted = TSessionQuestions::IsChoice(question, qanswer);

  const TContentPage page = PrintTemplate(files, "PrintQuestion.html");
  const std::string score = std::to_string(question.GetAnswerScore(submitted ? qanswer - 1 : 0));
  const std::string response = page.Text(plat::HtmlEscape(question.GetAnswerText(submitted ? qanswer - 1 : 0)));
  TFilledPage filled = page.Filled(
      {{"{{QUESTION_CONTENT}}", page.Text(content::ScriptLinesHtml(content::PercentDecode(question.GetScriptText())))},
       {"{{QUESTION_PAGE_TITLE}}", page.Text(plat::HtmlEscape(question.GetQuestionText()))},
       {"{{RESPONSE_TEXT}}", submitted ? response : kNotSubmittedText},
       {"{{YOUR_SCORE}}", submitted ? score : kNotSubmittedText},
       {"{{QUESTION_NUMBER}}", std::to_string(qindex)},
       {"{{QUESTION_SWF}}", FlashObjectSnippet(question.GetQuestionMovie())},
       {"{{LOGO_URL}}", kLogoUrl}});
  session->Touch();
  return filled;
}

TFilledPage FeedbackPage(TSessionsList& sessions, const TContentFiles& files, const content::TRequestMap& map) {
  const std::string id = map.GetValue("sessionid");
  const int32_t subject = RequiredNumber(map, "subject");
  const int32_t number = NumberOr(map, "feedbackquestionindex", 1);
  TSessionsLock lock(sessions);
  TQuizSessionParams* session = sessions.FindById(id);
  const TSessionQuestions* test = FindTest(session, subject);
  if (test == nullptr) return {};
  session->Touch();
  const int64_t index = int64_t{number} - 1;
  if (index < 0 || index >= test->AnsweredCount()) return {};
  const content::TQuestion& question = *test->AnsweredAt(static_cast<int>(index));
  const int a = question.GetChosenAnswer() - 1;

  const TContentPage page = PrintTemplate(files, "PrintFeedback.html");
  const std::string title = page.Text(plat::HtmlEscape(question.GetQuestionText()));
  const std::string script = content::ScriptLinesHtml(content::PercentDecode(question.GetFeedbackScript(a)));
  return page.Filled(
      {{"{{FEEDBACK_CONTENT}}", page.Text(script)},
       {"{{FEEDBACK_PAGE_TITLE}}", title + " Feedback"},
       {"{{YOUR_ANSWER}}", ScoreRatio(question.GetAnswerScore(a), question.GetMaxScore())},
       {"{{QUESTION_NUMBER}}", std::to_string(number)},
       {"{{QUESTION_TITLE}}", title},
       {"{{RESPONSE_TEXT}}", page.Text(plat::HtmlEscape(question.GetAnswerText(a)))},
       {"{{FEEDBACK_SWF}}", FlashObjectSnippet(question.GetQuestionMovie())},
       {"{{LOGO_URL}}", kLogoUrl}});
}

TFilledPage PerformancePage(TSessionsList& sessions, const TContentFiles& files, const content::TRequestMap& map) {
  const std::string id = map.GetValue("sessionid");
  // File names carry the subject as it was sent; the strict conversion has
  // made sure it is a number.
  const std::string subject_text = map.GetValue("subject");
  const int32_t subject = RequiredNumber(map, "subject");
  TSessionsLock lock(sessions);
  TQuizSessionParams* session = sessions.FindById(id);
  const TSessionQuestions* test = FindTest(session, subject);
  if (test == nullptr) return {};
  session->Touch();
  const TTestScore score = ScoreTest(*test);
  if (!score.HasBand()) return {};
  const int g = score.grade_band;
  const TGradeBand& band = test->GetBand(g);

  const std::string movie = PerformanceName("Right", subject_text, g, content::PercentDecode(band.GetCenterRightExt()));
  const TContentPage page = PrintTemplate(files, "PrintPerfomance.html");
  return page.Filled(
      {{"{{PERFOMANCE_TEXT}}", page.Unlabelled(files.LoadFileToString(PerformanceScriptName(subject_text, g)))},
       {"{{PERFOMANCE_SWF}}", FlashObjectSnippet(movie)},
       {"{{PERFOMANCE_SCORE}}", ScoreRatio(score.answered_score, score.max_score)},
       {"{{PERFOMANCE_GRADE}}", page.Text(plat::HtmlEscape(band.GetGrade()))},
       {"{{LOGO_URL}}", kLogoUrl}});
}

// An FAQ or presentation script, or any other content file as it stands.
// "title", "page" and "swf" come from the request and are shown escaped.
TFilledPage ScriptPage(const TContentFiles& files, const content::TRequestMap& map) {
  const std::string filename = map.GetValue("filename");
  std::string file = files.LoadRequestedFile(filename);
  const std::string title = plat::HtmlEscape(map.GetValue("title"));
  if (filename.find("FAQScript_") != std::string::npos) {
    const TContentPage page = PrintTemplate(files, "PrintFAQ.html");
    return page.Filled({{"{{FAQ_TEXT}}", page.Unlabelled(content::PercentDecode(file))},
                        {"{{FAQ_PAGE_TITLE}}", page.Unlabelled(plat::HtmlEscape(map.GetValue("page")))},
                        {"{{FAQ_TITLE}}", page.Unlabelled(title)},
                        {"{{FAQ_SWF}}", FlashObjectSnippet(map.GetValue("swf"))},
                        {"{{LOGO_URL}}", kLogoUrl}});
  }
  if (filename.find("PresentationScript_") != std::string::npos) {
    const TContentPage page = PrintTemplate(files, "PrintPresentation.html");
    return page.Filled({{"{{PRESENTATION_TEXT}}", page.Unlabelled(content::PercentDecode(file))},
                        {"{{PRESENTATION_TITLE}}", page.Unlabelled(title)},
                        {"{{LOGO_URL}}", kLogoUrl}});
  }
  // The file is the page itself.
  return TContentPage(std::move(file)).Filled({{"{{LOGO_URL}}", kLogoUrl}});
}

}  // namespace

bool TPagesService::PrintScript(TNetStream* channel, content::TRequestMap& map) {
  TFilledPage page;
  if (!map.GetValue("question").empty())
    page = QuestionPage(sessions_, files_, map);
  else if (!map.GetValue("feedback").empty())
    page = FeedbackPage(sessions_, files_, map);
  else if (!map.GetValue("perfomance").empty())
    page = PerformancePage(sessions_, files_, map);
  else
    page = ScriptPage(files_, map);
  ReturnHTML(channel, page.html, true, CharsetName(page.charset));
  return true;
}

}  // namespace server
