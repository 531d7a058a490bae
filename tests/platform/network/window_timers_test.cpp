/*
 * Tests WindowTimers, which runs periodic handlers by numeric id on an EventLoop. It covers Kill
 * and IsSet, and killing, replacing or destroying timers from inside a running handler. It also
 * checks that missed periods merge into one tick, that exceptions go to the loop's exception hook,
 * and that short periods are raised. RunUntil pumps the loop until its predicate holds; given one
 * that never holds and a third argument, it just pumps the loop for that span.
 */
#include "platform/network/window_timers.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/network/event_loop.h"
#include "tests/platform/network/loopback_test_util.h"

namespace plat {
namespace {

using plat::testing::RunUntil;
using Clock = std::chrono::steady_clock;

TEST(WindowTimersTest, TicksPeriodicallyUntilKilled) {
  EventLoop loop;
  WindowTimers timers(loop);
  int ticks = 0;
  // The handler captures ticks by reference, so ticks must outlive the timer; here both live to
  // the end of the test.
  timers.Set(7, 10, [&] { ++ticks; });
  EXPECT_TRUE(timers.IsSet(7));
  EXPECT_TRUE(RunUntil(loop, [&] { return ticks >= 3; }));
  // Kill reports true only while the id is set; the second call finds nothing to kill.
  EXPECT_TRUE(timers.Kill(7));
  EXPECT_FALSE(timers.Kill(7));
  EXPECT_FALSE(timers.IsSet(7));
  const int at_kill = ticks;
  // Pumping on after the kill gives any stray tick the chance to arrive before the count is
  // compared.
  RunUntil(loop, [] { return false; }, 50);
  EXPECT_EQ(ticks, at_kill);
}

TEST(WindowTimersTest, KilledInsideItsOwnTickNeverFiresAgain) {
  EventLoop loop;
  WindowTimers timers(loop);
  int ticks = 0;
  timers.Set(1, 10, [&] {
    ++ticks;
    timers.Kill(1);
  });
  EXPECT_TRUE(RunUntil(loop, [&] { return ticks > 0; }));
  // Enough time for several more 10 ms periods, so a surviving timer would raise the count.
  RunUntil(loop, [] { return false; }, 80);
  EXPECT_EQ(ticks, 1);
  EXPECT_FALSE(timers.IsSet(1));
}

TEST(WindowTimersTest, RestartedInsideItsOwnTickUsesTheNewHandler) {
  EventLoop loop;
  WindowTimers timers(loop);
  int old_ticks = 0;
  int new_ticks = 0;
  // The old handler owns state that dies when it is replaced.
  auto owned = std::make_shared<int>(0);
  // owned is captured by value, so the closure keeps it alive. Replacing the handler at the next
  // line must not destroy this closure while it still runs, or the second increment would touch
  // freed state.
  timers.Set(1, 10, [&, owned] {
    ++old_ticks;
    ++*owned;
    // Set with an id already in use replaces the handler; old_ticks staying at 1 shows the new one
    // takes every later tick.
    timers.Set(1, 10, [&] { ++new_ticks; });
    ++*owned;  // still alive while the handler runs
  });
  EXPECT_TRUE(RunUntil(loop, [&] { return new_ticks >= 3; }));
  EXPECT_EQ(old_ticks, 1);
  EXPECT_EQ(*owned, 2);
}

TEST(WindowTimersTest, SetDestroyedInsideATickIsSafe) {
  EventLoop loop;
  auto timers = std::make_unique<WindowTimers>(loop);
  int ticks = 0;
  timers->Set(1, 10, [&] {
    ++ticks;
    // Timer 1 was set first with the same period and is expected to tick first. Destroying the
    // whole set there must cancel timer 2, so ticks stays 1.
    timers.reset();
  });
  timers->Set(2, 10, [&] { ++ticks; });
  EXPECT_TRUE(RunUntil(loop, [&] { return ticks > 0; }));
  RunUntil(loop, [] { return false; }, 60);
  EXPECT_EQ(ticks, 1);
}

TEST(WindowTimersTest, LateTicksMergeIntoOne) {
  EventLoop loop;
  WindowTimers timers(loop);
  std::vector<Clock::time_point> ticks;
  timers.Set(1, 20, [&] { ticks.push_back(Clock::now()); });
  // Keep the loop busy for many periods.
  loop.Post([] { std::this_thread::sleep_for(std::chrono::milliseconds(150)); });
  EXPECT_TRUE(RunUntil(loop, [&] { return ticks.size() >= 2; }));
  ASSERT_GE(ticks.size(), 2u);
  // One tick for all the missed periods, then the next a period later, not a burst.
  EXPECT_GE(ticks[1] - ticks[0], std::chrono::milliseconds(15));
}

TEST(WindowTimersTest, ThrowingTickReachesTheHookAndKeepsRunning) {
  EventLoop loop;
  int caught = 0;
  loop.SetExceptionHook([&](std::exception_ptr) { ++caught; });
  WindowTimers timers(loop);
  int ticks = 0;
  timers.Set(1, 10, [&] {
    ++ticks;
    throw std::runtime_error("tick failed");
  });
  EXPECT_TRUE(RunUntil(loop, [&] { return ticks >= 3; }));
  // Each throw reaches the hook exactly once, and the timer stays set after every throw.
  EXPECT_EQ(caught, ticks);
}

TEST(WindowTimersTest, TimersAreIndependentAndShortPeriodsAreRaised) {
  EventLoop loop;
  WindowTimers timers(loop);
  int fast = 0;
  int slow = 0;
  const auto start = Clock::now();
  timers.Set(1, 0, [&] { ++fast; });  // raised to the minimum
  timers.Set(2, 40, [&] { ++slow; });
  EXPECT_TRUE(RunUntil(loop, [&] { return slow >= 1 && fast >= 2; }));
  const auto elapsed = Clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(40));
  // 10 ms periods, not a busy loop: however late the loop ran, never more
  // ticks than periods went by.
  EXPECT_LE(fast, elapsed / std::chrono::milliseconds(WindowTimers::kMinimumIntervalMs));
}

}  // namespace
}  // namespace plat
