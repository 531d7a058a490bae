/*
 * A mutex guards the flag and a condition variable wakes the waiters.
 */
#include "platform/process/manual_reset_event.h"

namespace plat {

void ManualResetEvent::Set() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    set_ = true;
  }
  // Notifies after the lock is released, so woken waiters do not block on it.
  changed_.notify_all();
}

void ManualResetEvent::Reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  set_ = false;
}

bool ManualResetEvent::IsSet() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return set_;
}

bool ManualResetEvent::WaitUntil(const Deadline& deadline) {
  std::unique_lock<std::mutex> lock(mutex_);
  // The predicate checks set_ after every wakeup and gives its last value once the deadline
  // passes.
  return changed_.wait_until(lock, deadline.When(), [this] { return set_; });
}

}  // namespace plat
