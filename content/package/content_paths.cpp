/*
 * Finds a content's files, whether it is given as a package, as a file in the content folder or as
 * a folder, and reads from its projectid.txt the id that names its learner data folder. Package
 * content is read through TXORFileStream, and other content is resolved under its folder with
 * plat::ResolveUnder. ReadProjectIdFile is where the raw id bytes come from. ReadProjectId and
 * ProjectIdProblem clean those bytes with ProjectIdOf and judge them with IsUsableProjectId.
 * EarlierDataFolderName skips the cleaning so that it yields the folder names earlier players
 * used.
 */
#include "content/package/content_paths.h"

#include <memory>
#include <optional>

#include "content/package/xor_file_stream.h"
#include "content/text/debug_log.h"
#include "content/text/user_notice.h"
#include "platform/files/files.h"
#include "platform/files/paths.h"
#include "platform/files/special_folders.h"
#include "platform/text/ascii.h"
#include "platform/text/code_page.h"

namespace content {
namespace {

// Opens the content as a package when it is one; null otherwise or when its
// directory is unusable.
std::unique_ptr<TXORFileStream> OpenPackage(const std::string& content_path) {
  // The magic check comes first, so a plain file is never parsed as a package; a file that has the
  // magic but a bad layout is logged and gives null as well.
  if (!IsXORFileStream(content_path)) return nullptr;
  try {
    return std::make_unique<TXORFileStream>(content_path, TXORFileStream::kRead, kPackageKey);
  } catch (const std::exception& e) {
    LogMessage("cannot open package: %s", e.what());
    return nullptr;
  }
}

constexpr std::string_view kPackageExtension = ".vrn";

bool IsUsableProjectId(const std::string& id) {
  // Rejects anything that cannot name exactly one folder: "a/b", "..", or an id with a control
  // byte all fail, while "course 1" passes.
  if (id.empty() || id == "." || id == "..") return false;
  for (char c : id)
    if (c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20) return false;
  return true;
}

constexpr char kIdFile[] = "projectid.txt";

// The bytes of the content's "projectid.txt"; nullopt when it has none or
// it cannot be read.
std::optional<std::string> ReadProjectIdFile(const std::string& content_path) {
  // ReadToString stops at the entry's first NUL, so bytes after it never reach ProjectIdOf.
  if (const auto package = OpenPackage(content_path)) {
    if (!package->FileExists(kIdFile)) return std::nullopt;
    return package->ReadToString(kIdFile);
  }
  // A file with the package magic that failed to open gives no id, instead of falling back to a
  // loose projectid.txt beside it.
  if (IsXORFileStream(content_path)) return std::nullopt;
  const std::string folder = ContentFolderOf(content_path);
  // As in CombineContentPath, an empty result means there is no file below the folder to read.
  const auto path = folder.empty() ? std::nullopt : plat::ResolveUnder(folder, kIdFile);
  if (!path) return std::nullopt;
  try {
    return plat::ReadWholeFile(*path);
  } catch (const plat::FileError& e) {
    LogMessage("cannot read the project id: %s", e.what());
    return std::nullopt;
  }
}

}  // namespace

std::string ContentFolderOf(const std::string& content_path) {
  // A folder "course" gives "course/" and a file "course/index.htm" gives its folder; a path to
  // nothing is first turned to forward slashes, so its folder part is still found.
  if (plat::FolderExists(content_path)) return plat::WithTrailingSlash(content_path);
  if (plat::FileExists(content_path)) return plat::FolderPart(content_path);
  return plat::FolderPart(plat::ToForwardSlashes(content_path));
}

std::string CombineContentPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || !plat::FolderExists(folder)) return name;
  std::string relative = plat::ToForwardSlashes(name);
  // "/img/a.png" is taken below folder rather than as an absolute path; a name of only "/" ends up
  // empty and is returned as given.
  if (!relative.empty() && relative.front() == '/') relative.erase(0, 1);
  if (relative.empty()) return name;
  const auto full = plat::ResolveUnder(folder, relative);
  return full ? *full : name;
}

bool GetSpecialFolderPath(std::string& path, int folder_id, bool create) {
  // Any other id fails and leaves path untouched.
  if (folder_id != kAppDataFolderId) return false;
  const auto folder = plat::AppDataFolder(create);
  if (!folder) return false;
  path = *folder;
  return true;
}

bool IsSkipStartPage(const std::string& content_path) {
  static const char kMarker[] = "skipstartpage.sysdata";
  // The same three cases as ReadProjectIdFile: package, file with the magic that failed to open,
  // plain folder.
  if (const auto package = OpenPackage(content_path)) return package->FileExists(kMarker);
  if (IsXORFileStream(content_path)) return false;
  const std::string folder = ContentFolderOf(content_path);
  if (folder.empty()) return false;
  return plat::ResolveUnder(folder, kMarker).has_value();
}

std::string ProjectIdOf(std::string_view file_bytes) {
  // Saved as UTF-16, the id is the one its UTF-8 save would give.
  const std::optional<std::string> utf8 = plat::Utf16FileToUtf8(file_bytes);
  std::string_view id = plat::WithoutByteOrderMark(utf8 ? *utf8 : file_bytes);
  // With no NUL, find gives npos and substr keeps the whole text.
  id = id.substr(0, id.find('\0'));
  // "echo id > projectid.txt" and most editors end the line; Windows' echo
  // leaves a blank in front of the end, and Windows drops blanks at the end
  // of a folder's name.
  while (!id.empty() && (id.back() == '\n' || id.back() == '\r' || id.back() == ' ' || id.back() == '\t'))
    id.remove_suffix(1);
  // Example: a byte-order mark followed by "course1 \r\n" gives "course1".
  return std::string(id);
}

std::string ProjectIdTextProblem(std::string_view file_bytes) {
  const std::string id = ProjectIdOf(file_bytes);
  // Reported on its own, so the message never shows an empty id in quotes.
  if (id.empty()) return "its projectid.txt is empty";
  if (IsUsableProjectId(id)) return "";
  // Control bytes are shown as upper-case hex escapes, so "a", a tab, "b" reads a\x09b, while '/'
  // is shown as it is.
  constexpr char kDigits[] = "0123456789ABCDEF";
  std::string shown;
  for (const char c : id) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20) {
      shown += std::string("\\x") + kDigits[byte >> 4] + kDigits[byte & 0xF];
    } else {
      shown += c;
    }
  }
  return "its projectid.txt holds \"" + shown + "\", which cannot name a folder";
}

std::string ReadProjectId(const std::string& content_path) {
  const std::optional<std::string> bytes = ReadProjectIdFile(content_path);
  if (!bytes) return "";
  std::string id = ProjectIdOf(*bytes);
  // An unusable id gives "" just as a missing file does; ProjectIdProblem says which case it was.
  return IsUsableProjectId(id) ? id : "";
}

std::string ProjectIdProblem(const std::string& content_path) {
  const std::optional<std::string> bytes = ReadProjectIdFile(content_path);
  return bytes ? ProjectIdTextProblem(*bytes) : "has no projectid.txt";
}

std::string PackageOwnFolderName(const std::string& package_path) {
  std::string name = plat::NamePart(package_path);
  // "course.vrn" gives "course"; a name of just ".vrn" is kept whole; "..vrn" gives "..", which
  // fails the check and falls back to "package".
  if (plat::EndsWithText(name, kPackageExtension) && name.size() > kPackageExtension.size())
    name.resize(name.size() - kPackageExtension.size());
  return IsUsableProjectId(name) ? name : "package";
}

std::string EarlierDataFolderName(const std::string& content_path) {
  const std::optional<std::string> bytes = ReadProjectIdFile(content_path);
  if (!bytes) return "";
  // Only the NUL cut is applied, without ProjectIdOf's cleaning, so "course1\r\n" fails on its
  // control bytes and gives "", the base folder.
  const std::string id = bytes->substr(0, bytes->find('\0'));
  return IsUsableProjectId(id) ? id : "";
}

void NoticeFolderInsteadOfPackage(const std::string& file, const std::string& folder) {
  const std::string name = plat::NamePart(file);
  // The name must be longer than the extension, so a file named only ".vrn" gets no notice.
  if (name.size() <= kPackageExtension.size()) return;
  if (!plat::EndsWithText(name, kPackageExtension)) return;
  NoticeToUser("%s is not a content package (damaged or not a package): serving the folder %s instead.", file.c_str(),
               folder.c_str());
}

}  // namespace content
