/*
 * Splits a text or binary result row into per-field offsets and lengths inside the row buffer,
 * writing them into the binds' arrays without copying any value. Text rows take a one-byte-length
 * fast path and hand longer length prefixes to PlaceCoded, which reads them with PacketReader.
 * Binary rows read the NULL bitmap, then take each value at a size given by BinaryValueSize, or
 * length-coded when that size is 0. The overload that takes field descriptions copies their types
 * into a byte array and forwards to the overload that takes types. Both decoders must consume the
 * row exactly, and they hand the row to the binds through SetBuffer only after every field has
 * been placed.
 */
#include "dac/mysql/client/wire/row_decoder.h"

#include <vector>

#include "dac/framework/classes/exceptions.h"
#include "dac/mysql/client/wire/packet_reader.h"

namespace dac {

namespace {

// A length-coded value at pos, read the long way: its offset (or
// TMySqlBinds::kNull) and length, and the position after it.
size_t PlaceCoded(const uint8_t* row, size_t size, size_t pos, int32_t& offset, unsigned long& length) {
  PacketReader reader(row, size, pos);
  const int64_t n = reader.ReadValueLength();
  if (n == NullLength) {
    offset = TMySqlBinds::kNull;
    length = 0;
    return reader.Position();
  }
  // The offset is the position after the length prefix, counted from the start of the row.
  offset = static_cast<int32_t>(reader.Position());
  length = static_cast<unsigned long>(n);
  reader.Skip(static_cast<size_t>(n));
  return reader.Position();
}

}  // namespace

// Fixed sizes of binary values; for example, an INT24 still takes 4 bytes on the wire. Any type
// not listed returns 0 and is read as a length-coded value.
int BinaryValueSize(uint8_t type) {
  switch (type) {
    case mftTiny:
      return 1;
    case mftShort:
    case mftYear:
      return 2;
    case mftLong:
    case mftFloat:
    case mftInt24:
      return 4;
    case mftDouble:
    case mftLongLong:
      return 8;
    default:
      return 0;
  }
}

void DecodeTextRow(const uint8_t* row, int length, int field_count, TMySqlBinds& binds) {
  DAC_ASSERT(binds.Count() >= field_count, "fewer binds than fields");
  const uint8_t* at = row;
  const uint8_t* const end = row + length;
  int32_t* const offsets = binds.Offsets();
  unsigned long* const sizes = binds.MutableLengths();
  for (int i = 0; i < field_count; ++i) {
    // With nothing left, the field falls through to PlaceCoded, and PacketReader decides what an
    // empty read does.
    const size_t left = static_cast<size_t>(end - at);
    if (left > 0) {
      // Most values are shorter than 251 bytes: a one-byte length.
      const size_t n = *at;
      // n < left makes sure the prefix and the value both fit. With 5 bytes left, n = 4 uses all
      // 5, while n = 5 would need 6.
      if (n < left && n < 251) {
        offsets[i] = static_cast<int32_t>(at + 1 - row);
        sizes[i] = n;
        at += n + 1;
        continue;
      }
      // In a text row, a lone 251 prefix stands for NULL and carries no data bytes.
      if (n == 251) {
        offsets[i] = TMySqlBinds::kNull;
        sizes[i] = 0;
        ++at;
        continue;
      }
      // Prefixes 252 to 254 mean a longer length and go on to PlaceCoded; a short length that
      // overruns the row cannot be read.
      if (n < 251) ThrowMalformed("value runs past the packet");
    }
    // PlaceCoded returns a position counted from the start of the row, so at is rebuilt from row.
    at = row + PlaceCoded(row, static_cast<size_t>(length), static_cast<size_t>(at - row), offsets[i], sizes[i]);
  }
  // Bytes left over are values the columns do not account for: a row out of
  // step with its result (an OK packet read as a row starts the same way).
  if (at != end) ThrowMalformed("more values than columns");
  binds.SetBuffer(row, length);
}

void DecodeBinaryRow(const uint8_t* row, int length, const TMySqlFieldInfos& fields, int field_count,
                     TMySqlBinds& binds) {
  // The types array passed on needs one entry for each field that is decoded.
  if (fields.size() < static_cast<size_t>(field_count)) ThrowMalformed("row without its column descriptions");
  std::vector<uint8_t> types(fields.size());
  for (size_t i = 0; i < fields.size(); ++i) types[i] = fields[i].type;
  DecodeBinaryRow(row, length, types.data(), field_count, binds);
}

void DecodeBinaryRow(const uint8_t* row, int length, const uint8_t* types, int field_count, TMySqlBinds& binds) {
  DAC_ASSERT(binds.Count() >= field_count, "fewer binds than fields");
  const size_t size = static_cast<size_t>(length);
  // For example, 7 fields need (7 + 9) / 8 = 2 bytes, which hold bits 2 through 8.
  const size_t bitmap_size = static_cast<size_t>(field_count + 9) / 8;
  // The leading byte plus the whole bitmap must be present before any value is read.
  if (size < 1 + bitmap_size) ThrowMalformed("packet too short");
  const uint8_t* bitmap = row + 1;
  size_t pos = 1 + bitmap_size;
  int32_t* offsets = binds.Offsets();
  unsigned long* lengths = binds.MutableLengths();
  // The type is recorded even for NULL fields, so every field's kind is set.
  uint8_t* kinds = binds.Types();
  for (int i = 0; i < field_count; ++i) {
    const uint8_t type = types[i];
    kinds[i] = type;
    // The first two bits are never used for fields. Field 6, for example, is bit 8, which is bit 0
    // of bitmap[1].
    const int bit = i + 2;
    if (bitmap[bit / 8] & (1u << (bit % 8))) {
      offsets[i] = TMySqlBinds::kNull;
      lengths[i] = 0;
      continue;
    }
    const size_t fixed = static_cast<size_t>(BinaryValueSize(type));
    if (fixed > 0) {
      // pos never goes past size, so size - pos cannot wrap around.
      if (fixed > size - pos) ThrowMalformed("packet too short");
      offsets[i] = static_cast<int32_t>(pos);
      lengths[i] = fixed;
      pos += fixed;
    } else if (pos < size && row[pos] < 251) {
      const size_t n = row[pos++];
      if (n > size - pos) ThrowMalformed("value runs past the packet");
      offsets[i] = static_cast<int32_t>(pos);
      lengths[i] = n;
      pos += n;
    } else {
      // NULLs are in the bitmap alone: 251 here is no length.
      if (pos < size && row[pos] == 251) ThrowMalformed("NULL length in a binary row");
      // Prefixes 252 to 254, or a row that ends here, are left to PacketReader.
      pos = PlaceCoded(row, size, pos, offsets[i], lengths[i]);
    }
  }
  // Any bytes left over mean the row and the column types are out of step.
  if (pos != size) ThrowMalformed("more values than columns");
  binds.SetBuffer(row, length);
}

}  // namespace dac
