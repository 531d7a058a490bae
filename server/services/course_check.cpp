#include "server/services/course_check.h"

#include <array>
#include <exception>
#include <optional>
#include <string_view>

#include "content/learners/table_file.h"
#include "content/project/search_data.h"
#include "content/text/course_text.h"
#include "content/text/debug_log.h"
#include "server/quiz/project_ini.h"
#include "server/sessions/session_params.h"

namespace server {
namespace {

constexpr std::array<std::string_view, 3> kPrintTemplates = {"PrintQuestion.html", "PrintFeedback.html",
                                                             "PrintPerfomance.html"};
// The course's text files read by the one rule, besides the question banks
// and the search data.
constexpr std::array<std::string_view, 4> kTextFiles = {"project.ini", "projecttitle.txt", "subjects.sysdata",
                                                        "grades.sysdata"};

// The file's bytes; nullopt when the course has none or it cannot be read.
std::optional<std::string> Bytes(const TContentFiles& files, std::string_view name) {
  try {
    return files.ReadContentText(name);
  } catch (const std::exception& e) {
    content::LogMessage("cannot read %.*s: %s", static_cast<int>(name.size()), name.data(), e.what());
    return std::nullopt;
  }
}

void AddLacks(std::vector<std::string>& faults, std::string_view name, const std::optional<std::string>& bytes) {
  if (!bytes) return;
  const std::string words = content::LackedCharactersWords(name, content::CourseTextLacks(*bytes));
  if (!words.empty()) faults.push_back(words);
}

// Subjects listed beyond the test slots.
void CheckSubjectCount(const TOpenContent& open_content, std::vector<std::string>& faults) {
  const int last_slot = TQuizSessionParams::kTestSlots - 1;
  const int listed = static_cast<int>(open_content.subject_titles.size());
  if (listed > last_slot)
    faults.push_back("subjects.sysdata lists " + std::to_string(listed) + " subjects, but a test can be drawn for " +
                     "subjects 1 to " + std::to_string(last_slot) + " only: subjects " + std::to_string(last_slot + 1) +
                     " to " + std::to_string(listed) + " cannot be taken.");
}

// Every question bank a test can be drawn from, listed or not; a listed
// subject (in a package, which lists them) without one.
void CheckQuestionBanks(const TContentFiles& files, const std::vector<std::string>& listed,
                        std::vector<std::string>& faults) {
  for (int subject = 0; subject < TQuizSessionParams::kTestSlots; ++subject) {
    const std::string bank = QuestionIndexName(subject);
    const std::optional<std::string> bytes = Bytes(files, bank);
    AddLacks(faults, bank, bytes);
    const bool is_listed = subject >= 1 && static_cast<size_t>(subject) <= listed.size() &&
                           !listed[static_cast<size_t>(subject - 1)].empty();
    if (!bytes && is_listed)
      faults.push_back("subject " + std::to_string(subject) + " has no question bank " + bank +
                       ": its test has no questions.");
  }
}

// Every missing template in one line: many courses print nothing.
void CheckPrintTemplates(const TContentFiles& files, std::vector<std::string>& faults) {
  std::string missing;
  for (const std::string_view name : kPrintTemplates) {
    if (Bytes(files, name)) continue;
    if (!missing.empty()) missing += ", ";
    missing += name;
  }
  if (!missing.empty())
    faults.push_back("the print templates " + missing + " are missing: the printed pages they make say so instead.");
}

// The search data's texts are percent-encoded: their characters show once read.
void CheckSearchData(const TContentFiles& files, std::vector<std::string>& faults) {
  const std::optional<std::string> bytes = Bytes(files, "Search.xml");
  if (!bytes) return;
  try {
    const std::string words = content::LackedCharactersWords("Search.xml", content::TSearchIndex::Read(*bytes).Lacks());
    if (!words.empty()) faults.push_back(words);
  } catch (const content::SearchDataError& e) {
    faults.push_back(std::string(e.what()) + " (Search.xml): a search gets the \"Invalid request\" page.");
  }
}

}  // namespace

std::vector<std::string> CourseFaults(const TContentFiles& files, const TOpenContent& open_content,
                                      const content::TXORFileStream* package) {
  std::vector<std::string> faults;
  // Folder mode lists no subjects of its own.
  static const std::vector<std::string> kNone;
  if (package != nullptr) CheckSubjectCount(open_content, faults);
  CheckQuestionBanks(files, package != nullptr ? open_content.subject_titles : kNone, faults);
  CheckPrintTemplates(files, faults);
  for (const std::string_view name : kTextFiles) AddLacks(faults, name, Bytes(files, name));
  CheckSearchData(files, faults);
  if (package != nullptr) {
    for (const std::string_view suffix : {content::kUsersTableSuffix, content::kGroupsTableSuffix}) {
      const std::string name = std::string(content::kTablesBase) + std::string(suffix);
      if (package->FileExists(name)) AddLacks(faults, name, package->ReadToString(name));
    }
  }
  return faults;
}

}  // namespace server
