/*
 * Forwards whole-file reads and one-step writes to the platform file functions.
 */
#include "content/text/file_helpers.h"

#include "platform/files/files.h"

namespace content {

std::string ReadFileToString(const std::string& path) { return plat::ReadWholeFile(path); }

void WriteStringToFile(const std::string& path, std::string_view text, plat::FileAccess access) {
  plat::WriteFileAtomic(path, text, access);
}

}  // namespace content
