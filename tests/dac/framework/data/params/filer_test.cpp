/*
 * Checks that a component's defined properties (a parameter collection, a binary blob, an integer
 * and a flag) survive being written to a memory stream and read back, and that cut or altered
 * streams raise read errors with exact messages. Written and Read wrap WriteComponent and
 * ReadComponent around a TMemoryStream and pass the bytes as a std::string, so tests can cut or
 * change single bytes. The Filing fixture builds a source holding one parameter per value kind
 * plus a same-named parameter with a value of its own, and an empty target, and frees both
 * afterwards. The VariantFiling tests call WriteVariant and ReadVariant directly to check the
 * array nesting limit, element counts against the bytes left, and bit-exact floats.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dac/framework/classes/component.h"
#include "dac/framework/data/params/filer.h"
#include "dac/framework/data/params/params.h"
#include "tests/dac/framework/error_text.h"

namespace dac {
namespace {

// A component that files a parameter collection, a binary blob and a few
// plain values, and notes when it was loaded.
class Filed : public TComponent {
  DAC_DECLARE_CLASS();

 public:
  explicit Filed(TComponent* owner) : TComponent(owner), params(this) {}
  // The last argument of each definition is true only when the value differs from its default: a
  // non-empty collection or blob, a nonzero count, a set flag.
  void DefineProperties(TFiler& filer) override {
    TComponent::DefineProperties(filer);
    filer.DefineProperty(
        "ParamData", [this](TReader& r) { r.ReadCollection(params); },
        [this](TWriter& w) { w.WriteCollection(params); }, params.Count() > 0);
    filer.DefineBinaryProperty(
        "Data",
        [this](TStream& s) {
          // The blob is sized to the whole of s before reading, so the reader takes everything the
          // stream it is handed holds.
          blob.resize(static_cast<size_t>(s.GetSize()));
          s.ReadBuffer(blob.data(), s.GetSize());
        },
        [this](TStream& s) { s.WriteBuffer(blob.data(), static_cast<int64_t>(blob.size())); }, !blob.empty());
    filer.DefineProperty(
        "Count", [this](TReader& r) { count = r.ReadInteger(); }, [this](TWriter& w) { w.WriteInteger(count); },
        count != 0);
    filer.DefineProperty(
        "Flag", [this](TReader& r) { flag = r.ReadBoolean(); }, [this](TWriter& w) { w.WriteBoolean(flag); }, flag);
  }
  // Sets loaded so the tests can see that reading finished by calling Loaded.
  void Loaded() override {
    TComponent::Loaded();
    loaded = true;
  }

  TParams params;
  std::string blob;
  int32_t count = 0;
  bool flag = false;
  bool loaded = false;
};
DAC_DEFINE_CLASS(Filed, TComponent, ::dac::TComponentClassOf<Filed>)

std::vector<Variant> EveryKind() {
  // Nineteen values, one per kind: null, boolean, signed and unsigned integers of each width,
  // single and double, currency, date-time, narrow and wide text, bytes, BCD, and an array that
  // mixes an integer, text, a null and a default-constructed Variant.
  return {Variant::Null(),
          Variant(true),
          Variant(int8_t{-8}),
          Variant(int16_t{-16}),
          Variant(-32),
          Variant(int64_t{-64}),
          Variant(uint8_t{8}),
          Variant(uint16_t{16}),
          Variant(uint32_t{32}),
          Variant(uint64_t{64}),
          Variant(1.5f),
          Variant(2.5),
          Variant(Currency::FromRaw(12345)),
          Variant::FromDateTime(38051.25),
          Variant("text"),
          Variant(u"wide \u00e9"),
          Variant(TBytes{0, 1, 255}),
          Variant(StrToBcd("-12.345")),
          Variant(std::vector<Variant>{Variant(1), Variant("a"), Variant::Null(), Variant()})};
}

std::string Written(Filed& source) {
  TMemoryStream stream;
  TWriter writer(stream);
  writer.WriteComponent(source);
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

// Writing leaves the stream positioned at its end, so the position is set back to 0 or the reader
// would find nothing to read.
void Read(Filed& target, const std::string& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  TReader reader(stream);
  reader.ReadComponent(target);
}

class Filing : public ::testing::Test {
 protected:
  Filing() : source_(MakeComponent<Filed>(nullptr)), target_(MakeComponent<Filed>(nullptr)) {
    source_->SetName("Query1");
    int n = 0;
    for (const Variant& value : EveryKind()) {
      // n++ names the parameters P0 to P18 in the order EveryKind returns them.
      TParam* param = source_->params.CreateParam(ftUnknown, "P" + std::to_string(n++), ptInput);
      param->SetValue(value);
    }
    // A second of one name, with a value of its own.
    TParam* same = source_->params.CreateParam(ftInteger, "p0", ptOutput);
    // With the name empty, ParamRef has nothing to share with and resolves to this parameter
    // itself; renamed to p0 it keeps that reference. So it holds 99 apart from P0's null, which
    // the round-trip test checks.
    same->SetName("");
    same->ParamRef();
    same->SetName("p0");
    same->SetPrecision(10);
    same->SetValue(Variant(99));
    // The length argument keeps all three bytes, the leading NUL included, where a plain C string
    // would end at it.
    source_->blob = std::string("\0\1\2", 3);
    // -70000 lies outside the 16-bit range, so the integer has to be filed wider than that.
    source_->count = -70000;
    source_->flag = true;
  }
  ~Filing() override {
    source_->Free();
    target_->Free();
  }
  Filed* source_;
  Filed* target_;
};

TEST_F(Filing, AComponentRoundTripsWithItsCollection) {
  // The target starts with an extra parameter; the count check below shows that reading replaced
  // it rather than adding to it.
  target_->params.CreateParam(ftString, "old", ptInput);
  Read(*target_, Written(*source_));
  EXPECT_EQ(target_->Name(), "Query1");
  EXPECT_TRUE(target_->loaded);
  // An empty state shows that loading was left, not just that loaded was set.
  EXPECT_TRUE(target_->ComponentState().Empty());
  EXPECT_EQ(target_->blob, source_->blob);
  EXPECT_EQ(target_->count, -70000);
  EXPECT_TRUE(target_->flag);
  ASSERT_EQ(target_->params.Count(), source_->params.Count());
  for (int i = 0; i < source_->params.Count(); ++i) {
    TParam* want = source_->params.Items(i);
    TParam* got = target_->params.Items(i);
    SCOPED_TRACE(want->Name());
    EXPECT_EQ(got->Name(), want->Name());
    EXPECT_EQ(got->DataType(), want->DataType());
    EXPECT_EQ(got->ParamType(), want->ParamType());
    EXPECT_EQ(got->Precision(), want->Precision());
    EXPECT_EQ(got->Value().Type(), want->Value().Type());
    EXPECT_TRUE(got->Value() == want->Value());
  }
  // A filed value is the parameter's own, even beside one of the same name.
  EXPECT_TRUE(target_->params.ParamByName("P0")->IsNull());
  EXPECT_EQ(target_->params.Items(target_->params.Count() - 1)->AsInteger(), 99);
}

// Every prefix shorter than the whole stream, from zero bytes up, must throw. Afterwards the
// collection either still holds the one "kept" parameter with its value, or all of the source's
// parameters, never a part.
TEST_F(Filing, EveryTruncationRaisesAndACollectionIsReadWholeOrNotAtAll) {
  const std::string bytes = Written(*source_);
  for (size_t size = 0; size < bytes.size(); ++size) {
    SCOPED_TRACE(size);
    // The target is reset on each pass, so each cut is judged from the same start.
    target_->params.Clear();
    target_->params.CreateParam(ftString, "kept", ptInput)->SetAsString("value");
    EXPECT_THROW(Read(*target_, bytes.substr(0, size)), EReadError);
    EXPECT_FALSE(target_->ComponentState().Contains(csLoading));
    if (target_->params.Count() == 1) {
      EXPECT_EQ(target_->params.Items(0)->AsString(), "value");
    } else {
      EXPECT_EQ(target_->params.Count(), source_->params.Count());
    }
  }
}

TEST_F(Filing, MalformedStreamsRaiseClearErrors) {
  const std::string bytes = Written(*source_);
  // Copies the stream, sets one byte, and returns the error text that reading it raises.
  auto with = [&](size_t at, char byte) {
    std::string changed = bytes;
    changed[at] = byte;
    return ErrorOf([&] { Read(*target_, changed); });
  };
  EXPECT_EQ(with(0, 'X'), "Invalid stream format");
  const size_t count_at = bytes.find("Count");
  // count_at is where the property name starts; turning its C into N asks for a property the
  // component never defines.
  EXPECT_EQ(with(count_at, 'N'), "Property Nount does not exist");
  // The byte right after the five letters of the name is the value's type tag. A string tag is
  // refused as a value, while an unknown tag (99) is refused as a format error.
  EXPECT_EQ(with(count_at + 5, char{vaString}), "Invalid property value");
  EXPECT_EQ(with(count_at + 5, char{99}), "Invalid stream format");
  // Searching with the length byte 4 in front matches the blob's "Data" and not the start of the
  // parameters' "DataType", whose length byte differs.
  const size_t length_at = bytes.find("\x04" "Data") + 6;  // the blob's 32-bit length
  // The altered length claims more bytes than the stream holds, so reading runs out.
  EXPECT_EQ(with(length_at + 3, char{0x7f}), "Stream read error");
  const size_t type_at = bytes.find("DataType") + 8;  // vaInt8, then the type
  // The parameter's type is read as an integer tag and then a type number; a number the reader
  // refuses is reported as an invalid value.
  EXPECT_EQ(with(type_at + 1, char{60}), "Invalid property value");
}

std::string WrittenVariant(const Variant& value) {
  TMemoryStream stream;
  TWriter(stream).WriteVariant(value);
  return std::string(static_cast<const char*>(stream.Memory()), static_cast<size_t>(stream.GetSize()));
}

Variant ReadVariant(const std::string& bytes) {
  TMemoryStream stream;
  stream.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  stream.SetPosition(0);
  return TReader(stream).ReadVariant();
}

// Wraps the integer 1 in depth one-element arrays: Nested(0) is just 1, and Nested(64) has 64
// levels of arrays.
Variant Nested(int depth) {
  Variant value(1);
  for (int i = 0; i < depth; ++i) value = Variant(std::vector<Variant>{value});
  return value;
}

// An array of one element, depth times over, around a final byte.
std::string NestedBytes(int depth, uint32_t count, const std::string& end) {
  // Each level is the vaArray tag followed by count's raw bytes in host order; depth 2 with count
  // 1 gives two 5-byte headers, then end.
  std::string bytes;
  for (int i = 0; i < depth; ++i) {
    bytes += char{vaArray};
    bytes.append(reinterpret_cast<const char*>(&count), sizeof count);
  }
  return bytes + end;
}

TEST(VariantFiling, ArraysNestAtMostSixtyFourDeepBothWays) {
  const std::string deepest = WrittenVariant(Nested(64));
  // Exactly 64 levels read and rewrite to the same bytes; one more is refused already when
  // writing.
  EXPECT_EQ(WrittenVariant(ReadVariant(deepest)), deepest);
  EXPECT_EQ(ErrorOf([] { WrittenVariant(Nested(65)); }), "Variant arrays nest deeper than 64 levels");
  // Far deeper than any stack could follow: refused at the limit, in one piece.
  const std::string hostile = NestedBytes(100000, 1, std::string(1, char{vaNull}));
  // 100000 levels are refused with the same message as at 65, so reading stops at the limit
  // instead of descending further.
  EXPECT_EQ(ErrorOf([&] { ReadVariant(hostile); }), "Variant arrays nest deeper than 64 levels");
  EXPECT_THROW(ReadVariant(hostile), EReadError);
}

TEST(VariantFiling, ArraysHoldOnlyTheElementsTheStreamHas) {
  // Each level claims as many elements as bytes remain: nothing is held
  // for elements that never come, and the end of the stream is the error.
  const std::string claiming = NestedBytes(60, 4000, std::string(4000, char{vaNull}));
  // The innermost array takes all 4000 null bytes. Its parent, having read one element, needs 3999
  // more and finds the stream ended.
  EXPECT_EQ(ErrorOf([&] { ReadVariant(claiming); }), "Stream read error");
  // One array claiming ten elements with no bytes after it fails on the first element.
  EXPECT_EQ(ErrorOf([] { ReadVariant(NestedBytes(1, 10, "")); }), "Stream read error");
}

TEST(VariantFiling, SinglesKeepEveryBitNaNsIncluded) {
  for (uint32_t bits : {0x7fa00001u, 0xff8803f8u, 0x7fc00000u, 0x80000000u, 0x3f800000u}) {
    float single = 0;
    // memcpy puts each bit pattern into the float unchanged; the check below compares bytes
    // because NaN never compares equal with ==.
    std::memcpy(&single, &bits, sizeof single);
    const std::string written = WrittenVariant(Variant(single));
    EXPECT_EQ(WrittenVariant(ReadVariant(written)), written) << std::hex << bits;
    const float back = ReadVariant(written).AsSingle();
    EXPECT_EQ(std::memcmp(&back, &single, sizeof back), 0) << std::hex << bits;
  }
}

}  // namespace
}  // namespace dac
