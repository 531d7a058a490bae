#include "content/learners/tables.h"

#include <utility>

#include "content/learners/groups.h"
#include "content/learners/table_file.h"
#include "content/learners/users.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"

namespace content {
namespace {

// The table file's path and text when folder holds it (under any letter
// case). Throws plat::FileError when it exists but cannot be read.
std::optional<std::pair<std::string, std::string>> ReadTableIn(const std::string& folder, const std::string& name) {
  if (folder.empty()) return std::nullopt;
  const std::optional<std::string> path = plat::FindCaseInsensitive(folder, name);
  if (!path) return std::nullopt;
  // A folder in its place is a table that cannot be read, never a missing one.
  std::optional<std::string> text = ReadTableFile(*path);
  if (!text) return std::nullopt;
  return std::pair(*path, std::move(*text));
}

template <typename Table>
std::optional<TTableFault> LoadTable(Table& table, std::string_view suffix, const std::string& data_folder,
                                     const std::string& content_folder, const TXORFileStream* package) {
  const std::string file_name = std::string(kTablesBase) + std::string(suffix);
  table.Clear();
  try {
    auto file = ReadTableIn(data_folder, file_name);
    // The content folder's file is the author's until the player writes its
    // own, also where the data folder is the content folder.
    TTableWriter writer = data_folder == content_folder ? TTableWriter::kAuthor : TTableWriter::kPlayer;
    if (!file && !package) {
      file = ReadTableIn(content_folder, file_name);
      writer = TTableWriter::kAuthor;
    }
    if (file) {
      table.LoadFromText(file->second);
      if (std::optional<std::string> fault = Table::TextFault(file->second, writer))
        return TTableFault{file->first, *fault};
    } else if (package) {
      table.LoadFromPackage(std::string(kTablesBase), *package);
    }
  } catch (const plat::FileError& e) {
    table.Clear();
    return TTableFault{e.path(), e.reason()};
  } catch (const std::exception& e) {
    table.Clear();
    return TTableFault{file_name, e.what()};
  }
  return std::nullopt;
}

}  // namespace

std::optional<TTableFault> LoadUsersTable(TUsersList& users, const std::string& data_folder,
                                          const std::string& content_folder, const TXORFileStream* package) {
  return LoadTable(users, kUsersTableSuffix, data_folder, content_folder, package);
}

std::optional<TTableFault> LoadGroupsTable(TGroupsList& groups, const std::string& data_folder,
                                           const std::string& content_folder, const TXORFileStream* package) {
  return LoadTable(groups, kGroupsTableSuffix, data_folder, content_folder, package);
}

}  // namespace content
