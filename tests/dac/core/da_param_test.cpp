/*
 * Tests TDAParam's blob handling and its value sources. Blob parameters share one
 * reference-counted TBlob and release it on leaving a blob type. Values arrive from streams, byte
 * data, plain TParam objects, string lists and stream-persisting objects. The last two tests file
 * a TDAParams collection with TWriter and read it back with TReader: types and values must
 * survive, and a bad filed value must raise EReadError and leave the target collection as it was.
 */
#include "dac/core/da_param.h"

#include <gtest/gtest.h>

#include <string>

#include "dac/framework/classes/stream_persist.h"
#include "dac/framework/classes/string_list.h"
#include "dac/framework/data/params/filer.h"
#include "dac/store/blob/blob.h"
#include "tests/dac/core/support/assertion_text.h"
#include "tests/dac/framework/error_text.h"

namespace dac::test {
namespace {

// An object that keeps its content in a stream, as a picture does.
class Picture : public TPersistent, public IStreamPersist {
 public:
  void LoadFromStream(TStream&) override {}
  // Writes a fixed six bytes, so assigning the object to a blob parameter can be checked by its
  // text.
  void SaveToStream(TStream& stream) const override { stream.WriteBuffer("pixels", 6); }
};

TEST(DAParamTest, BlobsAreSharedNeverCopiedAndFreedOnce) {
  TDAParams params;
  TDAParam* a = params.CreateParam(ftBlob, "a", ptInput);
  TDAParam* b = params.CreateParam(ftUnknown, "b", ptInput);
  EXPECT_TRUE(a->IsNull());
  // Writing one byte into the blob makes the parameter non-null.
  a->GetAsBlobRef()->Write(0, 1, "x");
  EXPECT_FALSE(a->IsNull());

  a->SetAsBlob("shared");
  // Assign shares the blob object instead of copying it, and the count of 2 covers both
  // parameters.
  b->Assign(a);
  ASSERT_EQ(b->GetParamObject(), a->GetParamObject());
  EXPECT_EQ(a->GetParamObject()->RefCount(), 2);
  b->GetAsBlobRef()->SetAsString("written by b");
  EXPECT_EQ(a->AsString(), "written by b");

  // Leaving the blob type releases the blob; coming back makes a new, empty one.
  b->SetDataType(ftInteger);
  // Leaving the blob type drops b's hold, so a keeps the blob alone.
  EXPECT_EQ(b->GetParamObject(), nullptr);
  EXPECT_EQ(a->GetParamObject()->RefCount(), 1);
  b->SetDataType(ftMemo);
  ASSERT_NE(b->GetParamObject(), nullptr);
  EXPECT_NE(b->GetParamObject(), a->GetParamObject());
  EXPECT_TRUE(b->IsNull());

  // Sharing over a blob of its own releases that one; the same one twice counts once.
  b->SetParamObject(a->GetParamObject());
  // Setting the same blob a second time adds no reference, and b's own new blob is released.
  b->SetParamObject(a->GetParamObject());
  EXPECT_EQ(a->GetParamObject()->RefCount(), 2);

  SharedRef<TBlob> outside = MakeShared<TBlob>(false);
  outside->SetAsString("outside");
  // The memo reference shares the outside blob, switches a to ftMemo and releases a's old blob, so
  // b now holds that one alone.
  a->SetAsMemoRef(outside.get());
  EXPECT_EQ(a->DataType(), ftMemo);
  EXPECT_EQ(outside->RefCount(), 2);
  EXPECT_EQ(a->AsString(), "outside");
  EXPECT_EQ(b->GetParamObject()->RefCount(), 1);
  // Clear empties the shared blob itself, so the outside holder sees size 0.
  a->Clear();
  EXPECT_TRUE(a->IsNull());
  EXPECT_EQ(outside->GetSize(), 0u);
}

TEST(DAParamTest, ValuesArriveFromEveryKindOfSource) {
  TDAParams params;
  TDAParam* p = params.CreateParam(ftUnknown, "p", ptInput);
  TMemoryStream stream;
  stream.WriteBuffer("stream data", 11);
  // The result is the stream's full content, though writing left the position at the end.
  p->LoadFromStream(stream, ftMemo);
  EXPECT_EQ(p->DataType(), ftMemo);
  EXPECT_EQ(p->AsString(), "stream data");
  EXPECT_EQ(ErrorOf([&] { p->LoadFromStream(stream, ftInteger); }), "Data type is not supported");
  // ftOraBlob fails an assertion instead of raising the error.
  EXPECT_EQ(AssertionTextOf([&] { p->LoadFromStream(stream, ftOraBlob); }), "Data type is not supported");

  // Only the first three bytes are taken; the char form stops at the first NUL.
  p->SetBlobData(TBytes{'a', 'b', 'c', 'd'}, 3);
  EXPECT_EQ(p->DataType(), ftBlob);
  EXPECT_EQ(p->AsString(), "abc");
  p->SetBlobData("zero\0ended");
  EXPECT_EQ(p->AsString(), "zero");

  // A plain parameter's blob value goes into the blob; a null one empties it.
  TParams plain;
  TParam* source = plain.CreateParam(ftUnknown, "source", ptOutput);
  source->SetAsBlob("plain");
  // Assign takes the name and value from a plain TParam but keeps this parameter's ptInput.
  p->Assign(source);
  EXPECT_EQ(p->AsString(), "plain");
  EXPECT_EQ(p->Name(), "source");
  EXPECT_EQ(p->ParamType(), ptInput);
  source->Clear();
  // A null source empties the blob.
  p->Assign(source);
  EXPECT_TRUE(p->IsNull());

  TStringList lines;
  lines.Add("one");
  p->Assign(&lines);
  EXPECT_EQ(p->DataType(), ftMemo);
  // Each line is followed by CRLF.
  EXPECT_EQ(p->AsString(), "one\r\n");

  Picture picture;
  p->SetDataType(ftBlob);
  // The object's SaveToStream output becomes the blob content; a non-blob type refuses it.
  p->Assign(&picture);
  EXPECT_EQ(p->AsString(), "pixels");
  p->SetDataType(ftInteger);
  EXPECT_EQ(ErrorOf([&] { p->Assign(&picture); }), "Data type is not supported");

  // The fraction .5 is half a day, so the time shown is 12:00:00.
  p->SetAsDateTime(36526.5);
  EXPECT_EQ(p->AsString(), "1/1/2000 12:00:00");
  p->SetDataType(ftWideString);
  p->SetAsString("wide");
  // A wide string parameter holds its text as a varOleStr variant.
  EXPECT_EQ(p->Value().Type(), varOleStr);
}

TEST(DAParamTest, FilingKeepsTypesValuesAndExtendedTypes) {
  // Kept as a raw number that filing must carry through unchanged.
  constexpr auto kProviderType = static_cast<TFieldType>(45);
  TDAParams params;
  // The length-14 form keeps the NUL and the bytes after it.
  params.CreateParam(ftBlob, "blob", ptInput)->SetAsBlob(std::string("bytes\0and more", 14));
  params.CreateParam(ftInteger, "count", ptOutput)->SetAsInteger(12);
  params.CreateParam(kProviderType, "cursor", ptOutput);

  TMemoryStream stream;
  TWriter(stream).WriteCollection(params);
  // Rewound so the reader starts at the first written byte.
  stream.SetPosition(0);
  TDAParams back;
  TReader(stream).ReadCollection(back);
  ASSERT_EQ(back.Count(), 3);
  EXPECT_EQ(back.Items(0)->DataType(), ftBlob);
  EXPECT_EQ(back.Items(0)->AsString(), std::string("bytes\0and more", 14));
  // A read blob parameter gets a blob object of its own.
  EXPECT_NE(back.Items(0)->GetParamObject(), nullptr);
  EXPECT_EQ(back.Items(1)->AsInteger(), 12);
  EXPECT_EQ(back.Items(1)->ParamType(), ptOutput);
  EXPECT_EQ(back.Items(2)->DataType(), kProviderType);
}

TEST(DAParamTest, AFiledValueItsParameterCannotTakeIsAReadErrorThatKeepsTheOldParameters) {
  TDAParams params;
  params.CreateParam(ftBlob, "blob", ptInput)->SetAsBlob("12345678");
  TMemoryStream written;
  TWriter(written).WriteCollection(params);
  std::string bytes(static_cast<const char*>(written.Memory()), static_cast<size_t>(written.GetSize()));
  // The blob's value becomes a date that has no text.
  const std::string value = std::string(1, char{vaString}) + std::string("\x08\0\0\0", 4) + "12345678";
  const double date = 1e300;
  const size_t at = bytes.find(value);
  ASSERT_NE(at, std::string::npos);
  // Swapped for a date tag followed by the eight bytes of 1e300, far beyond any date that has a
  // text form.
  bytes.replace(at, value.size(), std::string(1, char{vaDate}) + std::string(reinterpret_cast<const char*>(&date), 8));

  TDAParams back;
  // A parameter already present, to show that a failed read leaves the collection as it was.
  back.CreateParam(ftString, "kept", ptInput)->SetAsString("old");
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  try {
    TReader(stream).ReadCollection(back);
    FAIL() << "no error";
  } catch (const EReadError& e) {
    // rfind from position 0 checks that the message starts with this text.
    EXPECT_EQ(std::string(e.what()).rfind("Invalid property value: ", 0), 0u) << e.what();
  }
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Items(0)->Name(), "kept");
  EXPECT_EQ(back.Items(0)->AsString(), "old");
}

}  // namespace
}  // namespace dac::test
