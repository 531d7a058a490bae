/*
 * Reads variables with getenv and takes the account name from the password database, with $USER
 * and $LOGNAME as the fallback.
 */
#include "platform/process/environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

namespace plat {

std::optional<std::string> EnvironmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

bool IsEnvironmentSet(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0';
}

std::string UserName() {
  passwd entry{};
  passwd* found = nullptr;
  // Room for the strings of the entry; when it is too small getpwuid_r fails and the variables are
  // tried.
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name &&
      *found->pw_name)
    return found->pw_name;
  for (const char* name : {"USER", "LOGNAME"})
    if (IsEnvironmentSet(name)) return *EnvironmentValue(name);
  return "";
}

}  // namespace plat
