// Where a learner's folder and its files lie: "Sessions/<safe login name>"
// in the data folder (data_folder.h), named by the login name
// (folder_name.h). It holds the learner's answers.xml (answers_record.h)
// and last session (session_files.h).
#pragma once

#include <string>
#include <string_view>

#include "content/learners/data_folder.h"

namespace content {

// data folder + "Sessions", as it stands on disk (see DataFilePath); no
// trailing '/'.
std::string SessionsFolderPath(const std::string& data_folder);

// data folder + "Sessions/" + the login name's safe name, each component
// that exists as it stands on disk (see DataFilePath); no trailing '/'.
std::string LearnerFolderPath(const std::string& data_folder, std::string_view login);

// The file of that name in the learner's folder, found the same way.
std::string LearnerFilePath(const std::string& data_folder, std::string_view login, std::string_view name);
// The same path with every name as written: what LearnerFilePath gives
// whenever a file stands there.
std::string LearnerFilePathAsWritten(const std::string& data_folder, std::string_view login, std::string_view name);

}  // namespace content
