// The start page's handlers: "loadstartpagexml" and "logout".
#include "server/http/method_log.h"
#include "server/http/replies.h"
#include "server/quiz/start_page.h"
#include "server/services/learners_service.h"

namespace server {

bool TLearnersService::LoadStartPageXml(TNetStream* channel, content::TRequestMap& /*map*/) {
  ReturnXML(channel, StartPageXml(files_.ReadContentText("startpage.xml").value_or(""), restore_flag_ && !restore_served_));
  return true;
}

bool TLearnersService::Logout(TNetStream* channel, content::TRequestMap& /*map*/) {
  TMethodLog log("Logout");
  restore_flag_ = false;
  // Through the content road, so folder mode serves the content's own start
  // page whatever the working folder is.
  return files_.SendFile(channel, "index.html");
}

}  // namespace server
