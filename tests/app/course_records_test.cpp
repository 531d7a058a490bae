// The player as a process on courses that take other forms than the usual:
// packages sharing a folder, ids and text files saved as editors save them,
// answers.xml files from earlier sessions, a restored skip-start-page
// session, two tabs of one test, files whose names a browser encodes, a
// player stopped or killed mid-test and started again. What the replies,
// answers.xml and standard error hold afterwards.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/package/xor_file_stream.h"
#include "content/text/percent_codec.h"
#include "platform/files/files.h"
#include "platform/text/code_page.h"
#include "tests/app/player_process.h"
#include "tests/server/learner_test_support.h"
#include "tests/support/test_folder.h"

namespace app {
namespace {

std::string Attribute(const std::string& reply, const std::string& name) {
  const size_t start = reply.find(" " + name + "=\"");
  if (start == std::string::npos) return "";
  const size_t from = start + name.size() + 3;
  return reply.substr(from, reply.find('"', from) - from);
}

std::string Body(const std::string& reply) {
  const size_t start = reply.find("\r\n\r\n");
  return start == std::string::npos ? reply : reply.substr(start + 4);
}

// The Testid of each record of an answers file, in order.
std::vector<int> TestIds(const std::string& answers) {
  std::vector<int> ids;
  for (size_t at = answers.find("<Testid>"); at != std::string::npos; at = answers.find("<Testid>", at + 1))
    ids.push_back(std::stoi(answers.substr(at + 8)));
  return ids;
}

// An answers file of earlier tests: one record per (test id, subject).
std::string EarlierAnswers(const std::vector<std::pair<int, int>>& tests) {
  std::string document = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<Dataset>\r\n";
  for (const auto& [id, subject] : tests)
    document += "  <Record>\r\n    <Testid>" + std::to_string(id) + "</Testid>\r\n    <Date>2006-15-03</Date>\r\n" +
                "    <Subject>" + std::to_string(subject) + "</Subject>\r\n    <MaxScore>10</MaxScore>\r\n" +
                "    <AnsweredScore>10</AnsweredScore>\r\n    <Grade></Grade>\r\n    <Usage>1</Usage>\r\n" +
                "  </Record>\r\n";
  return document + "</Dataset>";
}

const std::string kQuestions =
    server::IndexOf({server::Question("Reef?", {"Yes", "No"}, {10, 0}), server::Question("Hitch?", {"Yes", "No"}, {10, 0})});

std::map<std::string, std::string> Course(std::map<std::string, std::string> extra) {
  std::map<std::string, std::string> files = {
      {"index.html", "<html>start</html>"},
      {"all.users.csv", "ann;reef;;;Ann\r\nbob;hitch;;;Bob\r\n"},
      {"project.ini", "[Subject_1]\r\nMaxQuestions=2\r\nOverallFeedbacks=1\r\nLow_0=0\r\nHigh_0=100\r\nGrade_0=Done\r\n"},
      {"PresentationsIndex_questions_1.csv", kQuestions}};
  for (auto& [name, bytes] : extra) files[name] = bytes;
  return server::WithPrintTemplates(files);
}

class CourseRecords : public ::testing::Test {
 protected:
  void SetUp() override { plat::CreateFolders(cd_); }
  uint16_t Start(const std::string& content) {
    player_ = std::make_unique<Player>(
        std::vector<std::string>{"--serve", content},
        std::map<std::string, std::string>{{"XDG_DATA_HOME", home_ + "data"}, {"XDG_CONFIG_HOME", home_ + "config"},
                                           {"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    return port_ = PortOfUrl(player_->FirstLine());
  }
  std::string Stop() {
    player_->Signal(SIGTERM);
    EXPECT_EQ(player_->Wait(), 0);
    std::string err = player_->Stderr();
    player_.reset();
    return err;
  }
  // Killed as a crash or a power cut ends it: nothing said, nothing finished.
  std::string Kill() {
    player_->Signal(SIGKILL);
    player_->Wait();
    std::string err = player_->Stderr();
    player_.reset();
    return err;
  }
  std::string Ask(const std::string& query) { return Body(Get(port_, "/?" + query)); }
  std::string Login(const std::string& user, const std::string& password) {
    return Attribute(Ask("action=login&username=" + user + "&password=" + password), "sessionid");
  }
  // The session draws subject 1 (afresh when again), answers every question
  // with answer 1 and gives the test id of the reply.
  std::string TakeTest(const std::string& session, bool again = false) {
    const std::string test =
        Ask(std::string("action=") + (again ? "regen" : "gen") + "questions&sessionid=" + session + "&subject=1");
    const std::string id = Attribute(test, "testid");
    for (int q = 1; q <= 2; ++q)
      EXPECT_EQ(Ask("action=putanswer&sessionid=" + session + "&subject=1&qindex=" + std::to_string(q) +
                    "&answer=1&testid=" + id),
                "<movie generated=\"1\"/>");
    return id;
  }

  plat::testing::TestFolder folder_;
  const std::string home_ = folder_.path() + "/home/";
  const std::string cd_ = folder_.path() + "/cd/";
  std::unique_ptr<Player> player_;
  uint16_t port_ = 0;
};

// Test numbers continue after the learner's recorded ones in every way a
// session starts without a stored one; packages in one folder keep their
// records apart whatever their projectid.txt holds or lacks.
TEST_F(CourseRecords, EachCourseNumbersAndKeepsItsOwnLearnersTests) {
  server::PutPackage(cd_ + "a.vrn", Course({{"projectid.txt", "courseA\n"}}));
  server::PutPackage(cd_ + "b.vrn", Course({{"projectid.txt", "\xEF\xBB\xBF" "courseB\r\n"}}));
  server::PutPackage(cd_ + "c.vrn", Course({}));
  server::PutPackage(cd_ + "d.vrn", Course({{"projectid.txt", "x/y"}}));
  // Ann's tests of an earlier session: 3 and 5 of subject 1, 9 of subject 2.
  server::PutFile(cd_ + "courseA/Sessions/ann/answers.xml", EarlierAnswers({{3, 1}, {5, 1}, {9, 2}}));

  ASSERT_NE(Start(cd_ + "a.vrn"), 0);
  const std::string ann = Login("ann", "reef");
  EXPECT_EQ(TakeTest(ann), "6");
  EXPECT_EQ(TakeTest(ann, true), "7");
  // A second tab still shows test 7 when a third draws test 8: its answer
  // is refused in words and recorded nowhere.
  EXPECT_EQ(Attribute(Ask("action=regenquestions&sessionid=" + ann + "&subject=1"), "testid"), "8");
  const std::string stale = Ask("action=putanswer&sessionid=" + ann + "&subject=1&qindex=1&answer=1&testid=7");
  EXPECT_EQ(Attribute(stale, "generated"), "0");
  EXPECT_NE(Attribute(stale, "errortext").find("no longer yours"), std::string::npos) << stale;
  EXPECT_EQ(Attribute(Ask("action=getquestion&sessionid=" + ann + "&subject=1&qindex=1"), "Answered"), "0");
  // Without the value, as older pages send it, the answer counts as before.
  EXPECT_EQ(Ask("action=putanswer&sessionid=" + ann + "&subject=1&qindex=1&answer=2"), "<movie generated=\"1\"/>");
  // Subject 20 has no test slot: said in words, not as an ended session.
  EXPECT_NE(Attribute(Ask("action=genquestions&sessionid=" + ann + "&subject=20"), "errortext")
                .find("Subject 20 of this course cannot be taken"),
            std::string::npos);
  std::string err = Stop();
  EXPECT_EQ(err.find("projectid.txt"), std::string::npos) << err;
  EXPECT_EQ(TestIds(plat::ReadWholeFile(cd_ + "courseA/Sessions/ann/answers.xml")),
            (std::vector<int>{3, 5, 9, 6, 6, 7, 7, 8}));

  // Her stored session set aside as damaged: the next test is still new.
  plat::WriteFileAtomic(cd_ + "courseA/Sessions/ann/lastsession.session", "damaged");
  ASSERT_NE(Start(cd_ + "a.vrn"), 0);
  EXPECT_EQ(TakeTest(Login("ann", "reef"), true), "9");
  err = Stop();
  EXPECT_NE(err.find("is damaged"), std::string::npos) << err;

  // Each other package has a folder of its own; the ones without a usable
  // id say so, naming projectid.txt.
  const std::map<std::string, std::string> said = {{"b.vrn", ""},
                                                   {"c.vrn", "has no projectid.txt"},
                                                   {"d.vrn", "its projectid.txt holds \"x/y\""}};
  const std::map<std::string, std::string> folder = {{"b.vrn", "courseB"}, {"c.vrn", "c"}, {"d.vrn", "d"}};
  for (const auto& [package, words] : said) {
    ASSERT_NE(Start(cd_ + package), 0) << package;
    EXPECT_EQ(TakeTest(Login("ann", "reef")), "0") << package;
    err = Stop();
    if (words.empty()) {
      EXPECT_EQ(err.find("projectid.txt"), std::string::npos) << err;
    } else {
      EXPECT_NE(err.find(cd_ + package + " " + words), std::string::npos) << err;
      EXPECT_NE(err.find("kept in " + cd_ + folder.at(package) + "/"), std::string::npos) << err;
    }
    EXPECT_EQ(TestIds(plat::ReadWholeFile(cd_ + folder.at(package) + "/Sessions/ann/answers.xml")),
              (std::vector<int>{0, 0}))
        << package;
  }
  EXPECT_FALSE(plat::PathExists(cd_ + "Sessions"));
  EXPECT_EQ(TestIds(plat::ReadWholeFile(cd_ + "courseA/Sessions/ann/answers.xml")).size(), 10u);
}

// Learner data that players before this one kept beside a package without
// a usable id moves into the package's own folder when its identity shows
// it is that package's; otherwise it stays, and where it lies is said.
TEST_F(CourseRecords, EarlierDataBesideThePackageMovesOnlyWhenItIsItsOwn) {
  server::PutPackage(cd_ + "a.vrn", Course({{"projectid.txt", "courseA\r\n"}}));
  server::PutPackage(cd_ + "c.vrn", Course({}));
  const std::string identity =
      content::TXORFileStream(cd_ + "a.vrn", content::TXORFileStream::kRead, content::kPackageKey).GetIdentity();
  server::PutFile(cd_ + "Sessions/ann/answers.xml", EarlierAnswers({{4, 1}}));
  server::PutFile(cd_ + "PackageIdentity.txt", identity);

  ASSERT_NE(Start(cd_ + "c.vrn"), 0);
  std::string err = Stop();
  EXPECT_NE(err.find("Learner data that may be this package's lies in " + cd_), std::string::npos) << err;
  EXPECT_TRUE(plat::FileExists(cd_ + "Sessions/ann/answers.xml"));

  ASSERT_NE(Start(cd_ + "a.vrn"), 0);
  EXPECT_EQ(TakeTest(Login("ann", "reef")), "5");
  err = Stop();
  EXPECT_NE(err.find("was moved to " + cd_ + "courseA/"), std::string::npos) << err;
  EXPECT_FALSE(plat::PathExists(cd_ + "Sessions"));
  EXPECT_EQ(TestIds(plat::ReadWholeFile(cd_ + "courseA/Sessions/ann/answers.xml")), (std::vector<int>{4, 5, 5}));
}

// After a restore in skip-start-page content only the first login is the
// restored learner; every later one is itself, with a fresh test.
TEST_F(CourseRecords, ARestoredSessionServesOneLogin) {
  const std::string package = cd_ + "skip.vrn";
  server::PutPackage(package, Course({{"projectid.txt", "skip"}, {"skipstartpage.sysdata", ""}}));
  ASSERT_NE(Start(package), 0);
  const std::string first = Login("Ann", "");
  ASSERT_EQ(Attribute(Ask("action=genquestions&sessionid=" + first + "&subject=1"), "generated"), "1");
  ASSERT_EQ(Ask("action=putanswer&sessionid=" + first + "&subject=1&qindex=1&answer=1"), "<movie generated=\"1\"/>");
  Stop();

  // Without a terminal the restore question takes its answer, yes.
  ASSERT_NE(Start(package), 0);
  const std::string restored = Ask("action=login&username=Zed");
  EXPECT_EQ(Attribute(restored, "UserName"), "Ann");
  const std::string again = Attribute(restored, "sessionid");
  EXPECT_EQ(Attribute(Ask("action=getquestion&sessionid=" + again + "&subject=1&qindex=1"), "Answered"), "1");
  for (const std::string& name : std::vector<std::string>{"Bob", "Cara"}) {
    const std::string reply = Ask("action=login&username=" + name);
    EXPECT_EQ(Attribute(reply, "UserName"), name);
    const std::string session = Attribute(reply, "sessionid");
    EXPECT_EQ(Attribute(Ask("action=getquestion&sessionid=" + session + "&subject=1&qindex=1"), "generated"), "0")
        << name;
  }
  Stop();
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// A course's text files read alike in UTF-8 with and without a byte-order
// mark, in Windows-1252 and in UTF-16, with the line ends and blanks other
// editors save; a character the code page lacks is named.
TEST_F(CourseRecords, CourseTextReadsAlikeInEveryForm) {
  const std::string question = "Welcher Knoten f\xC3\xBCr Anf\xC3\xA4nger?";
  const std::string grade = "Tr\xC3\xA8s bien \xE2\x82\xAC";
  const std::string subject = "Knoten f\xC3\xBCr Anf\xC3\xA4nger";
  struct Form {
    std::string name;
    std::string (*of)(const std::string&);
  };
  const std::vector<Form> forms = {
      {"utf8", [](const std::string& text) { return text; }},
      {"bom", [](const std::string& text) { return "\xEF\xBB\xBF" + text; }},
      {"ansi", [](const std::string& text) { return plat::Utf8ToAnsi(text); }},
      {"utf16le", [](const std::string& text) { return server::Utf16File(text, true); }},
      {"utf16be", [](const std::string& text) { return server::Utf16File(text, false); }},
      // Lines ended by CR alone, the last one without an end.
      {"mac", [](const std::string& text) {
         std::string cr = Replaced(text, "\r\n", "\r");
         if (cr.ends_with('\r')) cr.pop_back();
         return cr;
       }},
      {"unix", [](const std::string& text) { return Replaced(text, "\r\n", "\n"); }},
      // "key = value", blanks and a tab at the ends of lines, as Windows' echo leaves them.
      {"spaced", [](const std::string& text) { return Replaced(Replaced(text, "=", " = "), "\r\n", " \t\r\n"); }}};
  for (const Form& form : forms) {
    // Not the id: a package without one keeps its data in a folder named after it.
    const std::string package = cd_ + "course-" + form.name + ".vrn";
    const std::string script = "<p>" + question + "</p>";
    server::PutPackage(
        package, Course({{"projectid.txt", form.of(form.name + "\r\n")},
                         {"projecttitle.txt", form.of(subject + "\r\n")},
                         {"PrintPerfomance.html", form.of("<html>{{PERFOMANCE_GRADE}} f\xC3\xBCr {{PERFOMANCE_TEXT}}</html>")},
                         {"OverallPerfomanceScript_1_0.html", form.of(script)},
                         {"subjects.sysdata", form.of(subject + "\r\n")},
                         {"grades.sysdata", form.of("0 100 Tr\xC3\xA8s\xE2\x82\xAC\r\n")},
                         {"project.ini", form.of("[Subject_1]\r\nMaxQuestions=1\r\nOverallFeedbacks=1\r\nLow_0=0\r\n"
                                                 "High_0=100\r\nGrade_0=" + grade + "\r\n")},
                         {"PresentationsIndex_questions_1.csv",
                          form.of(question + ";Ja;Nein;;;;10;0;0;0;0;" + std::string(40, ';') + "\r\n")}}));
    ASSERT_NE(Start(package), 0) << form.name;
    const std::string ann = Login("ann", "reef");
    Ask("action=genquestions&sessionid=" + ann + "&subject=1");
    EXPECT_EQ(content::PercentDecode(
                  Attribute(Ask("action=getquestion&sessionid=" + ann + "&subject=1&qindex=1"), "QuestionText")),
              plat::Utf8ToAnsi(question))
        << form.name;
    Ask("action=putanswer&sessionid=" + ann + "&subject=1&qindex=1&answer=1");
    EXPECT_EQ(content::PercentDecode(
                  Attribute(Ask("action=getoverallperfomance&sessionid=" + ann + "&subject=1"), "Grade")),
              plat::Utf8ToAnsi(grade))
        << form.name;
    // The performance page and its script, in the set the reply names.
    const std::string printed = Get(port_, "/?action=print_script&perfomance=1&sessionid=" + ann + "&subject=1");
    const bool ansi = printed.find("charset=windows-1252\r\n") != std::string::npos;
    EXPECT_EQ(ansi ? plat::AnsiToUtf8(Body(printed)) : Body(printed),
              "<html>" + grade + " f\xC3\xBCr " + script + "</html>")
        << form.name;
    const std::string shown_script = content::PercentDecode(Ask("action=getscript&filename=OverallPerfomanceScript_1_0.html"));
    EXPECT_EQ(form.name == "ansi" ? plat::AnsiToUtf8(shown_script) : shown_script, question + "<BR>") << form.name;
    const std::string admin = Attribute(Ask("action=adminlogin&username=qorbe&password=qorbe"), "sessionid");
    EXPECT_NE(content::PercentDecode(Ask("action=adminmodules&sessionid=" + admin)).find(plat::Utf8ToAnsi(subject)),
              std::string::npos)
        << form.name;
    // The grade table's one row, in the statistics of ann's test.
    Ask("action=adminstatsindex&group=-1&module=-1&sessionid=" + admin);
    EXPECT_EQ(content::PercentDecode(Attribute(
                  Ask("action=adminstatsemployee&module=0&employee=0&sessionid=" + admin), "HighestGrade")),
              "Tr\xE8s\x80")
        << form.name;
    const std::string err = Stop();
    EXPECT_EQ(err.find("lacks"), std::string::npos) << err;
    EXPECT_TRUE(err.starts_with("Varnel Player - " + subject + "\n")) << err;
    // The id read in every form names the course's own folder.
    EXPECT_TRUE(plat::PathExists(cd_ + form.name + "/Sessions")) << form.name;
  }

  // A sigma the code page lacks: named at the start, and named in words in
  // its place on every page, its record's fields whole.
  const std::string package = cd_ + "greek.vrn";
  const std::string sigma = "[U+03C3 GREEK SMALL LETTER SIGMA]";
  server::PutPackage(package, Course({{"projectid.txt", "greek"},
                                      {"subjects.sysdata", "\xCF\x83 knots\r\n"},
                                      {"PresentationsIndex_questions_1.csv",
                                       "\xCF\x83 knot?;Ja;Nein;;;;10;0;0;0;0;" + std::string(40, ';') + "\r\n"}}));
  ASSERT_NE(Start(package), 0);
  const std::string ann = Login("ann", "reef");
  Ask("action=genquestions&sessionid=" + ann + "&subject=1");
  const std::string shown = Ask("action=getquestion&sessionid=" + ann + "&subject=1&qindex=1");
  EXPECT_EQ(content::PercentDecode(Attribute(shown, "QuestionText")), sigma + " knot?");
  EXPECT_EQ(content::PercentDecode(Attribute(shown, "Answer1")), "Ja");
  EXPECT_NE(Ask("action=print_script&question=1&sessionid=" + ann + "&subject=1&qindex=1").find(sigma + " knot?"),
            std::string::npos);
  const std::string admin = Attribute(Ask("action=adminlogin&username=qorbe&password=qorbe"), "sessionid");
  EXPECT_NE(content::PercentDecode(Ask("action=adminmodules&sessionid=" + admin)).find(sigma + " knots"),
            std::string::npos);
  const std::string err = Stop();
  for (const std::string file : {"PresentationsIndex_questions_1.csv", "subjects.sysdata"})
    EXPECT_NE(err.find(file + " holds \xE2\x80\x9C\xCF\x83\xE2\x80\x9D (U+03C3 GREEK SMALL LETTER SIGMA)"),
              std::string::npos)
        << err;
}

// A learner mid-test when the player stops, or is killed, goes on with the
// same test after the restart; every answer is recorded once, and the
// statistics (the overview reads the answers, the employee pages show what
// it read) are those of the answers sent. Groups and users the
// administrator added stay as they were.
TEST_F(CourseRecords, TestsGroupsAndFiguresOutliveARestart) {
  const std::string package = cd_ + "a.vrn";
  const std::string data = cd_ + "courseA/";
  server::PutPackage(package, Course({{"projectid.txt", "courseA"}, {"subjects.sysdata", "Knots\r\n"}}));
  const auto admin_login = [&] { return Attribute(Ask("action=adminlogin&username=qorbe&password=qorbe"), "sessionid"); };
  ASSERT_NE(Start(package), 0);
  std::string admin = admin_login();
  Ask("action=adminaddgroup&sessionid=" + admin + "&groupname=Deck");
  Ask("action=adminaddgroup&sessionid=" + admin + "&groupname=Bridge");
  Ask("action=adminaddedituser&sessionid=" + admin + "&username=-1&loginname=cara&password=c&fullname=Cara"
      "&usergroups=1");
  Ask("action=adminaddedituser&sessionid=" + admin + "&username=0&loginname=ann&password=&fullname=Ann"
      "&usergroups=0");
  Ask("action=admindeletegroup&sessionid=" + admin + "&groupname=1");
  std::string ann = Login("ann", "reef");
  EXPECT_EQ(Attribute(Ask("action=genquestions&sessionid=" + ann + "&subject=1"), "testid"), "0");
  EXPECT_EQ(Ask("action=putanswer&sessionid=" + ann + "&subject=1&qindex=1&answer=1&testid=0"),
            "<movie generated=\"1\"/>");
  const std::string first_question =
      Attribute(Ask("action=getquestion&sessionid=" + ann + "&subject=1&qindex=1"), "QuestionText");
  Stop();

  // The same test, its answer and number; the second answer finishes it.
  ASSERT_NE(Start(package), 0);
  ann = Login("ann", "reef");
  const std::string again = Ask("action=genquestions&sessionid=" + ann + "&subject=1");
  EXPECT_EQ(Attribute(again, "testid"), "0");
  EXPECT_EQ(Attribute(again, "questionscount"), "2");
  const std::string shown = Ask("action=getquestion&sessionid=" + ann + "&subject=1&qindex=1");
  EXPECT_EQ(Attribute(shown, "QuestionText"), first_question);
  EXPECT_EQ(Attribute(shown, "Answered"), "1");
  EXPECT_EQ(Ask("action=putanswer&sessionid=" + ann + "&subject=1&qindex=2&answer=1&testid=0"),
            "<movie generated=\"1\"/>");
  EXPECT_EQ(TestIds(plat::ReadWholeFile(data + "Sessions/ann/answers.xml")), (std::vector<int>{0, 0}));
  admin = admin_login();
  Ask("action=adminstatsindex&group=-1&module=-1&sessionid=" + admin);
  const std::string figures = Ask("action=adminstatsemployee&sessionid=" + admin + "&module=0&employee=0");
  EXPECT_EQ(Attribute(figures, "TestFrequency"), "1") << figures;
  EXPECT_EQ(Attribute(figures, "HighestScore"), "100") << figures;
  EXPECT_NE(Attribute(figures, "LastUpdated"), content::PercentEncode("12/30/1899")) << figures;
  EXPECT_NE(Body(Get(port_, "/?action=adminstatsemployeecsv&sessionid=" + admin)).find("Ann,100,Knots,100,Knots,100"),
            std::string::npos);
  // A new group gets an id of its own; the users keep their groups.
  Ask("action=adminaddgroup&sessionid=" + admin + "&groupname=Galley");
  EXPECT_EQ(content::PercentDecode(Attribute(Ask("action=admingetgroups&sessionid=" + admin), "Users")),
            "Ann\rDeck\r0\rBob\r\r1\rCara\r\r2\r");
  // The next test, killed after its first answer.
  EXPECT_EQ(Attribute(Ask("action=regenquestions&sessionid=" + ann + "&subject=1"), "testid"), "1");
  EXPECT_EQ(Ask("action=putanswer&sessionid=" + ann + "&subject=1&qindex=1&answer=2&testid=1"),
            "<movie generated=\"1\"/>");
  EXPECT_EQ(Kill(), "Varnel Player - a.vrn\n");

  ASSERT_NE(Start(package), 0);
  ann = Login("ann", "reef");
  EXPECT_EQ(Attribute(Ask("action=getquestion&sessionid=" + ann + "&subject=1&qindex=1"), "Answered"), "2");
  EXPECT_EQ(Ask("action=putanswer&sessionid=" + ann + "&subject=1&qindex=2&answer=1&testid=1"),
            "<movie generated=\"1\"/>");
  admin = admin_login();
  Ask("action=adminstatsindex&group=-1&module=-1&sessionid=" + admin);
  const std::string later = Ask("action=adminstatsemployee&sessionid=" + admin + "&module=0&employee=0");
  EXPECT_EQ(Attribute(later, "TestFrequency"), "2") << later;
  EXPECT_EQ(Attribute(later, "HighestScore"), "100") << later;
  EXPECT_EQ(Attribute(later, "LowestScore"), "50") << later;
  EXPECT_EQ(Attribute(later, "AverageScore"), "75") << later;
  const std::string err = Stop();
  EXPECT_EQ(err, "Varnel Player - a.vrn\nSession stored for ann.\n");
  EXPECT_EQ(TestIds(plat::ReadWholeFile(data + "Sessions/ann/answers.xml")), (std::vector<int>{0, 0, 1, 1}));
  EXPECT_EQ(plat::ReadWholeFile(data + "all.groups.csv"), "1;Deck\r\n2;Galley\r\n");
}

// Names a browser percent-encodes reach their files, in a folder and in a
// package; what a course lacks is said at the start and on the page.
TEST_F(CourseRecords, FilesAndMissingPartsAreNamed) {
  const std::map<std::string, std::string> files = {{"big movie.flv", "movie bytes"},
                                                    {"caf\xC3\xA9.html", "<html>cafe</html>"},
                                                    {"100%.html", "<html>percent</html>"},
                                                    {"a#b?.xml", "<x/>"}};
  std::map<std::string, std::string> course = Course(files);
  course.erase("PrintQuestion.html");
  course["projectid.txt"] = "names";
  course["subjects.sysdata"] = "One\r\nTwo\r\n" + std::string(18, '\n') + "Twenty\r\n";
  for (const auto& [name, bytes] : course) server::PutFile(cd_ + "folder/" + name, bytes);
  server::PutPackage(cd_ + "names.vrn", course);
  for (const std::string& content : {cd_ + "folder/", cd_ + "names.vrn"}) {
    ASSERT_NE(Start(content), 0) << content;
    EXPECT_EQ(Body(Get(port_, "/big%20movie.flv")), "movie bytes") << content;
    EXPECT_EQ(Body(Get(port_, "/caf%C3%A9.html")), "<html>cafe</html>") << content;
    EXPECT_EQ(Body(Get(port_, "/100%25.html")), "<html>percent</html>") << content;
    EXPECT_EQ(Body(Get(port_, "/a%23b%3F.xml")), "<x/>") << content;
    EXPECT_NE(Get(port_, "/%2E%2E/names.vrn").find("Invalid request"), std::string::npos) << content;
    const std::string ann = Login("ann", "reef");
    Ask("action=genquestions&sessionid=" + ann + "&subject=1");
    EXPECT_NE(Ask("action=print_script&question=1&sessionid=" + ann + "&subject=1&qindex=1")
                  .find("lacks its template PrintQuestion.html"),
              std::string::npos);
    EXPECT_EQ(Attribute(Ask("action=genquestions&sessionid=" + ann + "&subject=2"), "errortext"),
              "This test has no questions: the course lacks its question bank PresentationsIndex_questions_2.csv.");
    const std::string err = Stop();
    if (content.ends_with(".vrn")) {
      EXPECT_NE(err.find("subject 2 has no question bank PresentationsIndex_questions_2.csv"), std::string::npos)
          << err;
      EXPECT_NE(err.find("subjects.sysdata lists 21 subjects, but a test can be drawn for subjects 1 to 19 only"),
                std::string::npos)
          << err;
    }
  }
}

}  // namespace
}  // namespace app
