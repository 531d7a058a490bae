/*
 * Reads a request parameter into the code page, records refusal words when the code page cannot
 * hold some of its characters, and answers such a refusal with an XML errortext element.
 */
#include "server/services/request_text.h"

#include "content/text/debug_log.h"
#include "content/text/unkept_text.h"
#include "platform/text/code_page.h"
#include "server/http/replies.h"

namespace server {

TRequestText ReadRequestText(const content::TRequestMap& map, std::string_view name, std::string_view what) {
  plat::UnlabelledText read = plat::ReadUnlabelledText(map.GetValue(name));
  TRequestText text{std::move(read.ansi), ""};
  if (!read.missing.empty()) text.refusal = content::UnkeptTextWords(what, read.missing);
  return text;
}

bool RefusedText(TNetStream* channel, const TRequestText& text) {
  // A kept text needs no reply here; the caller goes on and answers it.
  if (text.Kept()) return false;
  content::LogMessage("refused: %s", text.refusal.c_str());
  ReturnXML(channel, "<movie errortext=\"" + text.refusal + "\" />");
  return true;
}

}  // namespace server
