/*
 * Keeps the users and groups tables of the open content and makes each change either stored or not
 * made. LoadTables first finishes a cut-short change to both tables, then reads them. If that
 * change could not be finished, it takes the pair held in its change file instead, then reports
 * faults and checks learner folders. ChangeTables applies a change to copies rebuilt from the held
 * tables' text, StoreChangedTables writes only what differs, and only then is the change replayed
 * on the held tables. tables_change_left_ carries from loading to storing, so that a leftover
 * change file forces both tables to be written together.
 */
#include "content/learners/learner_tables.h"

#include <string>
#include <utility>

#include "content/learners/folder_owners.h"
#include "content/learners/learner_folder.h"
#include "content/learners/table_file.h"
#include "content/text/debug_log.h"
#include "content/text/record_fields.h"
#include "content/text/user_notice.h"
#include "platform/files/files.h"

namespace content {
namespace {

// Both tables are "all.*.csv" in the data folder; the loader finds that
// name first, whatever other letter cases lie beside it.
std::string TablesBase(const std::string& data_folder) {
  const std::string base(kTablesBase);
  // ChangeTables catches this as a plat::FileError and returns it as a refusal.
  if (data_folder.empty()) throw plat::FileError(base, "no content is open");
  return data_folder + base;
}

}  // namespace

void TLearnerTables::LoadTables(const std::string& content_folder, const TXORFileStream* package) {
  const std::string& data_folder = data_folder_.path;
  // A change to both tables that was cut short is finished before either is read.
  const TTablesFinish finish = FinishTablesChange(data_folder + std::string(kTablesBase));
  // While this flag is set, StoreChangedTables writes even a one-table change through the
  // two-table path.
  tables_change_left_ = finish.kind == TTablesFinish::Kind::kNotFinished;
  users_fault_ = LoadUsersTable(users_, data_folder, content_folder, package);
  groups_fault_ = LoadGroupsTable(groups_, data_folder, content_folder, package);
  // This runs after loading because it may replace what was just read.
  UseTablesChangeFinish(finish);
  ReportTableFaults();
  // This comes last so that folders are checked against the final users table.
  CheckLearnerFolders();
}

void TLearnerTables::UseTablesChangeFinish(const TTablesFinish& finish) {
  using Kind = TTablesFinish::Kind;
  if (finish.kind == Kind::kFinished) LogMessage("finished the change of %s", finish.path.c_str());
  if (finish.kind == Kind::kUnreadable) {
    NoticeToUser("The change file of the tables %s cannot be read (%s): it is left as it is, and the tables "
                 "are read as they stand.",
                 finish.path.c_str(), finish.reason.c_str());
  }
  if (finish.kind != Kind::kNotFinished) return;
  // The tables are the pair the change file holds, whatever their files hold now.
  users_.LoadFromText(finish.texts.users);
  groups_.LoadFromText(finish.texts.groups);
  // The tables now come from the change file's text, so faults recorded while reading their files
  // no longer apply.
  users_fault_.reset();
  groups_fault_.reset();
  // The notice is skipped only when the change failed for exactly the reason stored as the data
  // folder's unwritable reason.
  if (!data_folder_.unwritable_reason.empty() && finish.reason == data_folder_.unwritable_reason) return;
  NoticeToUser("A change to the users and groups tables was cut short and cannot be finished now (%s): the "
               "tables are used as it left them, and it is finished at the next start.",
               finish.reason.c_str());
}

void TLearnerTables::CheckLearnerFolders() {
  // A table read in part cannot tell which change a move belongs to.
  if (!users_fault_ && !data_folder_.path.empty()) {
    // The callback matches login names exactly, with letter case counting.
    SettleLearnerFolderMove(SessionsFolderPath(data_folder_.path), [&](const std::string& login) {
      for (int i = 0; i < users_.Count(); ++i)
        if (users_.GetUser(i)->GetLoginName() == login) return true;
      return false;
    });
  }
  // This runs even when the users table was read in part.
  SayFolderFaults(users_, data_folder_.path);
}

void TLearnerTables::ReportTableFaults() const {
  // Each pair holds a table's name and a pointer to its fault member, so one loop covers both
  // tables.
  for (const auto& [table, fault] : {std::pair{"users", &users_fault_}, {"groups", &groups_fault_}}) {
    if (!fault->has_value()) continue;
    NoticeToUser(
        "The %s table %s cannot be read whole (%s): it is used as far as it could be read, and no change to the "
        "learners or groups is stored until it is mended.",
        table, (*fault)->path.c_str(), (*fault)->reason.c_str());
  }
}

std::optional<std::string> TLearnerTables::ChangeTables(const TTablesChange& change) {
  for (const auto& [table, fault] : {std::pair{"users", &users_fault_}, {"groups", &groups_fault_}}) {
    if (fault->has_value()) {
      return std::string("No change can be stored while the ") + table + " table cannot be read whole (" +
             (*fault)->reason + "). Mend " + (*fault)->path + ", then start the player again.";
    }
  }
  TTablesStore stored;
  try {
    TUsersList users;
    TGroupsList groups;
    // Copies are built by saving the held tables to text and reading them back. A title that
    // cannot be stored throws RecordFieldError here, before anything changes.
    users.LoadFromText(users_.SaveToText());
    groups.LoadFromText(groups_.SaveToText());
    // The change first runs on the copies, and the held tables stay untouched until the store
    // succeeds.
    change(users, groups);
    stored = StoreChangedTables(users, groups);
  } catch (const plat::FileError& e) {
    return "The change could not be stored: " + e.reason() + ".";
  } catch (const RecordFieldError& e) {
    // The requests refuse such values before they change anything.
    NoticeToUser("A table could not be stored, so the change was not made: %s", e.what());
    return std::string("The change could not be stored: ") + e.what() + ".";
  }
  // A store that wrote nothing because nothing differed also returns no failure, so the change
  // still runs on the held tables.
  if (!stored.failure || stored.kept) change(users_, groups_);
  return stored.failure;
}

std::optional<std::string> TLearnerTables::ChangeTablesWithFolder(const TTablesChange& change,
                                                                  std::unique_ptr<TLearnerFolderMove> move) {
  // ChangeTables runs first, and its answer then decides whether the move is kept or undone.
  return FinishFolderMove(std::move(move), ChangeTables(change));
}

TLearnerTables::TTablesStore TLearnerTables::StoreChangedTables(const TUsersList& users, const TGroupsList& groups) {
  const std::string base = TablesBase(data_folder_.path);
  const TTablesTexts before{users_.SaveToText(), groups_.SaveToText()};
  const TTablesTexts after{users.SaveToText(), groups.SaveToText()};
  const bool users_changed = after.users != before.users;
  const bool groups_changed = after.groups != before.groups;
  // If neither table's text changed, nothing is written and the change counts as stored.
  if (!users_changed && !groups_changed) return {};
  // For example, a change to users only, with no change file left over, rewrites just the users
  // file. Changes to both tables, or a leftover change file, go through WriteTablesChange.
  if (!tables_change_left_ && users_changed != groups_changed) {
    // One table: one file replaced in one step.
    try {
      if (users_changed) users.SaveToFile(base);
      if (groups_changed) groups.SaveToFile(base);
    } catch (const plat::FileError& e) {
      data_folder_.SayNotStored("The " + std::string(users_changed ? "users" : "groups") +
                                    " table could not be stored, so the change was not made",
                                e);
      // Rethrowing lets ChangeTables return the refusal without touching the held tables.
      throw;
    }
    return {};
  }
  const TTablesWrite written = WriteTablesChange(base, before, after);
  // The flag follows the write, so a change file it leaves behind forces the next change through
  // both tables.
  tables_change_left_ = written.change_file_left;
  if (written.kind == TTablesWrite::Kind::kStored) return {};
  return SayTablesNotStored(written);
}

TLearnerTables::TTablesStore TLearnerTables::SayTablesNotStored(const TTablesWrite& written) const {
  const plat::FileError& e = *written.failure;
  // With kKept the held tables take the change anyway, since the change file finishes it at the
  // next start.
  if (written.kind == TTablesWrite::Kind::kKept) {
    NoticeToUser("The tables could not be written whole (%s), but the change is kept in %s: the player "
                 "finishes writing it when it starts again.",
                 e.what(), written.change_file.c_str());
    return {"The change was kept but could not be written whole (" + e.reason() +
                "): the player finishes writing it when it starts again.",
            true};
  }
  const std::string file =
      written.failed_file == "change" ? "change file of the tables" : written.failed_file + " table";
  data_folder_.SayNotStored("The " + file + " could not be stored, so the change was not made", e);
  // Without a put-back failure the files are as they were before the change.
  if (!written.put_back_failure) return {"The change could not be stored: " + e.reason() + ".", false};
  NoticeToUser("The users table could not be put back as it was (%s): it holds the change until the "
               "player starts again, which puts it back.",
               written.put_back_failure->what());
  return {"The change could not be stored: " + e.reason() +
              ". The users table holds it until the player starts again, which puts it back.",
          false};
}

}  // namespace content
