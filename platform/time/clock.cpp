/*
 * SystemClock reads CLOCK_REALTIME for wall time and UTC seconds, and CLOCK_MONOTONIC for the tick
 * counts. ManualClock's Sleep only moves its atomic ticks forward. A process-wide atomic pointer
 * selects the active clock and starts at a static SystemClock; ProcessClock, SetProcessClock and
 * Sleep all go through it.
 */
#include "platform/time/clock.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace plat {

LocalTime SystemClock::Now() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  tm parts{};
  localtime_r(&ts.tv_sec, &parts);
  LocalTime t;
  t.year = parts.tm_year + 1900;
  t.month = parts.tm_mon + 1;
  t.day = parts.tm_mday;
  t.hour = parts.tm_hour;
  t.minute = parts.tm_min;
  t.second = parts.tm_sec;
  // Nanoseconds divided by 10^7 truncate to hundredths, for example 987654321 ns becomes 98.
  t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  t.day_of_week = parts.tm_wday;
  return t;
}

int64_t SystemClock::UtcSeconds() const {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return ts.tv_sec;
}

// The cast keeps the low 32 bits of the 64-bit milliseconds, which is what makes the count wrap.
uint32_t SystemClock::TickCount() const { return static_cast<uint32_t>(TickCount64()); }

uint64_t SystemClock::TickCount64() const {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // For example 5 s and 250000000 ns give 5000 + 250 = 5250 ms.
  return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

void SystemClock::Sleep(uint32_t ms) const { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

void ManualClock::Sleep(uint32_t ms) const {
  // The two atomics are bumped separately, so a reader between the two steps can see them differ
  // by ms.
  ticks_ += ms;
  ticks64_ += ms;
  std::this_thread::yield();
}

namespace {
const SystemClock kSystemClock;
std::atomic<const Clock*> g_clock{&kSystemClock};
}  // namespace

const Clock& ProcessClock() { return *g_clock.load(std::memory_order_acquire); }

void SetProcessClock(const Clock* clock) {
  // A null pointer installs the built-in SystemClock again.
  g_clock.store(clock ? clock : &kSystemClock, std::memory_order_release);
}

void Sleep(uint32_t ms) { ProcessClock().Sleep(ms); }

}  // namespace plat
