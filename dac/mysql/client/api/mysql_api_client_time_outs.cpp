// The client library's API: the read and write time-outs of an open
// connection, and, for the embedded server in the process, the end of a
// statement that runs past them.
#include <algorithm>
#include <climits>
#include <cstdlib>

#include "dac/mysql/client/api/mysql_api_client_handles.h"
#include "dac/mysql/client/api/mysql_api_embedded.h"
#include "platform/network/client_socket.h"

namespace dac {

using namespace client_library;

namespace {

// What the server says of a statement it was told to end.
constexpr uint32_t kQueryInterrupted = 1317;

Refusal PastTimeOut(uint32_t seconds) {
  return Refusal{kQueryInterrupted,
                 "Query execution was interrupted: it ran longer than its time-out of " + std::to_string(seconds) +
                     " s",
                 "70100"};
}

}  // namespace

// ---- the client library ----

// The library sets its time-outs where it waits when it connects, and only
// then. On an open connection they are set here, as it sets them: on its
// transport record (milliseconds, -1 for none), which plain reads and writes
// wait by, and on the socket, which TLS reads and writes wait on.
void TMySQLAPIClient::SetOpenConnectionWait(void* library_mysql, bool read, uint32_t seconds) {
  auto* mysql = static_cast<MYSQL*>(library_mysql);
  MARIADB_PVIO* pvio = mysql->net.pvio;
  if (!pvio) return;
  const uint32_t limit = static_cast<uint32_t>(INT_MAX / 1000);
  pvio->timeout[read ? PVIO_READ_TIMEOUT : PVIO_WRITE_TIMEOUT] =
      seconds == 0 ? -1 : static_cast<int>(std::min(seconds, limit) * 1000);
  const auto socket_of = Bound().mysql_get_socket;
  const my_socket socket = socket_of ? socket_of(mysql) : -1;
  if (socket < 0) return;
  // A TLS write that the server stops taking waits on the socket twice (a
  // send that took part of it, then one that took nothing) before it
  // fails: half the time-out each keeps the whole within it.
  const bool tls_write = !read && seconds > 0 && TlsInUse(mysql, false);
  plat::SetSocketTimeoutMilliseconds(socket, read, seconds * int64_t{1000} / (tls_write ? 2 : 1));
}

void TMySQLAPIClient::Connected(void*) {}

bool TMySQLAPIClient::RunStatement(void*, const std::function<void()>& call) {
  call();
  return false;
}

// A statement told to end that ended without an error ran to its end, and
// is reported so (its rows, where it has some, end in the server's error
// when they were cut short), unless it took the end as a warning and
// changed nothing: DO SLEEP(...) does.
bool TMySQLAPIClient::StoppedSilently(void* library_mysql, uint64_t affected_rows) {
  const auto warnings = Bound().mysql_warning_count;
  return affected_rows == 0 && warnings && warnings(static_cast<MYSQL*>(library_mysql)) > 0;
}

int32_t TMySQLAPIClient::TimedOut(void* connection_record, int32_t outcome) {
  ClientConnection& connection = *static_cast<ClientConnection*>(connection_record);
  MYSQL* mysql = connection.mysql;
  if (outcome != 0 || DAC_CALL(mysql_field_count)(mysql) > 0) return outcome;
  if (!StoppedSilently(mysql, DAC_CALL(mysql_affected_rows)(mysql))) return 0;
  // The later statements of the text ran meanwhile, or were cut off too.
  for (;;) {
    if (MYSQL_RES* result = DAC_CALL(mysql_use_result)(mysql)) {
      while (DAC_CALL(mysql_fetch_row)(result)) {
      }
      DAC_CALL(mysql_free_result)(result);
    }
    if (!DAC_CALL(mysql_more_results)(mysql) || DAC_CALL(mysql_next_result)(mysql) != 0) break;
  }
  connection.refusal = PastTimeOut(connection.read_timeout);
  return 1;
}

int32_t TMySQLAPIClient::TimedOutStatement(void* statement_record, int32_t outcome) {
  ClientStatement& statement = *static_cast<ClientStatement*>(statement_record);
  if (outcome != 0 || !statement.owner || DAC_CALL(mysql_stmt_field_count)(statement.stmt) > 0) return outcome;
  if (!StoppedSilently(statement.owner->mysql, DAC_CALL(mysql_stmt_affected_rows)(statement.stmt))) return 0;
  DAC_CALL(mysql_stmt_free_result)(statement.stmt);
  while (DAC_CALL(mysql_stmt_next_result)(statement.stmt) == 0) DAC_CALL(mysql_stmt_free_result)(statement.stmt);
  statement.refusal = PastTimeOut(statement.owner->read_timeout);
  return 1;
}

// ---- the embedded server ----

// The server's own client code keeps its connection record's NET first and
// sets its time-outs on the transport, where it has one (a server elsewhere;
// the server in the process is called, not waited for).
void TMySQLAPIEmbedded::SetOpenConnectionWait(void* library_mysql, bool read, uint32_t seconds) {
  using SetNetTimeout = void (*)(void* net, unsigned int seconds);
  void* set = read ? Bound().my_net_set_read_timeout : Bound().my_net_set_write_timeout;
  if (set) reinterpret_cast<SetNetTimeout>(set)(library_mysql, seconds);
}

// The library gives no host information for the server in the process.
void TMySQLAPIEmbedded::Connected(void* connection_record) {
  ClientConnection& connection = *static_cast<ClientConnection*>(connection_record);
  MYSQL* mysql = connection.mysql;
  if (DAC_CALL(mysql_get_host_info)(mysql) != nullptr) return;
  const std::string sql = "SELECT CONNECTION_ID()";
  if (DAC_CALL(mysql_real_query)(mysql, sql.data(), static_cast<unsigned long>(sql.size())) != 0) return;
  MYSQL_RES* result = DAC_CALL(mysql_use_result)(mysql);
  if (!result) return;
  for (MYSQL_ROW row; (row = DAC_CALL(mysql_fetch_row)(result)) != nullptr;)
    if (row[0]) connection.server_thread = static_cast<uint32_t>(std::strtoul(row[0], nullptr, 10));
  DAC_CALL(mysql_free_result)(result);
}

bool TMySQLAPIEmbedded::RunStatement(void* connection_record, const std::function<void()>& call) {
  const ClientConnection& connection = *static_cast<ClientConnection*>(connection_record);
  const uint32_t seconds = connection.read_timeout;
  if (seconds == 0 || seconds >= kNoTimeOut || connection.server_thread == 0) {
    call();
    return false;
  }
  // The caller's record holds while the watch may act for it.
  const std::function<void()> kill = [this, &connection] {
    const std::string sql = "KILL QUERY " + std::to_string(connection.server_thread);
    auto* killer = static_cast<MYSQL*>(NewLibraryConnection());
    if (killer && DAC_CALL(mysql_real_connect)(killer, nullptr, connection.user.c_str(), connection.password.c_str(),
                                               nullptr, 0, nullptr, 0))
      DAC_CALL(mysql_real_query)(killer, sql.data(), static_cast<unsigned long>(sql.size()));
    if (killer) DAC_CALL(mysql_close)(killer);
    // The library keeps state for each thread that used it.
    if (Bound().mysql_thread_end) Bound().mysql_thread_end();
  };
  return statement_watch_.Run(seconds, kill, call);
}

}  // namespace dac

#undef DAC_NAMED
#undef DAC_CALL
