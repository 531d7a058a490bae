// A thread of a test: what its body throws becomes a failure of the test in
// words instead of the end of the whole run, and the thread is joined when
// it goes.
#pragma once

#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <thread>
#include <utility>

namespace plat::testing {

class TestThread {
 public:
  explicit TestThread(std::function<void()> body) : thread_([body = std::move(body)] { RunCaught(body); }) {}
  ~TestThread() { Join(); }
  TestThread(TestThread&&) noexcept = default;
  TestThread& operator=(TestThread&&) = delete;
  TestThread(const TestThread&) = delete;
  TestThread& operator=(const TestThread&) = delete;

  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  // The body, anything it throws reported as a failure.
  static void RunCaught(const std::function<void()>& body) {
    try {
      body();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "a thread of the test ended by an exception: " << e.what();
    } catch (...) {
      ADD_FAILURE() << "a thread of the test ended by an exception of no known type";
    }
  }

 private:
  std::thread thread_;
};

}  // namespace plat::testing
