// The prepared-statement packets byte by byte, from plain values: the
// prepare reply, and the execute request with its NULL bitmap, type list
// and each protocol type's binary form.
#include "dac/mysql/client/wire/statement_protocol.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dac/mysql/client/wire/client_errors.h"
#include "tests/dac/mysql/client/wire/wire_samples.h"

namespace dac {
namespace {

using testing::Append;
using testing::Bytes;

// Statement id, no cursor, one iteration.
const TBytes kHead = {0x04, 0x03, 0x02, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00};

// Builds one execute request for statement 0x01020304, whose little-endian id opens kHead, with
// the given placeholder count and the types the last run sent; BuildExecute writes the packet into
// the sink and the type list into types, and the packet's bytes are returned.
TBytes Execute(const std::vector<ExecuteParam>& params, int placeholders, const TBytes& sent_last, TBytes& types) {
  BytesSink sink;
  PacketWriter out(sink);
  ExecuteRequest request;
  request.statement_id = 0x01020304;
  request.param_count = placeholders;
  request.params = params;
  request.types_sent_last = &sent_last;
  BuildExecute(out, request, types);
  return sink.Bytes();
}

ExecuteParam Param(uint8_t type, uint64_t integer = 0) {
  ExecuteParam param;
  param.type = type;
  param.integer = integer;
  return param;
}

// Fixed at 2023-03 and 4 minutes 5 seconds, so the cases vary only day, hour, fraction and sign:
// 2023 goes out as 0xE7 0x07, and 500000 microseconds as 0x20 0xA1 0x07 0x00.
MYSQL_TIME Time(uint32_t day, uint32_t hour, uint32_t second_part, bool neg = false) {
  MYSQL_TIME t;
  t.year = 2023;
  t.month = 3;
  t.day = day;
  t.hour = hour;
  t.minute = 4;
  t.second = 5;
  t.second_part = second_part;
  t.neg = neg;
  return t;
}

TEST(ExecutePacketTest, EachTypeGoesOutInItsBinaryForm) {
  const std::string long_text(300, 'x');
  const TBytes first = Bytes("abc"), second = Bytes("de");
  struct Case {
    const char* name;
    ExecuteParam param;
    TBytes value_bytes;
  };
  // Value bytes follow the type pair: 0x1FF keeps only 0xFF, 1.5 is the IEEE double
  // 0x3FF8000000000000 low byte first, a date is 4 bytes after its length, a time drops year and
  // month for a sign byte and 40 whole days in 4 bytes, and a 300-byte text takes the 252 marker
  // and 0x012C.
  std::vector<Case> cases = {
      {"tiny: the low byte", Param(mftTiny, 0x1FF), {0xFF}},
      {"short", Param(mftShort, 0xFFFE), {0xFE, 0xFF}},
      {"long", Param(mftLong, 0x01020304), {4, 3, 2, 1}},
      {"long long", Param(mftLongLong, ~uint64_t{0}), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}},
      {"double", Param(mftDouble), {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
      {"date: the date alone", Param(mftDate), {4, 0xE7, 0x07, 3, 15}},
      {"date-time", Param(mftDateTime), {11, 0xE7, 0x07, 3, 15, 18, 4, 5, 0x20, 0xA1, 0x07, 0x00}},
      {"time: sign and whole days", Param(mftTime), {12, 1, 40, 0, 0, 0, 18, 4, 5, 0x20, 0xA1, 0x07, 0x00}},
      {"text", Param(mftVarString), {2, 'a', 0}},
      {"another type as its bytes", Param(mftNewDecimal), {3, '1', '.', '5'}},
      {"pieces one after another", Param(mftBlob), {5, 'a', 'b', 'c', 'd', 'e'}},
      {"a long text's length", Param(mftVarString), {252, 0x2C, 0x01}},
  };
  cases[4].param.number = 1.5;
  cases[5].param.time = Time(15, 18, 500000);
  cases[6].param.time = Time(15, 18, 500000);
  cases[7].param.time = Time(40, 18, 500000, true);
  // The zero byte stays in the value, so its length is 2.
  cases[8].param.bytes = std::string("a\0", 2);
  cases[9].param.bytes = "1.5";
  // The pieces go out under one length, 3 + 2 = 5.
  cases[10].param.pieces = {first, second};
  cases[11].param.bytes = long_text;
  Append(cases[11].value_bytes, Bytes(long_text));
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the long long case is unsigned, so only its flag byte carries 0x80.
    c.param.is_unsigned = c.param.type == mftLongLong;
    TBytes types;
    TBytes expected = kHead;
    // One placeholder needs one NULL-bitmap byte (0x00, nothing null), then 0x01 because the types
    // are sent, then the type and its flag byte.
    Append(expected, {0x00, 0x01, c.param.type, static_cast<uint8_t>(c.param.is_unsigned ? 0x80 : 0)});
    Append(expected, c.value_bytes);
    EXPECT_EQ(Execute({c.param}, 1, {}, types), expected);
    EXPECT_EQ(types, TBytes({c.param.type, static_cast<uint8_t>(c.param.is_unsigned ? 0x80 : 0)}));
  }
}

TEST(ExecutePacketTest, NullsTypesSentBeforeAndACountThatDoesNotMatch) {
  std::vector<ExecuteParam> params;
  for (int i = 0; i < 9; ++i) params.push_back(Param(mftTiny, static_cast<uint64_t>(i)));
  params[0].is_null = params[8].is_null = true;
  TBytes types;
  TBytes expected = kHead;
  // Nine values need a two-byte bitmap, (9 + 7) / 8; nulls at 0 and 8 set bit 0 of each byte,
  // hence 0x01 0x01, and only values 1 to 7 are written.
  Append(expected, {0x01, 0x01, 0x01});
  for (int i = 0; i < 9; ++i) Append(expected, {0x01, 0x00});
  Append(expected, {1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(Execute(params, 9, {}, types), expected);

  // The same types again go out no more; the values still do.
  const TBytes sent = types;
  expected = kHead;
  // With sent holding the same nine types, the flag becomes 0x00 and the type pairs are left out.
  Append(expected, {0x01, 0x01, 0x00, 1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(Execute(params, 9, sent, types), expected);
  EXPECT_EQ(types, sent);

  // Nine values for ten placeholders: none goes, the server answers for
  // it, and the types on the server stay what they were.
  EXPECT_EQ(Execute(params, 10, sent, types), kHead);
  EXPECT_EQ(types, sent);
}

TEST(PrepareReplyTest, ParsesTheReplyAndRefusesAShortOne) {
  // Status 0x00, id 7 in four bytes, then two-byte counts: 2 columns, 3 parameters, a filler byte,
  // 1 warning; 12 bytes in all.
  const TBytes reply = {0x00, 0x07, 0x00, 0x00, 0x00, 0x02, 0x00, 0x03, 0x00, 0x00, 0x01, 0x00};
  const PrepareOk ok = ParsePrepareOk(reply.data(), reply.size());
  EXPECT_EQ(ok.statement_id, 7u);
  EXPECT_EQ(ok.column_count, 2);
  EXPECT_EQ(ok.param_count, 3);
  EXPECT_EQ(ok.warning_count, 1);
  // Cut to six bytes the counts are missing; a first byte other than 0x00 is refused the same way.
  EXPECT_EQ(testing::ErrorCodeOf([&] { ParsePrepareOk(reply.data(), 6); }), kCrMalformedPacket);
  const TBytes not_ok = {0x01, 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(testing::ErrorCodeOf([&] { ParsePrepareOk(not_ok.data(), not_ok.size()); }), kCrMalformedPacket);
}

}  // namespace
}  // namespace dac
