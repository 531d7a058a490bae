/*
 * Runs the keyword lookup in the background. TDKServicesThread::Start detaches a thread that owns
 * the lookup, starts one TDKServiceNamesThread per host and joins them all, then signals the
 * shared TLookupDone. Each host thread enumerates its host's services and adds the host to the
 * shared cache when any keyword line matches. The caller keeps only TLookupDone, so it can stop
 * waiting while the threads run on.
 */
#include "dac/core/login/service_threads.h"

#include <chrono>

#include "dac/core/login/net_manager.h"
#include "dac/core/login/server_cache.h"
#include "platform/text/ascii.h"

namespace dac {

namespace {

// A line of the keyword occurs in a lower-cased name of a service. Empty
// lines match nothing.
bool AnyServiceMatches(const TDKServicesInfo& services, const std::string& keyword) {
  TStringList lines;
  // Each keyword line is matched separately; "sql" and "ora" on two lines match any service whose
  // name or display name contains either.
  lines.SetText(keyword);
  for (const TDKServiceInfo& service : services) {
    const std::string name = plat::AsciiLowerCase(service.ServiceName);
    const std::string display = plat::AsciiLowerCase(service.DisplayName);
    for (int i = 0; i < lines.Count(); ++i) {
      const std::string& line = lines.Strings(i);
      if (!line.empty() && (name.find(line) != std::string::npos || display.find(line) != std::string::npos))
        return true;
    }
  }
  return false;
}

}  // namespace

void TLookupDone::Signal() {
  std::lock_guard<std::mutex> guard(lock_);
  done_ = true;
  changed_.notify_all();
}

bool TLookupDone::WaitFor(uint64_t milliseconds) {
  std::unique_lock<std::mutex> guard(lock_);
  // The predicate sees a Signal sent before the wait began; the result is true only when done
  // before the timeout.
  return changed_.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return done_; });
}

TDKServiceNamesThread::TDKServiceNamesThread(std::string host, TLookupRequest request)
    : host_(std::move(host)), request_(std::move(request)) {}

// Joining here keeps the object alive while the thread's Execute still uses it.
TDKServiceNamesThread::~TDKServiceNamesThread() { WaitFor(); }

void TDKServiceNamesThread::Start() {
  thread_ = std::thread([this] { Execute(); });
}

void TDKServiceNamesThread::WaitFor() {
  if (thread_.joinable()) thread_.join();
}

void TDKServiceNamesThread::Execute() {
  try {
    // Any exception from the host is swallowed, so one unreachable host never stops the others.
    if (AnyServiceMatches(TDKNetManager::GetServiceNames(*request_.backend, host_), request_.keyword))
      request_.cache->Add(request_.keyword, host_);
  } catch (...) {
    // The host did not answer: it is simply not listed.
  }
}

TDKServicesThread::TDKServicesThread(std::vector<std::string> hosts, TLookupRequest request)
    : hosts_(std::move(hosts)), request_(std::move(request)) {}

std::shared_ptr<TLookupDone> TDKServicesThread::Start(std::vector<std::string> hosts, TLookupRequest request) {
  std::unique_ptr<TDKServicesThread> lookup(new TDKServicesThread(std::move(hosts), std::move(request)));
  // Copied before the lookup moves into the thread, so the caller's reference outlives it.
  std::shared_ptr<TLookupDone> done = lookup->done_;
  // The detached thread owns the lookup and frees it when Execute returns.
  std::thread([lookup = std::move(lookup)] { lookup->Execute(); }).detach();
  return done;
}

void TDKServicesThread::Execute() {
  try {
    std::vector<std::unique_ptr<TDKServiceNamesThread>> threads;
    for (const std::string& host : hosts_) {
      threads.push_back(std::make_unique<TDKServiceNamesThread>(host, request_));
      threads.back()->Start();
    }
    // If a thread cannot start, the vector's destructors still join the ones already started.
    for (const auto& thread : threads) thread->WaitFor();
  } catch (...) {
    // No thread for a host: the hosts already asked still answer.
  }
  // Reached after success or the catch, so a waiting caller always hears the end.
  done_->Signal();
}

}  // namespace dac
