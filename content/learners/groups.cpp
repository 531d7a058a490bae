/*
 * Holds the groups table in memory as owned TGroup records and turns it to and from the text of
 * its table file. Loading replaces the whole list, parsing each non-empty line into a group and
 * dropping lines whose id does not parse. Saving refuses any title CanStoreAsIs rejects, joins the
 * records through TableText and hands the text to WriteTableFile. New groups take their id from
 * NextGroupId, which looks past the highest id and skips ids already in use.
 */
#include "content/learners/groups.h"

#include <optional>
#include <unordered_set>

#include "content/learners/table_file.h"
#include "content/text/course_text.h"
#include "content/text/debug_log.h"
#include "content/text/record_fields.h"
#include "content/text/text_lines.h"
#include "platform/text/ascii.h"

namespace content {
namespace {
// The id and the title.
constexpr size_t kGroupFieldCount = 2;
}  // namespace

void TGroup::SetTitle(std::string_view title) {
  if (title_ == title) return;
  title_ = title;
  // A new group from AddGroup is always marked, since NextGroupId never returns 0, the default id.
  modified_ = 1;
}

void TGroup::SetId(int32_t id) {
  if (id_ == id) return;
  id_ = id;
  modified_ = 1;
}

std::string TGroup::SaveToString() const {
  TRecordBuilder record;
  record.AddNumber(id_);
  record.AddAsIs(title_);
  return record.Separated();
}

// Fields count from 1: field 1 is the id and field 2 the title.
void TGroup::LoadFromString(std::string_view record) {
  const TRecordFields fields(record);
  const std::optional<int32_t> id = plat::ParseInt(fields.Text(1));
  // Throwing before either member is assigned leaves the group as it was.
  if (!id) throw RecordFieldError("'" + fields.Text(1) + "' is not a valid group id");
  id_ = *id;
  title_ = fields.Text(2);
}

void TGroupsList::Clear() { groups_.clear(); }

TGroup* TGroupsList::GetGroup(int i) const {
  // FindById relies on this check, because IndexOfId gives -1 when no group has the id.
  return i >= 0 && i < Count() ? groups_[static_cast<size_t>(i)].get() : nullptr;
}

void TGroupsList::Delete(int i) {
  if (i < 0 || i >= Count()) return;
  groups_.erase(groups_.begin() + i);
}

// Trace for ids 5, 3, 9 in that order: the candidate becomes 6, stays 6 (3 is lower), then becomes
// 10, which is free. For a lone 2000000 it becomes 2000001, which wraps to 1.
int32_t TGroupsList::NextGroupId() const {
  // Past the highest id in table order, wrapping to 1 above the limit.
  int64_t candidate = 1;
  for (const auto& group : groups_) {
    if (candidate > group->GetId()) continue;
    candidate = int64_t{group->GetId()} + 1;
    if (candidate > kMaxGroupId) candidate = 1;
  }
  // After a wrap the candidate may belong to a group earlier in the table;
  // two groups sharing an id would share their members, so move on to a free one.
  std::unordered_set<int32_t> used;
  for (const auto& group : groups_) used.insert(group->GetId());
  // The tries count stops the search after one pass round the range 1..kMaxGroupId.
  for (int32_t tries = 0; tries < kMaxGroupId && used.count(static_cast<int32_t>(candidate)) != 0; ++tries) {
    candidate = candidate >= kMaxGroupId ? 1 : candidate + 1;
  }
  return static_cast<int32_t>(candidate);
}

TGroup* TGroupsList::AddGroup() {
  auto group = std::make_unique<TGroup>();
  group->SetId(NextGroupId());
  groups_.push_back(std::move(group));
  return groups_.back().get();
}

TGroup* TGroupsList::FindById(int32_t id) const { return GetGroup(IndexOfId(id)); }

int TGroupsList::IndexOfId(int32_t id) const {
  for (int i = 0; i < Count(); ++i) {
    if (groups_[static_cast<size_t>(i)]->GetId() == id) return i;
  }
  return -1;
}

std::string TGroupsList::SaveToText() const {
  TStringList records;
  for (const auto& group : groups_) {
    // Every title is checked before anything is written, so a bad title leaves the file untouched.
    if (!CanStoreAsIs(group->GetTitle())) {
      throw RecordFieldError("The title of group " + std::to_string(group->GetId()) +
                             " holds ';', a line break or NUL");
    }
    records.push_back(group->SaveToString());
  }
  return TableText(records);
}

void TGroupsList::SaveToFile(const std::string& base) const {
  WriteTableFile(base + std::string(kGroupsTableSuffix), SaveToText());
}

std::optional<std::string> TGroupsList::TextFault(std::string_view text, TTableWriter writer) {
  return TableTextFault(text, kGroupFieldCount, writer, [](std::string_view record) -> const char* {
    // This uses the same ParseInt test as LoadFromString, so each line flagged here is one that
    // LoadFromText would skip.
    return plat::ParseInt(TRecordFields(record).Text(1)) ? nullptr : "does not begin with a group id";
  });
}

void TGroupsList::LoadFromText(std::string_view text) {
  // Clearing first makes the call a full replacement, even when every line turns out bad.
  groups_.clear();
  for (const std::string& line : NonEmptyLines(CourseText(text))) {
    auto group = std::make_unique<TGroup>();
    try {
      group->LoadFromString(line);
    } catch (const RecordFieldError& error) {
      // The bad line is logged and dropped, and the lines after it still load.
      LogMessage("Groups table: skipped a line: %s", error.what());
      continue;
    }
    groups_.push_back(std::move(group));
  }
}

void TGroupsList::LoadFromFile(const std::string& base) {
  const std::optional<std::string> text = ReadTableFile(base + std::string(kGroupsTableSuffix));
  // A missing file reads as empty text, which gives an empty table.
  LoadFromText(text.value_or(""));
}

void TGroupsList::LoadFromPackage(const std::string& base, const TXORFileStream& package) {
  LoadFromText(ReadTablePackageEntry(base + std::string(kGroupsTableSuffix), package));
}

}  // namespace content
