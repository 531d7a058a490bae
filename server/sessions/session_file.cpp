/*
 * Builds and reads session files. SessionFileBytes puts the magic int in front of the session's
 * own stored form, and WriteSessionFile writes those bytes out. LoadSessionFile checks the magic
 * before the session reads the rest, and turns a format error into a logged false.
 */
#include "server/sessions/session_file.h"

#include "content/learners/session_files.h"
#include "content/text/debug_log.h"
#include "content/text/file_helpers.h"
#include "server/sessions/session_stream.h"

namespace server {

std::string SessionFileBytes(const TQuizSessionParams& session) {
  std::string bytes;
  WriteStreamInt(bytes, static_cast<int32_t>(content::kSessionMagic));
  session.SaveToStream(bytes);
  return bytes;
}

void WriteSessionFile(const std::string& path, const TQuizSessionParams& session) {
  content::WriteStringToFile(path, SessionFileBytes(session));
}

bool LoadSessionFile(const std::string& path, TQuizSessionParams& session) {
  const std::string bytes = content::ReadFileToString(path);
  TSessionReader reader(bytes);
  try {
    // The length test comes first, so a file shorter than one int is reported as not a stored
    // session.
    if (reader.Remaining() < 4 || static_cast<uint32_t>(ReadStreamInt(reader)) != content::kSessionMagic) {
      content::LogMessage("not a stored session: %s", path.c_str());
      return false;
    }
    session.LoadFromStream(reader);
    return true;
  } catch (const SessionFormatError& e) {
    content::LogMessage("cannot read the stored session %s: %s", path.c_str(), e.what());
    return false;
  }
}

}  // namespace server
