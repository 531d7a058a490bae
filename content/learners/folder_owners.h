// Which learner a folder of learner records belongs to. The folder is named
// by the login name (MakeSafeName), and different login names can give one
// name ("anna" and "Anna", "Müller" and "Möller"): the folder is then the
// first such user's in table order, and the others may not log in until the
// table is mended, so that no learner reads or writes another's records.
// The folders stored before keep their names.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/learners/users.h"

namespace content {

// Why a user has no folder of their own.
struct TFolderFault {
  std::string login;
  // The earlier user's login name whose folder it is; "" when the folder's
  // name is longer than the disk takes.
  std::string owner;
};

// The folder name is longer than the disk takes.
bool IsFolderNameTooLong(std::string_view login);

// Why the user of this login name has no folder of their own; nullopt when
// the folder is theirs. Users of exactly the same login name share it.
std::optional<TFolderFault> FolderFaultOf(const TUsersList& users, std::string_view login);

// Every user of the table without a folder of their own, in table order.
std::vector<TFolderFault> FolderFaults(const TUsersList& users);

// No other user than the one at index has the same login name.
bool HasLoginNameAlone(const TUsersList& users, int index);

// The user at index alone has the folder: it is theirs, and no other user
// has the same login name. Their folder goes where they go.
bool HasFolderAlone(const TUsersList& users, int index);

// Two login names that give one folder name differ only in ASCII letter case
// and ASCII punctuation (no letter of another alphabet is involved).
bool DiffersOnlyInCaseOrPunctuation(std::string_view a, std::string_view b);

// The two login names give one folder name.
bool ShareOneFolder(std::string_view a, std::string_view b);

// Says on standard error which users of the table have no folder of their
// own below the data folder, and why.
void SayFolderFaults(const TUsersList& users, const std::string& data_folder);

// Why the user of this login name may not log in, in words for the learner:
// no folder of their own. Nullopt when the folder is theirs.
std::optional<std::string> LoginFolderRefusal(const TUsersList& users, std::string_view login);

}  // namespace content
