/*
 * Resolves a name to an open content file by the current mode, which Clear resets and SetFolder or
 * SetPackage then sets. Names are checked for learner data before they resolve; in folder mode,
 * the real name found after links is checked again, along with whether it lies in the data folder.
 * Packed mode reads entries through the entry cache, and falls back to streaming from the handle
 * when the cache cannot keep one.
 */
#include "server/road/content_resolver.h"

#include <algorithm>

#include "content/learners/learner_folder.h"
#include "content/learners/table_file.h"
#include "content/learners/tables_change.h"
#include "content/text/debug_log.h"
#include "platform/files/path_lookup.h"
#include "platform/text/ascii.h"

namespace server {
namespace {

// The part after the last '/' or '\'.
std::string_view LastPart(std::string_view name) {
  const size_t separator = name.find_last_of("/\\");
  return separator == std::string_view::npos ? name : name.substr(separator + 1);
}

// A name no request may use at all.
bool IsRefused(std::string_view name) {
  // Any NUL inside the name refuses it before other checks.
  if (name.find('\0') != std::string_view::npos) return true;
  if (TContentResolver::IsLearnerDataName(name)) {
    content::LogMessage("refused learner data: %s", std::string(name).c_str());
    return true;
  }
  return false;
}

}  // namespace

TContentResolver::TContentResolver() = default;
TContentResolver::~TContentResolver() = default;

void TContentResolver::Clear() {
  // The cache and the reader go with the content. Files already handed out hold their own shared
  // file or bytes.
  mode_ = Mode::kNone;
  folder_.clear();
  root_ = plat::ConfinedFolder();
  data_folder_.clear();
  data_below_.reset();
  package_.reset();
  entries_.Clear();
}

void TContentResolver::SetFolder(const std::string& folder) {
  Clear();
  mode_ = Mode::kFolder;
  folder_ = folder;
  try {
    root_ = plat::ConfinedFolder::Open(folder);
  } catch (const plat::FileError& e) {
    content::LogMessage("cannot open the content folder: %s", e.what());
  }
}

void TContentResolver::SetDataFolder(const std::string& folder) {
  data_folder_ = folder;
  data_below_.reset();
}

void TContentResolver::SetPackage(std::unique_ptr<content::TXORFileStream> package) {
  Clear();
  // A null package leaves no content at all.
  if (!package) return;
  mode_ = Mode::kPacked;
  package_ = std::move(package);
}

bool TContentResolver::IsLearnerDataName(std::string_view name) {
  size_t start = 0;
  for (;;) {
    const size_t end = name.find_first_of("/\\", start);
    const std::string_view part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    // Every component is checked for the sessions folder, but only the last one for file names:
    // "course\Sessions\a.txt" is refused at its second part, and "x/Bob.users.csv" at its last.
    if (plat::SameText(part, content::kSessionsFolder)) return true;
    if (end == std::string_view::npos) {
      return plat::SameText(part, "admin.sysdata") || plat::SameText(part, "TimeStamp.txt") ||
             plat::SameText(part, "PackageIdentity.txt") || plat::EndsWithText(part, content::kUsersTableSuffix) ||
             plat::EndsWithText(part, content::kGroupsTableSuffix) ||
             plat::EndsWithText(part, content::kTablesChangeSuffix);
    }
    // A trailing separator leaves an empty last part, which matches none of the names.
    start = end + 1;
  }
}

std::unique_ptr<TContentFile> TContentResolver::OpenInFolder(std::string_view name) const {
  // Handlers may name a file as content folder + name.
  if (name.starts_with(folder_)) name.remove_prefix(folder_.size());
  if (IsRefused(name)) return nullptr;
  std::optional<plat::ConfinedFolder::OpenedFile> opened = root_.OpenFile(name);
  if (!opened) return nullptr;
  // A link inside the content may lead to learner data under another name.
  if (IsLearnerDataName(opened->real_name) || IsInsideDataFolder(opened->real_name)) {
    content::LogMessage("refused learner data: %s", opened->real_name.c_str());
    return nullptr;
  }
  return MakeDiskContentFile(std::move(opened->file), opened->size);
}

bool TContentResolver::IsInsideDataFolder(const std::string& real_name) const {
  if (data_folder_.empty()) return false;
  if (!data_below_) {
    // A data folder that is not there yet holds nothing to refuse.
    const std::optional<std::string> data = plat::RealPath(data_folder_);
    if (!data) return false;
    const std::string inside_root = root_.RealPath() + '/';
    // With the content root at "/c" and data at "/c/d", below is "d". Data outside the root, or at
    // the root itself, gives "" and is never refused.
    data_below_ = data->starts_with(inside_root) ? data->substr(inside_root.size()) : std::string();
  }
  const std::string& below = *data_below_;
  if (below.empty()) return false;
  // The character after the prefix must be '/' or nothing, so "d/x" is refused but "dx" is not.
  return real_name.starts_with(below) && (real_name.size() == below.size() || real_name[below.size()] == '/');
}

std::unique_ptr<TContentFile> TContentResolver::OpenRequested(std::string_view name) const {
  if (mode_ != Mode::kPacked) return Open(name);
  // Entries have no folders: a file request names one whole.
  if (IsRefused(name)) return nullptr;
  return OpenEntry(name);
}

std::unique_ptr<TContentFile> TContentResolver::OpenEntry(std::string_view entry_name) const {
  std::unique_ptr<content::TXORFileHandle> handle = package_->OpenFile(entry_name);
  if (!handle) return nullptr;
  try {
    if (std::optional<TKeptEntry> kept = entries_.Get(*handle)) {
      if (kept->file) return MakeFileContentFile(std::move(kept->file), kept->offset, kept->size);
      // The size stays the entry's own, so a package cut short serves fewer bytes than it
      // announces.
      return MakeMemoryContentFile(std::move(kept->bytes), handle->GetSize());
    }
  } catch (const plat::FileError& e) {
    // Read as it streams, where the failure ends the reply as it always did.
    content::LogMessage("cannot keep %s: %s", std::string(entry_name).c_str(), e.what());
    // Get may have read part way through the handle, so a fresh handle is opened to start at
    // position 0; if that fails too, the result is null.
    handle = package_->OpenFile(entry_name);
  }
  return MakeEntryContentFile(std::move(handle));
}

std::unique_ptr<TContentFile> TContentResolver::Open(std::string_view name) const {
  switch (mode_) {
    case Mode::kFolder:
      return OpenInFolder(name);
    case Mode::kPacked:
      if (IsRefused(name)) return nullptr;
      // Handlers' names may carry folders, but only the last part names the entry.
      return OpenEntry(LastPart(name));
    case Mode::kNone:
      break;
  }
  return nullptr;
}

}  // namespace server
