// dac-query --api components: the statements of a script run one by one
// through the library's components, a TMyConnection and a TMyQuery, with
// the options that keep every value exact (FMTBCD decimals, text as its
// bytes both ways, zero dates as zero dates, TINYINT(1) as a number), every
// result of each statement in turn (OpenNext), each row printed as the
// other modes print it. The run is a host of the library: it starts the
// MySQL provider up and shuts it down.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tools {

struct ComponentSettings {
  std::string host;
  uint32_t port = 0;
  std::string user;
  std::string password;
  std::string database;
  // The session's character set (utf8mb4 when empty); statements and
  // values pass as its bytes.
  std::string charset;
  // The MariaDB client library instead of the library's own protocol.
  bool client_library = false;
  bool compress = false;
  // Through the local server's Unix socket (its default path when empty)
  // instead of TCP; or TCP whatever the host, which the client library
  // would take for the socket when it is localhost.
  bool socket = false;
  bool tcp = false;
  std::string socket_path;
  // TLS, with these files when given.
  bool tls = false;
  std::string ca, cert, key, cipher;
  // Each statement prepared and executed, its rows from the binary protocol.
  bool prepare = false;
  // Seconds to wait to connect and log in; 0: the default.
  int32_t connect_timeout = 0;
  // Seconds each statement may wait for an answer (the query's
  // CommandTimeout); 0: without limit.
  int32_t read_timeout = 0;
  // LOAD DATA LOCAL allowed; without it a statement that names a local file
  // is refused before it is sent (the components take no such option).
  bool local_infile = false;
};

// An error as the server or the client reported it; or, with code 0, the
// run's own reason to stop (results it could not give).
struct ComponentFailure {
  uint32_t code = 0;
  std::string message;
  std::string sqlstate;  // empty where the error carries none
};

// Connects and runs the statements in order, handing the lines of each
// result (as BatchLine writes them), once it has come whole, to print;
// stops at the first failure and returns it.
// A prepared statement prints its first result only: the components do not
// open the next result of a prepared statement, so one that gave a later
// result set (a procedure call) is a failure of code 0.
std::optional<ComponentFailure> RunThroughComponents(const ComponentSettings& settings,
                                                     const std::vector<std::string>& statements,
                                                     const std::function<void(const std::string&)>& print);

}  // namespace tools
