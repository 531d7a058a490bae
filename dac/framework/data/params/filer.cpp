/*
 * Reads and writes the framework's tagged property stream. TWriter walks an object's
 * DefineProperties and writes each property that has data as a length-prefixed name followed by
 * its tagged value, ending the list with a zero byte. TReader reads a name, makes it the current
 * property and calls DefineProperties again, so that the matching definition reads the value.
 * property_ and found_ are the state shared between ReadProperties and DefineProperty, saved and
 * restored around nested lists. Counted values carry a 32-bit length, checked against the bytes
 * left in the stream before anything is allocated.
 */
#include "dac/framework/data/params/filer.h"

#include <cstring>
#include <cstdint>

#include "dac/framework/classes/collection.h"
#include "dac/framework/classes/component.h"
#include "dac/framework/classes/scoped_value.h"
#include "platform/text/ascii.h"

namespace dac {

namespace {

// Four bytes, written without a terminator, open a component, and ReadComponent compares exactly
// these four.
constexpr char kSignature[4] = {'D', 'A', 'C', 'F'};

// Arrays nest at most this deep, written as read: reading recurses once per
// level, and what is written must read back.
constexpr int kMaxArrayDepth = 64;
constexpr const char* kTooDeep = "Variant arrays nest deeper than 64 levels";

// InvalidValue is raised for a wrong tag or an out-of-range value where a given type was expected.
// InvalidFormat is raised for broken structure: an unknown tag, a bad signature or an unexpected
// item marker.
[[noreturn]] void InvalidValue() { throw EReadError("Invalid property value"); }
[[noreturn]] void InvalidFormat() { throw EReadError("Invalid stream format"); }

}  // namespace

// ---- writing ----

void TWriter::DefineProperty(const std::string& name, const TReaderProc&, const TWriterProc& write, bool has_data) {
  // A property with no data or no writer leaves nothing in the stream, not even its name, so the
  // reader never offers it to a definition.
  if (!has_data || !write) return;
  WriteName(name);
  write(*this);
}

void TWriter::DefineBinaryProperty(const std::string& name, const TStreamProc&, const TStreamProc& write,
                                   bool has_data) {
  if (!has_data || !write) return;
  // The bytes are gathered in a memory stream first because their length must precede them. The
  // name is written only after write returns, so a throwing write leaves no name behind.
  TMemoryStream data;
  write(data);
  WriteName(name);
  WriteCounted(vaBinary, data.Memory(), static_cast<size_t>(data.GetSize()), 1);
}

void TWriter::WriteInteger(int64_t value) {
  // Example: 300 is outside int8 but inside int16, so it goes as vaInt16 plus two bytes, while
  // -128 fits vaInt8 and takes one byte. ReadInteger and ReadInt64 accept any of these tags.
  if (value >= INT8_MIN && value <= INT8_MAX) {
    WriteValue(vaInt8, static_cast<int8_t>(value));
  } else if (value >= INT16_MIN && value <= INT16_MAX) {
    WriteValue(vaInt16, static_cast<int16_t>(value));
  } else if (value >= INT32_MIN && value <= INT32_MAX) {
    WriteValue(vaInt32, static_cast<int32_t>(value));
  } else {
    WriteValue(vaInt64, value);
  }
}

void TWriter::WriteFloat(double value) { WriteValue(vaDouble, value); }

// Currency goes as its raw 64-bit representation and comes back through FromRaw, so no conversion
// can change it.
void TWriter::WriteCurrency(Currency value) { WriteValue(vaCurrency, value.raw); }

void TWriter::WriteDate(DateTime value) { WriteValue(vaDate, value); }

void TWriter::WriteString(std::string_view value) { WriteCounted(vaString, value.data(), value.size(), 1); }

void TWriter::WriteWideString(std::u16string_view value) {
  WriteCounted(vaWString, value.data(), value.size(), sizeof(char16_t));
}

void TWriter::WriteVariant(const Variant& value) { WriteVariantAt(value, 0); }

// depth counts the arrays enclosing value. The reader keeps the same limit, so anything written
// here reads back.
void TWriter::WriteVariantAt(const Variant& value, int depth) {
  switch (value.Type()) {
    case varEmpty: WriteTag(vaNil); return;
    case varNull: WriteTag(vaNull); return;
    case varBoolean: WriteBoolean(value.AsBoolean()); return;
    // Unlike WriteInteger, each Variant kind keeps its own tag, so a byte reads back as a byte
    // rather than as the smallest signed integer.
    case varShortInt: WriteValue(vaInt8, value.AsInt8()); return;
    case varSmallint: WriteValue(vaInt16, value.AsInt16()); return;
    case varInteger: WriteValue(vaInt32, value.AsInt32()); return;
    case varInt64: WriteValue(vaInt64, value.AsInt64()); return;
    case varByte: WriteValue(vaUInt8, value.AsUInt8()); return;
    case varWord: WriteValue(vaUInt16, value.AsUInt16()); return;
    case varLongWord: WriteValue(vaUInt32, value.AsUInt32()); return;
    case varUInt64: WriteValue(vaUInt64, value.AsUInt64()); return;
    case varSingle: WriteValue(vaSingle, value.AsSingle()); return;
    case varDouble: WriteFloat(value.AsDouble()); return;
    case varCurrency: WriteCurrency(value.AsCurrency()); return;
    case varDate: WriteDate(value.AsDateTime()); return;
    case varString: WriteString(value.AsString()); return;
    case varOleStr: WriteWideString(value.AsWideString()); return;
    case varFMTBcd: WriteValue(vaBcd, value.AsBcd()); return;
    case varBytes: WriteCounted(vaBinary, value.AsBytes().data(), value.AsBytes().size(), 1); return;
    case varVariantArray:
      // Arrays at depths 0 to 63 are allowed, which is 64 levels. The array that would be the 65th
      // level is refused before its tag is written.
      if (depth >= kMaxArrayDepth) throw EWriteError(kTooDeep);
      WriteTag(vaArray);
      WriteLength(value.ArrayCount());
      for (const Variant& element : value.AsArray()) WriteVariantAt(element, depth + 1);
      return;
    default:
      throw EWriteError("Cannot file a value of type " + VarTypeName(value.Type()));
  }
}

void TWriter::WriteCollection(const TCollection& collection) {
  // Each item is a vaList tag followed by its property list, and vaNull closes the collection,
  // where ReadCollectionItems stops.
  WriteTag(vaCollection);
  for (int i = 0; i < collection.Count(); ++i) {
    WriteTag(vaList);
    WriteProperties(*collection.Items(i));
  }
  WriteTag(vaNull);
}

void TWriter::WriteProperties(TPersistent& instance) {
  instance.DefineProperties(*this);
  // The zero byte reads back as the length of an empty name, which ends the loop in
  // ReadProperties.
  const uint8_t end = 0;
  WriteRaw(&end, 1);
}

void TWriter::WriteComponent(TComponent& component) {
  WriteRaw(kSignature, sizeof kSignature);
  WriteName(component.ClassName());
  WriteString(component.Name());
  WriteProperties(component);
}

void TWriter::WriteName(std::string_view name) {
  // The length must fit its single length byte, and an empty name would read back as the end of
  // the list, so both are refused.
  if (name.empty() || name.size() > 255) throw EWriteError("Invalid property name '" + std::string(name) + "'");
  const auto length = static_cast<uint8_t>(name.size());
  WriteRaw(&length, 1);
  WriteRaw(name.data(), name.size());
}

void TWriter::WriteCounted(TValueType tag, const void* data, size_t count, size_t unit) {
  WriteTag(tag);
  WriteLength(count);
  WriteRaw(data, count * unit);
}

void TWriter::WriteLength(size_t length) {
  // Lengths are stored in four bytes, so anything longer is refused rather than truncated.
  if (length > UINT32_MAX) throw EWriteError("Stream write error");
  const auto value = static_cast<uint32_t>(length);
  WriteRaw(&value, sizeof value);
}

void TWriter::WriteRaw(const void* data, size_t size) { stream_.WriteBuffer(data, static_cast<int64_t>(size)); }

// ---- reading ----

void TReader::DefineProperty(const std::string& name, const TReaderProc& read, const TWriterProc&, bool) {
  // Every definition is offered the current name, and only the first case-insensitive match reads.
  // found_ then lets ReadProperties tell a known name from an unknown one.
  if (found_ || !read || !plat::SameText(name, property_)) return;
  found_ = true;
  // A value its property cannot take (a date out of range for an integer
  // parameter, say) makes the stream malformed like a wrong tag does.
  try {
    read(*this);
  } catch (const EConvertError& e) {
    throw EReadError("Invalid property value: " + e.Message());
  }
}

void TReader::DefineBinaryProperty(const std::string& name, const TStreamProc& read, const TStreamProc&, bool) {
  if (found_ || !read || !plat::SameText(name, property_)) return;
  found_ = true;
  // ReadLength checks the length against the remaining bytes before the memory stream is sized, so
  // a claimed length larger than the stream raises EReadError before any buffer is made.
  ExpectTag(vaBinary);
  const size_t size = ReadLength(1);
  TMemoryStream data;
  data.SetSize(static_cast<int64_t>(size));
  ReadRaw(data.Memory(), size);
  read(data);
}

TValueType TReader::NextValue() {
  const TValueType tag = ReadTag();
  // Steps back over the tag byte just read, so the next read sees it again.
  stream_.Seek(-1, SeekOrigin::Current);
  return tag;
}

int32_t TReader::ReadInteger() {
  const int64_t value = ReadInt64();
  // Any integer tag is accepted, but the value must then fit 32 bits. For example, a vaInt64
  // holding 2147483648 raises EReadError.
  if (value < INT32_MIN || value > INT32_MAX) InvalidValue();
  return static_cast<int32_t>(value);
}

int64_t TReader::ReadInt64() { return ReadIntegerValue(ReadTag()); }

bool TReader::ReadBoolean() {
  const TValueType tag = ReadTag();
  if (tag != vaTrue && tag != vaFalse) InvalidValue();
  return tag == vaTrue;
}

double TReader::ReadFloat() {
  ExpectTag(vaDouble);
  return ReadValue<double>();
}

Currency TReader::ReadCurrency() {
  ExpectTag(vaCurrency);
  return Currency::FromRaw(ReadValue<int64_t>());
}

DateTime TReader::ReadDate() {
  ExpectTag(vaDate);
  return ReadValue<DateTime>();
}

std::string TReader::ReadString() {
  ExpectTag(vaString);
  return ReadStringBody();
}

WideString TReader::ReadWideString() {
  ExpectTag(vaWString);
  return ReadWideStringBody();
}

std::string TReader::ReadStringBody() {
  // ReadLength has already checked length times unit against the bytes left, so the string is
  // never larger than the rest of the stream.
  std::string value(ReadLength(1), '\0');
  ReadRaw(value.data(), value.size());
  return value;
}

WideString TReader::ReadWideStringBody() {
  // The unit is two bytes here, so a length of 10 needs at least 20 bytes remaining.
  WideString value(ReadLength(sizeof(char16_t)), u'\0');
  ReadRaw(value.data(), value.size() * sizeof(char16_t));
  return value;
}

Variant TReader::ReadVariant() { return ReadVariantValue(ReadTag()); }

void TReader::ReadCollection(TCollection& collection) {
  ExpectTag(vaCollection);
  // The present items wait aside until the new ones are read whole; the
  // losing side goes with kept, whose end deletes it without notifying
  // every other item of each one.
  TCollection kept(collection.ItemClass());
  // Under BeginUpdate the collection starts empty while kept holds the old items. If reading
  // throws, a second exchange brings the old items back and sends the partly read new ones off
  // with kept.
  collection.BeginUpdate();
  collection.ExchangeItems(kept);
  try {
    ReadCollectionItems(collection);
  } catch (...) {
    collection.ExchangeItems(kept);
    collection.EndUpdate();
    throw;
  }
  // On success kept holds the old items and deletes them when it goes out of scope.
  collection.EndUpdate();
}

void TReader::ReadCollectionItems(TCollection& collection) {
  for (;;) {
    const TValueType tag = ReadTag();
    if (tag == vaNull) return;
    // Any tag other than an item start or the closing vaNull means the stream is out of step.
    if (tag != vaList) InvalidFormat();
    ReadProperties(*collection.Add());
  }
}

void TReader::ReadProperties(TPersistent& instance) {
  // Saved because a property's reader can call ReadProperties again for a nested list. Restoring
  // found_ afterwards keeps the outer property counted as found.
  const std::string outer_property = property_;
  const bool outer_found = found_;
  for (std::string name = ReadName(); !name.empty(); name = ReadName()) {
    property_ = name;
    found_ = false;
    instance.DefineProperties(*this);
    // No skip exists for a value whose reader is unknown, so an unclaimed name stops reading with
    // an error.
    if (!found_) throw EReadError(Format("Property %s does not exist", name.c_str()));
  }
  property_ = outer_property;
  found_ = outer_found;
}

void TReader::ReadComponent(TComponent& component) {
  char signature[sizeof kSignature];
  ReadRaw(signature, sizeof signature);
  if (std::memcmp(signature, kSignature, sizeof kSignature) != 0) InvalidFormat();
  // Class names must match exactly, while property names compare case-insensitively.
  if (ReadName() != component.ClassName()) InvalidFormat();
  component.SetName(ReadString());
  component.BeginLoading();
  try {
    ReadProperties(component);
  } catch (...) {
    // Both paths end reading; only the successful path calls Loaded.
    component.EndReading();
    component.EndLoading();
    throw;
  }
  component.EndReading();
  component.Loaded();
}

TValueType TReader::ReadTag() {
  const auto tag = ReadValue<uint8_t>();
  // vaArray is the last tag, so any larger byte is unknown.
  if (tag > vaArray) InvalidFormat();
  return static_cast<TValueType>(tag);
}

void TReader::ExpectTag(TValueType tag) {
  if (ReadTag() != tag) InvalidValue();
}

std::string TReader::ReadName() {
  // A zero length byte gives the empty name that ends a property list.
  const auto length = ReadValue<uint8_t>();
  std::string name(length, '\0');
  ReadRaw(name.data(), length);
  return name;
}

size_t TReader::ReadLength(size_t unit) {
  const auto length = ReadValue<uint32_t>();
  const int64_t rest = stream_.GetSize() - stream_.GetPosition();
  // The product is computed in 64 bits, so a large length times two cannot wrap. For example, a
  // claimed length of 1000 with 10 bytes left raises EReadError.
  if (static_cast<uint64_t>(length) * unit > static_cast<uint64_t>(rest)) throw EReadError("Stream read error");
  return length;
}

void TReader::ReadRaw(void* data, size_t size) { stream_.ReadBuffer(data, static_cast<int64_t>(size)); }

int64_t TReader::ReadIntegerValue(TValueType tag) {
  switch (tag) {
    case vaInt8: return ReadValue<int8_t>();
    case vaInt16: return ReadValue<int16_t>();
    case vaInt32: return ReadValue<int32_t>();
    case vaInt64: return ReadValue<int64_t>();
    case vaUInt8: return ReadValue<uint8_t>();
    case vaUInt16: return ReadValue<uint16_t>();
    case vaUInt32: return ReadValue<uint32_t>();
    case vaUInt64: {
      const auto v = ReadValue<uint64_t>();
      // Values above INT64_MAX cannot be returned as int64_t. ReadVariantValue reads vaUInt64
      // itself to keep the full range.
      if (v > static_cast<uint64_t>(INT64_MAX)) InvalidValue();
      return static_cast<int64_t>(v);
    }
    default: InvalidValue();
  }
}

Variant TReader::ReadVariantValue(TValueType tag) {
  switch (tag) {
    case vaNil: return Variant();
    case vaNull: return Variant::Null();
    case vaFalse: return Variant(false);
    case vaTrue: return Variant(true);
    // These tags reuse ReadIntegerValue, then narrow to the tag's own type. The narrowing is exact
    // because the tag fixed how many bytes were read.
    case vaInt8: return Variant(static_cast<int8_t>(ReadIntegerValue(tag)));
    case vaInt16: return Variant(static_cast<int16_t>(ReadIntegerValue(tag)));
    case vaInt32: return Variant(static_cast<int32_t>(ReadIntegerValue(tag)));
    case vaInt64: return Variant(ReadIntegerValue(tag));
    case vaUInt8: return Variant(static_cast<uint8_t>(ReadIntegerValue(tag)));
    case vaUInt16: return Variant(static_cast<uint16_t>(ReadIntegerValue(tag)));
    case vaUInt32: return Variant(static_cast<uint32_t>(ReadIntegerValue(tag)));
    case vaUInt64: return Variant(ReadValue<uint64_t>());
    case vaSingle: return Variant(ReadValue<float>());
    case vaDouble: return Variant(ReadValue<double>());
    case vaCurrency: return Variant(Currency::FromRaw(ReadValue<int64_t>()));
    case vaDate: return Variant::FromDateTime(ReadValue<DateTime>());
    case vaString: return Variant(ReadStringBody());
    case vaWString: return Variant(ReadWideStringBody());
    case vaBinary: {
      TBytes bytes(ReadLength(1));
      ReadRaw(bytes.data(), bytes.size());
      return Variant(std::move(bytes));
    }
    case vaBcd: {
      const Bcd value = ReadValue<Bcd>();
      try {
        // The conversion only validates: a BCD it rejects makes the value invalid, and its decimal
        // result is discarded.
        BcdToDecimal(value);
      } catch (const EConvertError&) {
        InvalidValue();
      }
      return Variant(value);
    }
    case vaArray: {
      const size_t count = ReadLength(1);
      // array_depth_ counts the arrays already open around this one, giving the same 64-level
      // limit the writer keeps.
      if (array_depth_ >= kMaxArrayDepth) throw EReadError(kTooDeep);
      const TScopedValue<int> deeper(array_depth_, array_depth_ + 1);
      // Only the elements read are held: each took a byte of the stream at
      // least, whatever count the stream claims.
      std::vector<Variant> elements;
      for (size_t i = 0; i < count; ++i) elements.push_back(ReadVariant());
      return Variant(std::move(elements));
    }
    default: InvalidValue();
  }
}

}  // namespace dac
