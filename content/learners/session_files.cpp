/*
 * Builds the path of a learner's last session file and of a content's per-user state file, and
 * writes, reads, checks, removes and sets aside session files. TSessionStateFile fixes its file
 * name from the project id when it is built, and each Path() call then tries the app-data folder
 * (creating it) before falling back to the content's own folder. A state file is paired with a
 * ".name" companion: WriteSessionState writes both, ReadSessionName reads the companion and
 * RemoveSessionState removes both. IsSessionState compares the first four bytes with the magic.
 */
#include "content/learners/session_files.h"

#include <utility>

#include "content/learners/data_folder.h"
#include "content/learners/learner_folder.h"
#include "content/package/content_paths.h"
#include "content/text/debug_log.h"
#include "content/text/file_helpers.h"
#include "platform/files/file.h"
#include "platform/files/files.h"
#include "platform/files/removal.h"

namespace content {
namespace {

constexpr std::string_view kLastSessionFile = "lastsession.session";

}  // namespace

std::string LastSessionPath(const std::string& data_folder, std::string_view login) {
  return LearnerFilePath(data_folder, login, kLastSessionFile);
}

// An empty project id leaves file_name_ empty, which Path() turns into "" without touching any
// folder.
TSessionStateFile::TSessionStateFile(const std::string& project_id, std::string content_path)
    : file_name_(project_id.empty() ? "" : project_id + " - lastsession.state"),
      content_path_(std::move(content_path)) {}

std::string TSessionStateFile::Path() const {
  if (file_name_.empty()) return "";
  std::string app_data;
  if (GetSpecialFolderPath(app_data, kAppDataFolderId, true)) {
    const std::string folder = plat::WithTrailingSlash(app_data) + "Kelmo Player/";
    try {
      // The folder is created on every call. If creating it throws, the error is logged and the
      // path falls back to the content's folder below.
      plat::CreateFolders(folder);
      return folder + file_name_;
    } catch (const plat::FileError& e) {
      LogMessage("cannot create the state folder: %s", e.what());
    }
  }
  // Also reached when the app-data folder cannot be found at all.
  return ContentFolderOf(content_path_) + file_name_;
}

std::string GetLastSessionStatePath(const std::string& content_path) {
  // Reads the project id afresh, so a content whose id changed since it opened gets its new file.
  return TSessionStateFile(ReadProjectId(content_path), content_path).Path();
}

void WriteSessionState(const std::string& path, std::string_view bytes, std::string_view name) {
  WriteStringToFile(path, bytes);
  WriteStringToFile(path + std::string(kSessionNameSuffix), name);
}

std::string ReadSessionName(const std::string& path) {
  try {
    return plat::ReadWholeFile(path + std::string(kSessionNameSuffix));
  } catch (const plat::FileError& e) {
    LogMessage("no session name: %s", e.what());
    return "";
  }
}

void RemoveSessionState(const std::string& path) {
  if (path.empty()) return;
  plat::RemoveFile(path);
  plat::RemoveFile(path + std::string(kSessionNameSuffix));
}

bool IsSessionState(const std::string& path) {
  unsigned char head[4];
  try {
    // A file shorter than four bytes, or one that cannot be opened or read, counts as no session.
    if (plat::File::OpenToRead(path).Read(head, sizeof head) < static_cast<int64_t>(sizeof head)) return false;
  } catch (const plat::FileError&) {
    return false;
  }
  // Little-endian: head {0x37, 0x59, 0x28, 0x67} gives 0x67285937, which is kSessionMagic. head[3]
  // is widened to uint32_t first because a byte of 0x80 or more shifted left by 24 would not fit
  // in an int.
  const uint32_t magic = head[0] | head[1] << 8 | head[2] << 16 | static_cast<uint32_t>(head[3]) << 24;
  return magic == kSessionMagic;
}

std::string SetDamagedSessionAside(const std::string& path) {
  const std::string aside = SetAsideName(path, "damaged");
  try {
    plat::MoveAside(path, aside);
    // The returned words are meant to be appended to a notice, whether or not the move succeeded.
    return " (moved aside to " + aside + ")";
  } catch (const plat::FileError& e) {
    return " (it could not be moved aside: " + e.reason() + ")";
  }
}

}  // namespace content
