// A learner's folder of records ("Sessions/<safe login name>" in the data
// folder), and its move along with a change of the users table: moved first,
// and put back unless the change was stored.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace server {

// What a folder moved aside for a user who is no longer in the users table
// is called (see SetAsideName).
inline constexpr std::string_view kFormerUser = "former-user";

// data folder + "Sessions/" + the login name's safe name, each component
// that exists as it stands on disk (see DataFilePath); no trailing '/'.
std::string LearnerFolderPath(const std::string& data_folder, std::string_view login);

// What standard error says when a former user's folder went aside to aside.
std::string FormerUserFolderText(const std::string& folder, const std::string& aside);

class TLearnerFolderMove {
 public:
  // Renames from to to, never over anything at to. A missing from moves
  // nothing. Throws plat::FileError.
  TLearnerFolderMove(std::string from, std::string to);
  // Puts the folder back unless it was kept; a failure is said on standard error.
  ~TLearnerFolderMove();
  TLearnerFolderMove(const TLearnerFolderMove&) = delete;
  TLearnerFolderMove& operator=(const TLearnerFolderMove&) = delete;

  bool Moved() const { return moved_; }
  const std::string& From() const { return from_; }
  const std::string& To() const { return to_; }
  // The change it went with was stored: the folder stays where it went.
  void Keep() { moved_ = false; }
  // Puts the folder back now: nullopt when it is back (or never moved),
  // else why it stays at To().
  std::optional<std::string> Undo();

 private:
  std::string from_;
  std::string to_;
  bool moved_ = false;
};

}  // namespace server
