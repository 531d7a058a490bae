/*
 * Builds HTTP/1.0 reply text. Every header from Header starts with the same fixed lines (close the
 * connection, no caching), then the content type, an optional extra line and Content-Length,
 * ending with the blank line; FileReplyHeader and AttachmentReplyHeader leave the body to the
 * caller, while BodyReply appends it. ContentTypeOf picks a type from the path's extension, and
 * ErrorPage builds a separate page of its own.
 */
#include "server/http/http_reply.h"

#include <array>
#include <utility>

#include "platform/text/ascii.h"

namespace server {
namespace {

constexpr std::string_view kReplyStart =
    "HTTP/1.0 200 OK\r\nServer: Varnel Server 1.0\r\nConnection: close\r\n"
    "Pragma: no-cache\r\n"
    "Expires: -1\r\n";

std::string Header(std::string_view content_type, int64_t size, std::string_view extra_line = {}) {
  std::string header(kReplyStart);
  header += "Content-Type: ";
  header += content_type;
  header += "\r\n";
  // extra_line must carry its own "\r\n"; the default empty view adds nothing.
  header += extra_line;
  header += "Accept-Ranges: bytes\r\nContent-Length: ";
  header += std::to_string(size);
  header += "\r\n\r\n";
  return header;
}

// The extension of the last name in the path: from its last '.', or "".
std::string_view ExtensionOf(std::string_view path) {
  // Both separators count: "dir\\x.tar.gz" gives ".gz", and "a.b/c" gives "" because the dot lies
  // in a folder name.
  const size_t name_start = path.find_last_of("/\\");
  const std::string_view name = name_start == std::string_view::npos ? path : path.substr(name_start + 1);
  const size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(dot);
}

}  // namespace

std::string_view ContentTypeOf(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kTypes = {{
      {".HTML", "text/html"},
      {".HTM", "text/html"},
      {".SWF", "application/x-shockwave-flash"},
      {".XML", "text/xml"},
      {".FLV", "flv-application/octet-stream"},
      {".JPG", "image/jpg"},
  }};
  const std::string_view extension = ExtensionOf(path);
  // The comparison ignores case, so "Page.Html" maps to text/html; an unknown or missing extension
  // returns an empty view.
  for (const auto& [known, type] : kTypes)
    if (plat::SameText(extension, known)) return type;
  return {};
}

std::string FileReplyHeader(std::string_view content_type, int64_t size) { return Header(content_type, size); }

std::string AttachmentReplyHeader(std::string_view content_type, std::string_view file_name, int64_t size) {
  // The file name is inserted as it is, without quotes.
  return Header(content_type, size, "Content-Disposition: attachment;filename=" + std::string(file_name) + "\r\n");
}

std::string BodyReply(std::string_view content_type, std::string_view body) {
  std::string reply = Header(content_type, static_cast<int64_t>(body.size()));
  reply += body;
  return reply;
}

std::string ErrorPage(std::string_view message) {
  // This page has no Content-Length; the connection's end marks the end of the body.
  std::string page =
      "HTTP/1.0 200 OK\r\nServer: Ostrand HTTP Server 1.0\r\nPragma: no-cache\r\n"
      "Expires: -1\r\nContent-Type: text/html\r\n\r\n<HTML><BODY><CENTER><B><H1>Server error:</B> ";
  page += plat::HtmlEscape(message);
  page += "</CENTER></BODY></HTML>";
  return page;
}

}  // namespace server
