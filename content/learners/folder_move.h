// A learner's folder of records (learner_folder.h) moves along with a
// change of the users table: noted, moved, and put back unless the change
// was stored; a move that a killed player left unfinished is settled at the
// next start by the users table. A renamed learner's folder goes to the new
// name's; a deleted learner's goes aside (former_users.h).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "content/learners/users.h"

namespace content {

// What a folder moved aside for a user who is no longer in the users table
// is called (see SetAsideName, former_users.h).
inline constexpr std::string_view kFormerUser = "former-user";

// What standard error says when a former user's folder went aside to aside.
std::string FormerUserFolderText(const std::string& folder, const std::string& aside);

// Which users table the move belongs to: the one that holds the login name
// (kept_when_present), or the one without it.
struct TMoveOutcome {
  std::string login;
  bool kept_when_present = true;
};

class TLearnerFolderMove {
 public:
  // Renames from to to (both in one folder), never over anything at to,
  // after noting the move and its outcome in that folder (see
  // SettleLearnerFolderMove). A missing from moves nothing. Throws
  // plat::FileError, also while an earlier move's note is still there.
  TLearnerFolderMove(std::string from, std::string to, TMoveOutcome outcome);
  // Puts the folder back unless it was kept; a failure is said on standard error.
  ~TLearnerFolderMove();
  TLearnerFolderMove(const TLearnerFolderMove&) = delete;
  TLearnerFolderMove& operator=(const TLearnerFolderMove&) = delete;

  bool Moved() const { return moved_; }
  const std::string& From() const { return from_; }
  const std::string& To() const { return to_; }
  // The change it went with was stored: the folder stays where it went.
  void Keep();
  // Puts the folder back now: nullopt when it is back (or never moved),
  // else why it stays at To() (the note stays too, for the next start).
  std::optional<std::string> Undo();

 private:
  std::string from_;
  std::string to_;
  std::string note_;
  bool moved_ = false;
};

// A move noted in the sessions folder whose change a killed player left
// unfinished: when the users table (has_login) is not the one it belongs
// to, the folder goes back. Says on standard error what it did, and where
// the folder of a learner the stored change deleted went.
void SettleLearnerFolderMove(const std::string& sessions_folder,
                             const std::function<bool(const std::string& login)>& has_login);

// Renaming user index of users to login: their folder, when it is theirs
// alone, moves to the new name's (move is set). Why the rename is refused,
// in words, when the new name's folder exists already or the move failed.
std::optional<std::string> MoveFolderForRename(const std::string& data_folder, const TUsersList& users, int index,
                                               const std::string& login, std::unique_ptr<TLearnerFolderMove>& move);

// After the change of the users table that the move went with; failure is
// why the change was not stored (nullopt: stored). A stored change keeps
// the folder where it went (a former user's folder set aside is said on
// standard error); else it is moved back, and when it cannot be, the
// failure also says where it stays. The failure, so extended.
std::optional<std::string> FinishFolderMove(std::unique_ptr<TLearnerFolderMove> move,
                                            std::optional<std::string> failure);

}  // namespace content
