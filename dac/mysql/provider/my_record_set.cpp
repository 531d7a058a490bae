/*
 * Runs a MySQL record set's statement and walks its results: preparing, executing, moving through
 * a batch's or procedure call's results, and letting them go on close. The command is the hub: it
 * holds the connection, the current result and the cursor state. FreeResult and MoveToNextResult
 * advance result_state_ and park the following result in sql_result_next_, and TakeNextResult
 * later hands that result to the command. With CreateConnection on and FetchAll off,
 * QuerySwapConnection moves the command onto a second connection, and ReleaseSwapConnection puts
 * the user's connection back once no result remains. Connection values are copied on every getter
 * call, so the getters still answer once disconnected.
 */
#include "dac/mysql/provider/my_record_set.h"

#include <exception>

#include "dac/core/server/messages.h"
#include "dac/framework/classes/database_error.h"
#include "dac/framework/classes/exceptions.h"
#include "dac/mysql/provider/my_connection.h"
#include "dac/mysql/provider/my_property_codes.h"
#include "dac/store/blob/blob.h"
#include "dac/store/blob/compressed_blob.h"
#include "dac/store/runtime/unaligned.h"

namespace dac {

DAC_DEFINE_CLASS(TMySQLRecordset, TDKRecordSet, ::dac::TDKRecordSetClassOf<TMySQLRecordset>)

TMySQLRecordset::TMySQLRecordset() { fetch_rows_ = 25; }

// Close can raise an error found among leftover results, so both calls are wrapped: a destructor
// must not throw. FreeCommand runs either way.
TMySQLRecordset::~TMySQLRecordset() {
  try {
    Close();
    UnPrepare();
  } catch (...) {
  }
  FreeCommand();
}

void TMySQLRecordset::CreateCommand() {
  auto command = std::make_unique<TMySQLCommand>();
  command->SetResultWanted(true);
  SetCommand(std::move(command));
}

void TMySQLRecordset::SetCommand(std::unique_ptr<TDKCommand> value) {
  // The pointer is taken before the move hands ownership to the base, and it stays a non-owning
  // view. A command of another kind leaves it null, which the assert rejects unless the value
  // itself is null.
  command_ = dynamic_cast<TMySQLCommand*>(value.get());
  DAC_ASSERT(value == nullptr || command_ != nullptr, "Not a MySQL command");
  TDKRecordSet::SetCommand(std::move(value));
}

TMySQLCommand& TMySQLRecordset::Command() const {
  DAC_ASSERT(command_ != nullptr, "The record set has no command");
  return *command_;
}

// Goes through the command's connection, so a connection must be set as well as a command.
TMySQLAPI& TMySQLRecordset::API() const { return Command().GetMySQLConnection()->GetAPI(); }

// ---- the connection's values ----

void TMySQLRecordset::RefreshConnectionValues() const {
  // With no command or connection the last copied values stay, which starts as the member defaults
  // (latin1, 4.1 client). The members are mutable so the const getters can refresh them.
  const TMySQLConnection* connection = command_ ? command_->GetMySQLConnection() : nullptr;
  if (!connection) return;
  is_client41_ = connection->GetIsClient41();
  use_unicode_ = connection->GetUseUnicode();
  numeric_type_ = connection->GetNumericType();
  server_primary_ver_ = connection->GetServerPrimaryVer();
  server_minor_ver_ = connection->GetServerMinorVer();
  session_charset_ = connection->GetSessionCharset();
}

const TDKTableInfoClass& TMySQLRecordset::GetTableInfoClass() const {
  RefreshConnectionValues();
  return TMyTableInfo::InfoClassFor(session_charset_);
}

bool TMySQLRecordset::GetIsClient41() const {
  RefreshConnectionValues();
  return is_client41_;
}

bool TMySQLRecordset::GetUseUnicode() const {
  RefreshConnectionValues();
  return use_unicode_;
}

TDANumericType TMySQLRecordset::GetNumericType() const {
  RefreshConnectionValues();
  return numeric_type_;
}

int32_t TMySQLRecordset::GetServerPrimaryVer() const {
  RefreshConnectionValues();
  return server_primary_ver_;
}

int32_t TMySQLRecordset::GetServerMinorVer() const {
  RefreshConnectionValues();
  return server_minor_ver_;
}

// ---- checks ----

void TMySQLRecordset::Check(const void* result) {
  DAC_ASSERT(Command().GetMySQLConnection() != nullptr, "The command has no connection");
  // Each overload hands the API answer to the connection's check together with this record set's
  // component.
  Command().GetMySQLConnection()->Check(result, GetComponent());
}

void TMySQLRecordset::Check(int32_t result) {
  DAC_ASSERT(Command().GetMySQLConnection() != nullptr, "The command has no connection");
  Command().GetMySQLConnection()->Check(result, GetComponent());
}

void TMySQLRecordset::Check() {
  DAC_ASSERT(Command().GetMySQLConnection() != nullptr, "The command has no connection");
  Command().GetMySQLConnection()->Check(GetComponent());
}

// ---- properties ----

bool TMySQLRecordset::SetProp(int prop, const Variant& value) {
  // Stored-procedure, timeout and OpenNext live on the command, so those cases need a command
  // (Command asserts one). Unknown codes go to the base.
  switch (prop) {
    case prMyFieldsAsString:
      fields_as_string_ = value.AsBoolean();
      return true;
    case prMyNullForZeroDate:
      null_for_zero_date_ = value.AsBoolean();
      return true;
    case prMyStoredProc:
      Command().SetIsStoredProc(value.AsBoolean());
      return true;
    case prMyEnableBoolean:
      enable_boolean_ = value.AsBoolean();
      return true;
    case prMyCreateConnection:
      create_connection_ = value.AsBoolean();
      return true;
    case prMyCommandTimeout:
      Command().SetCommandTimeout(value.AsInt32());
      return true;
    case prMyOpenNext:
      Command().SetOpenNext(value.AsBoolean());
      return true;
    case prMyUseHandler:
      use_handler_ = value.AsBoolean();
      return true;
    default:
      return TDKRecordSet::SetProp(prop, value);
  }
}

bool TMySQLRecordset::GetProp(int prop, Variant& value) {
  switch (prop) {
    case prMyOpenNext:
      value = Command().GetOpenNext();
      return true;
    case prMyMoreResults:
      // Prepared, the later results of a call are read past at the close:
      // true when one of them was a result set.
      value = GetPrepared() ? later_results_unread_ : result_state_ == rsMore;
      return true;
    default:
      return TDKRecordSet::GetProp(prop, value);
  }
}

// ---- state ----

bool TMySQLRecordset::RowsReturn() const {
  // Before the command type is known, rows are expected if the command holds a result, or if
  // OpenNext is on and a following result is parked.
  if (command_type_ != ctUnknown) return TDKRecordSet::RowsReturn();
  return Command().GetSQLResult() != nullptr || (Command().GetOpenNext() && sql_result_next_ != nullptr);
}

bool TMySQLRecordset::CanDisconnect() const {
  DAC_ASSERT(Command().GetMySQLConnection() != nullptr, "The command has no connection");
  const bool can = TDKRecordSet::CanDisconnect();
  // UseHandler adds a condition: both the client and the server must speak the 4.1 protocol.
  if (!use_handler_) return can;
  return can && GetIsClient41() && Command().GetMySQLConnection()->GetIsServer41();
}

void TMySQLRecordset::Disconnect() {
  // An unprepared result is read away before the base disconnects. The values are copied once more
  // while the connection is still reachable.
  if (!GetPrepared()) FreeResult(false, true);
  RefreshConnectionValues();
  TDKRecordSet::Disconnect();
}

void TMySQLRecordset::SetToEnd() {
  // Rows are read to the end first, so the base positions after the true last row.
  FetchAll();
  TDKRecordSet::SetToEnd();
}

uint16_t TMySQLRecordset::GetCorrectedDataType(const TMySQLFieldDesc& field) const {
  const bool decimal = field.GetMySQLType() == mftDecimal || field.GetMySQLType() == mftNewDecimal;
  // Example: a DECIMAL typed dtFloat becomes dtBCD on server 5.x but stays dtFloat on 4.1. A float
  // column that is not DECIMAL is never changed.
  if (field.GetDataType() == dtFloat && decimal && GetServerPrimaryVer() >= 5) return dtBCD;
  return field.GetDataType();
}

void TMySQLRecordset::CreateComplexFields(void* rec_buf, bool with_blob) {
  TDKRecordSet::CreateComplexFields(rec_buf, with_blob);
  const bool compress = Command().GetCompressBlobMode() != cbNone;
  // Nothing to change unless blobs are created and either Unicode or compression applies.
  if (!with_blob || (!GetUseUnicode() && !compress)) return;
  for (int i = 0; i < GetFieldDescs().Count(); ++i) {
    TFieldDesc* field = GetFieldDescs().GetItems(i);
    const uint16_t type = field->GetDataType();
    // Only top-level data fields of a blob type are touched; child and non-data descriptors are
    // skipped.
    if (field->GetFieldDescKind() != fdkData || field->HasParent() || !IsBlobFieldType(type)) continue;
    uint8_t* slot = static_cast<uint8_t*>(rec_buf) + field->GetOffset();
    if (compress) {
      // The blob the base put in the slot is released, and a compressed one's handle is stored in
      // its place, unaligned.
      FreeShared(TSharedObject::At(slot));
      auto* blob = new TCompressedBlob();
      blob->EnableRollback();
      StoreAt<void*>(slot, 0, blob->GetGCHandle());
    }
    // A dtBlob stays non-Unicode even under UseUnicode; text blobs follow it.
    static_cast<TBlob*>(TSharedObject::At(slot))->SetIsUnicode(GetUseUnicode() && type != dtBlob);
  }
}

// ---- preparing ----

void TMySQLRecordset::InternalPrepare() {
  // The swap comes before the base prepares, so the statement is prepared on the second
  // connection.
  if (!fetch_all_ && create_connection_) QuerySwapConnection();
  try {
    TDKRecordSet::InternalPrepare();
    DAC_ASSERT(Command().GetStmt() != nullptr, "The prepared command has no statement");
    // Any result columns make the statement a cursor; none make it a plain statement.
    command_type_ = API().mysql_stmt_field_count(Command().GetStmt()) != 0 ? ctCursor : ctStatement;
    Command().SetSQLResult(API().mysql_stmt_result_metadata(Command().GetStmt()));
    // A freshly prepared statement has neither bound buffers nor read rows.
    stmt_bound_ = false;
    stmt_exhausted_ = false;
  } catch (...) {
    // Unpreparing also gives back the second connection. A cleanup error is dropped so the first
    // error is the one rethrown.
    try {
      InternalUnPrepare();
    } catch (...) {
    }
    throw;
  }
}

void TMySQLRecordset::InternalUnPrepare() {
  TMySQLCommand& command = Command();
  // The command's result is freed here only while a prepared statement owns it.
  if (command.GetStmt()) {
    if (PMySqlRes result = command.GetSQLResult()) API().mysql_free_result(result);
    command.SetSQLResult(nullptr);
  }
  TDKRecordSet::InternalUnPrepare();
  command.SetCursorState(csInactive);
  command_type_ = ctUnknown;
  // false means not killed, so a transaction on the second connection is committed.
  ReleaseSwapConnection(false);
}

// ---- the second connection ----

void TMySQLRecordset::QuerySwapConnection() {
  TMySQLCommand& command = Command();
  // Called from both prepare and execute; on a prepared run the second call returns here because a
  // swap is already in place.
  if (command.GetCursorState() == csExecuted || swap_connection_) return;
  TMySQLConnection* user = command.GetMySQLConnection();
  DAC_ASSERT(user != nullptr, "The command has no connection");
  if (!user->GetHandle()) DatabaseError(LoadResString(SConnectionIsClosed), GetComponent());
  // A negative timeout is clamped to 0. The ping fails early if the user's connection is dead,
  // before it is copied or a pooled one is taken.
  user->GetAPI().SetTimeout(user->GetHandle(), static_cast<uint32_t>(std::max(command.GetCommandTimeout(), 0)));
  Check(user->GetAPI().mysql_ping(user->GetHandle()));
  TMySQLConnection* second = nullptr;
  // A pooled connection needs a way back, hence the assert. Otherwise a copy of the user's
  // connection is made and owned by swap_owned_.
  if (user->GetOnGetConnection()) {
    DAC_ASSERT(static_cast<bool>(user->GetOnReturnConnection()), "A connection is taken that cannot be returned");
    second = user->GetOnGetConnection()();
  } else {
    swap_owned_ = std::make_unique<TMySQLConnection>();
    swap_owned_->Assign(*user);
    second = swap_owned_.get();
  }
  // From here swap_connection_ holds the user's connection and the command runs on the second;
  // ReleaseSwapConnection undoes exactly this pairing.
  swap_connection_ = user;
  command.SetConnection(second);
  try {
    second->Connect("");
    // The second connection opens a transaction of its own when the user's connection is in one.
    if (user->GetInTransaction()) second->StartTransaction();
    second->SetIsSwapConnection(true);
  } catch (...) {
    // killed=true so no commit is tried on a half-set-up connection.
    ReleaseSwapConnection(true);
    throw;
  }
}

void TMySQLRecordset::ReleaseSwapConnection(bool killed) {
  TMySQLCommand& command = Command();
  TMySQLConnection* second = command.GetMySQLConnection();
  // Returns with no swap in place, so repeated calls from unprepare, FreeResult and error paths do
  // nothing more.
  if (!swap_connection_ || !second) return;
  TMySQLConnection* user = std::exchange(swap_connection_, nullptr);
  command.SetConnection(user);
  try {
    // Commits only a live, uncut run; a commit failure cannot stop the release.
    if (second->GetInTransaction() && !killed && second->GetConnected()) second->Commit();
  } catch (...) {
    // The rows are read; the second connection goes whatever its end.
  }
  second->SetIsSwapConnection(false);
  // A pooled connection goes back through the callback, marked invalid if it was killed. An owned
  // copy is disconnected and destroyed.
  if (user->GetOnReturnConnection() && !swap_owned_) {
    second->SetIsValid(!killed);
    user->GetOnReturnConnection()(second);
  } else {
    second->Disconnect();
    swap_owned_.reset();
  }
}

// ---- executing and results ----

void TMySQLRecordset::ExecCommand() {
  // Each run starts with no known result state and no later result noted.
  result_state_ = rsNone;
  later_results_unread_ = false;
  if (!fetch_all_ && create_connection_) QuerySwapConnection();
  TMySQLCommand& command = Command();
  try {
    TDKRecordSet::ExecCommand();
  } catch (...) {
    // An unprepared failure gives back the second connection without a commit; a prepared one
    // keeps it until unprepare.
    if (!GetPrepared()) ReleaseSwapConnection(true);
    throw;
  }
  // When an earlier close parked a following result and OpenNext is on, that result becomes the
  // command's current one.
  if (command.GetOpenNext() && command_type_ == ctUnknown && sql_result_next_) {
    TakeNextResult();
  } else if (GetPrepared()) {
    // A rerun prepared statement binds its row buffers again and refreshes its column forms.
    stmt_bound_ = false;
    stmt_exhausted_ = false;
    RefreshColumnForms();
  }
  if (command.GetSQLResult()) {
    command_type_ = ctCursor;
  } else {
    // A batch opens its first result with rows.
    command_type_ = ctStatement;
    // A result-less statement moves on through the batch, skipping results without rows. Example:
    // "UPDATE …; SELECT …" opens the SELECT's rows as the cursor.
    FreeResult(true, true);
    if (sql_result_next_) {
      TakeNextResult();
      command_type_ = ctCursor;
    }
  }
  if (command_type_ != ctCursor) command.SetCursorState(csInactive);
}

void TMySQLRecordset::TakeNextResult() {
  TMySQLCommand& command = Command();
  // The parked result and its affected-row count become the command's, and the cursor is marked
  // executed so reading starts.
  command.SetSQLResult(std::exchange(sql_result_next_, nullptr));
  command.SetRowsAffected(rows_affected_next_);
  command.SetCursorState(csExecuted);
}

bool TMySQLRecordset::CutResult(PMySqlRes result) {
  TMySQLAPI& api = API();
  int read = 0;
  while (read < fetch_rows_ && api._mysql_fetch_row(result)) ++read;
  if (read < fetch_rows_) return false;
  DAC_ASSERT(swap_connection_ != nullptr, "A streamed result without a second connection");
  TMySQLConnection& second = *Command().GetMySQLConnection();
  const std::string kill = "KILL " + std::to_string(api.mysql_thread_id(second.GetHandle()));
  swap_connection_->GetAPI().mysql_real_query(swap_connection_->GetHandle(), kill,
                                              static_cast<uint32_t>(kill.size()));
  while (api._mysql_fetch_row(result)) {
  }
  return true;
}

void TMySQLRecordset::FreeResult(bool next_results, bool drain_rows) {
  // Prepared cursor: leftover statement rows are fetched away unless already exhausted; the later
  // statement results are left to ReadPastStatementResults.
  null_row_.clear();
  bool released = false;
  bool killed = false;
  TMySQLCommand* command = command_;
  TMySQLConnection* connection = command ? command->GetMySQLConnection() : nullptr;
  if (command && GetPrepared() && command_type_ == ctCursor) {
    if (connection && !stmt_exhausted_ && command->GetCursorState() >= csExecuted) {
      TMySQLAPI& api = connection->GetAPI();
      const bool in_place = api._mysql_stmt_rows_in_place();
      // Any answer but a row ends the drain: an error has nothing more to give.
      for (;;) {
        PMySqlRow row = nullptr;
        const int32_t answer =
            in_place ? api._mysql_stmt_fetch(command->GetStmt(), row) : api.mysql_stmt_fetch(command->GetStmt());
        if (answer != 0 && answer != kMySqlDataTruncated) break;
      }
      stmt_exhausted_ = true;
    }
  } else if (!command || !connection || !connection->GetHandle()) {
    result_state_ = rsNoMore;
    command_type_ = ctUnknown;
    if (command) command->SetCursorState(csInactive);
  } else if (PMySqlRes result = command->GetSQLResult()) {
    TMySQLAPI& api = connection->GetAPI();
    // Killing is only tried for a streamed run on a second connection when may_kill_ allows it.
    if (!fetch_all_ && create_connection_ && may_kill_ && swap_connection_) {
      killed = CutResult(result);
    } else if (drain_rows) {
      while (api._mysql_fetch_row(result)) {
      }
    }
    // After a kill no further result is looked for.
    if (GetIsClient41() && !killed && api.mysql_more_results(connection->GetHandle())) {
      result_state_ = rsMore;
    } else {
      result_state_ = rsNoMore;
    }
    api.mysql_free_result(result);
    command->SetSQLResult(nullptr);
    // The second connection goes back once the batch has nothing more.
    if (result_state_ == rsNoMore) {
      ReleaseSwapConnection(killed);
      released = true;
    }
  } else if (result_state_ != rsNoMore && result_state_ != rsFailed) {
    // Before the 4.1 protocol a statement has one result.
    result_state_ = GetIsClient41() ? rsMore : rsNoMore;
  }
  // Moves on only when asked, still holding the connection, unprepared, and on the 4.1 protocol.
  if (!released && next_results && result_state_ != rsNoMore && !GetPrepared() && GetIsClient41())
    MoveToNextResult(released, killed);
  if (command) {
    const TCursorState state = command->GetCursorState();
    // A cursor that was fetching is marked fetched once its result is let go.
    if (state == csFetching || state == csFetchingAll) command->SetCursorState(csFetched);
  }
}

void TMySQLRecordset::MoveToNextResult(bool& released, bool killed) {
  TMySQLCommand& command = Command();
  TMySQLConnection& connection = *command.GetMySQLConnection();
  TMySQLAPI& api = connection.GetAPI();
  // -2 means no count has been taken yet in this walk. The first step then records the command's
  // current count as the previous one; later steps record the count of the result just passed.
  rows_affected_next_ = -2;
  // Results without rows give no result from mysql_use_result, so the walk keeps going until one
  // with rows is parked or the batch ends.
  while (result_state_ == rsMore && !sql_result_next_) {
    if (!api.mysql_more_results(connection.GetHandle())) {
      result_state_ = rsNoMore;
      break;
    }
    // Per the MySQL client API: 0 means another result is ready, negative means none is left,
    // positive is an error.
    const int32_t answer = api.mysql_next_result(connection.GetHandle());
    if (answer > 0) {
      result_state_ = rsFailed;
      command.SetCursorState(csInactive);
      command_type_ = ctUnknown;
      // The error ends the batch: the second connection goes back once
      // its error is read.
      try {
        Check(answer);
      } catch (...) {
        ReleaseSwapConnection(killed);
        released = true;
        throw;
      }
    }
    if (answer < 0) {
      result_state_ = rsNoMore;
      break;
    }
    command.SetPrevRowsAffected(rows_affected_next_ == -2 ? command.GetRowsAffected() : rows_affected_next_);
    rows_affected_next_ = command.CalcRowsAffected();
    sql_result_next_ = api.mysql_use_result(connection.GetHandle());
    // Raises if use_result left an error on the connection.
    Check();
  }
  if (result_state_ != rsMore) {
    ReleaseSwapConnection(killed);
    released = true;
  }
}

void TMySQLRecordset::DrainResults() {
  // Prepared: the rows are fetched away, then the statement's later results. Unprepared: each
  // parked result is taken and freed until none is current and no more follow.
  if (GetPrepared()) {
    FreeResult(false, true);
    return ReadPastStatementResults();
  }
  do {
    FreeResult(true, true);
    if (sql_result_next_) TakeNextResult();
  } while (result_state_ == rsMore || Command().GetSQLResult());
}

void TMySQLRecordset::ReadPastStatementResults() {
  TMySQLCommand& command = Command();
  // Runs only after the rows were fetched to the end; results with columns set the flag that
  // GetProp reports.
  if (!stmt_exhausted_ || command_type_ != ctCursor || !command.GetStmt() || !command.GetMySQLConnection()) return;
  TMySQLAPI& api = API();
  int32_t next = 0;
  // 0 means another result was reached, and a positive answer is an error raised through
  // CheckStmt.
  while ((next = api.mysql_stmt_next_result(command.GetStmt())) == 0)
    if (api.mysql_stmt_field_count(command.GetStmt()) != 0) later_results_unread_ = true;
  if (next > 0) command.CheckStmt(next);
}

void TMySQLRecordset::ReadPastLaterResults() {
  TMySQLCommand& command = Command();
  if (!GetPrepared() || !command.GetStmt() || command_type_ != ctCursor) return;
  // The first result is opened and read whole, then each later result is skipped without being
  // noted.
  Open();
  FetchAll();
  int32_t next = 0;
  while ((next = API().mysql_stmt_next_result(command.GetStmt())) == 0) {
  }
  if (next > 0) command.CheckStmt(next);
}

void TMySQLRecordset::OpenLastResult() {
  TMySQLCommand& command = Command();
  if (GetPrepared()) return ReadPastLaterResults();
  // Unprepared with no current result there is nothing to open.
  if (!command.GetSQLResult()) return;
  // Each close keeps what follows for the next open.
  const bool open_next = command.GetOpenNext();
  // Forcing OpenNext makes each close park the next result for the next Open. Example: a call
  // giving two result sets and then OUT values opens, reads and closes the first two, and the last
  // stays open.
  command.SetOpenNext(true);
  try {
    for (;;) {
      Open();
      FetchAll();
      // Rows read on demand leave the next result to be looked for.
      if (!sql_result_next_ && result_state_ == rsMore) FreeResult(true, true);
      if (!sql_result_next_) break;
      Close();
    }
  } catch (...) {
    // The flag is restored first, so a close during cleanup reads away the remaining results
    // unless the caller had OpenNext on.
    command.SetOpenNext(open_next);
    // The rest of the results goes with the failed run.
    try {
      if (GetActive()) {
        Close();
      } else {
        DrainResults();
      }
    } catch (...) {
    }
    throw;
  }
  command.SetOpenNext(open_next);
}

// ---- opening and closing ----

void TMySQLRecordset::InternalOpen() {
  try {
    TDKRecordSet::InternalOpen();
  } catch (...) {
    try {
      // The result is let go so the connection is not held by a half-read result; a cleanup error
      // is dropped in favour of the first one.
      FreeResult(false, true);
    } catch (...) {
    }
    // A prepared statement whose rows failed is ready to run again, as a
    // closed one is: the next open executes it rather than reading the
    // rows it no longer has.
    if (GetPrepared() && command_) command_->SetCursorState(csInactive);
    throw;
  }
}

void TMySQLRecordset::InternalClose() {
  // Results left behind would keep the connection from its next command,
  // unless the next open is to take them. An error met among them is
  // raised once the record set is closed.
  std::exception_ptr failure;
  try {
    // Without OpenNext every remaining result is read away; with it only the current result is let
    // go and the next one is parked.
    if (!Command().GetOpenNext()) {
      DrainResults();
    } else {
      FreeResult(true, true);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The fetch block and cursor state are reset even when freeing the results failed.
  FreeFetchBlock();
  Command().SetCursorState(csInactive);
  // A prepared statement keeps its type, since its columns still describe a cursor.
  if (!GetPrepared()) command_type_ = ctUnknown;
  // The next open reads its TIMESTAMP values afresh.
  for (int i = 0; i < GetFieldDescs().Count(); ++i) {
    auto* field = dynamic_cast<TMySQLFieldDesc*>(GetFieldDescs().GetItems(i));
    auto* table = field ? dynamic_cast<TMyTableInfo*>(field->GetTableInfo()) : nullptr;
    if (table && field->GetMySQLType() == mftTimestamp) table->SetMaxTimestamp(0);
  }
  TDKRecordSet::InternalClose();
  // Raised only after the base close, so the record set is already closed when the error arrives.
  if (failure) std::rethrow_exception(failure);
}

}  // namespace dac
