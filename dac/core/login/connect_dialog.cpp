/*
 * Shows a log-in dialog for a connection component through the global ShowConnectFormProc hook and
 * keeps that connection's user name, password and server consistent around it. Execute takes a
 * snapshot of the log-in and may fill it from a settings key named after the application title. It
 * then runs the hook, and after a confirmation it writes the user name, server and server list
 * back to settings. After a refusal or an exception it puts the snapshot back. Label texts load
 * from numbered resource strings chosen by the label set, and the set becomes lsCustom once a
 * label is set by hand outside loading.
 */
#include "dac/core/login/connect_dialog.h"

#include "dac/core/server/messages.h"
#include "dac/core/trace/connection_credentials.h"
#include "dac/framework/classes/database_error.h"
#include "dac/store/runtime/host_hooks.h"
#include "platform/files/settings_store.h"
#include "platform/text/ascii.h"

namespace dac {

DAC_DEFINE_CLASS(TCustomConnectDialog, TComponent, TComponentClassOf<TCustomConnectDialog>)

TShowConnectFormProc ShowConnectFormProc;

namespace {

// Base resource number of each label set, so label i loads from base + i; for example lsGerman
// label 2 loads string 302, while lsEnglish and any unlisted set fall to 100.
int LabelBase(TLabelSet set) {
  switch (set) {
    case lsFrench:
      return 200;
    case lsGerman:
      return 300;
    case lsItalian:
      return 400;
    case lsPolish:
      return 500;
    case lsPortuguese:
      return 600;
    case lsRussian:
      return 0;
    case lsSpanish:
      return 700;
    default:
      return 100;
  }
}

// The log-in of a connection, to put back when the dialog was not confirmed.
struct LogIn {
  std::string username;
  std::string password;
  std::string server;

  static LogIn Of(const IConnectionCredentials& credentials) {
    return {credentials.GetUsername(), credentials.GetPassword(), credentials.GetServer()};
  }
  void RestoreInto(IConnectionCredentials& credentials) const {
    credentials.SetUsername(username);
    credentials.SetPassword(password);
    credentials.SetServer(server);
  }
};

}  // namespace

TCustomConnectDialog::TCustomConnectDialog(TComponent* owner) : TComponent(owner) {}

void TCustomConnectDialog::Init() {
  TComponent::Init();
  SetLabelSet(lsEnglish);
}

void TCustomConnectDialog::SetConnection(TComponent* connection) {
  if (connection == connection_) return;
  // Credentials() dereferences what CredentialsOf returns, so a connection without a log-in is
  // rejected here rather than at Execute.
  DAC_ASSERT(!connection || CredentialsOf(connection), "The connection of a connect dialog has no log-in");
  // The link to the old connection stays: it may still name this dialog
  // as its own and must hear when the dialog goes.
  connection_ = connection;
  // FreeNotification makes the connection call Notification on this dialog when it is removed, so
  // connection_ never points at a freed component.
  if (connection_) connection_->FreeNotification(this);
}

void TCustomConnectDialog::Notification(TComponent* component, TOperation operation) {
  TComponent::Notification(component, operation);
  // Once cleared, Execute reports SConnectionNotDefined instead of touching a gone connection.
  if (operation == opRemove && component == connection_) connection_ = nullptr;
}

void TCustomConnectDialog::SetLabelSet(TLabelSet value) {
  label_set_ = value;
  if (value == lsCustom) return;
  const int base = LabelBase(value);
  // Every slot of labels_ is reloaded, so switching sets replaces all hand-set texts.
  for (size_t i = 0; i < labels_.size(); ++i) labels_[i] = LoadLabelText(base + static_cast<int>(i));
}

void TCustomConnectDialog::SetLabel(size_t index, const std::string& value) {
  // While streaming (csLoading) the stored label set is kept, so loading saved labels does not
  // mark the set as custom.
  if (!ComponentState().Contains(csLoading)) label_set_ = lsCustom;
  labels_[index] = value;
}

// Precondition: connection_ is not null.
IConnectionCredentials& TCustomConnectDialog::Credentials() const { return *CredentialsOf(connection_); }

// Only the user name and server are stored, the server under the name GetServerStoreName gives;
// the password is never written.
void TCustomConnectDialog::SaveInfoToRegistry(const std::string& key) {
  plat::WriteSettingString(key, "Username", Credentials().GetUsername());
  plat::WriteSettingString(key, GetServerStoreName(), Credentials().GetServer());
}

void TCustomConnectDialog::LoadInfoFromRegistry(const std::string& key) {
  // Each value changes only when the store has it, so a missing entry keeps the connection's
  // current value.
  if (const auto username = plat::ReadSettingString(key, "Username")) Credentials().SetUsername(*username);
  if (const auto server = plat::ReadSettingString(key, GetServerStoreName())) Credentials().SetServer(*server);
}

bool TCustomConnectDialog::Execute() {
  // Checked before the snapshot, because Credentials() needs a connection.
  if (!connection_) DatabaseError(LoadResString(SConnectionNotDefined));
  IConnectionCredentials& credentials = Credentials();
  const LogIn before = LogIn::Of(credentials);
  const std::string title = ApplicationTitle();
  // For example, a title "Sales" gives GetKeyPath() + "Connect\Sales", one stored log-in per
  // application.
  const std::string key = GetKeyPath() + "Connect\\" + title;
  // In the designer, stored values only fill an empty user name.
  const bool in_designer = title.starts_with("Delphi") || title.starts_with("C++Builder");
  bool confirmed = false;
  try {
    if (store_log_info_ && plat::SettingsKeyExists(key)) {
      if (!in_designer || credentials.GetUsername().empty()) LoadInfoFromRegistry(key);
      // The password is kept only when passwords may be kept (save_password_ or designer) and the
      // user name still equals the old one ignoring case; a stored user "bob" replacing "alice"
      // clears it.
      if (!((save_password_ || in_designer) && plat::SameText(credentials.GetUsername(), before.username)))
        credentials.SetPassword("");
    }
    // No hook installed counts as not confirmed.
    confirmed = ShowConnectFormProc && ShowConnectFormProc(*this);
    if (confirmed && store_log_info_) {
      SaveInfoToRegistry(key);
      // Settings change only after a confirmation.
      SaveServerListToRegistry();
    }
  } catch (...) {
    // A failed dialog or store leaves the connection's log-in as it was.
    before.RestoreInto(credentials);
    throw;
  }
  // A cancelled dialog leaves the connection as it was before Execute.
  if (!confirmed) before.RestoreInto(credentials);
  return confirmed;
}

void TCustomConnectDialog::SaveServerListToRegistry() {
  const std::string key = GetKeyPath() + "Connect";
  // The list is written only under an existing Connect key; nothing creates it here.
  if (!plat::SettingsKeyExists(key)) return;
  TStringList servers;
  GetServerList(servers);
  const std::string server = Credentials().GetServer();
  const std::string store_name = GetServerStoreName();
  // The current server is always entry 1, the others follow from 2, skipping any that equals it
  // ignoring case; servers {A, B, C} with current B give 1 = B, 2 = A, 3 = C.
  plat::WriteSettingString(key, store_name + " 1", server);
  int number = 2;
  for (int i = 0; i < servers.Count(); ++i) {
    if (plat::SameText(servers.Strings(i), server)) continue;
    plat::WriteSettingString(key, store_name + " " + std::to_string(number++), servers.Strings(i));
  }
}

}  // namespace dac
