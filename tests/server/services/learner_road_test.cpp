// The learner road over loopback sockets: login, a drawn test, answers and
// every feedback reply compared whole; a re-login that continues the test
// from the session file; hostile input; skip-start-page mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "content/learners/session_files.h"
#include "content/text/percent_codec.h"
#include "platform/files/files.h"
#include "server/sessions/session_file.h"
#include "tests/server/learner_test_support.h"
#include "tests/support/source_tree.h"

namespace server {
namespace {

// Three bands: 50 % lies on band 1's Low and inside band 2, and the first wins.
const std::string kProjectIni =
    "[Subject_1]\n"
    "OverallFeedbacks=3\nTimer=600\nMaxQuestions=4\n"
    "SWF Upper Left=logo%20a.swf\n"
    "FeedbackIndex SWF Upper Left=fb%26index.swf\n"
    "Low_0=0\nHigh_0=49\nGrade_0=Try again\nUpperLeftExt_0=swf\nCenterLeftExt_0=swf\nCenterRightExt_0=swf\n"
    "UseScript_1=1\nLow_1=50\nHigh_1=100\nGrade_1=Well done!\n"
    "UpperLeftExt_1=swf\nCenterLeftExt_1=jp%22g\nCenterRightExt_1=flv\n"
    "Low_2=40\nHigh_2=60\nGrade_2=Overlap\n"
    "[Subject_2]\nMaxQuestions=-3\n"
    "[Subject_3]\nOverallFeedbacks=99999999\n";

// Builds one four-question bank that the csv files of subjects 1 to 3 share. The reef question's
// empty third answer still carries a score of 99. The reef and clove questions carry movies,
// scripts and per-answer media, so the replies below have every attribute to show. The clove
// arrays are indexed from 0, so slot 1 belongs to answer 2.
std::string QuestionIndex() {
  IndexQuestion reef = Question("Which knot joins two ends?", {"Reef knot", "Granny", ""}, {10, 0, 99});
  reef.movie = "reef&1.swf";
  reef.script = "<p>Right over left</p><p>then left over right</p>";
  reef.use_script = true;
  IndexQuestion bowline = Question("A loop that holds?", {"Bowline", "Half hitch"}, {10, 5});
  IndexQuestion clove = Question("Rope to a post?", {"Clove hitch", "Sheet bend"}, {10, 0});
  clove.movie = "clove.swf";
  clove.upper_left[1] = "clove-ul.swf";
  clove.upper_right[1] = "clove-ur.swf";
  clove.center_left[1] = "clove-cl.swf";
  clove.feedback_scripts[1] = "Look <b>again</b>";
  clove.feedback_use_script[1] = true;
  IndexQuestion sheet = Question("Two ropes of different size?", {"Sheet bend", "Reef"}, {10, 0});
  return IndexOf({reef, bowline, clove, sheet});
}

// Maps file names to their contents for OpenCourse. Subjects 1 to 3 get the same bank and subject
// 5 gets none. The only overall script present is band 1's file for subject 1, written with the
// subject as "01".
std::map<std::string, std::string> Course() {
  return {{"project.ini", kProjectIni},
          {"PresentationsIndex_questions_1.csv", QuestionIndex()},
          {"PresentationsIndex_questions_2.csv", QuestionIndex()},
          {"PresentationsIndex_questions_3.csv", QuestionIndex()},
          {"OverallPerfomanceScript_01_1.html", "<p>Good work</p>"}};
}

class LearnerRoad : public LearnerTest {
 protected:
  // Logs in through a real request and cuts the session id out of the reply. 11 is the length of
  // sessionid= with its opening quote, so the id runs from there up to the next quote. An empty
  // result means the reply held no id.
  std::string LoginOverSocket() {
    const std::string reply = Get("/?action=login&username=sam&password=bowline");
    const size_t start = reply.find("sessionid=\"");
    if (start == std::string::npos) return "";
    return reply.substr(start + 11, reply.find('"', start + 11) - start - 11);
  }

  // The position (from 1) of each question of the drawn test, by its text.
  std::map<std::string, int> Positions(const std::string& id) {
    // The draw fixes the question order, so the tests look positions up instead of assuming 1 to
    // 4. Every qindex in a request is this 1-based position.
    std::map<std::string, int> positions;
    const content::TQuestionsList& questions = Session(id)->GetTest(1)->GetQuestions();
    for (int i = 0; i < questions.Count(); ++i) positions[questions.GetQuestion(i)->GetQuestionText()] = i + 1;
    return positions;
  }
};

TEST_F(LearnerRoad, EveryReplyHasItsWholeForm) {
  // Folder mode here; the re-login test below uses a package.
  OpenCourse(CourseMode::kFolder, Course());
  const std::string id = LoginOverSocket();
  ASSERT_FALSE(id.empty());
  const std::string session = "&sessionid=" + id;

  // MaxQuestions=4 and Timer=600 from the ini come back as the count and the timer.
  EXPECT_EQ(Get("/?action=genquestions" + session + "&subject=1"),
            Xml("<movie generated=\"1\" questionscount=\"4\" questionstimer=\"600\" testid=\"0\"/>"));
  // Read only after the draw, because the draw decides the order.
  std::map<std::string, int> at = Positions(id);
  const std::string reef = std::to_string(at["Which knot joins two ends?"]);
  const std::string bowline = std::to_string(at["A loop that holds?"]);
  const std::string clove = std::to_string(at["Rope to a post?"]);

  // Before any answer the feedback index carries both DontShow flags; after three answers the same
  // request drops them.
  EXPECT_EQ(Get("/?action=getfeedbackindex" + session + "&subject=1"),
            Xml("<movie generated=\"1\" UpperLeft=\"fb&amp;index.swf\" "
                "UpperRight=\"FeedbackIndexTemplateUpperRight_1.swf\" DontShowWrongAnswersFeedback=\"1\" "
                "DontShowAllAnswersFeedback=\"1\"/>"));

  // The expected getquestion reply for the reef question, where only Answered differs between the
  // two calls. Its empty third answer gives an empty Answer3, like the missing fourth and fifth.
  // The script's paragraphs come back as lines ending in <BR>, percent-encoded.
  auto question_reply = [&](const std::string& answered) {
    return Xml(
        "<movie generated=\"1\" UpperLeft=\"logo a.swf\" FeedbackIndexLogo=\"fb&amp;index.swf\" "
        "UpperRight=\"QuestionTemplateUpperRight_1.swf\" CenterRight=\"reef&amp;1.swf\" QuestionText=\"" +
        content::PercentEncode("Which knot joins two ends?") + "\" ScriptText=\"" +
        content::PercentEncode("Right over left<BR>then left over right<BR>") +
        "\" UseScript=\"1\" HasText=\"1\" Answer1=\"" + content::PercentEncode("Reef knot") + "\" Answer2=\"" +
        content::PercentEncode("Granny") + "\" Answer3=\"\" Answer4=\"\" Answer5=\"\" Answered=\"" + answered + "\"/>");
  };
  // The template name carries the subject's number: "01" gives 1.
  EXPECT_EQ(Get("/?action=getquestion" + session + "&subject=01&qindex=" + reef), question_reply("0"));

  // Each accepted answer is confirmed by a bare generated element.
  const std::string taken = Xml("<movie generated=\"1\"/>");
  // Reef answer 1 scores 10, bowline answer 1 scores 10 and clove answer 2 scores 0, so the total
  // is 20 with the sheet question unanswered. The 40 in the score below is four questions at 10
  // each, so the 99 on the reef question's empty answer does not reach the maximum.
  EXPECT_EQ(Get("/?action=putanswer" + session + "&subject=1&qindex=" + reef + "&answer=1"), taken);
  EXPECT_EQ(Get("/?action=putanswer" + session + "&subject=1&qindex=" + bowline + "&answer=1"), taken);
  EXPECT_EQ(Get("/?action=putanswer" + session + "&subject=1&qindex=" + clove + "&answer=2"), taken);
  // The same question now shows answer 1 as chosen.
  EXPECT_EQ(Get("/?action=getquestion" + session + "&subject=1&qindex=" + reef), question_reply("1"));

  // The DontShow flags are gone once answers exist. The overall reply after this takes its file
  // extensions from band 1, where jp%22g arrives percent-decoded and comes back XML-escaped.
  EXPECT_EQ(Get("/?action=getfeedbackindex" + session + "&subject=1"),
            Xml("<movie generated=\"1\" UpperLeft=\"fb&amp;index.swf\" "
                "UpperRight=\"FeedbackIndexTemplateUpperRight_1.swf\"/>"));

  // 20 of 40 is 50 %: band 1's Low edge, also inside band 2; the first band
  // wins. The subject goes into the names as it was sent.
  EXPECT_EQ(Get("/?action=getoverallperfomance" + session + "&subject=01"),
            Xml("<movie  generated=\"1\" Score=\"20/40\" Grade=\"" + content::PercentEncode("Well done!") +
                "\" UpperLeft=\"OverallPerfomanceUpperLeft_01_1.swf\" "
                "UpperRight=\"OverallPerfomanceUpperRight_01_1.swf\" "
                "CenterLeft=\"OverallPerfomanceCenterRight_01_1.jp&quot;g\" "
                "CenterRight=\"OverallPerfomanceRight_01_1.flv\" UseScript=\"1\" "
                "Script=\"OverallPerfomanceScript_01_1.html\" HasText=\"1\"/>"));

  // The one wrong answer is the clove question. AnswerText is its chosen answer 2 and Answer shows
  // 0 of 10. The media come from slot 1 of its per-answer arrays, the slot of answer 2, and the
  // feedback script loses its markup before it is encoded.
  const std::string clove_feedback = Xml(
      "<movie  generated=\"1\" wronganswersnumber=\"1\" QuestionText=\"" + content::PercentEncode("Rope to a post?") +
      "\" AnswerText=\"" + content::PercentEncode("Sheet bend") + "\" Answer=\"0/10\" WrongAnswerIndex=\"" + clove +
      "\" UpperLeft=\"clove-ul.swf\" UpperRight=\"clove-ur.swf\" CenterLeft=\"clove-cl.swf\" "
      "QuestionMovie=\"clove.swf\" ScriptText=\"" +
      content::PercentEncode("Look again") + "\" UseScript=\"1\" HasText=\"1\"/>");
  // wronganswers=1 walks only wrongly answered questions, and with no index it gives the first of
  // them.
  EXPECT_EQ(Get("/?action=getindividualfeedback" + session + "&subject=1&wronganswers=1"), clove_feedback);
  // There is only one wrong answer, so asking for the second gives the empty element.
  EXPECT_EQ(Get("/?action=getindividualfeedback" + session + "&subject=1&wronganswers=1&feedbackquestionindex=2"),
            Xml("<movie />"));
  // All answered questions, in test order: the third of them is the
  // answered question that stands last in the test.
  const int last_answered =
      std::max({at["Which knot joins two ends?"], at["A loop that holds?"], at["Rope to a post?"]});
  // Without wronganswers the walk covers all three answered questions, so wronganswersnumber
  // counts all of them and the index is a position in the drawn test.
  const std::string third = Get("/?action=getindividualfeedback" + session + "&subject=1&feedbackquestionindex=3");
  EXPECT_NE(third.find("wronganswersnumber=\"3\""), std::string::npos) << third;
  EXPECT_NE(third.find("WrongAnswerIndex=\"" + std::to_string(last_answered) + "\""), std::string::npos) << third;
  // wronganswers=0 also walks all answered questions, and there is no fourth because the sheet
  // question was never answered.
  EXPECT_EQ(Get("/?action=getindividualfeedback" + session + "&subject=1&wronganswers=0&feedbackquestionindex=4"),
            Xml("<movie />"));

  // One record per answer, the last with the running totals.
  const std::string answers = plat::ReadWholeFile(server_.GetDataFolder() + "Sessions/sam/answers.xml");
  // Counts the opening tags, searching again from one byte past each hit.
  size_t records = 0;
  for (size_t at_record = answers.find("<Record>"); at_record != std::string::npos;
       at_record = answers.find("<Record>", at_record + 1))
    ++records;
  // Three putanswer calls give three records.
  EXPECT_EQ(records, 3u);
  // The last record carries the running total of 20 and band 1's grade.
  EXPECT_NE(answers.find("    <AnsweredScore>20</AnsweredScore>\r\n    <Grade>Well done!</Grade>\r\n"
                         "    <Usage>1</Usage>\r\n  </Record>\r\n</Dataset>"),
            std::string::npos)
      << answers;
  // Every loopback connection the test opened must have closed.
  EXPECT_TRUE(SettleConnections());
}

TEST_F(LearnerRoad, AReLoginContinuesThePartlyAnsweredTestFromTheSessionFile) {
  // Packed mode, so the session file sits in the data folder made beside the package.
  OpenCourse(CourseMode::kPacked, Course());
  const std::string first = LoginOverSocket();
  Get("/?action=genquestions&sessionid=" + first + "&subject=1");
  const std::string reef = std::to_string(Positions(first)["Which knot joins two ends?"]);
  // Answer 2 on the reef question, which the reply after the re-login must still show.
  Get("/?action=putanswer&sessionid=" + first + "&subject=1&qindex=" + reef + "&answer=2");
  // Takes the band bytes of the drawn test before the second login drops the first session.
  std::vector<std::string> bands;
  const TSessionQuestions& before = *Session(first)->GetTest(1);
  for (int i = 0; i < before.GetBandCount(); ++i) bands.emplace_back(before.GetBand(i).Bytes());
  const std::map<std::string, int> order = Positions(first);

  // Same learner, same password, which triggers the restore from the session file.
  const std::string second = LoginOverSocket();
  ASSERT_NE(second, first);
  // The first id no longer answers, since its session was replaced.
  EXPECT_EQ(Get("/?action=getquestion&sessionid=" + first + "&subject=1&qindex=1"), Xml("<movie generated=\"0\"/>"));
  const TSessionQuestions& after = *Session(second)->GetTest(1);
  // The ini defines three bands, and all three must come back byte for byte.
  ASSERT_EQ(after.GetBandCount(), 3);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(after.GetBand(i).Bytes(), bands[static_cast<size_t>(i)]) << i;
  EXPECT_EQ(Positions(second), order);
  // The usage count stays 1: restoring does not count as a new draw.
  EXPECT_EQ(after.GetUsageCount(), 1);
  const std::string reply = Get("/?action=getquestion&sessionid=" + second + "&subject=1&qindex=" + reef);
  EXPECT_NE(reply.find("Answered=\"2\"/>"), std::string::npos) << reply;
  // genquestions continues the same test.
  EXPECT_EQ(Get("/?action=genquestions&sessionid=" + second + "&subject=1"),
            Xml("<movie generated=\"1\" questionscount=\"4\" questionstimer=\"600\" testid=\"0\"/>"));
  // The second genquestions keeps the order and the one answer instead of drawing a fresh test.
  EXPECT_EQ(Positions(second), order);
  EXPECT_EQ(Session(second)->GetTest(1)->AnsweredCount(), 1);
}

TEST_F(LearnerRoad, HostileInputChangesNothing) {
  OpenCourse(CourseMode::kFolder, Course());
  // Logs in directly, without a socket, through the fixture's helper.
  const std::string id = LoginSam();
  Ask("action=genquestions&sessionid=" + id + "&subject=1");
  // Question 1 gets answer 2, and the check after the rows shows it survived all of them.
  Ask("action=putanswer&sessionid=" + id + "&subject=1&qindex=1&answer=2");
  // Snapshots of the stored session file and of answers.xml, compared after every row.
  const std::string stored = StoredSessionFile();
  const std::string snapshot = plat::ReadWholeFile(stored);
  const std::string answers_path = server_.GetDataFolder() + "Sessions/sam/answers.xml";
  const std::string answers = plat::ReadWholeFile(answers_path);

  const std::string s = "&sessionid=" + id;
  const std::string not_generated = Xml("<movie generated=\"0\"/>");
  // A draw for a subject without a test slot says so in words.
  const auto Untakeable = [this](int subject) {
    return Xml("<movie generated=\"0\" errortext=\"Subject " + std::to_string(subject) +
               " of this course cannot be taken: a test can be drawn for subjects 0 to 19 only. Tell the person who "
               "looks after this course.\"/>");
  };
  // Each row pairs a request with its exact reply. Answers must lie in 1 to 5 and qindex in 1 to
  // 4, the drawn count, and -2147483648 is the smallest int. Subject 4 is in range but holds no
  // draw, and an unknown session id answers like a missing test.
  const std::vector<std::pair<std::string, std::string>> rows = {
      {"action=genquestions" + s + "&subject=25", Untakeable(25)},
      {"action=regenquestions" + s + "&subject=-1", Untakeable(-1)},
      {"action=regenquestions" + s + "&subject=20", Untakeable(20)},
      {"action=genquestions" + s + "&subject=1x", "refused"},
      {"action=regenquestions" + s, "refused"},
      {"action=genquestions" + s + "&subject=99999999999", "refused"},
      {"action=getquestion" + s + "&subject=25&qindex=1", not_generated},
      {"action=getquestion" + s + "&subject=4&qindex=1", not_generated},  // empty slot
      {"action=getquestion" + s + "&subject=%201&qindex=1", "refused"},
      {"action=getquestion" + s + "&subject=1&qindex=0", not_generated},
      {"action=getquestion" + s + "&subject=1&qindex=5", not_generated},
      {"action=getquestion" + s + "&subject=1&qindex=-2147483648", not_generated},
      {"action=getquestion" + s + "&subject=1&qindex=1x", not_generated},
      {"action=putanswer" + s + "&subject=1&qindex=1&answer=0", not_generated},
      {"action=putanswer" + s + "&subject=1&qindex=1&answer=6", not_generated},
      {"action=putanswer" + s + "&subject=1&qindex=1&answer=1x", not_generated},
      {"action=putanswer" + s + "&subject=1&qindex=0&answer=1", not_generated},
      {"action=putanswer" + s + "&subject=-1&qindex=1&answer=1", not_generated},
      {"action=putanswer&sessionid=nobody&subject=1&qindex=1&answer=1", not_generated},
      {"action=getfeedbackindex" + s + "&subject=25", not_generated},
      {"action=getfeedbackindex" + s, "refused"},
      {"action=getoverallperfomance" + s + "&subject=-1", not_generated},
      {"action=getoverallperfomance" + s + "&subject=1x", "refused"},
      {"action=getindividualfeedback" + s + "&subject=25", not_generated},
      {"action=getindividualfeedback" + s + "&subject=1&feedbackquestionindex=0", Xml("<movie />")},
      {"action=getindividualfeedback" + s + "&subject=1&feedbackquestionindex=-2147483648", Xml("<movie />")},
  };
  // No row may change either file.
  for (const auto& [query, expected] : rows) {
    EXPECT_EQ(Ask(query), expected) << query;
    EXPECT_EQ(plat::ReadWholeFile(stored), snapshot) << query;
    EXPECT_EQ(plat::ReadWholeFile(answers_path), answers) << query;
  }
  // The stored answer 2 on the first question is untouched.
  EXPECT_EQ(Session(id)->GetTest(1)->GetQuestions().GetQuestion(0)->GetChosenAnswer(), 2);
  // Only slot 1 holds a test, so none of the refused draws created one.
  for (int slot = 0; slot < TQuizSessionParams::kTestSlots; ++slot)
    EXPECT_EQ(Session(id)->GetTest(slot) != nullptr, slot == 1) << slot;

  // A damaged chosen answer counts as unanswered everywhere.
  Session(id)->GetTest(1)->GetQuestions().GetQuestion(0)->SetChosenAnswer(9);
  // With the only answer out of range nothing counts as answered, so the feedback walk is empty.
  EXPECT_EQ(Ask("action=getindividualfeedback" + s + "&subject=1"), Xml("<movie />"));
  // The question likewise shows no chosen answer.
  const std::string question = Ask("action=getquestion" + s + "&subject=1&qindex=1");
  EXPECT_NE(question.find("Answered=\"0\"/>"), std::string::npos) << question;

  // Settings that would break the draw or the bands give a plain test.
  EXPECT_EQ(Ask("action=genquestions" + s + "&subject=2"),
            Xml("<movie generated=\"1\" questionscount=\"0\" questionstimer=\"1200\" testid=\"0\" errortext=\"This test "
                "has no questions: project.ini allows none (MaxQuestions) for subject 2.\"/>"));
  // Subjects without a Timer get 1200 instead of subject 1's 600. The huge OverallFeedbacks still
  // draws four questions, but the band count is held at 1000.
  EXPECT_EQ(Ask("action=genquestions" + s + "&subject=3"),
            Xml("<movie generated=\"1\" questionscount=\"4\" questionstimer=\"1200\" testid=\"0\"/>"));
  EXPECT_EQ(Session(id)->GetTest(3)->GetBandCount(), 1000);
  // Subject 5 has no question bank in the course, so its draw is empty and names the missing file.
  EXPECT_EQ(Ask("action=genquestions" + s + "&subject=5"),
            Xml("<movie generated=\"1\" questionscount=\"0\" questionstimer=\"1200\" testid=\"0\" errortext=\"This test "
                "has no questions: the course lacks its question bank PresentationsIndex_questions_5.csv.\"/>"));
  // With no questions drawn there is no performance to report.
  EXPECT_EQ(Ask("action=getoverallperfomance" + s + "&subject=5"), Xml("<movie />"));
}

TEST_F(LearnerRoad, SkipStartPageStoresTheHandlersOwnSessionAndNoAnswers) {
  // SkipStartPage.sysdata turns on skip mode, and projectid.txt gives the state file its name.
  std::map<std::string, std::string> course = Course();
  course.emplace("SkipStartPage.sysdata", "");
  course.emplace("projectid.txt", "knots");
  OpenCourse(CourseMode::kPacked, course);
  // Another session stands first in the list.
  server_.GetSessions().AddNew(false)->SetName("Someone else");
  const std::string id = LoginSam();
  // The place where skip mode keeps the last session state for this content.
  const std::string state = content::GetLastSessionStatePath(server_.GetContentFolder());
  ASSERT_FALSE(state.empty());

  // The state file is removed so that the next two requests, for an unknown session, can be shown
  // to write nothing.
  ASSERT_EQ(::unlink(state.c_str()), 0);
  EXPECT_EQ(Ask("action=genquestions&sessionid=nobody&subject=1"), Xml("<movie generated=\"0\"/>"));
  EXPECT_EQ(Ask("action=putanswer&sessionid=nobody&subject=1&qindex=1&answer=1"), Xml("<movie generated=\"0\"/>"));
  EXPECT_FALSE(plat::PathExists(state));

  // Draws subject 1 for the real learner so that answers can be stored.
  Ask("action=genquestions&sessionid=" + id + "&subject=1");
  EXPECT_EQ(Ask("action=putanswer&sessionid=" + id + "&subject=1&qindex=1&answer=1"), Xml("<movie generated=\"1\"/>"));
  // The state file holds the logged-in learner's session, not the other session that stands first
  // in the list.
  TQuizSessionParams stored(false);
  ASSERT_TRUE(LoadSessionFile(state, stored));
  EXPECT_EQ(stored.GetName(), "sam");
  ASSERT_NE(stored.GetTest(1), nullptr);
  EXPECT_EQ(stored.GetTest(1)->AnsweredCount(), 1);
  // A .name file beside the state holds the login name.
  EXPECT_EQ(plat::ReadWholeFile(state + ".name"), "sam");

  // The per-user folder, removed while the player runs, is made again.
  const auto answer = [&](int q) {
    return Ask("action=putanswer&sessionid=" + id + "&subject=1&qindex=" + std::to_string(q) + "&answer=1");
  };
  // Returns the answered count of the test in slot 1 of a state file, or -1 when the file cannot
  // be read or holds no such test.
  const auto answered = [](const std::string& path) {
    TQuizSessionParams session(false);
    return LoadSessionFile(path, session) && session.GetTest(1) ? session.GetTest(1)->AnsweredCount() : -1;
  };
  // The folder part of the state path, up to its last slash.
  const std::string state_folder = state.substr(0, state.rfind('/'));
  // The folder is removed while the session runs, and the next answer must make it again.
  std::filesystem::remove_all(state_folder);
  EXPECT_EQ(answer(2), Xml("<movie generated=\"1\"/>"));
  EXPECT_EQ(answered(state), 2);
  // While a file stands in its place the state goes beside the package, and
  // back once the folder can be made, where the next start looks for it.
  std::filesystem::remove_all(state_folder);
  // A plain file with the folder's name now blocks making the folder.
  PutFile(state_folder, "in the way");
  EXPECT_EQ(answer(3), Xml("<movie generated=\"1\"/>"));
  // The fallback path sits in the cd folder beside the package, named from the project id.
  EXPECT_EQ(answered(folder_.path() + "/cd/knots - lastsession.state"), 3);
  // Once the blocking file is removed, the next answer goes back to the usual place.
  ASSERT_TRUE(std::filesystem::remove(state_folder));
  EXPECT_EQ(answer(4), Xml("<movie generated=\"1\"/>"));
  EXPECT_EQ(answered(state), 4);
  // Skip mode writes no answers.xml anywhere under the temporary folder.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder_.path()))
    EXPECT_NE(entry.path().filename(), "answers.xml") << entry.path();
}

TEST_F(LearnerRoad, TheSampleCourseHasATestToDraw) {
  const std::string source = plat::testing::SourceRoot();
  ASSERT_FALSE(source.empty());
  // A copy: learner data must never land in the sources.
  const std::string copy = folder_.path() + "/knots";
  // The whole sample tree is copied into the temporary folder.
  std::filesystem::copy(source + "samples/knots", copy, std::filesystem::copy_options::recursive);
  ASSERT_TRUE(server_.SetPath(copy));
  ASSERT_TRUE(server_.Open());
  const std::string id = LoginOverSocket();
  EXPECT_TRUE(server_.Quiz().HasSubjectQuestions(1));
  // The sample's subject 1 draws three questions with a 600-second timer.
  EXPECT_EQ(Get("/?action=genquestions&sessionid=" + id + "&subject=1"),
            Xml("<movie generated=\"1\" questionscount=\"3\" questionstimer=\"600\" testid=\"0\"/>"));
  // For each drawn question this picks an answer whose score equals the question's maximum. best
  // starts at 1, and when two answers share the maximum the later one wins.
  for (int q = 1; q <= 3; ++q) {
    const content::TQuestion& question = *Session(id)->GetTest(1)->GetQuestions().GetQuestion(q - 1);
    int best = 1;
    for (int a = 0; a < 5; ++a)
      if (question.GetAnswerScore(a) == question.GetMaxScore()) best = a + 1;
    Get("/?action=putanswer&sessionid=" + id + "&subject=1&qindex=" + std::to_string(q) +
        "&answer=" + std::to_string(best));
  }
  const std::string reply = Get("/?action=getoverallperfomance&sessionid=" + id + "&subject=1");
  // All right answers give full marks, which land in the sample's top band.
  EXPECT_NE(reply.find("Score=\"30/30\" Grade=\"" + content::PercentEncode("Well tied") + "\""), std::string::npos)
      << reply;
  EXPECT_NE(reply.find("HasText=\"1\"/>"), std::string::npos) << reply;
}

}  // namespace
}  // namespace server
