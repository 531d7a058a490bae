/*
 * Parses the server's reply to a prepare and writes the body of an execute request through a
 * PacketWriter. StagedBytes collects small writes in a 512-byte array and copies them into the
 * packet in batches through Extend; any write too large to stage flushes the staged bytes first,
 * so the packet keeps the order of the calls. BuildExecute writes the header, and, when the
 * parameters match the placeholders, it also writes the NULL bitmap, the new-types flag, the types
 * and each non-NULL value through WriteValue. The StagedBytes destructor does not flush, so every
 * path in BuildExecute ends with Flush.
 */
#include "dac/mysql/client/wire/statement_protocol.h"

#include <cstring>

#include "dac/mysql/client/wire/client_errors.h"
#include "dac/mysql/client/wire/packet_reader.h"

namespace dac {

namespace {

// Small values gather here and go into the packet a few hundred bytes at a
// time, rather than a call to the sink per value.
class StagedBytes {
 public:
  explicit StagedBytes(PacketWriter& out) : out_(out) {}
  ~StagedBytes() = default;
  StagedBytes(const StagedBytes&) = delete;
  StagedBytes& operator=(const StagedBytes&) = delete;

  // Room for count bytes; a count beyond the staging area goes to the packet.
  uint8_t* Room(size_t count) {
    // For example, with 500 bytes used and count 20, the staged bytes are flushed and the 20 bytes
    // are staged from offset 0.
    if (used_ + count > sizeof staged_) {
      Flush();
      // The flush above puts the staged bytes into the packet ahead of this block, which is
      // written straight into the packet.
      if (count > sizeof staged_) return out_.Extend(count);
    }
    // A pointer into staged_ is valid only until the next Room or Flush call, because the array is
    // reused after a flush.
    uint8_t* at = staged_ + used_;
    used_ += count;
    return at;
  }
  void Byte(uint8_t value) { *Room(1) = value; }
  // The low Size bytes, least significant first.
  template <size_t Size>
  void Little(uint64_t value) {
    uint8_t* at = Room(Size);
    // For example, Little<2>(0x1234) writes 34 12.
    for (size_t i = 0; i < Size; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
  }
  // For example, 300 (0x012C) is written as FC 2C 01, and 70000 takes the 253 prefix and 3 bytes.
  void FieldLength(uint64_t value) {
    if (value < 251) {
      Byte(static_cast<uint8_t>(value));
    } else if (value < 0x10000) {
      Byte(252);
      Little<2>(value);
    } else if (value < 0x1000000) {
      Byte(253);
      Little<3>(value);
    } else {
      Byte(254);
      Little<8>(value);
    }
  }
  void Bytes(const void* bytes, size_t count) {
    if (count == 0) return;
    if (used_ + count <= sizeof staged_) {
      std::memcpy(staged_ + used_, bytes, count);
      used_ += count;
      return;
    }
    // Flushing first keeps the staged bytes ahead of this block, which goes straight to the
    // writer.
    Flush();
    out_.WriteBytes(static_cast<const uint8_t*>(bytes), count);
  }
  void Flush() {
    if (used_ == 0) return;
    std::memcpy(out_.Extend(used_), staged_, used_);
    used_ = 0;
  }

 private:
  PacketWriter& out_;
  uint8_t staged_[512];
  size_t used_ = 0;
};

void FillTypes(std::span<const ExecuteParam> params, TBytes& types) {
  // Each parameter gets two bytes: its type, then the unsigned flag or 0.
  types.resize(params.size() * 2);
  uint8_t* at = types.data();
  for (const ExecuteParam& param : params) {
    *at++ = param.type;
    *at++ = param.is_unsigned ? kParamUnsignedFlag : 0;
  }
}

void WriteDate(StagedBytes& out, const MYSQL_TIME& t) {
  uint8_t* at = out.Room(5);
  // The leading byte counts the bytes after it: a 2-byte little-endian year, then the month and
  // the day.
  at[0] = 4;
  at[1] = static_cast<uint8_t>(t.year);
  at[2] = static_cast<uint8_t>(t.year >> 8);
  at[3] = static_cast<uint8_t>(t.month);
  at[4] = static_cast<uint8_t>(t.day);
}

void WriteDateTime(StagedBytes& out, const MYSQL_TIME& t) {
  uint8_t* at = out.Room(12);
  // Eleven bytes follow: the date, the hour, minute and second, and the 4-byte little-endian
  // second_part.
  at[0] = 11;
  at[1] = static_cast<uint8_t>(t.year);
  at[2] = static_cast<uint8_t>(t.year >> 8);
  at[3] = static_cast<uint8_t>(t.month);
  at[4] = static_cast<uint8_t>(t.day);
  at[5] = static_cast<uint8_t>(t.hour);
  at[6] = static_cast<uint8_t>(t.minute);
  at[7] = static_cast<uint8_t>(t.second);
  for (int i = 0; i < 4; ++i) at[8 + i] = static_cast<uint8_t>(t.second_part >> (8 * i));
}

// A time is a signed span of days: its sign, whole days and the rest, so
// that -01:30 and 36:00 arrive as they are.
void WriteTime(StagedBytes& out, const MYSQL_TIME& t) {
  // Twelve bytes follow: the sign, 4 bytes of days, the hour, minute and second, and 4 bytes of
  // second_part.
  out.Byte(12);
  out.Byte(t.neg ? 1 : 0);
  out.Little<4>(t.day);
  out.Byte(static_cast<uint8_t>(t.hour));
  out.Byte(static_cast<uint8_t>(t.minute));
  out.Byte(static_cast<uint8_t>(t.second));
  out.Little<4>(t.second_part);
}

// Text and byte values, long ones as their pieces.
void WriteBytesValue(StagedBytes& out, const ExecuteParam& param) {
  if (param.pieces.empty()) {
    out.FieldLength(param.bytes.size());
    out.Bytes(param.bytes.data(), param.bytes.size());
    return;
  }
  // The total length has to be known first, because the prefix comes before the data; the pieces
  // are then written in turn without being joined.
  uint64_t length = 0;
  for (const std::span<const uint8_t> piece : param.pieces) length += piece.size();
  out.FieldLength(length);
  for (const std::span<const uint8_t> piece : param.pieces) out.Bytes(piece.data(), piece.size());
}

void WriteValue(StagedBytes& out, const ExecuteParam& param) {
  // Integers go out as their low bytes, so a negative value stored in integer is written in two's
  // complement.
  switch (param.type) {
    case mftTiny:
      return out.Little<1>(param.integer);
    case mftShort:
      return out.Little<2>(param.integer);
    case mftLong:
      return out.Little<4>(param.integer);
    case mftLongLong:
      return out.Little<8>(param.integer);
    case mftDouble: {
      // The double's bits are copied unchanged and written least significant byte first.
      uint64_t bits;
      std::memcpy(&bits, &param.number, sizeof bits);
      return out.Little<8>(bits);
    }
    case mftDate:
      return WriteDate(out, param.time);
    case mftTime:
      return WriteTime(out, param.time);
    case mftDateTime:
      return WriteDateTime(out, param.time);
    default:
      return WriteBytesValue(out, param);
  }
}

}  // namespace

PrepareOk ParsePrepareOk(const uint8_t* data, size_t length) {
  PacketReader reader(data, length);
  // Short data raises the error through the reader, and a first byte other than 0 is not an OK
  // reply.
  if (reader.ReadByte() != 0) ThrowMalformed("not a prepare reply");
  PrepareOk ok;
  ok.statement_id = reader.ReadUInt32();
  ok.column_count = reader.ReadUInt16();
  ok.param_count = reader.ReadUInt16();
  // The warning count is read only when the filler byte and 2 more bytes remain.
  if (reader.Remaining() >= 3) {
    reader.Skip(1);
    ok.warning_count = reader.ReadUInt16();
  }
  return ok;
}

void BuildExecute(PacketWriter& out, const ExecuteRequest& request, TBytes& types) {
  // When nothing has been sent yet, sent_last is this empty array, so any non-empty types count as
  // changed.
  static const TBytes kNoTypes;
  const TBytes& sent_last = request.types_sent_last ? *request.types_sent_last : kNoTypes;
  const std::span<const ExecuteParam> params = request.params;
  // For example, 3 placeholders with 2 params given write no parameter block at all.
  const bool with_params = request.param_count > 0 && params.size() == static_cast<size_t>(request.param_count);
  StagedBytes staged(out);
  staged.Little<4>(request.statement_id);
  // A flags byte of 0 opens no cursor, and the 4-byte 1 after it is the iteration count.
  staged.Byte(0);
  staged.Little<4>(1);
  if (!with_params) {
    // No types go out, so the server keeps the types it had before, and types is set to those.
    types = sent_last;
    staged.Flush();
    return;
  }
  FillTypes(params, types);
  const size_t bitmap_size = (params.size() + 7) / 8;
  // The bitmap pointer is filled before the next staged call, while it still points at valid
  // staging memory. For example, with 9 params the bitmap takes 2 bytes and param 8 is bit 0 of
  // the second byte.
  uint8_t* nulls = staged.Room(bitmap_size);
  std::memset(nulls, 0, bitmap_size);
  for (size_t i = 0; i < params.size(); ++i)
    if (params[i].is_null) nulls[i / 8] |= static_cast<uint8_t>(1u << (i % 8));
  const bool changed = types != sent_last;
  staged.Byte(changed ? 1 : 0);
  if (changed) staged.Bytes(types.data(), types.size());
  // NULL parameters are marked only in the bitmap and write no value bytes.
  for (const ExecuteParam& param : params)
    if (!param.is_null) WriteValue(staged, param);
  staged.Flush();
}

TBytes BuildExecute(PacketWriter& out, const ExecuteRequest& request) {
  TBytes types;
  BuildExecute(out, request, types);
  return types;
}

}  // namespace dac
