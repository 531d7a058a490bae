// Question generation: the settings of project.ini, the draw with a fixed
// seed, the maximum scores, the band records and the two counters, from a
// course folder and from a package.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/time/random.h"
#include "server/quiz/question_draw.h"
#include "server/sessions/grade_band.h"
#include "tests/server/learner_test_support.h"

namespace server {
namespace {

// Writes the value as four bytes, low byte first; the cast to unsigned keeps a negative value's
// bits, so 50 gives the bytes 0x32, 0, 0, 0.
std::string Int(int32_t value) {
  const auto bits = static_cast<uint32_t>(value);
  return {static_cast<char>(bits & 0xFF), static_cast<char>((bits >> 8) & 0xFF), static_cast<char>((bits >> 16) & 0xFF),
          static_cast<char>((bits >> 24) & 0xFF)};
}

// A text field of the band record: the text, then zeros to the field's end.
std::string Field(const std::string& text, size_t size) { return text + std::string(size - text.size(), '\0'); }

// Lays out one band record field by field: low and high, a 100-byte grade, the use-script flag,
// three 10-byte extensions and two closing zero bytes, 144 bytes in all. Field pads with zeros, so
// each text passed must fit its field.
std::string BandImage(int32_t low, int32_t high, const std::string& grade, int32_t use_script, const std::string& ul,
                      const std::string& cl, const std::string& cr) {
  // The expected images at the assertions below hold at most one byte fewer than each field:
  // "longextension" (13) becomes "longexten" (9) in a 10-byte field, and 150 grade letters become
  // 99.
  return Int(low) + Int(high) + Field(grade, 100) + Int(use_script) + Field(ul, 10) + Field(cl, 10) + Field(cr, 10) +
         std::string(2, '\0');
}

// Longer than the 100-byte grade field, so the stored grade is cut to 99 letters.
const std::string kLongGrade(150, 'g');

// Subject 1: five questions, a test of three, two bands.
const std::string kProjectIni =
    "; the course's settings\r\n"
    "[subject_1]\r\n"
    "MaxQuestions = 3\r\n"
    "Timer=900\r\n"
    "OverallFeedbacks=2\r\n"
    "Instructions text=Read%20first\r\n"
    "SWF Upper Left=\"logo.swf\"\r\n"
    "FeedbackIndex SWF Upper Left=fi.swf\r\n"
    "UseScript_0=1\r\nLow_0=0\r\nHigh_0=49\r\nGrade_0=Try again\r\n"
    "UpperLeftExt_0=swf\r\nCenterLeftExt_0=jpg\r\nCenterRightExt_0=longextension\r\n"
    "Low_1=50\r\nHigh_1=100\r\nGrade_1=" +
    kLongGrade +
    "\r\n"
    "[Subject_1]\r\nTimer=1\r\n";  // a second section of the name is never read

// Builds five index rows where question N's right answer scores N. The maximum scores asserted
// below are therefore 5 for Q5 and 7 for Q2.
std::string FiveQuestions() {
  std::vector<IndexQuestion> questions(5);
  for (int i = 0; i < 5; ++i) {
    questions[i].text = "Q" + std::to_string(i + 1);
    questions[i].answers = {"Right", "Wrong"};
    // Right scores i + 1 and Wrong scores 0, so each question's maximum is its own number.
    questions[i].scores = {i + 1, 0};
  }
  // An empty answer never counts toward the maximum, however high its score.
  questions[1].answers = {"Yes", "", "No", "Maybe", ""};
  // Of the answers with text, Yes, No and Maybe score 4, 0 and 7, so Q2's maximum is 7 and not 90.
  questions[1].scores = {4, 50, 0, 7, 90};
  std::string index;
  // Rows are separated by a blank line; the draw still sees five questions, as the worked seed
  // trace takes its first cut modulo 5.
  for (const IndexQuestion& question : questions) index += question.Row() + "\r\n\r\n";
  return index;
}

// Parameterised on the course mode, so every test here runs once on a course folder and once on a
// package.
class Generation : public LearnerTest, public ::testing::WithParamInterface<CourseMode> {};

INSTANTIATE_TEST_SUITE_P(Modes, Generation, ::testing::Values(CourseMode::kFolder, CourseMode::kPacked),
                         [](const auto& info) { return ModeName(info.param); });

TEST_P(Generation, AFixedSeedGivesTheOrderWorkedOutByHand) {
  // Names in another letter case: folder and package find them all the same.
  OpenCourse(GetParam(), {{"Project.INI", kProjectIni}, {"presentationsindex_questions_1.CSV", FiveQuestions()}});
  // Logs in the fixture's learner and returns the new session's id, which the requests below
  // carry.
  const std::string id = LoginSam();
  // Seed 12345: the draws 65 and 1480504946 cut position 65 % 5 = 0 (Q1)
  // and 1480504946 % 4 = 2 (Q4), leaving Q2 Q3 Q5; the swaps (2010627756 % 3,
  // 1092730705 % 3) = (0, 1), (1491797899 % 3, 937829253 % 3) = (1, 0) and
  // (874375691 % 3, 998244115 % 3) = (2, 1) give Q2 Q5 Q3.
  plat::LcgRandom random(12345);
  // Makes the seeded generator the process's random source until the end of the test, so
  // genquestions draws from it.
  ScopedProcessRandom scoped(random);
  // The timer is 900 from the first [subject_1] section; the later section's Timer=1 is ignored.
  // The count is 3, from MaxQuestions.
  EXPECT_EQ(Ask("action=genquestions&sessionid=" + id + "&subject=1"),
            Xml("<movie generated=\"1\" questionscount=\"3\" questionstimer=\"900\" testid=\"0\"/>"));

  const TSessionQuestions& test = *Session(id)->GetTest(1);
  const content::TQuestionsList& questions = test.GetQuestions();
  ASSERT_EQ(questions.Count(), 3);
  EXPECT_EQ(questions.GetQuestion(0)->GetQuestionText(), "Q2");
  EXPECT_EQ(questions.GetQuestion(1)->GetQuestionText(), "Q5");
  EXPECT_EQ(questions.GetQuestion(2)->GetQuestionText(), "Q3");
  const content::TQuestion& q2 = *questions.GetQuestion(0);
  EXPECT_EQ(q2.GetAnswerText(0), "Yes");
  EXPECT_EQ(q2.GetAnswerText(3), "Maybe");
  EXPECT_EQ(q2.GetMaxScore(), 7);
  EXPECT_EQ(questions.GetQuestion(1)->GetMaxScore(), 5);
  // No answer has been put yet, so the chosen answer is -1.
  EXPECT_EQ(q2.GetChosenAnswer(), -1);

  EXPECT_EQ(test.GetTimer(), 900);
  EXPECT_EQ(test.GetMaxQuestions(), 3);
  // The instructions text is kept as written in project.ini, still percent-encoded.
  EXPECT_EQ(test.GetInstructionsText(), "Read%20first");
  // The quotes around the ini value are dropped.
  EXPECT_EQ(test.GetUpperLeftMovie(), "logo.swf");
  EXPECT_EQ(test.GetFeedbackIndexMovie(), "fi.swf");
  // One genquestions gives a usage count of 1 and test id 0.
  EXPECT_EQ(test.GetUsageCount(), 1);
  EXPECT_EQ(test.GetTestId(), 0);
  // Band 0 sets UseScript_0=1 and all three extensions; the center-right one is cut to nine
  // letters.
  const std::string band0 = BandImage(0, 49, "Try again", 1, "swf", "jpg", "longexten");
  // Band 1 has no UseScript_1 or extension keys, so those fields stay zero.
  const std::string band1 = BandImage(50, 100, std::string(99, 'g'), 0, "", "", "");
  ASSERT_EQ(test.GetBandCount(), 2);
  EXPECT_EQ(test.GetBand(0).Bytes(), band0);
  EXPECT_EQ(test.GetBand(1).Bytes(), band1);

  // A new draw from the same seed: the same test, and bands that held other
  // bytes are filled from zero, so nothing stale reaches the session file.
  Session(id)->GetTest(1)->GetBand(0) = TGradeBand::FromBytes(std::string(TGradeBand::kSize, 'x'));
  Session(id)->GetTest(1)->GetBand(1) = TGradeBand::FromBytes(std::string(TGradeBand::kSize, 'x'));
  // Reseeding replays the same draws, so regenquestions rebuilds the same order. The test id rises
  // to 1 while the usage count stays 1.
  random.Seed(12345);
  EXPECT_EQ(Ask("action=regenquestions&sessionid=" + id + "&subject=1"),
            Xml("<movie generated=\"1\" questionscount=\"3\" questionstimer=\"900\" testid=\"1\"/>"));
  const TSessionQuestions& again = *Session(id)->GetTest(1);
  EXPECT_EQ(again.GetQuestions().GetQuestion(1)->GetQuestionText(), "Q5");
  EXPECT_EQ(again.GetBand(0).Bytes(), band0);
  EXPECT_EQ(again.GetBand(1).Bytes(), band1);
  EXPECT_EQ(again.GetTestId(), 1);
  EXPECT_EQ(again.GetUsageCount(), 1);
}

// Each subject gets its own genquestions on one session, and the reply, the slot's MaxQuestions
// and its band count are compared with the table.
TEST_P(Generation, SettingsTheSectionLacksTakeTheirDefaults) {
  const IndexQuestion one = Question("Only", {"A"}, {3});
  const std::string two = IndexOf({one, one});
  OpenCourse(GetParam(), {{"project.ini",
                           "[Subject_2]\nMaxQuestions=0\n"
                           "[Subject_3]\nMaxQuestions=-4\nOverallFeedbacks=-2\n"
                           "[Subject_4]\nOverallFeedbacks=2000000000\nTimer=12x\nMaxQuestions=1\n"
                           "[Subject_5]\nOverallFeedbacks=0\n"},
                          {"PresentationsIndex_questions_1.csv", two},
                          {"PresentationsIndex_questions_2.csv", two},
                          {"PresentationsIndex_questions_3.csv", two},
                          {"PresentationsIndex_questions_4.csv", two}});
  const std::string id = LoginSam();
  struct Case {
    int subject;
    int questions;
    int32_t timer;
    int32_t max_questions;
    int32_t bands;
  };
  // Subject 4's OverallFeedbacks of two billion comes back as 1000 bands. Its Timer=12x falls back
  // to 1200. Subjects 0 and 19 have no section and no index file, yet still get a slot holding an
  // empty test.
  const Case cases[] = {
      {1, 2, 1200, 20, 0},    // no section: the defaults, every question kept
      {2, 0, 1200, 0, 0},     // MaxQuestions 0 empties the test
      {3, 0, 1200, 0, 0},     // negative MaxQuestions and band counts: none
      {4, 1, 1200, 1, 1000},  // an absurd band count is capped; a malformed Timer is the default
      {5, 0, 1200, 20, 0},    // no question index: an empty test
      {0, 0, 1200, 20, 0},   {19, 0, 1200, 20, 0},
  };
  for (const Case& c : cases) {
    const std::string subject = std::to_string(c.subject);
    // Each subject here is asked once, so every reply carries testid 0.
    const std::string reply = Ask("action=genquestions&sessionid=" + id + "&subject=" + subject);
    EXPECT_NE(reply.find("<movie generated=\"1\" questionscount=\"" + std::to_string(c.questions) +
                         "\" questionstimer=\"" + std::to_string(c.timer) + "\" testid=\"0\""),
              std::string::npos)
        << reply;
    // A test without questions says why.
    EXPECT_EQ(reply.find(" errortext=\"This test has no questions") != std::string::npos, c.questions == 0) << reply;
    const TSessionQuestions* test = Session(id)->GetTest(c.subject);
    ASSERT_NE(test, nullptr) << subject;
    EXPECT_EQ(test->GetMaxQuestions(), c.max_questions) << subject;
    EXPECT_EQ(test->GetBandCount(), c.bands) << subject;
  }
  // The last of subject 4's 1000 capped bands has no keys in the section, so its image is all
  // zeros.
  EXPECT_EQ(Session(id)->GetTest(4)->GetBand(999).Bytes(), BandImage(0, 0, "", 0, "", "", ""));

  // HasSubjectQuestions is true for subjects 1 and 4, which have index files. It is false for
  // subject 5, which has a section but no index, and for -3 and 25.
  EXPECT_TRUE(server_.Quiz().HasSubjectQuestions(1));
  EXPECT_TRUE(server_.Quiz().HasSubjectQuestions(4));
  EXPECT_FALSE(server_.Quiz().HasSubjectQuestions(5));
  EXPECT_FALSE(server_.Quiz().HasSubjectQuestions(-3));
  EXPECT_FALSE(server_.Quiz().HasSubjectQuestions(25));
}

// Shows that a second genquestions reuses the test and its answers, while regenquestions discards
// both.
TEST_P(Generation, GenQuestionsKeepsTheTestAndRegenQuestionsDrawsAfresh) {
  std::vector<IndexQuestion> questions(6);
  // Question builds each row with answers A and B and the single score 1.
  for (int i = 0; i < 6; ++i) questions[i] = Question("Q" + std::to_string(i), {"A", "B"}, {1});
  std::string index;
  // Here the rows are separated by one line feed and no blank line.
  for (const IndexQuestion& question : questions) index += question.Row() + "\n";
  OpenCourse(GetParam(),
             {{"project.ini", "[Subject_0]\nMaxQuestions=6\n"}, {"PresentationsIndex_questions_0.csv", index}});
  const std::string id = LoginSam();
  const std::string gen = "action=genquestions&sessionid=" + id + "&subject=0";
  const std::string regen = "action=regenquestions&sessionid=" + id + "&subject=0";

  // Joins the question texts in slot order, so two equal strings mean the same order.
  auto order = [&] {
    std::string texts;
    const content::TQuestionsList& list = Session(id)->GetTest(0)->GetQuestions();
    for (int i = 0; i < list.Count(); ++i) texts += list.GetQuestion(i)->GetQuestionText();
    return texts;
  };
  Ask(gen);
  const std::string first = order();
  // Answers positions 1 to 3; qindex counts from 1.
  for (int q = 1; q <= 3; ++q)
    Ask("action=putanswer&sessionid=" + id + "&subject=0&qindex=" + std::to_string(q) + "&answer=1");
  // A second genquestions keeps the order and the three answers and raises the usage count to 2.
  Ask(gen);
  EXPECT_EQ(order(), first);
  EXPECT_EQ(Session(id)->GetTest(0)->GetUsageCount(), 2);
  EXPECT_EQ(Session(id)->GetTest(0)->AnsweredCount(), 3);

  plat::LcgRandom random(7);
  ScopedProcessRandom scoped(random);
  // Clears the answers and sets test id 1, but leaves the usage count at 2.
  Ask(regen);
  const TSessionQuestions& test = *Session(id)->GetTest(0);
  EXPECT_EQ(test.AnsweredCount(), 0);
  EXPECT_EQ(test.GetTestId(), 1);
  EXPECT_EQ(test.GetUsageCount(), 2);
  EXPECT_EQ(test.GetQuestions().Count(), 6);  // every question kept, only shuffled
  // regenquestions on an empty slot creates the test first.
  Ask("action=regenquestions&sessionid=" + id + "&subject=7");
  ASSERT_NE(Session(id)->GetTest(7), nullptr);
  EXPECT_EQ(Session(id)->GetTest(7)->GetTestId(), 1);
  EXPECT_EQ(Session(id)->GetTest(7)->GetUsageCount(), 0);
}

TEST_P(Generation, RawGenerationNeedsATestInTheSlotAndStoresTheSession) {
  OpenCourse(GetParam(), {{"project.ini", kProjectIni}, {"PresentationsIndex_questions_1.csv", FiveQuestions()}});
  const std::string id = LoginSam();
  TQuizSessionParams& session = *Session(id);
  // With no test in slot 1, raw generation leaves the slot empty and writes no session file.
  server_.Quiz().RawGenerateQuestions(1, session);
  EXPECT_EQ(session.GetTest(1), nullptr);
  EXPECT_FALSE(plat::PathExists(StoredSessionFile()));
  server_.Quiz().RawGenerateQuestions(25, session);
  // Once a test exists, raw generation fills it with 3 questions, leaves its usage count at 0 and
  // stores the session file.
  session.CreateTest(1);
  server_.Quiz().RawGenerateQuestions(1, session);
  EXPECT_EQ(session.GetTest(1)->GetQuestions().Count(), 3);
  EXPECT_EQ(session.GetTest(1)->GetUsageCount(), 0);
  EXPECT_TRUE(plat::PathExists(StoredSessionFile()));
}

// DrawQuestions is called directly with a limit of 5 and a single question.
TEST(QuestionDraw, OneQuestionStaysAndTheDrawsAreTakenAnyway) {
  content::TQuestionsList questions;
  // Loads one question whose only answer, A, scores 1.
  questions.AddNew()->LoadFromIndexRow("Only;A;;;;;1;0;0;0;0");
  plat::LcgRandom random(1);
  DrawQuestions(questions, 5, random);
  ASSERT_EQ(questions.Count(), 1);
  EXPECT_EQ(questions.GetQuestion(0)->GetQuestionText(), "Only");
  // One exchange: two draws.
  plat::LcgRandom expected(1);
  expected.Next31();
  expected.Next31();
  // Equal generator states prove that exactly two draws were taken, even though nothing could
  // move.
  EXPECT_EQ(random.State(), expected.State());
}

}  // namespace
}  // namespace server
