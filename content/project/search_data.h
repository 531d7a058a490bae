// The content search: a phrase search over the content's search data file
// ("Search.xml") and the lookup of one item by id.
//
// The file's document element holds one element per subject (attributes
// Title, Index), each holding one element per item (attributes ID, Title,
// Type, Index) whose text is the item's plain text, percent-encoded. Only the
// nesting and the attribute names matter; element names are not checked.
// The file is UTF-8 and the player's texts are in the code page: titles and
// texts come back converted by the one rule of a course's text
// (content/text/course_text.h, so an item text percent-encoded from the code
// page's bytes reads right too), and a phrase is given in the code page.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace content {

// Where the phrase was found; the lower, the better the hit.
enum SearchLevel : int32_t {
  kSearchLevelNone = 0,  // items fetched by id carry no level
  kSearchLevelText = 1,
  kSearchLevelItemTitle = 2,
  kSearchLevelSubjectTitle = 3,
};

// The text of an item element that holds anything but one text or CDATA node.
inline constexpr std::string_view kNoContentText = "[NO CONTENT]";
// Characters of the item text kept on each side of a match.
inline constexpr int kExcerptRadius = 125;

// One hit of the search, or the item found by id.
struct SearchItem {
  int32_t id = 0;
  int32_t subject_index = 0;
  int32_t index = 0;
  int32_t type = 0;  // 1 for a script item, 0 otherwise
  int32_t level = kSearchLevelNone;
  std::string subject_title;
  // Search: subject title + " - " + item title. GetItemById: the item title.
  std::string title;
  // Search: the item text around the match; GetItemById: "".
  std::string excerpt;
};

// Search data that cannot be used: not well-formed XML, or a hit whose ID,
// Index or Type (or its subject's Index) is missing or not a number.
class SearchDataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The search data read once: every title and text converted to the code
// page, so that each search only compares. Numbers are read from the hits
// alone, so only a hit can fail on them.
class TSearchIndex {
 public:
  // Throws SearchDataError for data that is not well-formed XML.
  static TSearchIndex Read(std::string_view xml);

  // Every item whose text, title or subject title holds phrase (without
  // regard to the case of the code page's letters; the phrase is one
  // substring, not words), ranked by level, hits of one level in document
  // order. An empty phrase finds nothing. Throws SearchDataError for a hit
  // whose numbers are missing or not numbers.
  std::vector<SearchItem> Search(std::string_view phrase) const;
  // The last item in document order whose ID is id; nullopt when none is.
  // Items whose ID is no number never match. Throws SearchDataError.
  std::optional<SearchItem> GetItemById(int32_t id) const;
  // The characters of its titles and texts that the code page lacks, each
  // once, in order: they stand named in words.
  const std::u32string& Lacks() const { return lacks_; }

  struct Item {
    std::optional<std::string> id, index, type;  // as written
    std::string title;
    std::string text;
  };
  struct Subject {
    std::optional<std::string> index;
    std::string title;
    std::vector<Item> items;
  };

 private:
  std::vector<Subject> subjects_;
  std::u32string lacks_;
};

// The same read from the file's bytes for one call; nothing is kept.
class TSearchData {
 public:
  std::vector<SearchItem> Search(std::string_view xml, std::string_view phrase) const {
    return TSearchIndex::Read(xml).Search(phrase);
  }
  std::optional<SearchItem> GetItemById(std::string_view xml, int32_t id) const {
    return TSearchIndex::Read(xml).GetItemById(id);
  }
};

}  // namespace content
