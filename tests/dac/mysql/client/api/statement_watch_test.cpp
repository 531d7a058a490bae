// The watch that ends the embedded server's statements past their time:
// calls on many threads at once, each past its time (none here: the call
// waits for its action), each given its own action once, while one that
// ends in time, or fails, is given none.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "dac/mysql/client/api/statement_watch.h"

namespace dac {
namespace {

TEST(StatementWatchTest, EachCallPastItsTimeGetsItsOwnActionOnceAndOthersNone) {
  TStatementWatch watch;
  constexpr int kThreads = 8;
  constexpr int kCalls = 20;
  std::atomic<int> actions = 0;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int n = 0; n < kCalls; ++n) {
        std::atomic<bool> ended = false;
        const auto past = [&] {
          ++actions;
          ended = true;
          ended.notify_one();
        };
        EXPECT_TRUE(watch.Run(0, past, [&] { ended.wait(false); }));
        EXPECT_FALSE(watch.Run(3600, [] { ADD_FAILURE() << "an action for a call in time"; }, [] {}));
        EXPECT_THROW(watch.Run(3600, [] {}, [] { throw std::runtime_error("failed"); }),
                     std::runtime_error);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(actions, kThreads * kCalls);
}

}  // namespace
}  // namespace dac
