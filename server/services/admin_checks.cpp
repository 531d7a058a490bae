/*
 * Checks shared by the administrator handlers. It covers the second percent-decoding of request
 * values, the reply that turns a refusal into an errortext attribute and a log line, and the
 * login-name rules checked before a users-table change.
 */
#include "server/services/admin_checks.h"

#include <string>

#include "content/learners/folder_owners.h"
#include "content/text/debug_log.h"
#include "content/text/percent_codec.h"
#include "content/text/record_fields.h"
#include "content/text/text_lists.h"
#include "platform/files/files.h"
#include "platform/text/ascii.h"
#include "server/http/replies.h"

namespace server {

content::TRequestMap DecodeOnceMore(const content::TRequestMap& map) {
  content::TStringList tokens;
  for (size_t i = 0; i < map.names().size(); ++i) {
    const std::string& name = map.names()[i];
    const std::string& value = map.values()[i];
    tokens.push_back(name);
    // The session id is passed on exactly as received, while every other value is decoded a second
    // time.
    tokens.push_back(plat::SameText(name, "sessionid") ? value : content::PercentDecode(value));
  }
  return content::TRequestMap(tokens);
}

bool Refused(TNetStream* channel, const std::optional<std::string_view>& refusal) {
  if (!refusal) return false;
  // The length is passed with %.*s because the string_view need not end in a NUL.
  content::LogMessage("refused: %.*s", static_cast<int>(refusal->size()), refusal->data());
  ReturnXML(channel, "<movie errortext=\"" + plat::XmlAttrEscape(*refusal) + "\" />");
  return true;
}

std::optional<std::string> LoginNameRefusal(const content::TUsersList& users, int self, std::string_view login) {
  const content::TUser* own = users.GetUser(self);
  // A new user (GetUser gives null) counts as renamed. So the empty, storable and length checks
  // apply to every new name but are skipped when a user keeps their name.
  const bool renamed = own == nullptr || own->GetLoginName() != login;
  if (renamed && login.empty()) return "Enter a login name.";
  if (renamed && !content::CanStoreAsIs(login)) return "A login name cannot hold ';' or a line break.";
  if (renamed && content::IsFolderNameTooLong(login)) {
    return "A login name can be at most " + std::to_string(plat::MaxNameBytes()) +
           " bytes long, the longest folder name for its records. Choose a shorter one.";
  }
  // Every other user is compared, including for an unchanged name, so an exact duplicate is
  // refused in either case.
  for (int i = 0; i < users.Count(); ++i) {
    if (i == self) continue;
    const std::string& other = users.GetUser(i)->GetLoginName();
    if (other == login) return "A user with this login name already exists.";
    // Only a changed name is tested for sharing a folder. An unchanged name that already shares
    // one is let through.
    if (!renamed || !content::ShareOneFolder(other, login)) continue;
    if (content::DiffersOnlyInCaseOrPunctuation(other, login))
      return "Another user's login name differs from this one only in letter case or punctuation. Choose another.";
    // Letters of other alphabets all become '_' in folder names.
    return "Another user's login name, " + other +
           ", gives the same folder of learner records as this one (letters other than a to z all become '_' in "
           "folder names). Choose another.";
  }
  return std::nullopt;
}

}  // namespace server
