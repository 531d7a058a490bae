// The learners: their login and logout, the start page that offers to
// restore a previous session, and the learner sessions' store (the learner's
// last session in the data folder, the state file of skip-start-page
// content). It owns what the last login and the restore left; the sessions
// list, the users table, the data folder, the open content and its files
// are the quiz session's, which must outlive this.
//
// Handlers have the form  bool Handler(TNetStream* channel, TRequestMap& map);
// each replies exactly once (server/http/replies.h, or SendFile).
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "content/learners/data_folder.h"
#include "content/learners/users.h"
#include "content/text/request_map.h"
#include "server/http/net_stream.h"
#include "server/services/content_files.h"
#include "server/services/open_content.h"
#include "server/sessions/session_params.h"
#include "server/sessions/sessions_list.h"

namespace server {

class TLearnersService {
 public:
  TLearnersService(TSessionsList& sessions, const content::TUsersList& users,
                   const content::TOpenDataFolder& data_folder, const TOpenContent& open_content,
                   const TContentFiles& files)
      : sessions_(sessions), users_(users), data_folder_(data_folder), open_content_(open_content), files_(files) {}
  TLearnersService(const TLearnersService&) = delete;
  TLearnersService& operator=(const TLearnersService&) = delete;

  // "login": parameters "name", "email", "number", "username", "password".
  // Checks the credentials (skip-start-page mode takes anyone; a user without
  // a folder of records of their own is refused in words), stores and
  // replaces the learner's earlier session, fills the new one from the last
  // stored session or state file (from the earlier session itself when it
  // could not be stored), and answers
  // <movie error="0" sessionid="..." UserName="..." />.
  bool DoLogin(TNetStream* channel, content::TRequestMap& map);
  // "logout": clears the restore flag and answers with the content's start page.
  bool Logout(TNetStream* channel, content::TRequestMap& map);
  // "loadstartpagexml": startpage.xml, with the restore offer while a
  // previous session is being restored.
  bool LoadStartPageXml(TNetStream* channel, content::TRequestMap& map);

  // The name that the last skip-start-page login gave.
  const std::string& GetSkipStartPageLoginName() const { return skip_start_page_login_name_; }
  // The full name of the last learner who logged in, or the anonymous name
  // of a skip-start-page login.
  const std::string& GetUserNameText() const { return user_name_; }

  // The learner chose to restore the previous skip-start-page session: the
  // start-up code sets these before the content opens; "logout" clears the flag.
  bool GetRestoreFlag() const { return restore_flag_; }
  void SetRestoreFlag(bool restore) {
    restore_flag_ = restore;
    restore_served_ = false;
  }
  const std::string& GetRestoredUserName() const { return restored_user_name_; }
  void SetRestoredUserName(std::string name) { restored_user_name_ = std::move(name); }
  const std::string& GetStateFilePath() const { return state_file_path_; }
  void SetStateFilePath(std::string path) { state_file_path_ = std::move(path); }

  // Writes the session to path and its name to path + ".name" (both through
  // a temporary name, folders created). An empty path (content without a
  // project id) does nothing. Throws plat::FileError.
  void StoreSession(const std::string& path, const TQuizSessionParams& session);
  // Writes the session to the data folder's
  // "Sessions/<safe login name>/lastsession.session". Nothing before content
  // has opened. Throws plat::FileError.
  void StoreCurrentSession(const TQuizSessionParams& session);
  // Where the learner's last session is stored (see StoreCurrentSession).
  std::string StoredSessionPath(const std::string& login_name) const;
  // After a learner request changed or read the session: the state file in
  // skip-start-page mode, else the learner's last session. Says a failure on
  // standard error instead of raising it: why the session could not be
  // stored, or nullopt when it was.
  std::optional<std::string> StoreLearnerSession(TQuizSessionParams& session);
  // When the player ends: stores again each learner session whose last
  // store failed; what still cannot be stored is said on standard error.
  void StoreUnstoredSessions();

  // The sessions of a learner renamed or deleted follow: they take the new
  // name, or end.
  void FollowRenamedLearner(const std::string& from, const std::string& to);
  void DropDeletedLearner(const std::string& login);

 private:
  // Login steps, under the session list's lock.
  // Stores and ends the learner's earlier sessions; the stored form of one
  // that could not be stored (not in skip-start-page mode), nullopt when
  // every one was.
  std::optional<std::string> ReplaceEarlierSessions(const std::string& login_name);
  // Fills the new session from the restored state file when restoring, else
  // from unstored when given, else from the last stored session.
  void FillNewSession(TQuizSessionParams& session, const std::string& name, const std::string& email,
                      const std::string& number, const std::string& login_name,
                      const std::optional<std::string>& unstored, bool restoring);
  // What becomes of a stored session file that is damaged (besides the line
  // on standard error): the learner's own last session is moved aside, so
  // that the next store does not write over it.
  enum class TDamagedSession { kKeep, kSetAside };
  // Fills the session from the file; false when there is none or it cannot
  // be read (said on standard error), the session then as it was.
  bool LoadStoredSession(const std::string& path, TQuizSessionParams& session,
                         TDamagedSession damaged = TDamagedSession::kKeep);
  // Stores, and says a failure on standard error instead of raising it:
  // why the session could not be stored, or nullopt when it was.
  std::optional<std::string> TryStoreSession(const std::string& path, const TQuizSessionParams& session);

  TSessionsList& sessions_;
  const content::TUsersList& users_;
  const content::TOpenDataFolder& data_folder_;
  const TOpenContent& open_content_;
  const TContentFiles& files_;
  std::string skip_start_page_login_name_;
  std::string user_name_;
  bool restore_flag_ = false;
  // The restored session went to a login: every later login is its own.
  bool restore_served_ = false;
  std::string restored_user_name_;
  std::string state_file_path_;
};

}  // namespace server
