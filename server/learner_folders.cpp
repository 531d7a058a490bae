// Each learner's folder of records is that learner's alone: users without a
// folder of their own are said when the content opens and may not log in,
// and a learner's folder goes with the learner when the administrator renames
// or deletes them, in the same change as the users table (unless another
// user of the same login name still has it).
#include <memory>
#include <string>

#include "content/learners/folder_name.h"
#include "content/learners/folder_owners.h"
#include "content/text/user_notice.h"
#include "platform/files.h"
#include "server/quiz_session.h"
#include "server/road/data_folder.h"
#include "server/road/learner_folder.h"

namespace server {

void TQuizSession::CheckLearnerFolders() {
  // A table read in part cannot tell which change a move belongs to.
  if (!users_fault_ && !data_folder_.empty()) {
    SettleLearnerFolderMove(DataFilePath(data_folder_, "Sessions"), [&](const std::string& login) {
      for (int i = 0; i < users_.Count(); ++i)
        if (users_.GetUser(i)->GetLoginName() == login) return true;
      return false;
    });
  }
  for (const content::TFolderFault& fault : content::FolderFaults(users_)) {
    if (fault.owner.empty()) {
      content::NoticeToUser("In the users table, the login name \"%s\" is too long for a folder of learner records "
                            "(%zu bytes, at most %zu): it cannot log in until it is shortened.",
                            fault.login.c_str(), content::MakeSafeName(fault.login).size(), plat::MaxNameBytes());
      continue;
    }
    content::NoticeToUser("In the users table, the login names \"%s\" and \"%s\" give one folder of learner records "
                          "(%s/): \"%s\" cannot log in until one of them is renamed.",
                          fault.owner.c_str(), fault.login.c_str(),
                          LearnerFolderPath(data_folder_, fault.login).c_str(), fault.login.c_str());
  }
}

std::optional<std::string> TQuizSession::LoginFolderRefusal(const std::string& login) const {
  const std::optional<content::TFolderFault> fault = content::FolderFaultOf(users_, login);
  if (!fault) return std::nullopt;
  if (fault->owner.empty())
    return "This login name is too long to keep records for: ask the administrator to shorten it.";
  return "This login name gives the same folder of records as another learner's: ask the administrator to rename one "
         "of them.";
}

std::optional<std::string> TQuizSession::MoveFolderForRename(int index, const std::string& login,
                                                             std::unique_ptr<TLearnerFolderMove>& move) {
  const std::string& old_login = users_.GetUser(index)->GetLoginName();
  if (data_folder_.empty() || content::MakeSafeName(old_login) == content::MakeSafeName(login)) return std::nullopt;
  const std::string to = LearnerFolderPath(data_folder_, login);
  if (plat::PathExists(to)) {
    return "A folder of learner records for this login name exists already (" + to +
           "/): the user was not renamed. Choose another login name.";
  }
  if (!content::HasFolderAlone(users_, index)) return std::nullopt;
  const std::string from = LearnerFolderPath(data_folder_, old_login);
  try {
    move = std::make_unique<TLearnerFolderMove>(from, to, TMoveOutcome{login, true});
  } catch (const plat::FileError& e) {
    return "The learner's records could not be moved from " + from + "/ to " + to + "/ (" + e.reason() +
           "): the user was not renamed.";
  }
  return std::nullopt;
}

std::optional<std::string> TQuizSession::MoveFolderForDelete(int index, std::unique_ptr<TLearnerFolderMove>& move) {
  if (data_folder_.empty() || !content::HasFolderAlone(users_, index)) return std::nullopt;
  return SetFormerUserFolderAside(users_.GetUser(index)->GetLoginName(), false, move);
}

std::optional<std::string> TQuizSession::MoveFolderForNewUser(const std::string& login,
                                                              std::unique_ptr<TLearnerFolderMove>& move) {
  // No user of the table has that folder (see LoginNameRefusal): a former user left it.
  if (data_folder_.empty() || !plat::PathExists(LearnerFolderPath(data_folder_, login))) return std::nullopt;
  return SetFormerUserFolderAside(login, true, move);
}

std::optional<std::string> TQuizSession::SetFormerUserFolderAside(const std::string& login, bool adding,
                                                                  std::unique_ptr<TLearnerFolderMove>& move) {
  const std::string from = LearnerFolderPath(data_folder_, login);
  try {
    move = std::make_unique<TLearnerFolderMove>(from, SetAsideName(from, kFormerUser), TMoveOutcome{login, adding});
  } catch (const plat::FileError& e) {
    return "The learner's records in " + from + "/ could not be moved aside (" + e.reason() + "): the user was not " +
           (adding ? "added." : "deleted.");
  }
  return std::nullopt;
}

std::optional<std::string> TQuizSession::ChangeTablesWithFolder(const TTablesChange& change,
                                                                std::unique_ptr<TLearnerFolderMove> move) {
  std::optional<std::string> failure = ChangeTables(change);
  if (!move || !move->Moved()) return failure;
  if (!failure) {
    move->Keep();
    if (IsSetAsideName(plat::NamePart(move->To()), kFormerUser))
      content::NoticeToUser("%s", FormerUserFolderText(move->From(), move->To()).c_str());
    return std::nullopt;
  }
  if (const std::optional<std::string> stays = move->Undo()) {
    content::NoticeToUser("The learner's records could not be moved back from %s/ to %s/: %s.", move->To().c_str(),
                          move->From().c_str(), stays->c_str());
    *failure += " The learner's records stay in " + move->To() + "/: they could not be moved back (" + *stays + ").";
  }
  return failure;
}

void TQuizSession::FollowRenamedLearner(const std::string& from, const std::string& to) {
  TSessionsLock lock(sessions_);
  for (int i = 0; i < sessions_.Count(); ++i) {
    TQuizSessionParams& session = *sessions_.At(i);
    if (session.GetLoginName() == from) session.SetLoginName(to);
  }
}

void TQuizSession::DropDeletedLearner(const std::string& login) {
  TSessionsLock lock(sessions_);
  for (int i = 0; i < sessions_.Count();) {
    if (sessions_.At(i)->GetLoginName() == login) {
      sessions_.Delete(i);
    } else {
      ++i;
    }
  }
}

}  // namespace server
