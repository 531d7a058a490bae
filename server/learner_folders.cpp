// Each learner's folder of records is that learner's alone (the learner room,
// content/learners/, decides which folder is whose and moves it): users
// without a folder of their own are said when the content opens, and a
// learner's folder goes with the learner when the administrator renames or
// deletes them, in the same change as the users table; the learner's
// sessions follow too.
#include <memory>
#include <string>
#include <utility>

#include "content/learners/folder_move.h"
#include "content/learners/folder_owners.h"
#include "content/learners/learner_folder.h"
#include "server/quiz_session.h"

namespace server {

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
