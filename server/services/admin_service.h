// The administrator: the one administrator session and its login, the
// password, the module list, and the edits of the users and groups tables.
// It owns the administrator session; the tables, the sessions list, the
// data folder, the quiz (which modules the content has) and the learners
// (whose sessions follow a renamed or deleted learner) are the quiz
// session's, which must outlive this.
//
// Handlers have the form  bool Handler(TNetStream* channel, TRequestMap& map);
// each replies exactly once (server/http/replies.h).
#pragma once

#include <string_view>

#include "content/learners/data_folder.h"
#include "content/learners/groups.h"
#include "content/learners/learner_tables.h"
#include "content/learners/users.h"
#include "content/text/request_map.h"
#include "server/http/net_stream.h"
#include "server/services/learners_service.h"
#include "server/services/quiz_service.h"
#include "server/sessions/admin_session.h"
#include "server/sessions/sessions_list.h"

namespace server {

class TAdminService {
 public:
  TAdminService(TSessionsList& sessions, content::TLearnerTables& tables, const content::TOpenDataFolder& data_folder,
                const TQuizService& quiz, TLearnersService& learners)
      : sessions_(sessions),
        tables_(tables),
        users_(tables.GetUsers()),
        groups_(tables.GetGroups()),
        data_folder_(data_folder),
        quiz_(quiz),
        learners_(learners) {}
  TAdminService(const TAdminService&) = delete;
  TAdminService& operator=(const TAdminService&) = delete;

  // Administrator requests. Groups and users are named by their index in
  // their table, from 0; "-1" names a new one. Changed tables are written to
  // the data folder at once; values that cannot stand in a table are refused
  // and the request answers as when nothing changes. A change whose table
  // cannot be written, or was not read whole, is not made: the answer is
  // <movie errortext="..." /> saying why. A learner renamed takes their
  // folder of records along, and one deleted has it moved aside, in the same
  // change as the table.
  //
  // True when session_id names the administrator session and it has not
  // lapsed (two hours after its login); a lapsed session is freed.
  bool IsAdminOK(std::string_view session_id);
  // How every administrator handler but the login begins: true when
  // "sessionid" passes IsAdminOK; otherwise answers kAdminNotLoggedIn and
  // gives false, and the handler returns true without doing anything else.
  bool CheckAdminSession(TNetStream* channel, const content::TRequestMap& map);
  bool AdminLogin(TNetStream* channel, content::TRequestMap& map);
  bool AdminChangePass(TNetStream* channel, content::TRequestMap& map);
  bool AdminModules(TNetStream* channel, content::TRequestMap& map);
  bool AdminGetGroups(TNetStream* channel, content::TRequestMap& map);
  bool AdminAddGroup(TNetStream* channel, content::TRequestMap& map);
  bool AdminChangeGroup(TNetStream* channel, content::TRequestMap& map);
  bool AdminDeleteGroup2(TNetStream* channel, content::TRequestMap& map);
  bool AdminAddEditGroup(TNetStream* channel, content::TRequestMap& map);
  bool AdminEditGroup(TNetStream* channel, content::TRequestMap& map);
  bool AdminGetUser(TNetStream* channel, content::TRequestMap& map);
  bool AdminAddEditUser(TNetStream* channel, content::TRequestMap& map);
  bool AdminDeleteUser(TNetStream* channel, content::TRequestMap& map);
  const TAdminSession& GetAdminSession() const { return admin_session_; }

 private:
  // The groups and users lists with "groupname" as the current group.
  void ReturnAdminGroups(TNetStream* channel, const content::TRequestMap& map);

  TSessionsList& sessions_;
  content::TLearnerTables& tables_;
  content::TUsersList& users_;
  content::TGroupsList& groups_;
  const content::TOpenDataFolder& data_folder_;
  const TQuizService& quiz_;
  TLearnersService& learners_;
  TAdminSession admin_session_;
};

}  // namespace server
