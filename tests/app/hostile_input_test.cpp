// The player as a process against hostile input: a question bank whose texts
// hold markup and placeholders, printed before and after a restart; and the
// requests a browser sends for pages of other web sites, with and without a
// session id, checked by every file stored after them.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/text/percent_codec.h"
#include "platform/files/files.h"
#include "server/quiz/page_templates.h"
#include "server/services/login_reply.h"
#include "tests/app/player_process.h"
#include "tests/server/learner_test_support.h"
#include "tests/support/test_folder.h"

namespace app {
namespace {

// The body of an HTTP reply.
std::string Body(const std::string& reply) {
  const size_t start = reply.find("\r\n\r\n");
  return start == std::string::npos ? reply : reply.substr(start + 4);
}

// The value of the reply's sessionid attribute; "" without one.
std::string SessionIdOf(const std::string& reply) {
  const size_t start = reply.find("sessionid=\"");
  if (start == std::string::npos) return "";
  return reply.substr(start + 11, reply.find('"', start + 11) - start - 11);
}

// Every file below root with what it holds.
std::map<std::string, std::string> FilesBelow(const std::string& root) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file()) files[entry.path().string()] = plat::ReadWholeFile(entry.path().string());
  return files;
}

class HostileInput : public ::testing::Test {
 protected:
  std::map<std::string, std::string> Env() const {
    return {{"XDG_DATA_HOME", home_ + "data"}, {"XDG_CONFIG_HOME", home_ + "config"}, {"DISPLAY", ""},
            {"WAYLAND_DISPLAY", ""}};
  }
  void Start(const std::string& content) {
    player_ = std::make_unique<Player>(std::vector<std::string>{"--serve", content}, Env());
    port_ = PortOfUrl(player_->FirstLine());
    ASSERT_NE(port_, 0);
  }
  void Stop() {
    player_->Signal(SIGTERM);
    EXPECT_EQ(player_->Wait(), 0);
    player_.reset();
  }
  std::string Ask(const std::string& query, const std::string& headers = "") {
    return Get(port_, "/?" + query, headers);
  }

  // The printed pages of Ann's test (the question with either answer, the
  // feedback, the result), each body up to its Flash object,
  // and the movie address the object names.
  std::vector<std::string> PrintedPages(const std::string& id) {
    std::vector<std::string> pages;
    for (const char* kind : {"question=1&qindex=1&qanswer=1", "question=1&qindex=1&qanswer=2", "feedback=1",
                                    "perfomance=1"}) {
      const std::string body = Body(Ask(std::string("action=print_script&") + kind + "&subject=1&sessionid=" + id));
      // No markup of the bank survives, wherever it stood.
      for (const char* planted : {"<img", "<script", "<svg", "\"><"}) EXPECT_EQ(body.find(planted), std::string::npos);
      const size_t object = body.find("<object ");
      const size_t movie = body.find("filename=", object);
      pages.push_back(body.substr(0, object));
      pages.push_back(movie == std::string::npos ? "" : body.substr(movie, body.find('"', movie) - movie));
    }
    return pages;
  }

  plat::testing::TestFolder folder_;
  const std::string home_ = folder_.path() + "/home/";
  std::unique_ptr<Player> player_;
  uint16_t port_ = 0;
};

// Texts of a question bank and a grade table that are markup, break out of
// attributes or name placeholders. Scripts keep only their lines, as text.
std::map<std::string, std::string> HostileCourse() {
  server::IndexQuestion question = server::Question("<img src=x onerror=alert(1)>{{YOUR_SCORE}}",
                                                    {"\"><script>alert(2)</script>", "{{QUESTION_CONTENT}} & 'more'"},
                                                    {7, 3});
  question.movie = "m.swf\"><img src=x onerror=alert(3)>";
  question.script = "<p>One</p><script>alert(4)</script><svg onload=alert(5)>Two";
  question.feedback_scripts = {"<div>Fb</div><svg onload=alert(8)>{{RESPONSE_TEXT}}"};
  return {
      {"index.html", "<html>start</html>"},
      {"all.users.csv", "ann;reef;;;Ann\r\n"},
      {"project.ini",
       "[Subject_1]\r\nOverallFeedbacks=1\r\nLow_0=0\r\nHigh_0=100\r\n"
       "Grade_0=<img src=x onerror=alert(6)>{{PERFOMANCE_SCORE}}\r\nCenterRightExt_0=%22%3E%3C\r\n"},
      {"PresentationsIndex_questions_1.csv", server::IndexOf({question})},
      {"PrintQuestion.html",
       "<title>{{QUESTION_PAGE_TITLE}}</title><input value=\"{{RESPONSE_TEXT}}\">{{YOUR_SCORE}}"
       "<div>{{QUESTION_CONTENT}}</div>{{QUESTION_SWF}}"},
      {"PrintFeedback.html",
       "<title>{{FEEDBACK_PAGE_TITLE}}</title>{{QUESTION_TITLE}}|{{RESPONSE_TEXT}}|{{YOUR_ANSWER}}|"
       "{{FEEDBACK_CONTENT}}|{{FEEDBACK_SWF}}"},
      {"PrintPerfomance.html", "<h1>{{PERFOMANCE_GRADE}}</h1>{{PERFOMANCE_SCORE}}|{{PERFOMANCE_SWF}}"},
  };
}

TEST_F(HostileInput, PrintedPagesShowTheBanksTextsAsTextBeforeAndAfterARestart) {
  const std::string course = folder_.path() + "/course/";
  for (const auto& [name, bytes] : HostileCourse()) plat::WriteFileAtomic(course + name, bytes);
  Start(course);
  std::string id = SessionIdOf(Ask("action=login&username=ann&password=reef"));
  ASSERT_FALSE(id.empty());
  ASSERT_NE(Ask("action=genquestions&sessionid=" + id + "&subject=1").find("generated=\"1\""), std::string::npos);
  ASSERT_NE(Ask("action=putanswer&sessionid=" + id + "&subject=1&qindex=1&answer=1").find("generated=\"1\""),
            std::string::npos);

  const std::string title = "&lt;img src=x onerror=alert(1)&gt;{{YOUR_SCORE}}";
  const std::string answer = "&quot;&gt;&lt;script&gt;alert(2)&lt;/script&gt;";
  const std::string movie = "filename=m.swf%22%3E%3Cimg%20src%3Dx%20onerror%3Dalert%283%29%3E";
  const std::vector<std::string> expected = {
      "<title>" + title + "</title><input value=\"" + answer + "\">7<div>One<BR>&lt;svg onload=alert(5)&gt;Two</div>",
      movie,
      "<title>" + title + "</title><input value=\"{{QUESTION_CONTENT}} &amp; &#39;more&#39;\">3<div>One<BR>&lt;svg "
      "onload=alert(5)&gt;Two</div>",
      movie,
      "<title>" + title + " Feedback</title>" + title + "|" + answer +
          "|7/7|Fb<BR>&lt;svg onload=alert(8)&gt;{{RESPONSE_TEXT}}|",
      movie,
      "<h1>&lt;img src=x onerror=alert(6)&gt;{{PERFOMANCE_SCORE}}</h1>7/7|",
      "filename=OverallPerfomanceRight_1_0.%22%3E%3C",
  };
  EXPECT_EQ(PrintedPages(id), expected);

  // After a restart the same texts come from Ann's stored session.
  Stop();
  Start(course);
  id = SessionIdOf(Ask("action=login&username=ann&password=reef"));
  ASSERT_FALSE(id.empty());
  EXPECT_EQ(PrintedPages(id), expected);
  Stop();
}

// A bank whose absent answer holds a score, and Ann's history damaged in the
// middle: a forged answer scores nothing, and the statistics count every
// record that stands whole, hers alone.
TEST_F(HostileInput, ForgedAnswersAndDamagedHistoriesLeaveGradesAndStatisticsExact) {
  const std::string course = folder_.path() + "/course/";
  for (const auto& [name, bytes] : std::map<std::string, std::string>{
           {"index.html", "<html>start</html>"},
           {"all.users.csv", "ann;reef;;;Ann\r\nbob;knot;;;Bob\r\n"},
           {"project.ini",
            "[Subject_1]\r\nOverallFeedbacks=2\r\nLow_0=0\r\nHigh_0=59\r\nGrade_0=Low\r\nLow_1=60\r\n"
            "High_1=100\r\nGrade_1=High\r\n"},
           {"PrintQuestion.html", "{{RESPONSE_TEXT}}|{{YOUR_SCORE}}"},
           {"PresentationsIndex_questions_1.csv",
            server::IndexOf({server::Question("Reef?", {"Yes", "No"}, {10, 0, 0, 0, 90})})}})
    plat::WriteFileAtomic(course + name, bytes);
  Start(course);
  const std::string id = SessionIdOf(Ask("action=login&username=ann&password=reef"));
  ASSERT_FALSE(id.empty());
  const std::string test = "&sessionid=" + id + "&subject=1";
  ASSERT_NE(Ask("action=genquestions" + test).find("questionscount=\"1\""), std::string::npos);
  for (const char* absent : {"3", "5", "0", "6"}) {
    EXPECT_EQ(Body(Ask("action=putanswer" + test + "&qindex=1&answer=" + absent)), "<movie generated=\"0\"/>")
        << absent;
    EXPECT_EQ(Body(Ask("action=print_script&question=1&qindex=1&qanswer=" + std::string(absent) + test)).find("90"),
              std::string::npos)
        << absent;
  }
  const std::string answers = course + "Sessions/ann/answers.xml";
  EXPECT_FALSE(plat::PathExists(answers));
  EXPECT_NE(Body(Ask("action=getoverallperfomance" + test)).find("Score=\"0/10\" Grade=\"%4C%6F%77\""),
            std::string::npos);
  EXPECT_EQ(Body(Ask("action=putanswer" + test + "&qindex=1&answer=1")), "<movie generated=\"1\"/>");
  EXPECT_NE(Body(Ask("action=getoverallperfomance" + test)).find("Score=\"10/10\" Grade=\"%48%69%67%68\""),
            std::string::npos);

  // A record cut short in the middle of Ann's file, another test after it;
  // Bob's file holds his own test.
  std::string history = plat::ReadWholeFile(answers);
  const std::string cut_short = "  <Record>\r\n    <Testid>7</Tes\r\n";
  const std::string whole =
      "  <Record>\r\n    <Testid>5</Testid>\r\n    <Date>2024-29-02</Date>\r\n    <Subject>1</Subject>\r\n"
      "    <MaxScore>10</MaxScore>\r\n    <AnsweredScore>4</AnsweredScore>\r\n    <Grade>Low</Grade>\r\n"
      "    <Usage>1</Usage>\r\n  </Record>\r\n";
  history.insert(history.find("</Dataset>"), cut_short + whole);
  plat::WriteFileAtomic(answers, history);
  plat::CreateFolders(course + "Sessions/bob");
  plat::WriteFileAtomic(course + "Sessions/bob/answers.xml",
                        "<Dataset>" + whole.substr(0, whole.find("4<")) + "1" + whole.substr(whole.find("4<") + 1) +
                            "</Dataset>");

  const std::string admin = "&sessionid=" + SessionIdOf(Ask("action=adminlogin&username=qorbe&password=qorbe"));
  ASSERT_NE(Ask("action=adminstatsindex&group=-1&module=-1" + admin).find("HighestScore=\"100\""), std::string::npos);
  ASSERT_NE(Ask("action=adminstatsemployee&module=0&employee=0" + admin).find("LowestScore=\"40\""),
            std::string::npos);
  const std::string csv = Body(Ask("action=adminstatsemployeecsv" + admin));
  // Her two tests, today's and the leap day's; Bob's 10 % is nowhere.
  const size_t ann = csv.find("\r\nAnn,100,,40,,70,");
  ASSERT_NE(ann, std::string::npos) << csv;
  EXPECT_NE(csv.find("%,2,1,", ann), std::string::npos) << csv;
  Stop();
}

// A skip-start-page package: a page of another site that has the player
// log in again would throw the running test away.
TEST_F(HostileInput, RequestsForPagesOfOtherSitesChangeNothing) {
  const std::string package = folder_.path() + "/cd/course.vrn";
  plat::CreateFolders(folder_.path() + "/cd");
  server::PutPackage(package,
                     {{"index.html", "<html>start</html>"},
                      {"projectid.txt", "xsite"},
                      {"skipstartpage.sysdata", ""},
                      {"project.ini", "[Subject_1]\r\nMaxQuestions=2\r\n"},
                      {"PresentationsIndex_questions_1.csv",
                       server::IndexOf({server::Question("Reef?", {"Yes", "No"}, {10, 0}),
                                        server::Question("Hitch?", {"Yes", "No"}, {0, 10})})}});
  Start(package);
  const std::string id = SessionIdOf(Ask("action=login&username=Ann"));
  ASSERT_FALSE(id.empty());
  ASSERT_NE(Ask("action=genquestions&sessionid=" + id + "&subject=1").find("generated=\"1\""), std::string::npos);
  ASSERT_NE(Ask("action=putanswer&sessionid=" + id + "&subject=1&qindex=1&answer=1").find("generated=\"1\""),
            std::string::npos);
  const std::string admin = SessionIdOf(Ask("action=adminlogin&username=qorbe&password=qorbe"));
  ASSERT_FALSE(admin.empty());
  const std::map<std::string, std::string> stored = FilesBelow(folder_.path());
  ASSERT_TRUE(stored.contains(home_ + "data/Kelmo Player/xsite - lastsession.state"));

  const std::string port = std::to_string(port_);
  const std::string refused =
      "HTTP/1.0 200 OK\r\nServer: Ostrand HTTP Server 1.0\r\nPragma: no-cache\r\nExpires: -1\r\nContent-Type: "
      "text/html\r\n\r\n<HTML><BODY><CENTER><B><H1>Server error:</B> Refused: this request came from a page of "
      "another web site.</CENTER></BODY></HTML>";
  for (const std::string& foreign :
       {std::string("Origin: http://evil.example\r\n"), std::string("Origin: null\r\n"),
        std::string("Sec-Fetch-Site: cross-site\r\n"),
        // Another program on the same host, as a browser sends an image's request for it.
        std::string("Sec-Fetch-Site: same-site\r\n"),
        "Origin: http://127.0.0.1:" + std::to_string(port_ == 9999 ? 1000 : port_ + 1) +
            "\r\nSec-Fetch-Site: same-site\r\n",
        std::string("Referer: http://evil.example/page.html\r\n")}) {
    for (const std::string& query :
         {std::string("action=login&username=Eve"), "action=putanswer&sessionid=" + id + "&subject=1&qindex=2&answer=2",
          "action=regenquestions&sessionid=" + id + "&subject=1", std::string("action=adminlogin&username=qorbe&password=qorbe"),
          "action=adminaddgroup&sessionid=" + admin + "&groupname=Evil",
          "action=adminchangepass&sessionid=" + admin + "&currentpassword=qorbe&newpassword=evil", std::string("action=logout")})
      EXPECT_EQ(Ask(query, foreign), refused) << foreign << query;
    // The content's files stay readable from anywhere.
    EXPECT_EQ(Body(Get(port_, "/index.html", foreign)), "<html>start</html>") << foreign;
  }
  EXPECT_EQ(FilesBelow(folder_.path()), stored);

  // The player's own pages go on, whatever the browser adds for them.
  EXPECT_EQ(Body(Ask("action=admingetgroups&sessionid=" + admin,
                     "Origin: http://localhost:" + port + "\r\nSec-Fetch-Site: same-site\r\n"))
                .find("errortext"),
            std::string::npos);
  EXPECT_EQ(Body(Ask("action=putanswer&sessionid=" + id + "&subject=1&qindex=2&answer=2",
                     "Origin: http://127.0.0.1:" + port + "\r\nSec-Fetch-Site: same-origin\r\nReferer: http://127.0.0.1:" +
                         port + "/test.html\r\n")),
            "<movie generated=\"1\"/>");
  EXPECT_NE(FilesBelow(folder_.path()), stored);
  Stop();
}

// Texts other clients send: UTF-8 (what a browser types into a page that
// declares it), the code page's bytes (older pages), bytes the code page
// leaves undefined and letters it lacks. What can be kept is kept in the
// code page, from either encoding alike, after a restart too; the rest is
// refused in words naming the characters, nothing stored, and matches
// nothing. Pages show the code page's texts in the set their templates name.
TEST_F(HostileInput, TextsOfOtherClientsAreKeptAsTypedOrRefusedInWords) {
  const std::string course = folder_.path() + "/course/";
  for (const auto& [name, bytes] : std::map<std::string, std::string>{
           {"index.html", "<html>start</html>"},
           {"all.users.csv", "ann;reef;;;Ann\r\n?????;???????;;;Sofia\r\n"},
           {"project.ini", "[Subject_1]\r\nMaxQuestions=1\r\n"},
           {"PresentationsIndex_questions_1.csv",
            server::IndexOf({server::Question("Caf\xE9 \x80", {"Oui"}, {1})})},
           {"PrintQuestion.html", "<meta charset=\"iso-8859-2\"><title>{{QUESTION_PAGE_TITLE}}</title>"},
           {"Search.xml",
            "<SearchData><Subject Title=\"Kn\xC3\xB6tchen\" Index=\"1\"><Content ID=\"1\" Title=\"F\xC3\xBCr "
            "Anf\xC3\xA4nger\" Type=\"1\" Index=\"1\">%C3%96lzeug</Content></Subject></SearchData>"}})
    plat::WriteFileAtomic(course + name, bytes);
  Start(course);
  const std::string admin = "&sessionid=" + SessionIdOf(Ask("action=adminlogin&username=qorbe&password=qorbe"));
  // The user requests decode their values twice.
  const auto user = [&](const std::string& login, const std::string& full_name, const std::string& password) {
    std::string query = "action=adminaddedituser&username=-1&loginname=" + login + "&fullname=" + full_name +
                        "&password=" + password + admin;
    for (size_t at = query.find('%'); at != std::string::npos; at = query.find('%', at + 3)) query.insert(at + 1, "25");
    return Body(Ask(query));
  };
  EXPECT_EQ(user("zo%EB", "Zo%C3%AB%20%C3%86r%C3%B8", "p%E2%82%ACss"), "<movie />");
  EXPECT_EQ(Body(Ask("action=adminaddgroup&groupname=Gr%C3%B6%C3%9Fe" + admin)).find("errortext"), std::string::npos);
  EXPECT_EQ(Body(Ask("action=adminchangepass&currentpassword=qorbe&newpassword=K%C3%A4se" + admin)),
            "<movie errortext=\"The password has been changed.\" />");
  const std::map<std::string, std::string> kept = FilesBelow(course);
  EXPECT_NE(kept.at(course + "all.users.csv").find("zo\xEB;p\x80ss;;;Zo\xEB \xC6r\xF8\r\n"), std::string::npos);
  EXPECT_NE(kept.at(course + "all.groups.csv").find(";Gr\xF6\xDF" "e\r\n"), std::string::npos);
  EXPECT_NE(kept.at(course + "admin.sysdata").find("password=K\xE4se"), std::string::npos);

  const std::string refusal = "<movie errortext=\"The login name holds ";
  const std::string unkept = ", which this course cannot keep: it keeps the letters and signs of Windows-1252 "
                             "(Western European languages) only. Nothing was stored.\" />";
  EXPECT_EQ(user("a%81b", "A", "x"), refusal + "U+0081 &lt;control-0081&gt;" + unkept);
  EXPECT_EQ(user("%CF%83%CE%BF", "S", "x"),
            refusal + "&#8220;&#963;&#8221; (U+03C3 GREEK SMALL LETTER SIGMA) and &#8220;&#959;&#8221; (U+03BF GREEK "
                      "SMALL LETTER OMICRON)" + unkept);
  EXPECT_NE(user("rene", "Rene%CC%81", "x").find("The full name holds U+0301 COMBINING ACUTE ACCENT, which"),
            std::string::npos);
  EXPECT_NE(Body(Ask("action=adminchangepass&currentpassword=qorbe&newpassword=%F0%9F%98%80" + admin))
                .find("The new password holds &#8220;&#128512;&#8221; (U+1F600 GRINNING FACE)"),
            std::string::npos);
  EXPECT_EQ(FilesBelow(course), kept);

  // Logins: either encoding of the same text; never a text the code page lacks.
  for (const char* login : {"zo%C3%AB&password=p%E2%82%ACss", "zo%EB&password=p%80ss",
                            "%3F%3F%3F%3F%3F&password=%3F%3F%3F%3F%3F%3F%3F"})
    EXPECT_FALSE(SessionIdOf(Ask(std::string("action=login&username=") + login)).empty()) << login;
  for (const char* login : {"%CF%83%CE%BF%CF%86%CE%AF%CE%B1&password=%CF%89%CF%89%CF%89%CF%89%CF%89%CF%89%CF%89",
                            "%3F%3F%3F%3F%3F&password=%CF%89%CF%89%CF%89%CF%89%CF%89%CF%89%CF%89",
                            "zo%EB&password=p%3Fss"})
    EXPECT_EQ(Body(Ask(std::string("action=login&username=") + login)), server::kLoginFailedReply) << login;
  EXPECT_EQ(SessionIdOf(Ask("action=adminlogin&username=qorbe&password=K%E4se")).empty(), false);

  // A search phrase in either encoding, in any case, finds the UTF-8 title;
  // the hit list travels as the code page's bytes, percent-encoded.
  const std::string hit = content::PercentEncode("Kn\xF6tchen - ");
  for (const char* keywords : {"f%FCr%20anf%E4nger", "F%C3%9CR%20ANF%C3%84NGER", "%C3%B6lzeug"})
    EXPECT_NE(Body(Ask(std::string("action=search_text&keywords=") + keywords)).find(hit),
              std::string::npos)
        << keywords;
  EXPECT_EQ(Body(Ask("action=search_text&keywords=%CF%83")), content::PercentEncode(server::kNoMatchesPage));

  // A template in a set that is neither UTF-8 nor the code page gets the
  // question's letters as character references, and its own declaration holds.
  const std::string id = SessionIdOf(Ask("action=login&username=ann&password=reef"));
  ASSERT_NE(Ask("action=genquestions&subject=1&sessionid=" + id).find("generated=\"1\""), std::string::npos);
  const std::string printed = Ask("action=print_script&question=1&qindex=1&subject=1&sessionid=" + id);
  EXPECT_NE(printed.find("Content-Type: text/html\r\n"), std::string::npos);
  EXPECT_EQ(Body(printed), "<meta charset=\"iso-8859-2\"><title>Caf&#233; &#8364;</title>");

  // After a restart the same names log in, and nothing was written again.
  Stop();
  Start(course);
  EXPECT_FALSE(SessionIdOf(Ask("action=login&username=zo%C3%AB&password=p%E2%82%ACss")).empty());
  EXPECT_EQ(plat::ReadWholeFile(course + "all.users.csv"), kept.at(course + "all.users.csv"));
  Stop();
}

}  // namespace
}  // namespace app
