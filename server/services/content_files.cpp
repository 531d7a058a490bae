#include "server/services/content_files.h"

#include <string>
#include <utility>

#include "content/text/course_text.h"
#include "content/text/debug_log.h"
#include "platform/text/code_page.h"
#include "server/http/http_reply.h"
#include "server/http/method_log.h"
#include "server/road/requested_name.h"

namespace server {

bool TContentFiles::SendFile(TNetStream* channel, std::string_view path, std::unique_ptr<TContentFile> file) const {
  TMethodLog log("SendFile");
  content::LogMessage("filename: %.*s", static_cast<int>(path.size()), path.data());
  const std::string_view type = ContentTypeOf(path);
  if (type.empty()) {
    content::LogMessage("invalid file type");
    return false;
  }
  if (channel == nullptr) return false;
  if (!file) file = content_.Open(path);
  if (!file) return false;
  const int64_t size = file->Size();
  // The reply owns the open file: switching content or a disconnect in the
  // middle of the reply frees nothing it still reads.
  if (!channel->WriteString(FileReplyHeader(type, size)) ||
      !channel->WriteFrom(std::make_unique<TContentFileSource>(std::move(file))))
    content::LogMessage("error");
  channel->Close();
  return true;
}

std::string TContentFiles::LoadFileToString(std::string_view path) const {
  TMethodLog log("LoadFileToString");
  return LoadFileText(path).value_or("");
}

std::optional<std::string> TContentFiles::LoadFileText(std::string_view path) const {
  std::optional<std::string> text = ReadContentText(path, NulEnd::kEachBlock);
  // A page or script saved as UTF-16 reads as its UTF-8, marked as such so
  // that a template is filled in that set.
  if (!text) return text;
  if (const std::optional<std::string> utf8 = plat::Utf16FileToUtf8(*text))
    *text = "\xEF\xBB\xBF" + std::string(plat::TextBeforeNul(*utf8));
  return text;
}

std::optional<std::string> TContentFiles::ReadContentText(std::string_view name, NulEnd nul_end) const {
  std::unique_ptr<TContentFile> file = content_.Open(name);
  if (!file) return std::nullopt;
  std::string text;
  std::string block(kFileBlockSize, '\0');
  for (bool first = true;; first = false) {
    const int64_t got = file->Read(block.data(), static_cast<int64_t>(block.size()));
    if (got <= 0) break;
    const std::string_view piece(block.data(), static_cast<size_t>(got));
    // A file marked as UTF-16 has NUL bytes in its characters: it is read whole.
    if (first && plat::IsUtf16File(piece)) nul_end = NulEnd::kWholeText;
    if (nul_end == NulEnd::kWholeText) {
      text.append(piece);
      continue;
    }
    text.append(piece.substr(0, piece.find('\0')));
  }
  if (nul_end == NulEnd::kWholeText) text.resize(plat::TextBeforeNul(text).size());
  return text;
}

std::optional<std::string> TContentFiles::ReadCourseText(std::string_view name) const {
  std::optional<std::string> text = ReadContentText(name);
  if (text) *text = content::CourseText(*text);
  return text;
}

std::string TContentFiles::LoadRequestedFile(std::string_view name) const {
  if (!IsRequestedContentName(name)) {
    content::LogMessage("refused file name: %s", std::string(name).c_str());
    return "";
  }
  return LoadFileToString(name);
}

}  // namespace server
