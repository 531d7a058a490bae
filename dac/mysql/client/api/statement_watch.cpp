/*
 * Runs each call in the caller's thread while one background thread, started by the first Run,
 * watches the deadlines of all registered calls and runs a late call's action on its own thread.
 * Run puts a Watched record from its own stack into watched_ under lock_, and wakes the thread
 * through nearer_ only for a deadline nearer than wake_at_. Leave waits on ran_ until no action
 * runs for that record and then removes it, so the thread never touches a record after its Run has
 * returned. The destructor sets ending_, wakes the thread and joins it.
 */
#include "dac/mysql/client/api/statement_watch.h"

#include <algorithm>

namespace dac {

struct TStatementWatch::Watched {
  plat::Deadline deadline;
  const std::function<void()>* past;
  enum class State { kWaiting, kRunning, kRan } state = State::kWaiting;
};

TStatementWatch::~TStatementWatch() {
  {
    const std::lock_guard<std::mutex> guard(lock_);
    ending_ = true;
  }
  nearer_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool TStatementWatch::Run(uint32_t seconds, const std::function<void()>& past, const std::function<void()>& call) {
  // The record lives on this stack frame, so both the normal and the throwing path must pass
  // through Leave before returning.
  Watched watched{plat::Deadline::AfterSeconds(seconds), &past};
  {
    const std::lock_guard<std::mutex> guard(lock_);
    watched_.push_back(&watched);
    if (!thread_.joinable()) thread_ = std::thread([this] { Loop(); });
    // For example, with the thread asleep until a deadline 10 s away, a new 3 s deadline wakes it;
    // a 20 s one does not.
    if (watched.deadline.When() < wake_at_) nearer_.notify_one();
  }
  try {
    call();
  } catch (...) {
    Leave(watched);
    throw;
  }
  return Leave(watched);
}

bool TStatementWatch::Leave(Watched& watched) {
  std::unique_lock<std::mutex> guard(lock_);
  // kWaiting and kRan return at once; only an action still running holds the caller here.
  ran_.wait(guard, [&] { return watched.state != Watched::State::kRunning; });
  watched_.erase(std::find(watched_.begin(), watched_.end(), &watched));
  return watched.state == Watched::State::kRan;
}

void TStatementWatch::Loop() {
  std::unique_lock<std::mutex> guard(lock_);
  while (!ending_) {
    Watched* due = nullptr;
    TimePoint next = TimePoint::max();
    for (Watched* watched : watched_) {
      if (watched->state != Watched::State::kWaiting) continue;
      // Of several passed deadlines the last found runs first; the loop then repeats without
      // sleeping and finds the others.
      if (watched->deadline.Passed()) due = watched;
      next = std::min(next, watched->deadline.When());
    }
    if (!due) {
      // Calls that start meanwhile with a later deadline need not wake it.
      wake_at_ = next;
      if (next == TimePoint::max()) {
        nearer_.wait(guard);
      } else {
        nearer_.wait_until(guard, next);
      }
      continue;
    }
    // The caller waits for the action's end before it goes on.
    due->state = Watched::State::kRunning;
    // Unlocked so that other calls can register and leave meanwhile; due stays in watched_ because
    // its Leave waits while it is kRunning.
    guard.unlock();
    try {
      (*due->past)();
    } catch (...) {
      // Nothing may leave the thread: the call then runs to its end.
    }
    guard.lock();
    due->state = Watched::State::kRan;
    ran_.notify_all();
  }
}

}  // namespace dac
