// The administrator's group requests.
#include <optional>
#include <string>

#include "content/text/percent_codec.h"
#include "content/text/record_fields.h"
#include "content/text/text_lines.h"
#include "platform/text/ascii.h"
#include "server/http/method_log.h"
#include "server/http/replies.h"
#include "server/services/admin_checks.h"
#include "server/services/admin_lists.h"
#include "server/services/admin_service.h"
#include "server/services/request_text.h"

namespace server {
namespace {

constexpr std::string_view kUnstorableTitle = "A group title cannot hold ';' or a line break.";
constexpr std::string_view kTitleWhat = "The group title";
constexpr std::string_view kTakenTitle = "A group with this title already exists.";

// Why group `self` (-1: a new group) may not take the title: one that would
// add records or fields to the groups table, or one another group has.
std::optional<std::string_view> TitleRefusal(const content::TGroupsList& groups, int self, const std::string& title) {
  // Storability is checked before uniqueness, so a title with a line break gets that reason even
  // when it is also taken.
  if (!content::CanStoreAsIs(title)) return kUnstorableTitle;
  for (int g = 0; g < groups.Count(); ++g)
    if (g != self && groups.GetGroup(g)->GetTitle() == title) return kTakenTitle;
  return std::nullopt;
}

// Takes the group id out of every user's list.
void RemoveGroupFromUsers(content::TUsersList& users, int32_t id) {
  for (int u = 0; u < users.Count(); ++u) {
    content::TUser& user = *users.GetUser(u);
    // Every line of it: a table edited by hand may hold one twice.
    while (user.IsInGroup(id)) user.RemoveGroup(id);
  }
}

}  // namespace

void TAdminService::ReturnAdminGroups(TNetStream* channel, const content::TRequestMap& map) {
  // Each list is percent-encoded whole. CurrentGroup echoes groupname back unchanged so the page
  // can select it.
  ReturnXML(channel, "<movie Groups=\"" + content::PercentEncode(GroupsWithCountsList(groups_, users_)) +
                         "\" Users=\"" + content::PercentEncode(UsersWithGroupsList(users_, groups_)) +
                         "\" CurrentGroup=\"" + content::PercentEncode(map.GetValue("groupname")) + "\" />");
}

bool TAdminService::AdminGetGroups(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("AdminGetGroups");
  if (!CheckAdminSession(channel, map)) return true;
  ReturnAdminGroups(channel, map);
  return true;
}

bool TAdminService::AdminAddGroup(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("AdminAddGroup");
  if (!CheckAdminSession(channel, map)) return true;
  const TRequestText read = ReadRequestText(map, "groupname", kTitleWhat);
  if (RefusedText(channel, read)) return true;
  const std::string& title = read.text;
  // A title of "*" adds nothing. It only answers with "-1" as the current group.
  if (title == "*") {
    map.SetValue("groupname", "-1");
  } else {
    // Titles are checked against the live table before the change. ChangeTables gives back why a
    // change was not stored, and Refused answers that.
    if (Refused(channel, TitleRefusal(groups_, -1, title))) return true;
    const std::optional<std::string> failure =
        tables_.ChangeTables([&](content::TUsersList& users, content::TGroupsList& groups) {
          content::TGroup& group = *groups.AddGroup();
          group.SetTitle(title);
          // A new id may be one that users still name from an earlier group.
          RemoveGroupFromUsers(users, group.GetId());
        });
    if (Refused(channel, failure)) return true;
    // The new group is taken to be the last in groups_: with three groups before, it gets index 3
    // and becomes current.
    map.SetValue("groupname", std::to_string(groups_.Count() - 1));
  }
  ReturnAdminGroups(channel, map);
  return true;
}

bool TAdminService::AdminChangeGroup(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("AdminChangeGroup");
  if (!CheckAdminSession(channel, map)) return true;
  // A missing or non-numeric groupname becomes -1. Whenever GetGroup gives null, nothing is
  // renamed and only the lists are answered.
  const int index = plat::ParseIntOr(map.GetValue("groupname"), -1);
  content::TGroup* group = groups_.GetGroup(index);
  // No group chosen: nothing to rename, and nothing refused.
  if (group != nullptr) {
    const TRequestText read = ReadRequestText(map, "newgroupname", kTitleWhat);
    if (RefusedText(channel, read)) return true;
    const std::string& title = read.text;
    // Passing index leaves the group itself out of the comparison, so saving a group under its own
    // title is not refused as taken.
    if (Refused(channel, TitleRefusal(groups_, index, title))) return true;
    // The lambda looks the group up again by index in the list it is handed, instead of using the
    // pointer read before the change.
    const std::optional<std::string> failure = tables_.ChangeTables(
        [&](content::TUsersList&, content::TGroupsList& groups) { groups.GetGroup(index)->SetTitle(title); });
    if (Refused(channel, failure)) return true;
    // Keeps the renamed group selected in the reply.
    map.SetValue("groupname", std::to_string(index));
  }
  ReturnAdminGroups(channel, map);
  return true;
}

bool TAdminService::AdminDeleteGroup2(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("AdminDeleteGroup2");
  if (!CheckAdminSession(channel, map)) return true;
  // These pages encode values twice, so groupname is read from the decoded copy. The reply's
  // CurrentGroup comes from that copy too.
  const content::TRequestMap decoded = DecodeOnceMore(map);
  const int index = plat::ParseIntOr(decoded.GetValue("groupname"), -1);
  if (groups_.GetGroup(index) != nullptr) {
    // The users file loses the id too: the next new group may get it again.
    const std::optional<std::string> failure =
        tables_.ChangeTables([&](content::TUsersList& users, content::TGroupsList& groups) {
          // Memberships are removed first, while the group's id can still be read through index;
          // Delete would shift later indexes.
          RemoveGroupFromUsers(users, groups.GetGroup(index)->GetId());
          groups.Delete(index);
        });
    if (Refused(channel, failure)) return true;
  }
  // With no group at that index nothing changes, and the lists are answered as they are.
  ReturnAdminGroups(channel, decoded);
  return true;
}

bool TAdminService::AdminAddEditGroup(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("AdminAddEditGroup");
  if (!CheckAdminSession(channel, map)) return true;
  const content::TRequestMap decoded = DecodeOnceMore(map);
  const TRequestText read = ReadRequestText(decoded, "grouptitle", kTitleWhat);
  if (RefusedText(channel, read)) return true;
  const std::string& title = read.text;
  // Titles are not compared here: this request sets whatever title it is given.
  if (Refused(channel, content::CanStoreAsIs(title) ? std::nullopt : std::optional(kUnstorableTitle))) return true;
  // Any index that GetGroup maps to null, "-1" included, makes this request add a new group
  // instead of editing one.
  const int index = plat::ParseIntOr(decoded.GetValue("groupname"), -1);
  const content::TStringList members = content::SplitLines(decoded.GetValue("users"));
  const std::optional<std::string> failure =
      tables_.ChangeTables([&](content::TUsersList& users, content::TGroupsList& groups) {
        content::TGroup* group = groups.GetGroup(index);
        if (group == nullptr) group = groups.AddGroup();
        group->SetTitle(title);
        const int32_t id = group->GetId();
        // Every user loses the id first and then only the listed users get it back, so anyone left
        // off the list leaves the group.
        RemoveGroupFromUsers(users, id);
        // Each line of "users" is a user index. Lines that parse to no user are skipped.
        for (const std::string& line : members)
          if (content::TUser* user = users.GetUser(plat::ParseIntOr(line, -1))) user->AddGroup(id);
      });
  // Success answers an empty movie; on failure Refused has already answered.
  if (!Refused(channel, failure)) ReturnXML(channel, "<movie />");
  return true;
}

bool TAdminService::AdminEditGroup(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("AdminEditGroup");
  if (!CheckAdminSession(channel, map)) return true;
  const content::TRequestMap decoded = DecodeOnceMore(map);
  std::string name = decoded.GetValue("groupname");
  // "-1" and any index naming no group both give null. The page then shows "Unnamed", no members,
  // every user as available, and GroupName "-1".
  const content::TGroup* group = name == "-1" ? nullptr : groups_.GetGroup(plat::ParseIntOr(name, -1));
  std::string title = "Unnamed";
  if (group != nullptr) {
    title = group->GetTitle();
  } else {
    name = "-1";
  }
  ReturnXML(channel, "<movie  Users=\"" + content::PercentEncode(GroupMembersList(users_, group, true)) +
                         "\" UsersAvail=\"" + content::PercentEncode(GroupMembersList(users_, group, false)) +
                         "\" GroupName=\"" + content::PercentEncode(name) + "\" GroupTitle=\"" +
                         content::PercentEncode(title) + "\"/>");
  return true;
}

}  // namespace server
