/*
 * LcgRandom steps a 64-bit state, and SecureRandom fills four bytes from getrandom. Both hand back
 * the low 31 bits. Process-wide atomic pointers select the active sources and start at static
 * built-ins. SeedProcessRandom seeds the built-in LCG even while another source is installed, so
 * the seed only shows once the LCG is restored.
 */
#include "platform/time/random.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace plat {

uint32_t LcgRandom::Next31() {
  // Unsigned overflow wraps modulo 2^64. From seed 0, the state becomes 1 and the first draw is 0.
  state_ = state_ * 0x015A4E35ull + 1u;
  // The mask clears bit 63, leaving bits 32..62 as the draw.
  return static_cast<uint32_t>(state_ >> 32) & 0x7FFFFFFFu;
}

uint32_t SecureRandom::Next31() {
  uint32_t value = 0;
  unsigned char* out = reinterpret_cast<unsigned char*>(&value);
  size_t got = 0;
  // getrandom may return fewer bytes than asked, so the loop resumes at the next unfilled byte. An
  // interrupted call is retried.
  while (got < sizeof value) {
    const ssize_t n = getrandom(out + got, sizeof value - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("secure random source failed: ") + std::strerror(errno));
    }
    got += static_cast<size_t>(n);
  }
  return value & 0x7FFFFFFFu;
}

int32_t RandomBelow(RandomSource& source, int32_t count) {
  if (count <= 0) return 0;
  // For example, count 1 always gives 0, and count 6 gives a value in 0..5.
  return static_cast<int32_t>(source.Next31() % static_cast<uint32_t>(count));
}

namespace {
LcgRandom g_lcg;
SecureRandom g_secure;
std::atomic<RandomSource*> g_random{&g_lcg};
std::atomic<RandomSource*> g_secure_random{&g_secure};
}  // namespace

RandomSource& ProcessRandom() { return *g_random.load(std::memory_order_acquire); }
RandomSource& ProcessSecureRandom() { return *g_secure_random.load(std::memory_order_acquire); }

void SeedProcessRandom(uint64_t seed) { g_lcg.Seed(seed); }

void SetProcessRandom(RandomSource* source) {
  // A null pointer restores the built-in LCG, which keeps its state from earlier draws.
  g_random.store(source ? source : &g_lcg, std::memory_order_release);
}

void SetProcessSecureRandom(RandomSource* source) {
  g_secure_random.store(source ? source : &g_secure, std::memory_order_release);
}

}  // namespace plat
