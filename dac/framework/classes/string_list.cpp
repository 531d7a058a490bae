/*
 * Keeps an ordered vector of items, each a line, an untyped pointer and the break that ended it.
 * Each change checks its index or sorted rule first, then sits between Changing and Changed, which
 * call the handlers only while no BeginUpdate is open. A sorted list places new lines at the point
 * Find's binary search gives, using Compare, which follows the case switch; an unsorted one
 * appends. SetText splits a text into items, and Text joins them back with each item's own break.
 */
#include "dac/framework/classes/string_list.h"

#include <algorithm>
#include <numeric>

#include "dac/framework/classes/exceptions.h"
#include "dac/framework/classes/update_pair.h"
#include "platform/text/ascii.h"

namespace dac {

DAC_DEFINE_CLASS(TStringList, TPersistent, ::dac::TMetaClassOf<TStringList>)

const std::string& TStringList::Strings(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].text;
}

void TStringList::Put(int index, std::string text) {
  // The sorted check comes before the index check, so a sorted list refuses the call even for an
  // index out of range.
  CheckUnsorted();
  CheckIndex(index);
  Changing();
  items_[static_cast<size_t>(index)].text = std::move(text);
  Changed();
}

void* TStringList::Objects(int index) const {
  CheckIndex(index);
  return items_[static_cast<size_t>(index)].object;
}

void TStringList::PutObject(int index, void* object) {
  CheckIndex(index);
  Changing();
  items_[static_cast<size_t>(index)].object = object;
  Changed();
}

int TStringList::AddObject(std::string text, void* object) { return AddItem(Item{std::move(text), object}); }

int TStringList::AddItem(Item item) {
  int index = Count();
  // On an unsorted list Find is skipped and index stays Count, an append; on a sorted one Find
  // leaves the insertion point, which for an equal line under dupAccept is before the first equal
  // line.
  if (sorted_ && Find(item.text, index)) {
    if (duplicates_ == dupIgnore) return index;
    if (duplicates_ == dupError) throw EListError("List does not allow duplicates");
  }
  Changing();
  items_.insert(items_.begin() + index, std::move(item));
  Changed();
  return index;
}

void TStringList::InsertObject(int index, std::string text, void* object) {
  CheckUnsorted();
  if (index < 0 || index > Count()) ListIndexError(index);
  Changing();
  items_.insert(items_.begin() + index, Item{std::move(text), object});
  Changed();
}

void TStringList::Delete(int index) {
  CheckIndex(index);
  Changing();
  items_.erase(items_.begin() + index);
  Changed();
}

void TStringList::Clear() {
  if (items_.empty()) return;
  Changing();
  items_.clear();
  Changed();
}

void TStringList::AddStrings(const TStringList& lines) {
  // A copy first: lines may be this list.
  const std::vector<Item> copy = lines.items_;
  // Every copied item goes through AddItem, so a sorted target applies its duplicate rule, and
  // each line keeps its value and line break.
  WithinUpdate(*this, [this, &copy] {
    for (const Item& item : copy) AddItem(item);
  });
}

int TStringList::IndexOf(std::string_view text) const {
  if (sorted_) {
    int index = 0;
    return Find(text, index) ? index : -1;
  }
  for (int i = 0; i < Count(); ++i) {
    if (Compare(items_[static_cast<size_t>(i)].text, text) == 0) return i;
  }
  return -1;
}

int TStringList::IndexOfObject(const void* object) const {
  for (int i = 0; i < Count(); ++i) {
    if (items_[static_cast<size_t>(i)].object == object) return i;
  }
  return -1;
}

bool TStringList::Find(std::string_view text, int& index) const {
  // The first of equal lines, so that dupAccept keeps them together.
  int low = 0;
  int high = Count();
  while (low < high) {
    // Lower-bound search: for lines a, b, b, c and text b, mids 2 and 1 move high down to 1 and
    // mid 0 moves low to 1, so index 1 is the first b; for bb the loop ends at 3, where c stands.
    const int mid = low + (high - low) / 2;
    if (Compare(items_[static_cast<size_t>(mid)].text, text) < 0) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  index = low;
  return low < Count() && Compare(items_[static_cast<size_t>(low)].text, text) == 0;
}

void TStringList::Sort() {
  CustomSort([](const TStringList& list, int a, int b) { return list.Compare(list.Strings(a), list.Strings(b)); });
}

void TStringList::CustomSort(const TCompare& compare) {
  if (Count() < 2) return;
  // Indices are sorted, not items, because compare reads lines by index from items_, which must
  // stay untouched until the whole order is known; stable_sort keeps equal lines in their former
  // order.
  std::vector<int> order(items_.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return compare(*this, a, b) < 0; });
  std::vector<Item> sorted;
  sorted.reserve(items_.size());
  for (int i : order) sorted.push_back(std::move(items_[static_cast<size_t>(i)]));
  Changing();
  items_ = std::move(sorted);
  Changed();
}

void TStringList::SetSorted(bool value) {
  if (value == sorted_) return;
  // Sort runs before the flag is set; turning the flag off keeps the current order.
  if (value) Sort();
  sorted_ = value;
}

void TStringList::SetCaseSensitive(bool value) {
  if (value == case_sensitive_) return;
  case_sensitive_ = value;
  // The new comparison can order lines differently, and Find needs the list sorted by the
  // comparison it uses.
  if (sorted_) Sort();
}

std::string TStringList::Text() const {
  static constexpr std::string_view kBreaks[] = {"\r\n", "\n", "\r"};
  size_t size = 0;
  for (const Item& item : items_) size += item.text.size() + 2;
  std::string out;
  out.reserve(size);
  for (const Item& item : items_) {
    out += item.text;
    out += kBreaks[static_cast<size_t>(item.line_break)];
  }
  return out;
}

void TStringList::SetText(std::string_view text) {
  std::vector<Item> lines;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    Item& line = lines.emplace_back(Item{std::string(text.substr(start, i - start))});
    if (text[i] == '\n') {
      line.line_break = LineBreak::kLf;
    } else if (i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
    } else {
      line.line_break = LineBreak::kCr;
    }
    start = i + 1;
  }
  if (start < text.size()) lines.push_back(Item{std::string(text.substr(start))});
  // The clear and the re-adds run inside one WithinUpdate call, and the lines go through AddItem,
  // so a sorted list orders them and applies its duplicate rule.
  WithinUpdate(*this, [this, &lines] {
    items_.clear();
    for (Item& line : lines) AddItem(std::move(line));
  });
}

void TStringList::BeginUpdate() {
  if (update_count_ == 0) Changing();
  ++update_count_;
}

void TStringList::EndUpdate() {
  // An EndUpdate without a matching BeginUpdate does nothing, so the count never drops below zero.
  if (update_count_ > 0 && --update_count_ == 0) Changed();
}

void TStringList::Assign(const TPersistent* source) {
  const auto* other = dynamic_cast<const TStringList*>(source);
  if (!other) {
    TPersistent::Assign(source);
    return;
  }
  if (other == this) return;
  WithinUpdate(*this, [this, other] {
    items_.clear();
    AddStrings(*other);
  });
}

int TStringList::Compare(std::string_view a, std::string_view b) const {
  if (case_sensitive_) return a.compare(b);
  return plat::CompareText(a, b);
}

void TStringList::CheckIndex(int index) const {
  if (index < 0 || index >= Count()) ListIndexError(index);
}

void TStringList::CheckUnsorted() const {
  if (sorted_) throw EListError("Operation not allowed on sorted list");
}

void TStringList::Changing() {
  if (update_count_ == 0 && on_changing_) on_changing_(this);
}

void TStringList::Changed() {
  if (update_count_ == 0 && on_change_) on_change_(this);
}

}  // namespace dac
