/*
 * Reads the rows that follow a result-set header and decodes the current row into binds without
 * copying. It either buffers every row at once (ReadRows) or pulls one packet at a time (ReadRow).
 * A result set holds the session's shared link rather than the session, and it records the
 * session's open-result id. From these it can tell a destroyed session from one that has moved on
 * to another result. Every way the rows end (end packet, error in place of a row, malformed row,
 * or Clear) is reported through the session's Apply overloads, so the session returns to ready.
 */
#include "dac/mysql/client/session/mysql_result_set.h"

#include "dac/framework/classes/exceptions.h"
#include "dac/mysql/client/session/mysql_session.h"
#include "dac/mysql/client/wire/client_errors.h"
#include "dac/mysql/client/wire/packet_reader.h"
#include "dac/mysql/client/wire/protocol.h"
#include "dac/mysql/client/wire/row_decoder.h"
#include "dac/store/runtime/buffer_routines.h"

namespace dac {

DAC_DEFINE_CLASS(TRows, TObject, TMetaClassOf<TRows>)
DAC_DEFINE_CLASS(TMySqlResultSet, TObject, TMetaClass)

TMySqlResultSet::TMySqlResultSet(TMySqlSession* session)
    : TMySqlResultSet(session, session ? session->GetFieldsInfo() : TMySqlFieldInfos(),
                      session ? session->GetFieldCount() : 0, nullptr) {}

TMySqlResultSet::TMySqlResultSet(TMySqlSession* session, TMySqlFieldInfos fields, int field_count,
                                 std::unique_ptr<TMySqlBinds> result_binds)
    : field_count_(field_count), result_binds_(std::move(result_binds)), fields_info_(std::move(fields)) {
  DAC_ASSERT(session != nullptr, "result set without a session");
  // The link, not the session, is kept: when the session is destroyed or reconnects,
  // link_->session becomes null and GetSession reports the session gone.
  link_ = session->GetLink();
  // Recorded so ReadingSession and Clear can tell whether the connection still carries this
  // result; a later query bumps the session's id.
  result_id_ = session->GetOpenResult();
  own_binds_ = std::make_unique<TMySqlBinds>(field_count_);
  types_.reserve(fields_info_.size());
  // Copied once into a contiguous array for DecodeBinaryRow; its size is the number of
  // descriptions, which Decode checks against field_count_.
  for (const TMySqlFieldInfo& field : fields_info_) types_.push_back(field.type);
}

TMySqlResultSet::~TMySqlResultSet() {
  try {
    // Clear may drain unread rows through the session, which can throw.
    Clear();
  } catch (...) {
    // A destructor never throws; a failed drain shows on the next command.
  }
}

TMySqlSession* TMySqlResultSet::GetSession() const { return link_ ? link_->session : nullptr; }

TMySqlSession& TMySqlResultSet::ReadingSession() {
  TMySqlSession* session = GetSession();
  if (!session) throw EMySqlException(kCrServerGoneError);
  // Example: this result set was made at open result 3 and another query has since made it 4, so
  // reading raises 2014 rather than consuming the other result's rows.
  if (result_id_ != 0 && session->GetOpenResult() != result_id_) throw EMySqlException(kCrCommandsOutOfSync);
  return *session;
}

void TMySqlResultSet::EndOfRows(const uint8_t* end_packet, int length) {
  // GetSession is not null here: each caller got the session through ReadingSession first. The end
  // packet's status reaches the session, which goes back to msReady.
  GetSession()->Apply(ParseEndPacket(end_packet, static_cast<size_t>(length)));
  // ended_ tells Clear that nothing of this result is left on the connection to drain.
  ended_ = true;
  current_row_ = nullptr;
  current_row_length_ = 0;
  eof_ = true;
}

int TMySqlResultSet::ReceiveRow(TMySqlNet& net, TBytes* into) {
  try {
    // Store mode copies each packet into its own bytes; use mode leaves it in the net's buffer,
    // which the next receive overwrites.
    if (into) return net.ReceiveBuffer(*into);
    net.Receive();
    return net.GetLength();
  } catch (const EMySqlException& e) {
    // An error in place of a row ends the result: nothing more follows it.
    // A row the client refused leaves the rest unread: the connection goes.
    if (!e.FromServer()) net.Drop();
    // Applied as an error packet so the session also clears its more-results flag; the original
    // exception is then rethrown.
    GetSession()->Apply(ErrorPacket{e.ErrorCode(), e.Message()});
    ended_ = true;
    eof_ = true;
    current_row_ = nullptr;
    current_row_length_ = 0;
    throw;
  }
}

void TMySqlResultSet::ReadRows() {
  TMySqlNet& net = ReadingSession().GetNet();
  rows_ = std::make_unique<TRows>();
  row_index_ = 0;
  eof_ = false;
  for (;;) {
    TBytes row;
    const int length = ReceiveRow(net, &row);
    if (IsEndPacket(row.data(), static_cast<size_t>(length), kStoreEndLimit)) {
      EndOfRows(row.data(), length);
      break;
    }
    rows_->Add(std::move(row));
  }
  // Example: with three rows buffered, eof_ stays false and Read hands out indexes 0 to 2; with
  // none, Read returns false at once.
  eof_ = rows_->GetCount() == 0;
}

bool TMySqlResultSet::ReadRow() {
  // A pinned handle points into the previous row, which the receive below replaces, so it is
  // released first.
  ClearGCHandleData();
  if (eof_) return false;
  TMySqlNet& net = ReadingSession().GetNet();
  const int length = ReceiveRow(net, nullptr);
  const uint8_t* data = net.GetData();
  // A zero-length packet is neither a row nor an end packet. AbandonConnection never returns, so
  // nothing below runs.
  if (length < 1) AbandonConnection(EMySqlException(kCrMalformedPacket, std::string("empty row packet")));
  if (IsEndPacket(data, static_cast<size_t>(length), kUseEndLimit)) {
    EndOfRows(data, length);
    return false;
  }
  // Points into the net's buffer: valid only until the next receive.
  current_row_ = data;
  current_row_length_ = length;
  ++rows_read_;
  return true;
}

void TMySqlResultSet::Decode(TMySqlBinds*& binds) {
  if (result_binds_) {
    // Without a type for every column, DecodeBinaryRow would index past types_.
    if (types_.size() < static_cast<size_t>(field_count_)) ThrowMalformed("row without its column descriptions");
    DecodeBinaryRow(current_row_, current_row_length_, types_.data(), field_count_, *result_binds_);
    // The caller's pointer is redirected to the result binds, where the binary values now lie.
    binds = result_binds_.get();
    return;
  }
  if (!binds) throw EMySqlException(kCrNullPointer);
  DecodeTextRow(current_row_, current_row_length_, field_count_, *binds);
}

// Every row of a fetch comes through here: the steps it takes are inlined.
[[gnu::flatten]] bool TMySqlResultSet::Read(TMySqlBinds*& binds) {
  if (eof_) return false;
  if (rows_) {
    if (row_index_ >= rows_->GetCount()) {
      eof_ = true;
      return false;
    }
    const TBytes& row = rows_->Get(row_index_);
    current_row_ = row.data();
    current_row_length_ = static_cast<int>(row.size());
    Decode(binds);
    ++row_index_;
    // Set as soon as the last buffered row is handed out, so the next call returns false without
    // touching rows_.
    eof_ = row_index_ >= rows_->GetCount();
    return true;
  }
  if (!ReadRow()) return false;
  try {
    Decode(binds);
  } catch (const EMySqlException& e) {
    // Only a malformed row leaves the stream out of step. Other errors, such as 2028 for missing
    // binds, propagate with the connection still usable.
    if (e.ErrorCode() != kCrMalformedPacket) throw;
    AbandonConnection(e);
  }
  return true;
}

void TMySqlResultSet::AbandonConnection(const EMySqlException& error) {
  TMySqlSession& session = *GetSession();
  // The error is reported before the drop, so the session is already ready and its more-results
  // flag cleared when the drop's own handler runs.
  session.Apply(ErrorPacket{error.ErrorCode(), error.Message()});
  ended_ = true;
  eof_ = true;
  current_row_ = nullptr;
  current_row_length_ = 0;
  session.GetNet().Drop();
  throw error;
}

void TMySqlResultSet::Seek(int index) {
  if (!rows_) throw NotSupportedException("Seek is not supported for an unbuffered result");
  if (index < 0 || index >= rows_->GetCount()) throw ArgumentException("Row index out of range");
  row_index_ = index;
  // Seeking to any buffered row clears eof_, so Read returns that row again even after the end was
  // reached.
  eof_ = false;
}

int64_t TMySqlResultSet::GetRowCount() const { return rows_ ? rows_->GetCount() : rows_read_; }

void TMySqlResultSet::ReadFieldsInfo(int count, TMySqlFieldInfos& infos) {
  const int available = rows_ ? rows_->GetCount() : 0;
  // The column definitions were buffered by ReadRows as if they were rows, so count must equal the
  // number buffered.
  if (count != available) ThrowMalformed("column definitions do not match the column count");
  TMySqlSession* session = GetSession();
  if (!session) throw EMySqlException(kCrServerGoneError);
  const bool long_flag = (session->GetServerCapabilities() & kClientLongFlag) != 0;
  infos.clear();
  infos.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    const TBytes& row = rows_->Get(i);
    // A field count of at least 7 selects the 4.1 column-definition layout, 5 the older one.
    infos.push_back(ParseColumnDefinition(row.data(), row.size(), field_count_ >= 7, long_flag));
  }
}

void TMySqlResultSet::SetresultBind(std::unique_ptr<TMySqlBinds> binds) {
  DAC_ASSERT(!binds || binds->Count() >= field_count_, "fewer result binds than fields");
  result_binds_ = std::move(binds);
}

void TMySqlResultSet::Clear() {
  ClearGCHandleData();
  current_row_ = nullptr;
  current_row_length_ = 0;
  result_binds_.reset();
  fields_info_.clear();
  if (rows_) {
    rows_->Clear();
    rows_.reset();
  }
  // Drained only while this result's rows are still on the connection.
  TMySqlSession* session = GetSession();
  // Decided before the link is reset, since GetSession returns null afterwards. A drain needs a
  // live session, rows not yet ended, and the session still on this result.
  const bool drain = session && !ended_ && result_id_ != 0 && session->GetOpenResult() == result_id_;
  if (session) session->Apply(ResultReleased{this});
  link_.reset();
  eof_ = true;
  own_binds_.reset();
  // FreeQuery skips the remaining packets up to the end packet, so the next command finds the
  // connection in step; it may throw, which the destructor swallows.
  if (drain) session->FreeQuery();
}

void* TMySqlResultSet::GetGCHandleData() {
  DAC_ASSERT(current_row_ != nullptr, "no current row");
  // Pinned once per row: repeated calls return the same handle until ClearGCHandleData or the next
  // ReadRow releases it.
  if (!pinned_) pinned_ = AllocGCHandle(const_cast<uint8_t*>(current_row_), true);
  return pinned_;
}

void TMySqlResultSet::ClearGCHandleData() {
  if (pinned_) FreeGCHandle(pinned_);
  pinned_ = nullptr;
}

}  // namespace dac
