#include "platform/network/tcp_listener.h"

#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/network/event_loop.h"
#include "tests/platform/network/loopback_test_util.h"

namespace plat {
namespace {

using plat::testing::ConnectTo;
using plat::testing::RunUntil;

// A range of ports just above `port`, kept within the valid ports.
uint16_t RangeEnd(uint16_t port) { return static_cast<uint16_t>(std::min<int>(port + 30, 65535)); }

TEST(TcpListenerTest, ListensOnLoopbackOnly) {
  EventLoop loop;
  TcpListener listener(loop);
  ASSERT_FALSE(listener.Listen(0));
  const uint16_t port = listener.Port();
  // Port reports the port the system assigned for Listen(0).
  ASSERT_NE(port, 0);
  EXPECT_TRUE(listener.IsListening());

  // 127.0.0.2 is another loopback address: a socket bound to every interface
  // would answer there too.
  EXPECT_EQ(ConnectTo(port, "127.0.0.2"), -1);
  // The same port answers on 127.0.0.1.
  const int client = ConnectTo(port, "127.0.0.1");
  EXPECT_GE(client, 0);
  ::close(client);
}

TEST(TcpListenerTest, PortScanSkipsTakenAndListedPorts) {
  EventLoop loop;
  TcpListener taken(loop);
  ASSERT_FALSE(taken.Listen(0));
  const uint16_t first = taken.Port();

  // A second listener cannot share a port, SO_REUSEADDR notwithstanding.
  TcpListener second(loop);
  // Listen on a taken port returns a true value and leaves the listener not listening.
  EXPECT_TRUE(second.Listen(first));
  EXPECT_FALSE(second.IsListening());

  // Scans from first up to RangeEnd and returns the port it bound, or 0 when none was free.
  const uint16_t found = second.ListenOnFirstFree(first, RangeEnd(first));
  ASSERT_NE(found, 0);
  EXPECT_NE(found, first);
  // Close frees found again, so third avoids it only because of the skip list.
  second.Close();

  TcpListener third(loop);
  const uint16_t skip[] = {found};
  const uint16_t other = third.ListenOnFirstFree(first, RangeEnd(first), skip);
  ASSERT_NE(other, 0);
  EXPECT_NE(other, first);
  EXPECT_NE(other, found);

  TcpListener fourth(loop);
  // A range holding only the taken port yields 0, and Port stays 0.
  EXPECT_EQ(fourth.ListenOnFirstFree(first, first), 0);
  EXPECT_EQ(fourth.Port(), 0);
}

TEST(TcpListenerTest, ListenAgainAfterCloseReusesThePort) {
  EventLoop loop;
  TcpListener listener(loop);
  ASSERT_FALSE(listener.Listen(0));
  const uint16_t port = listener.Port();
  // Listen on the port it already holds returns success without rebinding.
  EXPECT_FALSE(listener.Listen(port));  // already listening there: no change
  listener.Close();
  EXPECT_FALSE(listener.IsListening());
  // After Close nothing accepts on the port.
  EXPECT_EQ(ConnectTo(port), -1);
  // The same port can be bound again at once.
  ASSERT_FALSE(listener.Listen(port));
  EXPECT_EQ(listener.Port(), port);
}

TEST(TcpListenerTest, CloseEndsEveryConnectionAndRunsTheirClosedCallbacks) {
  EventLoop loop;
  TcpListener listener(loop);
  ASSERT_FALSE(listener.Listen(0));
  int accepted = 0;
  int closed = 0;
  listener.SetOnAccept([&](const std::shared_ptr<TcpConnection>& connection) {
    ++accepted;
    connection->SetOnClosed([&](TcpConnection&) { ++closed; });
  });
  const int a = ConnectTo(listener.Port());
  const int b = ConnectTo(listener.Port());
  ASSERT_TRUE(RunUntil(loop, [&] { return accepted == 2; }));
  EXPECT_EQ(listener.ConnectionCount(), 2u);

  listener.Close();
  // Close ran both closed callbacks before it returned.
  EXPECT_EQ(closed, 2);
  EXPECT_EQ(listener.ConnectionCount(), 0u);
  EXPECT_EQ(plat::testing::ReadUpTo(a), "");  // the peers see the end
  EXPECT_EQ(plat::testing::ReadUpTo(b), "");
  RunUntil(loop, [] { return false; }, 30);
  EXPECT_EQ(closed, 2);  // once each
  ::close(a);
  ::close(b);
}

TEST(TcpListenerTest, ListenerDestroyedInsideAConnectionCallback) {
  EventLoop loop;
  auto listener = std::make_unique<TcpListener>(loop);
  ASSERT_FALSE(listener->Listen(0));
  int closed = 0;
  listener->SetOnAccept([&](const std::shared_ptr<TcpConnection>& connection) {
    // Closes and then destroys the listener from inside a callback of one of its connections; the
    // closed callback must still run once afterwards.
    connection->SetOnReadable([&](TcpConnection&, size_t) { listener->Close(); listener.reset(); });
    connection->SetOnClosed([&](TcpConnection&) { ++closed; });
  });
  const int client = ConnectTo(listener->Port());
  plat::testing::WriteAll(client, "x");
  // listener becomes null only inside the readable callback, so this waits for that callback.
  ASSERT_TRUE(RunUntil(loop, [&] { return listener == nullptr; }));
  EXPECT_EQ(closed, 1);
  ::close(client);
}

TEST(TcpListenerTest, WithoutAcceptCallbackConnectionsAreClosed) {
  EventLoop loop;
  TcpListener listener(loop);
  ASSERT_FALSE(listener.Listen(0));
  const int client = ConnectTo(listener.Port());
  // The reader's text is read only once it has joined; the flag tells the
  // loop that the read has ended.
  std::string got;
  std::atomic<bool> read = false;
  std::thread reader([&] {
    got = plat::testing::ReadUpTo(client);
    read = true;
  });
  // With no accept callback, the listener closes the connection, and the client reads an empty end
  // of stream.
  EXPECT_TRUE(RunUntil(loop, [&] { return listener.ConnectionCount() == 0 && read; }));
  reader.join();
  EXPECT_EQ(got, "");
  ::close(client);
}

// The highest descriptor now open.
int HighestOpenFd() {
  // Starting at 2 counts the standard streams; the entries "." and ".." parse as 0 and do not
  // raise the maximum.
  int highest = 2;
  DIR* dir = ::opendir("/proc/self/fd");
  while (dirent* entry = ::readdir(dir)) highest = std::max(highest, std::atoi(entry->d_name));
  ::closedir(dir);
  return highest;
}

std::chrono::microseconds ThreadCpuTime() {
  rusage usage{};
  ::getrusage(RUSAGE_THREAD, &usage);
  // The user and system CPU time used by the calling thread only, added together.
  return std::chrono::seconds(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         std::chrono::microseconds(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

TEST(TcpListenerTest, AcceptWithoutFreeDescriptorsWaitsAndRecovers) {
#ifdef __SANITIZE_ADDRESS__
  // The sanitizer runtime opens pipes of its own to check memory; with no
  // descriptor left it reports false errors.
  GTEST_SKIP() << "needs a build without sanitizers";
#endif
  EventLoop loop;
  TcpListener listener(loop);
  ASSERT_FALSE(listener.Listen(0));
  int accepted = 0;
  listener.SetOnAccept([&](const std::shared_ptr<TcpConnection>&) { ++accepted; });

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  // The client connects before the limit is lowered, so its connection waits in the listen
  // backlog.
  const int client = ConnectTo(listener.Port());
  ASSERT_GE(client, 0);
  // No descriptor left: every accept fails with EMFILE.
  rlimit tight = saved;
  // The limit sits just above the highest open descriptor, so only gaps below it remain free.
  tight.rlim_cur = static_cast<rlim_t>(HighestOpenFd() + 1);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  std::vector<int> fillers;
  // Opens /dev/null until open fails, filling every free descriptor below the limit.
  for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) fillers.push_back(fd);

  const auto cpu_before = ThreadCpuTime();
  const auto wall_before = std::chrono::steady_clock::now();
  // Runs for 1.5 times kAcceptRetryMs, so at least one retry interval passes.
  RunUntil(loop, [] { return false; }, 3 * TcpListener::kAcceptRetryMs / 2);
  const auto wall = std::chrono::steady_clock::now() - wall_before;
  const auto cpu = ThreadCpuTime() - cpu_before;
  EXPECT_EQ(accepted, 0);
  // With accept failing every time, the loop must wait between retries; its CPU time then stays
  // under half the wall time.
  EXPECT_LT(cpu, wall / 2) << "the listener spins on a failing accept";
  for (int fd : fillers) ::close(fd);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &saved), 0);

  // Once the descriptors are freed, a later retry accepts the waiting connection.
  EXPECT_TRUE(RunUntil(loop, [&] { return accepted == 1; }));
  ::close(client);
}

}  // namespace
}  // namespace plat
