// The client library's API: prepared statements, their binds in the
// library's records and their parameters' values.
#include "dac/mysql/client/api/mysql_api_client_handles.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>

#include "dac/core/server/param_desc.h"
#include "dac/mysql/client/wire/protocol.h"
#include "dac/store/blob/blob.h"
#include "dac/store/record/data_types.h"

namespace dac {

using namespace client_library;

namespace {

// The server's error for an execute whose values do not match the statement.
constexpr uint32_t kErWrongArguments = 1210;

// The types whose bind buffer holds a time record, which has to be translated between the caller's
// record and the library's.
bool IsTimeType(int type) {
  return type == MYSQL_TYPE_DATE || type == MYSQL_TYPE_TIME || type == MYSQL_TYPE_DATETIME ||
         type == MYSQL_TYPE_TIMESTAMP || type == MYSQL_TYPE_NEWDATE;
}

::MYSQL_TIME LibraryTime(const dac::MYSQL_TIME& t) {
  ::MYSQL_TIME out{};
  // Copied field by field, since the caller's record and the library's are distinct types; out is
  // value-initialised, so fields not copied stay zero.
  out.year = t.year;
  out.month = t.month;
  out.day = t.day;
  out.hour = t.hour;
  out.minute = t.minute;
  out.second = t.second;
  out.second_part = t.second_part;
  out.neg = t.neg;
  out.time_type = static_cast<enum_mysql_timestamp_type>(t.time_type);
  return out;
}

dac::MYSQL_TIME ProjectTime(const ::MYSQL_TIME& t) {
  dac::MYSQL_TIME out;
  out.year = t.year;
  out.month = t.month;
  out.day = t.day;
  out.hour = t.hour;
  out.minute = t.minute;
  out.second = t.second;
  // Narrowed to 32 bits, and the library's flag is turned into a bool.
  out.second_part = static_cast<uint32_t>(t.second_part);
  out.neg = t.neg != 0;
  out.time_type = t.time_type;
  return out;
}

// The caller's binds as the library's records. A date or time goes through
// a slot of `times`, which holds one per such bind and must not move while
// the library may use it.
std::vector<::MYSQL_BIND> LibraryBinds(const dac::MYSQL_BIND* binds, size_t count, std::vector<TimeSlot>& times) {
  // Reserved before any push_back so the slots never move: each time bind points into its slot,
  // and a reallocation would leave earlier binds pointing at freed storage.
  times.clear();
  times.reserve(count);
  std::vector<::MYSQL_BIND> out(count);
  for (size_t i = 0; i < count; ++i) {
    const dac::MYSQL_BIND& from = binds[i];
    ::MYSQL_BIND& to = out[i];
    // Length, null and error pointers pass through, so the library writes to the caller's own
    // storage for them.
    to.length = from.length;
    to.is_null = reinterpret_cast<my_bool*>(from.is_null);
    to.error = reinterpret_cast<my_bool*>(from.error);
    to.buffer = from.buffer;
    to.buffer_length = from.buffer_length;
    to.buffer_type = static_cast<enum_field_types>(from.buffer_type);
    to.is_unsigned = from.is_unsigned;
    // A time bind with no buffer is passed as it is, without a slot.
    if (IsTimeType(from.buffer_type) && from.buffer) {
      auto* caller = static_cast<dac::MYSQL_TIME*>(from.buffer);
      times.push_back(TimeSlot{caller, LibraryTime(*caller), sizeof(::MYSQL_TIME)});
      to.buffer = &times.back().library;
      to.buffer_length = sizeof(::MYSQL_TIME);
      // The caller's length pointer wins; without one the slot's length is used, which holds
      // sizeof(::MYSQL_TIME).
      if (!to.length) to.length = &times.back().length;
    }
  }
  return out;
}

void RefreshLibraryTimes(std::vector<TimeSlot>& times) {
  // Runs before an execute: the library reads the slot, so values the caller changed after binding
  // reach it only through this copy.
  for (TimeSlot& slot : times) slot.library = LibraryTime(*slot.caller);
}

void HandBackTimes(const std::vector<TimeSlot>& times) {
  // Runs after a fetch: the library wrote the slot, and the caller sees the value only once it is
  // copied back.
  for (const TimeSlot& slot : times) *slot.caller = ProjectTime(slot.library);
}

// One parameter of _mysql_stmt_execute: the storage its bind points at.
struct ParamValue {
  // Eight bytes hold any number put here, up to a 64-bit integer or a double.
  unsigned char word[8] = {};
  ::MYSQL_TIME time{};
  std::string bytes;
  my_bool is_null = 0;
  unsigned long length = 0;
};

template <typename Number>
void PutNumber(::MYSQL_BIND& bind, ParamValue& value, Number number) {
  static_assert(sizeof(Number) <= sizeof value.word);
  std::memcpy(value.word, &number, sizeof number);
  bind.buffer = value.word;
  // The width of the number's type: 2 bytes for a dtSmallint, 8 for a dtFloat sent as a double.
  bind.buffer_length = sizeof number;
}

void PutTime(::MYSQL_BIND& bind, ParamValue& value, const dac::MYSQL_TIME& time) {
  value.time = LibraryTime(time);
  value.length = sizeof value.time;
  bind.buffer = &value.time;
  bind.buffer_length = value.length;
  // The length points into the same ParamValue, so both live as long as the values vector does.
  bind.length = &value.length;
}

void PutBytes(::MYSQL_BIND& bind, ParamValue& value, std::string bytes) {
  value.bytes = std::move(bytes);
  value.length = value.bytes.size();
  // The string is moved in before its pointer is taken, and it must not change until the execute
  // is done.
  bind.buffer = value.bytes.data();
  bind.buffer_length = value.length;
  bind.length = &value.length;
}

// The value as the parameter's type carries it.
void PutValue(::MYSQL_BIND& bind, ParamValue& value, const TParamDesc& param, bool use_unicode) {
  // Each number goes at its native width, with dtWord widened to 32 bits and dtBoolean sent as one
  // byte holding 0 or 1; dates and times go as time records, BCD as text, and everything else as
  // bytes.
  const Variant v = param.GetValue();
  switch (param.GetDataType()) {
    case dtInt8:
      return PutNumber(bind, value, v.AsInt8());
    case dtBoolean:
      return PutNumber(bind, value, static_cast<int8_t>(v.AsBoolean() ? 1 : 0));
    case dtSmallint:
      return PutNumber(bind, value, v.AsInt16());
    case dtWord:
      return PutNumber(bind, value, static_cast<uint32_t>(v.AsUInt16()));
    case dtInteger:
      return PutNumber(bind, value, v.AsInt32());
    case dtUInt32:
      return PutNumber(bind, value, v.AsUInt32());
    case dtLargeint:
      // Signedness is chosen by the same test that sets the bind's is_unsigned.
      if (IsUnsignedParam(param)) return PutNumber(bind, value, v.AsUInt64());
      return PutNumber(bind, value, v.AsInt64());
    case dtFloat:
      return PutNumber(bind, value, v.AsDouble());
    case dtDate: {
      dac::MYSQL_TIME date = DateTimeToMYSQL_TIME(v.AsDateTime());
      // A date drops its time of day: a value at 13:45 is sent as midnight of that day.
      date.hour = date.minute = date.second = date.second_part = 0;
      date.time_type = MYSQL_TIMESTAMP_DATE;
      return PutTime(bind, value, date);
    }
    case dtDateTime:
      return PutTime(bind, value, DateTimeToMYSQL_TIME(v.AsDateTime()));
    case dtTime:
      return PutTime(bind, value, TimeSpanToMYSQL_TIME(v.AsDateTime()));
    case dtBCD:
    case dtFmtBCD:
      return PutBytes(bind, value, BCDParamDescToStr(param));
    default: {
      BytesParamValue bytes = BytesParamValueOf(param, use_unicode);
      // A value held in pieces is joined into one string, with its total size reserved first.
      if (bytes.pieces) {
        bytes.bytes.reserve(bytes.pieces->GetDataSize());
        for (PPieceHeader piece = bytes.pieces->FirstPiece(); piece; piece = NextPiece(piece))
          bytes.bytes.append(reinterpret_cast<const char*>(PieceData(piece)), piece->used);
      }
      return PutBytes(bind, value, std::move(bytes.bytes));
    }
  }
}

}  // namespace

// ---- statements ----

namespace {

// The rows of the statement's current result, while they are still on the
// connection, stored before the next result is asked for: skipping them,
// the library loses an error the server sent in place of a row and takes
// what follows for a malformed packet. Non-zero (the statement's error set)
// when they end in an error, which ends the results too.
int32_t StorePendingRows(decltype(&::mysql_stmt_store_result) store_result, ClientStatement& statement) {
  // The flag is cleared before storing, so the same rows are never stored twice; a store that
  // fails closes the results, which stops DiscardLaterResults.
  if (!statement.rows_unread || !store_result) return 0;
  statement.rows_unread = false;
  const int32_t outcome = store_result(statement.stmt);
  if (outcome != 0) statement.results_open = false;
  return outcome;
}

// The results of the statement's last execute that were not read (a
// procedure call gives several): the library refuses to execute it again,
// or to close it in the embedded server, before they are read past. None
// is asked for after an error that ended them: the embedded server then
// frees the call's results a second time. A library without the function
// has no later results to read.
void DiscardLaterResults(decltype(&::mysql_stmt_next_result) next_result,
                         decltype(&::mysql_stmt_store_result) store_result, ClientStatement& statement) {
  // Each round stores the current rows, then asks for the next result. The loop stops when the
  // library lacks the function, the results are closed, a store fails, or next_result gives a
  // non-zero answer (no more results, or an error).
  while (next_result && statement.results_open && StorePendingRows(store_result, statement) == 0) {
    statement.results_open = next_result(statement.stmt) == 0;
  }
  // Whatever ended the loop, nothing is left open or unread.
  statement.results_open = statement.rows_unread = false;
}

// The library's statement while its connection is open; else the statement
// fails as a lost connection, since the library would read the closed one.
MYSQL_STMT* Live(ClientStatement& statement) {
  // Cleared first, so a refusal from an earlier call does not show as this call's; owner is nil
  // once mysql_close has run on the connection.
  statement.refusal = Refusal();
  if (statement.owner) return statement.stmt;
  statement.refusal.Set(kCrServerLost);
  return nullptr;
}

// An execute names no local file: a request for one is refused on the
// connection, and that refusal is the execute's failure.
void NoLocalFiles(ClientStatement& statement) {
  // No query text names a file, so the list is emptied and the handler refuses any file the server
  // asks for; the connection's old refusal is cleared, so only this execute's refusal remains to
  // be read.
  statement.owner->local_files.clear();
  statement.owner->refusal = Refusal();
}
int32_t LocalFileRefused(ClientStatement& statement, int32_t outcome) {
  // A refusal on the connection turns whatever the library answered into a failure, and is copied
  // onto the statement where its error is read.
  if (!statement.owner || !statement.owner->refusal.code) return outcome;
  statement.refusal = statement.owner->refusal;
  return 1;
}

}  // namespace

PMySqlStmt TMySQLAPIClient::mysql_stmt_init(PMySqlCon con) {
  ClientConnection& connection = ConnectionOf(con);
  MYSQL_STMT* stmt = DAC_CALL(mysql_stmt_init)(Use(connection));
  // A failed init is named on the connection, since no statement record exists yet.
  if (!stmt) return DAC_NAMED(connection, PMySqlStmt{}, true);
  auto* statement = new ClientStatement{};
  statement->stmt = stmt;
  statement->owner = &connection;
  // Registered so that mysql_close can clear owner before the connection record is freed.
  connection.statements.push_back(statement);
  return reinterpret_cast<PMySqlStmt>(statement);
}

int32_t TMySQLAPIClient::mysql_stmt_prepare(PMySqlStmt stmt, const std::string& query, uint32_t length) {
  ClientStatement& statement = StatementOf(stmt);
  MYSQL_STMT* live = Live(statement);
  if (!live) return 1;
  try {
    // A failed length check becomes the statement's refusal, and nothing reaches the library.
    CheckedQueryLength(query, length);
  } catch (const EMySqlException& e) {
    statement.refusal.Set(e);
    return 1;
  }
  const int32_t outcome = DAC_CALL(mysql_stmt_prepare)(live, query.data(), length);
  // The text is kept even when the prepare fails; a fresh prepare drops both the stale mark and
  // the binds that a renewal would restore.
  statement.sql.assign(query.data(), length);
  statement.param_binds.clear();
  statement.stale = false;
  return DAC_NAMED(statement, outcome, outcome != 0);
}

int32_t TMySQLAPIClient::RenewIfStale(void* statement_record) {
  ClientStatement& statement = *static_cast<ClientStatement*>(statement_record);
  // ResultsAfter sets stale when a result failed and RenewsFailedStatements holds. The mark is
  // cleared before any step, so a renewal that fails is not tried again.
  if (!statement.stale) return 0;
  statement.stale = false;
  MYSQL_STMT* renewed = DAC_CALL(mysql_stmt_init)(statement.owner->mysql);
  if (!renewed) return DAC_NAMED(statement, 1, true);
  if (DAC_CALL(mysql_stmt_prepare)(renewed, statement.sql.data(), statement.sql.size()) != 0) {
    // Read from the renewed statement, because statement.stmt is still the old one and its errors
    // are what ErrorOf would report.
    statement.refusal = Refusal{DAC_CALL(mysql_stmt_errno)(renewed), Text(DAC_CALL(mysql_stmt_error)(renewed)),
                                Text(DAC_CALL(mysql_stmt_sqlstate)(renewed))};
    DAC_CALL(mysql_stmt_close)(renewed);
    return DAC_NAMED(statement, 1, true);
  }
  // Only a successful prepare replaces the old statement, which is closed as it is swapped out.
  DAC_CALL(mysql_stmt_close)(std::exchange(statement.stmt, renewed));
  // The library records last bound by mysql_stmt_bind_param are bound again on the new statement.
  const bool failed =
      !statement.param_binds.empty() && DAC_CALL(mysql_stmt_bind_param)(renewed, statement.param_binds.data());
  return DAC_NAMED(statement, failed ? 1 : 0, failed);
}

int32_t TMySQLAPIClient::mysql_stmt_execute(PMySqlStmt stmt) {
  ClientStatement& statement = StatementOf(stmt);
  MYSQL_STMT* live = Live(statement);
  if (!live) return 1;
  RefreshLibraryTimes(statement.param_times);
  // Unread results are read past first, because the library refuses to execute the statement again
  // before that. This happens on the old statement, before any renewal.
  DiscardLaterResults(Bound().mysql_stmt_next_result, Bound().mysql_stmt_store_result, statement);
  // Executed runs statement.stmt, so a renewed statement is the one that runs, not live.
  if (RenewIfStale(&statement) != 0) return 1;
  return Executed(&statement);
}

uint32_t TMySQLAPIClient::mysql_stmt_param_count(PMySqlStmt stmt) {
  return static_cast<uint32_t>(DAC_CALL(mysql_stmt_param_count)(StatementOf(stmt).stmt));
}

uint32_t TMySQLAPIClient::mysql_stmt_field_count(PMySqlStmt stmt) {
  return DAC_CALL(mysql_stmt_field_count)(StatementOf(stmt).stmt);
}

bool TMySQLAPIClient::mysql_stmt_bind_param(PMySqlStmt stmt, MYSQL_BIND* binds) {
  ClientStatement& statement = StatementOf(stmt);
  MYSQL_STMT* live = Live(statement);
  if (!live) return true;
  // Converted for the parameter count the library reports, so the caller's array must hold that
  // many binds; the records are kept for a renewal, and param_times receives this bind's time
  // slots.
  statement.param_binds = LibraryBinds(binds, mysql_stmt_param_count(stmt), statement.param_times);
  const bool failed = DAC_CALL(mysql_stmt_bind_param)(live, statement.param_binds.data()) != 0;
  return DAC_NAMED(statement, failed, failed);
}

bool TMySQLAPIClient::mysql_stmt_bind_result(PMySqlStmt stmt, MYSQL_BIND* binds) {
  ClientStatement& statement = StatementOf(stmt);
  MYSQL_STMT* live = Live(statement);
  if (!live) return true;
  // The records are local because the library copies result binds when they are bound; their time
  // slots stay in result_times, which the fetches use.
  std::vector<::MYSQL_BIND> library = LibraryBinds(binds, mysql_stmt_field_count(stmt), statement.result_times);
  const bool failed = DAC_CALL(mysql_stmt_bind_result)(live, library.data()) != 0;
  return DAC_NAMED(statement, failed, failed);
}

bool TMySQLAPIClient::_mysql_stmt_bind_param(PMySqlStmt stmt, TMYSQL_BINDS& binds) {
  // Checked here so the raw call reads no bind past the end of the vector.
  DAC_ASSERT(binds.size() >= mysql_stmt_param_count(stmt), "fewer binds than parameters");
  return mysql_stmt_bind_param(stmt, binds.data());
}

bool TMySQLAPIClient::_mysql_stmt_bind_result(PMySqlStmt stmt, TMYSQL_BINDS& binds) {
  DAC_ASSERT(binds.size() >= mysql_stmt_field_count(stmt), "fewer binds than result columns");
  return mysql_stmt_bind_result(stmt, binds.data());
}

// The embedded server frees the results a procedure call left unread twice
// when the statement closes over them: they are read past first.
bool TMySQLAPIClient::mysql_stmt_close(PMySqlStmt stmt) {
  if (!stmt) return false;
  std::unique_ptr<ClientStatement> statement(&StatementOf(stmt));
  if (statement->owner) {
    // Removed from the list before deletion, so a later mysql_close does not write through the
    // freed record; without an owner the connection is already closed and nothing is read past.
    std::erase(statement->owner->statements, statement.get());
    DiscardLaterResults(Bound().mysql_stmt_next_result, Bound().mysql_stmt_store_result, *statement);
  }
  return DAC_CALL(mysql_stmt_close)(statement->stmt) != 0;
}

bool TMySQLAPIClient::mysql_stmt_free_result(PMySqlStmt stmt) {
  ClientStatement& statement = StatementOf(stmt);
  MYSQL_STMT* live = Live(statement);
  const bool failed = !live || DAC_CALL(mysql_stmt_free_result)(live) != 0;
  // Cleared whether or not the free succeeded.
  statement.rows_unread = false;
  return DAC_NAMED(statement, failed, failed);
}

uint32_t TMySQLAPIClient::mysql_stmt_errno(PMySqlStmt stmt) { return ErrorOf(*this, Bound(), StatementOf(stmt)).code; }
std::string TMySQLAPIClient::mysql_stmt_error(PMySqlStmt stmt) {
  return ErrorOf(*this, Bound(), StatementOf(stmt)).text;
}
std::string TMySQLAPIClient::mysql_stmt_sqlstate(PMySqlStmt stmt) {
  return ErrorOf(*this, Bound(), StatementOf(stmt)).state;
}

int32_t TMySQLAPIClient::mysql_stmt_fetch(PMySqlStmt stmt) {
  ClientStatement& statement = StatementOf(stmt);
  MYSQL_STMT* live = Live(statement);
  if (!live) return 1;
  // Zeroed before each fetch, so a column the library leaves unwritten, such as a NULL, hands back
  // a zero record and not the previous row's.
  for (TimeSlot& slot : statement.result_times) slot.library = ::MYSQL_TIME{};
  const int32_t fetched = DAC_CALL(mysql_stmt_fetch)(live);
  // An answer of 0 or truncated data means a row was written. Any other answer (1 for an error, or
  // the end of the data) leaves the rows read to their end.
  if (fetched == 0 || fetched == kMySqlDataTruncated) {
    HandBackTimes(statement.result_times);
  } else {
    statement.rows_unread = false;
    // An error in place of a row ends the results.
    if (fetched == 1) ResultsAfter(&statement, 1);
  }
  // Only 1 counts as a failure; reaching the end of the rows does not.
  return DAC_NAMED(statement, fetched, fetched == 1);
}

int32_t TMySQLAPIClient::mysql_stmt_fetch_column(PMySqlStmt stmt, MYSQL_BIND* bind, uint32_t column,
                                                 unsigned long offset) {
  ClientStatement& statement = StatementOf(stmt);
  MYSQL_STMT* live = Live(statement);
  if (!live) return 1;
  std::vector<TimeSlot> times;
  // A single bind with its own time slot, handed back only after a successful fetch.
  std::vector<::MYSQL_BIND> library = LibraryBinds(bind, 1, times);
  const int32_t fetched = DAC_CALL(mysql_stmt_fetch_column)(live, library.data(), column, offset);
  if (fetched == 0) HandBackTimes(times);
  return DAC_NAMED(statement, fetched, fetched != 0);
}

bool TMySQLAPIClient::mysql_stmt_send_long_data(PMySqlStmt stmt, uint32_t param, const char* data,
                                                unsigned long length) {
  ClientStatement& statement = StatementOf(stmt);
  MYSQL_STMT* live = Live(statement);
  const bool failed = !live || DAC_CALL(mysql_stmt_send_long_data)(live, param, data, length) != 0;
  return DAC_NAMED(statement, failed, failed);
}

PMySqlRes TMySQLAPIClient::mysql_stmt_result_metadata(PMySqlStmt stmt) {
  MYSQL_STMT* live = Live(StatementOf(stmt));
  // On a closed connection, Live has already set the lost-connection refusal, and no result handle
  // is made.
  return live ? Wrap(DAC_CALL(mysql_stmt_result_metadata)(live)) : nullptr;
}

PMySqlRes TMySQLAPIClient::mysql_stmt_param_metadata(PMySqlStmt stmt) {
  MYSQL_STMT* live = Live(StatementOf(stmt));
  return live ? Wrap(DAC_CALL(mysql_stmt_param_metadata)(live)) : nullptr;
}

int32_t TMySQLAPIClient::mysql_stmt_next_result(PMySqlStmt stmt) {
  ClientStatement& statement = StatementOf(stmt);
  MYSQL_STMT* live = Live(statement);
  // The lost-connection code itself is the answer, a positive value that reads as a failure.
  if (!live) return static_cast<int32_t>(statement.refusal.code);
  // Rows still on the connection are stored before the next result is asked for, or the library
  // loses an error sent in their place.
  if (StorePendingRows(Bound().mysql_stmt_store_result, statement) != 0) return DAC_NAMED(statement, 1, true);
  // Returns -1, as the library does: there is no further result.
  if (!statement.results_open) return -1;
  int32_t outcome = 0;
  const bool late =
      RunStatement(statement.owner, [&] { outcome = BufferedIfAsked(live, DAC_CALL(mysql_stmt_next_result)(live)); });
  // A statement that ran past its time-out gets TimedOutStatement's outcome in place of the
  // library's.
  if (late) outcome = TimedOutStatement(&statement, outcome);
  ResultsAfter(&statement, outcome);
  return DAC_NAMED(statement, outcome, outcome > 0);
}

void TMySQLAPIClient::ResultsAfter(void* statement_record, int32_t outcome) {
  ClientStatement& statement = *static_cast<ClientStatement*>(statement_record);
  // Results stay open only after success, and a failure marks the statement stale when
  // RenewsFailedStatements holds. Rows count as unread only for an unbuffered result with columns:
  // an unbuffered SELECT sets the flag, an UPDATE does not.
  statement.results_open = outcome == 0;
  if (outcome > 0 && RenewsFailedStatements()) statement.stale = true;
  statement.rows_unread =
      outcome == 0 && !BuffersStatementResults() && DAC_CALL(mysql_stmt_field_count)(statement.stmt) > 0;
}

int32_t TMySQLAPIClient::BufferedIfAsked(void* library_stmt, int32_t outcome) {
  auto* live = static_cast<MYSQL_STMT*>(library_stmt);
  // Only a successful result with columns is buffered, and only when BuffersStatementResults
  // holds; the store's answer then becomes the outcome.
  if (outcome != 0 || !BuffersStatementResults() || DAC_CALL(mysql_stmt_field_count)(live) == 0) return outcome;
  return DAC_CALL(mysql_stmt_store_result)(live);
}

uint64_t TMySQLAPIClient::mysql_stmt_affected_rows(PMySqlStmt stmt) {
  return DAC_CALL(mysql_stmt_affected_rows)(StatementOf(stmt).stmt);
}

int32_t TMySQLAPIClient::_mysql_stmt_execute(PMySqlStmt stmt, const TParamDescs& params, bool use_unicode) {
  ClientStatement& statement = StatementOf(stmt);
  MYSQL_STMT* live = Live(statement);
  if (!live) return 1;
  DiscardLaterResults(Bound().mysql_stmt_next_result, Bound().mysql_stmt_store_result, statement);
  if (RenewIfStale(&statement) != 0) return 1;
  // Read again because a renewal may have replaced the library statement.
  live = statement.stmt;
  // A leading pdResult parameter takes the routine's return value and has no placeholder: three
  // params led by one match a statement with two placeholders.
  const int skip = params.Count() > 0 && params.Items(0)->GetParamType() == pdResult ? 1 : 0;
  const uint32_t count = mysql_stmt_param_count(stmt);
  // On a mismatch, the server's error 1210 is set here, and nothing is bound or executed.
  if (count != static_cast<uint32_t>(params.Count() - skip)) {
    // As the server answers an execute whose values do not match its
    // placeholders (the direct API sends it so): nothing runs.
    statement.refusal = Refusal{kErWrongArguments, "Incorrect arguments to mysqld_stmt_execute", "HY000"};
    return 1;
  }
  // The library copies the binds when they are bound and reads the values while executing.
  std::vector<::MYSQL_BIND> binds(count);
  // Both vectors are sized once and never grow, so the pointers that binds take into values stay
  // valid until Executed returns.
  std::vector<ParamValue> values(count);
  for (uint32_t i = 0; i < count; ++i) {
    const TParamDesc& param = *params.Items(static_cast<int>(i) + skip);
    ::MYSQL_BIND& bind = binds[i];
    bind.buffer_type = static_cast<enum_field_types>(ConvertInternalTypeMySQLFormat(param.GetDataType()));
    bind.is_unsigned = IsUnsignedParam(param);
    values[i].is_null = param.GetNull();
    bind.is_null = &values[i].is_null;
    // A NULL parameter sets only its flag; its buffer stays nil.
    if (!param.GetNull()) PutValue(bind, values[i], param, use_unicode);
  }
  if (count > 0) {
    // These binds carry no time slots, so the earlier slots are dropped and a later execute does
    // not refresh from the caller records they point at.
    statement.param_times.clear();
    if (DAC_CALL(mysql_stmt_bind_param)(live, binds.data())) return DAC_NAMED(statement, 1, true);
  }
  return Executed(&statement);
}

int32_t TMySQLAPIClient::Executed(void* statement_record) {
  ClientStatement& statement = *static_cast<ClientStatement*>(statement_record);
  NoLocalFiles(statement);
  int32_t outcome = 0;
  MYSQL_STMT* live = statement.stmt;
  const bool late = RunStatement(statement.owner, [&] {
    // The execute runs first, then buffering if asked, then a refused local file overrides the
    // result, in that order.
    outcome = LocalFileRefused(statement, BufferedIfAsked(live, DAC_CALL(mysql_stmt_execute)(live)));
  });
  if (late) outcome = TimedOutStatement(&statement, outcome);
  ResultsAfter(&statement, outcome);
  return DAC_NAMED(statement, outcome, outcome != 0);
}

#undef DAC_NAMED
#undef DAC_CALL

}  // namespace dac
