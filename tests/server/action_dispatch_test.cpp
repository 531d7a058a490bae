// The action dispatch: query syntax, the action table, handler failures and logout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "content/text/debug_log.h"
#include "content/text/html_text.h"
#include "content/text/percent_codec.h"
#include "platform/files/files.h"
#include "server/http/action_table.h"
#include "server/http/reply_sink.h"
#include "server/quiz/page_templates.h"
#include "tests/server/server_test_support.h"

namespace server {
namespace {

// The placeholder is kept raw for getscript, whose evidence is the script passed through
// PrepareHtmlText; for print_script, the evidence shows the placeholder replaced by a getfile
// link.
const std::string kScript = "<p>script {{LOGO_URL}}</p>";

// The names the content's pages send, with what shows that the request
// reached the handler of its own name: the handler's entry in the debug log,
// or for the page builders, which log nothing, its reply.
const std::vector<std::pair<std::string, std::string>> kActionEvidence = {
    {"login", "TQuizSession::DoLogin\r\n"},
    {"logout", "TQuizSession::Logout\r\n"},
    {"genquestions", "TQuizSession::GenerateQuestions\r\n"},
    {"regenquestions", "TQuizSession::ReGenerateQuestions\r\n"},
    {"getquestion", "TQuizSession::GetQuestion\r\n"},
    {"getfeedbackindex", "TQuizSession::GetFeedbackIndex\r\n"},
    {"putanswer", "TQuizSession::PutAnswer\r\n"},
    {"getoverallperfomance", "TQuizSession::GetOverallPerfomance\r\n"},
    {"getindividualfeedback", "TQuizSession::GetIndividualFeedback\r\n"},
    {"adminlogin", "TQuizSession::AdminLogin\r\n"},
    {"adminchangepass", "TQuizSession::AdminChangePass\r\n"},
    {"admingetgroups", "TQuizSession::AdminGetGroups\r\n"},
    {"adminaddgroup", "TQuizSession::AdminAddGroup\r\n"},
    {"adminchangegroup", "TQuizSession::AdminChangeGroup\r\n"},
    {"adminaddeditgroup", "TQuizSession::AdminAddEditGroup\r\n"},
    {"admingetuser", "TQuizSession::AdminGetUser\r\n"},
    {"admineditgroup", "TQuizSession::AdminEditGroup\r\n"},
    {"admindeletegroup", "TQuizSession::AdminDeleteGroup2\r\n"},
    {"adminaddedituser", "TQuizSession::AdminAddEditUser\r\n"},
    {"admindeleteuser", "TQuizSession::AdminDeleteUser\r\n"},
    {"adminstatsindex", "TQuizSession::AdminStatsIndex\r\n"},
    {"adminstatsmodules", "TQuizSession::AdminStatsModule\r\n"},
    {"adminstatsemployee", "TQuizSession::AdminStatsEmployee\r\n"},
    {"adminstatsgetindexgraph", "TQuizSession::AdminStatsGetIndexGraph\r\n"},
    {"adminstatsgroupcsv", "TQuizSession::AdminStatsGetGroupCSV\r\n"},
    {"adminstatsemployeecsv", "TQuizSession::AdminStatsGetEmployeeCSV\r\n"},
    {"adminstatsmodulescsv", "TQuizSession::AdminStatsGetModulesCSV\r\n"},
    {"adminstatsgetmodulesgraph", "TQuizSession::AdminStatsGetModulesGraph\r\n"},
    {"adminstatsgetemployeegraph", "TQuizSession::AdminStatsGetEmployeeGraph\r\n"},
    {"adminstatsgetemployeegraph2", "TQuizSession::AdminStatsGetEmployeeGraph2\r\n"},
    {"getfile", "TQuizSession::ReturnFile\r\n"},
    {"getscript", "\r\n\r\n" + content::PrepareHtmlText(kScript)},
    {"adminmodules", "TQuizSession::AdminModules\r\n"},
    {"loadstartpagexml", "\r\n\r\n<startpage a=\"1\" />"},
    {"search_text", "\r\n\r\n" + content::PercentEncode(kNoMatchesPage)},
    {"view_result", "Content-Type: text/html\r\nAccept-Ranges: bytes\r\nContent-Length: 0\r\n\r\n"},
    {"print_script", "\r\n\r\n<p>script ?action=getfile&filename=varnel-logo.jpg</p>"},
};

// Runs each action against the real handlers over a content folder holding a start page,
// startpage.xml and the script.
TEST(ActionTable, EveryNameReachesItsOwnHandler) {
  plat::testing::TestFolder folder;
  const std::string content = folder.path() + "/course/";
  PutFile(content + "index.html", "<html>start</html>");
  PutFile(content + "startpage.xml", "<startpage a=\"1\"/>");
  PutFile(content + "script.html", kScript);
  plat::EventLoop loop;
  TQuizSession server(loop, 1);
  ASSERT_TRUE(server.SetPath(content));
  const std::string log = folder.path() + "/debug.log";
  content::SetDebugLogFile(log);
  for (const auto& [action, evidence] : kActionEvidence) {
    // Emptying the log before each action keeps an earlier action's entry from matching a later
    // one.
    plat::WriteFileAtomic(log, "");
    TReplySink sink;
    TNetStream channel(sink);
    // One query carries every parameter the handlers read, and the filename points getfile and
    // getscript at the script.
    server.ProcessRequest(&channel, "action=" + action + "&sessionid=none&subject=1&id=1&filename=script.html");
    // Evidence may sit in the debug log or in the reply bytes, so both are searched together.
    EXPECT_NE((plat::ReadWholeFile(log) + sink.Bytes()).find(evidence), std::string::npos) << action;
  }
  // Clears the log file so later writes no longer go into this test folder.
  content::SetDebugLogFile("");
}

// A server without a socket whose every action is a stub that notes its
// name and the map it got.
class DispatchTest : public ::testing::Test {
 protected:
  // Replaces every action with a stub; the init-capture copies the name, so each stub records its
  // own name. Returning true reports the request as answered.
  DispatchTest() : server_(loop_, 1) {
    for (const auto& [action, evidence] : kActionEvidence) {
      server_.GetActionTable().Register(action,
                                        [this, action = action](TNetStream* channel, content::TRequestMap& map) {
                                          called_.push_back(action);
                                          map_ = map;
                                          server_.ReturnXML(channel, "<movie/>");
                                          return true;
                                        });
    }
  }

  // Dispatches one query; true when a handler answered.
  bool Dispatch(const std::string& query) {
    // A fresh sink and channel for each call; the reply bytes are dropped.
    TReplySink sink;
    TNetStream channel(sink);
    return server_.ProcessRequest(&channel, query);
  }

  plat::EventLoop loop_;
  TQuizSession server_;
  // called_ gathers names across calls until it is cleared, and map_ holds only the last stub's
  // map.
  std::vector<std::string> called_;
  content::TRequestMap map_;
};

TEST_F(DispatchTest, EachActionReachesItsOwnHandler) {
  for (const auto& [action, evidence] : kActionEvidence) {
    called_.clear();
    EXPECT_TRUE(Dispatch("action=" + action + "&sessionid=1")) << action;
    EXPECT_EQ(called_, std::vector<std::string>{action}) << action;
  }
}

TEST_F(DispatchTest, MalformedQueriesReachNoHandler) {
  // The query must begin with the lowercase key action, followed by a separator and a registered
  // name matched exactly, with no leading text, key or space before it.
  for (const std::string query :
       {"", "ACTION=login", "action=Login", "x=1&action=login", "action", "action=", "action=logins",
        "action=adminstatsgetemployeegraph3", "=login&action=login", " action=login"}) {
    EXPECT_FALSE(Dispatch(query)) << query;
  }
  EXPECT_TRUE(called_.empty());
}

TEST_F(DispatchTest, TokensAreDecodedAndNamesAreCaseFree) {
  ASSERT_TRUE(Dispatch("action=login&username=a&password=b"));
  // Parameter names match without regard to case, and the action itself is stored in the map.
  EXPECT_EQ(map_.GetValue("USERNAME"), "a");
  EXPECT_EQ(map_.GetValue("password"), "b");
  EXPECT_EQ(map_.GetValue("action"), "login");

  ASSERT_TRUE(Dispatch("action=getquestion&SessionID=1&sUbJeCt=3"));
  EXPECT_EQ(map_.GetValue("sessionid"), "1");
  EXPECT_EQ(map_.GetValue("SUBJECT"), "3");
  // A missing name reads as an empty string.
  EXPECT_EQ(map_.GetValue("missing"), "");

  // %26, %3D and %00 decode to '&', '=' and NUL, while '+' stays '+'.
  ASSERT_TRUE(Dispatch("action=search_text&keywords=a%26b%3Dc+d%00e"));
  EXPECT_EQ(map_.GetValue("keywords"), std::string("a&b=c+d\0e", 9));
  ASSERT_TRUE(Dispatch("action=search_text&keywords=a&b"));
  // A raw '&' ends the value, so b becomes a token of its own.
  EXPECT_EQ(map_.GetValue("keywords"), "a");

  // The action's own token is decoded before it is compared, and '&' and '='
  // separate alike.
  called_.clear();
  ASSERT_TRUE(Dispatch("%61ction=log%6Fut"));
  // Here '&' separates action from login just as '=' would, so login is taken as the name.
  ASSERT_TRUE(Dispatch("action&login=username"));
  EXPECT_EQ(called_, (std::vector<std::string>{"logout", "login"}));
}

TEST(ActionDispatch, AnActionWithoutHandlerGetsTheErrorPage) {
  plat::EventLoop loop;
  TQuizSession server(loop, 1);
  // The row exists with an empty handler: ProcessRequest reports false and writes nothing into the
  // sink.
  server.GetActionTable().Register("adminlogin", nullptr);  // a row not built
  TReplySink sink;
  TNetStream channel(sink);
  EXPECT_FALSE(server.ProcessRequest(&channel, "action=adminlogin&password=x"));
  EXPECT_EQ(sink.Bytes(), "");
}

// Uses ServerTest's server_, content folder and Get to send requests over connections.
class DispatchOverSockets : public ServerTest {};

TEST_F(DispatchOverSockets, AFailingHandlerGetsTheErrorPageAndTheServerGoesOn) {
  TActionTable& actions = server_.GetActionTable();
  actions.Register("getquestion", [](TNetStream*, content::TRequestMap& map) -> bool {
    throw std::invalid_argument("'" + map.GetValue("subject") + "' is not a valid integer value");
  });
  // A thrown int, not derived from std::exception, is handled like the others.
  actions.Register("getfile", [](TNetStream*, content::TRequestMap&) -> bool { throw 42; });
  actions.Register("getscript", [](TNetStream* channel, content::TRequestMap&) -> bool {
    channel->WriteString("HTTP/1.0 200 OK\r\n");
    throw std::runtime_error("cannot read the script");
  });

  EXPECT_EQ(Get("/?action=getquestion&subject=x"), kInvalidRequestPage);
  EXPECT_EQ(Get("/?action=getfile&name=a"), kInvalidRequestPage);
  // A reply that had begun is cut short, never followed by an error page.
  EXPECT_EQ(Get("/?action=getscript"), "HTTP/1.0 200 OK\r\n");
  // A plain file request still succeeds after three failing handlers, so the server keeps serving.
  EXPECT_EQ(Get("/index.html"), FileReply("text/html", "<html>start</html>"));
  EXPECT_TRUE(SettleConnections());
}

TEST_F(DispatchOverSockets, LogoutServesTheContentsStartPageWhereverTheProcessStands) {
  plat::testing::TestFolder elsewhere;
  PutFile(elsewhere.path() + "/index.html", "<html>not the content</html>");
  // The working folder holds a different index.html, so logout must find the start page through
  // the content path, not the current folder.
  ScopedWorkingFolder working(elsewhere.path());

  server_.Learners().SetRestoreFlag(true);
  EXPECT_EQ(Get("/?action=logout"), FileReply("text/html", "<html>start</html>"));
  // Logout clears the restore flag that was set just before it.
  EXPECT_FALSE(server_.Learners().GetRestoreFlag());

  const std::string package = folder_.path() + "/course.vrn";
  // The entry is named Index.html, so the start page is found inside the package without regard to
  // case.
  PutPackage(package, {{"Index.html", "<html>packed start</html>"}});
  // SetPath and then Open switch the server to the package before the next logout.
  ASSERT_TRUE(server_.SetPath(package));
  ASSERT_TRUE(server_.Open());
  server_.Learners().SetRestoreFlag(true);
  EXPECT_EQ(Get("/?action=logout&sessionid=5"), FileReply("text/html", "<html>packed start</html>"));
  EXPECT_FALSE(server_.Learners().GetRestoreFlag());
}

TEST_F(DispatchOverSockets, LogoutWithoutAStartPageGetsTheErrorPage) {
  // With the content's start page removed, logout has nothing to serve.
  ASSERT_EQ(::unlink((content_ + "index.html").c_str()), 0);
  EXPECT_EQ(Get("/?action=logout"), kInvalidRequestPage);
}

}  // namespace
}  // namespace server
