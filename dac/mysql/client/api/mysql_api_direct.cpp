/*
 * Implements the client API over the library's own protocol objects instead of a loaded client
 * library. Connection, result, statement and row handles are opaque pointers cast back to
 * TMySqlSession, TMySqlResultSet, TMySqlStmt and TMySqlBinds. Calls that talk to the server run
 * their work through Guarded, which clears the object's last error, then turns an EMySqlException
 * into that object's last error and the call's return code. Rows are one TMySqlBinds per result: a
 * shared buffer holding each column's offset, length and null flag. Value accessors check the
 * column against the row's Count before reading.
 */
#include "dac/mysql/client/api/mysql_api_direct.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "dac/framework/classes/exceptions.h"
#include "dac/mysql/client/session/mysql_result_set.h"
#include "dac/mysql/client/session/mysql_session.h"
#include "dac/mysql/client/session/mysql_stmt.h"
#include "dac/mysql/client/wire/client_errors.h"

namespace dac {

DAC_DEFINE_CLASS(TMySQLAPIDirect, TMySQLAPI, TMetaClass)

namespace {

// mysql_get_client_info returns this text, and CheckMySQLLib stores it as client_version_.
const char kClientInfo[] = "4.1.3 Direct";

// A connection handle is the TMySqlSession that mysql_init allocated. DAC_ASSERT checks for a nil
// handle before the cast; ResultOf and StmtOf do the same for their handles.
TMySqlSession& SessionOf(PMySqlCon con) {
  DAC_ASSERT(con != nullptr, "nil connection handle");
  return *reinterpret_cast<TMySqlSession*>(con);
}

TMySqlResultSet& ResultOf(PMySqlRes result) {
  DAC_ASSERT(result != nullptr, "nil result handle");
  return *reinterpret_cast<TMySqlResultSet*>(result);
}

TMySqlStmt& StmtOf(PMySqlStmt stmt) {
  DAC_ASSERT(stmt != nullptr, "nil statement handle");
  return *reinterpret_cast<TMySqlStmt*>(stmt);
}

// A pointer-to-pointer reinterpret_cast keeps null as null, so mysql_use_result returns a nil
// handle when it made no result.
PMySqlRes ResultHandle(TMySqlResultSet* result) { return reinterpret_cast<PMySqlRes>(result); }
PMySqlRow RowHandle(TMySqlBinds* binds) { return reinterpret_cast<PMySqlRow>(binds); }

// One value of a row.
const TMySqlBinds& BindsOf(PMySqlRow row) {
  // A row handle is the result's own TMySqlBinds, not a copy of the row.
  DAC_ASSERT(row != nullptr, "nil row");
  return *reinterpret_cast<const TMySqlBinds*>(row);
}
// Out of line, so that the checks cost the hot paths no stack frame.
[[noreturn]] __attribute__((noinline, cold)) void ColumnBeyondTheRow() {
  AssertionFailed("column beyond the row", __FILE__, __LINE__);
}
[[noreturn]] __attribute__((noinline, cold)) void NilHandle() {
  AssertionFailed("nil result handle or row", __FILE__, __LINE__);
}
// Column is unsigned, so it needs only an upper check: with Count 3, columns 0 to 2 pass and
// column 3 fails. The binds are returned so the check can sit inside the indexing expression.
inline const TMySqlBinds& CheckedBinds(const TMySqlBinds& binds, uint32_t column) {
  if (column >= static_cast<uint32_t>(binds.Count())) ColumnBeyondTheRow();
  return binds;
}
// Returns the column's bind descriptor (offset, length, null flag) by value.
TMySqlBind ValueOf(PMySqlRow row, uint32_t column) {
  return CheckedBinds(BindsOf(row), column)[static_cast<int>(column)];
}
// A non-null value is the start of the row's shared buffer plus the value's offset.
const char* ValuePtr(const TMySqlBinds& binds, const TMySqlBind& value) {
  return value.is_null ? nullptr : reinterpret_cast<const char*>(binds.GetBuffer()) + value.offset;
}

// Copies at most length bytes of the value, never more than it holds; the count.
size_t CopyValue(PMySqlRow row, uint32_t column, void* buffer, int length) {
  const TMySqlBind value = ValueOf(row, column);
  // A null value, a length of zero or less, or a nil buffer copies nothing and counts 0.
  if (value.is_null || length <= 0 || !buffer) return 0;
  // With length 10, a 4-byte value copies 4 bytes; with length 3 it copies 3. No terminator is
  // added here.
  const size_t count = std::min(static_cast<size_t>(length), static_cast<size_t>(value.length));
  if (count > 0) std::memcpy(buffer, ValuePtr(BindsOf(row), value), count);
  return count;
}

void CopyLengths(const TMySqlBinds* binds, int count, TMySqlLengths& lengths) {
  // Takes the smaller of the two counts: count 5 over a 3-column row copies 3 lengths. Nil binds
  // or zero columns leave the vector empty.
  const size_t n = static_cast<size_t>(binds ? std::min(count, binds->Count()) : 0);
  if (n == 0) {
    lengths.clear();
    return;
  }
  lengths.assign(binds->Lengths(), binds->Lengths() + n);
}

// A nil C string becomes an empty string, so callees cannot tell nil from empty.
std::string Text(const char* text) { return text ? std::string(text) : std::string(); }

// Being [[noreturn]], it lets the stubs at the end compile without return statements.
[[noreturn]] void NotProvided(const char* operation) {
  AssertionFailed(std::string(operation) + " is not provided by the direct API", __FILE__, __LINE__);
}

// Clears the target's error, runs the work and turns a protocol failure into
// the target's error; the code, 0 on success.
template <typename Target, typename Work>
int32_t Guarded(Target& target, Work&& work) {
  // The old error is cleared first, so a successful call leaves code 0 and an empty message
  // behind.
  if (target.GetLastErrorCode() != 0 || !target.GetLastError().empty()) {
    target.SetLastErrorCode(0);
    target.SetLastError(std::string());
  }
  // Only EMySqlException is caught; any other exception leaves with the error already cleared.
  try {
    work();
    return 0;
  } catch (const EMySqlException& e) {
    target.SetLastErrorCode(e.ErrorCode());
    target.SetLastError(e.Message());
    return e.ErrorCode();
  }
}

[[noreturn]] void OutOfSync(const TMySqlSession& session) {
  // Thrown inside Guarded's work, so the out-of-sync code becomes the object's error and the
  // call's return value, and the message carries the status.
  throw EMySqlException(kCrCommandsOutOfSync, "mysql.status = " + std::to_string(session.GetStatus()));
}

// The 32-bit option value; 2028 for a nil pointer.
uint32_t OptionValue(const void* value) {
  // A nil value throws, and Guarded returns that code from mysql_options. memcpy reads the four
  // bytes without needing an aligned uint32_t.
  if (!value) throw EMySqlException(kCrNullPointer);
  uint32_t number;
  std::memcpy(&number, value, sizeof number);
  return number;
}

// Values above INT32_MAX are capped rather than wrapped: 0xFFFFFFFF becomes 2147483647, not -1.
int ClampedSeconds(uint32_t seconds) { return static_cast<int>(std::min<uint32_t>(seconds, INT32_MAX)); }

// _mysql_fetch_field_direct widens the reported length only for these column types.
bool IsTextColumnType(uint8_t type) {
  return type == mftVarChar || type == mftEnum || type == mftSet || type == mftVarString || type == mftString;
}

}  // namespace

// A function-local static is built once, on the first call, and every caller shares that one
// instance.
TMySQLAPIDirect& MyAPIDirect() {
  static TMySQLAPIDirect api;
  return api;
}

// ---- connections ----

uint32_t TMySQLAPIDirect::mysql_field_count(PMySqlCon con) {
  return static_cast<uint32_t>(SessionOf(con).GetFieldCount());
}
uint64_t TMySQLAPIDirect::mysql_affected_rows(PMySqlCon con) {
  return static_cast<uint64_t>(SessionOf(con).GetAffectedRows());
}
uint64_t TMySQLAPIDirect::mysql_insert_id(PMySqlCon con) { return SessionOf(con).GetInsertId(); }
uint32_t TMySQLAPIDirect::mysql_errno(PMySqlCon con) {
  return static_cast<uint32_t>(SessionOf(con).GetLastErrorCode());
}
std::string TMySQLAPIDirect::mysql_error(PMySqlCon con) { return SessionOf(con).GetLastError(); }
std::string TMySQLAPIDirect::mysql_info(PMySqlCon con) { return SessionOf(con).GetInfo(); }
uint32_t TMySQLAPIDirect::mysql_thread_id(PMySqlCon con) { return SessionOf(con).GetThreadId(); }

// Unlike the stubs at the end, this throws NotSupportedException instead of failing an assertion.
std::string TMySQLAPIDirect::mysql_character_set_name(PMySqlCon) {
  throw NotSupportedException("mysql_character_set_name is not supported by the direct API");
}

// The argument is ignored and a new session is always allocated; mysql_close deletes it.
PMySqlCon TMySQLAPIDirect::mysql_init(PMySqlCon) { return reinterpret_cast<PMySqlCon>(new TMySqlSession()); }

int32_t TMySQLAPIDirect::mysql_ssl_set(PMySqlCon con, const char* key, const char* cert, const char* ca,
                                       const char* capath, const char* cipher) {
  TMySqlSession& session = SessionOf(con);
  // Only stores the settings and switches the protocol to SSL; nothing is sent here, so the call
  // returns 0.
  session.SetSslSettings(Text(key), Text(cert), Text(ca), Text(capath), Text(cipher));
  session.SetProtocol(MYSQL_PROTOCOL_SSL);
  return 0;
}

PMySqlCon TMySQLAPIDirect::mysql_real_connect(PMySqlCon con, const char* host, const char* user, const char* passwd,
                                              const char* db, uint32_t port, const char* unix_socket,
                                              uint32_t client_flag) {
  TMySqlSession& session = SessionOf(con);
  // Guarded's code is dropped and the same handle is returned even when Connect fails, so callers
  // must read mysql_errno.
  Guarded(session, [&] {
    session.Connect(Text(host), Text(user), Text(passwd), Text(db), static_cast<int>(port), Text(unix_socket),
                    client_flag);
  });
  return con;
}

void TMySQLAPIDirect::mysql_close(PMySqlCon con) {
  if (!con) return;
  // The unique_ptr deletes the session whether Close returns or throws, including exceptions other
  // than EMySqlException.
  std::unique_ptr<TMySqlSession> session(&SessionOf(con));
  try {
    session->Close();
  } catch (const EMySqlException&) {
    // The connection is going away either way.
  }
}

int32_t TMySQLAPIDirect::mysql_select_db(PMySqlCon con, const char* db) {
  TMySqlSession& session = SessionOf(con);
  return Guarded(session, [&] { session.SelectDb(Text(db)); });
}

int32_t TMySQLAPIDirect::mysql_real_query(PMySqlCon con, const std::string& query, uint32_t length) {
  TMySqlSession& session = SessionOf(con);
  return Guarded(session, [&] {
    // The query length goes through CheckedQueryLength before the command is sent; the reply is
    // then read in the same guarded step.
    session.SimpleCommand(scQuery, reinterpret_cast<const uint8_t*>(query.data()), true, CheckedQueryLength(query, length));
    session.ReadQueryResult();
  });
}

int32_t TMySQLAPIDirect::mysql_kill(PMySqlCon con, uint32_t pid) {
  TMySqlSession& session = SessionOf(con);
  // The id is sent little-endian: pid 0x01020304 goes as bytes 04 03 02 01.
  const uint8_t id[4] = {static_cast<uint8_t>(pid), static_cast<uint8_t>(pid >> 8), static_cast<uint8_t>(pid >> 16),
                         static_cast<uint8_t>(pid >> 24)};
  return Guarded(session, [&] { session.SimpleCommand(scProcessKill, id, false, sizeof id); });
}

int32_t TMySQLAPIDirect::mysql_ping(PMySqlCon con) {
  TMySqlSession& session = SessionOf(con);
  return Guarded(session, [&] { session.Ping(); });
}

// Reading what the connection knows leaves the last error as it was.
std::string TMySQLAPIDirect::mysql_get_server_info(PMySqlCon con) { return SessionOf(con).GetServerVersion(); }

std::string TMySQLAPIDirect::mysql_get_client_info() { return kClientInfo; }

std::string TMySQLAPIDirect::mysql_get_host_info(PMySqlCon con) { return SessionOf(con).GetHostInfo(); }

int32_t TMySQLAPIDirect::mysql_options(PMySqlCon con, TMySqlOption option, const void* value) {
  TMySqlSession& session = SessionOf(con);
  return Guarded(session, [&] {
    switch (option) {
      case MYSQL_OPT_CONNECT_TIMEOUT:
        // OptionValue throws on a nil pointer for every option that reads its value, except local
        // infile.
        session.SetConnectTimeout(ClampedSeconds(OptionValue(value)));
        break;
      // The named-pipe option ignores its value.
      case MYSQL_OPT_NAMED_PIPE:
        session.SetProtocol(MYSQL_PROTOCOL_PIPE);
        break;
      case MYSQL_OPT_LOCAL_INFILE:
        // The || stops before OptionValue, so a nil value enables local infile instead of failing.
        session.SetLocalInfile(!value || OptionValue(value) != 0);
        break;
      case MYSQL_OPT_PROTOCOL:
        session.SetProtocol(static_cast<uint8_t>(OptionValue(value)));
        break;
      // Read and write time-outs share one session setting, so whichever is set last applies to
      // both.
      case MYSQL_OPT_READ_TIMEOUT:
      case MYSQL_OPT_WRITE_TIMEOUT:
        session.SetReadWriteTimeout(ClampedSeconds(OptionValue(value)));
        break;
      case MYSQL_SECURE_AUTH:
        session.SetSecureAuth(OptionValue(value) != 0);
        break;
      // Unknown options are ignored and report success.
      default:
        break;
    }
  });
}

bool TMySQLAPIDirect::mysql_more_results(PMySqlCon con) { return SessionOf(con).MoreResults(); }

int32_t TMySQLAPIDirect::mysql_next_result(PMySqlCon con) {
  TMySqlSession& session = SessionOf(con);
  int32_t outcome = 0;
  const int32_t error = Guarded(session, [&] {
    // Any status other than msReady fails with the out-of-sync error.
    if (session.GetStatus() != msReady) OutOfSync(session);
    session.Apply(NextResultRequested{});
    if (session.MoreResults())
      session.ReadQueryResult();
    else
      outcome = -1;
  });
  // Returns 0 after reading another result, -1 when there are no more, and the error code on
  // failure.
  return error != 0 ? error : outcome;
}

std::string TMySQLAPIDirect::mysql_sqlstate(PMySqlCon con) {
  const TMySqlSession& session = SessionOf(con);
  return SqlStateOf(session.GetLastErrorCode(), session.GetLastError());
}

// Every connect calls this, from any thread, while others read the version.
void TMySQLAPIDirect::CheckMySQLLib() {
  // call_once runs the body once, and every caller that reaches it returns only after that run has
  // set both fields.
  std::call_once(checked_, [this] {
    struct_ver_ = cvDirect;
    client_version_ = mysql_get_client_info();
  });
}

PMySqlCon TMySQLAPIDirect::SetIOHandler(PMySqlCon con, TMyIOHandler* handler) {
  SessionOf(con).SetIOHandler(handler);
  return con;
}

void TMySQLAPIDirect::_mysql_set_stored_proc(PMySqlCon con, bool stored_proc) {
  SessionOf(con).SetStoredProc(stored_proc);
}

// ---- results and rows ----

uint32_t TMySQLAPIDirect::mysql_num_fields(PMySqlRes result) {
  return static_cast<uint32_t>(ResultOf(result).GetFieldCount());
}

PMySqlRes TMySQLAPIDirect::mysql_use_result(PMySqlCon con) {
  TMySqlSession& session = SessionOf(con);
  TMySqlResultSet* result = nullptr;
  Guarded(session, [&] {
    // A command with no fields has no result set: this returns a nil handle and leaves the error
    // clear.
    if (session.GetFieldCount() == 0) return;
    if (session.GetStatus() != msGetResult) OutOfSync(session);
    // The unique_ptr owns the new result until Apply succeeds, so a throw from Apply deletes it.
    auto made = std::make_unique<TMySqlResultSet>(&session);
    session.Apply(ResultTaken{made.get(), nullptr});
    result = made.release();
  });
  return ResultHandle(result);
}

void TMySQLAPIDirect::mysql_free_result(PMySqlRes result) {
  // Unread rows of its own are drained; a failure shows on the next command.
  if (result) delete &ResultOf(result);
}

PMySqlRow TMySQLAPIDirect::mysql_fetch_row(PMySqlRes result) {
  TMySqlResultSet& rows = ResultOf(result);
  // A result whose connection has gone has nobody to tell.
  TMySqlSession* session = rows.GetSession();
  TMySqlBinds* binds = rows.GetBinds();
  bool read = false;
  // Each successful fetch returns the same TMySqlBinds refilled by Read, so a row handle holds the
  // latest row's values. A result with no binds yields no row.
  auto next = [&] { read = binds && rows.Read(binds); };
  if (session) {
    Guarded(*session, next);
  } else {
    // With no session to hold the error, a failure is swallowed and reads as the end of the rows.
    try {
      next();
    } catch (const EMySqlException&) {
      read = false;
    }
  }
  return read ? RowHandle(binds) : nullptr;
}

TMYSQL_FIELD TMySQLAPIDirect::_mysql_fetch_field_direct(PMySqlRes result, uint32_t column, bool use_unicode) {
  const TMySqlResultSet& rows = ResultOf(result);
  DAC_ASSERT(column < static_cast<uint32_t>(rows.GetFieldCount()) && column < rows.GetFieldsInfo().size(),
             "column beyond the result");
  const TMySqlFieldInfo& info = rows.GetFieldsInfo()[column];
  TMYSQL_FIELD field;
  field.name = info.name;
  // An empty original name falls back to the column name.
  field.org_name = info.org_name.empty() ? info.name : info.org_name;
  field.table = info.table;
  field.org_table = info.org_table;
  field.db = info.db;
  field.flags = info.flags;
  field.type = info.type;
  field.decimals = info.decimals;
  field.charsetnr = info.charsetnr;
  field.length = CorrectFieldLen(static_cast<uint32_t>(info.length));
  const TMySqlSession* session = rows.GetSession();
  // Only for a text column of a table, with use_unicode set and the server not on protocol 4.1: a
  // reported length of 10 becomes 30.
  if (use_unicode && !field.table.empty() && session && !session->Getprotocol41() && IsTextColumnType(field.type))
    field.length *= 3;
  return field;
}

void TMySQLAPIDirect::_mysql_fetch_row_values(PMySqlRes, PMySqlRow row, TMySqlRowValues& values) {
  values.Refer(BindsOf(row));
}

void TMySQLAPIDirect::_mysql_fetch_lengths(PMySqlRes result, TMySqlLengths& lengths) {
  const TMySqlResultSet& rows = ResultOf(result);
  CopyLengths(rows.GetBinds(), rows.GetFieldCount(), lengths);
}

bool TMySQLAPIDirect::_mysql_fetch_value_is_null(PMySqlRow row, uint32_t column) {
  return CheckedBinds(BindsOf(row), column).IsNull(static_cast<int>(column));
}

const char* TMySQLAPIDirect::_mysql_fetch_value_ptr(PMySqlRes result, PMySqlRow row, uint32_t column) {
  // Both handles are checked, though only the row is read; the failure path stays out of line in
  // NilHandle.
  if (!result || !row) NilHandle();
  return CheckedBinds(*reinterpret_cast<const TMySqlBinds*>(row), column).ValuePtr(static_cast<int>(column));
}

void TMySQLAPIDirect::_mysql_fetch_value_to_buff(PMySqlRow row, uint32_t column, char* buffer, int offset,
                                                 int length) {
  // The offset is applied only to a real buffer, so a nil buffer stays nil and CopyValue copies
  // nothing.
  CopyValue(row, column, buffer ? buffer + offset : nullptr, length);
}

void TMySQLAPIDirect::_mysql_fetch_value_to_buff(PMySqlRow row, uint32_t column, void* buffer, int length) {
  CopyValue(row, column, buffer, length);
}

void TMySQLAPIDirect::_mysql_fetch_value_to_str(PMySqlRow row, uint32_t column, char* buffer, int offset,
                                                int length) {
  _mysql_fetch_value_to_str(row, column, buffer ? buffer + offset : nullptr, length);
}

// The zero byte is written whatever was copied, so a reused buffer always ends.
void TMySQLAPIDirect::_mysql_fetch_value_to_str(PMySqlRow row, uint32_t column, void* buffer, int length) {
  const size_t count = CopyValue(row, column, buffer, length);
  // The buffer must hold length + 1 bytes, since up to length bytes are copied before the zero. A
  // null value leaves an empty string.
  if (buffer) static_cast<char*>(buffer)[count] = 0;
}

const char* TMySQLAPIDirect::_mysql_fetch_value_arr(PMySqlRow row, uint32_t column, int& offset) {
  // The caller gets the whole row buffer and the value's offset into it, not a pointer to the
  // value.
  offset = ValueOf(row, column).offset;
  return reinterpret_cast<const char*>(BindsOf(row).GetBuffer());
}

std::string TMySQLAPIDirect::_mysql_fetch_value_str(PMySqlRow row, uint32_t column) {
  const TMySqlBind value = ValueOf(row, column);
  const char* at = ValuePtr(BindsOf(row), value);
  // A null value comes back as an empty string, just like an empty value;
  // _mysql_fetch_value_is_null tells them apart.
  return at ? std::string(at, static_cast<size_t>(value.length)) : std::string();
}

// ---- statements ----

PMySqlStmt TMySQLAPIDirect::mysql_stmt_init(PMySqlCon con) {
  // The statement is given the connection's session; mysql_stmt_close deletes the allocation.
  return reinterpret_cast<PMySqlStmt>(new TMySqlStmt(&SessionOf(con)));
}

int32_t TMySQLAPIDirect::mysql_stmt_prepare(PMySqlStmt stmt, const std::string& query, uint32_t length) {
  TMySqlStmt& statement = StmtOf(stmt);
  return Guarded(statement, [&] {
    statement.Prepare(reinterpret_cast<const uint8_t*>(query.data()), CheckedQueryLength(query, length));
  });
}

uint32_t TMySQLAPIDirect::mysql_stmt_param_count(PMySqlStmt stmt) {
  return static_cast<uint32_t>(StmtOf(stmt).GetParamCount());
}

uint32_t TMySQLAPIDirect::mysql_stmt_field_count(PMySqlStmt stmt) {
  return static_cast<uint32_t>(StmtOf(stmt).GetFieldCount());
}

bool TMySQLAPIDirect::mysql_stmt_close(PMySqlStmt stmt) {
  if (!stmt) return false;
  // Whatever Close does, the statement is deleted and false is returned.
  std::unique_ptr<TMySqlStmt> statement(&StmtOf(stmt));
  try {
    statement->Close();
  } catch (const EMySqlException&) {
    // Callers close while cleaning up: the handle goes whatever the connection says.
  }
  return false;
}

bool TMySQLAPIDirect::mysql_stmt_free_result(PMySqlStmt stmt) {
  TMySqlStmt& statement = StmtOf(stmt);
  // Returns true on failure: Guarded's nonzero code becomes true.
  return Guarded(statement, [&] { statement.FreeResult(); }) != 0;
}

uint32_t TMySQLAPIDirect::mysql_stmt_errno(PMySqlStmt stmt) {
  return static_cast<uint32_t>(StmtOf(stmt).GetLastErrorCode());
}
std::string TMySQLAPIDirect::mysql_stmt_error(PMySqlStmt stmt) { return StmtOf(stmt).GetLastError(); }

PMySqlRes TMySQLAPIDirect::mysql_stmt_result_metadata(PMySqlStmt stmt) {
  const TMySqlStmt& statement = StmtOf(stmt);
  TMySqlSession* session = statement.GetSession();
  if (!session || statement.GetFieldCount() == 0) return nullptr;
  // The description is built from the statement's field info, with no rows, and is marked ended
  // without rows. The caller frees it with mysql_free_result. A statement without a session or
  // without fields gets nil.
  auto description =
      std::make_unique<TMySqlResultSet>(session, statement.GetFieldsInfo(), statement.GetFieldCount(), nullptr);
  description->EndWithoutRows();
  return ResultHandle(description.release());
}

std::string TMySQLAPIDirect::mysql_stmt_sqlstate(PMySqlStmt stmt) {
  const TMySqlStmt& statement = StmtOf(stmt);
  return SqlStateOf(statement.GetLastErrorCode(), statement.GetLastError());
}

int32_t TMySQLAPIDirect::mysql_stmt_next_result(PMySqlStmt stmt) {
  TMySqlStmt& statement = StmtOf(stmt);
  int outcome = -1;
  // Returns the error code when the call fails; otherwise NextResult's own value.
  const int32_t error = Guarded(statement, [&] { outcome = statement.NextResult(); });
  return error != 0 ? error : outcome;
}

uint64_t TMySQLAPIDirect::mysql_stmt_affected_rows(PMySqlStmt stmt) {
  return static_cast<uint64_t>(StmtOf(stmt).GetAffectedRows());
}

int32_t TMySQLAPIDirect::_mysql_stmt_fetch(PMySqlStmt stmt, PMySqlRow& row) {
  TMySqlStmt& statement = StmtOf(stmt);
  // The row is cleared first, so a failure or a non-zero Fetch result leaves it nil; it is set
  // only when Fetch returns 0.
  row = nullptr;
  int fetched = kMySqlNoData;
  TMySqlBinds* binds = nullptr;
  const int32_t error = Guarded(statement, [&] { fetched = statement.Fetch(binds); });
  if (error != 0) return error;
  if (fetched == 0) row = RowHandle(binds);
  return fetched;
}

bool TMySQLAPIDirect::_mysql_stmt_rows_in_place() { return true; }

int32_t TMySQLAPIDirect::_mysql_stmt_execute(PMySqlStmt stmt, const TParamDescs& params, bool use_unicode) {
  TMySqlStmt& statement = StmtOf(stmt);
  return Guarded(statement, [&] { statement.Execute(params, use_unicode); });
}

bool TMySQLAPIDirect::_mysql_stmt_bind_result(PMySqlStmt stmt, TMYSQL_BINDS&) {
  TMySqlStmt& statement = StmtOf(stmt);
  // The caller's binds are ignored: the statement gets a new TMySqlBinds sized to its field count.
  // Returns true on failure.
  return Guarded(statement,
                 [&] { statement.BindResult(std::make_unique<TMySqlBinds>(statement.GetFieldCount())); }) != 0;
}

void TMySQLAPIDirect::_mysql_stmt_fetch_lengths(PMySqlStmt stmt, TMySqlLengths& lengths) {
  const TMySqlStmt& statement = StmtOf(stmt);
  const TMySqlResultSet* rows = statement.GetResultSet();
  const TMySqlBinds* binds = rows ? rows->GetResultBinds() : nullptr;
  // A statement with no result set, or no result binds, yields an empty lengths vector.
  CopyLengths(binds, binds ? binds->Count() : 0, lengths);
}

const char* TMySQLAPIDirect::_mysql_stmt_fetch_value_ptr(PMySqlStmt stmt, uint32_t column) {
  const TMySqlResultSet* rows = StmtOf(stmt).GetResultSet();
  const TMySqlBinds* binds = rows ? rows->GetResultBinds() : nullptr;
  // Reading a value before the statement has result rows fails this assertion.
  DAC_ASSERT(binds != nullptr, "the statement has no rows");
  return CheckedBinds(*binds, column).ValuePtr(static_cast<int>(column));
}

uint32_t TMySQLAPIDirect::_mysql_server_status(PMySqlCon con) { return SessionOf(con).GetServerStatus(); }

// ---- what the direct protocol does not provide ----

const void* TMySQLAPIDirect::mysql_fetch_field_direct(PMySqlRes, uint32_t) { NotProvided("mysql_fetch_field_direct"); }
// This stub, like the others here and mysql_fetch_field_direct above, ends in NotProvided's
// assertion failure and never returns a value.
unsigned long* TMySQLAPIDirect::mysql_fetch_lengths(PMySqlRes) { NotProvided("mysql_fetch_lengths"); }
int32_t TMySQLAPIDirect::mysql_server_init(int, char**, char**) { NotProvided("mysql_server_init"); }
void TMySQLAPIDirect::mysql_server_end() { NotProvided("mysql_server_end"); }
int32_t TMySQLAPIDirect::mysql_stmt_fetch(PMySqlStmt) { NotProvided("mysql_stmt_fetch"); }
bool TMySQLAPIDirect::mysql_stmt_send_long_data(PMySqlStmt, uint32_t, const char*, unsigned long) {
  NotProvided("mysql_stmt_send_long_data");
}
PMySqlRes TMySQLAPIDirect::mysql_stmt_param_metadata(PMySqlStmt) { NotProvided("mysql_stmt_param_metadata"); }
int32_t TMySQLAPIDirect::_mysql_stmt_fetch_column(PMySqlStmt, TMYSQL_BINDS&, uint32_t, unsigned long) {
  NotProvided("_mysql_stmt_fetch_column");
}

}  // namespace dac
