/*
 * Keeps the users table in memory and converts it to and from its ';'-separated records. TUser
 * holds four plain fields and a list of group-id lines kept as text, which are parsed to numbers
 * at each lookup; its setters mark it modified only when a value changes. TUsersList owns its
 * users. Each load replaces the whole list from text that comes from a file, a package entry or a
 * caller. Saving checks every user with CanSave before any text is built, so one bad field throws
 * before anything is written.
 */
#include "content/learners/users.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "content/learners/groups.h"
#include "content/learners/table_file.h"
#include "content/text/course_text.h"
#include "content/text/percent_codec.h"
#include "content/text/record_fields.h"
#include "content/text/text_lines.h"
#include "platform/text/ascii.h"

namespace content {
namespace {

// Login name, password, reserved text, group ids, full name.
constexpr size_t kUserFieldCount = 5;

// "12" gives 12, while an empty or non-numeric line gives -1.
int32_t GroupIdOfLine(const std::string& line) { return plat::ParseIntOr(line, -1); }

// Comparing first leaves modified_ alone when a value is set to what it already holds. Nothing
// here ever clears the flag.
void SetAndMark(std::string& field, std::string_view value, int32_t& modified) {
  if (field == value) return;
  field = value;
  modified = 1;
}

}  // namespace

void TUser::SetLoginName(std::string_view name) { SetAndMark(login_name_, name, modified_); }
void TUser::SetPassword(std::string_view password) { SetAndMark(password_, password, modified_); }
void TUser::SetFullName(std::string_view name) { SetAndMark(full_name_, name, modified_); }

int32_t TUser::GetGroupId(int i) const {
  if (i < 0 || i >= GetGroupCount()) return -1;
  return GroupIdOfLine(group_ids_[static_cast<size_t>(i)]);
}

bool TUser::IsInGroup(int32_t id) const {
  return std::any_of(group_ids_.begin(), group_ids_.end(),
                     [id](const std::string& line) { return GroupIdOfLine(line) == id; });
}

void TUser::AddGroup(int32_t id) {
  // Stores the id as a decimal line, the same form SetGroupsFromIndexes writes.
  if (!IsInGroup(id)) group_ids_.push_back(std::to_string(id));
}

// Only the first matching line goes. Duplicate lines loaded through SetGroupsText would stay.
void TUser::RemoveGroup(int32_t id) {
  const auto it = std::find_if(group_ids_.begin(), group_ids_.end(),
                               [id](const std::string& line) { return GroupIdOfLine(line) == id; });
  if (it != group_ids_.end()) group_ids_.erase(it);
}

void TUser::SetGroupsText(std::string_view text) {
  group_ids_ = SplitLines(text);
  // GetGroupsText ends every line with "\r\n". Dropping the empty piece after the last one keeps a
  // save and reload from adding an empty group line.
  if (!group_ids_.empty() && group_ids_.back().empty()) group_ids_.pop_back();
}

std::string TUser::GetGroupsText() const {
  std::string text;
  for (const std::string& line : group_ids_) {
    text += line;
    text += "\r\n";
  }
  return text;
}

// Example: text "0\r\n2\r\n0\r\nx", with the group at position 0 having id 7 and the one at 2
// having id 9, gives "7\r\n9\r\n". "x" fails to parse, and the second 0 is skipped as a repeat.
void TUser::SetGroupsFromIndexes(std::string_view text, const TGroupsList& groups) {
  std::string ids;
  std::vector<int32_t> added;
  for (const std::string& line : SplitLines(text)) {
    const std::optional<int32_t> index = plat::ParseInt(line);
    if (!index) continue;
    const TGroup* group = groups.GetGroup(*index);
    // Each group once, as AddGroup keeps it: a second line would list the group twice on the user's page.
    if (group == nullptr || std::find(added.begin(), added.end(), group->GetId()) != added.end()) continue;
    added.push_back(group->GetId());
    ids += std::to_string(group->GetId()) + "\r\n";
  }
  SetGroupsText(ids);
}

// The group ids are not checked because they are written percent-encoded.
bool TUser::CanSave() const {
  return CanStoreAsIs(login_name_) && CanStoreAsIs(password_) && CanStoreAsIs(reserved_text_) &&
         CanStoreAsIs(full_name_);
}

// Field order must match the numbering that LoadFromString reads, 1 to 5.
std::string TUser::SaveToString() const {
  TRecordBuilder record;
  record.AddAsIs(login_name_);
  record.AddAsIs(password_);
  record.AddAsIs(reserved_text_);
  record.AddEncoded(GetGroupsText());
  record.AddAsIs(full_name_);
  return record.Separated();
}

void TUser::LoadFromString(std::string_view record) {
  const TRecordFields fields(record);
  login_name_ = fields.Text(1);
  password_ = fields.Text(2);
  reserved_text_ = fields.Text(3);
  // The group field is decoded before it is split into lines.
  SetGroupsText(fields.Decoded(4));
  full_name_ = fields.Text(5);
}

void TUsersList::Clear() { users_.clear(); }

TUser* TUsersList::GetUser(int i) const {
  return i >= 0 && i < Count() ? users_[static_cast<size_t>(i)].get() : nullptr;
}

TUser* TUsersList::AddNew() {
  users_.push_back(std::make_unique<TUser>());
  return users_.back().get();
}

void TUsersList::Delete(int i) {
  if (i < 0 || i >= Count()) return;
  // Users after i move down by one, so indexes held by callers shift.
  users_.erase(users_.begin() + i);
}

bool TUsersList::HasLoginName(std::string_view name) const {
  return std::any_of(users_.begin(), users_.end(),
                     [name](const auto& user) { return plat::SameText(user->GetLoginName(), name); });
}

std::string TUsersList::SaveToText() const {
  TStringList records;
  for (int i = 0; i < Count(); ++i) {
    const TUser& user = *users_[static_cast<size_t>(i)];
    if (!user.CanSave()) {
      // The index in this message counts from 0, while TableTextFault counts records from 1.
      throw RecordFieldError("User " + std::to_string(i) + " holds ';', a line break or NUL in a plain field");
    }
    records.push_back(user.SaveToString());
  }
  return TableText(records);
}

void TUsersList::SaveToFile(const std::string& base) const {
  // The table holds the learners' passwords.
  WriteTableFile(base + std::string(kUsersTableSuffix), SaveToText(), plat::FileAccess::kPrivate);
}

void TUsersList::LoadFromText(std::string_view text) {
  users_.clear();
  // The old users are dropped first. Empty lines never become users.
  for (const std::string& line : NonEmptyLines(CourseText(text))) AddNew()->LoadFromString(line);
}

std::optional<std::string> TUsersList::TextFault(std::string_view text, TTableWriter writer) {
  // kUserFieldCount is the most fields a record may hold before its text counts as faulty.
  return TableTextFault(text, kUserFieldCount, writer);
}

void TUsersList::LoadFromFile(const std::string& base) {
  // A read error throws before LoadFromText runs, so the table keeps its old users.
  const std::optional<std::string> text = ReadTableFile(base + std::string(kUsersTableSuffix));
  LoadFromText(text.value_or(""));
}

void TUsersList::LoadFromPackage(const std::string& base, const TXORFileStream& package) {
  LoadFromText(ReadTablePackageEntry(base + std::string(kUsersTableSuffix), package));
}

}  // namespace content
