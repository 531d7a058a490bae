// What the open content is, as opening found it: where it lies, where its
// skip-start-page state file goes, whether it skips the start page, and a
// package's title, subject titles and grades.
// The quiz session sets it when content opens; the services read it.
#pragma once

#include <string>

#include "content/learners/session_files.h"
#include "content/package/xor_file_stream.h"
#include "content/text/text_lists.h"
#include "server/quiz/grade_table.h"

namespace server {

struct TOpenContent {
  // Folder mode: the content folder with a trailing '/'; packed mode: the
  // package's path; "" before any content opened.
  std::string folder;
  // Named by the project id read when the content opened.
  content::TSessionStateFile state_file;
  bool skip_start_page = false;
  // A package's "projecttitle.txt" (without blanks and line ends around it),
  // "subjects.sysdata" lines (line i is the title of subject i + 1) and
  // "grades.sysdata"; folder mode keeps those of a package opened before.
  std::string project_title;
  content::TStringList subject_titles;
  TGradeTable grades;

  // Sets where the content lies, and its project id ("" for none).
  void Locate(const std::string& path, const std::string& project_id);
  // Reads the package's title, subject titles and grades; what cannot be
  // read is logged and left empty.
  void LoadPackageSettings(const content::TXORFileStream& package);
};

}  // namespace server
