// Changing the tables that administrator requests edit, so that a change
// is stored or not made, and writing them back.
#include <string>

#include "content/learners/groups.h"
#include "content/learners/tables.h"
#include "content/learners/tables_change.h"
#include "content/learners/users.h"
#include "content/text/record_fields.h"
#include "content/text/user_notice.h"
#include "platform/files.h"
#include "server/quiz_session.h"

namespace server {
namespace {

// Both tables are "all.*.csv" in the data folder; the loader finds that
// name first, whatever other letter cases lie beside it.
std::string TablesBase(const std::string& data_folder) {
  const std::string base(content::kTablesBase);
  // Throwing FileError means that ChangeTables, which calls this inside its try, reports a missing
  // folder as a change that could not be stored.
  if (data_folder.empty()) throw plat::FileError(base, "no content is open");
  return data_folder + base;
}

}  // namespace

void TQuizSession::ReportTableFaults() const {
  // Each pair names a table and points at its load fault, so both tables are checked by one loop.
  for (const auto& [table, fault] : {std::pair{"users", &users_fault_}, {"groups", &groups_fault_}}) {
    if (!fault->has_value()) continue;
    content::NoticeToUser(
        "The %s table %s cannot be read whole (%s): it is used as far as it could be read, and no change to the "
        "learners or groups is stored until it is mended.",
        table, (*fault)->path.c_str(), (*fault)->reason.c_str());
  }
}

std::optional<std::string> TQuizSession::ChangeTables(const TTablesChange& change) {
  // Refuses the whole change before anything is copied or written while either table loaded only
  // in part.
  for (const auto& [table, fault] : {std::pair{"users", &users_fault_}, {"groups", &groups_fault_}}) {
    if (fault->has_value()) {
      return std::string("No change can be stored while the ") + table + " table cannot be read whole (" +
             (*fault)->reason + "). Mend " + (*fault)->path + ", then start the player again.";
    }
  }
  TTablesStore stored;
  try {
    content::TUsersList users;
    content::TGroupsList groups;
    // The change runs on copies rebuilt from the live tables' text. If it throws or the store
    // fails, users_ and groups_ stay as they were.
    users.LoadFromText(users_.SaveToText());
    groups.LoadFromText(groups_.SaveToText());
    // The change is applied twice, here to the copies and again to the live tables below, so it
    // must give the same result both times.
    change(users, groups);
    stored = StoreChangedTables(users, groups);
  } catch (const plat::FileError& e) {
    return "The change could not be stored: " + e.reason() + ".";
  } catch (const content::RecordFieldError& e) {
    // The requests refuse such values before they change anything.
    content::NoticeToUser("A table could not be stored, so the change was not made: %s", e.what());
    return std::string("The change could not be stored: ") + e.what() + ".";
  }
  // The live tables take the change only when the store succeeded, or when the change file was
  // kept for the next start to finish.
  if (!stored.failure || stored.kept) change(users_, groups_);
  return stored.failure;
}

TQuizSession::TTablesStore TQuizSession::StoreChangedTables(const content::TUsersList& users,
                                                          const content::TGroupsList& groups) {
  const std::string base = TablesBase(data_folder_);
  const content::TTablesTexts before{users_.SaveToText(), groups_.SaveToText()};
  const content::TTablesTexts after{users.SaveToText(), groups.SaveToText()};
  // Texts are compared rather than objects, so a change that leaves both texts unchanged writes
  // nothing.
  const bool users_changed = after.users != before.users;
  const bool groups_changed = after.groups != before.groups;
  if (!users_changed && !groups_changed) return {};
  // A direct single-file save is used only when exactly one table changed and no earlier change
  // file is pending. Any other case goes through the change-file write.
  if (!tables_change_left_ && users_changed != groups_changed) {
    // One table: one file replaced in one step.
    try {
      if (users_changed) users.SaveToFile(base);
      if (groups_changed) groups.SaveToFile(base);
    } catch (const plat::FileError& e) {
      SayNotStored("The " + std::string(users_changed ? "users" : "groups") +
                       " table could not be stored, so the change was not made",
                   e);
      // Rethrows so that ChangeTables returns its message and leaves the live tables unchanged.
      throw;
    }
    return {};
  }
  const content::TTablesWrite written = content::WriteTablesChange(base, before, after);
  // Records whether a change file remains, so later changes take the change-file path until it is
  // finished.
  tables_change_left_ = written.change_file_left;
  if (written.kind == content::TTablesWrite::Kind::kStored) return {};
  return SayTablesNotStored(written);
}

TQuizSession::TTablesStore TQuizSession::SayTablesNotStored(const content::TTablesWrite& written) const {
  const plat::FileError& e = *written.failure;
  // A kept change returns true in its second field, which makes ChangeTables apply the change in
  // memory as well.
  if (written.kind == content::TTablesWrite::Kind::kKept) {
    content::NoticeToUser("The tables could not be written whole (%s), but the change is kept in %s: the player "
                          "finishes writing it when it starts again.",
                          e.what(), written.change_file.c_str());
    return {"The change was kept but could not be written whole (" + e.reason() +
                "): the player finishes writing it when it starts again.",
            true};
  }
  // "change" names the change file; any other failed_file is a table name.
  const std::string file =
      written.failed_file == "change" ? "change file of the tables" : written.failed_file + " table";
  SayNotStored("The " + file + " could not be stored, so the change was not made", e);
  // Without a put-back failure, the users file is as it was before, so only the reason is
  // reported.
  if (!written.put_back_failure) return {"The change could not be stored: " + e.reason() + ".", false};
  content::NoticeToUser("The users table could not be put back as it was (%s): it holds the change until the "
                        "player starts again, which puts it back.",
                        written.put_back_failure->what());
  return {"The change could not be stored: " + e.reason() +
              ". The users table holds it until the player starts again, which puts it back.",
          false};
}

void TQuizSession::RemoveGroupFromUsers(content::TUsersList& users, int32_t id) {
  // Indexes by position up to Count, so each user in the list is visited once.
  for (int u = 0; u < users.Count(); ++u) {
    content::TUser& user = *users.GetUser(u);
    // Every line of it: a table edited by hand may hold one twice.
    while (user.IsInGroup(id)) user.RemoveGroup(id);
  }
}

}  // namespace server
