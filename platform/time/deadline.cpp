/*
 * Deadlines are set and checked on std::chrono::steady_clock, so neither wall-clock changes nor an
 * installed process clock move them.
 */
#include "platform/time/deadline.h"

namespace plat {

Deadline Deadline::After(uint32_t ms) {
  return Deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
}

Deadline Deadline::AfterSeconds(uint32_t seconds) {
  return Deadline(std::chrono::steady_clock::now() + std::chrono::seconds(seconds));
}

bool Deadline::Passed() const { return std::chrono::steady_clock::now() >= when_; }

}  // namespace plat
