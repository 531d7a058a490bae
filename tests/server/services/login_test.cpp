// The "login" action over loopback sockets, in folder and packed mode.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "content/learners/session_files.h"
#include "content/text/file_helpers.h"
#include "platform/files/files.h"
#include "platform/text/xml_document.h"
#include "server/sessions/session_file.h"
#include "tests/server/server_test_support.h"
#include "tests/support/source_tree.h"

namespace server {
namespace {

using content::IsSessionState;
using plat::testing::ScopedEnv;

// The exact failure element, which every bad login must return byte for byte.
const std::string kFailed = "<movie error=\"1\" errortext=\"Invalid login name or password.\" />";
// Rows read login, password, two empty fields, then display name. One row carries markup
// characters, one has an empty display name, and one login appears twice with different names.
const std::string kUsers =
    "ann;secret;;;Ann Smith\r\n"
    "quoted;pw;;;A \"B\" <C>\r\n"
    "nameless;pw;;;\r\n"
    "twice;pw;;;First\r\n"
    "twice;pw;;;Second\r\n";

// The two attributes a successful login returns; both stay empty when the reply lacks them.
struct LoginReply {
  std::string id;
  std::string user_name;
};

enum class Mode { kFolder, kPacked };

// Every TEST_P here runs once in folder mode and once in packed mode.
class Login : public ServerTest, public ::testing::WithParamInterface<Mode> {
 protected:
  // Points the config and data homes into the temporary folder, so the skip-mode state file lands
  // there; the skip-mode test builds its path from the data home.
  Login()
      : config_home_("XDG_CONFIG_HOME", folder_.path() + "/config"),
        data_home_("XDG_DATA_HOME", folder_.path() + "/data-home") {}

  // Opens the content with these extra files, as a folder or as a package.
  void OpenContent(std::map<std::string, std::string> files) {
    // index.html is always present; emplace keeps a caller's own index.html if one was given.
    files.emplace("index.html", "<html>start</html>");
    if (GetParam() == Mode::kFolder) {
      for (const auto& [name, bytes] : files) PutFile(content_ + name, bytes);
      ASSERT_TRUE(server_.SetPath(content_));
    } else {
      // The package goes in a cd folder, and the data folder for a packed course is made beside
      // it.
      package_ = folder_.path() + "/cd/course.vrn";
      plat::CreateFolders(folder_.path() + "/cd");
      PutPackage(package_, files);
      ASSERT_TRUE(server_.SetPath(package_));
    }
    ASSERT_TRUE(server_.Open());
  }

  std::string LoginQuery(const std::string& username, const std::string& password) {
    return Get("/?action=login&username=" + username + "&password=" + password);
  }

  // The reply's body, read as the page reads it.
  static LoginReply Parse(const std::string& reply) {
    // Headers end at the first blank line, and the XML body follows it.
    const size_t body = reply.find("\r\n\r\n");
    EXPECT_NE(body, std::string::npos) << reply;
    if (body == std::string::npos) return {};
    const plat::XmlDocument document = plat::XmlDocument::Parse(reply.substr(body + 4));
    const plat::XmlElement movie = document.DocumentElement();
    // Every reply parsed here must report error 0.
    EXPECT_EQ(movie.Attribute("error"), "0") << reply;
    return {movie.Attribute("sessionid").value_or(""), movie.Attribute("UserName").value_or("")};
  }

  // Returns null once the id's session has been dropped.
  TQuizSessionParams* Session(const std::string& id) { return server_.GetSessions().FindById(id); }

  ScopedEnv config_home_;
  ScopedEnv data_home_;
  std::string package_;
};

TEST_P(Login, WrongCredentialsGetTheExactFailureElement) {
  OpenContent({{"all.users.csv", kUsers}});
  // A wrong password, the login name or password in another case, empty fields and an unknown user
  // all fail the same way.
  for (const auto& [user, password] :
       {std::pair{"ann", "wrong"}, {"Ann", "secret"}, {"ann", "SECRET"}, {"", ""}, {"nobody", "secret"}}) {
    EXPECT_EQ(LoginQuery(user, password), FileReply("text/xml", kFailed)) << user;
  }
  // No failed attempt leaves a session behind.
  EXPECT_EQ(server_.GetSessions().Count(), 0);
}

TEST_P(Login, ASessionCarriesTheUsersName) {
  OpenContent({{"all.users.csv", kUsers}});
  const std::string reply = LoginQuery("ann", "secret");
  const LoginReply login = Parse(reply);
  // Session ids are at least four digits.
  ASSERT_TRUE(std::regex_match(login.id, std::regex("[0-9]{4,}")));
  EXPECT_EQ(reply,
            FileReply("text/xml", "<movie error=\"0\" sessionid=\"" + login.id + "\" UserName=\"Ann Smith\" />"));
  TQuizSessionParams* session = Session(login.id);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->GetLoginName(), "ann");
  EXPECT_EQ(session->GetName(), "Ann Smith");
  EXPECT_FALSE(session->GetExpires());
  // The learner side also records the display name of the last login.
  EXPECT_EQ(server_.Learners().GetUserNameText(), "Ann Smith");

  // Markup in a name comes back as the same text; an empty name gives the
  // login name; of two equal accounts the later one counts.
  EXPECT_EQ(Parse(LoginQuery("quoted", "pw")).user_name, "A \"B\" <C>");
  EXPECT_EQ(Parse(LoginQuery("nameless", "pw")).user_name, "nameless");
  EXPECT_EQ(Parse(LoginQuery("twice", "pw")).user_name, "Second");
  // Parameters arrive decoded.
  EXPECT_EQ(Parse(LoginQuery("%61nn", "secr%65t")).user_name, "Ann Smith");
}

TEST_P(Login, ASecondLoginContinuesTheEarlierSessionUnderANewId) {
  OpenContent({{"all.users.csv", kUsers}, {"projectid.txt", "knots"}});
  const std::string first_id = Parse(LoginQuery("ann", "secret")).id;
  {
    // Holds the sessions lock while the first session is changed by hand.
    TSessionsLock lock(server_.GetSessions());
    TSessionQuestions& test = *Session(first_id)->CreateTest(2);
    content::TQuestion& question = *test.GetQuestions().AddNew();
    // One index row gives a question with two answers and their scores.
    question.LoadFromIndexRow("Which%20knot%3F;Reef;Granny;;;;5;0;0;0;0");
    question.SetChosenAnswer(2);
    Session(first_id)->SetEmail("ann@example.org");
  }
  // The second login replaces the first: there is still one session, and the old id finds nothing.
  const std::string second_id = Parse(LoginQuery("ann", "secret")).id;
  EXPECT_NE(second_id, first_id);
  EXPECT_EQ(server_.GetSessions().Count(), 1);
  EXPECT_EQ(Session(first_id), nullptr);

  // The earlier session is stored in the user's folder under the data folder.
  const std::string stored = server_.GetDataFolder() + "Sessions/ann/lastsession.session";
  EXPECT_TRUE(IsSessionState(stored));
  if (GetParam() == Mode::kPacked) {
    // A packed course's data folder sits beside the package and is named from projectid.txt.
    EXPECT_EQ(server_.GetDataFolder(), folder_.path() + "/cd/knots/");
  }
  TQuizSessionParams* session = Session(second_id);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->GetLoginName(), "ann");
  // The email and the answered test both come back on the new session.
  EXPECT_EQ(session->GetEmail(), "ann@example.org");
  ASSERT_NE(session->GetTest(2), nullptr);
  ASSERT_EQ(session->GetTest(2)->GetQuestions().Count(), 1);
  EXPECT_EQ(session->GetTest(2)->GetQuestions().GetQuestion(0)->GetChosenAnswer(), 2);
}

TEST_P(Login, AStoredSessionThatCannotBeReadGivesAnEmptySession) {
  OpenContent({{"all.users.csv", kUsers}});
  const std::string stored = server_.GetDataFolder() + "Sessions/ann/lastsession.session";
  // A valid session file with one test in slot 0, from which the damaged copies are made.
  TQuizSessionParams full(false);
  full.CreateTest(0)->GetQuestions().AddNew();
  const std::string bytes = SessionFileBytes(full);
  // Four damaged forms: the valid bytes short by three, an eight-byte string, plain text, and an
  // empty file.
  for (const std::string& corrupt : {bytes.substr(0, bytes.size() - 3), std::string("7Y(g\xff\xff\xff\xff", 8),
                                     std::string("junk"), std::string()}) {
    content::WriteStringToFile(stored, corrupt);
    ::testing::internal::CaptureStderr();
    const LoginReply login = Parse(LoginQuery("ann", "secret"));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(login.user_name, "Ann Smith");
    ASSERT_NE(Session(login.id), nullptr);
    // Nothing from the damaged file reaches the new session.
    EXPECT_EQ(Session(login.id)->GetTest(0), nullptr);
    // Clearing the sessions makes each round load from the stored file instead of a live session.
    server_.GetSessions().Clear();
    // The damaged file goes aside whole, so that no store writes over it.
    const std::string said = "The stored session " + stored + " is damaged (moved aside to ";
    ASSERT_TRUE(err.starts_with(said + stored + ".damaged.")) << err;
    EXPECT_TRUE(err.ends_with("): the learner starts afresh.\n")) << err;
    // The aside path runs from the end of the fixed prefix to the first ')' after it.
    const std::string aside = err.substr(said.size(), err.find(')', said.size()) - said.size());
    EXPECT_FALSE(plat::FileExists(stored));
    EXPECT_EQ(plat::ReadWholeFile(aside), corrupt);
    // Removing the moved file leaves nothing aside for the next round.
    EXPECT_TRUE(std::filesystem::remove(aside));
  }
}

TEST_P(Login, SkipStartPageTakesAnyoneAndKeepsTheStateFile) {
  OpenContent({{"SkipStartPage.sysdata", ""}, {"projectid.txt", "knots"}});
  // The state file under the data home the fixture set, named from projectid.txt.
  const std::string state = folder_.path() + "/data-home/Kelmo Player/knots - lastsession.state";
  // With no users table, any login name and password are accepted.
  const LoginReply first = Parse(LoginQuery("Zoe", "anything"));
  EXPECT_EQ(first.user_name, "Zoe");
  EXPECT_EQ(server_.Learners().GetSkipStartPageLoginName(), "Zoe");
  // The display text becomes Anon followed by digits, while the typed login name is kept on its
  // own.
  EXPECT_TRUE(std::regex_match(server_.Learners().GetUserNameText(), std::regex("Anon[0-9]+")));
  ASSERT_NE(Session(first.id), nullptr);
  // Every skip-mode session carries skipped as both its login name and its email.
  EXPECT_EQ(Session(first.id)->GetLoginName(), "skipped");
  EXPECT_EQ(Session(first.id)->GetEmail(), "skipped");
  EXPECT_TRUE(IsSessionState(state));
  EXPECT_EQ(plat::ReadWholeFile(state + ".name"), "Zoe");

  // The next skip-mode login replaces the first session and starts afresh.
  Session(first.id)->CreateTest(0);
  // An empty password is accepted too.
  const LoginReply second = Parse(LoginQuery("Max", ""));
  EXPECT_EQ(second.user_name, "Max");
  EXPECT_EQ(server_.GetSessions().Count(), 1);
  // The test created on the first session does not carry over.
  EXPECT_EQ(Session(second.id)->GetTest(0), nullptr);
  EXPECT_EQ(plat::ReadWholeFile(state + ".name"), "Max");

  // A name typed in UTF-8 is kept in the code page; one the code page cannot
  // hold is refused in words, and the last session stays.
  EXPECT_EQ(Parse(LoginQuery("Zo%C3%AB", "")).user_name, "Zo\xEB");
  EXPECT_EQ(plat::ReadWholeFile(state + ".name"), "Zo\xEB");
  // A CJK character, for which the code page has no byte.
  const std::string refused = LoginQuery("%E6%9D%8E", "");
  EXPECT_NE(refused.find("<movie error=\"1\" errortext=\"The login name holds &#8220;&#26446;&#8221; (U+674E CJK"),
            std::string::npos)
      << refused;
  // The refusal leaves the name file and the session count as they were.
  EXPECT_EQ(plat::ReadWholeFile(state + ".name"), "Zo\xEB");
  EXPECT_EQ(server_.GetSessions().Count(), 1);
}

TEST_P(Login, RestoringTakesTheStateFileAndTheRestoredName) {
  OpenContent({{"SkipStartPage.sysdata", ""}, {"projectid.txt", "knots"}});
  const std::string state = folder_.path() + "/saved.state";
  TQuizSessionParams saved(false);
  saved.SetName("Zoe");
  // A test in slot 4 with usage count 3 marks the stored session.
  saved.CreateTest(4)->SetUsageCount(3);
  WriteSessionFile(state, saved);
  server_.Learners().SetRestoreFlag(true);
  server_.Learners().SetRestoredUserName("Zoe");
  server_.Learners().SetStateFilePath(state);

  // The typed login name is ignored, and the restored name wins.
  const LoginReply restored = Parse(LoginQuery("ignored", ""));
  EXPECT_EQ(restored.user_name, "Zoe");
  EXPECT_EQ(server_.Learners().GetSkipStartPageLoginName(), "Zoe");
  TQuizSessionParams* session = Session(restored.id);
  ASSERT_NE(session, nullptr);
  ASSERT_NE(session->GetTest(4), nullptr);
  EXPECT_EQ(session->GetTest(4)->GetUsageCount(), 3);
  // Like every skip-mode session, so the next login replaces it.
  EXPECT_EQ(session->GetLoginName(), "skipped");
  // Another login still finds only one session afterwards.
  Parse(LoginQuery("again", ""));
  EXPECT_EQ(server_.GetSessions().Count(), 1);
}

class SampleCourse : public ServerTest {};

TEST_F(SampleCourse, ItsLearnerCanLogIn) {
  const std::string source = plat::testing::SourceRoot();
  ASSERT_FALSE(source.empty());
  // A copy: learner data must never land in the sources.
  const std::string copy = folder_.path() + "/knots";
  std::filesystem::copy(source + "samples/knots", copy, std::filesystem::copy_options::recursive);
  ASSERT_TRUE(server_.SetPath(copy));
  ASSERT_TRUE(server_.Open());
  const std::string reply = Get("/?action=login&username=sam&password=bowline");
  EXPECT_NE(reply.find("UserName=\"Sam Rigger\" />"), std::string::npos) << reply;
  // The right user with a wrong password gets the plain failure element.
  EXPECT_EQ(Get("/?action=login&username=sam&password=reef"), FileReply("text/xml", kFailed));
  // The users table is never served.
  EXPECT_EQ(Get("/all.users.csv"), kInvalidRequestPage);
}

// Test names end in Folder or Packed.
INSTANTIATE_TEST_SUITE_P(BothModes, Login, ::testing::Values(Mode::kFolder, Mode::kPacked),
                         [](const auto& info) { return info.param == Mode::kFolder ? "Folder" : "Packed"; });

}  // namespace
}  // namespace server
