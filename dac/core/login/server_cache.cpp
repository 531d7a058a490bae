/*
 * Stores hosts per keyword in a lazily created map of ASCII case-insensitive sets, and every
 * access holds lock_.
 */
#include "dac/core/login/server_cache.h"

#include "platform/text/ascii.h"

namespace dac {

bool TServerCache::NoCaseLess::operator()(const std::string& a, const std::string& b) const {
  return plat::CompareText(a, b) < 0;
}

void TServerCache::Add(const std::string& keyword, const std::string& host) {
  plat::CriticalSectionGuard guard(lock_);
  // The first Add after construction or Clear creates the map, turning Lookup's nullopt into
  // lists.
  if (!hosts_) hosts_.emplace();
  (*hosts_)[keyword].insert(host);
}

std::optional<std::vector<std::string>> TServerCache::Lookup(const std::string& keyword) const {
  plat::CriticalSectionGuard guard(lock_);
  if (!hosts_) return std::nullopt;
  const auto found = hosts_->find(keyword);
  // Once the cache exists, an unknown keyword yields an empty list rather than nullopt.
  if (found == hosts_->end()) return std::vector<std::string>();
  return std::vector<std::string>(found->second.begin(), found->second.end());
}

void TServerCache::Clear() {
  plat::CriticalSectionGuard guard(lock_);
  hosts_.reset();
}

}  // namespace dac
