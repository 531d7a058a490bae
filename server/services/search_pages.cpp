// The search pages: the hits of the content's search data for typed
// keywords, and the viewer page of one hit.
//
// A content without "Search.xml" has nothing to find. Search data that is
// not well-formed, or a hit with a bad number, raises SearchDataError: the
// request then gets the "Invalid request" page. The data is read and
// converted once per opened content: a search only compares.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "content/project/search_data.h"
#include "content/text/percent_codec.h"
#include "content/text/replace_text.h"
#include "platform/text/ascii.h"
#include "server/http/replies.h"
#include "server/quiz/page_templates.h"
#include "server/quiz/request_numbers.h"
#include "server/services/pages_service.h"
#include "server/services/request_text.h"

namespace server {
namespace {

constexpr std::string_view kSearchDataName = "Search.xml";

// The search data's texts are plain text: escaped, with each occurrence of
// the keywords (letters without regard to case, as the search matched them)
// as the highlight.
std::string Highlighted(std::string_view text, std::string_view keywords, std::string_view highlight) {
  std::string shown;
  size_t done = 0;
  for (size_t at = content::FindTextNoCase(text, keywords); at != std::string_view::npos;
       at = content::FindTextNoCase(text, keywords, done)) {
    shown += plat::HtmlEscape(text.substr(done, at - done));
    shown += highlight;
    done = at + keywords.size();
  }
  return shown + plat::HtmlEscape(text.substr(done));
}

// The results page: one entry a hit. The keywords come from the request, so
// the highlight shows them escaped too.
std::string ResultsPage(const std::vector<content::SearchItem>& hits, std::string_view keywords,
                        std::string_view session_id) {
  const std::string highlight = FillPlaceholder(KeywordHighlightTemplate(), "{{Word}}", plat::HtmlEscape(keywords));
  const std::string link = "?action=view_result&sessionid=" + plat::HtmlEscape(session_id) + "&id=";
  std::string page;
  for (const content::SearchItem& hit : hits)
    page += FillPlaceholders(SearchHitTemplate(), {{"{{Title}}", Highlighted(hit.title, keywords, highlight)},
                                                   {"{{Description}}", Highlighted(hit.excerpt, keywords, highlight)},
                                                   {"{{Hyperlink}}", link + std::to_string(hit.id)}});
  return page;
}

std::string ViewerPage(const content::SearchItem& hit, const TQuizSessionParams& session, std::string_view session_id) {
  const bool faq = hit.type == 0;
  const std::string index = std::to_string(hit.index);
  return FillPlaceholders(SearchViewerTemplate(),
                          {{"{{SINDEX}}", std::to_string(hit.subject_index)},
                           {"{{SWF_FILENAME}}", faq ? "FAQ.swf" : "Presentation.swf"},
                           {faq ? "{{FINDEX}}" : "{{PINDEX}}", index},
                           {"{{STITLE}}", content::PercentEncode(hit.subject_title)},
                           {"{{USERNAME}}", content::PercentEncode(session.GetName())},
                           {"{{SESSION_ID}}", plat::HtmlEscape(session_id)}});
}

}  // namespace

std::shared_ptr<const content::TSearchIndex> TPagesService::SearchData() {
  if (search_data_) return *search_data_;
  if (!search_data_error_.empty()) throw content::SearchDataError(search_data_error_);
  const std::optional<std::string> xml = files_.ReadContentText(kSearchDataName);
  if (!xml) {
    search_data_.emplace();
    return nullptr;
  }
  try {
    search_data_ = std::make_shared<const content::TSearchIndex>(content::TSearchIndex::Read(*xml));
  } catch (const content::SearchDataError& e) {
    search_data_error_ = e.what();
    throw;
  }
  return *search_data_;
}

bool TPagesService::SearchText(TNetStream* channel, content::TRequestMap& map) {
  // Typed in UTF-8 or the code page; a phrase of characters the code page
  // lacks is in no text.
  const TRequestText typed = ReadRequestText(map, "keywords", "");
  const std::string& keywords = typed.text;
  const std::string session_id = map.GetValue("sessionid");
  std::vector<content::SearchItem> hits;
  if (typed.Kept()) {
    if (const std::shared_ptr<const content::TSearchIndex> data = SearchData()) hits = data->Search(keywords);
  }
  ReturnHTML(channel, hits.empty() ? std::string(kNoMatchesPage) : ResultsPage(hits, keywords, session_id), false);
  return true;
}

std::string TPagesService::BuildSearchResultPage(const content::TRequestMap& map) {
  const std::string session_id = map.GetValue("sessionid");
  const int32_t id = RequiredNumber(map, "id");
  const std::shared_ptr<const content::TSearchIndex> data = SearchData();
  if (!data) return "";
  const std::optional<content::SearchItem> hit = data->GetItemById(id);
  TSessionsLock lock(sessions_);
  const TQuizSessionParams* session = sessions_.FindById(session_id);
  if (session == nullptr || !hit) return "";
  return ViewerPage(*hit, *session, session_id);
}

bool TPagesService::ViewResult(TNetStream* channel, content::TRequestMap& map) {
  ReturnHTML(channel, BuildSearchResultPage(map), true);
  return true;
}

}  // namespace server
