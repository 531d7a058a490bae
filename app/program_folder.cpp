/*
 * The folder of the running program's file, or an empty string when that file cannot be
 * determined.
 */
#include "app/program_folder.h"

#include "platform/files/files.h"
#include "platform/files/path_lookup.h"

namespace app {

std::string ProgramFolder() {
  const std::string program = plat::ProgramFile();
  return program.empty() ? "" : plat::FolderPart(program);
}

}  // namespace app
