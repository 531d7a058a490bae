/*
 * Writes go to a temporary file beside the target; Commit syncs, closes and renames it into place,
 * and failure or destruction before that removes it.
 */
#include "platform/files/atomic_file.h"

#include "platform/files/removal.h"

namespace plat {

AtomicFile::AtomicFile(std::string path, FileAccess access)
    : path_(std::move(path)), temp_(File::CreateBeside(path_, access)) {}

AtomicFile::~AtomicFile() { Discard(); }

void AtomicFile::Discard() noexcept {
  if (temp_.path().empty()) return;
  const std::string temp = temp_.path();
  // Clearing temp_ before removal makes any later Discard return at once.
  temp_ = File();
  RemoveFile(temp);
}

void AtomicFile::Write(std::string_view data) {
  if (!temp_.IsOpen()) throw FileError(path_, "the file is closed");
  try {
    temp_.Write(data);
  } catch (const FileError& e) {
    throw FileError(path_, e.reason());
  }
}

void AtomicFile::Commit() {
  if (!temp_.IsOpen()) throw FileError(path_, "the file is closed");
  try {
    temp_.Sync();
    temp_.Close();
    RenameFile(temp_.path(), path_);
  } catch (const FileError& e) {
    Discard();
    // The reason, under the name the caller gave.
    throw FileError(path_, e.reason());
  }
  // An empty File leaves nothing for the destructor to remove.
  temp_ = File();
}

}  // namespace plat
