/*
 * Opens a connection to the local server over a Unix domain socket at path_, using
 * kDefaultServerSocket when the path is empty. Reading, writing and time-outs are the socket
 * transport's.
 */
#include "dac/mysql/client/transport/mysql_vio_pipe.h"

#include "dac/framework/classes/exceptions.h"
#include "dac/mysql/client/wire/client_errors.h"
#include "platform/text/ascii.h"

namespace dac {

DAC_DEFINE_CLASS(TMySqlVioPipe, TMySqlVioSocket, TMetaClass)

TMySqlVioPipe::TMySqlVioPipe(std::string host, int port, std::string path)
    : host_(std::move(host)), port_(port), path_(path.empty() ? kDefaultServerSocket : std::move(path)) {}

namespace {

// Only "localhost" is compared without regard to case. An empty host also counts as this machine.
bool NamesThisMachine(const std::string& host) {
  return host.empty() || plat::AsciiLowerCase(host) == "localhost" || host == "." || host == "127.0.0.1" ||
         host == "::1";
}

}  // namespace

void TMySqlVioPipe::Connect() {
  DAC_ASSERT(!IsConnected(), "socket already open");
  // Serving the local server instead of the one named would talk to the
  // wrong server.
  if (!NamesThisMachine(host_))
    throw EMySqlException(kCrNamedpipeopenError, ErrorArgs{host_, path_, "a Unix socket reaches only this machine"},
                          std::string());
  // Resets the read-ahead counters and allocates the read-ahead buffer if there is none yet.
  TMySqlVio::Connect();
  plat::StreamAddress address;
  int error_number = 0;
  if (!plat::UnixSocketAddress(path_, address, error_number))
    throw EMySqlException(kCrConnectionError, ErrorArgs{path_, error_number}, std::string());
  error_number = ConnectSocket(address);
  if (error_number != 0) {
    // The error text is recorded before throwing, so TransportFailed-style messages can show the
    // errno.
    SetLastError(Format("Socket error on connect. WSAGetLastError return %d($%X)", error_number, error_number));
    throw EMySqlException(kCrConnectionError, ErrorArgs{path_, error_number}, std::string());
  }
}

}  // namespace dac
