/*
 * Grows a byte vector under the packet size limit and writes the client's little-endian integers,
 * doubles, fills and length-coded integers into it. Every write first asks the sink for room, then
 * fills exactly that room.
 */
#include "dac/mysql/client/wire/packet_writer.h"

#include <cstring>

#include "dac/mysql/client/wire/client_errors.h"

namespace dac {

uint8_t* BytesSink::Extend(size_t count) {
  // A logical packet holds at most what an int can index, as in the transport.
  if (count > static_cast<size_t>(INT32_MAX) - bytes_.size()) throw EMySqlException(kCrNetPacketTooLarge);
  const size_t at = bytes_.size();
  bytes_.resize(at + count);
  return bytes_.data() + at;
}

void PacketWriter::WriteLittleEndian(uint64_t value, int size) {
  uint8_t* at = sink_->Extend(static_cast<size_t>(size));
  // Lowest byte first: 0x0102 with size 2 gives 02 01.
  for (int i = 0; i < size; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

void PacketWriter::WriteDouble(double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteLittleEndian(bits, 8);
}

void PacketWriter::Fill(uint8_t value, int count) {
  if (count > 0) std::memset(sink_->Extend(static_cast<size_t>(count)), value, static_cast<size_t>(count));
}

void PacketWriter::WriteString(const std::string& text) {
  WriteBytes(text);
  WriteByte(0);
}

void PacketWriter::WriteFieldLength(uint64_t value) {
  // Example: 300 is at least 251 and below 0x10000, so it goes out as 252, 0x2C, 0x01.
  if (value < 251) {
    WriteByte(static_cast<uint8_t>(value));
  } else if (value < 0x10000) {
    WriteByte(252);
    WriteLittleEndian(value, 2);
  } else if (value < 0x1000000) {
    WriteByte(253);
    WriteLittleEndian(value, 3);
  } else {
    WriteByte(254);
    WriteLittleEndian(value, 8);
  }
}

void PacketWriter::WriteBytes(const uint8_t* bytes, size_t count) {
  // An empty TBytes, whose data() may be null, never reaches memcpy.
  if (count == 0) return;
  std::memcpy(sink_->Extend(count), bytes, count);
}

}  // namespace dac
