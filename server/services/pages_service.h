// The content's pages that a request fills or names: printable pages, the
// search pages, scripts and files. It keeps the content's search data, read
// once per opened content; the sessions list and the content's files are
// the quiz session's, which must outlive this.
//
// Names of files that a request supplies must be plain relative content
// names (IsRequestedContentName) and go through the content road; request
// values shown in a page are HTML-escaped.
//
// Handlers have the form  bool Handler(TNetStream* channel, TRequestMap& map);
// each replies exactly once (server/http/replies.h, or SendFile).
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "content/project/search_data.h"
#include "content/text/request_map.h"
#include "server/http/net_stream.h"
#include "server/services/content_files.h"
#include "server/sessions/sessions_list.h"

namespace server {

class TPagesService {
 public:
  TPagesService(TSessionsList& sessions, const TContentFiles& files) : sessions_(sessions), files_(files) {}
  TPagesService(const TPagesService&) = delete;
  TPagesService& operator=(const TPagesService&) = delete;

  // "search_text": "keywords", "sessionid". The hits of Search.xml with the
  // keywords highlighted, or the no-match page; sent percent-encoded. A
  // missing Search.xml finds nothing; one that cannot be read raises.
  bool SearchText(TNetStream* channel, content::TRequestMap& map);
  // "view_result": "sessionid", "id" (strict). The viewer page of one hit.
  bool ViewResult(TNetStream* channel, content::TRequestMap& map);
  // The viewer page of "id" for the session "sessionid"; "" when there is no
  // such session or hit.
  std::string BuildSearchResultPage(const content::TRequestMap& map);
  // "getscript": "filename". The file as display text (PrepareHtmlText).
  bool GetScript(TNetStream* channel, content::TRequestMap& map);
  // "print_script": a printable question ("question" set), feedback
  // ("feedback"), overall performance ("perfomance") or script page.
  bool PrintScript(TNetStream* channel, content::TRequestMap& map);
  // "getfile": "filename". Sends the content file; false (the error page)
  // when the name is refused, absent or of a type not served.
  bool ReturnFile(TNetStream* channel, content::TRequestMap& map);

  // Other content opened: its search data is read again when first asked for.
  void ForgetSearchData() {
    search_data_.reset();
    search_data_error_.clear();
  }

 private:
  // The open content's search data, read on the first search; null when the
  // content has none. Throws content::SearchDataError (every time) for data
  // that cannot be read, plat::FileError when the file cannot be read.
  std::shared_ptr<const content::TSearchIndex> SearchData();

  TSessionsList& sessions_;
  const TContentFiles& files_;
  // Set once read: the index, or null for content without search data.
  std::optional<std::shared_ptr<const content::TSearchIndex>> search_data_;
  std::string search_data_error_;
};

}  // namespace server
