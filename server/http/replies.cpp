/*
 * Writes the error, XML and HTML replies to a request's channel, each as one string through a
 * single WriteString. The XML and HTML replies also close the channel; the error page leaves that
 * to the caller.
 */
#include "server/http/replies.h"

#include <string>

#include "content/text/debug_log.h"
#include "content/text/percent_codec.h"
#include "server/http/http_reply.h"
#include "server/http/method_log.h"

namespace server {

void ReturnHttpError(TNetStream* channel, std::string_view message) {
  TMethodLog log("ReturnHttpError");
  if (channel == nullptr) return;
  // Left open; the HTTP server's AnswerRequest closes it after calling this.
  channel->WriteString(ErrorPage(message));
}

void ReturnXML(TNetStream* channel, std::string_view body) {
  TMethodLog log("ReturnXML");
  if (channel == nullptr) return;
  content::LogMessage("data: %s", std::string(body).c_str());
  channel->WriteString(BodyReply("text/xml", body));
  channel->Close();
}

void ReturnHTML(TNetStream* channel, std::string_view html, bool raw, std::string_view charset) {
  TMethodLog log("ReturnHTML");
  if (channel == nullptr) return;
  // An empty charset, which is what CharsetName gives for kOther, puts no charset in the
  // Content-Type.
  const std::string type = charset.empty() ? "text/html" : "text/html; charset=" + std::string(charset);
  if (raw) {
    channel->WriteString(BodyReply(type, html));
  } else {
    // Encoded straight after the header: a large page is not copied again.
    std::string reply = FileReplyHeader(type, static_cast<int64_t>(3 * html.size()));
    content::AppendPercentEncoded(reply, html);
    channel->WriteString(reply);
  }
  channel->Close();
}

}  // namespace server
