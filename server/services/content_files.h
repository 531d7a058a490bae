// The content's files as the services read and send them: every name goes
// through the content road (TContentResolver), which must outlive this.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/http/net_stream.h"
#include "server/road/content_file.h"
#include "server/road/content_resolver.h"

namespace server {

class TContentFiles {
 public:
  explicit TContentFiles(const TContentResolver& content) : content_(content) {}
  TContentFiles(const TContentFiles&) = delete;
  TContentFiles& operator=(const TContentFiles&) = delete;

  // Sends a content file with its header and closes the channel. The name is
  // taken as the content road takes it (TContentResolver::Open); file, when
  // given, is that file already open. False when its type is not served or
  // it cannot be opened; nothing is sent then.
  bool SendFile(TNetStream* channel, std::string_view path, std::unique_ptr<TContentFile> file = nullptr) const;
  // A content file's text, each block of it up to its first NUL; "" when it
  // cannot be opened. A file marked as UTF-16 is read whole and given in
  // UTF-8 behind a UTF-8 byte-order mark, which names its set to a page.
  std::string LoadFileToString(std::string_view path) const;
  // The same text, or nullopt when the file cannot be opened, for callers
  // that tell a missing file from an empty one.
  std::optional<std::string> LoadFileText(std::string_view path) const;
  // Where a NUL ends a content file's text: in each block of kFileBlockSize
  // bytes, as the content's pages are read, or once for the whole text (a
  // file marked as UTF-16 has none: plat::TextBeforeNul; it is read whole).
  enum class NulEnd { kEachBlock, kWholeText };
  // A content file's text; nullopt when it cannot be opened. Throws
  // plat::FileError when it cannot be read.
  std::optional<std::string> ReadContentText(std::string_view name, NulEnd nul_end = NulEnd::kWholeText) const;
  // A course's own text file (a question index, project.ini) in the code
  // page, read by the one rule of content::CourseText; nullopt when it
  // cannot be opened. Throws plat::FileError when it cannot be read.
  std::optional<std::string> ReadCourseText(std::string_view name) const;
  // The text of the content file a request names; "" when the name is
  // refused or the file is absent.
  std::string LoadRequestedFile(std::string_view name) const;

 private:
  const TContentResolver& content_;
};

}  // namespace server
