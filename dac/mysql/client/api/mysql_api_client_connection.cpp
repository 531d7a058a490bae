// The client library's API: connections, the TLS they were asked for, and
// the server's state read from them.
#include "dac/mysql/client/api/mysql_api_client_handles.h"

#include <memory>
#include <string_view>

#include "dac/mysql/client/api/mysql_api_embedded.h"
#include "dac/mysql/client/wire/protocol.h"

namespace dac {

using namespace client_library;

// ---- connections ----

uint32_t TMySQLAPIClient::mysql_field_count(PMySqlCon con) {
  return DAC_CALL(mysql_field_count)(Use(ConnectionOf(con)));
}
uint64_t TMySQLAPIClient::mysql_affected_rows(PMySqlCon con) {
  return DAC_CALL(mysql_affected_rows)(Use(ConnectionOf(con)));
}
uint64_t TMySQLAPIClient::mysql_insert_id(PMySqlCon con) { return DAC_CALL(mysql_insert_id)(Use(ConnectionOf(con))); }

uint32_t TMySQLAPIClient::mysql_errno(PMySqlCon con) { return ErrorOf(*this, Bound(), ConnectionOf(con)).code; }
std::string TMySQLAPIClient::mysql_error(PMySqlCon con) { return ErrorOf(*this, Bound(), ConnectionOf(con)).text; }
std::string TMySQLAPIClient::mysql_sqlstate(PMySqlCon con) { return ErrorOf(*this, Bound(), ConnectionOf(con)).state; }

std::string TMySQLAPIClient::mysql_info(PMySqlCon con) { return Text(DAC_CALL(mysql_info)(Use(ConnectionOf(con)))); }
// Asked from another thread too (BreakExec): it leaves the connection's
// last error alone.
uint32_t TMySQLAPIClient::mysql_thread_id(PMySqlCon con) {
  const ClientConnection& connection = ConnectionOf(con);
  const auto id = static_cast<uint32_t>(DAC_CALL(mysql_thread_id)(connection.mysql));
  return id != 0 ? id : connection.server_thread;
}
std::string TMySQLAPIClient::mysql_character_set_name(PMySqlCon con) {
  return Text(DAC_CALL(mysql_character_set_name)(Use(ConnectionOf(con))));
}

// Text travels in the system's 8-bit code page unless the caller sets another.
void* TMySQLAPIClient::NewLibraryConnection() {
  MYSQL* mysql = DAC_CALL(mysql_init)(nullptr);
  if (mysql) DAC_CALL(mysql_options)(mysql, ::MYSQL_SET_CHARSET_NAME, "latin1");
  return mysql;
}

PMySqlCon TMySQLAPIClient::mysql_init(PMySqlCon) {
  auto* mysql = static_cast<MYSQL*>(NewLibraryConnection());
  if (!mysql) return nullptr;
  auto connection = std::make_unique<ClientConnection>();
  connection->mysql = mysql;
  try {
    GuardLocalFiles(mysql, connection.get());
  } catch (...) {
    DAC_CALL(mysql_close)(mysql);
    throw;
  }
  ++open_connections_;
  return reinterpret_cast<PMySqlCon>(connection.release());
}

int32_t TMySQLAPIClient::mysql_ssl_set(PMySqlCon con, const char* key, const char* cert, const char* ca,
                                       const char* capath, const char* cipher) {
  ClientConnection& connection = ConnectionOf(con);
  connection.tls_wanted = true;
  connection.tls_verified = (ca && *ca) || (capath && *capath);
  return static_cast<int32_t>(DAC_CALL(mysql_ssl_set)(Use(connection), key, cert, ca, capath, cipher));
}

namespace {

constexpr const char* kClearTextRefused =
    "the server asked for the password in clear (mysql_clear_password or dialog), which goes only through the "
    "local socket or over TLS verified by a CA";

// Whether the library goes through the local server's Unix socket: it does
// for the local host unless TCP is asked for.
bool ThroughLocalSocket(const ClientConnection& connection, const char* host) {
  const bool local_host = !host || !*host || std::string_view(host) == "localhost";
  return local_host && connection.protocol != MYSQL_PROTOCOL_TCP;
}

}  // namespace

// With a CA the library verifies the server, and then also refuses a
// greeting without the TLS offer before the log-in goes out. Without one
// nothing stops it from logging in in clear: such a connection is closed
// at once, before any statement, and refused as the direct API refuses it.
// A password goes as it is only where no one between can read it: through
// the local socket or over verified TLS (unverified TLS may be no TLS at
// the log-in).
PMySqlCon TMySQLAPIClient::mysql_real_connect(PMySqlCon con, const char* host, const char* user, const char* passwd,
                                              const char* db, uint32_t port, const char* unix_socket,
                                              uint32_t client_flag) {
  ClientConnection& connection = ConnectionOf(con);
  MYSQL* mysql = Use(connection);
  if (connection.tls_verified) {
    const my_bool verify = 1;
    DAC_CALL(mysql_options)(mysql, ::MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
  }
  const bool hidden = !connection.tls_verified && !ThroughLocalSocket(connection, host);
  if (hidden && !HideClearTextPassword(mysql)) {
    connection.refusal.Set(EMySqlException(
        kCrUnknownError, "The client library (" + GetLibraryName() +
                             ") cannot refuse to send the password in clear (MARIADB_OPT_RESTRICTED_AUTH)"));
    return nullptr;
  }
  const bool select_later = db && *db && !SelectsDatabaseAtConnect();
  bool connected =
      DAC_CALL(mysql_real_connect)(mysql, host, user, passwd, select_later ? nullptr : db, port, unix_socket, client_flag);
  // The library's own words name a method the server did not ask for.
  if (!connected && hidden && DAC_CALL(mysql_errno)(mysql) == CR_PLUGIN_NOT_ALLOWED)
    connection.refusal.Set(EMySqlException(kCrServerHandshakeErr, kClearTextRefused));
  Refusal refusal;
  if (connected && connection.tls_wanted && !TlsInUse(mysql, connection.tls_verified)) {
    refusal.Set(EMySqlException(kCrSslConnectionError, "The server does not offer TLS"));
  } else if (connected && select_later && SelectDatabase(mysql, db) != 0) {
    refusal = ErrorOf(*this, Bound(), connection);
    if (refusal.code == 0) refusal.Set(kCrMalformedPacket);
  }
  if (connected && !refusal.code) {
    connection.user = Text(user);
    connection.password = Text(passwd);
    Connected(&connection);
  }
  // A connect makes a new transport: the next setting gives it its time-outs.
  connection.open_waits[0] = connection.open_waits[1] = -1;
  if (refusal.code) {
    // The caller gets a connection as a failed connect leaves it.
    DAC_CALL(mysql_close)(mysql);
    connection.mysql = static_cast<MYSQL*>(NewLibraryConnection());
    if (connection.mysql) GuardLocalFiles(connection.mysql, &connection);
    connection.refusal = refusal;
    connected = false;
  }
  return DAC_NAMED(connection, con, !connected);
}

// As a statement: the embedded server's library loses the error of its
// mysql_select_db as well.
int32_t TMySQLAPIClient::SelectDatabase(void* library_mysql, const char* db) {
  std::string use = "USE `";
  for (const char* c = db; *c; ++c) use += *c == '`' ? std::string("``") : std::string(1, *c);
  use += '`';
  auto* mysql = static_cast<MYSQL*>(library_mysql);
  return DAC_CALL(mysql_real_query)(mysql, use.data(), static_cast<unsigned long>(use.size()));
}

bool TMySQLAPIClient::TlsInUse(void* library_mysql, bool) {
  auto cipher = Bound().mysql_get_ssl_cipher;
  return cipher && cipher(static_cast<MYSQL*>(library_mysql)) != nullptr;
}

// Defined here, beside the library's header: the embedded server's library
// gives no cipher, and no host information for its server in the process.
bool TMySQLAPIEmbedded::TlsInUse(void* library_mysql, bool verified) {
  return verified || DAC_CALL(mysql_get_host_info)(static_cast<MYSQL*>(library_mysql)) == nullptr;
}

void TMySQLAPIClient::mysql_close(PMySqlCon con) {
  if (!con) return;
  std::unique_ptr<ClientConnection> connection(&ConnectionOf(con));
  for (ClientStatement* statement : connection->statements) statement->owner = nullptr;
  --open_connections_;
  DAC_CALL(mysql_close)(connection->mysql);
}

int32_t TMySQLAPIClient::mysql_select_db(PMySqlCon con, const char* db) {
  ClientConnection& connection = ConnectionOf(con);
  const int32_t outcome = DAC_CALL(mysql_select_db)(Use(connection), db);
  return DAC_NAMED(connection, outcome, outcome != 0);
}

int32_t TMySQLAPIClient::mysql_real_query(PMySqlCon con, const std::string& query, uint32_t length) {
  ClientConnection& connection = ConnectionOf(con);
  MYSQL* mysql = Use(connection);
  connection.result_taken = false;
  try {
    CheckedQueryLength(query, length);
  } catch (const EMySqlException& e) {
    connection.refusal.Set(e);
    return 1;
  }
  NameLocalFiles(&connection, query.data(), length);
  int32_t outcome = 0;
  const bool late =
      RunStatement(&connection, [&] { outcome = DAC_CALL(mysql_real_query)(mysql, query.data(), length); });
  // A refused file fails the query whatever the server answered the empty one.
  outcome |= connection.refusal.code ? 1 : 0;
  if (late) outcome = TimedOut(&connection, outcome);
  return DAC_NAMED(connection, outcome, outcome != 0);
}

int32_t TMySQLAPIClient::mysql_kill(PMySqlCon con, uint32_t pid) {
  ClientConnection& connection = ConnectionOf(con);
  const int32_t outcome = DAC_CALL(mysql_kill)(Use(connection), pid);
  return DAC_NAMED(connection, outcome, outcome != 0);
}
int32_t TMySQLAPIClient::mysql_ping(PMySqlCon con) {
  ClientConnection& connection = ConnectionOf(con);
  const int32_t outcome = DAC_CALL(mysql_ping)(Use(connection));
  return DAC_NAMED(connection, outcome, outcome != 0);
}

std::string TMySQLAPIClient::mysql_get_server_info(PMySqlCon con) {
  return Text(DAC_CALL(mysql_get_server_info)(ConnectionOf(con).mysql));
}
std::string TMySQLAPIClient::mysql_get_client_info() { return Text(DAC_CALL(mysql_get_client_info)()); }
std::string TMySQLAPIClient::mysql_get_host_info(PMySqlCon con) {
  return Text(DAC_CALL(mysql_get_host_info)(ConnectionOf(con).mysql));
}

int32_t TMySQLAPIClient::mysql_options(PMySqlCon con, TMySqlOption option, const void* value) {
  ClientConnection& connection = ConnectionOf(con);
  if (option == MYSQL_OPT_PROTOCOL) connection.protocol = value ? *static_cast<const uint32_t*>(value) : 0;
  const int32_t outcome = DAC_CALL(mysql_options)(Use(connection), static_cast<enum mysql_option>(option), value);
  const bool read = option == MYSQL_OPT_READ_TIMEOUT;
  if (outcome != 0 || !value || (!read && option != MYSQL_OPT_WRITE_TIMEOUT)) return outcome;
  const uint32_t seconds = *static_cast<const uint32_t*>(value);
  if (read) connection.read_timeout = seconds;
  // Every command sets both, mostly to what they are: the transport is
  // changed only when they change.
  int64_t& in_force = connection.open_waits[read ? 0 : 1];
  if (in_force != seconds) SetOpenConnectionWait(connection.mysql, read, seconds);
  in_force = seconds;
  return outcome;
}

bool TMySQLAPIClient::mysql_more_results(PMySqlCon con) {
  return DAC_CALL(mysql_more_results)(Use(ConnectionOf(con))) != 0;
}
int32_t TMySQLAPIClient::mysql_next_result(PMySqlCon con) {
  ClientConnection& connection = ConnectionOf(con);
  MYSQL* mysql = Use(connection);
  int32_t outcome = 0;
  const bool late = RunStatement(&connection, [&] { outcome = DAC_CALL(mysql_next_result)(mysql); });
  if (outcome <= 0 && connection.refusal.code) outcome = 1;
  if (late) outcome = TimedOut(&connection, outcome);
  if (outcome == 0) connection.result_taken = false;
  return DAC_NAMED(connection, outcome, outcome > 0);
}

uint32_t TMySQLAPIClient::_mysql_server_status(PMySqlCon con) {
  MYSQL* mysql = ConnectionOf(con).mysql;
  if (Bound().mariadb_get_infov) {
    unsigned int status = 0;
    if (Bound().mariadb_get_infov(mysql, MARIADB_CONNECTION_SERVER_STATUS, &status) == 0) return status;
  }
  // The library escapes a quote as '' exactly when the flag is set.
  char escaped[3] = {};
  DAC_CALL(mysql_real_escape_string)(mysql, escaped, "'", 1);
  uint32_t status = escaped[0] == '\'' ? kServerStatusNoBackslashEscapes : 0;
  if (DAC_CALL(mysql_more_results)(mysql)) status |= kServerMoreResultsExists;
  // Kept there as the server's last status left it, a failed statement's too.
  status |= mysql->server_status & kServerStatusInTrans;
  return status;
}

int32_t TMySQLAPIClient::mysql_server_init(int argc, char** argv, char** groups) {
  return DAC_CALL(mysql_server_init)(argc, argv, groups);
}
void TMySQLAPIClient::mysql_server_end() { DAC_CALL(mysql_server_end)(); }

}  // namespace dac
