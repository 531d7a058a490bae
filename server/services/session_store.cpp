// Where sessions go: the learner's last session in the data folder, and the
// state file of skip-start-page mode.
#include "content/learners/session_files.h"
#include "content/text/debug_log.h"
#include "content/text/user_notice.h"
#include "platform/files/files.h"
#include "server/http/method_log.h"
#include "server/services/learners_service.h"
#include "server/sessions/session_file.h"

namespace server {

void TLearnersService::StoreSession(const std::string& path, const TQuizSessionParams& session) {
  TMethodLog log("StoreSession");
  // An empty path means there is nowhere to store, so nothing is written and no error is raised.
  if (path.empty()) return;
  content::LogMessage("Create a file");
  content::LogMessage("Write to a file");
  // The session is turned into its file bytes here and written to path, with the session's name
  // passed along.
  content::WriteSessionState(path, SessionFileBytes(session), session.GetName());
  content::LogMessage("Store session");
}

std::string TLearnersService::StoredSessionPath(const std::string& login_name) const {
  return content::LastSessionPath(data_folder_.path, login_name);
}

void TLearnersService::StoreCurrentSession(const TQuizSessionParams& session) {
  TMethodLog log("StoreCurrentSession");
  // Without an open data folder nothing is written and no error rises, so StoreLearnerSession then
  // counts the session as stored.
  if (data_folder_.path.empty()) return;
  WriteSessionFile(StoredSessionPath(session.GetLoginName()), session);
}

std::optional<std::string> TLearnersService::StoreLearnerSession(TQuizSessionParams& session) {
  // In skip-start-page mode the state file takes the session and TryStoreSession's result is
  // returned as it stands; the unstored mark is left untouched.
  if (open_content_.skip_start_page)
    return TryStoreSession(open_content_.state_file.Path(), session);
  try {
    StoreCurrentSession(session);
  } catch (const plat::FileError& e) {
    // A failed store marks the session unstored so that StoreUnstoredSessions tries it again, and
    // hands the reason back to the caller.
    data_folder_.SayNotStored("A learner's session could not be stored", e);
    session.SetUnstored(true);
    return e.reason();
  }
  // A store that succeeds clears any earlier unstored mark.
  session.SetUnstored(false);
  return std::nullopt;
}

void TLearnersService::StoreUnstoredSessions() {
  // The lock is held across the whole loop, so the list cannot change while each unstored session
  // is retried.
  TSessionsLock lock(sessions_);
  for (int i = 0; i < sessions_.Count(); ++i) {
    TQuizSessionParams& session = *sessions_.At(i);
    if (!session.IsUnstored()) continue;
    try {
      StoreCurrentSession(session);
      // Cleared only after a store that did not throw; a failed one keeps its mark and is tried
      // again on the next call.
      session.SetUnstored(false);
    } catch (const plat::FileError& e) {
      // Said however often the reason was said before: this loss is final.
      content::NoticeToUser("The session of \"%s\" could not be stored, so what was done in it since its last store "
                            "is lost: %s",
                            session.GetLoginName().c_str(), e.what());
    }
  }
}

}  // namespace server
