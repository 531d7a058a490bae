/*
 * Tests TcpConnection from the server side. Loopback clients connect to the fixture's TcpListener,
 * and accepted connections run on the fixture's EventLoop. Clients use blocking sockets on threads
 * of the test process, while the main thread drives the loop with RunUntil, usually until the
 * connection's closed callback has run. Seen gathers the request bytes and the counts of readable,
 * peer-closed, error and closed callbacks, and the exception hook counts exceptions that escape.
 * The cases cover queued sends, pull-based and file-backed sources, close-after-drain, half close
 * and resets. They also cover closing, aborting or throwing inside every callback.
 */
#include "platform/network/tcp_connection.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <cerrno>
#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>

#include "platform/files/file.h"
#include "platform/files/files.h"
#include "platform/network/event_loop.h"
#include "platform/network/tcp_listener.h"
#include "platform/network/window_timers.h"
#include "tests/platform/network/loopback_test_util.h"
#include "tests/support/test_folder.h"

namespace plat {
namespace {

using plat::testing::ConnectTo;
using plat::testing::Pattern;
using plat::testing::PatternSource;
using plat::testing::ReadUpTo;
using plat::testing::RunUntil;
using plat::testing::WriteAll;

// A client request; its blank line is the terminator ServeRequests looks for.
constexpr char kRequest[] = "GET / HTTP/1.0\r\n\r\n";
// Comparisons with the received bytes use sizeof kHeader - 1, which drops the terminating null.
constexpr char kHeader[] = "HTTP/1.0 200 OK\r\n\r\n";

// What a server saw of its connections.
struct Seen {
  // Everything Receive returned, concatenated across readable callbacks.
  std::string request;
  int readable = 0;
  int peer_closed = 0;
  int errors = 0;
  // The error code of the most recent error callback.
  std::error_code last_error;
  int closed = 0;
};

class TcpConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Exceptions escaping connection callbacks or sources reach this hook; tests compare
    // exceptions_ with the count they expect.
    loop_.SetExceptionHook([this](std::exception_ptr) { ++exceptions_; });
    // Listen returns a false value on success; port 0 lets the system pick a free port, read back
    // through Port.
    ASSERT_FALSE(listener_.Listen(0));
  }

  // Serves every connection: once a whole request has come, `reply` answers it.
  void ServeRequests(std::function<void(TcpConnection&)> reply) {
    listener_.SetOnAccept([this, reply](const std::shared_ptr<TcpConnection>& connection) {
      connection->SetOnReadable([this, reply](TcpConnection& c, size_t waiting) {
        ++seen_.readable;
        std::string bytes(waiting, '\0');
        // Receive may return fewer bytes than were reported waiting, so the string is cut to what
        // was actually read.
        bytes.resize(c.Receive(bytes.data(), bytes.size()));
        seen_.request += bytes;
        // A request may arrive over several readable callbacks, so bytes are accumulated before
        // searching for the terminator.
        if (seen_.request.find("\r\n\r\n") != std::string::npos) reply(c);
      });
      // The error and closed callbacks are set on every accepted connection, so the seen_ counts
      // cover all of them.
      Record(*connection);
    });
  }

  void Record(TcpConnection& connection) {
    connection.SetOnError([this](TcpConnection&, std::error_code error) {
      ++seen_.errors;
      seen_.last_error = error;
    });
    connection.SetOnClosed([this](TcpConnection&) { ++seen_.closed; });
  }

  uint16_t Port() const { return listener_.Port(); }

  // Sends a request from a client of its own and reads the whole reply, once
  // the server's side of the connection has closed.
  std::string RequestAndReadAll() {
    std::string got;
    // The client blocks on its own thread while the loop runs on this one; both must make progress
    // for the exchange to finish.
    std::jthread client([&] {
      const int fd = ConnectTo(Port());
      WriteAll(fd, kRequest);
      got = ReadUpTo(fd);
      ::close(fd);
    });
    // Waits for the server side to close rather than for the client, because the loop must keep
    // running until everything queued has gone out.
    EXPECT_TRUE(RunUntil(loop_, [&] { return seen_.closed == 1; }));
    client.join();
    return got;
  }

  EventLoop loop_;
  TcpListener listener_{loop_};
  Seen seen_;
  int exceptions_ = 0;
};

TEST_F(TcpConnectionTest, LargeReplyToAClientThatLeavesEndsInTheErrorCallback) {
  std::atomic<bool> source_destroyed = false;
  ServeRequests([&](TcpConnection& c) {
    c.Send(kHeader);
    // 5 MiB, far more than the client reads, so data is still queued when the client leaves.
    c.SendFrom(std::make_unique<PatternSource>(5 << 20, 32585, &source_destroyed));
    // Close lets what is queued go out before the connection closes.
    c.Close();
  });
  std::string got;
  std::jthread client([&] {
    const int fd = ConnectTo(Port());
    WriteAll(fd, kRequest);
    got = ReadUpTo(fd, 10 * 1024);
    ::close(fd);  // with unread bytes: the peer gets a reset
  });
  // The client lives in this process: a SIGPIPE would end the test here.
  ASSERT_TRUE(RunUntil(loop_, [&] { return seen_.closed == 1; }));
  client.join();
  // The client stopped after exactly 10 KiB of header and pattern.
  EXPECT_EQ(got.size(), 10u * 1024);
  EXPECT_EQ(seen_.errors, 1);
  // Depending on timing, the failing write reports either a reset or a broken pipe; either must
  // arrive as exactly one error callback.
  EXPECT_TRUE(seen_.last_error == std::errc::connection_reset || seen_.last_error == std::errc::broken_pipe)
      << seen_.last_error.message();
  // The failure dropped the unread source, which destroyed it.
  EXPECT_TRUE(source_destroyed);
  // The listener no longer holds the failed connection.
  EXPECT_EQ(listener_.ConnectionCount(), 0u);
}

TEST_F(TcpConnectionTest, SourceIsReadOnlyAsTheSocketTakesIt) {
  constexpr size_t kSize = 32 << 20;
  constexpr size_t kBlock = 32585;
  std::atomic<bool> source_destroyed = false;
  int reads = 0;
  ServeRequests([&](TcpConnection& c) {
    c.SendFrom(std::make_unique<PatternSource>(kSize, kBlock, &source_destroyed, &reads));
    c.Close();
  });
  const int fd = ConnectTo(Port());
  WriteAll(fd, kRequest);
  // The client reads nothing yet: the queue stalls once the socket buffers are full.
  ASSERT_TRUE(RunUntil(loop_, [&] { return reads > 0; }));
  // Running 200 ms more while the client reads nothing shows that the source is not pulled while
  // the socket cannot take more.
  RunUntil(loop_, [] { return false; }, 200);
  // The blocks read so far, times the block size, stay below half of the 32 MiB, so the source was
  // not drained into memory.
  EXPECT_LT(static_cast<size_t>(reads) * kBlock, kSize / 2);
  EXPECT_FALSE(source_destroyed);

  std::string got;
  std::jthread client([&] {
    // Once the client reads, the stalled queue resumes and the rest is pulled from the source.
    got = ReadUpTo(fd);
    ::close(fd);
  });
  ASSERT_TRUE(RunUntil(loop_, [&] { return seen_.closed == 1; }));
  client.join();
  EXPECT_EQ(got.size(), kSize);
  // All 32 MiB arrive complete and in source order.
  EXPECT_TRUE(got == Pattern(kSize));
  EXPECT_TRUE(source_destroyed);
  EXPECT_EQ(seen_.errors, 0);
}

TEST_F(TcpConnectionTest, HalfClosedClientGetsTheWholeReply) {
  constexpr size_t kSize = 3 << 20;
  ServeRequests([&](TcpConnection& c) {
    c.Send(kHeader);
    c.SendFrom(std::make_unique<PatternSource>(kSize, 32585, nullptr));
    c.Close();
  });
  std::string got;
  std::jthread client([&] {
    const int fd = ConnectTo(Port());
    WriteAll(fd, kRequest);
    ::shutdown(fd, SHUT_WR);
    got = ReadUpTo(fd);
    ::close(fd);
  });
  ASSERT_TRUE(RunUntil(loop_, [&] { return seen_.closed == 1; }));
  client.join();
  EXPECT_EQ(seen_.errors, 0);
  // No peer-closed callback is set here, yet the end of stream still let the whole queued reply go
  // out without an error.
  ASSERT_EQ(got.size(), sizeof kHeader - 1 + kSize);
  EXPECT_TRUE(got == kHeader + Pattern(kSize));
}

TEST_F(TcpConnectionTest, ReplyCanFollowThePeersEndOfStream) {
  listener_.SetOnAccept([this](const std::shared_ptr<TcpConnection>& connection) {
    // The request is answered only once the peer has finished sending.
    connection->SetOnReadable([this](TcpConnection& c, size_t waiting) {
      std::string bytes(waiting, '\0');
      seen_.request.append(bytes.data(), c.Receive(bytes.data(), bytes.size()));
    });
    connection->SetOnPeerClosed([this](TcpConnection& c) {
      ++seen_.peer_closed;
      // At the peer's end of stream the connection is still open, so a reply can still be queued.
      EXPECT_TRUE(c.IsOpen());
      // Send returns true on an open connection; after Close it returns false.
      EXPECT_TRUE(c.Send("reply to " + seen_.request));
      c.Close();
    });
    Record(*connection);
  });
  std::string got;
  std::jthread client([&] {
    const int fd = ConnectTo(Port());
    WriteAll(fd, kRequest);
    ::shutdown(fd, SHUT_WR);
    got = ReadUpTo(fd);
    ::close(fd);
  });
  ASSERT_TRUE(RunUntil(loop_, [&] { return seen_.closed == 1; }));
  client.join();
  EXPECT_EQ(seen_.peer_closed, 1);
  // The server read the whole request before the peer's end of stream arrived.
  EXPECT_EQ(got, std::string("reply to ") + kRequest);
}

TEST_F(TcpConnectionTest, CloseAfterDrainDeliversEverythingThenCloses) {
  std::string expected;
  for (int i = 0; i < 100; ++i) expected += Pattern(10 * 1024 + i);
  auto marker = std::make_shared<int>(1);
  // watch expires only once the connection, and the marker moved into its user data, is destroyed.
  std::weak_ptr<int> watch = marker;
  listener_.SetOnAccept([&](const std::shared_ptr<TcpConnection>& connection) {
    connection->UserData() = std::move(marker);
    for (int i = 0; i < 100; ++i) connection->Send(Pattern(10 * 1024 + i));
    // Nothing has gone out inside the accept callback: all 100 pieces of 10240+i bytes are still
    // queued.
    EXPECT_EQ(connection->QueuedBytes(), expected.size());
    connection->Close();
    EXPECT_FALSE(connection->IsOpen());
    // After Close the connection is neither open nor closed: it is draining its queue.
    EXPECT_FALSE(connection->IsClosed());
    EXPECT_FALSE(connection->Send("late"));
    char byte;
    // Receive yields nothing while closing; the input the client sends is discarded.
    EXPECT_EQ(connection->Receive(&byte, 1), 0u);
    connection->SetOnReadable([this](TcpConnection&, size_t) { ++seen_.readable; });
    Record(*connection);
  });
  std::string got;
  std::jthread client([&] {
    const int fd = ConnectTo(Port());
    WriteAll(fd, "input that the closing connection discards");
    got = ReadUpTo(fd);
    ::close(fd);
  });
  ASSERT_TRUE(RunUntil(loop_, [&] { return seen_.closed == 1; }));
  client.join();
  EXPECT_TRUE(got == expected);
  // No readable callback ran, even though the client sent bytes.
  EXPECT_EQ(seen_.readable, 0);
  EXPECT_EQ(seen_.errors, 0);
  // The connection and its user data are gone with the last event.
  EXPECT_TRUE(RunUntil(loop_, [&] { return watch.expired(); }));
}

TEST_F(TcpConnectionTest, CloseAfterDrainGivesUpOnAPeerThatNeverEnds) {
  ServeRequests([](TcpConnection& c) {
    c.Send("bye");
    c.Close();
  });
  const int fd = ConnectTo(Port());
  WriteAll(fd, kRequest);
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(RunUntil(loop_, [&] { return seen_.closed == 1; }));
  // The client never closes, so the drain ends only when kCloseTimeoutMs has passed, allowing 100
  // ms of slack.
  EXPECT_GE(std::chrono::steady_clock::now() - start,
            std::chrono::milliseconds(TcpConnection::kCloseTimeoutMs - 100));
  // The queued bytes still went out before the timeout closed the connection.
  EXPECT_EQ(ReadUpTo(fd), "bye");
  ::close(fd);
}

TEST_F(TcpConnectionTest, ReadableReportsWaitingBytesAndWaitsForReceive) {
  std::shared_ptr<TcpConnection> server;
  std::vector<size_t> reported;
  listener_.SetOnAccept([&](const std::shared_ptr<TcpConnection>& connection) {
    server = connection;
    connection->SetOnReadable([&](TcpConnection&, size_t waiting) { reported.push_back(waiting); });
    Record(*connection);
  });
  const int fd = ConnectTo(Port());
  WriteAll(fd, "hello");
  ASSERT_TRUE(RunUntil(loop_, [&] { return !reported.empty(); }));
  // Left unread, the bytes are not reported again and again.
  RunUntil(loop_, [] { return false; }, 50);
  // One report for the five unread bytes and no repeats.
  EXPECT_EQ(reported, (std::vector<size_t>{5}));
  EXPECT_EQ(server->BytesWaiting(), 5u);

  char buffer[8];
  // Taking 2 of the 5 bytes makes the connection report again.
  ASSERT_EQ(server->Receive(buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, 2), "he");
  ASSERT_TRUE(RunUntil(loop_, [&] { return reported.size() == 2; }));
  // The new report counts only the 3 bytes still waiting.
  EXPECT_EQ(reported[1], 3u);
  ASSERT_EQ(server->Receive(buffer, sizeof buffer), 3u);

  // Without a peer-closed callback the end of stream closes the connection.
  ::close(fd);
  ASSERT_TRUE(RunUntil(loop_, [&] { return seen_.closed == 1; }));
  EXPECT_TRUE(server->IsClosed());
  EXPECT_EQ(server->Receive(buffer, sizeof buffer), 0u);
  EXPECT_FALSE(server->Send("x"));
  server->Close();  // harmless once closed
  server->Abort();
  // Neither Close nor Abort after closing runs the closed callback a second time.
  EXPECT_EQ(seen_.closed, 1);
  EXPECT_EQ(seen_.errors, 0);
}

TEST_F(TcpConnectionTest, ResetReachesTheErrorCallback) {
  listener_.SetOnAccept([this](const std::shared_ptr<TcpConnection>& connection) { Record(*connection); });
  const int fd = ConnectTo(Port());
  ASSERT_TRUE(RunUntil(loop_, [&] { return listener_.ConnectionCount() == 1; }));
  // Linger on with a zero timeout makes close send a reset instead of a normal end of stream.
  linger abrupt{1, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
  ::close(fd);
  ASSERT_TRUE(RunUntil(loop_, [&] { return seen_.closed == 1; }));
  EXPECT_EQ(seen_.errors, 1);
  // The reset arrives as exactly one error callback with connection_reset, followed by the closed
  // callback.
  EXPECT_EQ(seen_.last_error, std::errc::connection_reset);
}

// A source that stands in a file (sent with sendfile) or in memory (sent from
// there), with its Read kept for when the file cannot be sent from.
class StretchSource : public RefillSource {
 public:
  // A null file means bytes holds the content; size is the promised length, which may be longer
  // than the file.
  StretchSource(const File* file, std::string bytes, int64_t size)
      : file_(file), bytes_(std::move(bytes)), size_(size) {}
  size_t Read(char* buffer, size_t size) override {
    // The count is capped by what is left of the promised size.
    const size_t count = std::min(size, static_cast<size_t>(size_ - position_));
    // A file read may return fewer bytes than asked for, and 0 past the real end of a short file.
    const int64_t got = file_ ? file_->ReadAt(buffer, static_cast<int64_t>(count), position_) : 0;
    if (!file_) bytes_.copy(buffer, count, static_cast<size_t>(position_));
    // The position advances by what was actually read, so a short file stops advancing at its real
    // end.
    position_ += file_ ? got : static_cast<int64_t>(count);
    return file_ ? static_cast<size_t>(got) : count;
  }
  // The unsent part of the file, for the connection to send straight from the file; empty for a
  // memory source.
  FileStretch Remaining() const override { return file_ ? FileStretch{file_, position_, size_ - position_} : FileStretch{}; }
  std::string_view Resident() const override {
    // The in-memory bytes from the position on; empty for a file source.
    return file_ ? std::string_view() : std::string_view(bytes_).substr(static_cast<size_t>(position_));
  }
  // Moves past bytes that the connection took directly through Remaining or Resident, without
  // calling Read.
  void Skip(size_t count) override { position_ += static_cast<int64_t>(count); }

 private:
  const File* file_;
  std::string bytes_;
  int64_t size_;
  int64_t position_ = 0;
};

TEST_F(TcpConnectionTest, SourcesInAFileOrInMemoryGoOutInOrder) {
  testing::TestFolder folder;
  const std::string path = folder.path() + "/body.bin";
  const std::string body = Pattern(3 << 20);
  WriteFileAtomic(path, body);
  const File file = File::OpenToRead(path);
  // The second pass promises 1000 bytes more than the file holds.
  for (const int64_t promised : {static_cast<int64_t>(body.size()), static_cast<int64_t>(body.size()) + 1000}) {
    // A file shorter than promised (cut after it was opened) ends its part early.
    seen_ = Seen();
    ServeRequests([&](TcpConnection& c) {
      c.Send(kHeader);
      // The empty string leaves the file as the only supplier of bytes.
      c.SendFrom(std::make_unique<StretchSource>(&file, "", promised));
      c.SendFrom(std::make_unique<StretchSource>(nullptr, Pattern(100000), 100000));
      c.Send("end");
      c.Close();
    });
    // Each pass installs a fresh accept callback, and Seen was reset, so RequestAndReadAll waits
    // for this pass's single close.
    const std::string got = RequestAndReadAll();
    // Even when the file stops short, the memory source and "end" follow straight after the file's
    // real bytes.
    EXPECT_TRUE(got == kHeader + body + Pattern(100000) + "end") << got.size();
    EXPECT_EQ(seen_.errors, 0);
  }
}

TEST_F(TcpConnectionTest, FailingSourceAbortsTheConnection) {
  class FailingSource : public RefillSource {
   public:
    // Read throws on the first call.
    size_t Read(char*, size_t) override { throw std::runtime_error("unreadable"); }
  };
  ServeRequests([](TcpConnection& c) {
    c.Send(kHeader);
    c.SendFrom(std::make_unique<FailingSource>());
    c.Close();
  });
  const std::string got = RequestAndReadAll();
  // The source's exception reached the hook once, and the connection was aborted instead of
  // waiting on the source.
  EXPECT_EQ(exceptions_, 1);
  EXPECT_EQ(got, kHeader);  // what was queued ahead of the source went out
}

// Closing, aborting or throwing inside each callback leaves the connection
// sound: the closed callback runs once and nothing is touched after it is gone.
enum class Where { kAccept, kReadable, kPeerClosed, kError, kClosed };
// kCloseListener closes the whole listener from inside one of its connection callbacks.
enum class Action { kAbort, kClose, kThrow, kCloseListener };

struct Case {
  Where where;
  Action action;
};

// Parameterized over every Where and Action pair; Act performs the action only in the callback
// named by the parameter.
class TcpConnectionCallbackTest : public TcpConnectionTest, public ::testing::WithParamInterface<Case> {
 protected:
  void Act(TcpConnection& c, Where now) {
    if (now != GetParam().where) return;
    switch (GetParam().action) {
      case Action::kAbort:
        c.Abort();
        // The second Abort checks that aborting an already aborted connection is harmless.
        c.Abort();
        break;
      case Action::kClose:
        c.Close();
        break;
      case Action::kThrow:
        // Thrown out of the callback; the loop's exception hook counts it.
        throw std::runtime_error("handler failed");
      case Action::kCloseListener:
        listener_.Close();
        break;
    }
  }
};

TEST_P(TcpConnectionCallbackTest, ConnectionStaysSound) {
  const Where where = GetParam().where;
  listener_.SetOnAccept([this](const std::shared_ptr<TcpConnection>& connection) {
    connection->SetOnReadable([this](TcpConnection& c, size_t waiting) {
      ++seen_.readable;
      std::string bytes(waiting, '\0');
      c.Receive(bytes.data(), bytes.size());
      Act(c, Where::kReadable);
    });
    connection->SetOnPeerClosed([this](TcpConnection& c) {
      ++seen_.peer_closed;
      Act(c, Where::kPeerClosed);
      // Whatever Act did, the peer-closed handler aborts afterwards, so every case ends in a
      // close.
      c.Abort();
    });
    connection->SetOnError([this](TcpConnection& c, std::error_code) {
      ++seen_.errors;
      Act(c, Where::kError);
    });
    connection->SetOnClosed([this](TcpConnection& c) {
      ++seen_.closed;
      Act(c, Where::kClosed);
    });
    // 64 KiB is queued before any action, so each action meets unsent data.
    connection->Send(std::string(64 * 1024, 'r'));
    Act(*connection, Where::kAccept);
  });
  const int fd = ConnectTo(Port());
  ASSERT_GE(fd, 0);
  // For the error case the client resets; otherwise it sends a byte and half-closes, which
  // triggers the readable and peer-closed callbacks.
  if (where == Where::kError) {
    linger abrupt{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    ::close(fd);
  } else {
    WriteAll(fd, "x");
    ::shutdown(fd, SHUT_WR);
  }
  ASSERT_TRUE(RunUntil(loop_, [&] { return seen_.closed == 1; }));
  if (where != Where::kError) {
    // The client reads its side to the end before closing.
    ReadUpTo(fd);
    ::close(fd);
  }
  // A short extra run would catch a second closed callback or a late event.
  RunUntil(loop_, [] { return false; }, 30);
  EXPECT_EQ(seen_.closed, 1);
  // Only the throwing action reaches the hook, and only once.
  EXPECT_EQ(exceptions_, GetParam().action == Action::kThrow ? 1 : 0);
  EXPECT_EQ(listener_.ConnectionCount(), 0u);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) {
  // Indexed by enum value, so both arrays must stay in the order of the Where and Action
  // declarations.
  static const char* const kWhere[] = {"Accept", "Readable", "PeerClosed", "Error", "Closed"};
  static const char* const kAction[] = {"Abort", "Close", "Throw", "CloseListener"};
  return std::string(kAction[static_cast<int>(info.param.action)]) + "In" + kWhere[static_cast<int>(info.param.where)];
}

std::vector<Case> AllCases() {
  std::vector<Case> cases;
  for (Where where : {Where::kAccept, Where::kReadable, Where::kPeerClosed, Where::kError, Where::kClosed}) {
    for (Action action : {Action::kAbort, Action::kClose, Action::kThrow, Action::kCloseListener}) {
      cases.push_back({where, action});
    }
  }
  return cases;
}

// 5 places times 4 actions make 20 cases, named like "CloseInReadable".
INSTANTIATE_TEST_SUITE_P(Everywhere, TcpConnectionCallbackTest, ::testing::ValuesIn(AllCases()), CaseName);

}  // namespace
}  // namespace plat
