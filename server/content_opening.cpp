// Selecting the content: folder or package, the data folder, and the small
// files that come with the content.
#include <memory>
#include <optional>
#include <utility>

#include "content/learners/data_folder.h"
#include "content/learners/tables.h"
#include "content/package/content_paths.h"
#include "content/text/debug_log.h"
#include "content/text/user_notice.h"
#include "platform/files/files.h"
#include "platform/files/path_lookup.h"
#include "platform/files/paths.h"
#include "server/http/method_log.h"
#include "server/services/course_check.h"
#include "server/quiz_session.h"

namespace server {
namespace {

std::string AbsoluteFolder(const std::string& folder) { return plat::WithTrailingSlash(plat::AbsolutePath(folder)); }

// The absolute folder that holds the file, with a trailing '/'.
std::string FolderOfFile(const std::string& file) { return plat::FolderPart(plat::AbsolutePath(file)); }

std::string HeldElsewhereText(const std::string& data_folder) {
  return "The data folder " + data_folder +
         " is in use by another player: close that player, then start this one again.";
}

// What a package that did not open says, in words its user acts on; the
// layout's detail (offsets, sizes) goes to the debug log only.
std::string PackageErrorText(const std::exception& error) {
  if (dynamic_cast<const content::PackageFormatError*>(&error))
    return "the package is damaged or incomplete: copying it again may help";
  if (const auto* file = dynamic_cast<const plat::FileError*>(&error))
    return "the package cannot be read (" + file->reason() + ")";
  return error.what();
}

// What the course lacks or exceeds, one line each on standard error.
void NameCourseFaults(const std::string& course, const TContentFiles& files, const TOpenContent& open_content,
                      const content::TXORFileStream* package) {
  for (const std::string& fault : CourseFaults(files, open_content, package))
    content::NoticeToUser("%s: %s", course.c_str(), fault.c_str());
}

}  // namespace

bool TQuizSession::SetPath(const std::string& path) {
  TMethodLog log("SetPath");
  pages_.ForgetSearchData();
  content_.Clear();
  Close();
  content_error_.clear();
  data_folder_held_elsewhere_ = false;
  data_folder_.unwritable_reason.clear();

  if (content::IsXORFileStream(path)) return OpenPackage(path);

  std::string folder = path;
  if (plat::FileExists(folder)) {
    folder = plat::FolderPart(path);
    if (folder.empty()) folder = "./";
    content::NoticeFolderInsteadOfPackage(path, AbsoluteFolder(folder));
  }
  if (!plat::FolderExists(folder)) {
    // Neither package, file nor folder: the previous folder, if any, stays.
    if (!open_content_.folder.empty() && plat::FolderExists(open_content_.folder)) {
      content_.SetFolder(open_content_.folder);
      content_.SetDataFolder(data_folder_.path);
    }
    content_error_ = "no such file or folder: " + path;
    content::LogMessage("%s", content_error_.c_str());
    return false;
  }
  return OpenFolder(AbsoluteFolder(folder));
}

bool TQuizSession::OpenFolder(const std::string& folder) {
  open_content_.Locate(folder, content::ReadProjectId(folder));
  content_.SetFolder(open_content_.folder);
  project_id_.clear();
  const content::TSessionDataFolder shared_data = content::SessionDataFolder();
  data_folder_.path = shared_data.folder.empty() ? open_content_.folder : shared_data.folder;
  if (!TakeDataFolder(shared_data.problem)) return false;
  content_.SetDataFolder(data_folder_.path);
  tables_.LoadTables(open_content_.folder, content_.GetPackage());
  open_content_.skip_start_page = content::IsSkipStartPage(open_content_.folder);
  TidyDataFolder();
  NameCourseFaults(open_content_.folder, files_, open_content_, nullptr);
  return true;
}

bool TQuizSession::OpenPackage(const std::string& path) {
  open_content_.Locate("", "");
  try {
    content_.SetPackage(
        std::make_unique<content::TXORFileStream>(path, content::TXORFileStream::kRead, content::kPackageKey));
  } catch (const std::exception& e) {
    content_error_ = PackageErrorText(e);
    content::LogMessage("cannot open the package: %s", e.what());
    return false;
  }
  const content::TXORFileStream& package = *content_.GetPackage();
  // The id names a folder: one that could lead elsewhere counts as none.
  project_id_ = content::ReadProjectId(path);
  open_content_.Locate(path, project_id_);

  const content::TSessionDataFolder shared_data = content::SessionDataFolder();
  const std::string base = shared_data.folder.empty() ? FolderOfFile(path) : shared_data.folder;
  // Without an id of its own a package keeps its learners' records in a
  // folder named after its file: never in the folder other packages share.
  data_folder_.path = base + DataFolderName() + "/";
  if (project_id_.empty())
    content::NoticeToUser("%s %s: its learner data is kept in %s, named after the package file. Give the course a "
                          "projectid.txt of one line that names a folder to keep it elsewhere.",
                          path.c_str(), content::ProjectIdProblem(path).c_str(), data_folder_.path.c_str());
  const std::string earlier = content::EarlierDataFolderName(path);
  MoveEarlierLearnerData(earlier.empty() ? base : base + earlier + "/");
  if (!TakeDataFolder(shared_data.problem)) return false;

  CheckTimeStamp();
  tables_.LoadTables(open_content_.folder, content_.GetPackage());
  open_content_.skip_start_page = package.FileExists("SkipStartPage.sysdata");
  TidyDataFolder();
  RemoveStaleSessionFolders();
  open_content_.LoadPackageSettings(package);
  NameCourseFaults(path, files_, open_content_, &package);
  return true;
}

bool TQuizSession::TakeDataFolder(const std::string& setting_problem) {
  if (!setting_problem.empty())
    content::NoticeToUser("%s: learner data is kept in %s instead.", setting_problem.c_str(),
                          data_folder_.path.c_str());
  std::optional<std::string> unwritable;
  plat::FolderLock::Outcome outcome = data_lock_.Acquire(data_folder_.path, 0);
  if (outcome == plat::FolderLock::Outcome::kMissing) {
    try {
      plat::CreateFolders(data_folder_.path);
      outcome = data_lock_.Acquire(data_folder_.path, 0);
    } catch (const plat::FileError& e) {
      // A read-only medium, or a file in its place: nothing can be written there, by anyone.
      unwritable = e.reason();
    }
  }
  if (outcome == plat::FolderLock::Outcome::kBusy) {
    content_error_ = HeldElsewhereText(data_folder_.path);
    data_folder_held_elsewhere_ = true;
    content::LogMessage("%s", content_error_.c_str());
    data_folder_.path.clear();
    content_.Clear();
    return false;
  }
  if (outcome != plat::FolderLock::Outcome::kLocked)
    content::LogMessage("the data folder %s is not held: error %d", data_folder_.path.c_str(), data_lock_.ErrorCode());
  if (!unwritable) unwritable = plat::FolderWriteRefusal(data_folder_.path);
  data_folder_.unwritable_reason = unwritable.value_or("");
  if (unwritable) {
    content::NoticeToUser("The data folder %s cannot be written (%s): the content is served, but no result, session "
                          "or change made here is stored.",
                          data_folder_.path.c_str(), unwritable->c_str());
  }
  return true;
}

}  // namespace server
