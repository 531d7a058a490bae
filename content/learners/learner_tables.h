// The users and groups tables of the open content, held for the server: read
// when the content opens, and changed so that a change is stored or not made.
// Learners log in against them, the administrator edits them and the
// statistics read them; this holder is their one owner.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "content/learners/data_folder.h"
#include "content/learners/folder_move.h"
#include "content/learners/groups.h"
#include "content/learners/tables.h"
#include "content/learners/tables_change.h"
#include "content/learners/users.h"

namespace content {

class TXORFileStream;

class TLearnerTables {
 public:
  // The tables are read from, and written to, the data folder as it stands
  // when they are; it must outlive the tables.
  explicit TLearnerTables(const TOpenDataFolder& data_folder) : data_folder_(data_folder) {}
  TLearnerTables(const TLearnerTables&) = delete;
  TLearnerTables& operator=(const TLearnerTables&) = delete;

  TUsersList& GetUsers() { return users_; }
  const TUsersList& GetUsers() const { return users_; }
  TGroupsList& GetGroups() { return groups_; }
  const TGroupsList& GetGroups() const { return groups_; }
  // Set when the users table could not be read whole at opening.
  const std::optional<TTableFault>& GetUsersFault() const { return users_fault_; }

  // Replaces the tables: the data folder's files when they exist, else the
  // content folder's (folder mode) or the package's entries (see tables.h),
  // after finishing a change to both that a kill cut short. Says on standard
  // error what could not be read whole, then checks the learner folders
  // against the users table (CheckLearnerFolders).
  void LoadTables(const std::string& content_folder, const TXORFileStream* package);

  // A change to the users and groups tables, made on the tables it is given.
  // It must read nothing but them and the request: it runs twice.
  using TTablesChange = std::function<void(TUsersList& users, TGroupsList& groups)>;
  // Makes the change so that it is stored or not made: first on copies of
  // the tables, whose files are then written where the change altered them
  // (both as one change, see tables_change.h), and only then on the tables
  // themselves. Nullopt when it was stored; otherwise, in words for the
  // administrator, what the files now hold (and a line on standard error):
  // not made, or made and kept in the change file that the next start
  // finishes. While a table could not be read whole, every change is
  // refused.
  std::optional<std::string> ChangeTables(const TTablesChange& change);
  // ChangeTables with the folder moved for it: kept when the change was
  // stored (a folder set aside is said on standard error), else moved back,
  // and the answer says where it stays when it could not be.
  std::optional<std::string> ChangeTablesWithFolder(const TTablesChange& change,
                                                    std::unique_ptr<TLearnerFolderMove> move);

 private:
  // Says what finishing a change cut short found; one that cannot be
  // finished now gives the tables its pair all the same.
  void UseTablesChangeFinish(const TTablesFinish& finish);
  // Says on standard error which table could not be read whole at opening.
  void ReportTableFaults() const;
  // Each learner folder is one learner's alone (folder_owners.h): settles a
  // move of a learner's folder that a killed player left unfinished (see
  // SettleLearnerFolderMove), and says on standard error which users of the
  // table have no folder of their own.
  void CheckLearnerFolders();
  // What StoreChangedTables did: nullopt failure when stored; kept when
  // the tables themselves are to take the change all the same (its files
  // finish it at the next start).
  struct TTablesStore {
    std::optional<std::string> failure;
    bool kept = false;
  };
  // Writes the tables whose text differs from the held ones: one alone in
  // one step, both as one change. Throws plat::FileError when one table
  // alone could not be written (its file is then unchanged).
  TTablesStore StoreChangedTables(const TUsersList& users, const TGroupsList& groups);
  // Says why both tables' change was not stored, and what the files hold.
  TTablesStore SayTablesNotStored(const TTablesWrite& written) const;

  const TOpenDataFolder& data_folder_;
  TUsersList users_;
  TGroupsList groups_;
  // Set when the content opened: see TTableFault.
  std::optional<TTableFault> users_fault_;
  std::optional<TTableFault> groups_fault_;
  // A change file of both tables stays in the data folder (one that could
  // not be finished or undone): the next change writes both tables.
  bool tables_change_left_ = false;
};

}  // namespace content
