/*
 * Fills the record of the open content. Locate sets the content's location and names its session
 * state file after the project id. LoadPackageSettings replaces the title, subject titles and
 * grades with those read from a package, logging any read that throws.
 */
#include "server/services/open_content.h"

#include <exception>

#include "content/text/course_text.h"
#include "content/text/debug_log.h"
#include "content/text/text_lines.h"
#include "platform/text/ascii.h"

namespace server {

void TOpenContent::Locate(const std::string& path, const std::string& project_id) {
  folder = path;
  state_file = content::TSessionStateFile(project_id, path);
}

void TOpenContent::LoadPackageSettings(const content::TXORFileStream& package) {
  // Cleared first so that nothing from content opened before survives. A throw partway through
  // keeps only what was read before it.
  project_title.clear();
  subject_titles.clear();
  grades.Clear();
  try {
    // Editors end the title's line; a window's title shows no line end.
    project_title = plat::TrimBlanks(content::CourseText(package.ReadToString("projecttitle.txt")));
    subject_titles = content::SplitLines(content::CourseText(package.ReadToString("subjects.sysdata")));
    grades.LoadFromText(content::CourseText(package.ReadToString("grades.sysdata")));
  } catch (const std::exception& e) {
    content::LogMessage("cannot read the content's settings: %s", e.what());
  }
}

}  // namespace server
