// The handlers that read or send a file the request names: "getfile" and
// "getscript". The name goes through the content road, and must be a plain
// relative content name first.
#include <string>

#include "content/text/debug_log.h"
#include "content/text/html_text.h"
#include "platform/text/code_page.h"
#include "server/http/replies.h"
#include "server/road/requested_name.h"
#include "server/services/pages_service.h"

namespace server {

bool TPagesService::GetScript(TNetStream* channel, content::TRequestMap& map) {
  // A byte-order mark names the script's set; it is no text of it.
  const std::string script = files_.LoadRequestedFile(map.GetValue("filename"));
  ReturnHTML(channel, content::PrepareHtmlText(plat::WithoutByteOrderMark(script)), true);
  return true;
}

bool TPagesService::ReturnFile(TNetStream* channel, content::TRequestMap& map) {
  content::LogMessage("TQuizSession::%s", "ReturnFile");
  const std::string name = map.GetValue("filename");
  content::LogMessage("filename: %s", name.c_str());
  content::LogMessage("Exit - %s", "ReturnFile");
  if (!IsRequestedContentName(name)) {
    content::LogMessage("refused file name: %s", name.c_str());
    return false;
  }
  return files_.SendFile(channel, name);
}

}  // namespace server
