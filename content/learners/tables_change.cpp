#include "content/learners/tables_change.h"

#include "content/learners/table_file.h"
#include "content/text/debug_log.h"
#include "content/text/file_helpers.h"
#include "platform/files/removal.h"
#include "platform/text/ascii.h"

namespace content {
namespace {

std::string ChangePath(const std::string& base) { return base + std::string(kTablesChangeSuffix); }
std::string UsersPath(const std::string& base) { return base + std::string(kUsersTableSuffix); }
std::string GroupsPath(const std::string& base) { return base + std::string(kGroupsTableSuffix); }

// Both tables hold passwords or point at who holds them: the change file
// is as private as the users table.
void WriteChangeFile(const std::string& base, const TTablesTexts& texts) {
  WriteStringToFile(ChangePath(base), FormatTablesChange(texts), plat::FileAccess::kPrivate);
}

void WriteUsers(const std::string& base, const std::string& text) {
  WriteTableFile(UsersPath(base), text, plat::FileAccess::kPrivate);
}

// One "<name> <bytes>\r\n" header and the text after it; advances bytes.
std::optional<std::string> TakeSection(std::string_view& bytes, std::string_view name) {
  const size_t line_end = bytes.find("\r\n");
  if (line_end == std::string_view::npos) return std::nullopt;
  const std::string_view header = bytes.substr(0, line_end);
  if (!header.starts_with(name) || header.size() <= name.size() || header[name.size()] != ' ') return std::nullopt;
  const std::optional<int32_t> size = plat::ParseInt(header.substr(name.size() + 1));
  if (!size || *size < 0 || bytes.size() - line_end - 2 < static_cast<size_t>(*size)) return std::nullopt;
  std::string text(bytes.substr(line_end + 2, static_cast<size_t>(*size)));
  bytes.remove_prefix(line_end + 2 + static_cast<size_t>(*size));
  return text;
}

// Puts the old pair back after a write of the new one failed; users_written
// says whether the users table already holds the new text.
TTablesWrite Undo(const std::string& base, const TTablesTexts& before, bool users_written, TTablesWrite outcome) {
  outcome.kind = TTablesWrite::Kind::kNotStored;
  // Without a write to a table, removing the change file is the whole undo.
  if (!users_written && plat::RemoveFile(ChangePath(base))) return outcome;
  // The change file names the old pair first, so that whatever happens
  // next, the next start finds the old pair.
  try {
    WriteChangeFile(base, before);
  } catch (const plat::FileError& e) {
    LogMessage("the change file could not be turned back: %s", e.what());
    outcome.kind = TTablesWrite::Kind::kKept;
    outcome.change_file_left = true;
    return outcome;
  }
  if (users_written) {
    try {
      WriteUsers(base, before.users);
    } catch (const plat::FileError& e) {
      outcome.put_back_failure = e;
      outcome.change_file_left = true;
      return outcome;
    }
  }
  // Left behind, it names the pair the tables hold.
  if (!plat::RemoveFile(ChangePath(base))) LogMessage("cannot remove %s", ChangePath(base).c_str());
  return outcome;
}

}  // namespace

std::string FormatTablesChange(const TTablesTexts& texts) {
  return "users " + std::to_string(texts.users.size()) + "\r\n" + texts.users + "groups " +
         std::to_string(texts.groups.size()) + "\r\n" + texts.groups;
}

std::optional<TTablesTexts> ParseTablesChange(std::string_view bytes) {
  std::optional<std::string> users = TakeSection(bytes, "users");
  if (!users) return std::nullopt;
  std::optional<std::string> groups = TakeSection(bytes, "groups");
  if (!groups || !bytes.empty()) return std::nullopt;
  return TTablesTexts{std::move(*users), std::move(*groups)};
}

TTablesWrite WriteTablesChange(const std::string& base, const TTablesTexts& before, const TTablesTexts& after) {
  TTablesWrite outcome;
  outcome.change_file = ChangePath(base);
  try {
    WriteChangeFile(base, after);
  } catch (const plat::FileError& e) {
    outcome.kind = TTablesWrite::Kind::kNotStored;
    outcome.failure = e;
    outcome.failed_file = "change";
    return outcome;
  }
  bool users_written = false;
  try {
    WriteUsers(base, after.users);
    users_written = true;
    WriteTableFile(GroupsPath(base), after.groups);
  } catch (const plat::FileError& e) {
    outcome.failure = e;
    outcome.failed_file = users_written ? "groups" : "users";
    return Undo(base, before, users_written, std::move(outcome));
  }
  // Left behind, it names the pair the tables hold: finishing it again changes nothing.
  if (!plat::RemoveFile(ChangePath(base))) LogMessage("cannot remove %s", ChangePath(base).c_str());
  return outcome;
}

TTablesFinish FinishTablesChange(const std::string& base) {
  TTablesFinish finish;
  finish.path = ChangePath(base);
  if (!plat::PathExists(finish.path)) return finish;
  std::optional<TTablesTexts> texts;
  try {
    texts = ParseTablesChange(ReadFileToString(finish.path));
    if (!texts) finish.reason = "it is not a whole change";
  } catch (const plat::FileError& e) {
    finish.reason = e.reason();
  }
  if (!texts) {
    finish.kind = TTablesFinish::Kind::kUnreadable;
    return finish;
  }
  finish.texts = std::move(*texts);
  try {
    WriteUsers(base, finish.texts.users);
    WriteTableFile(GroupsPath(base), finish.texts.groups);
  } catch (const plat::FileError& e) {
    finish.kind = TTablesFinish::Kind::kNotFinished;
    finish.reason = e.reason();
    return finish;
  }
  finish.kind = TTablesFinish::Kind::kFinished;
  if (!plat::RemoveFile(finish.path)) LogMessage("cannot remove %s", finish.path.c_str());
  return finish;
}

}  // namespace content
