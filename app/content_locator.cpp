/*
 * Decides where the content to serve lies, recording every path it looks at so that a failure can
 * list them. LocateContent picks one of Search's strategies from the first argument. Each strategy
 * sets location_.path only when it finds something, and adds the places it tried along the way.
 * Result hands over the collected record. An empty path means nothing was found, which
 * NothingFoundMessage turns into the list of places searched.
 */
#include "app/content_locator.h"

#include <optional>
#include <string_view>

#include "content/package/content_paths.h"
#include "content/package/xor_file_stream.h"
#include "platform/files/files.h"
#include "platform/files/path_lookup.h"
#include "platform/files/paths.h"

namespace app {
namespace {

constexpr char kSubfolderPackage[] = "Varnel/Varnel.vrn";
// Listed among the searched places when no disc is mounted, so the message still accounts for the
// disc step.
constexpr char kNoOpticalMedia[] = "(no CD or DVD is mounted)";

// folder + relative when that names an existing file, each name found
// without regard to case, as content shipped for Windows expects.
std::optional<std::string> FindFile(const std::string& folder, std::string_view relative) {
  std::optional<std::string> found = plat::FindCaseInsensitive(folder, relative);
  if (found && plat::FileExists(*found)) return found;
  return std::nullopt;
}

// Absolute, with "." and ".." resolved by name; no length limit.
std::string FullPathName(const std::string& path) { return plat::AbsolutePath(path); }

// Holds a reference to places.program_folder, so the TContentPlaces must outlive the Search, as it
// does within LocateContent.
class Search {
 public:
  explicit Search(const TContentPlaces& places) : program_folder_(places.program_folder) {}

  // Rvalue-qualified: the location is moved out once, when the search is over.
  TContentLocation Result() && { return std::move(location_); }

  void FirstArgumentMinusOne(const std::vector<std::string>& arguments) {
    std::optional<std::string> found;
    // With "-1" alone, the subfolder package below the program folder is the only candidate, and
    // none is tried when the program folder is unknown.
    if (arguments.size() < 2) {
      if (program_folder_.empty()) return;
      Searched(program_folder_ + kSubfolderPackage);
      found = FindFile(program_folder_, kSubfolderPackage);
    } else {
      const std::string& second = arguments[1];
      Searched(second);
      // A PATH that names an existing file is taken as is, whatever its name.
      if (plat::FileExists(second)) found = second;
      if (!found) {
        Searched(plat::WithTrailingSlash(second) + kContentPackageName);
        found = FindFile(second, kContentPackageName);
      }
      // An absolute path stands for itself: behind the program folder it
      // would name some unrelated place.
      if (!found && !program_folder_.empty() && !second.starts_with('/')) {
        // A relative PATH is tried once more below the program folder: "-1 disc" looks for the
        // package name inside the program folder's "disc" folder.
        const std::string folder = program_folder_ + second;
        Searched(plat::WithTrailingSlash(folder) + kContentPackageName);
        found = FindFile(folder, kContentPackageName);
      }
    }
    // "-1" always yields a folder: the one holding the found file, even when that file is the
    // package.
    if (found) location_.path = plat::FolderPart(FullPathName(*found));
  }

  void ExistingFolder(const std::string& folder) {
    // Stored as an absolute path that ends in a slash.
    location_.path = plat::WithTrailingSlash(FullPathName(folder));
  }

  void ExistingFile(const std::string& file) {
    const std::string full = FullPathName(file);
    // Only a file that is an XOR file stream is served as a package. Any other file makes its
    // folder the content, and NoticeFolderInsteadOfPackage is told of that substitution.
    if (content::IsXORFileStream(full)) {
      location_.path = full;
      return;
    }
    location_.path = plat::FolderPart(full);
    content::NoticeFolderInsteadOfPackage(full, location_.path);
  }

  // The program folder, in folder mode, when it holds the package.
  bool ProgramFolder() {
    if (program_folder_.empty()) return false;
    Searched(program_folder_ + kContentPackageName);
    // The package only qualifies the folder; the folder itself, not the package file, becomes the
    // path.
    if (!FindFile(program_folder_, kContentPackageName)) return false;
    location_.path = program_folder_;
    return true;
  }

  // The package of the last mounted disc that holds one.
  void OpticalMedia(const std::string& mounts_file) {
    const std::vector<std::string> mount_points = OpticalMountPoints(mounts_file);
    // Every mount point is checked, and each hit overwrites the path, so the last mount in the
    // table that holds a package wins.
    if (mount_points.empty()) location_.searched.push_back(kNoOpticalMedia);
    for (const std::string& mount_point : mount_points) {
      Searched(plat::WithTrailingSlash(mount_point) + kContentPackageName);
      if (std::optional<std::string> package = FindFile(mount_point, kContentPackageName))
        location_.path = FullPathName(*package);
    }
  }

  // A path looked at, as an absolute path.
  void Searched(const std::string& place) {
    location_.searched.push_back(FullPathName(place));
  }

 private:
  const std::string& program_folder_;
  TContentLocation location_;
};

}  // namespace

TContentLocation LocateContent(const std::vector<std::string>& arguments, const TContentPlaces& places) {
  Search search(places);
  if (arguments.empty()) {
    // Without arguments, the discs are searched only when the program folder holds no package.
    if (!search.ProgramFolder()) search.OpticalMedia(places.mounts_file);
  } else if (arguments[0] == "-1") {
    search.FirstArgumentMinusOne(arguments);
  } else if (plat::FolderExists(arguments[0])) {
    search.ExistingFolder(arguments[0]);
  } else if (plat::FileExists(arguments[0])) {
    search.ExistingFile(arguments[0]);
  } else {
    // An argument that is neither a folder nor a file is recorded as searched, then the program
    // folder serves as a fallback.
    search.Searched(arguments[0]);
    search.ProgramFolder();
  }
  return std::move(search).Result();
}

std::string NothingFoundMessage(const TContentLocation& location) {
  std::string message = "No content to open. Places searched:\n";
  for (const std::string& place : location.searched) message += "  " + place + "\n";
  message += "Name a content folder or a .vrn package on the command line.\n";
  return message;
}

}  // namespace app
