#include "content/learners/folder_owners.h"

#include <unordered_map>

#include "content/learners/folder_name.h"
#include "content/learners/learner_folder.h"
#include "content/text/user_notice.h"
#include "platform/files/files.h"
#include "platform/text/ascii.h"

namespace content {

bool IsFolderNameTooLong(std::string_view login) { return MakeSafeName(login).size() > plat::MaxNameBytes(); }

std::optional<TFolderFault> FolderFaultOf(const TUsersList& users, std::string_view login) {
  // An empty owner marks the too-long case, which SayFolderFaults and LoginFolderRefusal read that
  // way.
  if (IsFolderNameTooLong(login)) return TFolderFault{std::string(login), ""};
  const std::string folder = MakeSafeName(login);
  for (int i = 0; i < users.Count(); ++i) {
    const std::string& other = users.GetUser(i)->GetLoginName();
    // Scanning stops at the login's own entry, so only an earlier user can own its folder. With
    // "Ann" listed first, "ann" gets owner "Ann" and "Ann" gets no fault. A login not in the table
    // is checked against every user.
    if (other == login) return std::nullopt;
    if (MakeSafeName(other) == folder) return TFolderFault{std::string(login), other};
  }
  return std::nullopt;
}

std::vector<TFolderFault> FolderFaults(const TUsersList& users) {
  std::vector<TFolderFault> faults;
  // The first login name of each folder name, in table order.
  std::unordered_map<std::string, std::string> owners;
  for (int i = 0; i < users.Count(); ++i) {
    const std::string& login = users.GetUser(i)->GetLoginName();
    if (IsFolderNameTooLong(login)) {
      faults.push_back({login, ""});
      continue;
    }
    // try_emplace keeps the first login of each folder name. Repeats of the same login are not
    // faults here; HasLoginNameAlone covers those.
    const auto [owner, first] = owners.try_emplace(MakeSafeName(login), login);
    if (!first && owner->second != login) faults.push_back({login, owner->second});
  }
  return faults;
}

bool HasLoginNameAlone(const TUsersList& users, int index) {
  const TUser* user = users.GetUser(index);
  if (user == nullptr) return false;
  for (int i = 0; i < users.Count(); ++i) {
    if (i != index && users.GetUser(i)->GetLoginName() == user->GetLoginName()) return false;
  }
  return true;
}

bool HasFolderAlone(const TUsersList& users, int index) {
  // The user must have no duplicate login and no folder clash.
  return HasLoginNameAlone(users, index) && !FolderFaultOf(users, users.GetUser(index)->GetLoginName());
}

bool DiffersOnlyInCaseOrPunctuation(std::string_view a, std::string_view b) {
  const std::string lower_a = plat::AsciiLowerCase(a);
  const std::string lower_b = plat::AsciiLowerCase(b);
  if (lower_a.size() != lower_b.size()) return false;
  for (size_t i = 0; i < lower_a.size(); ++i) {
    const auto x = static_cast<unsigned char>(lower_a[i]);
    const auto y = static_cast<unsigned char>(lower_b[i]);
    // Same-length names pass when their lower-cased bytes differ only where both are below 0x80,
    // so "a.b" and "A-B" pass; names of different lengths never do.
    if (x != y && (x >= 0x80 || y >= 0x80)) return false;
  }
  return true;
}

bool ShareOneFolder(std::string_view a, std::string_view b) { return MakeSafeName(a) == MakeSafeName(b); }

void SayFolderFaults(const TUsersList& users, const std::string& data_folder) {
  for (const TFolderFault& fault : FolderFaults(users)) {
    if (fault.owner.empty()) {
      // The size shown is that of the safe name, in bytes.
      NoticeToUser("In the users table, the login name \"%s\" is too long for a folder of learner records "
                   "(%zu bytes, at most %zu): it cannot log in until it is shortened.",
                   fault.login.c_str(), MakeSafeName(fault.login).size(), plat::MaxNameBytes());
      continue;
    }
    NoticeToUser("In the users table, the login names \"%s\" and \"%s\" give one folder of learner records "
                 "(%s/): \"%s\" cannot log in until one of them is renamed.",
                 fault.owner.c_str(), fault.login.c_str(), LearnerFolderPath(data_folder, fault.login).c_str(),
                 fault.login.c_str());
  }
}

std::optional<std::string> LoginFolderRefusal(const TUsersList& users, std::string_view login) {
  const std::optional<TFolderFault> fault = FolderFaultOf(users, login);
  if (!fault) return std::nullopt;
  if (fault->owner.empty())
    return "This login name is too long to keep records for: ask the administrator to shorten it.";
  return "This login name gives the same folder of records as another learner's: ask the administrator to rename one "
         "of them.";
}

}  // namespace content
