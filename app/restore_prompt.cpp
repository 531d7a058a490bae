/*
 * Finds a saved session state for packaged skip-start-page content and asks on the terminal
 * whether to resume it. On Yes, the offer's state path and name go to the learners service, so the
 * server can pick that session up.
 */
#include "app/restore_prompt.h"

#include "content/learners/session_files.h"
#include "content/package/content_paths.h"
#include "platform/files/files.h"
#include "server/services/learners_service.h"

namespace app {
namespace {

constexpr char kUnnamed[] = "<Not entered before>";

}  // namespace

std::optional<TRestoreOffer> FindRestoreOffer(const std::string& content_path) {
  // A folder content path gets no offer, because the check needs an existing file.
  if (!plat::FileExists(content_path)) return std::nullopt;
  const std::string state = content::GetLastSessionStatePath(content_path);
  // An empty state path means no state file location is known for this content, so nothing is
  // offered.
  if (state.empty() || !plat::FileExists(state)) return std::nullopt;
  if (!content::IsSkipStartPage(content_path) || !content::IsSessionState(state)) return std::nullopt;
  TRestoreOffer offer{state, content::ReadSessionName(state)};
  if (offer.name.empty()) offer.name = kUnnamed;
  return offer;
}

std::string RestoreQuestion(const std::string& name) {
  return "Do you want to restore a previous session for " + name + "?";
}

bool OfferRestore(const std::string& content_path, server::TLearnersService& learners, TTerminal& terminal) {
  const std::optional<TRestoreOffer> offer = FindRestoreOffer(content_path);
  if (!offer) return false;
  // The name is masked by TerminalText before being shown, and an empty or unreadable answer
  // counts as Yes.
  if (!AskYesNo(terminal, RestoreQuestion(TerminalText(offer->name)), true)) return false;
  AcceptRestoreOffer(*offer, learners);
  return true;
}

void AcceptRestoreOffer(const TRestoreOffer& offer, server::TLearnersService& learners) {
  learners.SetRestoreFlag(true);
  learners.SetRestoredUserName(offer.name);
  learners.SetStateFilePath(offer.state_path);
}

}  // namespace app
