/*
 * Finds the trace server through the settings store and creates its ITracedesk object through a
 * creator hook that can be replaced. WhereMonitor reads the path stored under kApplicationKey.
 * GetTracedesk needs the class registration key, a server file that exists and a creator that is
 * set; otherwise it returns null.
 */
#include "dac/core/trace/tracedesk_client.h"

#include "dac/core/server/replaceable_hook.h"
#include "dac/framework/classes/exceptions.h"
#include "platform/files/files.h"
#include "platform/files/settings_store.h"

namespace dac {

namespace {

constexpr const char* kApplicationKey = "Software\\Tamrin\\Tracedesk";

// A function-local static is built on first use, so the creator can be set from another file's
// static initialisation without depending on initialisation order.
TReplaceableHook<TTracedeskCreator>& Creator() {
  static TReplaceableHook<TTracedeskCreator> creator;
  return creator;
}

}  // namespace

// Returns the creator that was set before, so a caller can put it back later.
TTracedeskCreator SetTracedeskCreator(TTracedeskCreator creator) { return Creator().Exchange(std::move(creator)); }

std::string WhereMonitor() { return plat::ReadSettingString(kApplicationKey, "Self").value_or(""); }

bool HasMonitor() {
  const std::string path = WhereMonitor();
  return !path.empty() && plat::FileExists(path);
}

std::shared_ptr<ITracedesk> GetTracedesk() {
  const std::string key = std::string("Classes\\CLSID\\") + Class_Tracedesk + "\\InprocServer32";
  if (!plat::SettingsKeyExists(key)) {
    // The monitor is installed but its class is not registered: this is an error, not
    // "unavailable".
    if (HasMonitor()) throw Exception("Current Tracedesk version is out of date. Please update.");
    return nullptr;
  }
  const std::string server = plat::ReadSettingString(key, "@").value_or("");
  if (server.empty() || !plat::FileExists(server)) return nullptr;
  const TTracedeskCreator creator = Creator().Get();
  // With no creator set, the result is null even when the server file exists.
  return creator ? creator(Class_Tracedesk, IID_ITracedesk) : nullptr;
}

std::string GetTracedeskVersion() {
  const std::shared_ptr<ITracedesk> tracedesk = GetTracedesk();
  return tracedesk ? tracedesk->Version() : "not available";
}

}  // namespace dac
