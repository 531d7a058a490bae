// The administrator's user requests.
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "content/learners/folder_owners.h"
#include "content/learners/former_users.h"
#include "content/text/debug_log.h"
#include "content/text/percent_codec.h"
#include "content/text/record_fields.h"
#include "platform/text/ascii.h"
#include "server/http/method_log.h"
#include "server/http/replies.h"
#include "server/services/admin_checks.h"
#include "server/services/admin_lists.h"
#include "server/services/admin_service.h"
#include "server/services/request_text.h"

namespace server {
namespace {

constexpr std::string_view kNewOne = "-1";
constexpr std::string_view kEmptyReply = "<movie />";

// "username" other than "-1" must be a number; anything else fails the
// request before anything changes (the dispatcher answers "Invalid request").
std::optional<int32_t> UserIndexOf(const std::string& text) {
  // The literal "-1" is matched as text before parsing, so it alone means a new user.
  if (text == kNewOne) return -1;
  const std::optional<int32_t> index = plat::ParseInt(text);
  // Logged so the failed request can be traced, since its reply is "Invalid request".
  if (!index) content::LogMessage("not a user index: %s", text.c_str());
  return index;
}

}  // namespace

bool TAdminService::AdminGetUser(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("AdminGetUser");
  if (!CheckAdminSession(channel, map)) return true;
  const content::TRequestMap decoded = DecodeOnceMore(map);
  const std::optional<int32_t> index = UserIndexOf(decoded.GetValue("username"));
  // False leaves the answer to the dispatcher; nothing has been sent yet.
  if (!index) return false;
  // An index outside the table answers as for a new user.
  const content::TUser* user = users_.GetUser(*index);
  // A null user gives empty names, every group available and none chosen: a blank new-user page.
  const std::string full_name = user ? user->GetFullName() : "";
  const std::string login_name = user ? user->GetLoginName() : "";
  ReturnXML(channel, "<movie Groups=\"" + content::PercentEncode(AvailableGroupsList(user, groups_)) +
                         "\" UserGroups=\"" + content::PercentEncode(UserGroupsList(user, groups_)) +
                         "\" UserFullName=\"" + content::PercentEncode(full_name) + "\" LoginName=\"" +
                         content::PercentEncode(login_name) + "\" />");
  return true;
}

bool TAdminService::AdminAddEditUser(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("AdminAddEditUser");
  if (!CheckAdminSession(channel, map)) return true;
  const content::TRequestMap decoded = DecodeOnceMore(map);
  const std::optional<int32_t> index = UserIndexOf(decoded.GetValue("username"));
  if (!index) return false;
  const TRequestText login_read = ReadRequestText(decoded, "loginname", "The login name");
  const TRequestText password_read = ReadRequestText(decoded, "password", "The password");
  const TRequestText full_name_read = ReadRequestText(decoded, "fullname", "The full name");
  // The reads are checked in the order login, full name, password, so the first refused field in
  // that order is the one answered.
  for (const TRequestText* read : {&login_read, &full_name_read, &password_read})
    if (RefusedText(channel, *read)) return true;
  const std::string& login_name = login_read.text;
  const std::string& password = password_read.text;
  const std::string& full_name = full_name_read.text;
  const bool is_new = *index == -1;
  // A refusal says why, so the page can tell the administrator what to change.
  std::optional<std::string> refusal;
  // An index that is neither -1 nor in the table is refused here. AdminGetUser, by contrast, shows
  // such an index as a new user.
  if (!is_new && users_.GetUser(*index) == nullptr) {
    refusal = "This user does not exist any more.";
  } else if (!content::CanStoreAsIs(password) || !content::CanStoreAsIs(full_name)) {
    refusal = "A password or full name cannot hold ';' or a line break.";
  } else {
    refusal = LoginNameRefusal(users_, *index, login_name);
  }
  if (Refused(channel, refusal)) return true;
  // A renamed learner's records go with them, in the same change as the table.
  const std::string old_login = is_new ? login_name : users_.GetUser(*index)->GetLoginName();
  const bool renamed = old_login != login_name;
  // Read before the change, while users_ still holds the old name at index.
  const bool sessions_follow = renamed && content::HasLoginNameAlone(users_, *index);
  std::unique_ptr<content::TLearnerFolderMove> move;
  // A refused move answers and stops before the table is touched. A move that was made is kept in
  // move.
  if (renamed && Refused(channel, content::MoveFolderForRename(data_folder_.path, users_, *index, login_name, move)))
    return true;
  if (is_new && Refused(channel, content::MoveFolderForNewUser(data_folder_.path, login_name, move))) return true;
  // A folder the user shares leaves its records behind: those read from it
  // are not the renamed user's.
  const bool leaves_records = renamed && !(move && move->Moved()) && !content::ShareOneFolder(old_login, login_name);
  const std::string group_indexes = decoded.GetValue("usergroups");
  const std::optional<std::string> failure = tables_.ChangeTablesWithFolder(
      [&](content::TUsersList& users, const content::TGroupsList& groups) {
        content::TUser& user = is_new ? *users.AddNew() : *users.GetUser(*index);
        user.SetLoginName(login_name);
        // An existing user keeps the password unless a new one is given.
        if (is_new || !password.empty()) user.SetPassword(password);
        user.SetFullName(full_name);
        // "usergroups" holds table indexes, turned into memberships against the groups the lambda
        // is handed.
        user.SetGroupsFromIndexes(group_indexes, groups);
      },
      std::move(move));
  if (Refused(channel, failure)) return true;
  // Sessions follow the new name only after the change is stored. A refused change leaves them
  // under the old name.
  if (sessions_follow) learners_.FollowRenamedLearner(old_login, login_name);
  // Reads users_ after the change. A renamed user is never new, so index still names the edited
  // user.
  if (leaves_records) users_.GetUser(*index)->GetSubjects().Clear();
  ReturnXML(channel, kEmptyReply);
  return true;
}

bool TAdminService::AdminDeleteUser(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("AdminDeleteUser");
  if (!CheckAdminSession(channel, map)) return true;
  const content::TRequestMap decoded = DecodeOnceMore(map);
  const std::optional<int32_t> index = UserIndexOf(decoded.GetValue("username"));
  if (!index) return false;
  // An index naming no user deletes nothing, and the lists are answered unchanged.
  if (const content::TUser* user = users_.GetUser(*index)) {
    // The learner's records go aside with them: a later learner of the name starts with nothing.
    const std::string login = user->GetLoginName();
    // Read before Delete, while the user is still in the table.
    const bool sessions_end = content::HasLoginNameAlone(users_, *index);
    std::unique_ptr<content::TLearnerFolderMove> move;
    // The folder is moved aside before the table changes. If the move is refused, the user stays.
    if (Refused(channel, content::MoveFolderForDelete(data_folder_.path, users_, *index, move))) return true;
    const std::optional<std::string> failure = tables_.ChangeTablesWithFolder(
        [&](content::TUsersList& users, content::TGroupsList&) { users.Delete(*index); }, std::move(move));
    if (Refused(channel, failure)) return true;
    // Sessions are dropped only once the deletion is stored, and only when HasLoginNameAlone held
    // beforehand.
    if (sessions_end) learners_.DropDeletedLearner(login);
  }
  // Answers with the group and user lists, with CurrentGroup taken from the decoded request.
  ReturnAdminGroups(channel, decoded);
  return true;
}

}  // namespace server
