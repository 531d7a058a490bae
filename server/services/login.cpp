// The "login" action: a learner becomes a session.

#include <optional>
#include <string>

#include "content/learners/folder_owners.h"
#include "content/learners/session_files.h"
#include "content/text/user_notice.h"
#include "platform/files/files.h"
#include "platform/text/ascii.h"
#include "platform/time/clock.h"
#include "platform/time/random.h"
#include "server/http/method_log.h"
#include "server/http/replies.h"
#include "server/services/learners_service.h"
#include "server/services/login_reply.h"
#include "server/services/request_text.h"
#include "server/sessions/session_file.h"
#include "server/sessions/session_stream.h"

namespace server {
namespace {

// Skip-start-page logins all share this login name, so each replaces the last.
constexpr char kSkippedLogin[] = "skipped";

std::string TwoDigits(int value) { return (value < 10 ? "0" : "") + std::to_string(value); }

// "Anon", the date as M/D/YYYY and the time as H:MM:SS without their
// separators, and a number below 32768.
std::string AnonymousUserName() {
  const plat::LocalTime now = plat::ProcessClock().Now();
  return "Anon" + std::to_string(now.month) + std::to_string(now.day) + std::to_string(now.year) +
         std::to_string(now.hour) + TwoDigits(now.minute) + TwoDigits(now.second) +
         std::to_string(plat::RandomBelow(plat::ProcessRandom(), 32768));
}

// The login's error element refusing the first of the texts that a session
// could not keep; nullopt when it keeps them all.
std::optional<std::string> UnkeptLoginText(std::initializer_list<const TRequestText*> texts) {
  for (const TRequestText* text : texts)
    if (!text->Kept()) return "<movie error=\"1\" errortext=\"" + text->refusal + "\" />";
  return std::nullopt;
}

}  // namespace

bool TLearnersService::DoLogin(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("DoLogin");
  // What the session keeps is read as it arrived; what cannot be kept is
  // refused, and matches no learner.
  const TRequestText username_read = ReadRequestText(map, "username", "The login name");
  const TRequestText password_read = ReadRequestText(map, "password", "");
  const TRequestText email_read = ReadRequestText(map, "email", "The e-mail address");
  const TRequestText number_read = ReadRequestText(map, "number", "The number");
  std::string name;
  std::string email = email_read.text;
  std::string number = number_read.text;
  std::string username = username_read.text;
  std::optional<std::string> unkept;

  // The restored session serves the one login it was offered for.
  const bool restoring = open_content_.skip_start_page && restore_flag_ && !restore_served_;
  if (open_content_.skip_start_page) {
    if (!restoring && (unkept = UnkeptLoginText({&username_read}))) {
      ReturnXML(channel, *unkept);
      return true;
    }
    if (restoring) username = restored_user_name_;
    skip_start_page_login_name_ = username;
    name = username;
    email = number = username = kSkippedLogin;
    user_name_ = AnonymousUserName();
  } else {
    const content::TUser* match = nullptr;
    for (int i = 0; username_read.Kept() && password_read.Kept() && i < users_.Count(); ++i) {
      const content::TUser* user = users_.GetUser(i);
      if (user->GetLoginName() == username && user->GetPassword() == password_read.text) match = user;
    }
    if (match == nullptr || (unkept = UnkeptLoginText({&email_read, &number_read}))) {
      ReturnXML(channel, unkept.value_or(std::string(kLoginFailedReply)));
      return true;
    }
    // Another learner's records, or none that could be kept: not a session.
    if (const std::optional<std::string> refusal = content::LoginFolderRefusal(users_, username)) {
      ReturnXML(channel, "<movie error=\"1\" errortext=\"" + plat::XmlAttrEscape(*refusal) + "\" />");
      return true;
    }
    name = match->GetFullName();
    user_name_ = name;
  }

  std::string reply;
  {
    TSessionsLock lock(sessions_);
    const std::optional<std::string> unstored = ReplaceEarlierSessions(username);
    // Learner sessions never expire: only the administrator's lapses.
    TQuizSessionParams& session = *sessions_.AddNew(false);
    FillNewSession(session, name, email, number, username, unstored, restoring);
    if (restoring) restore_served_ = true;
    const std::string& display = session.GetName().empty() ? session.GetLoginName() : session.GetName();
    reply = "<movie error=\"0\" sessionid=\"" + session.GetId() + "\" UserName=\"" + plat::XmlAttrEscape(display) +
            "\" />";
  }
  ReturnXML(channel, reply);
  return true;
}

std::optional<std::string> TLearnersService::ReplaceEarlierSessions(const std::string& login_name) {
  std::optional<std::string> unstored;
  for (int i = 0; i < sessions_.Count();) {
    const TQuizSessionParams& earlier = *sessions_.At(i);
    if (earlier.GetLoginName() != login_name) {
      ++i;
      continue;
    }
    try {
      if (open_content_.skip_start_page) {
        StoreSession(open_content_.state_file.Path(), earlier);
      } else {
        StoreCurrentSession(earlier);
      }
    } catch (const plat::FileError& e) {
      data_folder_.SayNotStored("A learner's earlier session could not be stored", e);
      // Skip-start-page logins start afresh whatever the last one held.
      if (!open_content_.skip_start_page) earlier.SaveToStream(unstored.emplace());
    }
    sessions_.Delete(i);
  }
  return unstored;
}

void TLearnersService::FillNewSession(TQuizSessionParams& session, const std::string& name, const std::string& email,
                                      const std::string& number, const std::string& login_name,
                                      const std::optional<std::string>& unstored, bool restoring) {
  if (restoring) {
    if (!LoadStoredSession(state_file_path_, session)) {
      session.SetName(name);
      session.SetEmail(email);
      session.SetNumber(number);
    }
    session.SetLoginName(kSkippedLogin);
    return;
  }
  const std::string state_path =
      open_content_.skip_start_page ? open_content_.state_file.Path() : "";
  if (open_content_.skip_start_page) content::RemoveSessionState(state_path);
  // The stored session is older than one that could not be stored.
  if (unstored) {
    TSessionReader reader(*unstored);
    session.LoadFromStream(reader);
    session.SetUnstored(true);
  }
  if (unstored || (!data_folder_.path.empty() &&
                   LoadStoredSession(StoredSessionPath(login_name), session, TDamagedSession::kSetAside))) {
    session.SetLoginName(login_name);
    session.SetName(name);
    return;
  }
  session.SetName(name);
  session.SetEmail(email);
  session.SetNumber(number);
  session.SetLoginName(login_name);
  if (open_content_.skip_start_page) TryStoreSession(state_path, session);
}

bool TLearnersService::LoadStoredSession(const std::string& path, TQuizSessionParams& session,
                                         TDamagedSession damaged) {
  if (path.empty() || !plat::FileExists(path)) return false;
  std::string what;
  try {
    if (LoadSessionFile(path, session)) return true;
    what = "is damaged";
    // The next store would write over what is left of it.
    if (damaged == TDamagedSession::kSetAside) what += content::SetDamagedSessionAside(path);
  } catch (const plat::FileError& e) {
    what = "cannot be read (" + e.reason() + ")";
  }
  content::NoticeToUser("The stored session %s %s: the learner starts afresh.", path.c_str(), what.c_str());
  return false;
}

std::optional<std::string> TLearnersService::TryStoreSession(const std::string& path,
                                                             const TQuizSessionParams& session) {
  try {
    StoreSession(path, session);
  } catch (const plat::FileError& e) {
    content::NoticeToUser("A learner's session could not be stored: %s", e.what());
    return e.reason();
  }
  return std::nullopt;
}

}  // namespace server
