/*
 * Finds and names learner-data paths. It reads the stored SessionDataPath setting and checks that
 * it names an existing folder, giving either a folder with a trailing '/' or a problem text. It
 * builds time-stamped set-aside names that never overwrite anything, and recognises them again.
 * DataFilePath resolves a relative path one component at a time against the names as they stand on
 * disk. TOpenDataFolder reports failed writes, logging instead of repeating a reason already shown
 * when the content opened.
 */
#include "content/learners/data_folder.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "content/learners/tables.h"
#include "content/learners/tables_change.h"
#include "content/text/debug_log.h"
#include "content/text/user_notice.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/files/settings_store.h"
#include "platform/time/clock.h"

namespace content {

// Any failure becomes "" with a log line, so callers cannot tell an absent setting from an
// unreadable one; SessionDataFolder can tell them apart.
std::string ReadSessionDataPath() {
  try {
    return plat::ReadSettingString(kSessionDataKey, kSessionDataValue).value_or("");
  } catch (const std::exception& e) {
    LogMessage("cannot read the session data path: %s", e.what());
    return "";
  }
}

TSessionDataFolder SessionDataFolder() {
  TSessionDataFolder result;
  // The file name is used only in problem texts; it is "" when the store has no settings file.
  const std::string file = plat::SettingsFileOf(kSessionDataKey).value_or("");
  std::string stored;
  try {
    stored = plat::ReadSettingString(kSessionDataKey, kSessionDataValue).value_or("");
  } catch (const plat::FileError& e) {
    result.problem = "The settings file " + file + " cannot be read (" + e.reason() + ")";
    return result;
  }
  // An empty value is a problem only when a settings file exists; otherwise nothing was ever
  // configured and both fields stay "".
  if (stored.empty()) {
    if (!file.empty() && plat::PathExists(file))
      result.problem = "The settings file " + file + " names no data folder (" + std::string(kSessionDataValue) + ")";
    return result;
  }
  // Separators are made '/' before any check, so the checks and the result use one form.
  const std::string folder = plat::ToForwardSlashes(stored);
  if (folder.find('\0') != std::string::npos) {
    // The system would take the path only up to the NUL: another folder.
    std::string shown = folder;
    std::replace(shown.begin(), shown.end(), '\0', '?');
    result.problem = "The data folder " + shown + " named in the settings (" + std::string(kSessionDataValue) +
                     ") cannot be used (it holds a NUL byte)";
    return result;
  }
  if (!plat::FolderExists(folder)) {
    result.problem = "The data folder " + folder + " named in the settings (" + std::string(kSessionDataValue) +
                     ") " + (plat::PathExists(folder) ? "is not a folder" : "does not exist");
    return result;
  }
  result.folder = plat::WithTrailingSlash(folder);
  return result;
}

namespace {

// "YYYY-MM-DD_HH-MM-SS": digits where the pattern has 'd'.
constexpr std::string_view kTimePattern = "dddd-dd-dd_dd-dd-dd";

bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

bool MatchesTimePattern(std::string_view text) {
  if (text.size() != kTimePattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    // A digit must stand exactly where the pattern has 'd', and each other character must equal
    // the pattern's. "2026-12-10_13-26-50" matches, while "2026-12-10 13-26-50" fails at the
    // blank.
    if ((kTimePattern[i] == 'd') != digit || (!digit && text[i] != kTimePattern[i])) return false;
  }
  return true;
}

}  // namespace

std::string SetAsideName(const std::string& path, std::string_view what) {
  const plat::LocalTime now = plat::ProcessClock().Now();
  char time[32];
  // Here the order is year, month, day, as kTimePattern reads it.
  std::snprintf(time, sizeof time, "%04d-%02d-%02d_%02d-%02d-%02d", now.year, now.month, now.day, now.hour, now.minute,
                now.second);
  const std::string suffix = "." + std::string(what) + "." + time;
  // A name the disk takes, with room for a count: a long one is cut short.
  std::string base_name = plat::NamePart(path);
  // Keeps 6 bytes for "-" and a count of up to 5 digits, and std::min stops the unsigned
  // subtraction from wrapping. With a limit of 255 and what "former-user", the suffix is 32 bytes
  // and the room is 255 − 38 = 217.
  const size_t room = plat::MaxNameBytes() - std::min(plat::MaxNameBytes(), suffix.size() + 6);
  if (base_name.size() > room) base_name.resize(room);
  const std::string base = plat::FolderPart(path) + base_name + suffix;
  std::string name = base;
  // Counting starts at 2, so the second free name ends "-2".
  for (int n = 2; plat::PathExists(name); ++n) name = base + "-" + std::to_string(n);
  return name;
}

bool IsSetAsideName(std::string_view name, std::string_view what) {
  const std::string marker = "." + std::string(what) + ".";
  const size_t at = name.rfind(marker);
  // A marker at position 0 has no original name before it, so it does not count.
  if (at == std::string_view::npos || at == 0) return false;
  std::string_view rest = name.substr(at + marker.size());
  // A longer rest must be the time, then "-", then digits only, such as "2026-12-10_13-26-50-2". A
  // shorter rest fails the size check in MatchesTimePattern.
  if (rest.size() > kTimePattern.size()) {
    if (rest[kTimePattern.size()] != '-' || !IsDigits(rest.substr(kTimePattern.size() + 1))) return false;
    rest = rest.substr(0, kTimePattern.size());
  }
  return MatchesTimePattern(rest);
}

std::vector<std::string> LearnerDataNames() {
  const std::string tables(kTablesBase);
  return {std::string(kSessionsFolder), tables + std::string(kUsersTableSuffix),
          tables + std::string(kGroupsTableSuffix), tables + std::string(kTablesChangeSuffix)};
}

std::string DataFilePath(const std::string& folder, std::string_view relative) {
  std::string path = plat::WithTrailingSlash(folder);
  const std::string name = plat::ToForwardSlashes(relative);
  bool on_disk = true;
  size_t start = 0;
  while (start < name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string::npos) end = name.size();
    const std::string part = name.substr(start, end - start);
    if (!part.empty()) {
      std::optional<std::string> found;
      // After the first component that is not found, the later ones are not searched, since
      // nothing can stand below a missing folder; they are appended as given.
      if (on_disk) found = plat::FindCaseInsensitive(path, part);
      on_disk = found.has_value();
      path = found ? *found : path + part;
      // '/' is added only between components, so empty components from "//" or a leading '/' are
      // dropped.
      if (end < name.size()) path += '/';
    }
    start = end + 1;
  }
  return path;
}

void TOpenDataFolder::SayNotStored(std::string_view what, const plat::FileError& error) const {
  // Said once already, when the content opened.
  if (!unwritable_reason.empty() && error.reason() == unwritable_reason) {
    LogMessage("%.*s: %s", static_cast<int>(what.size()), what.data(), error.what());
    return;
  }
  NoticeToUser("%.*s: %s", static_cast<int>(what.size()), what.data(), error.what());
}

}  // namespace content
