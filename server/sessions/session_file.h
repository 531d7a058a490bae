// A session file's bytes: the magic, then one stored session
// (session_params.h). Where the files lie, their companions and the test
// of the magic are content/learners/session_files.h's.
#pragma once

#include <string>

#include "server/sessions/session_params.h"

namespace server {

// The whole file: the magic and the stored session.
std::string SessionFileBytes(const TQuizSessionParams& session);
// Writes the file through a temporary name, creating missing folders.
// Throws plat::FileError; the old file then stays.
void WriteSessionFile(const std::string& path, const TQuizSessionParams& session);

// Fills the session from the file (see TQuizSessionParams::LoadFromStream).
// False, with the session unchanged and the reason logged, when the file
// lacks the magic or does not hold a whole session. Throws plat::FileError
// when the file cannot be read.
bool LoadSessionFile(const std::string& path, TQuizSessionParams& session);

}  // namespace server
