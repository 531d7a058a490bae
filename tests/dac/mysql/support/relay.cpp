/*
 * Sits as a TCP relay between a MySQL client and the test server, so tests can watch and disturb
 * the traffic. The constructor binds a loopback port and starts one thread that polls a wake pipe,
 * the listener and both sockets of every session; the destructor writes to the pipe to stop it.
 * Client bytes are split into protocol packets: the log-in packet decides whether the rest stays
 * readable, and each command's statement is recorded and checked against the armed cut, stall,
 * alteration, take and file request. Settings and counters in State sit under lock and are shared
 * between the test's thread and the relay thread, while sockets and sessions belong to the relay
 * thread alone.
 */
#include "tests/dac/mysql/support/relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <list>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace dac::testing {

namespace {

// These are command bytes of MySQL client packets and capability bits of the log-in packet. A
// packet header is three little-endian length bytes and one sequence byte.
constexpr uint8_t kComQuery = 0x03;
constexpr uint8_t kComStmtPrepare = 0x16;
constexpr uint8_t kComStmtExecute = 0x17;
constexpr uint32_t kClientCompress = 0x20;
constexpr uint32_t kClientSsl = 0x800;
constexpr size_t kHeaderSize = 4;

// Sets fd to -1 after closing, so a second call on the same field does nothing; Session::Close and
// the destructor rely on that.
void CloseFd(int& fd) {
  if (fd < 0) return;
  ::shutdown(fd, SHUT_RDWR);
  ::close(fd);
  fd = -1;
}

// All of it, or false when the peer is gone.
bool SendAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL makes a write to a peer that has gone away fail with an error instead of
    // raising SIGPIPE in the test process.
    const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    // An interrupted send is retried, and a short send advances data and loops until every byte is
    // out.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// The test server listens on a numeric address.
int ConnectTo(const std::string& host, int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  if (::inet_pton(AF_INET, host == "localhost" ? "127.0.0.1" : host.c_str(), &address.sin_addr) != 1) return -1;
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // A failed connect closes the socket and leaves fd at -1, which the caller takes as no server.
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) CloseFd(fd);
  if (fd >= 0) {
    // Nagle is turned off so that small protocol packets pass without delay.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  }
  return fd;
}

// The greeting without CLIENT_SSL among the server's capabilities, whose
// low two bytes follow the version text, thread id, scramble and filler.
void StripTlsOffer(std::vector<uint8_t>& greeting) {
  // Starts past the header and the one protocol-version byte, then walks to the NUL that ends the
  // version text.
  size_t at = kHeaderSize + 1;
  while (at < greeting.size() && greeting[at] != 0) ++at;
  // Skips that NUL, four bytes of thread id, eight of scramble and one filler byte. Example: with
  // a five-byte version text the NUL sits at index 10, so at becomes 24 and bytes 24 and 25 hold
  // the low capabilities.
  at += 1 + 4 + 8 + 1;
  // kClientSsl >> 8 is 0x08, the bit in the second capability byte. A greeting too short to hold
  // both bytes passes unchanged.
  if (at + 2 <= greeting.size()) greeting[at + 1] &= static_cast<uint8_t>(~(kClientSsl >> 8));
}

// Pairs one client connection with its own connection to the server, and tracks each armed
// disturbance's progress on this session.
struct Session {
  int client = -1;
  int server = -1;
  std::vector<uint8_t> pending;  // client bytes short of a whole packet
  bool raw = false;              // TLS or compression: the bytes pass unread
  bool login_seen = false;
  // Set when a command matched a cut in the reply; answer_bytes then limits how much passes.
  bool cut_in_answer = false;
  size_t answer_bytes = 0;  // of the answer still to pass before the cut
  // Holds the text of the last COM_STMT_PREPARE. An execute packet carries no text, so executes
  // are matched against this.
  std::string last_prepared;
  // The greeting is held until whole, to take the TLS offer out.
  bool strip_tls = false;
  std::vector<uint8_t> greeting;
  // A byte of the answer under way to alter: how far on, and to what.
  bool altering = false;
  size_t alter_at = 0;
  uint8_t alter_value = 0;
  // The log-in switch this session makes; whether it made it.
  Relay::LogInSwitch log_in_switch = Relay::LogInSwitch::kNone;
  bool switched = false;
  // A file asked for and not yet ended by the client.
  bool uploading = false;
  // Stalled: stall_bytes more of the server's bytes pass, then none.
  bool stalled = false;
  size_t stall_bytes = 0;
  // Taking: take_bytes more of the client's bytes are read, then none.
  bool taking = false;
  size_t take_bytes = 0;

  // Closes both ends; Run drops a session once either end is closed.
  void Close() {
    CloseFd(client);
    CloseFd(server);
  }
  bool Open() const { return client >= 0 && server >= 0; }
};

}  // namespace

// The fields up to take_bytes are read and written under lock by both threads. The fields below
// are touched only by the relay thread once construction is done.
struct Relay::State {
  // Shared with the test's thread.
  mutable std::mutex lock;
  std::vector<std::string> statements;
  std::string cut_text;
  Cut cut_when = Cut::kBefore;
  int cut_countdown = 0;  // 0: no cut waits
  // Kept only for the in-reply cut kinds: the number of answer bytes passed before the cut.
  size_t cut_reply_bytes = 0;
  // Read only at accept time, so sessions that are already open keep working.
  bool down = false;
  int cuts = 0;
  bool strip_tls = false;
  // Counts log-in packets that carry no TLS request, compressed ones included.
  int plain_logins = 0;
  std::string alter_text;
  size_t alter_offset = 0;
  uint8_t alter_value = 0;
  bool alter_armed = false;
  std::string ask_text;
  std::string ask_name;
  std::string uploaded;
  LogInSwitch log_in_switch = LogInSwitch::kNone;
  std::string log_in_answers;
  bool stall_armed = false;
  std::string stall_text;
  size_t stall_reply_bytes = 0;
  int stalls = 0;
  bool take_armed = false;
  size_t take_bytes = 0;

  // The relay thread's own.
  std::string host;
  int port = 0;
  int listener = -1;
  int listen_port = 0;
  // A pipe: the destructor writes to wake[1], and Run, which polls wake[0], returns.
  int wake[2] = {-1, -1};
  // List elements do not move when others are added or removed, so a session reference stays valid
  // across Accept.
  std::list<Session> sessions;
  std::thread thread;

  void Run();
  void Accept();
  void FromClient(Session& session);
  void FromServer(Session& session);
  void Packet(Session& session, std::vector<uint8_t> packet);
  void Login(Session& session, const std::vector<uint8_t>& packet);
  // Holds the greeting back until it is whole, then passes it on stripped.
  void PassGreeting(Session& session, const uint8_t* data, size_t size);
  // Answers a plain log-in with the switch the session makes.
  void SwitchLogIn(Session& session);
  // Keeps a packet of the file the client sends; answers its end.
  void Upload(Session& session, const std::vector<uint8_t>& packet);
  // What the statement of a command packet asks of its session.
  enum class Decision { kPass, kCutBefore, kCutInAnswer, kAskForFile };
  Decision Inspect(Session& session, const std::vector<uint8_t>& packet, size_t& reply_bytes);
  void CountCut() {
    std::lock_guard<std::mutex> guard(lock);
    ++cuts;
  }
  // Stalls the session when a stall waits for what it sends (text, or a
  // packet the relay does not read when text is null). Callers hold lock.
  void StallIfArmed(Session& session, const std::string* text);
};

// Binds loopback with port 0 so the system picks a free port, which getsockname then reads back
// for Port().
Relay::Relay(const std::string& host, int port) : state_(std::make_unique<State>()) {
  State& s = *state_;
  s.host = host;
  s.port = port;
  if (::pipe(s.wake) != 0) throw std::runtime_error("relay: no pipe");
  s.listener = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  socklen_t length = sizeof address;
  if (s.listener < 0 || ::bind(s.listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(s.listener, 64) != 0 || ::getsockname(s.listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    throw std::runtime_error("relay: cannot listen");
  s.listen_port = ntohs(address.sin_port);
  // The thread holds a reference to State, which the unique_ptr keeps at one address for the
  // relay's whole life.
  s.thread = std::thread([&s] { s.Run(); });
}

// Stops the thread through the wake pipe and joins it before closing any socket, so no socket is
// closed under a running poll.
Relay::~Relay() {
  State& s = *state_;
  const uint8_t stop = 1;
  (void)!::write(s.wake[1], &stop, 1);
  s.thread.join();
  for (Session& session : s.sessions) session.Close();
  CloseFd(s.listener);
  CloseFd(s.wake[0]);
  CloseFd(s.wake[1]);
}

int Relay::Port() const { return state_->listen_port; }

void Relay::CutOn(const std::string& text, Cut when, int occurrence, size_t reply_bytes) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->cut_text = text;
  state_->cut_when = when;
  // An occurrence below 1 counts as 1. Inspect counts this down on each match and cuts on the last
  // one.
  state_->cut_countdown = std::max(occurrence, 1);
  // Reply bytes matter only for the in-reply kinds and are zero otherwise.
  state_->cut_reply_bytes = when == Cut::kInReply || when == Cut::kInExecuteReply ? reply_bytes : 0;
}

void Relay::AlterReply(const std::string& text, size_t offset, uint8_t value) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->alter_text = text;
  state_->alter_offset = offset;
  state_->alter_value = value;
  // Armed for one match only; Inspect disarms it when a statement contains the text.
  state_->alter_armed = true;
}

void Relay::SetStripTls(bool strip) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->strip_tls = strip;
}

int Relay::PlainLogins() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->plain_logins;
}

void Relay::AskForFileOn(const std::string& text, const std::string& name) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->ask_text = text;
  state_->ask_name = name;
}

std::string Relay::Uploaded() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->uploaded;
}

void Relay::SetLogInSwitch(LogInSwitch to) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->log_in_switch = to;
}

std::string Relay::LogInAnswers() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->log_in_answers;
}

void Relay::StallOn(const std::string& text, size_t reply_bytes) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->stall_armed = true;
  state_->stall_text = text;
  state_->stall_reply_bytes = reply_bytes;
}

int Relay::Stalls() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->stalls;
}

// The next session whose client sends anything is limited to client_bytes more bytes, and this
// counts in Stalls.
void Relay::StopTakingAfter(size_t client_bytes) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->take_armed = true;
  state_->take_bytes = client_bytes;
}

void Relay::SetDown(bool down) {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->down = down;
}

std::vector<std::string> Relay::Statements() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->statements;
}

// Counts the statements that contain the text, each statement once however often the text occurs
// in it.
int Relay::Count(const std::string& text) const {
  const std::vector<std::string> all = Statements();
  return static_cast<int>(
      std::count_if(all.begin(), all.end(), [&](const std::string& s) { return s.find(text) != std::string::npos; }));
}

void Relay::ClearStatements() {
  std::lock_guard<std::mutex> guard(state_->lock);
  state_->statements.clear();
}

int Relay::Cuts() const {
  std::lock_guard<std::mutex> guard(state_->lock);
  return state_->cuts;
}

// ---- the relay's thread ----

void Relay::State::Run() {
  // The poll set is rebuilt each round. Index 0 is the wake pipe and 1 the listener, then two
  // entries per session in list order, client before server.
  for (;;) {
    std::vector<pollfd> fds{{wake[0], POLLIN, 0}, {listener, POLLIN, 0}};
    for (Session& session : sessions) {
      // A session that took all it takes no longer reads its client.
      const bool deaf = session.taking && session.take_bytes == 0;
      // A negative fd makes poll skip the entry, so unread client bytes stay in the kernel instead
      // of waking the loop.
      fds.push_back({deaf ? -1 : session.client, POLLIN, 0});
      fds.push_back({session.server, POLLIN, 0});
    }
    // poll waits with no timeout, and any error other than an interrupt ends the thread.
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    // Any event on the wake pipe, data or hang-up, stops the relay.
    if (fds[0].revents) return;
    size_t i = 2;
    for (Session& session : sessions) {
      const short client = fds[i++].revents;
      const short server = fds[i++].revents;
      // Open is checked again before each side, because handling the client may have closed the
      // session.
      if (session.Open() && client) FromClient(session);
      if (session.Open() && server) FromServer(session);
    }
    // Accept runs after the walk over sessions, so a new session, which has no entries in fds yet,
    // is never paired with another session's events.
    if (fds[1].revents & POLLIN) Accept();
    // Closed sessions are dropped only here, after the walk, so the references used above stay
    // valid.
    sessions.remove_if([](Session& session) {
      if (session.Open()) return false;
      session.Close();
      return true;
    });
  }
}

void Relay::State::Accept() {
  const int client = ::accept(listener, nullptr, nullptr);
  if (client < 0) return;
  bool is_down = false;
  Session session;
  {
    std::lock_guard<std::mutex> guard(lock);
    // Settings are copied at accept, so later SetStripTls or SetLogInSwitch calls affect only new
    // sessions.
    is_down = down;
    session.strip_tls = strip_tls;
    session.log_in_switch = log_in_switch;
  }
  session.client = client;
  if (!is_down) session.server = ConnectTo(host, port);
  // When the relay is down, or the server cannot be reached, the client is accepted and closed at
  // once.
  if (session.server < 0) {
    session.Close();
    return;
  }
  const int on = 1;
  ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  sessions.push_back(std::move(session));
}

void Relay::State::FromClient(Session& session) {
  uint8_t buffer[65536];
  size_t room = sizeof buffer;
  {
    std::lock_guard<std::mutex> guard(lock);
    // A pending take goes to the first session whose client sends, and only once.
    if (take_armed && !session.taking) {
      take_armed = false;
      ++stalls;
      session.taking = true;
      session.take_bytes = take_bytes;
    }
  }
  // Reads no more than the bytes left to take; at zero nothing is read and the session stays open.
  if (session.taking) room = std::min(room, session.take_bytes);
  if (room == 0) return;
  const ssize_t n = ::recv(session.client, buffer, room, 0);
  // End of stream or an error from the client closes both sides.
  if (n <= 0) return session.Close();
  if (session.taking) session.take_bytes -= static_cast<size_t>(n);
  // In raw mode the bytes pass unread, so only a stall armed for unread traffic can match.
  if (session.raw) {
    {
      std::lock_guard<std::mutex> guard(lock);
      StallIfArmed(session, nullptr);
    }
    if (!SendAll(session.server, buffer, static_cast<size_t>(n))) session.Close();
    return;
  }
  session.pending.insert(session.pending.end(), buffer, buffer + n);
  // The loop stops as soon as a packet turns the session raw, and the rest of pending is forwarded
  // unread below.
  while (session.Open() && !session.raw && session.pending.size() >= kHeaderSize) {
    // Example: header bytes 05 00 00 give a payload of 5, so the packet is 9 bytes; a shorter
    // pending buffer waits for the next read.
    const size_t length = session.pending[0] | (session.pending[1] << 8) | (session.pending[2] << 16);
    if (session.pending.size() < kHeaderSize + length) return;
    std::vector<uint8_t> packet(session.pending.begin(), session.pending.begin() + kHeaderSize + length);
    session.pending.erase(session.pending.begin(), session.pending.begin() + kHeaderSize + length);
    Packet(session, std::move(packet));
  }
  // What follows a request for TLS or compression is not packets we can read.
  if (session.Open() && session.raw && !session.pending.empty()) {
    if (!SendAll(session.server, session.pending.data(), session.pending.size())) session.Close();
    session.pending.clear();
  }
}

void Relay::State::Packet(Session& session, std::vector<uint8_t> packet) {
  const uint8_t sequence = packet[3];
  // After a log-in switch, the client's next packet is its answer. It is recorded and the session
  // ends without the server ever seeing it.
  if (session.switched) {
    std::lock_guard<std::mutex> guard(lock);
    log_in_answers.append(packet.begin() + kHeaderSize, packet.end());
    return session.Close();
  }
  if (session.uploading) return Upload(session, packet);
  // The client's reply to the greeting carries sequence 1, and only the first such packet is taken
  // as the log-in.
  if (sequence == 1 && !session.login_seen) {
    Login(session, packet);
    // With a switch armed, the log-in packet goes no further than the relay; the client gets the
    // switch request instead.
    if (!session.raw && session.log_in_switch != LogInSwitch::kNone) return SwitchLogIn(session);
  }
  size_t reply_bytes = 0;
  // Only sequence 0 starts a command; every other packet, the log-in included, passes.
  const Decision decision = sequence == 0 ? Inspect(session, packet, reply_bytes) : Decision::kPass;
  if (decision == Decision::kCutBefore) {
    CountCut();
    return session.Close();
  }
  if (decision == Decision::kAskForFile) {
    // A reply numbered 1 to the client's command, made of 0xFB followed by the file name; the
    // client then sends the file in packets.
    std::vector<uint8_t> request = {0, 0, 0, 1, 0xFB};
    {
      std::lock_guard<std::mutex> guard(lock);
      request.insert(request.end(), ask_name.begin(), ask_name.end());
    }
    // Only the first length byte is set. The payload is 0xFB plus the name, so an eight-byte name
    // gives 9.
    request[0] = static_cast<uint8_t>(request.size() - kHeaderSize);
    session.uploading = true;
    if (!SendAll(session.client, request.data(), request.size())) session.Close();
    return;
  }
  // The command is forwarded even when a cut in the answer is armed, because that cut applies to
  // what the server sends back.
  if (!SendAll(session.server, packet.data(), packet.size())) return session.Close();
  if (decision == Decision::kCutInAnswer) {
    session.cut_in_answer = true;
    session.answer_bytes = reply_bytes;
  }
}

// The log-in packet (or the TLS request in its place): its capabilities
// tell whether the packets stay plain.
void Relay::State::Login(Session& session, const std::vector<uint8_t>& packet) {
  session.login_seen = true;
  // If the packet is shorter than four capability bytes, the session stays plain and no log-in is
  // counted.
  if (packet.size() < kHeaderSize + 4) return;
  const uint32_t capabilities =
      packet[4] | (packet[5] << 8) | (packet[6] << 16) | (static_cast<uint32_t>(packet[7]) << 24);
  // A TLS request or compression makes every later byte unreadable as plain packets, so the
  // session goes raw.
  if (capabilities & (kClientSsl | kClientCompress)) session.raw = true;
  // TLS requests are not counted as plain log-ins.
  if (capabilities & kClientSsl) return;
  std::lock_guard<std::mutex> guard(lock);
  ++plain_logins;
}

void Relay::State::SwitchLogIn(Session& session) {
  const bool dialog = session.log_in_switch == LogInSwitch::kDialogPassword;
  const std::string method = dialog ? "dialog" : "mysql_clear_password";
  // The dialog method's first question: a password (4), the last one (+1).
  const std::string data = dialog ? std::string("\x05Password: ", 11) : std::string(20, 'a') + '\0';
  // Sequence 2 answers the client's log-in, which was sequence 1. The payload is 0xFE, the method
  // name, a NUL and the method's data.
  std::vector<uint8_t> request = {0, 0, 0, 2, 0xFE};
  request.insert(request.end(), method.begin(), method.end());
  request.push_back(0);
  request.insert(request.end(), data.begin(), data.end());
  request[0] = static_cast<uint8_t>(request.size() - kHeaderSize);
  // Marks the session so that Packet takes the client's next packet as its answer.
  session.switched = true;
  if (!SendAll(session.client, request.data(), request.size())) session.Close();
}

void Relay::State::Upload(Session& session, const std::vector<uint8_t>& packet) {
  {
    std::lock_guard<std::mutex> guard(lock);
    uploaded.append(packet.begin() + kHeaderSize, packet.end());
  }
  // A packet with an empty payload ends the file; until then nothing is sent back.
  if (packet.size() > kHeaderSize) return;
  session.uploading = false;
  // An OK packet of seven payload bytes, numbered one after the client's empty packet.
  const std::vector<uint8_t> ok = {7, 0, 0, static_cast<uint8_t>(packet[3] + 1), 0, 0, 0, 2, 0, 0, 0};
  if (!SendAll(session.client, ok.data(), ok.size())) session.Close();
}

Relay::State::Decision Relay::State::Inspect(Session& session, const std::vector<uint8_t>& packet,
                                             size_t& reply_bytes) {
  // An empty command packet passes as is.
  if (packet.size() <= kHeaderSize) return Decision::kPass;
  const uint8_t command = packet[kHeaderSize];
  const bool execute = command == kComStmtExecute;
  if (command != kComQuery && command != kComStmtPrepare && !execute) return Decision::kPass;
  // An execute carries no text, so the last statement prepared on this session is used instead.
  const std::string text = execute ? session.last_prepared : std::string(packet.begin() + kHeaderSize + 1, packet.end());
  if (command == kComStmtPrepare) session.last_prepared = text;
  std::lock_guard<std::mutex> guard(lock);
  // Executes are not recorded again, since their text was recorded at prepare.
  if (!execute) statements.push_back(text);
  // Prepares never trigger stalls or file requests; their execute does.
  if (command != kComStmtPrepare) StallIfArmed(session, &text);
  if (command != kComStmtPrepare && !ask_text.empty() && text.find(ask_text) != std::string::npos)
    return Decision::kAskForFile;
  if (alter_armed && !execute && text.find(alter_text) != std::string::npos) {
    alter_armed = false;
    session.altering = true;
    session.alter_at = alter_offset;
    session.alter_value = alter_value;
  }
  // Cuts on the n-th matching statement. With occurrence 2, the first match takes the countdown
  // from 2 to 1 and passes, and the second takes it to 0 and cuts, after which no cut waits.
  // kInExecuteReply matches only executes, and the other kinds match only queries and prepares.
  if (cut_countdown == 0 || execute != (cut_when == Cut::kInExecuteReply) ||
      text.find(cut_text) == std::string::npos || --cut_countdown > 0)
    return Decision::kPass;
  reply_bytes = cut_reply_bytes;
  return cut_when == Cut::kBefore ? Decision::kCutBefore : Decision::kCutInAnswer;
}

void Relay::State::StallIfArmed(Session& session, const std::string* text) {
  if (!stall_armed || session.stalled) return;
  // With no text, which means raw traffic, a stall fires only when armed with empty text. With
  // text, it fires when the statement contains stall_text.
  if (text ? text->find(stall_text) == std::string::npos : !stall_text.empty()) return;
  stall_armed = false;
  ++stalls;
  session.stalled = true;
  session.stall_bytes = stall_reply_bytes;
}

void Relay::State::PassGreeting(Session& session, const uint8_t* data, size_t size) {
  std::vector<uint8_t>& greeting = session.greeting;
  greeting.insert(greeting.end(), data, data + size);
  // Waits for the 4-byte header, then for the whole payload it announces, across as many reads as
  // that takes.
  if (greeting.size() < kHeaderSize) return;
  const size_t length = greeting[0] | (greeting[1] << 8) | (greeting[2] << 16);
  if (greeting.size() < kHeaderSize + length) return;
  StripTlsOffer(greeting);
  // Stripping happens once; later server bytes take the normal path.
  session.strip_tls = false;
  if (!SendAll(session.client, greeting.data(), greeting.size())) session.Close();
  greeting.clear();
}

void Relay::State::FromServer(Session& session) {
  uint8_t buffer[65536];
  const ssize_t n = ::recv(session.server, buffer, sizeof buffer, 0);
  if (n <= 0) return session.Close();
  // The greeting comes first, so while strip_tls is set every server byte goes toward the
  // greeting.
  if (session.strip_tls) return PassGreeting(session, buffer, static_cast<size_t>(n));
  // A stall is checked before alteration and cuts. Once stall_bytes reaches zero, the server's
  // bytes are read and dropped while the session stays open.
  if (session.stalled) {
    // What passes the stall goes on; the rest is held back for good.
    const size_t pass = std::min(static_cast<size_t>(n), session.stall_bytes);
    session.stall_bytes -= pass;
    if (pass > 0 && !SendAll(session.client, buffer, pass)) session.Close();
    return;
  }
  // alter_at counts across reads. With alter_at 10 and a first read of 6 bytes it drops to 4, and
  // the next read has its byte 4 replaced.
  if (session.altering && session.alter_at < static_cast<size_t>(n)) {
    buffer[session.alter_at] = session.alter_value;
    session.altering = false;
  } else if (session.altering) {
    session.alter_at -= static_cast<size_t>(n);
  }
  size_t pass = static_cast<size_t>(n);
  // With a cut in the answer armed, only answer_bytes more bytes pass; when they are used up, the
  // cut is counted and both sides close.
  if (session.cut_in_answer) pass = std::min(pass, session.answer_bytes);
  if (pass > 0 && !SendAll(session.client, buffer, pass)) return session.Close();
  if (!session.cut_in_answer) return;
  session.answer_bytes -= pass;
  // If answer_bytes was zero from the start, the first server bytes of the answer close the
  // session without any of them passing.
  if (session.answer_bytes > 0) return;
  CountCut();
  session.Close();
}

}  // namespace dac::testing
