/*
 * Owns a subject's questions as heap objects in one vector, each created through AddNew with this
 * list as its owner. It fills them from index text, one row per non-empty line. The position-based
 * edits check their indexes and do nothing when out of range. Clear also resets the modified mark.
 */
#include "content/project/questions_list.h"

#include <utility>

#include "content/package/xor_file_stream.h"
#include "content/text/course_text.h"
#include "content/text/file_helpers.h"
#include "content/text/text_lines.h"

namespace content {

void TQuestionsList::Clear() {
  questions_.clear();
  modified_ = 0;
}

TQuestion* TQuestionsList::GetQuestion(int i) const {
  return i >= 0 && i < Count() ? questions_[static_cast<size_t>(i)].get() : nullptr;
}

TQuestion* TQuestionsList::AddNew() {
  questions_.push_back(std::make_unique<TQuestion>(this, ""));
  return questions_.back().get();
}

void TQuestionsList::Delete(int i) {
  if (i < 0 || i >= Count()) return;
  questions_.erase(questions_.begin() + i);
}

// Compacts in one pass: kept questions move forward and the tail is cut off. Places past the end
// of marked count as unmarked, so four questions with marked {false, true} keep questions 0, 2 and
// 3.
void TQuestionsList::DeleteMarked(const std::vector<bool>& marked) {
  size_t kept = 0;
  for (size_t i = 0; i < questions_.size(); ++i)
    if (i >= marked.size() || !marked[i]) questions_[kept++] = std::move(questions_[i]);
  questions_.resize(kept);
}

void TQuestionsList::Exchange(int i, int j) {
  if (i < 0 || i >= Count() || j < 0 || j >= Count()) return;
  std::swap(questions_[static_cast<size_t>(i)], questions_[static_cast<size_t>(j)]);
}

void TQuestionsList::LoadFromIndexText(std::string_view text) {
  // Rows load without a folder, so movie names stay as written in the index.
  for (const std::string& row : NonEmptyLines(text)) AddNew()->LoadFromIndexRow(row);
}

bool TQuestionsList::LoadFromFile(const std::string& path) {
  LoadFromIndexText(CourseText(ReadFileToString(path)));
  return true;
}

bool TQuestionsList::LoadFromPackage(std::string_view name, const TXORFileStream& package) {
  if (!package.FileExists(name)) return false;
  LoadFromIndexText(CourseText(package.ReadToString(name)));
  return true;
}

}  // namespace content
