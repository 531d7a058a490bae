/*
 * Parses the server's greeting, OK, end, error, result header, file request, column definition and
 * authentication packets, and builds the handshake response, its password field and command
 * packets. Each parser wraps the payload in a PacketReader, so reading past its end raises, and
 * adds its own checks on lengths and leading bytes through ThrowMalformed. The caller chooses
 * which parser a packet goes to, with IsEndPacket, IsErrorPacket and ClassifyQueryReply among the
 * tests.
 */
#include "dac/mysql/client/wire/protocol.h"

#include "dac/mysql/client/wire/client_errors.h"
#include "dac/mysql/client/wire/packet_reader.h"
#include "dac/mysql/client/wire/password_scramble.h"

namespace dac {

namespace {

// The character set number written into the 4.1 handshake head.
constexpr uint8_t kCharsetLatin1 = 8;

// One length-coded text; NULL reads as empty.
std::string LengthCodedText(PacketReader& reader) {
  const int64_t length = reader.ReadValueLength();
  // A NULL marker is not an error here; the field simply reads as empty.
  return length == NullLength ? std::string() : reader.ReadString(static_cast<size_t>(length));
}

// One length-coded value of at least min_length bytes, as a reader of its own.
PacketReader FixedValue(PacketReader& reader, size_t min_length) {
  const int64_t length = reader.ReadValueLength();
  // The 4.1 fixed block needs 10 bytes: charset 2, length 4, type 1, flags 2, decimals 1.
  if (length == NullLength || static_cast<uint64_t>(length) < min_length) ThrowMalformed("short column definition");
  // The sub-reader is bounded to this value, so reads inside it cannot run into the next field.
  // The outer reader skips the whole value, extra bytes included.
  PacketReader value(reader.Data() + reader.Position(), static_cast<size_t>(length));
  reader.Skip(static_cast<size_t>(length));
  return value;
}

TBytes Rest(PacketReader& reader) {
  TBytes rest(reader.Remaining());
  reader.ReadBytes(rest.data(), rest.size());
  return rest;
}

}  // namespace

ServerGreeting ParseGreeting(const uint8_t* data, size_t length) {
  PacketReader reader(data, length);
  const uint8_t version = reader.ReadByte();
  if (version != kProtocolVersion)
    throw EMySqlException(kCrVersionError, ErrorArgs{version, kProtocolVersion}, std::string());
  ServerGreeting greeting;
  greeting.server_version = reader.ReadString();
  greeting.thread_id = reader.ReadUInt32();
  reader.ReadBytes(greeting.scramble.data(), 8);
  // Offsets count from the filler, so rest includes it. A rest of 1 is the filler alone; 3 adds 2
  // capability bytes; 19 adds charset, status and 13 filler bytes; 31 adds 12 salt bytes.
  const size_t p = reader.Position();
  reader.Skip(1);  // filler
  // What may follow the filler: nothing (the oldest servers), the
  // capabilities, or those with the character set, the status and 13 filler
  // bytes (before 4.1), then the other 12 salt bytes (4.1 and later). A
  // greeting that ends anywhere else was cut short.
  const size_t rest = length - p;
  if (rest == 2 || (rest > 3 && rest < 19)) ThrowMalformed("greeting cut short");
  if (rest >= 3) greeting.capabilities = reader.ReadUInt16();
  if (rest >= 19) {
    greeting.charset = reader.ReadByte();
    greeting.status = reader.ReadUInt16();
    greeting.has_status = true;
  }
  // A server that checks the 4.1 scramble sends the whole salt for it.
  if (rest > 19 && rest < 31) ThrowMalformed("greeting cut short in its salt");
  if (rest == 19 && (greeting.capabilities & kClientSecureConnection))
    ThrowMalformed("greeting without the rest of its salt");
  if (rest >= 31) {
    // Jumps over the 13 filler bytes that the reads above left unread.
    reader.SetPosition(p + 19);
    reader.ReadBytes(greeting.scramble.data() + 8, kScrambleLength - 8);
    greeting.scramble_complete = true;
  }
  return greeting;
}

OkPacket ParseOkPacket(const uint8_t* data, size_t length, bool protocol41, bool transactions) {
  PacketReader reader(data, length);
  if (reader.ReadByte() != 0) ThrowMalformed("not an OK packet");
  OkPacket ok;
  ok.affected_rows = reader.ReadFieldNumber();
  ok.insert_id = reader.ReadFieldNumber();
  // Each optional field is read only if two bytes remain, so a packet that ends early leaves the
  // has_ flags false.
  if ((protocol41 || transactions) && reader.Remaining() >= 2) {
    ok.server_status = reader.ReadUInt16();
    ok.has_status = true;
  }
  if (protocol41 && reader.Remaining() >= 2) {
    ok.warning_count = reader.ReadUInt16();
    ok.has_warnings = true;
  }
  // Servers send the message length-coded; text that cannot be one is taken as it stands.
  const size_t coded = reader.AtEnd() ? 0 : data[reader.Position()];
  // For "\x05hello" the 5 fits, so five bytes are read. For plain "hello" the first byte, 104,
  // exceeds the 5 remaining, so all of it is read as text.
  if (!reader.AtEnd() && coded < 251 && coded < reader.Remaining()) {
    reader.Skip(1);
    ok.info = reader.ReadString(coded);
  } else {
    ok.info = reader.ReadString();
  }
  return ok;
}

EndPacket ParseEndPacket(const uint8_t* data, size_t length) {
  if (length < 1 || data[0] != 0xFE) ThrowMalformed("not an end packet");
  EndPacket end;
  if (length > 1) {
    // A length of 2 to 4 has neither the bare form nor the full 5 bytes.
    if (length < 5) ThrowMalformed("short end packet");
    PacketReader reader(data, length, 1);
    end.warning_count = reader.ReadUInt16();
    end.server_status = reader.ReadUInt16();
    end.has_status = true;
  }
  return end;
}

ErrorPacket ParseErrorPacket(const uint8_t* data, size_t length) {
  PacketReader reader(data, length);
  if (reader.ReadByte() != 0xFF) ThrowMalformed("not an error packet");
  ErrorPacket error;
  error.code = reader.ReadUInt16();
  if (error.code == 0) ThrowMalformed("error packet without an error code");
  error.message = reader.ReadString();
  return error;
}

void RaiseErrorPacket(const uint8_t* data, size_t length) {
  const ErrorPacket error = ParseErrorPacket(data, length);
  throw EMySqlException(kFromServer, error.code, error.message);
}

QueryReply ClassifyQueryReply(const uint8_t* data, size_t length) {
  if (length < 1) ThrowMalformed("empty reply");
  if (data[0] == 0) return QueryReply::kOk;
  // Anything else begins with the column count, which ParseResultSetHeader reads.
  if (data[0] == 0xFB) return QueryReply::kLocalFile;
  return QueryReply::kResultSet;
}

ResultSetHeader ParseResultSetHeader(const uint8_t* data, size_t length) {
  PacketReader reader(data, length);
  const int64_t count = reader.ReadFieldLength();
  // A reply starting with 0 is an OK packet, so a count of 0 is rejected here.
  if (count < 1 || count > kMaxColumns) ThrowMalformed("column count out of range");
  ResultSetHeader header;
  header.field_count = static_cast<int>(count);
  if (reader.Remaining() > 0) {
    header.extra = reader.ReadFieldLength();
    header.has_extra = true;
  }
  return header;
}

std::string ParseLocalFileRequest(const uint8_t* data, size_t length) {
  PacketReader reader(data, length);
  if (reader.ReadByte() != 0xFB) ThrowMalformed("not a file request");
  return reader.ReadString(reader.Remaining());
}

TMySqlFieldInfo ParseColumnDefinition(const uint8_t* data, size_t length, bool protocol41, bool long_flag) {
  PacketReader reader(data, length);
  if (protocol41) {
    // Fields are read in wire order even when unused, since each is length-coded and the next one
    // starts after it.
    LengthCodedText(reader);  // catalog
    std::string db = LengthCodedText(reader);
    std::string table = LengthCodedText(reader);
    std::string org_table = LengthCodedText(reader);
    std::string name = LengthCodedText(reader);
    std::string org_name = LengthCodedText(reader);
    PacketReader fixed = FixedValue(reader, 10);
    const int32_t charsetnr = fixed.ReadUInt16();
    const int32_t column_length = static_cast<int32_t>(fixed.ReadUInt32());
    const uint8_t type = fixed.ReadByte();
    const uint32_t flags = fixed.ReadUInt16();
    const int32_t decimals = fixed.ReadByte();
    return MySqlFieldInfo(std::move(name), std::move(org_name), std::move(table), std::move(org_table), std::move(db),
                          std::string(), column_length, decimals, 0, flags, charsetnr, type);
  }
  std::string table = LengthCodedText(reader);
  std::string name = LengthCodedText(reader);
  // Each older fixed field is its own length-coded value: length 3 bytes, type 1, then flags and
  // decimals together.
  const int32_t column_length = static_cast<int32_t>(FixedValue(reader, 3).ReadInt24());
  const uint8_t type = FixedValue(reader, 1).ReadByte();
  PacketReader flags_value = FixedValue(reader, long_flag ? 3 : 2);
  // With long flags the value is 2 flag bytes and 1 decimals byte, else 1 and 1.
  const uint32_t flags = long_flag ? flags_value.ReadUInt16() : flags_value.ReadByte();
  const int32_t decimals = flags_value.ReadByte();
  // The older layout has no originals, db or charset: the table is passed as org_table too, and
  // org_name is empty.
  return MySqlFieldInfo(std::move(name), std::string(), table, table, std::string(), std::string(), column_length,
                        decimals, 0, flags, 0, type);
}

AuthReplyPacket ParseAuthReply(const uint8_t* data, size_t length, bool secure_connection) {
  AuthReplyPacket reply;
  // An empty reply gives kUnknown rather than raising.
  if (length < 1) return reply;
  PacketReader reader(data, length);
  const uint8_t first = reader.ReadByte();
  if (first == 0) {
    reply.kind = AuthReply::kOk;
  } else if (secure_connection && length == 1 && first == 0xFE) {
    reply.kind = AuthReply::kOldScrambleRequest;
  } else if (secure_connection && length == 24) {
    reply.kind = AuthReply::kPreRelease41;
    reply.data.assign(data, data + length);
  } else if (first == 0xFE) {
    reply.kind = AuthReply::kAuthSwitch;
    reply.method = reader.ReadString();
    reply.data = Rest(reader);
  } else if (first == 0x01) {
    reply.kind = AuthReply::kMoreData;
    reply.data = Rest(reader);
  }
  return reply;
}

void BuildHandshakeHead(PacketWriter& out, uint32_t flags, int32_t max_packet) {
  // The 4.1 head is 32 bytes: flags 4, max packet 4, charset 1 and 23 zeros. The older head is 5
  // bytes, with the flags cut to 16 bits.
  if (flags & kClientProtocol41) {
    out.WriteInt32(static_cast<int32_t>(flags));
    out.WriteInt32(max_packet);
    out.WriteByte(kCharsetLatin1);
    out.Fill(0, 23);
  } else {
    out.WriteInt16(static_cast<int32_t>(flags));
    out.WriteInt24(max_packet & 0xFFFFFF);
  }
}

void BuildHandshakeResponse(PacketWriter& out, const HandshakeResponse& response) {
  BuildHandshakeHead(out, response.flags, response.max_packet);
  out.WriteString(response.user);
  out.WriteBytes(response.auth);
  if (!response.with_database) return;
  // The response ends with the name, without its 0 byte; an empty name
  // keeps it, since a server finds nothing after the password a bad handshake.
  out.WriteBytes(response.database);
  if (response.database.empty()) out.WriteByte(0);
}

TBytes HandshakeAuthField(uint32_t server_capabilities, const TBytes& salt, bool salt_complete,
                          const std::string& password) {
  // No password is one 0 byte in every case.
  if (password.empty()) return TBytes{0};
  TBytes field;
  if (!(server_capabilities & kClientSecureConnection)) {
    field = Scramble323(password, salt.data(), 8);
  } else if (salt_complete) {
    // The length byte 20 and the 20-byte answer; this form returns without a trailing 0.
    field.push_back(static_cast<uint8_t>(kScrambleLength));
    const TBytes answer = Scramble41(password, salt.data());
    field.insert(field.end(), answer.begin(), answer.end());
    return field;
  } else {
    // A pre-4.1 server with secure connection answers this with 0xFE and
    // takes the old scramble then.
    field.assign(8, 'x');
  }
  // Both the old scramble and the eight 'x' end with a 0 byte.
  field.push_back(0);
  return field;
}

bool LoginNeedsOldScramble(uint32_t server_capabilities, bool salt_complete, const std::string& password) {
  // Covers the cases where HandshakeAuthField sends no 4.1 answer for a non-empty password.
  return !password.empty() && (!(server_capabilities & kClientSecureConnection) || !salt_complete);
}

void BuildOldScrambleAnswer(PacketWriter& out, const std::string& password, const TBytes& salt) {
  out.WriteBytes(Scramble323(password, salt.data(), 8));
  out.WriteByte(0);
}

void BuildCommand(PacketWriter& out, TServerCommand command, const uint8_t* argument, size_t length) {
  out.WriteByte(command);
  // A null argument sends the command byte alone, and length is not used.
  if (argument) out.WriteBytes(argument, length);
}

}  // namespace dac
