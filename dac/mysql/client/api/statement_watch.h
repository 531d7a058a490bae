// The watch over the statements of one API object that run in the caller's
// thread with nothing to wait on: a call that outlasts its time has an
// action (the end of the statement) run for it meanwhile. One thread serves
// every call; it starts at the first and is woken only when a call's
// deadline comes before the one it sleeps until, not once a call.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/time/deadline.h"

namespace dac {

class TStatementWatch {
 public:
  TStatementWatch() = default;
  // Ends the thread; no call may be running.
  ~TStatementWatch();
  TStatementWatch(const TStatementWatch&) = delete;
  TStatementWatch& operator=(const TStatementWatch&) = delete;

  // Runs call; should it outlast the seconds, runs `past` on the watch's
  // thread meanwhile (past must not throw). True when past ran: it has,
  // whole, when this returns.
  bool Run(uint32_t seconds, const std::function<void()>& past, const std::function<void()>& call);

 private:
  using TimePoint = plat::Deadline::TimePoint;
  struct Watched;
  void Loop();
  // The watched call is no longer watched: its action, if it began, has ended.
  bool Leave(Watched& watched);

  std::mutex lock_;
  std::condition_variable nearer_;  // to the thread: a nearer deadline, or the end
  std::condition_variable ran_;     // to the callers: an action ended
  std::vector<Watched*> watched_;
  TimePoint wake_at_ = TimePoint::max();
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace dac
