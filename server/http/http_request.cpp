/*
 * Reads raw HTTP request text without copying it. The header helpers scan the lines between the
 * request line and the first blank line, matching names case-insensitively, and return trimmed
 * values. HasForeignHost and IsCrossSiteRequest combine these values with fixed local origins;
 * ReadGetToken and RequestedName turn the request line into the name that is asked for.
 */
#include "server/http/http_request.h"

#include <string>
#include <vector>

#include "platform/text/ascii.h"

namespace server {
namespace {

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool IsLocalHost(std::string_view host) {
  host = TrimBlanks(host);
  // A bracketed IPv6 literal never counts as local.
  if (!host.empty() && host.front() == '[') return false;  // an IPv6 literal: not where we listen
  // The last ':' starts the port: "localhost:8080" becomes "localhost", and a host without a port
  // is kept whole.
  const size_t colon = host.rfind(':');
  if (colon != std::string_view::npos) host = host.substr(0, colon);
  return host == "127.0.0.1" || plat::SameText(host, "localhost");
}

// The values of every header line named name (without regard to case), blanks
// trimmed, in the order they came; the request line and the body are not read.
std::vector<std::string_view> HeaderValues(std::string_view request, std::string_view name) {
  const size_t header_end = request.find("\r\n\r\n");
  if (header_end != std::string_view::npos) request = request.substr(0, header_end);
  std::vector<std::string_view> values;
  // Scanning starts after the first line end, so the request line is never taken as a header.
  size_t line_start = request.find("\r\n");
  while (line_start != std::string_view::npos) {
    line_start += 2;
    const size_t line_end = request.find("\r\n", line_start);
    const std::string_view line = request.substr(
        line_start, line_end == std::string_view::npos ? std::string_view::npos : line_end - line_start);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && plat::SameText(TrimBlanks(line.substr(0, colon)), name))
      values.push_back(TrimBlanks(line.substr(colon + 1)));
    line_start = line_end;
  }
  return values;
}

// "http://127.0.0.1:port" or "http://localhost:port", without regard to case.
bool IsPlayerOrigin(std::string_view origin, uint16_t port) {
  const std::string suffix = ":" + std::to_string(port);
  return plat::SameText(origin, "http://127.0.0.1" + suffix) || plat::SameText(origin, "http://localhost" + suffix);
}

// The origin part of an address: up to the first '/', '?' or '#' after "//".
std::string_view OriginOf(std::string_view address) {
  const size_t authority = address.find("//");
  // An address without "//" is returned whole: a relative Referer is compared as it is and does
  // not match.
  if (authority == std::string_view::npos) return address;
  return address.substr(0, address.find_first_of("/?#", authority + 2));
}

}  // namespace

bool IsRequestComplete(std::string_view received) { return received.find("\r\n\r\n") != std::string_view::npos; }

std::optional<std::string> ReadGetToken(std::string_view request) {
  if (!request.starts_with("GET")) return std::nullopt;
  size_t start = 3;
  while (start < request.size() && request[start] == ' ') ++start;
  const size_t end = request.find(' ', start);
  return std::string(request.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
}

std::string RequestedName(std::string_view token) {
  // Only one separator is dropped: "//x" gives "/x".
  if (!token.empty() && (token.front() == '/' || token.front() == '\\')) token.remove_prefix(1);
  return token.empty() ? std::string("index.html") : std::string(token);
}

bool HasForeignHost(std::string_view request) {
  for (const std::string_view host : HeaderValues(request, "Host"))
    if (!IsLocalHost(host)) return true;
  return false;
}

bool IsCrossSiteRequest(std::string_view request, uint16_t port) {
  const std::vector<std::string_view> origins = HeaderValues(request, "Origin");
  // A single foreign Origin is enough, even when others match.
  for (const std::string_view origin : origins)
    if (!IsPlayerOrigin(origin, port)) return true;
  const std::vector<std::string_view> fetch_sites = HeaderValues(request, "Sec-Fetch-Site");
  for (const std::string_view site : fetch_sites) {
    if (plat::SameText(site, "same-origin") || plat::SameText(site, "none")) continue;
    if (plat::SameText(site, "same-site") && !origins.empty()) continue;  // the Origin is the player's
    return true;
  }
  // With either header present, the Referer is not consulted.
  if (!origins.empty() || !fetch_sites.empty()) return false;
  for (const std::string_view referer : HeaderValues(request, "Referer"))
    if (!IsPlayerOrigin(OriginOf(referer), port)) return true;
  return false;
}

}  // namespace server
