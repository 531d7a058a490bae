// A scripted server on a loopback or Unix socket: accepts one connection and runs a
// script against it on its own thread. Reads are bounded by a poll timeout,
// so a script never hangs a test.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "tests/dac/mysql/client/wire_test_support.h"
#include "tests/support/eventually.h"

namespace dac::testing {

// One packet as the client framed it: the payload, and the sequence byte taken from the fourth
// header byte.
struct ServerPacket {
  TBytes payload;
  uint8_t sequence = 0;
};

// How long the script waits for the client: only one that hangs takes longer.
inline constexpr int kPeerLimitMs = static_cast<int>(plat::testing::kHungTestLimit.count());

// Wraps an accepted socket without closing it; the FakeServer thread that accepted it closes the
// descriptor once the script returns.
class PeerSocket {
 public:
  explicit PeerSocket(int fd) : fd_(fd) {}

  // Loops poll then recv until count bytes arrive, so the total wait can exceed timeout_ms; false
  // on a timeout, an error or a closed peer (recv returns 0), with any partial bytes left in `to`.
  bool ReadExactly(uint8_t* to, size_t count, int timeout_ms = kPeerLimitMs) {
    size_t done = 0;
    while (done < count) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, timeout_ms) <= 0) return false;
      const ssize_t n = ::recv(fd_, to + done, count - done, 0);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  }
  std::optional<ServerPacket> ReadPacket() {
    uint8_t header[4];
    if (!ReadExactly(header, 4)) return std::nullopt;
    ServerPacket p;
    p.sequence = header[3];
    // A little-endian 24-bit length: a header of 05 00 00 asks for 5 bytes; a zero length reads
    // nothing and still succeeds.
    p.payload.resize(header[0] | (header[1] << 8) | (header[2] << 16));
    if (!ReadExactly(p.payload.data(), p.payload.size())) return std::nullopt;
    return p;
  }
  // Repeats send because it may write only part; MSG_NOSIGNAL turns a closed peer into an error
  // return instead of SIGPIPE, and the rest is then dropped without a word.
  void SendRaw(const TBytes& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return;
      done += static_cast<size_t>(n);
    }
  }
  void Send(const TBytes& payload, uint8_t sequence) { SendRaw(Frame(payload, sequence)); }
  int fd() const { return fd_; }

 private:
  int fd_;
};

class FakeServer {
 public:
  using Script = std::function<void(PeerSocket&)>;

  // sin_port stays zero from the value-initialisation, so the kernel picks a free loopback port,
  // which getsockname reads back for Port().
  explicit FakeServer(Script script) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    socklen_t length = sizeof address;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    Serve(std::move(script));
  }
  // Listens on the Unix socket at path (a file that does not exist yet).
  FakeServer(Script script, const std::string& path) {
    listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most sizeof sun_path - 1 characters are copied, so the zeroed last byte keeps the path
    // terminated; Port() stays 0 for this listener.
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(listener_, 1);
    Serve(std::move(script));
  }
  // Joins before closing the listener, since the thread may still be polling or accepting on it;
  // destruction therefore waits for the script to end.
  ~FakeServer() {
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  int Port() const { return port_; }

 private:
  void Serve(Script script) {
    // The thread captures this, which the joining destructor keeps alive; if no client connects
    // within kPeerLimitMs, or accept fails, the script never runs.
    thread_ = std::thread([this, script = std::move(script)] {
      pollfd p{listener_, POLLIN, 0};
      if (::poll(&p, 1, kPeerLimitMs) <= 0) return;
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      PeerSocket peer(fd);
      script(peer);
      ::close(fd);
    });
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// A loopback port nothing listens on.
inline int UnusedPort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

}  // namespace dac::testing
