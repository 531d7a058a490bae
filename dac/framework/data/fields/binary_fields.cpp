/*
 * Stores raw bytes in a field's record buffer, either as exactly Size bytes or as a 16-bit length
 * followed by up to Size bytes. Reads first ask ExactText for the dataset's own text and otherwise
 * copy the native buffer out. Writes build a whole native buffer of DataSize and hand it to
 * SetData. Text and variants map byte for byte onto the same GetAsBytes and SetAsBytes overrides.
 */
#include "dac/framework/data/fields/binary_fields.h"

#include <algorithm>
#include <cstring>

namespace dac {

DAC_DEFINE_CLASS(TBinaryField, TField, ::dac::TComponentClass)
DAC_DEFINE_CLASS(TBytesField, TBinaryField, ::dac::TComponentClassOf<TBytesField>)
DAC_DEFINE_CLASS(TVarBytesField, TBinaryField, ::dac::TComponentClassOf<TVarBytesField>)

TBinaryField::TBinaryField(TComponent* owner, TFieldType type) : TField(owner) {
  SetDataType(type);
  // Each binary field starts with Size 16 until another size is set.
  InitSize(16);
}

std::string TBinaryField::GetAsString() {
  const TBytes bytes = GetAsBytes();
  // Each byte becomes one char with no encoding, so zero bytes stay in the string.
  return std::string(bytes.begin(), bytes.end());
}

void TBinaryField::SetAsString(const std::string& value) { SetAsBytes(TBytes(value.begin(), value.end())); }

void TBinaryField::SetVarValue(const Variant& value) { SetBytesOrText(value); }

void TBinaryField::CheckTypeSize(int size) const {
  if (size < 0) FieldError("Invalid field size");
}

TBytesField::TBytesField(TComponent* owner) : TBinaryField(owner, ftBytes) {}

TBytes TBytesField::GetAsBytes() {
  if (std::string exact; ExactText(exact)) return TBytes(exact.begin(), exact.end());
  TBytes bytes(static_cast<size_t>(Size()));
  // A failed read gives an empty result rather than Size zero bytes.
  if (!GetData(bytes.data())) bytes.clear();
  return bytes;
}

void TBytesField::SetAsBytes(const TBytes& value) {
  TBytes bytes(static_cast<size_t>(Size()));
  // At most Size bytes are copied and the rest stays zero, so 3 bytes into a Size 5 field store
  // those bytes plus two zeros.
  std::copy_n(value.begin(), std::min(value.size(), bytes.size()), bytes.begin());
  SetData(bytes.data());
}

TVarBytesField::TVarBytesField(TComponent* owner) : TBinaryField(owner, ftVarBytes) {}

void TVarBytesField::CheckTypeSize(int size) const {
  if (size < 0 || size > UINT16_MAX) FieldError("Invalid field size");
}

TBytes TVarBytesField::GetAsBytes() {
  if (std::string exact; ExactText(exact)) return TBytes(exact.begin(), exact.end());
  // The buffer is Size + 2 bytes, and its first two bytes hold the length in native byte order.
  TBytes data(static_cast<size_t>(DataSize()));
  if (!GetData(data.data())) return TBytes();
  uint16_t length = 0;
  std::memcpy(&length, data.data(), sizeof length);
  // A stored length is capped at Size so the copy never runs past the buffer: with Size 10 and a
  // stored 300, 10 bytes are read.
  length = static_cast<uint16_t>(std::min<int>(length, Size()));
  return TBytes(data.begin() + 2, data.begin() + 2 + length);
}

void TVarBytesField::SetAsBytes(const TBytes& value) {
  TBytes data(static_cast<size_t>(DataSize()));
  // Length is capped at Size, and a Size above 65535 fails CheckTypeSize. For example, 20 bytes
  // written into Size 8 store length 8.
  const auto length = static_cast<uint16_t>(std::min(value.size(), static_cast<size_t>(Size())));
  std::memcpy(data.data(), &length, sizeof length);
  std::copy_n(value.begin(), length, data.begin() + 2);
  SetData(data.data());
}

}  // namespace dac
