/*
 * Runs one server-side prepared statement over a session that it reaches only through the
 * session's shared link, so each call that talks to the server first checks that the session still
 * lives. Prepare registers the statement and reads its column definitions. Execute sends the
 * parameter values, reads the reply and, when the reply has columns, takes the pending result into
 * a result set of its own. NextResult and DiscardResults read further results only while they
 * belong to this statement's last execute. Close drains those results, resets the local state and
 * tells the server to free the statement.
 */
#include "dac/mysql/client/session/mysql_stmt.h"

#include <vector>

#include "dac/framework/classes/exceptions.h"
#include "dac/mysql/client/session/mysql_result_set.h"
#include "dac/mysql/client/session/mysql_session.h"
#include "dac/mysql/client/session/param_types.h"
#include "dac/mysql/client/wire/client_errors.h"

namespace dac {

DAC_DEFINE_CLASS(TMySqlStmt, TObject, TMetaClass)

TMySqlStmt::TMySqlStmt(TMySqlSession* session) {
  DAC_ASSERT(session != nullptr, "statement without a session");
  // Only the shared link is kept: once the session closes or is destroyed, the link's pointer
  // becomes null and GetSession returns null.
  link_ = session->GetLink();
}

TMySqlStmt::~TMySqlStmt() {
  try {
    Close();
  } catch (...) {
    // A destructor never throws; the server frees the statement with the connection.
  }
}

TMySqlSession* TMySqlStmt::GetSession() const { return link_ ? link_->session : nullptr; }

// Each server operation starts here, so a session that is gone fails with 2006 (kCrServerLost) and
// is never touched.
TMySqlSession& TMySqlStmt::LiveSession() const {
  TMySqlSession* session = GetSession();
  if (!session) throw EMySqlException(kCrServerLost);
  return *session;
}

// Applying the end packet takes the session's warnings and status from it and makes the session
// ready again.
TMySqlFieldInfos TMySqlStmt::ReadDefinitions(TMySqlSession& session, int count) {
  EndPacket end;
  TMySqlFieldInfos fields = session.ReadColumnDefinitions(count, end);
  session.Apply(end);
  return fields;
}

void TMySqlStmt::Prepare(const uint8_t* sql, int length) {
  TMySqlSession& session = LiveSession();
  // The server keeps a statement until it is closed: never two for one object.
  if (prepared_) Close();
  session.SimpleCommand(scPrepare, sql, false, length);
  // Inside Reading, a failure of the client's own drops the connection, so unread definitions are
  // never taken as a later command's reply.
  session.Reading([&] {
    const TMySqlNet& net = session.GetNet();
    const PrepareOk ok = ParsePrepareOk(net.GetData(), static_cast<size_t>(net.GetLength()));
    // The id and prepared_ are set before the definitions are read, so if reading them fails,
    // Close still sends scCloseStmt for the id the server already holds.
    stmt_id_ = ok.statement_id;
    prepared_ = true;
    param_count_ = ok.param_count;
    field_count_ = ok.column_count;
    // Parameter definitions are read only to consume them from the connection; their result is
    // discarded.
    if (ok.param_count > 0) ReadDefinitions(session, ok.param_count);
    if (ok.column_count > 0) fields_info_ = ReadDefinitions(session, ok.column_count);
  });
}

void TMySqlStmt::Execute(const TParamDescs& params, bool use_unicode) {
  TMySqlSession& session = LiveSession();
  if (!prepared_) throw EMySqlException(kCrNoPrepareStmt);
  // Unread results of an earlier execute are drained first, because WriteCommand refuses with 2014
  // while they are pending.
  DiscardResults();
  session.WriteCommand(scExecute);
  // This is read after WriteCommand, so it holds this execute's count. Example: if the execute is
  // command 7 and another command makes the count 8, ResultsPending no longer claims the further
  // results.
  executed_as_ = session.GetCommandCount();
  std::vector<ExecuteParam> values;
  ExecuteParamsOf(params, param_count_, use_unicode, values);
  ExecuteRequest request;
  request.statement_id = stmt_id_;
  request.param_count = param_count_;
  request.params = values;
  request.types_sent_last = &types_sent_;
  PacketWriter out = session.GetNet().Writer();
  BuildExecute(out, request, types_staged_);
  session.GetNet().Send();
  // Only types the server has received count as sent.
  types_sent_.swap(types_staged_);
  session.ReadQueryResult();
  TakeResult(session);
}

void TMySqlStmt::TakeResult(TMySqlSession& session) {
  if (session.GetFieldCount() > 0) {
    field_count_ = session.GetFieldCount();
    // The session moves to msUseResult and gives the column descriptions to fields_info_; the
    // result set reads rows into binds sized to the column count.
    session.Apply(ResultTaken{nullptr, &fields_info_});
    result_set_ = std::make_unique<TMySqlResultSet>(&session, fields_info_, field_count_,
                                                    std::make_unique<TMySqlBinds>(field_count_));
  }
  // An OK reply creates no result set and only updates the affected-row count.
  affected_rows_ = session.GetAffectedRows();
}

bool TMySqlStmt::ResultsPending(const TMySqlSession& session) const {
  return executed_as_ != 0 && session.GetCommandCount() == executed_as_ && session.MoreResults();
}

int TMySqlStmt::NextResult() {
  TMySqlSession& session = LiveSession();
  if (!prepared_) throw EMySqlException(kCrNoPrepareStmt);
  FreeResult();
  // A return of -1 means that no further result of this statement's execute remains.
  if (!ResultsPending(session)) return -1;
  session.ReadQueryResult();
  if (session.GetFieldCount() == 0) {
    // The status that ends a procedure call: no columns.
    field_count_ = 0;
    fields_info_.clear();
  }
  TakeResult(session);
  return 0;
}

void TMySqlStmt::DiscardResults() {
  for (;;) {
    try {
      if (NextResult() < 0) return;
    } catch (const EMySqlException& e) {
      // The server's error ends the results; the connection's own failure goes on.
      if (!e.FromServer()) throw;
      return;
    }
  }
}

void TMySqlStmt::BindResult(std::unique_ptr<TMySqlBinds> binds) {
  if (!prepared_) throw EMySqlException(kCrNoPrepareStmt);
  if (field_count_ == 0) throw EMySqlException(kCrUnknownError);
  // With no result set pending, the passed binds are released here.
  if (result_set_) result_set_->SetresultBind(std::move(binds));
}

int TMySqlStmt::Fetch(TMySqlBinds*& binds) {
  // This call is made only for its check, so a session that is gone fails with 2006 before any row
  // is read.
  LiveSession();
  if (!result_set_) throw EMySqlException(kCrCommandsOutOfSync);
  return result_set_->Read(binds) ? 0 : kMySqlNoData;
}

void TMySqlStmt::FreeResult() {
  if (!result_set_) return;
  // result_set_ is moved out first, so it is already null while Clear runs.
  std::unique_ptr<TMySqlResultSet> result = std::move(result_set_);
  result->Clear();
}

void TMySqlStmt::Close() {
  TMySqlSession* session = GetSession();
  if (session && prepared_) {
    try {
      DiscardResults();
    } catch (const EMySqlException&) {
      // The connection failed: the close below meets the same failure.
    }
  }
  // Local state is reset whether or not the session still lives, so the object can be prepared
  // again afterwards.
  const bool was_prepared = prepared_;
  prepared_ = false;
  param_count_ = 0;
  field_count_ = 0;
  fields_info_.clear();
  types_sent_.clear();
  FreeResult();
  const uint32_t id = stmt_id_;
  stmt_id_ = 0;
  executed_as_ = 0;
  // Without a session or a server-side statement, only local state needed resetting.
  if (!session || !was_prepared) return;
  // The command carries the 4-byte statement id, and no reply is read for it.
  session->WriteCommand(scCloseStmt);
  session->GetNet().Writer().WriteInt32(static_cast<int32_t>(id));
  session->GetNet().Send();
}

}  // namespace dac
