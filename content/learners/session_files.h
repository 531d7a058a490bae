// Session files: the magic, then one stored session, whose bytes
// server/sessions/ make and read. A learner's last session lies in the
// learner's folder (learner_folder.h) as "lastsession.session"; in
// skip-start-page mode the session goes to the per-user state file of the
// content instead, beside a ".name" companion that holds the session's name
// for the start-up prompt.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace content {

// The bytes "7Y(g" at offset 0, as a little-endian int32.
inline constexpr uint32_t kSessionMagic = 0x67285937;
// The state file's companion: path + this.
inline constexpr std::string_view kSessionNameSuffix = ".name";

// The learner's last session: data folder +
// "Sessions/<safe login name>/lastsession.session" (see LearnerFilePath).
std::string LastSessionPath(const std::string& data_folder, std::string_view login);

// The per-user file that keeps the last skip-start-page session of a
// content, named by its project id. The id is read once, when the content
// opens; the folder is made on every Path(), as it may become possible to
// make, or be removed, while the player runs.
class TSessionStateFile {
 public:
  // No content, or no project id: no file.
  TSessionStateFile() = default;
  // project_id as ReadProjectId gives it for content_path.
  TSessionStateFile(const std::string& project_id, std::string content_path);

  // "<app data>/Kelmo Player/<id> - lastsession.state", that folder made, or
  // beside the content when it cannot be made; "" without a project id.
  std::string Path() const;

 private:
  std::string file_name_;
  std::string content_path_;
};

// The state file's path for the content as it is now (its project id read
// again).
std::string GetLastSessionStatePath(const std::string& content_path);

// Writes a stored session's bytes to path and its name to the ".name"
// companion, each through a temporary name, folders created. Throws
// plat::FileError; the old files then stay.
void WriteSessionState(const std::string& path, std::string_view bytes, std::string_view name);
// The name the state file's companion holds; a missing or unreadable
// companion reads as empty (and is logged).
std::string ReadSessionName(const std::string& path);
// Removes a state file and its companion; "" removes nothing.
void RemoveSessionState(const std::string& path);

// The file begins with the magic. False for a shorter file or one that
// cannot be read.
bool IsSessionState(const std::string& path);

// Moves a damaged session file aside (see SetAsideName), so that the next
// store does not write over it; what a notice about it adds, in words.
std::string SetDamagedSessionAside(const std::string& path);

}  // namespace content
