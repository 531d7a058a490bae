/*
 * Frames MySQL packets over one TMySqlVio in both directions. An outgoing payload is staged in
 * buffer_ after 4 reserved header bytes, and Send cuts it into pieces, writing each piece's header
 * just in front of it. With compression on, Emit gathers physical packets into deflate_pending_,
 * and FlushCompressed writes them out under a 7-byte header. On receipt, a packet that lies whole
 * in the transport's read-ahead or in inflated_ is used where it lies (received_). Any other
 * packet is joined into buffer_, and TakeIntoBuffer copies an in-place packet there before it is
 * edited. A failure that leaves the byte stream unfollowable goes through Lost, which calls Drop
 * (handler, then Close) and then throws.
 */
#include "dac/mysql/client/transport/mysql_net.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "dac/framework/classes/exceptions.h"
#include "dac/mysql/client/wire/client_errors.h"
#include "dac/mysql/client/wire/protocol.h"

namespace dac {

DAC_DEFINE_CLASS(TMySqlNet, TObject, TMetaClass)

std::atomic<int32_t> MaxAllowedPacket{0x40000000};

namespace {

// Layout, as FlushCompressed writes it: bytes 0-2 hold the compressed length, byte 3 the sequence,
// and bytes 4-6 the uncompressed length (0 when the bytes are stored as they are).
constexpr int kCompressedHeaderSize = kNetHeaderSize + kCompHeaderSize;
// Skipped packets are read in pieces of this size.
constexpr int kSkipChunk = 65536;

// Little-endian low three bytes: 0x012345 is written as 45 23 01. Any higher byte of value is
// lost.
void Store24(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value);
  at[1] = static_cast<uint8_t>(value >> 8);
  at[2] = static_cast<uint8_t>(value >> 16);
}

uint32_t Load24(const uint8_t* at) {
  return static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) | (static_cast<uint32_t>(at[2]) << 16);
}

}  // namespace

// max_packet_size_ takes MaxAllowedPacket's value at construction, so later changes to the global
// do not reach this object.
TMySqlNet::TMySqlNet() : buffer_(BufferLength), max_packet_size_(MaxAllowedPacket) { Clear(); }

TMySqlNet::~TMySqlNet() {
  try {
    if (vio_) vio_->Close();
  } catch (...) {
    // A destructor never throws.
  }
}

// The in-place packet is copied into buffer_ first, because after that buffer_'s position is what
// GetPosition reports. The position may equal the length, which is the end.
void TMySqlNet::SetPosition(int position) {
  TakeIntoBuffer();
  if (position < 0 || position > GetLength()) ThrowMalformed("position beyond the packet");
  buffer_.SetPosition(position);
}

// Moves the stream's position past count bytes and returns where those bytes start, for the writer
// to fill. The check keeps at + count within an int.
uint8_t* TMySqlNet::StagingSink::Extend(size_t count) {
  // A logical packet holds at most what a MemoryStream can index.
  const int at = stream_.GetPosition();
  if (count > static_cast<size_t>(INT32_MAX - at)) throw EMySqlException(kCrNetPacketTooLarge);
  stream_.SetPosition(at + static_cast<int>(count));
  return stream_.GetBuffer().data() + at;
}

// received_ points into the transport's read-ahead or into inflated_, both of which the next read
// overwrites. The payload is copied into buffer_ from offset 0, and received_ is cleared so that
// GetData and GetLength refer to buffer_.
void TMySqlNet::TakeIntoBuffer() {
  if (!received_) return;
  const uint8_t* data = received_;
  received_ = nullptr;
  buffer_.SetLength(received_length_);
  if (received_length_ > 0) std::memcpy(buffer_.GetBuffer().data(), data, static_cast<size_t>(received_length_));
  buffer_.SetPosition(0);
}

// Reserving the header's 4 bytes lets Send write a single-piece header in place, with no extra
// copy.
void TMySqlNet::Clear() {
  received_ = nullptr;
  buffer_.SetLength(kNetHeaderSize);
  buffer_.SetPosition(kNetHeaderSize);
}

// Inflated bytes not yet handed out are discarded along with the sequence numbers.
void TMySqlNet::NewCommand() {
  received_ = nullptr;
  sequence_ = 0;
  compressed_sequence_ = 0;
  inflated_.clear();
  inflated_position_ = 0;
  Clear();
}

void TMySqlNet::SetVio(std::unique_ptr<TMySqlVio> vio) {
  if (vio_) vio_->Close();
  vio_ = std::move(vio);
}

// vio_ is moved out before it is closed, so it is null even if Close throws. Later VioRead and
// VioWrite then raise 2013.
void TMySqlNet::Close() {
  received_ = nullptr;
  buffer_.Close();
  inflated_.clear();
  inflated_.shrink_to_fit();
  inflated_position_ = 0;
  deflate_pending_.clear();
  deflate_pending_.shrink_to_fit();
  std::unique_ptr<TMySqlVio> vio = std::move(vio_);
  if (vio) vio->Close();
}

void TMySqlNet::Drop() {
  // The handler runs before Close, while the transport still exists.
  if (on_drop_) on_drop_();
  Close();
}

void TMySqlNet::Lost(const EMySqlException& error) {
  Drop();
  throw error;
}

void TMySqlNet::TransportFailed() { Lost(EMySqlException(kCrServerLost, vio_->GetLastError())); }

// ---- sending ----

void TMySqlNet::VioWrite(const uint8_t* source, int count) {
  // A short write counts as a transport failure and drops the connection.
  if (count < 1) return;
  if (!vio_) throw EMySqlException(kCrServerLost);
  if (vio_->Write(source, 0, count) != count) TransportFailed();
}

void TMySqlNet::WriteHeaderAt(uint8_t* at, int length) {
  Store24(at, static_cast<uint32_t>(length));
  // The sequence is a uint8_t, so it wraps from 255 to 0.
  at[3] = sequence_++;
}

void TMySqlNet::Emit(const uint8_t* bytes, int count) {
  if (!compress_) {
    VioWrite(bytes, count);
    return;
  }
  // A compressed packet carries at most MaxPacketLength uncompressed bytes,
  // so a physical packet may be spread over two.
  while (count > 0) {
    if (deflate_pending_.empty()) deflate_pending_.resize(kCompressedHeaderSize);
    const int room = MaxPacketLength - static_cast<int>(deflate_pending_.size() - kCompressedHeaderSize);
    const int take = std::min(room, count);
    deflate_pending_.insert(deflate_pending_.end(), bytes, bytes + take);
    bytes += take;
    count -= take;
    if (take == room) FlushCompressed();
  }
}

void TMySqlNet::FlushCompressed() {
  // Nothing is sent when only the reserved header, or nothing at all, is pending.
  if (deflate_pending_.size() <= static_cast<size_t>(kCompressedHeaderSize)) return;
  const size_t count = deflate_pending_.size() - kCompressedHeaderSize;
  const uint8_t* source = deflate_pending_.data() + kCompressedHeaderSize;
  bool deflated = false;
  // At 50 bytes or fewer the data goes out stored, with an uncompressed length of 0. For example,
  // 30 bytes are sent as the header 30, seq, 0, followed by the 30 bytes.
  if (count > static_cast<size_t>(kMinCompressLength)) {
    uLongf out_length = compressBound(static_cast<uLong>(count));
    scratch_.resize(kCompressedHeaderSize + out_length);
    const int rc = compress(scratch_.data() + kCompressedHeaderSize, &out_length, source, static_cast<uLong>(count));
    // Kept only when it is smaller: a 3-byte length must still hold it.
    if (rc == Z_OK && out_length < count) {
      scratch_.resize(kCompressedHeaderSize + out_length);
      Store24(scratch_.data(), static_cast<uint32_t>(out_length));
      Store24(scratch_.data() + 4, static_cast<uint32_t>(count));
      scratch_[3] = compressed_sequence_++;
      deflated = true;
      VioWrite(scratch_.data(), static_cast<int>(scratch_.size()));
    }
  }
  if (!deflated) {
    Store24(deflate_pending_.data(), static_cast<uint32_t>(count));
    Store24(deflate_pending_.data() + 4, 0);
    deflate_pending_[3] = compressed_sequence_++;
    VioWrite(deflate_pending_.data(), static_cast<int>(deflate_pending_.size()));
  }
  deflate_pending_.clear();
}

void TMySqlNet::Send() {
  received_ = nullptr;
  const int payload = buffer_.GetLength() - kNetHeaderSize;
  // The test is strictly below MaxPacketLength because a payload of exactly 0xFFFFFF needs the
  // empty packet that follows it. A payload of 0 sends nothing, only Clear.
  if (payload > 0 && payload < MaxPacketLength && !compress_) {
    // One piece: its header in the room kept for it, one write.
    uint8_t* data = buffer_.GetBuffer().data();
    WriteHeaderAt(data, payload);
    try {
      VioWrite(data, payload + kNetHeaderSize);
    } catch (...) {
      // On a failed write the staged payload is discarded.
      Clear();
      throw;
    }
  } else if (payload > 0) {
    uint8_t* data = buffer_.GetBuffer().data();
    int offset = kNetHeaderSize;
    int remaining = payload;
    int piece;
    try {
      do {
        piece = std::min(remaining, MaxPacketLength);
        // Each header goes in front of its piece; beyond the first it borrows
        // the 4 bytes that end the previous piece, restored once sent.
        uint8_t* at = data + offset - kNetHeaderSize;
        uint8_t saved[kNetHeaderSize];
        std::memcpy(saved, at, kNetHeaderSize);
        WriteHeaderAt(at, piece);
        Emit(at, piece + kNetHeaderSize);
        std::memcpy(at, saved, kNetHeaderSize);
        offset += piece;
        remaining -= piece;
      } while (remaining > 0 || piece == MaxPacketLength);
      if (compress_) FlushCompressed();
    } catch (...) {
      deflate_pending_.clear();
      Clear();
      throw;
    }
  }
  Clear();
  // Replies continue from the compressed counter, so the next receive expects the sequence that
  // follows it.
  if (compress_) sequence_ = compressed_sequence_;
}

void TMySqlNet::SendEmpty() {
  received_ = nullptr;
  DAC_ASSERT(buffer_.GetLength() == kNetHeaderSize, "SendEmpty with a staged payload");
  // The header is built on the stack, so buffer_ is left untouched.
  uint8_t header[kNetHeaderSize];
  WriteHeaderAt(header, 0);
  try {
    Emit(header, kNetHeaderSize);
    if (compress_) FlushCompressed();
  } catch (...) {
    deflate_pending_.clear();
    throw;
  }
  if (compress_) sequence_ = compressed_sequence_;
}

// ---- receiving ----

void TMySqlNet::VioRead(uint8_t* dest, int count) {
  // A short read means the peer closed or the time-out passed, and it drops the connection.
  if (count < 1) return;
  if (!vio_) throw EMySqlException(kCrServerLost);
  if (vio_->Read(dest, 0, count) != count) TransportFailed();
}

void TMySqlNet::ReceiveCompressedPacket() {
  uint8_t header[kCompressedHeaderSize];
  VioRead(header, kCompressedHeaderSize);
  // Only the compressed header's sequence is checked in this mode. The two counters advance
  // together.
  const uint8_t expected = sequence_++;
  compressed_sequence_ = sequence_;
  if (header[3] != expected) OutOfOrder(header[3], expected, "ReceiveCompHeader");
  const uint32_t compressed_length = Load24(header);
  const uint32_t uncompressed_length = Load24(header + 4);
  inflated_position_ = 0;
  // An uncompressed length of 0 means the bytes were stored, and they are the payload itself.
  if (uncompressed_length == 0) {
    inflated_.resize(compressed_length);
    VioRead(inflated_.data(), static_cast<int>(compressed_length));
    return;
  }
  // Inflated where the transport holds it when it came whole, else from a copy.
  bool failed = false;
  const uint8_t* source = vio_ ? vio_->Peek(static_cast<int>(compressed_length), failed) : nullptr;
  if (failed) TransportFailed();
  if (source) {
    // The bytes are consumed before inflating, since nothing reads from the transport between the
    // two steps.
    vio_->Consume(static_cast<int>(compressed_length));
  } else {
    scratch_.resize(compressed_length);
    VioRead(scratch_.data(), static_cast<int>(compressed_length));
    source = scratch_.data();
  }
  try {
    inflated_.resize(uncompressed_length);
  } catch (const std::bad_alloc&) {
    Lost(EMySqlException(kErNetUncompressError));
  }
  if (!inflater_.Inflate(source, compressed_length, inflated_.data(), uncompressed_length))
    Lost(EMySqlException(kCrMalformedPacket, "compressed packet does not inflate to its announced length"));
}

void TMySqlNet::RawReceive(uint8_t* dest, int count) {
  if (!compress_) {
    VioRead(dest, count);
    return;
  }
  // A logical packet's header and payload may span several compressed packets. inflated_ is
  // refilled whenever it runs out.
  while (count > 0) {
    if (inflated_position_ >= inflated_.size()) {
      ReceiveCompressedPacket();
      continue;
    }
    const size_t n = std::min(static_cast<size_t>(count), inflated_.size() - inflated_position_);
    std::memcpy(dest, inflated_.data() + inflated_position_, n);
    inflated_position_ += n;
    dest += n;
    count -= static_cast<int>(n);
  }
}

void TMySqlNet::OutOfOrder(uint8_t received, uint8_t expected, const char* where) {
  Lost(EMySqlException(kErNetPacketsOutOfOrder,
                       Format("%s: Net packets out of order: received[%d], expected[%d]", where, received, expected)));
}

int TMySqlNet::ReceiveHeader() {
  uint8_t header[kNetHeaderSize];
  RawReceive(header, kNetHeaderSize);
  // In compressed mode the sequence byte of the inner header is not checked, because
  // ReceiveCompressedPacket has checked the outer one.
  if (!compress_) CheckSequence(header[3], "ReceiveHeader");
  return static_cast<int>(Load24(header));
}

// Nothing is consumed unless it returns true, so on false the long way reads the same bytes. In
// the compressed branch the packet must lie within the current inflated_, and received_ stays
// valid until the next ReceiveCompressedPacket.
bool TMySqlNet::ReceiveInPlace() {
  const uint8_t* at = nullptr;
  int length = 0;
  if (!compress_) {
    if (!vio_) return false;
    bool failed = false;
    at = vio_->Peek(kNetHeaderSize, failed);
    if (at) {
      length = static_cast<int>(Load24(at));
      // Pieces of a long packet are joined, and caps refused, the long way.
      if (length >= MaxPacketLength || length > max_packet_size_) return false;
      at = vio_->Peek(kNetHeaderSize + length, failed);
    }
    if (failed) TransportFailed();
    if (!at) return false;
    // The sequence is checked before Consume: a mismatch drops the connection, leaving the bytes
    // unconsumed.
    CheckSequence(at[3], "ReceiveHeader");
    vio_->Consume(kNetHeaderSize + length);
  } else {
    if (inflated_position_ >= inflated_.size()) ReceiveCompressedPacket();
    const size_t left = inflated_.size() - inflated_position_;
    if (left < static_cast<size_t>(kNetHeaderSize)) return false;
    at = inflated_.data() + inflated_position_;
    length = static_cast<int>(Load24(at));
    if (length >= MaxPacketLength || length > max_packet_size_ || left < static_cast<size_t>(kNetHeaderSize + length))
      return false;
    inflated_position_ += static_cast<size_t>(kNetHeaderSize + length);
  }
  received_ = at + kNetHeaderSize;
  received_length_ = length;
  return true;
}

void TMySqlNet::ReceiveTheLongWay() {
  received_ = nullptr;
  // This covers what ReceiveWholeAtHand refused: error packets, and packets that fit the
  // read-ahead only after more is read.
  if (ReceiveInPlace()) {
    if (IsErrorPacket(received_, static_cast<size_t>(received_length_)))
      RaiseErrorPacket(received_, static_cast<size_t>(received_length_));
    return;
  }
  int64_t total = 0;
  int piece;
  // A piece of exactly MaxPacketLength means another piece follows. For example, pieces of
  // 0xFFFFFF and 0x10 join into 0x100000F bytes. The cap keeps the total within an int.
  do {
    piece = ReceiveHeader();
    // Refused unread: the rest of the packet cannot be told from replies.
    if (total + piece > max_packet_size_) Lost(EMySqlException(kCrNetPacketTooLarge));
    try {
      buffer_.SetLength(static_cast<int>(total + piece));
    } catch (const std::bad_alloc&) {
      Lost(EMySqlException(kCrOutOfMemory));
    }
    RawReceive(GetBuffer().data() + total, piece);
    total += piece;
  } while (piece == MaxPacketLength);
  buffer_.SetPosition(0);
  if (IsErrorPacket(GetData(), static_cast<size_t>(total))) RaiseErrorPacket(GetData(), static_cast<size_t>(total));
}

int TMySqlNet::ReceiveBuffer(TBytes& bytes) {
  received_ = nullptr;
  const int length = ReceiveHeader();
  // Any packet of 0 bytes is rejected here before anything more is read.
  if (length < 1) ThrowMalformed("empty packet");
  if (length == MaxPacketLength) {
    // Read past every piece so the connection stays in step, then refuse.
    int piece = length;
    TBytes discard(static_cast<size_t>(kSkipChunk));
    // Each piece is discarded in 64 KiB chunks, so no buffer of the packet's size is allocated.
    for (;;) {
      for (int left = piece; left > 0;) {
        const int n = std::min(left, kSkipChunk);
        RawReceive(discard.data(), n);
        left -= n;
      }
      if (piece != MaxPacketLength) break;
      piece = ReceiveHeader();
    }
    throw EMySqlException(kCrNetPacketTooLarge, "Cannot retrieve huge data in FetchAll mode");
  }
  bytes.resize(static_cast<size_t>(length));
  RawReceive(bytes.data(), length);
  if (IsErrorPacket(bytes.data(), bytes.size())) RaiseErrorPacket(bytes.data(), bytes.size());
  return length;
}

int64_t TMySqlNet::SkipPacket(uint8_t* head, int head_size) {
  received_ = nullptr;
  int64_t total = 0;
  int piece;
  TBytes chunk;
  do {
    piece = ReceiveHeader();
    int left = piece;
    // Only the first piece's first byte can mark an error packet. A leading 0xFF on a multi-piece
    // packet is skipped like any other data.
    if (total == 0 && left > 0) {
      // Peek at the first byte: an error packet is read whole and raised.
      uint8_t first;
      RawReceive(&first, 1);
      if (first == 0xFF && piece < MaxPacketLength) {
        buffer_.SetLength(piece);
        GetBuffer()[0] = first;
        RawReceive(GetBuffer().data() + 1, piece - 1);
        RaiseErrorPacket(GetData(), static_cast<size_t>(piece));
      }
      if (head_size > 0) head[0] = first;
      total = 1;
      --left;
    }
    while (left > 0) {
      const int n = std::min(left, kSkipChunk);
      chunk.resize(static_cast<size_t>(n));
      RawReceive(chunk.data(), n);
      // Example: with head_size 4 and a 10-byte packet, head[0] is the first byte, and the 9-byte
      // chunk adds min(3, 9) = 3 bytes.
      if (total < head_size) {
        const int keep = static_cast<int>(std::min<int64_t>(head_size - total, n));
        std::memcpy(head + total, chunk.data(), static_cast<size_t>(keep));
      }
      total += n;
      left -= n;
    }
    // The cap is checked after each piece is read. Any following pieces stay unread, so the
    // connection is dropped.
    if (total > max_packet_size_) Lost(EMySqlException(kCrNetPacketTooLarge));
  } while (piece == MaxPacketLength);
  return total;
}

// ---- reading the received payload ----

PacketReader TMySqlNet::Reader() const {
  // A packet received in place reports position 0.
  return PacketReader(GetData(), static_cast<size_t>(GetLength()), static_cast<size_t>(GetPosition()));
}

}  // namespace dac
