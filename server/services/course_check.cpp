#include "server/services/course_check.h"

#include <array>
#include <exception>
#include <optional>
#include <string_view>

#include "content/learners/tables.h"
#include "content/text/course_text.h"
#include "content/text/debug_log.h"
#include "server/quiz/project_ini.h"
#include "server/sessions/session_params.h"

namespace server {
namespace {

constexpr std::array<std::string_view, 3> kPrintTemplates = {"PrintQuestion.html", "PrintFeedback.html",
                                                             "PrintPerfomance.html"};
// The course's text files read by the one rule, besides the question banks.
constexpr std::array<std::string_view, 5> kTextFiles = {"project.ini", "projecttitle.txt", "subjects.sysdata",
                                                        "grades.sysdata", "Search.xml"};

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

// The subjects listed: a test slot and a question bank for each.
void CheckSubjects(const TContentFiles& files, const TOpenContent& open_content, std::vector<std::string>& faults) {
  const int last_slot = TQuizSessionParams::kTestSlots - 1;
  const int listed = static_cast<int>(open_content.subject_titles.size());
  if (listed > last_slot)
    faults.push_back("subjects.sysdata lists " + std::to_string(listed) + " subjects, but a test can be drawn for " +
                     "subjects 1 to " + std::to_string(last_slot) + " only: subjects " + std::to_string(last_slot + 1) +
                     " to " + std::to_string(listed) + " cannot be taken.");
  for (int subject = 1; subject <= listed && subject <= last_slot; ++subject) {
    if (open_content.subject_titles[static_cast<size_t>(subject - 1)].empty()) continue;
    const std::string bank = QuestionIndexName(subject);
    const std::optional<std::string> bytes = Bytes(files, bank);
    if (!bytes) {
      faults.push_back("subject " + std::to_string(subject) + " has no question bank " + bank +
                       ": its test has no questions.");
      continue;
    }
    AddLacks(faults, bank, bytes);
  }
}

}  // namespace

std::vector<std::string> CourseFaults(const TContentFiles& files, const TOpenContent& open_content,
                                      const content::TXORFileStream* package) {
  std::vector<std::string> faults;
  // Folder mode lists no subjects of its own.
  if (package != nullptr) CheckSubjects(files, open_content, faults);
  // Many courses print nothing: a missing template goes to the debug log,
  // and the printed page says it in words.
  for (const std::string_view name : kPrintTemplates) {
    if (!Bytes(files, name))
      content::LogMessage("the print template %.*s is missing: its printed pages say so instead",
                          static_cast<int>(name.size()), name.data());
  }
  for (const std::string_view name : kTextFiles) AddLacks(faults, name, Bytes(files, name));
  if (package != nullptr) {
    for (const std::string_view suffix : {content::kUsersTableSuffix, content::kGroupsTableSuffix}) {
      const std::string name = std::string(content::kTablesBase) + std::string(suffix);
      if (package->FileExists(name)) AddLacks(faults, name, package->ReadToString(name));
    }
  }
  return faults;
}

}  // namespace server
