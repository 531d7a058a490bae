/*
 * Moves a learner's records folder in step with a change of the users table, using a note file in
 * the sessions folder as its journal. The constructor writes the note, with the outcome, login and
 * both names, before it renames the folder. Keep or Undo then removes the note, and the destructor
 * undoes any move not kept. At the next start SettleLearnerFolderMove reads a leftover note and
 * moves the folder back when the stored table does not match the outcome. MoveFolderForRename
 * starts a rename's move before the table is stored; FinishFolderMove keeps or undoes it
 * afterwards.
 */
#include "content/learners/folder_move.h"

#include <utility>
#include <vector>

#include "content/learners/data_folder.h"
#include "content/learners/folder_owners.h"
#include "content/learners/learner_folder.h"
#include "content/text/text_lines.h"
#include "content/text/user_notice.h"
#include "platform/files/files.h"
#include "platform/files/removal.h"

namespace content {
namespace {

// Beside the learners' folders: what is being moved, where to, and which
// users table keeps it there.
constexpr char kMoveNote[] = "folder-move.pending";
constexpr char kPresent[] = "kept-with";
constexpr char kAbsent[] = "kept-without";

// A name of an entry of the folder itself, nowhere else.
bool IsPlainName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

// The note goes in from_'s parent folder, which is where SettleLearnerFolderMove looks for it.
TLearnerFolderMove::TLearnerFolderMove(std::string from, std::string to, TMoveOutcome outcome)
    : from_(std::move(from)), to_(std::move(to)), note_(plat::FolderPart(from_) + kMoveNote) {
  // moved_ stays false, so the destructor, Keep and Undo do nothing.
  if (!plat::PathExists(from_)) return;
  // One note at a time: an earlier one is the only record of where a folder went.
  if (plat::PathExists(note_))
    throw plat::FileError(note_, "an earlier move is not settled yet: start the player again first");
  // The note is written before the rename, so a player killed between the two leaves a note.
  // Settling then finds no folder at to and only removes the note.
  plat::WriteFileAtomic(note_, std::string(outcome.kept_when_present ? kPresent : kAbsent) + "\n" + outcome.login +
                                   "\n" + plat::NamePart(from_) + "\n" + plat::NamePart(to_) + "\n");
  try {
    plat::MoveAside(from_, to_);
  } catch (const plat::FileError&) {
    // The rename failed, so there is no move to record.
    plat::RemoveFile(note_);
    throw;
  }
  moved_ = true;
}

TLearnerFolderMove::~TLearnerFolderMove() {
  if (const std::optional<std::string> failure = Undo()) {
    NoticeToUser("The learner's records could not be moved back from %s/ to %s/: %s.", to_.c_str(), from_.c_str(),
                 failure->c_str());
  }
}

void TLearnerFolderMove::Keep() {
  if (!moved_) return;
  // Clearing moved_ first stops the destructor from undoing the move.
  moved_ = false;
  // A note left behind is settled the same way at the next start.
  plat::RemoveFile(note_);
}

std::optional<std::string> TLearnerFolderMove::Undo() {
  if (!moved_) return std::nullopt;
  // moved_ is cleared even when the move back fails, so the destructor neither retries nor reports
  // twice; the note stays for the next start.
  moved_ = false;
  try {
    plat::MoveAside(to_, from_);
  } catch (const plat::FileError& e) {
    return e.reason();
  }
  plat::RemoveFile(note_);
  return std::nullopt;
}

void SettleLearnerFolderMove(const std::string& sessions_folder,
                             const std::function<bool(const std::string& login)>& has_login) {
  const std::string note = plat::WithTrailingSlash(sessions_folder) + kMoveNote;
  if (!plat::FileExists(note)) return;
  std::vector<std::string> lines;
  try {
    lines = SplitLines(plat::ReadWholeFile(note));
  } catch (const plat::FileError& e) {
    NoticeToUser("The note of a learner's folder moved %s cannot be read: %s.", note.c_str(), e.what());
    return;
  }
  // Both names must be plain entry names, so both paths are built as entries of the note's own
  // folder.
  const bool known = lines.size() == 4 && (lines[0] == kPresent || lines[0] == kAbsent) && IsPlainName(lines[2]) &&
                     IsPlainName(lines[3]);
  if (!known) NoticeToUser("The note %s of a learner's folder moved is damaged: it was removed.", note.c_str());
  const std::string from = known ? plat::FolderPart(note) + lines[2] : "";
  const std::string to = known ? plat::FolderPart(note) + lines[3] : "";
  // The change counts as stored when the current table agrees with the note. With "kept-with" and
  // login "ann", has_login("ann") true means stored; false means the folder goes back.
  const bool stored = known && has_login(lines[1]) == (lines[0] == kPresent);
  // The change was stored, but the player ended before it could say so.
  if (stored && IsSetAsideName(lines[3], kFormerUser) && plat::PathExists(to))
    NoticeToUser("%s", FormerUserFolderText(from, to).c_str());
  if (known && !stored) {
    try {
      // With no folder at to, the player ended before the rename, so only the note goes.
      if (plat::PathExists(to)) {
        plat::MoveAside(to, from);
        NoticeToUser("A change of the users table was cut short: the learner's records were moved back from "
                     "%s/ to %s/.",
                     to.c_str(), from.c_str());
      }
    } catch (const plat::FileError& e) {
      NoticeToUser("A change of the users table was cut short, but the learner's records could not be moved "
                   "back from %s/ to %s/: %s.",
                   to.c_str(), from.c_str(), e.reason().c_str());
      // Returning here keeps the note, so the next start tries again.
      return;
    }
  }
  // A damaged note is removed as well, after being reported.
  plat::RemoveFile(note);
}

std::string FormerUserFolderText(const std::string& folder, const std::string& aside) {
  return "The session folder " + folder + "/ belongs to no user in the users table: it was moved aside to " + aside +
         "/.";
}

std::optional<std::string> MoveFolderForRename(const std::string& data_folder, const TUsersList& users, int index,
                                               const std::string& login, std::unique_ptr<TLearnerFolderMove>& move) {
  const std::string& old_login = users.GetUser(index)->GetLoginName();
  // A missing data folder, or a new name with the same folder name (such as "Ann" to "ann"), moves
  // nothing.
  if (data_folder.empty() || ShareOneFolder(old_login, login)) return std::nullopt;
  const std::string to = LearnerFolderPath(data_folder, login);
  // An existing target refuses the rename even when the folder is shared and would not move.
  if (plat::PathExists(to)) {
    return "A folder of learner records for this login name exists already (" + to +
           "/): the user was not renamed. Choose another login name.";
  }
  // A shared login or a folder clash means the folder is not this user's alone, so it stays where
  // it is.
  if (!HasFolderAlone(users, index)) return std::nullopt;
  const std::string from = LearnerFolderPath(data_folder, old_login);
  try {
    // kept_when_present is true: the table that holds the new login is the one that keeps the
    // move.
    move = std::make_unique<TLearnerFolderMove>(from, to, TMoveOutcome{login, true});
  } catch (const plat::FileError& e) {
    return "The learner's records could not be moved from " + from + "/ to " + to + "/ (" + e.reason() +
           "): the user was not renamed.";
  }
  return std::nullopt;
}

std::optional<std::string> FinishFolderMove(std::unique_ptr<TLearnerFolderMove> move,
                                            std::optional<std::string> failure) {
  // Nothing was moved, so the failure passes through unchanged.
  if (!move || !move->Moved()) return failure;
  if (!failure) {
    move->Keep();
    if (IsSetAsideName(plat::NamePart(move->To()), kFormerUser))
      NoticeToUser("%s", FormerUserFolderText(move->From(), move->To()).c_str());
    return std::nullopt;
  }
  // A failed move back is both reported on standard error and added to the failure text.
  if (const std::optional<std::string> stays = move->Undo()) {
    NoticeToUser("The learner's records could not be moved back from %s/ to %s/: %s.", move->To().c_str(),
                 move->From().c_str(), stays->c_str());
    *failure += " The learner's records stay in " + move->To() + "/: they could not be moved back (" + *stays + ").";
  }
  return failure;
}

}  // namespace content
