// A former user's folder: the learner folder of a login name that is no
// longer in the users table goes aside within "Sessions" as
// "NAME.former-user.YYYY-MM-DD_HH-MM-SS" (see SetAsideName), so that a new
// learner of that name starts with nothing. Packed content does it for every
// such folder when it opens; the administration when it deletes a learner,
// or adds one whose name's folder a former learner left, in the same change
// as the users table (folder_move.h).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "content/learners/folder_move.h"
#include "content/learners/users.h"

namespace content {

// Moves aside every folder of the data folder's "Sessions" that is no
// user's of the table; folders moved aside before and links are left alone.
// Says each on standard error, and each that could not be moved.
void SetFormerUsersFoldersAside(const std::string& data_folder, const TUsersList& users);

// Deleting user index: their folder, when it is theirs alone, is moved
// aside as a former user's (move is set); why the delete is refused when
// it cannot be.
std::optional<std::string> MoveFolderForDelete(const std::string& data_folder, const TUsersList& users, int index,
                                               std::unique_ptr<TLearnerFolderMove>& move);
// Adding a user of this login name: a folder a former user left under it
// is moved aside the same way, so that the new learner starts with nothing.
std::optional<std::string> MoveFolderForNewUser(const std::string& data_folder, const std::string& login,
                                                std::unique_ptr<TLearnerFolderMove>& move);

}  // namespace content
