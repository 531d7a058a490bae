#include "content/learners/answers_reading.h"

#include <algorithm>
#include <limits>
#include <string>
#include <unordered_set>

#include "content/learners/answers_record.h"
#include "content/learners/folder_owners.h"
#include "content/text/c_scan.h"
#include "content/text/debug_log.h"
#include "platform/files/files.h"
#include "platform/text/ascii.h"
#include "platform/text/xml_document.h"

namespace content {
namespace {

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsScanBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsScanBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::optional<std::string> TextOf(const plat::XmlElement& record, std::string_view name) {
  const std::optional<plat::XmlElement> element = record.Child(name);
  if (!element) return std::nullopt;
  return element->SingleTextValue().value_or("");
}

std::optional<int32_t> IntegerOf(const plat::XmlElement& record, std::string_view name) {
  const std::optional<std::string> text = TextOf(record, name);
  if (!text) return std::nullopt;
  return plat::ParseInt(Trimmed(*text));
}

// Scores are written as 64-bit sums: a test of many high-scoring questions
// goes beyond 32 bits.
std::optional<int64_t> ScoreOf(const plat::XmlElement& record, std::string_view name) {
  const std::optional<std::string> text = TextOf(record, name);
  if (!text) return std::nullopt;
  return plat::ParseInt64(Trimmed(*text));
}

// Why the record cannot be used, or "" when it can.
const char* ParseRecord(const plat::XmlElement& record, TAnswersEntry& out) {
  const std::optional<int32_t> test_id = IntegerOf(record, "Testid");
  const std::optional<int32_t> subject = IntegerOf(record, "Subject");
  const std::optional<int64_t> max_score = ScoreOf(record, "MaxScore");
  const std::optional<int64_t> answered_score = ScoreOf(record, "AnsweredScore");
  if (!test_id || !subject || !max_score || !answered_score) return "a missing or non-integer number";
  const std::array<int, 3> date = ScanAnswersDate(TextOf(record, "Date").value_or(""));
  if (!plat::TryEncodeDate(date[0], date[2], date[1], out.date)) return "a date that names no day";
  out.test_id = *test_id;
  out.subject = *subject;
  out.max_score = *max_score;
  out.answered_score = *answered_score;
  out.grade = TextOf(record, "Grade").value_or("");
  out.usage = IntegerOf(record, "Usage").value_or(0);
  return "";
}

void AddRecord(const TAnswersEntry& record, TSubjects& subjects) {
  TSubject& subject = subjects.FindOrAdd(record.subject);
  subject.SetUsage(std::max(subject.GetUsage(), record.usage));
  TTest& test = subject.FindOrAddTest(record.test_id);
  test.max_score = std::max(test.max_score, record.max_score);
  // Records carry running totals: the first to reach the best keeps its day.
  if (record.answered_score > test.answered_score) {
    test.answered_score = record.answered_score;
    test.date = record.date;
    test.grade = record.grade;
  }
}

}  // namespace

std::array<int, 3> ScanAnswersDate(std::string_view text) {
  std::array<int, 3> numbers{};
  size_t pos = 0;
  for (size_t i = 0; i < numbers.size(); ++i) {
    if (i > 0) {
      if (pos >= text.size() || text[pos] != '-') break;
      ++pos;
    }
    // A number beyond 32 bits names no date part: it reads as not scanned.
    const std::optional<int32_t> number = ScanDecimal(text, pos);
    if (!number) break;
    numbers[i] = *number;
  }
  return numbers;
}

namespace {

void AddEntry(const plat::XmlElement& element, size_t j, std::vector<TAnswersEntry>& entries) {
  TAnswersEntry record;
  const char* fault = ParseRecord(element, record);
  if (*fault != '\0') {
    LogMessage("answers record %d skipped: %s", static_cast<int>(j), fault);
    return;
  }
  entries.push_back(std::move(record));
}

// The records that stand whole in a document that is no longer XML as a
// whole (a write cut short, a hand edit gone wrong): each "<Record>" up to
// the first "</Record>" after it that reads as an element by itself. A
// damaged record that runs into the next one spoils only itself. Nullopt
// when not one record stands whole.
std::optional<std::vector<TAnswersEntry>> SalvageAnswersRecords(std::string_view bytes) {
  constexpr std::string_view kOpen = "<Record>";
  constexpr std::string_view kClose = "</Record>";
  std::vector<TAnswersEntry> entries;
  bool any_whole = false;
  size_t j = 0;
  for (size_t start = bytes.find(kOpen); start != std::string_view::npos; ++j) {
    // Each search stops at the next opening: one pass over the file, however it is cut.
    const size_t next = bytes.find(kOpen, start + kOpen.size());
    const std::string_view span =
        bytes.substr(start, next == std::string_view::npos ? std::string_view::npos : next - start);
    start = next;
    const size_t end = span.find(kClose);
    if (end == std::string_view::npos) continue;
    const std::string_view piece = span.substr(0, end + kClose.size());
    try {
      const plat::XmlDocument record = plat::XmlDocument::Parse(piece);
      any_whole = true;
      AddEntry(record.DocumentElement(), j, entries);
    } catch (const plat::XmlError& e) {
      LogMessage("answers record %d skipped: %s", static_cast<int>(j), e.what());
    }
  }
  if (!any_whole) return std::nullopt;
  return entries;
}

}  // namespace

std::optional<std::vector<TAnswersEntry>> ReadAnswersEntries(std::string_view bytes) {
  std::optional<plat::XmlDocument> document;
  try {
    document.emplace(plat::XmlDocument::Parse(bytes));
  } catch (const plat::XmlError& e) {
    LogMessage("answers that are not XML: %s; reading the records that stand whole", e.what());
    return SalvageAnswersRecords(bytes);
  }
  const std::vector<plat::XmlElement> records = document->DocumentElement().Children();
  LogMessage("Got root node, childnodes = %d", static_cast<int>(records.size()));
  std::vector<TAnswersEntry> entries;
  entries.reserve(records.size());
  for (size_t j = 0; j < records.size(); ++j) AddEntry(records[j], j, entries);
  return entries;
}

namespace {

void FillSubjects(const std::vector<TAnswersEntry>& entries, TSubjects& subjects) {
  subjects.Clear();
  for (const TAnswersEntry& entry : entries) AddRecord(entry, subjects);
}

}  // namespace

bool ReadAnswersDocument(std::string_view bytes, TSubjects& subjects) {
  const std::optional<std::vector<TAnswersEntry>> entries = ReadAnswersEntries(bytes);
  if (!entries) return false;
  FillSubjects(*entries, subjects);
  return true;
}

bool TAnswersCache::Read(const std::string& path, const plat::FileStamp& stamp, TSubjects& subjects) {
  const auto found = kept_.find(path);
  if (found != kept_.end() && found->second.stamp == stamp) {
    found->second.read = true;
    FillSubjects(found->second.entries, subjects);
    return true;
  }
  std::optional<std::vector<TAnswersEntry>> entries = ReadAnswersEntries(plat::ReadWholeFile(path));
  if (!entries) return false;
  FillSubjects(*entries, subjects);
  // Kept with the stamp seen before the reading: a change meanwhile shows next time.
  kept_.insert_or_assign(path, Kept{stamp, std::move(*entries), true});
  return true;
}

void TAnswersCache::DropUnread() {
  std::erase_if(kept_, [](const auto& entry) { return !entry.second.read; });
  for (auto& entry : kept_) entry.second.read = false;
}

void CalcUserStats(TUsersList& users, const std::string& data_folder, TAnswersCache* cache) {
  const plat::LocalTime now = plat::ProcessClock().Now();
  plat::DateTime today = 0;
  if (plat::TryEncodeDate(now.year, now.month, now.day, today)) users.SetStatsDate(today);
  LogMessage("Got datetime, users count = %d", users.Count());
  // A user whose folder is another's reads none: those records are the other's.
  std::unordered_set<std::string> without_folder;
  for (const TFolderFault& fault : FolderFaults(users)) without_folder.insert(fault.login);
  for (int i = 0; i < users.Count(); ++i) {
    LogMessage("Users %d", i);
    TUser& user = *users.GetUser(i);
    if (without_folder.contains(user.GetLoginName())) continue;
    // The names as written first: one look at the disk where they stand so.
    std::string path = AnswersFilePathAsWritten(data_folder, user.GetLoginName());
    std::optional<plat::FileStamp> stamp = path.empty() ? std::nullopt : plat::FileStampOf(path);
    if (!stamp) {
      path = AnswersFilePath(data_folder, user.GetLoginName());
      stamp = path.empty() ? std::nullopt : plat::FileStampOf(path);
    }
    if (!stamp) {
      LogMessage("File doesn't exist: %s", path.c_str());
      continue;
    }
    LogMessage("File exists: %s", path.c_str());
    try {
      const bool read = cache ? cache->Read(path, *stamp, user.GetSubjects())
                              : ReadAnswersDocument(plat::ReadWholeFile(path), user.GetSubjects());
      if (!read) LogMessage("Users %d: %s kept the records of the last reading", i, path.c_str());
    } catch (const plat::FileError& e) {
      LogMessage("Users %d: cannot read %s: %s", i, path.c_str(), e.what());
    }
  }
  if (cache) cache->DropUnread();
}

namespace {

bool IsBlankByte(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The number between <tag> and </tag> inside the record; nullopt when either
// is missing or the text between is no number.
std::optional<int32_t> RecordNumber(std::string_view record, std::string_view tag) {
  const std::string open = "<" + std::string(tag) + ">";
  const std::string close = "</" + std::string(tag) + ">";
  const size_t start = record.find(open);
  if (start == std::string_view::npos) return std::nullopt;
  const size_t from = start + open.size();
  const size_t end = record.find(close, from);
  if (end == std::string_view::npos) return std::nullopt;
  std::string_view value = record.substr(from, end - from);
  while (!value.empty() && IsBlankByte(value.front())) value.remove_prefix(1);
  while (!value.empty() && IsBlankByte(value.back())) value.remove_suffix(1);
  return plat::ParseInt(value);
}

}  // namespace

std::optional<int32_t> LargestRecordedTestId(const std::string& data_folder, std::string_view login_name,
                                             int32_t subject) {
  const std::string path = AnswersFilePath(data_folder, login_name);
  if (path.empty() || !plat::FileExists(path)) return std::nullopt;
  const std::string bytes = plat::ReadWholeFile(path);
  const std::string_view text = bytes;
  std::optional<int32_t> largest;
  for (size_t at = text.find("<Record>"); at != std::string_view::npos; at = text.find("<Record>", at + 1)) {
    const size_t end = text.find("</Record>", at);
    const std::string_view record = text.substr(at, end == std::string_view::npos ? end : end - at);
    if (RecordNumber(record, "Subject") != subject) continue;
    if (const std::optional<int32_t> id = RecordNumber(record, "Testid"); id && (!largest || *id > *largest))
      largest = id;
  }
  return largest;
}

}  // namespace content
