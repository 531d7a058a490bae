// A learner's folder goes with the learner when the administrator renames or
// deletes them, in the same change as the users table (the learner room,
// content/learners/, moves it); the learner's sessions follow too.
#include <string>

#include "server/services/learners_service.h"

namespace server {

void TLearnersService::FollowRenamedLearner(const std::string& from, const std::string& to) {
  TSessionsLock lock(sessions_);
  for (int i = 0; i < sessions_.Count(); ++i) {
    TQuizSessionParams& session = *sessions_.At(i);
    if (session.GetLoginName() == from) session.SetLoginName(to);
  }
}

void TLearnersService::DropDeletedLearner(const std::string& login) {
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
