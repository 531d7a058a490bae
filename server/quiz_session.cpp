#include "server/quiz_session.h"

#include <string>

#include "content/text/debug_log.h"
#include "content/text/percent_codec.h"
#include "platform/time/clock.h"
#include "platform/time/random.h"
#include "server/http/http_request.h"
#include "server/http/method_log.h"

namespace server {
namespace {

constexpr plat::WindowTimers::TimerId kSweepTimer = 1;

}  // namespace

TQuizSession::TQuizSession(plat::EventLoop& loop, uint16_t port, const TServerLimits& limits)
    : timers_(loop),
      http_(loop, port, limits,
            [this](TNetStream* channel, std::string_view request) { return ProcessHttpRequest(channel, request); }) {
  TMethodLog log("TQuizSession");
  plat::SeedProcessRandom(static_cast<uint64_t>(plat::ProcessClock().UtcSeconds()));
  RegisterActions();
  timers_.Set(kSweepTimer, kSweepIntervalMs, [this] { OnSweepTimer(); });
}

TQuizSession::~TQuizSession() {
  TMethodLog log("~TQuizSession");
  http_.Close();
}

void TQuizSession::OnSweepTimer() {
  TSessionsLock lock(sessions_);
  sessions_.RemoveExpired();
}

bool TQuizSession::ProcessHttpRequest(TNetStream* channel, std::string_view request) {
  TMethodLog log("ProcessHttpRequest");
  if (request.empty()) return false;
  const std::optional<std::string> token = ReadGetToken(request);
  if (!token) return false;
  if (HasForeignHost(request)) {
    content::LogMessage("request for another host refused");
    return false;
  }
  const std::string name = RequestedName(*token);
  if (const size_t query = name.find('?'); query != std::string::npos) {
    // Every action acts for the learner or the administrator: none is done
    // for a page of another web site. The content's files stay readable.
    if (IsCrossSiteRequest(request, GetPort())) {
      content::LogMessage("action requested by another web site refused");
      ReturnHttpError(channel, kCrossSiteRefused);
      return true;
    }
    return ProcessRequest(channel, std::string_view(name).substr(query + 1));
  }
  // One open serves both the check that the file is there and the reply. A
  // browser percent-encodes blanks, accents, '%', '#' and '?' in a file's
  // name: the name as sent first, then decoded, through the same road.
  std::string opened = name;
  std::unique_ptr<TContentFile> file = content_.OpenRequested(opened);
  if (!file && name.find('%') != std::string::npos) {
    opened = content::PercentDecode(name);
    file = content_.OpenRequested(opened);
  }
  if (!file) return false;
  return files_.SendFile(channel, opened, std::move(file));
}

bool TQuizSession::SendFile(TNetStream* channel, std::string_view path) { return files_.SendFile(channel, path); }

std::string TQuizSession::LoadFileToString(std::string_view path) { return files_.LoadFileToString(path); }

std::optional<std::string> TQuizSession::LoadFileText(std::string_view path) { return files_.LoadFileText(path); }

}  // namespace server
