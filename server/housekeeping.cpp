// Data folder housekeeping when content opens: learner data of other content
// is moved aside for a fresh folder, session folders of users who no longer
// exist are moved aside, and what a save cut short left behind is removed.
// Learner data is never deleted.
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "content/learners/data_folder.h"
#include "content/learners/former_users.h"
#include "content/learners/learner_folder.h"
#include "content/learners/session_files.h"
#include "content/learners/table_file.h"
#include "content/package/content_paths.h"
#include "content/text/debug_log.h"
#include "content/text/file_helpers.h"
#include "content/text/user_notice.h"
#include "platform/files/files.h"
#include "platform/files/folder_listing.h"
#include "platform/files/folder_lock.h"
#include "platform/files/path_lookup.h"
#include "platform/files/removal.h"
#include "platform/text/ascii.h"
#include "server/http/method_log.h"
#include "server/quiz/admin_settings.h"
#include "server/quiz/time_stamp.h"
#include "server/quiz_session.h"

namespace server {
namespace {

constexpr char kTimeStampFile[] = "TimeStamp.txt";
// The package's identity beside its time stamp: a plain copy of the package
// changes the time, never the identity.
constexpr char kIdentityFile[] = "PackageIdentity.txt";
constexpr char kAdminFile[] = "admin.sysdata";
constexpr std::string_view kEarlierContent = "earlier-content";

// Whether inner is outer or lies below it; both are real paths.
bool IsSameOrBelow(const std::string& inner, const std::string& outer) {
  if (outer == "/" || inner == outer) return true;
  return inner.starts_with(outer) && inner[outer.size()] == '/';
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A stored stamp's text without what editors and damage add around it
// (blanks, line ends, NUL bytes); "" when the file is missing or unreadable,
// which counts as no stamp.
std::string ReadStampText(const std::string& path) {
  if (!plat::FileExists(path)) return "";
  std::string text;
  try {
    text = content::ReadFileToString(path);
  } catch (const plat::FileError& e) {
    content::LogMessage("cannot read the time stamp: %s", e.what());
    return "";
  }
  constexpr std::string_view kPadding(" \t\r\n\0", 5);
  const size_t first = text.find_first_not_of(kPadding);
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(kPadding) - first + 1);
}

}  // namespace

std::string TQuizSession::DataFolderName() const {
  return project_id_.empty() ? content::PackageOwnFolderName(open_content_.folder) : project_id_;
}

void TQuizSession::MoveEarlierLearnerData(const std::string& earlier) {
  if (earlier == data_folder_.path) return;
  std::vector<std::string> names = content::LearnerDataNames();
  names.push_back(kAdminFile);
  std::erase_if(names, [&earlier](const std::string& name) { return !plat::PathExists(earlier + name); });
  if (names.empty()) return;
  std::string left_why;
  plat::FolderLock earlier_lock;
  if (ReadStampText(earlier + kIdentityFile) != content_.GetPackage()->GetIdentity()) {
    left_why = std::string("nothing shows it is this package's: its ") + kIdentityFile + " names another or none";
  } else if (plat::PathExists(data_folder_.path + kIdentityFile)) {
    left_why = "the package's data folder " + data_folder_.path + " holds data of its own";
  } else if (earlier_lock.Acquire(earlier, 0) != plat::FolderLock::Outcome::kLocked) {
    left_why = "another player uses that folder";
  }
  if (left_why.empty()) {
    // The identity last: a move cut short is taken up again at the next start.
    names.insert(names.end(), {kTimeStampFile, kIdentityFile});
    try {
      plat::CreateFolders(data_folder_.path);
      for (const std::string& name : names)
        if (plat::PathExists(earlier + name)) plat::MoveAside(earlier + name, data_folder_.path + name);
      content::NoticeToUser("The learner data this package kept in %s, before each package had a folder of its own, "
                            "was moved to %s.",
                            earlier.c_str(), data_folder_.path.c_str());
      return;
    } catch (const plat::FileError& e) {
      left_why = "it could not be moved (" + e.reason() + ")";
    }
  }
  content::NoticeToUser("Learner data that may be this package's lies in %s, kept there before each package had a "
                        "folder of its own: it is left there, as %s.",
                        earlier.c_str(), left_why.c_str());
}

bool TQuizSession::MaySetDataFolderAside() const {
  // Only a package's own data folder goes aside, never the folder that keeps
  // every content's data.
  if (!content_.GetPackage() || data_folder_.path.empty()) return false;
  // A link of the folder's name moves aside alone: what it points at stays.
  if (plat::IsLink(WithoutTrailingSlash(data_folder_.path))) return true;
  const std::optional<std::string> data = plat::RealPath(data_folder_.path);
  if (!data) return false;
  if (plat::NamePart(*data) != DataFolderName()) return false;
  const std::optional<std::string> package = plat::RealPath(open_content_.folder);
  return !package || !IsSameOrBelow(*package, *data);
}

bool TQuizSession::SetDataFolderAside() {
  if (!MaySetDataFolderAside()) {
    content::LogMessage("the data folder %s is not the project's own: left as it is", data_folder_.path.c_str());
    return false;
  }
  const std::string folder = WithoutTrailingSlash(data_folder_.path);
  const std::string aside = content::SetAsideName(folder, kEarlierContent);
  try {
    if (data_lock_.IsLocked()) {
      data_lock_.SetAside(folder, aside);
    } else {
      plat::MoveAside(folder, aside);
    }
  } catch (const plat::FileError& e) {
    content::NoticeToUser("The learner data in %s belongs to other content but could not be moved aside (%s): it is "
                          "used as it is.",
                          data_folder_.path.c_str(), e.reason().c_str());
    return false;
  }
  content::NoticeToUser("The learner data in %s belongs to other content: it was moved aside to %s/, and this content "
                        "starts with a new data folder.",
                        data_folder_.path.c_str(), aside.c_str());
  return true;
}

void TQuizSession::CheckTimeStamp() {
  TMethodLog log("CheckTimeStamp");
  const content::TXORFileStream* package = content_.GetPackage();
  int64_t created = 0;
  if (!package || !package->GetFileTime(&created, nullptr, nullptr)) return;
  // No stamp (never written, emptied, zeroed) tells of no other content:
  // the learner data stays and is stamped.
  const std::string stored = ReadStampText(content::DataFilePath(data_folder_.path, kTimeStampFile));
  const bool other_content =
      !stored.empty() && stored != FormatTimeStamp(created) &&
      ReadStampText(content::DataFilePath(data_folder_.path, kIdentityFile)) != package->GetIdentity();
  // A folder that holds nothing but its stamps is not worth setting aside.
  bool holds_learner_data = false;
  try {
    for (const plat::FolderEntry& entry : plat::ListFolder(data_folder_.path))
      holds_learner_data |= !plat::SameText(entry.name, kTimeStampFile) && !plat::SameText(entry.name, kIdentityFile);
  } catch (const plat::FileError&) {
  }
  // Learner data that could not be moved keeps its stamp, so that the next
  // start tries again.
  if (other_content && holds_learner_data && !SetDataFolderAside()) return;
  WriteTimeStamp();
}

void TQuizSession::WriteTimeStamp() {
  TMethodLog log("WriteTimeStamp");
  // The flag is still the one of the content opened before: SetPath sets it
  // after this step.
  if (open_content_.skip_start_page) return;
  const content::TXORFileStream* package = content_.GetPackage();
  int64_t created = 0;
  if (!package || !package->GetFileTime(&created, nullptr, nullptr)) return;
  // The identity first: a stamp without it is taken for other content's,
  // an identity without a stamp is no stamp.
  const std::pair<const char*, std::string> files[] = {{kIdentityFile, package->GetIdentity()},
                                                       {kTimeStampFile, FormatTimeStamp(created)}};
  for (const auto& [name, text] : files) {
    const std::string path = content::DataFilePath(data_folder_.path, name);
    try {
      // What is there already costs no write, and none on a read-only medium.
      if (plat::FileExists(path) && content::ReadFileToString(path) == text) continue;
      content::WriteStringToFile(path, text);
    } catch (const plat::FileError& e) {
      // An unwritable data folder was said when the content opened.
      if (e.reason() != data_folder_.unwritable_reason)
        content::NoticeToUser("Cannot write the time stamp %s: %s.", path.c_str(), e.reason().c_str());
      return;
    }
  }
}

void TQuizSession::RemoveStaleSessionFolders() {
  TMethodLog log("RemoveStaleSessionFolders");
  // No users known (a missing table), or a table not read whole: nobody's
  // folder is known to be stale.
  const content::TUsersList& users = tables_.GetUsers();
  if (users.Count() == 0 || tables_.GetUsersFault() || data_folder_.path.empty()) return;
  content::SetFormerUsersFoldersAside(data_folder_.path, users);
}

void TQuizSession::TidyDataFolder() {
  if (data_folder_.path.empty()) return;
  int removed = plat::RemoveLeftoverTempFiles(data_folder_.path, plat::FollowLinks::kYes);
  const std::string sessions = content::SessionsFolderPath(data_folder_.path);
  removed += plat::RemoveLeftoverTempFiles(sessions, plat::FollowLinks::kNo);
  try {
    for (const plat::FolderEntry& entry : plat::ListFolder(sessions)) {
      if (entry.kind == plat::EntryKind::kFolder)
        removed += plat::RemoveLeftoverTempFiles(sessions + "/" + entry.name, plat::FollowLinks::kNo);
    }
  } catch (const plat::FileError&) {
    // No session folders.
  }
  // The state files of other content lie beside this one's: only its own leftovers go.
  const std::string state = open_content_.skip_start_page ? open_content_.state_file.Path() : "";
  if (!state.empty()) {
    const std::string state_name = plat::NamePart(state);
    for (const std::string& target : {state_name, state_name + std::string(content::kSessionNameSuffix)})
      removed += plat::RemoveLeftoverTempFiles(plat::FolderPart(state), plat::FollowLinks::kYes, target);
  }
  if (removed > 0) content::LogMessage("removed %d temporary files left by saves cut short", removed);
  const std::string users_file = std::string(content::kTablesBase) + std::string(content::kUsersTableSuffix);
  for (const std::string& name : {users_file, std::string(kAdminFile)}) {
    const std::string path = content::DataFilePath(data_folder_.path, name);
    if (plat::FileExists(path) && !plat::MakeFilePrivate(path))
      content::LogMessage("cannot make %s private", path.c_str());
  }
  if (const std::optional<std::string> fault = AdminPasswordFault(data_folder_.path))
    content::NoticeToUser("%s", fault->c_str());
}

}  // namespace server
