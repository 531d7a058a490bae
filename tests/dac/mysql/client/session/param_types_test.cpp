// Parameters as the execute request sends them, byte by byte: the NULL
// bitmap, the type list and each data type's binary value.
#include "dac/mysql/client/session/param_types.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dac/core/server/param_desc.h"
#include "dac/framework/classes/database_error.h"
#include "dac/framework/classes/exceptions.h"
#include "dac/framework/values/currency.h"
#include "dac/mysql/client/wire/statement_protocol.h"
#include "dac/store/blob/blob.h"
#include "dac/store/record/data_types.h"
#include "tests/dac/mysql/client/param_samples.h"
#include "tests/dac/mysql/client/wire/wire_samples.h"

namespace dac {
namespace {

using testing::AddParam;
using testing::Append;
using testing::Bytes;

// `bytes` is the whole request as written; `types` is the type list BuildExecute returns, to be
// passed back as `sent_last` on the next call.
struct Built {
  TBytes bytes;
  TBytes types;
};

// Converts the parameters as ExecuteParamsOf does for `placeholders`, then writes an execute
// request into a byte sink; `sent_last` decides whether the type list must go out again.
Built Build(const TParamDescs& params, int placeholders, const TBytes& sent_last = {}, bool unicode = false) {
  std::vector<ExecuteParam> values;
  ExecuteParamsOf(params, placeholders, unicode, values);
  BytesSink sink;
  PacketWriter out(sink);
  ExecuteRequest request;
  // Four distinct bytes make the little-endian order visible in kHead as 04 03 02 01.
  request.statement_id = 0x01020304;
  request.param_count = placeholders;
  request.params = values;
  request.types_sent_last = &sent_last;
  Built built;
  built.types = BuildExecute(out, request);
  built.bytes = sink.Bytes();
  return built;
}

// Statement id, no cursor, one iteration.
const TBytes kHead = {0x04, 0x03, 0x02, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00};

TBytes Head(const TBytes& rest) {
  TBytes all = kHead;
  Append(all, rest);
  return all;
}

TEST(ExecuteParamsTest, TypesGoOutOnlyWhenTheyChange) {
  TParamDescs params;
  AddParam(params, dtInteger, 5);
  AddParam(params, dtString, "ab");
  const Built first = Build(params, 2);
  // After the head: a one-byte NULL bitmap (00), the new-types flag 01, type pairs 03 00 and FD
  // 00, then 5 as four little-endian bytes and "ab" with its length 2.
  EXPECT_EQ(first.bytes, Head({0x00, 0x01, 0x03, 0x00, 0xFD, 0x00, 5, 0, 0, 0, 2, 'a', 'b'}));
  const TBytes types = {0x03, 0x00, 0xFD, 0x00};
  EXPECT_EQ(first.types, types);

  // Passing the previous type list unchanged gives flag 00 and no type list, only the values.
  EXPECT_EQ(Build(params, 2, types).bytes, Head({0x00, 0x00, 5, 0, 0, 0, 2, 'a', 'b'}));

  params.Items(0)->SetDataType(dtLargeint);
  // The 64-bit type turns the pair into 08 00 and the value into eight bytes.
  EXPECT_EQ(Build(params, 2, types).bytes,
            Head({0x00, 0x01, 0x08, 0x00, 0xFD, 0x00, 5, 0, 0, 0, 0, 0, 0, 0, 2, 'a', 'b'}));
  // Signedness alone is a change: the flag byte is part of the list.
  params.Items(0)->SetDataType(dtUInt32);
  EXPECT_EQ(Build(params, 2, types).bytes, Head({0x00, 0x01, 0x03, 0x80, 0xFD, 0x00, 5, 0, 0, 0, 2, 'a', 'b'}));
}

TEST(ExecuteParamsTest, NullsSetTheirBitAndSendNoValue) {
  TParamDescs params;
  for (int i = 0; i < 9; ++i) AddParam(params, dtInt8, static_cast<int8_t>(i));
  params.Items(0)->SetNull(true);
  params.Items(8)->SetNull(true);
  // Nine parameters need two bitmap bytes: parameter 0 sets bit 0 of the first, parameter 8 bit 0
  // of the second; then the flag, nine 01 00 pairs, and values only for 1 to 7.
  TBytes expected = {0x01, 0x01, 0x01};
  for (int i = 0; i < 9; ++i) Append(expected, {0x01, 0x00});
  Append(expected, {1, 2, 3, 4, 5, 6, 7});
  EXPECT_EQ(Build(params, 9).bytes, Head(expected));
}

TEST(ExecuteParamsTest, LeadingFunctionResultHasNoPlaceholderAndMismatchSendsNoParameters) {
  TParamDescs params;
  AddParam(params, dtInteger, 0, pdResult);
  AddParam(params, dtSmallint, -2);
  // The leading result takes no placeholder, so one placeholder holds the smallint: type 02 00 and
  // -2 as FE FF.
  EXPECT_EQ(Build(params, 1).bytes, Head({0x00, 0x01, 0x02, 0x00, 0xFE, 0xFF}));
  // Two placeholders, one parameter: the server answers for it.
  EXPECT_EQ(Build(params, 2).bytes, kHead);
}

TEST(ExecuteParamsTest, ValuesByType) {
  const std::u16string wide = u"\u00e9\u20ac";
  struct Case {
    const char* name;
    uint16_t type;
    Variant value;
    bool unicode;
    TBytes type_bytes;
    TBytes value_bytes;
  };
  const Case cases[] = {
      {"uint32 max", dtUInt32, uint32_t{4294967295u}, false, {0x03, 0x80}, {0xFF, 0xFF, 0xFF, 0xFF}},
      {"word", dtWord, uint16_t{65535}, false, {0x03, 0x80}, {0xFF, 0xFF, 0x00, 0x00}},
      {"boolean", dtBoolean, true, false, {0x01, 0x00}, {0x01}},
      {"double", dtFloat, 1.5, false, {0x05, 0x00}, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}},
      {"date", dtDate, Variant::FromDateTime(45000.0), false, {0x0A, 0x00}, {4, 0xE7, 0x07, 3, 15}},
      {"date-time", dtDateTime, Variant::FromDateTime(45000.75 + 0.5 / 86400.0), false, {0x0C, 0x00},
       {11, 0xE7, 0x07, 3, 15, 18, 0, 0, 0x20, 0xA1, 0x07, 0x00}},
      // The sign and the whole days travel: -01:30 and 36:00 arrive as they are.
      {"negative time", dtTime, Variant::FromDateTime(-1.5 / 24), false, {0x0B, 0x00},
       {12, 1, 0, 0, 0, 0, 1, 30, 0, 0, 0, 0, 0}},
      {"time beyond a day", dtTime, Variant::FromDateTime(1.5), false, {0x0B, 0x00},
       {12, 0, 1, 0, 0, 0, 12, 0, 0, 0, 0, 0, 0}},
      {"bytes", dtBytes, TBytes{0, 0xFF}, true, {0xFC, 0x00}, {2, 0, 0xFF}},
      {"var bytes as text", dtVarBytes, "\xE9", true, {0xFC, 0x00}, {1, 0xE9}},
      {"8-bit text", dtString, std::string("a\0\xE9", 3), false, {0xFD, 0x00}, {3, 'a', 0, 0xE9}},
      {"8-bit text as UTF-8", dtString, "\xE9", true, {0xFD, 0x00}, {2, 0xC3, 0xA9}},
      {"wide text as UTF-8", dtWideString, wide, true, {0xFD, 0x00}, {5, 0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
      // Without UTF-8 wide text goes in the code page, never as UTF-16 bytes.
      {"wide text in the code page", dtWideString, wide, false, {0xFD, 0x00}, {2, 0xE9, 0x80}},
      {"unknown as its text", dtUnknown, 42, false, {0xFD, 0x00}, {2, '4', '2'}},
      {"external string", dtExtString, "x", false, {0xFD, 0x00}, {1, 'x'}},
      // Currency, GUIDs and variants as their text, bytes as bytes.
      {"currency", dtCurrency, Currency::FromRaw(-12345), false, {0xFD, 0x00}, {7, '-', '1', '.', '2', '3', '4', '5'}},
      {"currency given as text", dtCurrency, "0.10", false, {0xFD, 0x00}, {4, '0', '.', '1', '0'}},
      {"GUID", dtGuid, "{g}", true, {0xFD, 0x00}, {3, '{', 'g', '}'}},
      {"variant", dtVariant, 12, false, {0xFD, 0x00}, {2, '1', '2'}},
      {"external var bytes", dtExtVarBytes, TBytes{1, 0}, false, {0xFC, 0x00}, {2, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TParamDescs params;
    AddParam(params, c.type, c.value);
    // Each case has one parameter: an empty one-byte bitmap and the new-types flag.
    TBytes expected = {0x00, 0x01};
    Append(expected, c.type_bytes);
    Append(expected, c.value_bytes);
    EXPECT_EQ(Build(params, 1, {}, c.unicode).bytes, Head(expected));
  }
}

TEST(ExecuteParamsTest, BlobPiecesFollowOneAnotherThenTheNextParameter) {
  // A piece size of 4 splits the ten bytes into abcd, efgh and ij; the assertion below confirms
  // more than one piece exists.
  TBlob* blob = new TBlob();
  blob->SetPieceSize(4);
  for (const std::string part : {"abcd", "efgh", "ij"})
    blob->Write(blob->GetDataSize(), static_cast<uint32_t>(part.size()), part.data());
  ASSERT_NE(NextPiece(blob->FirstPiece()), nullptr);
  TParamDescs params;
  TParamDesc* param = AddParam(params, dtBlob, Variant());
  param->SetNull(false);
  param->SetObject(blob);
  AddParam(params, dtInt8, int8_t{7});
  const Built built = Build(params, 2);
  // Build has already written its bytes, so the blob can go before the comparison.
  blob->Free();
  // The pieces arrive as one value of length 10, typed FD 00, followed at once by the int8
  // parameter's 7.
  TBytes expected = {0x00, 0x01, 0xFD, 0x00, 0x01, 0x00, 10};
  Append(expected, Bytes("abcdefghij"));
  expected.push_back(7);
  EXPECT_EQ(built.bytes, Head(expected));
}

TEST(ExecuteParamsTest, TypeWithoutEncodingFailsBeforeAnyValueIsTaken) {
  // Objects, references, arrays and tables have no MySQL form; an unknown code is a programming error.
  for (uint16_t type : {dtObject, dtReference, dtArray, dtTable, uint16_t{99}}) {
    TParamDescs params;
    // A value that would not convert comes first: the type is refused before it.
    AddParam(params, dtInteger, "not a number");
    AddParam(params, type, 1);
    std::vector<ExecuteParam> values;
    // Exactly one catch should be reached, and each also checks it was reached for the right kind
    // of type.
    try {
      ExecuteParamsOf(params, 2, false, values);
      ADD_FAILURE() << "type " << type << " was encoded";
    } catch (const EAssertionFailed& e) {
      EXPECT_EQ(type, 99);
      // %X gives the hexadecimal form, so 99 reads "$63 (99)".
      EXPECT_EQ(e.Text(), Format("Invalid internal field type $%X (%d)", type, type));
    } catch (const EDatabaseError& e) {
      EXPECT_NE(type, 99);
      EXPECT_EQ(e.Message(), Format("Data type is not supported: a parameter of type %d has no MySQL form", type));
    }
  }
}

TEST(ExecuteParamsTest, DateTimeToMysqlTime) {
  plat::DateTime value;
  ASSERT_TRUE(plat::TryEncodeDateTime(2004, 2, 29, 13, 45, 10, 250, value));
  const MYSQL_TIME t = DateTimeToMYSQL_TIME(value);
  EXPECT_EQ(t.year, 2004u);
  EXPECT_EQ(t.month, 2u);
  EXPECT_EQ(t.day, 29u);
  EXPECT_EQ(t.hour, 13u);
  EXPECT_EQ(t.minute, 45u);
  EXPECT_EQ(t.second, 10u);
  // 250 milliseconds come out as 250000 microseconds.
  EXPECT_EQ(t.second_part, 250000u);
  EXPECT_FALSE(t.neg);
  EXPECT_EQ(t.time_type, 1);
}

}  // namespace
}  // namespace dac
