/*
 * Reads the search XML once into subjects and items whose titles and texts are already converted
 * to the code page, then answers phrase searches and id lookups from that copy. Read walks two
 * levels of children and keeps ID, Index and Type as written strings, gathering into lacks_ the
 * characters the code page lacks. Search ranks each item by where the phrase is found: its text,
 * then its title, then its subject's title. NumberedItem turns each hit into a SearchItem and is
 * where a missing or bad number throws.
 */
#include "content/project/search_data.h"

#include <algorithm>

#include "content/text/course_text.h"
#include "content/text/percent_codec.h"
#include "content/text/text_lists.h"
#include "platform/text/ascii.h"
#include "platform/text/xml_document.h"

namespace content {
namespace {

// Wraps the parser's XmlError in SearchDataError, so callers catch one error type and still see
// the parser's message after a fixed prefix.
plat::XmlDocument ParseSearchData(std::string_view xml) {
  try {
    return plat::XmlDocument::Parse(xml);
  } catch (const plat::XmlError& e) {
    throw SearchDataError(std::string("Search data cannot be read: ") + e.what());
  }
}

// The file is UTF-8, its item texts percent-encoded bytes of UTF-8 or of the
// code page; the player's texts are in the code page, read by the one rule
// of a course's text. A character the code page lacks is named in words: a
// search phrase can only be in the code page.
std::string AttributeText(const plat::XmlElement& element, std::string_view name, std::u32string& lacks) {
  // A missing attribute is converted as empty bytes, so an untitled subject or item never fails
  // here.
  return CourseText(element.Attribute(name).value_or(""), lacks);
}

// Owner names the element in the message, as "Search data: item 7 has no Type". A value that is
// present but that ParseInt rejects is quoted in the "is not a number" message.
int32_t Number(const std::optional<std::string>& value, std::string_view name, std::string_view owner) {
  if (!value) throw SearchDataError("Search data: " + std::string(owner) + " has no " + std::string(name));
  const std::optional<int32_t> number = plat::ParseInt(*value);
  if (!number)
    throw SearchDataError("Search data: " + std::string(owner) + " " + std::string(name) + " \"" + *value +
                          "\" is not a number");
  return *number;
}

std::string ItemText(const plat::XmlElement& item, std::u32string& lacks) {
  const std::optional<std::string> encoded = item.SingleTextValue();
  // The text is percent-decoded before conversion, so the decoded bytes may be UTF-8 or the code
  // page. An element without a single text value gets kNoContentText, which is then stored and
  // searched as the item's text.
  return encoded ? CourseText(PercentDecode(*encoded), lacks) : std::string(kNoContentText);
}

// Characters kExcerptRadius before to kExcerptRadius after the 1-based match
// position, cut to the text; for a title match (position 0) the text's start.
std::string Excerpt(const std::string& text, int match_position) {
  const int64_t length = static_cast<int64_t>(text.size());
  // Worked example with kExcerptRadius 125 and a 300-character text. A match at 10 gives first =
  // max(1, -115) = 1 and last = min(300, 135) = 135, so the first 135 characters are kept.
  // Position 0 gives the first 125 characters.
  const int64_t first = std::max<int64_t>(1, int64_t{match_position} - kExcerptRadius);
  const int64_t last = std::min<int64_t>(length, int64_t{match_position} + kExcerptRadius);
  // An empty text gives last 0 and first 1, so the excerpt is "".
  if (last < first) return "";
  return text.substr(static_cast<size_t>(first - 1), static_cast<size_t>(last - first + 1));
}

// The numbers of a hit; only hits need them, so only hits can fail on them.
SearchItem NumberedItem(const TSearchIndex::Subject& subject, const TSearchIndex::Item& item) {
  SearchItem hit;
  // ID is read first so that later messages can name the item by its number. A bad ID itself is
  // reported as "an item".
  hit.id = Number(item.id, "ID", "an item");
  const std::string owner = "item " + std::to_string(hit.id);
  hit.index = Number(item.index, "Index", owner);
  hit.type = Number(item.type, "Type", owner);
  hit.subject_index = Number(subject.index, "Index", "the subject of " + owner);
  hit.subject_title = subject.title;
  return hit;
}

// FindTextFrom gives a positive position only when the phrase is found; only that matters here.
bool Holds(std::string_view text, std::string_view phrase) { return FindTextFrom(text, phrase, 1) > 0; }

}  // namespace

TSearchIndex TSearchIndex::Read(std::string_view xml) {
  const plat::XmlDocument document = ParseSearchData(xml);
  TSearchIndex index;
  for (const plat::XmlElement& subject_element : document.DocumentElement().Children()) {
    // Children of the document element are subjects whatever their names. The reference is used
    // only until the next subject is added, so growing subjects_ cannot leave it dangling.
    Subject& subject = index.subjects_.emplace_back();
    subject.index = subject_element.Attribute("Index");
    subject.title = AttributeText(subject_element, "Title", index.lacks_);
    // Numbers are kept unchecked here, so a malformed one fails only when its item becomes a hit.
    for (const plat::XmlElement& item_element : subject_element.Children())
      subject.items.push_back(Item{item_element.Attribute("ID"), item_element.Attribute("Index"),
                                   item_element.Attribute("Type"), AttributeText(item_element, "Title", index.lacks_),
                                   ItemText(item_element, index.lacks_)});
  }
  return index;
}

std::vector<SearchItem> TSearchIndex::Search(std::string_view phrase) const {
  std::vector<SearchItem> hits;
  // An empty phrase returns no hits rather than matching every item.
  if (phrase.empty()) return hits;
  for (const Subject& subject : subjects_) {
    // Checked once per subject and used only for items whose own text and title both miss.
    const bool subject_holds = Holds(subject.title, phrase);
    for (const Item& item : subject.items) {
      // Kept for the excerpt. The level is the first place found, in the order text, item title,
      // subject title.
      const int text_position = FindTextFrom(item.text, phrase, 1);
      int32_t level = kSearchLevelNone;
      if (text_position > 0)
        level = kSearchLevelText;
      else if (Holds(item.title, phrase))
        level = kSearchLevelItemTitle;
      else if (subject_holds)
        level = kSearchLevelSubjectTitle;
      if (level == kSearchLevelNone) continue;

      SearchItem hit = NumberedItem(subject, item);
      hit.level = level;
      hit.title = subject.title + " - " + item.title;
      // Text_position is not positive for a title-only hit, so Excerpt cuts from the text's start.
      hit.excerpt = Excerpt(item.text, text_position);
      hits.push_back(std::move(hit));
    }
  }
  // Stable sorting keeps document order within a level. Text hits in subjects 1 and 3 therefore
  // stay ahead of an item-title hit in subject 2.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const SearchItem& a, const SearchItem& b) { return a.level < b.level; });
  return hits;
}

std::optional<SearchItem> TSearchIndex::GetItemById(int32_t id) const {
  const Subject* found_subject = nullptr;
  const Item* found_item = nullptr;
  for (const Subject& subject : subjects_) {
    for (const Item& item : subject.items) {
      // An ID that does not parse gives nullopt, which never equals id. There is no break, so a
      // later match overwrites and the last one in document order wins.
      if (item.id && plat::ParseInt(*item.id) == id) {
        found_subject = &subject;
        found_item = &item;
      }
    }
  }
  if (found_item == nullptr) return std::nullopt;
  SearchItem result = NumberedItem(*found_subject, *found_item);
  // Here the title is the item's title alone; excerpt stays empty and level stays
  // kSearchLevelNone.
  result.title = found_item->title;
  return result;
}

}  // namespace content
