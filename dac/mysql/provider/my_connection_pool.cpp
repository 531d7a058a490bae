/*
 * Pools MySQL connections for the process. TMyConnectionParameters adds every MySQL setting to the
 * shared parameters, so comparing and copying them also covers the TLS settings where those
 * matter. TMyLocalConnectionPool turns a pool's parameters into a connected TMySQLConnection, and
 * TMyConnectionPoolManager makes those pools. The static GetConnection and Clear reach one
 * manager, held in a slot that is built on first use. That manager is created under the slot's
 * lock on the first GetConnection and is kept until the process ends.
 */
#include "dac/mysql/provider/my_connection_pool.h"

#include "dac/mysql/client/api/mysql_api_objects.h"
#include "dac/mysql/provider/my_property_codes.h"
#include "dac/store/runtime/host_hooks.h"
#include "platform/process/critical_section.h"

namespace dac {

DAC_DEFINE_CLASS(TMyConnectionParameters, TDKConnectionParameters, ::dac::TMetaClassOf<TMyConnectionParameters>)
DAC_DEFINE_CLASS(TMyLocalConnectionPool, TDKLocalConnectionPool, ::dac::TMetaClass)
DAC_DEFINE_CLASS(TMyConnectionPoolManager, TDKConnectionPoolManager, ::dac::TMetaClass)

namespace {

// The process's manager and the lock that makes it once. The client API
// objects are made first, so they outlive the manager, whose last idle
// connections close through them when the process ends.
struct ManagerSlot {
  ManagerSlot() { MakeMySQLAPIs(); }
  plat::CriticalSection lock;
  std::unique_ptr<TMyConnectionPoolManager> manager;
};

ManagerSlot& Slot() {
  // A local static: the language builds it once, on the first call, even when threads race, so the
  // client API objects exist before any manager does.
  static ManagerSlot slot;
  return slot;
}

}  // namespace

// ---- parameters ----

bool TMyConnectionParameters::Equals(const TDKConnectionParameters* other) const {
  // A mismatch in the inherited settings decides at once.
  if (!TDKConnectionParameters::Equals(other)) return false;
  const auto* my = dynamic_cast<const TMyConnectionParameters*>(other);
  // Against plain parameters, only the inherited settings count.
  if (!my) return true;
  // The database as written: the server tells names apart by case.
  const bool same = Database == my->Database && Port == my->Port && IOHandler == my->IOHandler &&
                    ConnectionTimeout == my->ConnectionTimeout && IsolationLevel == my->IsolationLevel &&
                    Compress == my->Compress && UseUnicode == my->UseUnicode && Charset == my->Charset &&
                    Protocol == my->Protocol && Embedded == my->Embedded && EmbeddedParams == my->EmbeddedParams &&
                    NumericType == my->NumericType &&
                    Direct == my->Direct;
  // For example, two sets that differ only in SSLKey compare equal under mpDefault and unequal
  // under mpSSL.
  if (!same || Protocol != TMyProtocol::mpSSL) return same;
  return SSLCipher == my->SSLCipher && SSLCA == my->SSLCA && SSLKey == my->SSLKey && SSLCert == my->SSLCert;
}

void TMyConnectionParameters::AssignTo(TPersistent* dest) const {
  // MySQL settings go only to MySQL parameters; a plain destination still gets the inherited ones
  // below.
  if (auto* target = dynamic_cast<TMyConnectionParameters*>(dest)) {
    target->Database = Database;
    target->Port = Port;
    target->IOHandler = IOHandler;
    target->ConnectionTimeout = ConnectionTimeout;
    target->IsolationLevel = IsolationLevel;
    target->Compress = Compress;
    target->UseUnicode = UseUnicode;
    target->Charset = Charset;
    target->Protocol = Protocol;
    target->Embedded = Embedded;
    target->EmbeddedParams = EmbeddedParams;
    target->NumericType = NumericType;
    target->Direct = Direct;
    target->SSLCipher = SSLCipher;
    target->SSLCA = SSLCA;
    target->SSLKey = SSLKey;
    target->SSLCert = SSLCert;
  }
  TDKConnectionParameters::AssignTo(dest);
}

// ---- pool ----

TMyLocalConnectionPool::TMyLocalConnectionPool(TDKConnectionPoolManager* manager,
                                               const TDKConnectionParameters& parameters)
    : TDKLocalConnectionPool(manager, parameters) {}

std::unique_ptr<TDKConnection> TMyLocalConnectionPool::CreateNewConnector() {
  // A pool made for plain parameters connects with the MySQL defaults.
  const auto* given = dynamic_cast<const TMyConnectionParameters*>(&ConnectionParameters());
  // Built on every call and used only when the pool's parameters are plain: port 0, a 15-second
  // timeout, read-committed isolation and the built-in protocol.
  const TMyConnectionParameters defaults;
  const TMyConnectionParameters& p = given ? *given : defaults;

  auto connection = std::make_unique<TMySQLConnection>();
  connection->SetProp(prMyDatabase, Variant(p.Database));
  connection->SetProp(prMyConnectionTimeout, Variant(p.ConnectionTimeout));
  connection->SetProp(prMyPort, Variant(p.Port));
  connection->SetProp(prMyIsolationLevel, Variant(static_cast<int32_t>(p.IsolationLevel)));
  connection->SetIOHandler(p.IOHandler);
  connection->SetAPI(MySQLAPIFor(p.Embedded, p.Direct));
  connection->SetProp(prMyEmbParams, Variant(p.EmbeddedParams));
  connection->SetProp(prMyCompress, Variant(p.Compress));
  connection->SetProp(prMyUseUnicode, Variant(p.UseUnicode));
  connection->SetProp(prMyCharset, Variant(p.Charset));
  connection->SetProp(prMyProtocol, Variant(static_cast<int32_t>(p.Protocol)));
  connection->SetProp(prMyNumericType, Variant(static_cast<int32_t>(p.NumericType)));
  connection->SetProp(prMySSLCipher, Variant(p.SSLCipher));
  connection->SetProp(prMySSLCA, Variant(p.SSLCA));
  connection->SetProp(prMySSLKey, Variant(p.SSLKey));
  connection->SetProp(prMySSLCert, Variant(p.SSLCert));

  // Login and server come from the inherited part, so plain parameters supply them too.
  const TDKConnectionParameters& login = ConnectionParameters();
  StartWait();
  // StopWait must follow every StartWait: on a failed connect it runs before the original error is
  // rethrown to the caller.
  try {
    connection->SetUsername(login.Username);
    connection->SetPassword(login.Password);
    connection->SetServer(login.Server);
    connection->Connect("");
  } catch (...) {
    StopWait();
    throw;
  }
  StopWait();
  // What the pool's key promises the next user; checked at every return.
  connection->RememberSessionSettings();
  return connection;
}

// ---- manager ----

TMyConnectionPoolManager::~TMyConnectionPoolManager() { Shutdown(); }

std::shared_ptr<TDKConnectionPool> TMyConnectionPoolManager::CreateDKConnectionPool(
    const TDKConnectionParameters& parameters) {
  return std::make_shared<TMyLocalConnectionPool>(this, parameters);
}

TDKConnection* TMyConnectionPoolManager::GetConnection(const TDKConnectionParameters& parameters) {
  ManagerSlot& slot = Slot();
  TMyConnectionPoolManager* manager;
  {
    // The lock covers only making or reading the manager; the connection itself is taken outside
    // it, so a slow connect holds up no other caller.
    plat::CriticalSectionGuard guard(slot.lock);
    if (!slot.manager) {
      auto made = std::make_unique<TMyConnectionPoolManager>();
      // Init runs before the manager is stored in the slot: if it throws, the slot stays empty and
      // the next call tries again.
      made->Init();
      slot.manager = std::move(made);
    }
    manager = slot.manager.get();
  }
  return manager->InternalGetConnection(parameters);
}

// The manager, once made, lives until the process ends: no lock is needed
// while it clears.
void TMyConnectionPoolManager::Clear() {
  ManagerSlot& slot = Slot();
  TMyConnectionPoolManager* manager;
  {
    plat::CriticalSectionGuard guard(slot.lock);
    manager = slot.manager.get();
  }
  // Nothing to clear when GetConnection has never been called.
  if (manager) manager->InternalClear();
}

}  // namespace dac
