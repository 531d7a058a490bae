#include "content/learners/former_users.h"

#include <unordered_set>
#include <vector>

#include "content/learners/data_folder.h"
#include "content/learners/folder_name.h"
#include "content/learners/folder_owners.h"
#include "content/learners/learner_folder.h"
#include "content/text/user_notice.h"
#include "platform/files/files.h"
#include "platform/files/folder_listing.h"
#include "platform/files/path_lookup.h"
#include "platform/files/removal.h"
#include "platform/text/ascii.h"

namespace content {
namespace {

// The names of the users' folders: every login name folded, and every safe
// form, gathered once so that a sweep is not users times folders.
class TUserFolderNames {
 public:
  explicit TUserFolderNames(const TUsersList& users) {
    for (int i = 0; i < users.Count(); ++i) {
      const std::string& login = users.GetUser(i)->GetLoginName();
      folded_.insert(plat::AsciiLowerCase(login));
      safe_.insert(MakeSafeName(login));
    }
  }

  bool IsFolderOfSomeUser(const std::string& folder_name) const {
    return folded_.contains(plat::AsciiLowerCase(folder_name)) || safe_.contains(folder_name);
  }

 private:
  std::unordered_set<std::string> folded_;
  std::unordered_set<std::string> safe_;
};

// The session folders below sessions that name no user; folders moved aside
// before and links are left alone. Empty when the folder cannot be read.
std::vector<std::string> StaleSessionFolders(const std::string& sessions, const TUserFolderNames& users) {
  std::vector<std::string> stale;
  try {
    for (const plat::FolderEntry& entry : plat::ListFolder(sessions)) {
      if (entry.kind == plat::EntryKind::kFolder && !users.IsFolderOfSomeUser(entry.name) &&
          !IsSetAsideName(entry.name, kFormerUser))
        stale.push_back(entry.name);
    }
  } catch (const plat::FileError&) {
    // No session folders.
  }
  return stale;
}

// The login name's folder moved aside as a former user's (move is set),
// for adding a user of that name or deleting the one; why that is refused
// when it cannot be.
std::optional<std::string> SetFormerUserFolderAside(const std::string& data_folder, const std::string& login,
                                                    bool adding, std::unique_ptr<TLearnerFolderMove>& move) {
  const std::string from = LearnerFolderPath(data_folder, login);
  try {
    move = std::make_unique<TLearnerFolderMove>(from, SetAsideName(from, kFormerUser), TMoveOutcome{login, adding});
  } catch (const plat::FileError& e) {
    return "The learner's records in " + from + "/ could not be moved aside (" + e.reason() + "): the user was not " +
           (adding ? "added." : "deleted.");
  }
  return std::nullopt;
}

}  // namespace

void SetFormerUsersFoldersAside(const std::string& data_folder, const TUsersList& users) {
  const std::string sessions = SessionsFolderPath(data_folder);
  if (plat::IsLink(sessions)) return;
  for (const std::string& name : StaleSessionFolders(sessions, TUserFolderNames(users))) {
    const std::string folder = sessions + "/" + name;
    const std::string aside = SetAsideName(folder, kFormerUser);
    try {
      plat::MoveAside(folder, aside);
      NoticeToUser("%s", FormerUserFolderText(folder, aside).c_str());
    } catch (const plat::FileError& e) {
      NoticeToUser("The session folder %s/ belongs to no user in the users table but could not be moved aside (%s).",
                   folder.c_str(), e.reason().c_str());
    }
  }
}

std::optional<std::string> MoveFolderForDelete(const std::string& data_folder, const TUsersList& users, int index,
                                               std::unique_ptr<TLearnerFolderMove>& move) {
  if (data_folder.empty() || !HasFolderAlone(users, index)) return std::nullopt;
  return SetFormerUserFolderAside(data_folder, users.GetUser(index)->GetLoginName(), false, move);
}

std::optional<std::string> MoveFolderForNewUser(const std::string& data_folder, const std::string& login,
                                                std::unique_ptr<TLearnerFolderMove>& move) {
  // No user of the table has that folder (see LoginNameRefusal): a former user left it.
  if (data_folder.empty() || !plat::PathExists(LearnerFolderPath(data_folder, login))) return std::nullopt;
  return SetFormerUserFolderAside(data_folder, login, true, move);
}

}  // namespace content
