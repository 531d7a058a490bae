/*
 * Tests for EventLoop. Tasks posted from any thread run on the thread that called Run, in the
 * order they were posted. Quit ends the current Run, or the next one if no Run is active, and it
 * works from another thread too. Only one loop may exist per thread, and Run refuses both nesting
 * and a foreign thread. Exceptions from tasks go to a hook while the loop carries on, and a
 * throwing hook is contained. Signals reach a handler on the loop thread, and clearing the handler
 * restores the default action.
 */
#include "platform/network/event_loop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <stdexcept>
#include <thread>
#include <vector>

#include "tests/support/eventually.h"

namespace plat {
namespace {

using plat::testing::Eventually;

TEST(EventLoopTest, PostFromAnotherThreadWakesTheLoop) {
  EventLoop loop;
  std::thread::id ran_on;
  // Another thread's task comes once the loop has run one of its own, and
  // idles or is about to.
  std::atomic<bool> running = false;
  loop.Post([&] { running = true; });
  std::thread poster([&] {
    EXPECT_TRUE(Eventually([&] { return running.load(); }));
    loop.Post([&] {
      ran_on = std::this_thread::get_id();
      loop.Quit();
    });
  });
  loop.Run();
  poster.join();
  // The task posted from the poster thread still ran on the thread that called Run, not on the
  // poster.
  EXPECT_EQ(ran_on, std::this_thread::get_id());
}

TEST(EventLoopTest, TasksRunInOrderAndQuitBeforeRunEndsTheNextRun) {
  EventLoop loop;
  loop.Quit();
  std::vector<int> order;
  loop.Post([&] { order.push_back(1); });
  loop.Run();  // returns at once
  // The Quit made before Run was used up by this Run, which returned without running task 1; the
  // task stays queued.
  EXPECT_TRUE(order.empty());
  loop.Post([&] { order.push_back(2); });
  loop.Post([&] { loop.Quit(); });
  loop.Run();
  // Queued tasks survive an early-ended Run and keep their post order, and the first Quit did not
  // carry over into this Run.
  EXPECT_EQ(order, (std::vector<int>{1, 2}));
}

TEST(EventLoopTest, QuitFromAnotherThreadStopsAnIdleLoop) {
  EventLoop loop;
  std::atomic<bool> running = false;
  loop.Post([&] { running = true; });
  std::thread quitter([&] {
    EXPECT_TRUE(Eventually([&] { return running.load(); }));
    // Quit from another thread must wake the loop out of its idle wait; otherwise Run would never
    // return and the join would hang.
    loop.Quit();
  });
  loop.Run();
  quitter.join();
}

TEST(EventLoopTest, OneLoopPerThreadAndNoNestedRun) {
  EventLoop loop;
  // Constructing the loop makes it the calling thread's Current loop.
  EXPECT_EQ(EventLoop::Current(), &loop);
  EXPECT_THROW(EventLoop second, std::logic_error);

  bool nested_refused = false;
  loop.Post([&] {
    try {
      // Run from inside a running task throws logic_error instead of nesting, and the outer Run
      // continues.
      loop.Run();
    } catch (const std::logic_error&) {
      nested_refused = true;
    }
    loop.Quit();
  });
  loop.Run();
  EXPECT_TRUE(nested_refused);

  std::thread other([&] {
    EXPECT_EQ(EventLoop::Current(), nullptr);
    // No loop was made on this thread, so Current is null here, and Run on a loop owned by another
    // thread throws.
    EXPECT_THROW(loop.Run(), std::logic_error);
  });
  other.join();
}

TEST(EventLoopTest, ThrowingTaskReachesTheHookAndTheLoopGoesOn) {
  EventLoop loop;
  std::vector<std::string> caught;
  loop.SetExceptionHook([&](std::exception_ptr error) {
    try {
      // The hook receives an exception_ptr and rethrows it to inspect it; a non-standard exception
      // such as the int 7 arrives too.
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      caught.push_back(e.what());
    } catch (int) {
      caught.push_back("int");
    }
  });
  bool after = false;
  loop.Post([] { throw std::runtime_error("boom"); });
  loop.Post([] { throw 7; });
  loop.Post([&] {
    after = true;
    loop.Quit();
  });
  loop.Run();
  // Both throwing tasks reached the hook in post order, and the task after them still ran.
  EXPECT_EQ(caught, (std::vector<std::string>{"boom", "int"}));
  EXPECT_TRUE(after);
}

TEST(EventLoopTest, ThrowingHookIsContained) {
  EventLoop loop;
  // The hook itself throws; the loop must contain that exception as well.
  loop.SetExceptionHook([](std::exception_ptr) { throw std::runtime_error("hook failed"); });
  bool after = false;
  loop.Post([] { throw std::runtime_error("boom"); });
  loop.Post([&] {
    after = true;
    loop.Quit();
  });
  loop.Run();
  EXPECT_TRUE(after);
}

TEST(EventLoopTest, TerminationSignalsRunOnTheLoopThread) {
  EventLoop loop;
  std::vector<int> received;
  std::vector<std::thread::id> threads;
  std::atomic<size_t> handled = 0;
  loop.SetSignalHandler([&](int signal_number) {
    received.push_back(signal_number);
    threads.push_back(std::this_thread::get_id());
    ++handled;
    // received and threads are touched only on the loop thread, while handled is read by the
    // sender, which is why only handled is atomic.
    if (received.size() == 3) loop.Quit();
  });
  // Sent from another thread, so the loop thread learns of them only through
  // the loop; each once the one before was handled, since signals pending
  // together need not come in the order they were sent.
  std::thread sender([&] {
    size_t sent = 0;
    for (int signal_number : {SIGTERM, SIGHUP, SIGINT}) {
      ::kill(::getpid(), signal_number);
      ++sent;
      EXPECT_TRUE(Eventually([&] { return handled >= sent; }));
    }
  });
  loop.Run();
  sender.join();
  EXPECT_EQ(received, (std::vector<int>{SIGTERM, SIGHUP, SIGINT}));
  // Every call to the handler ran on the thread that called Run.
  for (const auto& id : threads) EXPECT_EQ(id, std::this_thread::get_id());

  // Given back: the default action is in place again.
  loop.SetSignalHandler(nullptr);
  struct sigaction action {};
  ::sigaction(SIGTERM, nullptr, &action);
  // With the handler cleared, the disposition of SIGTERM is SIG_DFL again.
  EXPECT_EQ(action.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace plat
