/*
 * Implements the base connection's error loop, its property codes and its hand-back to the pool.
 * DoError asks the error hook, attempt by attempt, whether to reconnect. TryReconnect drops the
 * old session only on the first attempt and then reconnects with an empty connect string.
 * NotifyDisconnect tells the component when the hook gives up after a failed attempt. The
 * ProcessingError guard sets in_process_error_ for the hook call and for each reconnect or
 * notification, so an error raised inside them returns from DoError at once.
 */
#include "dac/core/server/connection.h"

#include "dac/core/pool/connection_pool.h"
#include "dac/core/server/da_errors.h"
#include "platform/time/clock.h"

namespace dac {

DAC_DEFINE_CLASS(TDKConnection, TObject, TMetaClass)

namespace {

// Marks the error loop busy for one scope, also when the scope raises.
class ProcessingError {
 public:
  explicit ProcessingError(bool& flag) : flag_(flag) { flag_ = true; }
  ~ProcessingError() { flag_ = false; }
  ProcessingError(const ProcessingError&) = delete;
  ProcessingError& operator=(const ProcessingError&) = delete;

 private:
  bool& flag_;
};

}  // namespace

void TDKConnection::Enlist(IDKTransactionSC*) { throw Exception("MS DTC transactions not supported"); }

void TDKConnection::UnEnlist(IDKTransactionSC*) { throw Exception("MS DTC transactions not supported"); }

void TDKConnection::DoError(Exception& error, bool& fail) {
  TConnLostCause cause = clUnknown;
  for (int32_t attempt = 0;;) {
    // Reached with the flag set only when an error raised by the hook or by a reconnect re-enters
    // DoError; it returns without handling that error.
    if (in_process_error_) return;
    // On attempt 0 the hook must opt in to a reconnect; on later attempts it is offered true.
    // Trace: attempt 0, the hook sets true, TryReconnect(0) fails; attempt 1 proposes true.
    bool reconnect = attempt > 0;
    bool reexecute = false;
    if (on_error_) {
      ProcessingError busy(in_process_error_);
      on_error_(error, fail, reconnect, reexecute, attempt, cause);
    }
    if (!reconnect) {
      // The hook gave up: tell the component the session is gone.
      if (attempt > 0 && !reconnected_ && on_disconnect_) NotifyDisconnect();
      return;
    }
    TryReconnect(attempt);
    // Only a reconnect that succeeded and that the hook marked for re-execution leaves as
    // EFailOver, carrying the cause the hook set.
    if (reconnected_ && reexecute) throw EFailOver(cause);
    // A failed reconnect raises the attempt and loops; nothing here bounds the count, so the loop
    // ends only when the hook leaves reconnect false or a reconnect succeeds.
    if (reconnected_) return;
    ++attempt;
  }
}

void TDKConnection::TryReconnect(int32_t attempt) {
  // Cleared first, so a Connect that raises leaves it false, and DoError then loops.
  reconnected_ = false;
  ProcessingError busy(in_process_error_);
  // Later attempts follow a failed Connect, so only the first disconnects; any std::exception from
  // Disconnect is swallowed.
  if (attempt == 0) {
    try {
      Disconnect();
    } catch (const std::exception&) {
    }
  }
  // A std::exception from Connect leaves reconnected_ false; one from the reconnect hook comes
  // after it was set, so it stays true.
  try {
    Connect("");
    reconnected_ = true;
    if (on_reconnect_) on_reconnect_();
  } catch (const std::exception&) {
  }
}

void TDKConnection::NotifyDisconnect() {
  ProcessingError busy(in_process_error_);
  // The component's disconnect only closes what it believes is open.
  connected_ = true;
  try {
    on_disconnect_();
  } catch (const std::exception&) {
  }
  // The connection counts as closed afterwards, whatever the hook did or raised.
  connected_ = false;
}

void TDKConnection::Connect(const std::string&) {
  // The base opens no session; it only stamps the tick count that GetConnectTime reports.
  connect_time_ = plat::ProcessClock().TickCount64();
  is_valid_ = true;
}

void TDKConnection::ReturnToPool() {
  DAC_ASSERT(pool_ != nullptr, "Connection has no pool");
  // Cleared before the pool takes the connection, so a pooled connection keeps no hook or
  // component of its last user.
  on_error_ = nullptr;
  component_ = nullptr;
  // The pool may drop its last other owner, or this connection, while it takes it back.
  const std::shared_ptr<TDKConnectionPool> pool = pool_;
  pool->PutConnection(this);
}

bool TDKConnection::SetProp(int prop, const Variant& value) {
  switch (prop) {
    case prAutoCommit:
      auto_commit_ = value.AsBoolean();
      return true;
    case prConvertEOL:
      convert_eol_ = value.AsBoolean();
      return true;
    case prDisconnectedMode:
      disconnected_mode_ = value.AsBoolean();
      return true;
    default:
      DAC_UNKNOWN_PROP(prop);
  }
}

bool TDKConnection::GetProp(int prop, Variant& value) {
  // Only prUsername can be read at this level.
  if (prop != prUsername) DAC_UNKNOWN_PROP(prop);
  value = username_;
  return true;
}

void TDKConnection::SetConnected(bool value) {
  if (value)
    Connect("");
  else
    Disconnect();
}

}  // namespace dac
