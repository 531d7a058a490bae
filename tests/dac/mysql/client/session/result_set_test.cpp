// Result sets over an in-memory session transport: store and use modes, end
// packets, binary rows and column definitions of both layouts.
#include "dac/mysql/client/session/mysql_result_set.h"

#include <gtest/gtest.h>

#include "dac/framework/classes/exceptions.h"
#include "dac/mysql/client/session/mysql_session.h"
#include "dac/mysql/client/wire/client_errors.h"
#include "dac/mysql/client/wire/row_decoder.h"
#include "tests/dac/mysql/client/fake_server.h"
#include "tests/dac/mysql/client/wire_test_support.h"

namespace dac {
namespace {

using testing::Append;
using testing::Bytes;
using testing::Frame;

// A session logged in through a playback transport whose input goes on
// with the given packets (sequence numbers from 1, as after a command).
class PlaybackSession {
 public:
  // Builds the whole input stream up front. The greeting is packet 0 and the login OK is packet 2,
  // because the client's response takes 1. Each reply packet then counts from 1. The default
  // capabilities clear the SSL (0x800) and compression (0x20) bits, so the login stays a plain
  // exchange over the playback handler.
  explicit PlaybackSession(const std::vector<TBytes>& reply, uint16_t caps = 0xF7FF & ~0x820) {
    const uint8_t salt[20] = {};
    TBytes input = Frame(testing::Greeting(caps, salt), 0);
    Append(input, Frame(testing::OkPacket(), 2));
    uint8_t seq = 1;
    for (const TBytes& p : reply) Append(input, Frame(p, seq++));
    handler_ = std::make_unique<testing::PlaybackHandler>(input);
    session.SetIOHandler(handler_.get());
    session.Connect("h", "u", "", "", 0, "", 0);
    // Only the command is sent here. Reading its result is left to each test, so ReadQueryResult
    // and the result set consume the reply packets in order.
    session.SimpleCommand(scQuery, reinterpret_cast<const uint8_t*>("Q"), true, 1);
  }
  // The handler outlives the session, which says goodbye through it.
  std::unique_ptr<testing::PlaybackHandler> handler_;
  TMySqlSession session;
};

// Encodes a 4.1 column definition: six length-prefixed strings (catalog, schema, table, original
// table, name, and "o" + name as the original name), then the fixed part. Each length takes one
// byte, so each string must stay under 251 bytes.
TBytes Def41(const std::string& name, uint8_t type, uint8_t decimals = 0) {
  TBytes d;
  for (const std::string& part : {std::string("def"), std::string("db"), std::string("tb"), std::string("otb"), name,
                                  std::string("o") + name}) {
    d.push_back(static_cast<uint8_t>(part.size()));
    Append(d, Bytes(part));
  }
  // Fixed part, after its length 0x0C, in little-endian: charset 33, column length 11, the type,
  // flags 0x0003, decimals and two filler bytes. The first test reads charsetnr 33 back from here.
  Append(d, {0x0C, 33, 0, 11, 0, 0, 0, type, 0x03, 0x00, decimals, 0, 0});
  return d;
}

TEST(ResultSetTest, EmptyResultInStoreModeAndEndPacketStatus) {
  // Reply: column count 1, one definition, the end packet that closes the definitions, then a
  // second end packet with no rows before it. The second one carries warning count 3 and the
  // status bytes that the session reports as more results.
  PlaybackSession p({{1}, Def41("a", mftLong), {0xFE, 0, 0, 2, 0}, {0xFE, 3, 0, 0x0A, 0}});
  p.session.ReadQueryResult();
  ASSERT_EQ(p.session.GetFieldCount(), 1);
  EXPECT_EQ(p.session.GetFieldsInfo()[0].org_name, "oa");
  EXPECT_EQ(p.session.GetFieldsInfo()[0].org_table, "otb");
  EXPECT_EQ(p.session.GetFieldsInfo()[0].charsetnr, 33);
  TMySqlResultSet result(&p.session);
  // ReadRows is store mode: it reads through the closing end packet. That is why the warnings,
  // MoreResults and the ready status can be checked right after it.
  result.ReadRows();
  EXPECT_TRUE(result.GetEof());
  EXPECT_EQ(result.GetRowCount(), 0);
  EXPECT_EQ(p.session.GetWarningCount(), 3u);
  EXPECT_TRUE(p.session.MoreResults());
  EXPECT_EQ(p.session.GetStatus(), msReady);
  TMySqlBinds* binds = result.GetBinds();
  EXPECT_FALSE(result.Read(binds));
  // With no stored rows there is no valid position, not even 0.
  EXPECT_THROW(result.Seek(0), ArgumentException);
}

TEST(ResultSetTest, StoreModeSeeksAndUseModeCountsRows) {
  // Text rows: {1, 'x'} is the one-byte value "x", {0} is a zero-length value and {0xFB} is the
  // NULL marker. The end packet follows.
  const std::vector<TBytes> reply = {{1}, Def41("a", mftVarString), {0xFE, 0, 0, 2, 0}, {1, 'x'}, {0}, {0xFB},
                                     {0xFE, 0, 0, 2, 0}};
  {
    PlaybackSession p(reply);
    p.session.ReadQueryResult();
    TMySqlResultSet result(&p.session);
    // Store mode: all three rows are held before the first Read, which is what lets Seek go
    // backwards.
    result.ReadRows();
    EXPECT_EQ(result.GetRowCount(), 3);
    TMySqlBinds* binds = result.GetBinds();
    // Seek(2) goes to the last row, the NULL one. The Read after it returns false because the rows
    // are used up.
    result.Seek(2);
    ASSERT_TRUE(result.Read(binds));
    EXPECT_TRUE((*binds)[0].is_null);
    EXPECT_FALSE(result.Read(binds));
    result.Seek(1);
    ASSERT_TRUE(result.Read(binds));
    EXPECT_FALSE((*binds)[0].is_null);  // length 0 is an empty value, not NULL
    EXPECT_EQ((*binds)[0].length, 0);
    // Text rows are decoded into binds the caller passes in, so a null binds pointer is refused
    // with kCrNullPointer.
    TMySqlBinds* none = nullptr;
    result.Seek(0);
    try {
      result.Read(none);
      ADD_FAILURE() << "text rows need binds";
    } catch (const EMySqlException& e) {
      EXPECT_EQ(e.ErrorCode(), kCrNullPointer);
    }
  }
  {
    PlaybackSession p(reply);
    p.session.ReadQueryResult();
    TMySqlResultSet result(&p.session);
    // Use mode: without ReadRows, each Read pulls the next row from the session and GetRowCount
    // counts the rows read so far. The rows are not kept, so Seek throws NotSupportedException.
    TMySqlBinds* binds = result.GetBinds();
    int rows = 0;
    while (result.Read(binds)) ++rows;
    EXPECT_EQ(rows, 3);
    EXPECT_EQ(result.GetRowCount(), 3);
    EXPECT_THROW(result.Seek(0), NotSupportedException);
  }
}

TEST(ResultSetTest, AResultSetMayOutliveItsSession) {
  auto p = std::make_unique<PlaybackSession>(std::vector<TBytes>{
      {1}, Def41("a", mftVarString), {0xFE, 0, 0, 2, 0}, {1, 'x'}, {1, 'y'}, {0xFE, 0, 0, 2, 0}});
  p->session.ReadQueryResult();
  // The result set keeps a pointer to the session, and one row plus the closing end packet are
  // still unread when the session goes.
  auto result = std::make_unique<TMySqlResultSet>(&p->session);
  TMySqlBinds* binds = result->GetBinds();
  ASSERT_TRUE(result->Read(binds));
  // Destroying the PlaybackSession frees the session and its handler; after that the result
  // reports no session and a Read throws kCrServerGoneError.
  p.reset();
  EXPECT_EQ(result->GetSession(), nullptr);
  try {
    result->Read(binds);
    ADD_FAILURE() << "read without a session";
  } catch (const EMySqlException& e) {
    EXPECT_EQ(e.ErrorCode(), kCrServerGoneError);
  }
  result.reset();  // no drain through the freed session
}

TEST(ResultSetTest, DefinitionsMustMatchTheColumnCount) {
  // Column count 2, but the end packet comes where the second definition is due.
  PlaybackSession p({{2}, Def41("a", mftLong), {0xFE, 0, 0, 2, 0}});
  try {
    p.session.ReadQueryResult();
    ADD_FAILURE();
  } catch (const EMySqlException& e) {
    EXPECT_EQ(e.ErrorCode(), kCrMalformedPacket);
  }
  // The reverse case: count 1 followed by two definitions, where the second sits where the end
  // packet is due.
  PlaybackSession q({{1}, Def41("a", mftLong), Def41("b", mftLong), {0xFE, 0, 0, 2, 0}});
  EXPECT_THROW(q.session.ReadQueryResult(), EMySqlException);
}

TEST(ResultSetTest, OlderColumnDefinitionLayouts) {
  // table, name, length (3 bytes), type, flags and decimals.
  const TBytes long_flag = {2, 't', 'b', 1, 'c', 3, 10, 0, 0, 1, mftLong, 3, 0x21, 0x00, 4};
  // Capabilities without 4.1 protocol (0x200), SSL, compression and secure connection, but with
  // 0x4 set. The definition's last block is then 3 bytes: two flag bytes and decimals 4. A single
  // 0xFE byte closes the definitions.
  PlaybackSession p({{1}, long_flag, {0xFE}}, (0x7FFF & ~(0x200 | 0x800 | 0x20 | 0x8000)) | 0x4);
  EXPECT_FALSE(p.session.Getprotocol41());
  p.session.ReadQueryResult();
  const TMySqlFieldInfo& f = p.session.GetFieldsInfo()[0];
  EXPECT_EQ(f.name, "c");
  EXPECT_EQ(f.table, "tb");
  EXPECT_EQ(f.org_table, "tb");
  EXPECT_EQ(f.length, 10);
  // The packet holds only 0x21; kNumFlag comes from the client for the numeric type.
  EXPECT_EQ(f.flags, 0x21u | kNumFlag);
  EXPECT_EQ(f.decimals, 4);

  // Without 0x4 the last block is two bytes: one flag byte 0x21 and decimals 5. The flags read
  // back the same as before.
  const TBytes short_flag = {2, 't', 'b', 1, 'c', 3, 10, 0, 0, 1, mftLong, 2, 0x21, 5};
  PlaybackSession q({{1}, short_flag, {0xFE}}, 0x7FFF & ~(0x200 | 0x800 | 0x20 | 0x8000 | 0x4));
  q.session.ReadQueryResult();
  EXPECT_EQ(q.session.GetFieldsInfo()[0].decimals, 5);
  EXPECT_EQ(q.session.GetFieldsInfo()[0].flags, 0x21u | kNumFlag);
}

TEST(ResultSetTest, BinaryRowsUseTheNullBitmap) {
  // Binary rows start with a 0 header byte, then a NULL bitmap of (columns + 9) / 8 bytes whose
  // bits start at bit 2. For one column that is one byte, and the column's bit is 0x04.
  TMySqlFieldInfos one = {MySqlFieldInfo("a", "", "", "", "", "", 4, 0, 0, 0, 8, mftLong)};
  TMySqlBinds binds(7);
  const TBytes null_row = {0, 0x04};
  DecodeBinaryRow(null_row.data(), 2, one, 1, binds);
  EXPECT_TRUE(binds[0].is_null);
  // Not NULL: the 4-byte long follows the header and the bitmap, so it starts at offset 2.
  const TBytes value_row = {0, 0, 0x78, 0x56, 0x34, 0x12};
  DecodeBinaryRow(value_row.data(), 6, one, 1, binds);
  EXPECT_FALSE(binds[0].is_null);
  EXPECT_EQ(binds[0].offset, 2);
  EXPECT_EQ(binds[0].length, 4);
  EXPECT_EQ(binds[0].type, mftLong);

  TMySqlFieldInfos seven;
  for (uint8_t t : {mftTiny, mftShort, mftLongLong, mftDouble, mftVarString, mftDate, mftYear})
    seven.push_back(MySqlFieldInfo("f", "", "", "", "", "", 4, 0, 0, 0, 8, t));
  // Field 6 (the year) is NULL: bit 0 of the bitmap's second byte.
  TBytes row = {0, 0, 0x01, 7, 1, 0};
  Append(row, TBytes(16, 9));
  // The string's length byte 3 sits at offset 22 and its value at 23. The date has length byte 4
  // and four bytes, giving binds[5].length 4. The NULL year takes no bytes.
  Append(row, {3, 'a', 'b', 'c', 4, 0xE8, 0x07, 2, 29});
  DecodeBinaryRow(row.data(), static_cast<int>(row.size()), seven, 7, binds);
  EXPECT_EQ(binds[0].offset, 3);
  EXPECT_EQ(binds[1].offset, 4);
  EXPECT_EQ(binds[2].offset, 6);
  EXPECT_EQ(binds[3].offset, 14);
  EXPECT_EQ(binds[4].offset, 23);
  EXPECT_EQ(binds[4].length, 3);
  EXPECT_EQ(binds[5].length, 4);
  EXPECT_TRUE(binds[6].is_null);
  // Dropping the last date byte leaves fewer bytes than the date's length byte promises.
  row.pop_back();
  EXPECT_THROW(DecodeBinaryRow(row.data(), static_cast<int>(row.size()), seven, 7, binds), EMySqlException);
  // Bytes after the last value belong to no column: the row is out of step.
  const TBytes longer = {0, 0, 0x78, 0x56, 0x34, 0x12, 0};
  EXPECT_THROW(DecodeBinaryRow(longer.data(), 7, one, 1, binds), EMySqlException);
  // Nor is a NULL length a value where the bitmap says there is one.
  TMySqlFieldInfos text = {MySqlFieldInfo("t", "", "", "", "", "", 4, 0, 0, 0, 8, mftVarString)};
  const TBytes null_length = {0, 0, 0xFB};
  EXPECT_THROW(DecodeBinaryRow(null_length.data(), 3, text, 1, binds), EMySqlException);
  // Two text values in a row of one column are refused in the same way.
  const TBytes two_texts = {1, '1', 1, '2'};
  EXPECT_THROW(DecodeTextRow(two_texts.data(), 4, 1, binds), EMySqlException);
}

TEST(ResultSetTest, BinaryResultThroughResultBinds) {
  PlaybackSession p({{1}, Def41("a", mftShort), {0xFE, 0, 0, 2, 0}, {0, 0, 0x34, 0x12}, {0xFE, 0, 0, 2, 0}});
  p.session.ReadQueryResult();
  // Passing the field infos, a count and binds of its own makes this a binary result set. Read
  // fills the result's binds and hands them back through its pointer argument.
  TMySqlResultSet result(&p.session, p.session.GetFieldsInfo(), 1, std::make_unique<TMySqlBinds>(1));
  TMySqlBinds* binds = nullptr;
  ASSERT_TRUE(result.Read(binds));
  ASSERT_EQ(binds, result.GetResultBinds());
  // The short 0x1234 is little-endian, so its byte at the bind's offset is 0x34.
  EXPECT_EQ(binds->GetBuffer()[(*binds)[0].offset], 0x34);
  EXPECT_NE(result.GetGCHandleData(), nullptr);
  EXPECT_FALSE(result.Read(binds));

  // A row with a value more than its column: the stream is out of step, so
  // the connection goes rather than be read on.
  PlaybackSession q({{1}, Def41("a", mftShort), {0xFE, 0, 0, 2, 0}, {0, 0, 0x34, 0x12, 0x56, 0x78},
                     {0xFE, 0, 0, 2, 0}});
  q.session.ReadQueryResult();
  TMySqlResultSet broken(&q.session, q.session.GetFieldsInfo(), 1, std::make_unique<TMySqlBinds>(1));
  try {
    broken.Read(binds);
    ADD_FAILURE() << "the row was taken";
  } catch (const EMySqlException& e) {
    EXPECT_EQ(e.ErrorCode(), kCrMalformedPacket);
  }
  // After the failure the result yields no more rows. The connection is gone too, so Ping fails
  // with kCrServerGoneError instead of reading the end packet that is still queued.
  EXPECT_FALSE(broken.Read(binds));
  try {
    q.session.Ping();
    ADD_FAILURE() << "the connection was kept";
  } catch (const EMySqlException& e) {
    EXPECT_EQ(e.ErrorCode(), kCrServerGoneError);
  }
}

}  // namespace
}  // namespace dac
