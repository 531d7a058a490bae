// The administrator's login, password and module list.
#include <optional>
#include <string>

#include "content/text/percent_codec.h"
#include "platform/files/files.h"
#include "platform/files/ini_file.h"
#include "platform/text/ascii.h"
#include "server/http/method_log.h"
#include "server/http/replies.h"
#include "server/quiz/admin_settings.h"
#include "server/services/admin_checks.h"
#include "server/services/admin_service.h"
#include "server/services/login_reply.h"
#include "server/services/request_text.h"

namespace server {
namespace {

constexpr std::string_view kWrongCurrentPassword = "<movie errortext=\"The current password is invalid.\" />";
constexpr std::string_view kPasswordChanged = "<movie errortext=\"The password has been changed.\" />";

}  // namespace

bool TAdminService::IsAdminOK(std::string_view session_id) { return admin_session_.Check(session_id); }

bool TAdminService::CheckAdminSession(TNetStream* channel, const content::TRequestMap& map) {
  if (IsAdminOK(map.GetValue("sessionid"))) return true;
  ReturnXML(channel, kAdminNotLoggedIn);
  return false;
}

bool TAdminService::AdminLogin(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("AdminLogin");
  // A stored password that cannot be known lets nobody in, with the first one neither.
  if (const std::optional<std::string> fault = AdminPasswordFault(data_folder_.path)) {
    ReturnXML(channel, "<movie error=\"1\" errortext=\"" + plat::XmlAttrEscape(*fault) + "\" />");
    return true;
  }
  const std::string password = EffectiveAdminPassword(data_folder_.path);
  const TRequestText name_typed = ReadRequestText(map, "username", "");
  const TRequestText password_typed = ReadRequestText(map, "password", "");
  if (!name_typed.Kept() || !password_typed.Kept() || name_typed.text != kAdminLoginName ||
      password_typed.text != password) {
    ReturnXML(channel, kLoginFailedReply);
    return true;
  }
  std::string id;
  {
    TSessionsLock lock(sessions_);
    id = admin_session_.Begin(password);
  }
  ReturnXML(channel, "<movie error=\"0\" sessionid=\"" + id + "\" />");
  return true;
}

bool TAdminService::AdminChangePass(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("AdminChangePass");
  if (!CheckAdminSession(channel, map)) return true;
  // The session keeps the password it was opened with: a second change in
  // the same session needs that one again.
  const TRequestText current = ReadRequestText(map, "currentpassword", "");
  if (!current.Kept() || current.text != admin_session_.GetPassword()) {
    ReturnXML(channel, kWrongCurrentPassword);
    return true;
  }
  // An empty password would give the administrator's pages back to the
  // published built-in one.
  const TRequestText read = ReadRequestText(map, "newpassword", "The new password");
  if (RefusedText(channel, read)) return true;
  const std::string& password = read.text;
  if (password.empty()) {
    Refused(channel, "Enter a new password: the password was not changed.");
    return true;
  }
  // A password that would add lines to the settings file is refused there,
  // the file unchanged.
  try {
    WriteAdminPassword(data_folder_.path, password);
  } catch (const plat::IniError&) {
    Refused(channel, "A password cannot hold a line break.");
    return true;
  } catch (const plat::FileError& e) {
    data_folder_.SayNotStored("The administrator's password could not be stored, so it was not changed", e);
    Refused(channel, "The password could not be stored: " + e.reason() + ".");
    return true;
  }
  ReturnXML(channel, kPasswordChanged);
  return true;
}

bool TAdminService::AdminModules(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("AdminModules");
  if (!CheckAdminSession(channel, map)) return true;
  std::string list;
  for (const TQuizService::TModule& module : quiz_.Modules())
    list += module.title + '\r' + std::to_string(module.index) + '\r';
  ReturnXML(channel, "<movie  Modules=\"" + content::PercentEncode(list) + "\"/>");
  return true;
}

}  // namespace server
