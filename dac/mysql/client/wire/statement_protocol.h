// The packets of prepared statements as plain values, apart from any I/O:
// the server's reply to a prepare, and the execute request with its
// parameters in binary form. Short replies raise EMySqlException 2027.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dac/framework/values/bytes.h"
#include "dac/mysql/client/wire/client_records.h"
#include "dac/mysql/client/wire/packet_writer.h"

namespace dac {

struct PrepareOk {
  uint32_t statement_id = 0;
  int column_count = 0;
  int param_count = 0;
  uint16_t warning_count = 0;
};
// 0, the statement id (4 bytes), columns and parameters (2 bytes each),
// then optionally a filler byte and the warning count.
PrepareOk ParsePrepareOk(const uint8_t* data, size_t length);

// The flag byte that follows a parameter's type when it is unsigned.
constexpr uint8_t kParamUnsignedFlag = 0x80;

// One parameter of an execute. Its type says which member it goes out
// from: TINY, SHORT, LONG and LONGLONG the low 1, 2, 4 or 8 bytes of
// integer; DOUBLE number; DATE (the date alone), DATETIME and TIME
// time; any other type length-coded bytes, or, when there are pieces,
// the pieces one after another (a long value that nobody copies whole).
struct ExecuteParam {
  uint8_t type = mftVarString;
  bool is_unsigned = false;
  bool is_null = false;
  uint64_t integer = 0;
  double number = 0;
  MYSQL_TIME time;
  std::string bytes;
  std::vector<std::span<const uint8_t>> pieces;
};

struct ExecuteRequest {
  uint32_t statement_id = 0;
  // The statement's placeholders.
  int param_count = 0;
  // One value a placeholder; with any other count (none given, say) no
  // value goes out, and the server answers for the statement.
  std::span<const ExecuteParam> params;
  // What the last execute that went out sent: two bytes per parameter, the
  // MySQL type and the unsigned flag. Null: nothing yet.
  const TBytes* types_sent_last = nullptr;
};

// Everything after the command byte: the statement id, no cursor, one
// iteration; then, when the parameters match the placeholders, the NULL
// bitmap, the new-types byte, the types when they changed, and the values
// that are not NULL. types receives the types this packet leaves on the
// server, to be kept once it has gone out.
void BuildExecute(PacketWriter& out, const ExecuteRequest& request, TBytes& types);
// The same, the types returned.
TBytes BuildExecute(PacketWriter& out, const ExecuteRequest& request);

}  // namespace dac
