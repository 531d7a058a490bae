/*
 * Maps registry-style key paths to INI files below the user config folder. RelativeKeyPath vets
 * and normalises the key path, and SettingsFileOf adds the folder and ".ini". Reads and writes go
 * through IniFile and WriteIniString in the section "Values".
 */
#include "platform/files/settings_store.h"

#include "platform/files/files.h"
#include "platform/files/ini_file.h"
#include "platform/files/special_folders.h"

namespace plat {

namespace {

constexpr std::string_view kSection = "Values";

// The key path as a relative file path, or nullopt when it could leave the folder.
std::optional<std::string> RelativeKeyPath(std::string_view key_path) {
  if (key_path.find('\0') != std::string_view::npos) return std::nullopt;
  std::string relative;
  size_t start = 0;
  // E.g. "Software\\Maker\\\\Product\\" becomes "Software/Maker/Product"; a key path made only of
  // separators ends empty and is refused.
  while (start <= key_path.size()) {
    size_t end = key_path.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = key_path.size();
    const std::string_view part = key_path.substr(start, end - start);
    if (part == "." || part == "..") return std::nullopt;
    if (!part.empty()) relative += (relative.empty() ? "" : "/") + std::string(part);
    start = end + 1;
  }
  if (relative.empty()) return std::nullopt;
  return relative;
}

}  // namespace

std::optional<std::string> SettingsFileOf(std::string_view key_path) {
  const std::optional<std::string> relative = RelativeKeyPath(key_path);
  const std::optional<std::string> folder = UserConfigFolder();
  if (!relative || !folder) return std::nullopt;
  return *folder + *relative + ".ini";
}

std::optional<std::string> ReadSettingString(std::string_view key_path, std::string_view name) {
  const std::optional<std::string> path = SettingsFileOf(key_path);
  if (!path) return std::nullopt;
  return IniFile::Load(*path).Find(kSection, name);
}

void WriteSettingString(std::string_view key_path, std::string_view name, std::string_view value) {
  // Checked apart from SettingsFileOf, whose nullopt cannot tell a refused key from a missing
  // config folder.
  if (!RelativeKeyPath(key_path))
    throw SettingsError("Not a valid settings key: \"" + std::string(key_path) + "\"");
  const std::optional<std::string> path = SettingsFileOf(key_path);
  if (!path) throw SettingsError("No folder for settings: neither XDG_CONFIG_HOME nor HOME is set");
  try {
    WriteIniString(*path, kSection, name, value);
  } catch (const IniError& e) {
    // INI refusals become SettingsError; a FileError passes through unchanged.
    throw SettingsError(e.what());
  }
}

bool SettingsKeyExists(std::string_view key_path) {
  const std::optional<std::string> path = SettingsFileOf(key_path);
  if (!path) return false;
  // Dropping the four bytes of ".ini" names the folder of subkeys, e.g. ".../Product.ini" gives
  // ".../Product".
  return FileExists(*path) || FolderExists(path->substr(0, path->size() - 4));
}

}  // namespace plat
