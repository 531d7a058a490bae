// The client library's API: results, their column descriptions and rows.
#include "dac/mysql/client/api/mysql_api_client_handles.h"

#include <algorithm>
#include <cstring>

#include "dac/mysql/client/wire/protocol.h"

namespace dac {

using namespace client_library;

// ---- results and rows ----

PMySqlRes TMySQLAPIClient::Wrap(void* res) {
  // A nil library result, as the library gives for a statement without columns or on failure,
  // makes a nil handle; otherwise a new record, freed by mysql_free_result, keeps the column count
  // read once here.
  if (!res) return nullptr;
  auto* library = static_cast<MYSQL_RES*>(res);
  return reinterpret_cast<PMySqlRes>(new ClientResult{library, DAC_CALL(mysql_num_fields)(library)});
}

// The count kept by Wrap; the library is not asked again.
uint32_t TMySQLAPIClient::mysql_num_fields(PMySqlRes result) { return ResultOf(result).columns; }

const void* TMySQLAPIClient::mysql_fetch_field_direct(PMySqlRes result, uint32_t column) {
  return DAC_CALL(mysql_fetch_field_direct)(ResultOf(result).res, column);
}

// The library answers a second call for the same rows with nil and no
// error, as if there were none: that is out of sync here, as it is on the
// wire.
PMySqlRes TMySQLAPIClient::mysql_use_result(PMySqlCon con) {
  ClientConnection& connection = ConnectionOf(con);
  MYSQL* mysql = Use(connection);
  // When rows were already handed out and the statement has columns, a second call is refused as
  // out of sync rather than passing on the library's nil without error. mysql_real_query clears
  // the flag, and so does a successful mysql_next_result.
  if (connection.result_taken && DAC_CALL(mysql_field_count)(mysql) > 0) {
    connection.refusal.Set(kCrCommandsOutOfSync);
    return nullptr;
  }
  PMySqlRes result = Wrap(DAC_CALL(mysql_use_result)(mysql));
  connection.result_taken = result != nullptr;
  // Nil is a failure only where the statement has columns; a nil for one without, such as an
  // UPDATE, reports no error.
  return DAC_NAMED(connection, result, !result && DAC_CALL(mysql_field_count)(mysql) > 0);
}

void TMySQLAPIClient::mysql_free_result(PMySqlRes result) {
  if (!result) return;
  // The record is taken first, so it is deleted even when the library call throws as not linked.
  std::unique_ptr<ClientResult> owned(&ResultOf(result));
  DAC_CALL(mysql_free_result)(owned->res);
}

PMySqlRow TMySQLAPIClient::mysql_fetch_row(PMySqlRes result) {
  ClientResult& rows = ResultOf(result);
  rows.values = DAC_CALL(mysql_fetch_row)(rows.res);
  // The lengths belong to the row just fetched, so they are cleared here and read on demand by
  // mysql_fetch_lengths.
  rows.lengths = nullptr;
  // The row handle is the result record itself; nil once the rows have ended.
  return rows.values ? reinterpret_cast<PMySqlRow>(&rows) : nullptr;
}

unsigned long* TMySQLAPIClient::mysql_fetch_lengths(PMySqlRes result) {
  ClientResult& rows = ResultOf(result);
  // Asked of the library at most once per row; nil while no row is current.
  if (!rows.lengths && rows.values) rows.lengths = DAC_CALL(mysql_fetch_lengths)(rows.res);
  return rows.lengths;
}

TMYSQL_FIELD TMySQLAPIClient::_mysql_fetch_field_direct(PMySqlRes result, uint32_t column, bool) {
  DAC_ASSERT(column < mysql_num_fields(result), "column beyond the result");
  const auto* info = static_cast<const ::MYSQL_FIELD*>(mysql_fetch_field_direct(result, column));
  DAC_ASSERT(info != nullptr, "no column description");
  TMYSQL_FIELD field;
  field.name = Text(info->name);
  // An empty or nil original name falls back to the column's name.
  field.org_name = info->org_name && *info->org_name ? info->org_name : field.name;
  field.table = Text(info->table);
  field.org_table = Text(info->org_table);
  field.db = Text(info->db);
  field.flags = info->flags;
  field.type = static_cast<uint8_t>(info->type);
  // Clamped to 32 bits before correction: a length above UINT32_MAX becomes UINT32_MAX.
  field.length = CorrectFieldLen(static_cast<uint32_t>(std::min<unsigned long>(info->length, UINT32_MAX)));
  field.decimals = static_cast<int32_t>(info->decimals);
  field.charsetnr = static_cast<int32_t>(info->charsetnr);
  return field;
}

bool TMySQLAPIClient::_mysql_fetch_value_is_null(PMySqlRow row, uint32_t column) {
  const ClientResult& rows = RowOf(row);
  DAC_ASSERT(column < rows.columns, "column beyond the row");
  // A nil value pointer is SQL NULL; an empty value has a pointer and length 0.
  return rows.values[column] == nullptr;
}

const char* TMySQLAPIClient::_mysql_fetch_value_ptr(PMySqlRes, PMySqlRow row, uint32_t column) {
  return _mysql_fetch_value_is_null(row, column) ? nullptr : RowOf(row).values[column];
}

void TMySQLAPIClient::_mysql_fetch_value_to_buff(PMySqlRow row, uint32_t column, char* buffer, int offset,
                                                 int length) {
  _mysql_fetch_value_to_buff(row, column, buffer ? static_cast<void*>(buffer + offset) : nullptr, length);
}

void TMySQLAPIClient::_mysql_fetch_value_to_buff(PMySqlRow row, uint32_t column, void* buffer, int length) {
  const char* value = _mysql_fetch_value_ptr(nullptr, row, column);
  if (!value || !buffer || length <= 0) return;
  // The row handle and the result handle are the same record, so the row converts back to its
  // result. At most length bytes are copied, and no zero byte is added.
  const unsigned long size = mysql_fetch_lengths(reinterpret_cast<PMySqlRes>(&RowOf(row)))[column];
  std::memcpy(buffer, value, std::min<unsigned long>(size, static_cast<unsigned long>(length)));
}

void TMySQLAPIClient::_mysql_fetch_value_to_str(PMySqlRow row, uint32_t column, char* buffer, int offset,
                                                int length) {
  _mysql_fetch_value_to_str(row, column, buffer ? static_cast<void*>(buffer + offset) : nullptr, length);
}

// The zero byte is written whatever was copied, so a reused buffer always ends.
void TMySQLAPIClient::_mysql_fetch_value_to_str(PMySqlRow row, uint32_t column, void* buffer, int length) {
  if (!buffer) return;
  const char* value = _mysql_fetch_value_ptr(nullptr, row, column);
  unsigned long count = 0;
  if (value && length > 0) {
    const unsigned long size = mysql_fetch_lengths(reinterpret_cast<PMySqlRes>(&RowOf(row)))[column];
    // Copies up to length bytes, then writes the zero byte after them, so the buffer must hold
    // length + 1 bytes: a five-byte value with length 4 fills bytes 0 to 3 and puts the zero at
    // byte 4.
    count = std::min<unsigned long>(size, static_cast<unsigned long>(length));
    std::memcpy(buffer, value, count);
  }
  static_cast<char*>(buffer)[count] = 0;
}

const char* TMySQLAPIClient::_mysql_fetch_value_arr(PMySqlRow row, uint32_t column, int& offset) {
  // The pointer is the value itself, so no offset applies.
  offset = 0;
  return _mysql_fetch_value_ptr(nullptr, row, column);
}

std::string TMySQLAPIClient::_mysql_fetch_value_str(PMySqlRow row, uint32_t column) {
  const char* value = _mysql_fetch_value_ptr(nullptr, row, column);
  if (!value) return std::string();
  // The length comes from the library, so zero bytes inside the value are kept; NULL and an empty
  // value both give an empty string.
  return std::string(value, mysql_fetch_lengths(reinterpret_cast<PMySqlRes>(&RowOf(row)))[column]);
}

}  // namespace dac
