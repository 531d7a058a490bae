// The data folder: where learner records live (the users and groups tables,
// "Sessions/", "TimeStamp.txt", "admin.sysdata"). Folder mode: the content
// folder; packed mode: the package's folder plus the project id. A folder set
// in the settings store ("SessionDataPath") takes the place of either base.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/files.h"

namespace content {

inline constexpr std::string_view kSessionDataKey = "Software\\Ostrand Consultants\\Corvik";
inline constexpr std::string_view kSessionDataValue = "SessionDataPath";

// The folder of the learners' folders (learner_folder.h), in the data folder.
inline constexpr std::string_view kSessionsFolder = "Sessions";

// The stored "SessionDataPath" as it stands; "" when it is absent or cannot be read.
std::string ReadSessionDataPath();

struct TSessionDataFolder {
  // The stored folder with '/' separators and a trailing '/' when it names
  // an existing folder; "" otherwise.
  std::string folder;
  // Why the settings give no folder although they are there: the settings
  // file cannot be read or names none, or its folder does not exist. ""
  // when the folder is used or no settings file was ever written.
  std::string problem;
};
TSessionDataFolder SessionDataFolder();

// Learner data is never deleted: what the player no longer uses is moved
// aside under a free name in the same folder, path + "." + what + "." + the
// local time ("2026-12-10_13-26-50"), with "-2", "-3" ... when that is taken;
// a name too long for the disk with all that is cut short before the first
// ".". path has no trailing '/'.
std::string SetAsideName(const std::string& path, std::string_view what);
// The name (without folder) is one that SetAsideName gave for what.
bool IsSetAsideName(std::string_view name, std::string_view what);

// The names of the learner data a data folder holds: the Sessions folder,
// the users and groups tables and their change file.
std::vector<std::string> LearnerDataNames();

// folder + relative, each component that exists taken as it stands on disk
// (exact name first, else without regard to case) and the rest as given, so
// "skipstartpage.sysdata" finds "SkipStartPage.sysdata" and a new file lands
// in the folders that already hold its kind. '/' and '\' separate.
std::string DataFilePath(const std::string& folder, std::string_view relative);

// The data folder of the open content, as opening took it. The server sets
// it when content opens; what stores learner data reads it.
struct TOpenDataFolder {
  // With a trailing '/'; "" before any content opened.
  std::string path;
  // Why the folder cannot be written, as opening found and said; "" when it can.
  std::string unwritable_reason;

  // Says on standard error that what (a sentence without its end) failed
  // for the error's reason, unless opening said already that the data
  // folder cannot be written for that reason.
  void SayNotStored(std::string_view what, const plat::FileError& error) const;
};

}  // namespace content
