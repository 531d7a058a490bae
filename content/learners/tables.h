// Where the users and groups tables lie: base + ".users.csv" and base +
// ".groups.csv" (table_file.h names them; users.h, groups.h), the base being
// "all" in the data folder, else in the content folder (folder mode), else
// the package's entries; a change to both goes through base +
// ".tables-change" (tables_change.h). The data folder's files are the ones
// written.
#pragma once

#include <optional>
#include <string>

#include "content/learners/table_file.h"

namespace content {

class TGroupsList;
class TUsersList;
class TXORFileStream;

// A table file that could not be read whole when the content opened: the
// table holds what could be read, and no change is stored over the file.
struct TTableFault {
  std::string path;
  std::string reason;
};

// Loads one table: the data folder's file first (under any letter case),
// else the content folder's (without a package) or the package's entry. A
// table that cannot be read stays empty; one read only in part holds that
// part. Either gives the fault.
std::optional<TTableFault> LoadUsersTable(TUsersList& users, const std::string& data_folder,
                                          const std::string& content_folder, const TXORFileStream* package);
std::optional<TTableFault> LoadGroupsTable(TGroupsList& groups, const std::string& data_folder,
                                           const std::string& content_folder, const TXORFileStream* package);

}  // namespace content
