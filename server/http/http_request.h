// How the server reads one HTTP/1.0 request: when it is complete, what it
// asks for, whether it was addressed to this machine, and whether a page of
// another web site made the browser send it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace server {

// A request is complete once "\r\n\r\n" has arrived, anywhere in it.
bool IsRequestComplete(std::string_view received);

// The path token of a "GET" request: after "GET" (case-sensitive; anything
// may follow it directly) and the blanks after it, every character up to the
// next blank or the end. Line ends do not end it. nullopt for any other request.
std::optional<std::string> ReadGetToken(std::string_view request);

// The name a token asks for: one leading '/' or '\' dropped; nothing left
// means "index.html". Not decoded, not normalised.
std::string RequestedName(std::string_view token);

// True when a Host header names a host other than 127.0.0.1 or localhost
// (any port), so a page that rebinds its own name to 127.0.0.1 cannot read
// the replies. A request without Host passes.
bool HasForeignHost(std::string_view request);

// True when a browser sent the request for a page that is not the player's
// own (http://127.0.0.1:port or http://localhost:port), so that page must not
// act on the player:
// - an Origin header other than those two ("null" included);
// - Sec-Fetch-Site "cross-site", or "same-site" (another port of the same
//   host is another program) unless the Origin is the player's; any value
//   but "same-origin" and "none" (typed address, bookmark) counts as foreign;
// - with neither header (older browsers), a Referer of another origin.
// A request with none of these, as other programs send, is not foreign.
bool IsCrossSiteRequest(std::string_view request, uint16_t port);
// The error page's words for such a request.
inline constexpr std::string_view kCrossSiteRefused = "Refused: this request came from a page of another web site.";

}  // namespace server
