/*
 * Builds the path of a learner's records folder and the notice text for a former user's folder. It
 * also moves one folder aside so that it goes back on destruction unless kept. moved_ is the only
 * state: the constructor sets it after a successful rename, and Keep, Undo and the destructor all
 * check or clear it.
 */
#include "server/road/learner_folder.h"

#include <utility>

#include "content/safe_name.h"
#include "content/user_notice.h"
#include "platform/files.h"
#include "server/road/data_folder.h"

namespace server {

std::string LearnerFolderPath(const std::string& data_folder, std::string_view login) {
  return DataFilePath(data_folder, "Sessions/" + content::MakeSafeName(login));
}

std::string FormerUserFolderText(const std::string& folder, const std::string& aside) {
  return "The session folder " + folder + "/ belongs to no user in the users table: it was moved aside to " + aside +
         "/.";
}

TLearnerFolderMove::TLearnerFolderMove(std::string from, std::string to) : from_(std::move(from)), to_(std::move(to)) {
  // A folder that is not there leaves moved_ false, so Keep, Undo and the destructor do nothing.
  if (!plat::PathExists(from_)) return;
  plat::MoveAside(from_, to_);
  moved_ = true;
}

TLearnerFolderMove::~TLearnerFolderMove() {
  if (const std::optional<std::string> failure = Undo()) {
    content::NoticeToUser("The learner's records could not be moved back from %s/ to %s/: %s.", to_.c_str(),
                          from_.c_str(), failure->c_str());
  }
}

std::optional<std::string> TLearnerFolderMove::Undo() {
  if (!moved_) return std::nullopt;
  // Cleared before trying, so a failed Undo is not tried again by the destructor, and its reason
  // is given only once.
  moved_ = false;
  try {
    plat::MoveAside(to_, from_);
  } catch (const plat::FileError& e) {
    return e.reason();
  }
  return std::nullopt;
}

}  // namespace server
