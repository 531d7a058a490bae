/*
 * Builds the paths of the sessions folder and of a learner's folder and files from the data folder
 * and the MakeSafeName form of the login name. All of them share one relative path; three resolve
 * it through DataFilePath.
 */
#include "content/learners/learner_folder.h"

#include "content/learners/data_folder.h"
#include "content/learners/folder_name.h"
#include "platform/files/files.h"

namespace content {
namespace {

std::string BelowDataFolder(std::string_view login) {
  return std::string(kSessionsFolder) + "/" + MakeSafeName(login);
}

}  // namespace

std::string SessionsFolderPath(const std::string& data_folder) { return DataFilePath(data_folder, kSessionsFolder); }

std::string LearnerFolderPath(const std::string& data_folder, std::string_view login) {
  return DataFilePath(data_folder, BelowDataFolder(login));
}

std::string LearnerFilePath(const std::string& data_folder, std::string_view login, std::string_view name) {
  return DataFilePath(data_folder, BelowDataFolder(login) + "/" + std::string(name));
}

std::string LearnerFilePathAsWritten(const std::string& data_folder, std::string_view login, std::string_view name) {
  // Joins the names with '/' after the data folder without resolving any component.
  return plat::WithTrailingSlash(data_folder) + BelowDataFolder(login) + "/" + std::string(name);
}

}  // namespace content
