// Where the content's files live, and what its small files say of it.
#pragma once

#include <string>
#include <string_view>

namespace content {

// The folder the content's own files lie in: a folder path as given (with
// a trailing '/'), the folder of a file.
std::string ContentFolderOf(const std::string& content_path);

// The full path of folder + name when that names an existing file or folder
// below folder; otherwise the name unchanged (also for an empty or missing
// folder, and for a name that would leave the folder).
std::string CombineContentPath(const std::string& folder, const std::string& name);

// The shell folder with the given id; only the per-user application-data
// folder (kAppDataFolderId) is known. True and the path (with a trailing '/')
// on success.
constexpr int kAppDataFolderId = 26;
bool GetSpecialFolderPath(std::string& path, int folder_id, bool create);

// Whether the content (a package, a file in the content folder, or a folder
// path ending in '/') holds "skipstartpage.sysdata".
bool IsSkipStartPage(const std::string& content_path);

// Content given as a file that is no package is served as the file's folder.
// When the file's name has the package extension (a package damaged or cut
// short, or something else under its name), says so on standard error,
// naming the folder served instead.
void NoticeFolderInsteadOfPackage(const std::string& file, const std::string& folder);

// The content's project id from "projectid.txt", up to its first NUL and
// without the line ends, blanks at its end and byte-order mark editors add
// (Windows drops such blanks from a folder's name); "" when there is
// none or when it could not name a file safely.
std::string ReadProjectId(const std::string& content_path);

// The id that a "projectid.txt" of these bytes gives, as ReadProjectId reads it.
std::string ProjectIdOf(std::string_view file_bytes);
// Why the content has no project id the player can use, in words that name
// "projectid.txt" ("has no projectid.txt", "its projectid.txt holds \"x/y\",
// which cannot name a folder"); "" when it has one.
std::string ProjectIdProblem(const std::string& content_path);
// The same for the bytes of a "projectid.txt".
std::string ProjectIdTextProblem(std::string_view file_bytes);

// The folder a package without a usable project id keeps its learner data
// in, beside it: the package file's name without its extension.
std::string PackageOwnFolderName(const std::string& package_path);

// Where a player before this one kept the package's learner data, below the
// data folders' base: a folder named by projectid.txt as it stands (up to
// its first NUL) where that could name one, else the base itself (""). It
// differs from the folder used now only for an id with a line end or a
// byte-order mark, or without a usable id.
std::string EarlierDataFolderName(const std::string& content_path);

}  // namespace content
