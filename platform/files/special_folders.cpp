/*
 * Locates the per-user XDG folders from the environment, each ending in '/'; AppDataFolder can
 * also create its folder.
 */
#include "platform/files/special_folders.h"

#include <cstdlib>
#include <string_view>

#include "platform/files/files.h"

namespace plat {

namespace {

// The XDG variable when it holds an absolute path, else $HOME + fallback.
std::optional<std::string> XdgFolder(const char* variable, std::string_view home_relative) {
  const char* xdg = std::getenv(variable);
  if (xdg && xdg[0] == '/') return WithTrailingSlash(xdg);
  const char* home = std::getenv("HOME");
  // An empty HOME counts as unset.
  if (!home || !*home) return std::nullopt;
  return WithTrailingSlash(home) + std::string(home_relative) + "/";
}

}  // namespace

std::optional<std::string> UserConfigFolder() { return XdgFolder("XDG_CONFIG_HOME", ".config"); }

std::optional<std::string> AppDataFolder(bool create) {
  std::optional<std::string> folder = XdgFolder("XDG_DATA_HOME", ".local/share");
  if (!folder || !create) return folder;
  try {
    CreateFolders(*folder);
  } catch (const FileError&) {
    return std::nullopt;
  }
  return folder;
}

}  // namespace plat
