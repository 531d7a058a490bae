/*
 * Carries the MySQL client's TCP transport over TLS once the connection asks for it. SetIsSecure
 * builds a client context from the settings, runs the handshake and checks the server name; any
 * failure marks the transport broken and closes it. OpenSSL does no socket I/O of its own here: a
 * custom BIO sends its reads and writes back through this object's socket calls, so the handshake
 * deadline, the send time-out and the close_notify rule are all applied at that one point. Until
 * secure_ is set, reads and writes go to the plain TCP transport; once a TLS read or write fails,
 * broken_ makes every later one return 0.
 */
#include "dac/mysql/client/transport/mysql_vio_tcp_ssl.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>

#include "dac/framework/classes/exceptions.h"
#include "dac/mysql/client/wire/client_errors.h"
#include "platform/time/clock.h"

namespace dac {

DAC_DEFINE_CLASS(TMySqlVioTcpSSL, TMySqlVioTcp, TMetaClass)

namespace {

// The BIO control callback: a flush reports success because BioWrite hands bytes to the socket at
// once and holds nothing back; every other control command answers 0.
long BioControl(BIO* /*bio*/, int command, long /*number*/, void* /*pointer*/) {
  return command == BIO_CTRL_FLUSH ? 1 : 0;  // writes are never held back
}

// The BIO kind that hands OpenSSL's I/O to a transport; made once.
class TransportBio {
 public:
  // The method gets a fresh type index marked source/sink. If OpenSSL cannot allocate it, method_
  // stays null, and Handshake then throws instead of creating a BIO.
  TransportBio(int (*read)(BIO*, char*, int), int (*write)(BIO*, const char*, int))
      : method_(BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "mysql transport")) {
    if (!method_) return;
    BIO_meth_set_read(method_, read);
    BIO_meth_set_write(method_, write);
    BIO_meth_set_ctrl(method_, BioControl);
  }
  ~TransportBio() { BIO_meth_free(method_); }
  TransportBio(const TransportBio&) = delete;
  TransportBio& operator=(const TransportBio&) = delete;

  const BIO_METHOD* method() const { return method_; }

 private:
  BIO_METHOD* method_;
};

}  // namespace

void TMySqlVioTcpSSL::SslFree::operator()(ssl_st* connection) const { SSL_free(connection); }

TMySqlVioTcpSSL::TMySqlVioTcpSSL(std::string host, int port, TlsSettings settings)
    : TMySqlVioTcp(std::move(host), port), settings_(std::move(settings)) {}

TMySqlVioTcpSSL::~TMySqlVioTcpSSL() = default;

// Only one switch to TLS is allowed, on an open socket with no TLS connection yet. An exception
// from library start-up, context creation, the handshake or the name check leaves broken_ set and
// the socket closed before it is rethrown. secure_ becomes true only after every step has
// succeeded.
void TMySqlVioTcpSSL::SetIsSecure(bool value) {
  DAC_ASSERT(value, "a TLS transport cannot turn back to plain text");
  DAC_ASSERT(IsConnected() && !connection_, "TLS starts once, on a connected socket");
  try {
    InitTlsLibrary();
    context_ = CreateClientContext(settings_);
    Handshake();
  } catch (...) {
    broken_ = true;
    Close();
    throw;
  }
  secure_ = true;
}

void TMySqlVioTcpSSL::Handshake() {
  // A function-local static, so the BIO method is built once per process and freed at exit.
  static const TransportBio transport_bio(BioRead, BioWrite);
  // Emptying the error queue first means HandshakeFailure and the error text of a failed BIO
  // creation report only this attempt's errors.
  ERR_clear_error();
  connection_.reset(SSL_new(context_.get()));
  BIO* bio = connection_ && transport_bio.method() ? BIO_new(transport_bio.method()) : nullptr;
  if (!bio) throw EMySqlException(kCrSslConnectionError, "cannot create a TLS connection: " + TakeOpenSslErrors());
  // The BIO's data points back at this object so BioRead and BioWrite can reach its socket.
  // Passing the one BIO for both directions gives the connection the single reference.
  BIO_set_data(bio, this);
  BIO_set_init(bio, 1);
  SSL_set_bio(connection_.get(), bio, bio);
  SSL_set_connect_state(connection_.get());
  // verify_failure_ becomes the connection's app data, which RecordFailure fills during
  // certificate verification.
  RecordVerifyFailures(connection_.get(), &verify_failure_);

  in_handshake_ = true;
  // A millisecond deadline on the process clock. With a 30-second time-out and a tick count of
  // 1000, it is 31000. The unsigned sum may wrap, which is why WithinHandshakeTime compares by
  // signed difference.
  handshake_deadline_ = plat::ProcessClock().TickCount() + static_cast<uint32_t>(GetTimeout()) * 1000u;
  const int result = SSL_do_handshake(connection_.get());
  const int error = result == 1 ? SSL_ERROR_NONE : SSL_get_error(connection_.get(), result);
  in_handshake_ = false;
  // During the handshake, WithinHandshakeTime shrank the socket time-outs to the time that was
  // left. This restores the full time-out, and does so before a failure throws.
  Socket().SetTimeouts(GetTimeout());
  if (result != 1) throw EMySqlException(kCrSslConnectionError, HandshakeFailure(result, error));
  CheckServerName();
}

void TMySqlVioTcpSSL::CheckServerName() {
  // A certificate the authority signed for another name proves nothing about this server.
  if (!VerifiesServer(settings_)) return;
  // The get1 call takes a reference, so the certificate is freed right after the check and before
  // any throw.
  X509* certificate = SSL_get1_peer_certificate(connection_.get());
  const std::string mismatch = ServerNameMismatch(certificate, GetHost());
  X509_free(certificate);
  if (!mismatch.empty()) throw EMySqlException(kCrSslConnectionError, mismatch);
}

// Builds the handshake error text in this order: OpenSSL's queued errors, then the verification
// failure after ": ", then the transport's last error (such as the handshake time-out or a socket
// failure) after "; ". When all three are empty, the text says the server closed the connection.
// The result and error codes lead, joined by CR LF.
std::string TMySqlVioTcpSSL::HandshakeFailure(int result, int error) {
  const std::string r = std::to_string(result);
  std::string reason = TakeOpenSslErrors();
  if (!verify_failure_.empty()) reason += (reason.empty() ? "" : ": ") + verify_failure_;
  if (!GetLastError().empty()) reason += (reason.empty() ? "" : "; ") + GetLastError();
  if (reason.empty()) reason = "the server ended the connection";
  return "SSL_do_handshake = " + r + "\r\nSSL_get_error(..., r2) = " + std::to_string(error) + "\r\nr2 = " + r +
         "\r\n" + reason;
}

// Runs before every BIO read and write. Outside a handshake, or with no time-out, it leaves the
// socket as it is. During a handshake it sets the socket time-out to whatever remains of the
// deadline, so the whole handshake is bounded rather than each call. With 2500 ms left, the next
// receive may wait at most 2500 ms.
bool TMySqlVioTcpSSL::WithinHandshakeTime() {
  if (!in_handshake_ || GetTimeout() <= 0) return true;
  // Tick counts wrap: the signed difference is right for any time-out below 24 days.
  const int64_t left = static_cast<int32_t>(handshake_deadline_ - plat::ProcessClock().TickCount());
  if (left <= 0) {
    SetLastError("the TLS handshake took longer than the connect time-out");
    return false;
  }
  Socket().SetTimeoutMilliseconds(left);
  return true;
}

// Retry flags are always cleared, so OpenSSL never treats a failed or empty read as "try again".
// SocketReceive's -1 (failure) and 0 (end of stream) reach OpenSSL unchanged.
int TMySqlVioTcpSSL::BioRead(bio_st* bio, char* buffer, int count) {
  auto* self = static_cast<TMySqlVioTcpSSL*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  if (!self->WithinHandshakeTime()) return -1;
  return static_cast<int>(self->SocketReceive(reinterpret_cast<uint8_t*>(buffer), count));
}

int TMySqlVioTcpSSL::BioWrite(bio_st* bio, const char* buffer, int count) {
  auto* self = static_cast<TMySqlVioTcpSSL*>(BIO_get_data(bio));
  BIO_clear_retry_flags(bio);
  if (!self->WithinHandshakeTime()) return -1;
  const auto* bytes = reinterpret_cast<const uint8_t*>(buffer);
  // The handshake waits by its own deadline; a close_notify only if it goes at once.
  if (self->in_handshake_ || self->closing_) return static_cast<int>(self->SocketSend(bytes, count, !self->closing_));
  // After the handshake and outside a close, a write waits for room only within the time-out since
  // the socket last took bytes.
  return static_cast<int>(self->SocketSendWithin(bytes, count));
}

// Handles an SSL_read or SSL_write result of 0 or less. A clean close_notify from the server
// (SSL_ERROR_ZERO_RETURN) does not set broken_; any other error does. A socket error already
// recorded as the last error is kept; otherwise OpenSSL's text is used, or a default. Returning 0
// tells the caller that no bytes moved.
int TMySqlVioTcpSSL::Failed(int result) {
  if (SSL_get_error(connection_.get(), result) != SSL_ERROR_ZERO_RETURN) broken_ = true;
  const std::string reason = TakeOpenSslErrors();
  if (GetLastError().empty()) SetLastError(reason.empty() ? "the server ended the TLS connection" : reason);
  return 0;
}

// Before TLS starts, this is the plain TCP read. The last error is cleared so that Failed can tell
// whether the socket layer set one during this call.
int TMySqlVioTcpSSL::ReadNoWait(uint8_t* buffer, int offset, int count) {
  if (!secure_) return TMySqlVioTcp::ReadNoWait(buffer, offset, count);
  SetLastError(std::string());
  if (broken_ || !connection_) return 0;
  ERR_clear_error();
  const int n = SSL_read(connection_.get(), buffer + offset, count);
  return n > 0 ? n : Failed(n);
}

// The same pattern as ReadNoWait, over SSL_write.
int TMySqlVioTcpSSL::WriteNoWait(const uint8_t* buffer, int offset, int count) {
  if (!secure_) return TMySqlVioTcp::WriteNoWait(buffer, offset, count);
  SetLastError(std::string());
  if (broken_ || !connection_) return 0;
  ERR_clear_error();
  const int n = SSL_write(connection_.get(), buffer + offset, count);
  return n > 0 ? n : Failed(n);
}

// close_notify is attempted only on a healthy TLS connection. closing_ makes BioWrite send without
// waiting, so a full socket buffer drops the notice instead of blocking the close. Errors from the
// shutdown are discarded. The TLS state is then freed and secure_ cleared before the socket
// closes, so a later read or write takes the plain path.
void TMySqlVioTcpSSL::Close() {
  if (secure_ && !broken_ && connection_) {
    // close_notify goes out if the socket takes it at once; the server's
    // own is not waited for.
    closing_ = true;
    SSL_shutdown(connection_.get());
    closing_ = false;
    ERR_clear_error();
  }
  connection_.reset();
  context_.reset();
  secure_ = false;
  TMySqlVioTcp::Close();
}

}  // namespace dac
