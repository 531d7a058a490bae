/*
 * Ends serving in stages on the event loop. A signal calls Begin, which stops the listener. It
 * then either finishes at once or checks every kDrainCheckMs until no connections remain or
 * kDrainLimitMs has passed. Finish stores the sessions, reports the first one on the terminal,
 * closes the server and quits the loop. closing_ makes the sequence run only once.
 */
#include "app/shutdown.h"

#include "content/learners/session_files.h"
#include "content/text/debug_log.h"
#include "platform/files/files.h"
#include "platform/time/clock.h"
#include "server/quiz_session.h"

namespace app {
namespace {

constexpr plat::WindowTimers::TimerId kDrainTimer = 1;

}  // namespace

void StoreRunningSession(server::TQuizSession& server, TTerminal& terminal) {
  constexpr std::string_view kNothingStored = "No session to store.\n";
  const std::string state_path = content::GetLastSessionStatePath(server.GetContentFolder());
  // Nothing is stored without an active session or without a state path for the content folder.
  if (!server.IsActiveSession() || state_path.empty()) return terminal.Write(kNothingStored);
  // The lock is held to the end of the function, across At(0) and StoreSession.
  server::TSessionsLock lock(server.GetSessions());
  const server::TQuizSessionParams* session = server.GetSessions().At(0);
  if (session == nullptr) return terminal.Write(kNothingStored);  // swept out since the check
  try {
    server.Learners().StoreSession(state_path, *session);
  } catch (const std::exception& e) {
    content::LogMessage("cannot store the session: %s", e.what());
    terminal.Write(std::string("The session could not be stored: ") + e.what() + "\n");
    return;
  }
  // Skip-start-page sessions share one login name; their name is the one typed.
  const bool by_login = !server.GetSkipStartPage() && !session->GetLoginName().empty();
  // In skip-start-page mode, or when the login name is empty, the session's typed name is
  // reported.
  terminal.Write("Session stored for " + TerminalText(by_login ? session->GetLoginName() : session->GetName()) + ".\n");
}

TShutdown::TShutdown(plat::EventLoop& loop, server::TQuizSession& server, TTerminal& terminal)
    : loop_(loop), server_(server), terminal_(terminal), timers_(loop) {
  // The destructor clears this handler, so no signal reaches a destroyed TShutdown.
  loop_.SetSignalHandler([this](int) { Begin(); });
}

TShutdown::~TShutdown() { loop_.SetSignalHandler(nullptr); }

void TShutdown::Begin() {
  if (closing_) return;
  closing_ = true;
  // Listening stops first, so the connection count can only fall while draining.
  server_.StopListening();
  if (server_.GetConnectionCount() == 0) return Finish();
  drain_started_ = plat::ProcessClock().TickCount();
  timers_.Set(kDrainTimer, kDrainCheckMs, [this] { CheckDrained(); });
}

void TShutdown::CheckDrained() {
  // Keeps waiting while connections remain and less than kDrainLimitMs (5000 ms) has passed. At 20
  // ms per check, that is at most about 250 checks.
  if (server_.GetConnectionCount() > 0 && plat::ProcessClock().TickCount() - drain_started_ < kDrainLimitMs) return;
  timers_.Kill(kDrainTimer);
  Finish();
}

void TShutdown::Finish() {
  // Unstored sessions are stored before the running one is written to the state file.
  server_.Learners().StoreUnstoredSessions();
  StoreRunningSession(server_, terminal_);
  // The server closes before the loop quits, so Run returns with nothing left listening.
  server_.Close();
  loop_.Quit();
}

}  // namespace app
