// vrn-pack FOLDER OUTPUT.vrn: packs every file below FOLDER into a content
// package. Entries carry file names only, as the player looks them up, so two
// files of the same name (in any case) in different folders are refused.
// What the player would not serve from the folder stays out of the package:
// the learner data of a folder it has played from, and links that lead out
// of the folder.
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "content/learners/learner_folder.h"
#include "content/learners/tables_change.h"
#include "content/package/content_paths.h"
#include "content/package/xor_file_stream.h"
#include "platform/files/files.h"
#include "platform/files/folder_listing.h"
#include "platform/files/path_lookup.h"
#include "platform/process/program_usage.h"
#include "platform/text/ascii.h"
#include "platform/text/code_page.h"

namespace tools {
namespace {

struct PackError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A file to pack: its path and that path's components below the folder.
struct PackFile {
  std::string path;
  std::vector<std::string> components;
  const std::string& Name() const { return components.back(); }
};

// What collecting needs beside the folder being listed.
struct CollectContext {
  std::string root_real;  // the folder's real path
  std::optional<std::string> output;
};

// What the player keeps in a content folder it plays from: learners' records
// (a "Sessions" folder), the administrator's password and its bookkeeping.
// The users and groups tables are the content's own starting tables and stay.
bool IsLearnerData(const std::vector<std::string>& components) {
  for (const std::string& part : components)
    if (plat::SameText(part, content::kSessionsFolder)) return true;
  const std::string& name = components.back();
  return plat::SameText(name, "admin.sysdata") || plat::SameText(name, "TimeStamp.txt") ||
         plat::SameText(name, "PackageIdentity.txt") || plat::EndsWithText(name, content::kTablesChangeSuffix);
}

void SayLeftOut(const std::string& path, const char* why) {
  std::fprintf(stderr, "vrn-pack: left out %s: %s\n", path.c_str(), why);
}

// Why a link to a file is left out, or nullptr: the player serves no link
// that leads out of the folder, nor learner data under another name.
const char* LinkRefusal(const CollectContext& context, const std::string& path) {
  const std::optional<std::string> real = plat::RealPath(path);
  const std::string inside = context.root_real + "/";
  if (!real || !real->starts_with(inside)) return "a link to a file outside the folder";
  std::vector<std::string> components;
  for (size_t start = inside.size(); start <= real->size();) {
    const size_t end = std::min(real->find('/', start), real->size());
    components.push_back(real->substr(start, end - start));
    start = end + 1;
  }
  return IsLearnerData(components) ? "a link to learner data" : nullptr;
}

// Adds every regular file below folder (links to files included, links to
// folders not entered) except the output itself and what the player would
// not serve from the folder.
void CollectBelow(const std::string& folder, const std::vector<std::string>& components,
                  const CollectContext& context, std::vector<PackFile>& files) {
  std::vector<plat::FolderEntry> entries;
  try {
    entries = plat::ListFolder(folder);
  } catch (const plat::FileError& e) {
    throw PackError("cannot list " + folder + ": " + e.reason());
  }
  for (const plat::FolderEntry& entry : entries) {
    const std::string path = folder + "/" + entry.name;
    std::vector<std::string> below = components;
    below.push_back(entry.name);
    const bool file = entry.kind == plat::EntryKind::kFile;
    const bool link = entry.kind == plat::EntryKind::kLink && plat::FileExists(path);
    if ((entry.kind == plat::EntryKind::kFolder || file || link) && IsLearnerData(below)) {
      SayLeftOut(path, "learner data the player keeps in the folder");
    } else if (entry.kind == plat::EntryKind::kFolder) {
      CollectBelow(path, below, context, files);
    } else if (file || link) {
      if (context.output && plat::RealPath(path) == context.output) continue;  // an earlier output inside the folder
      if (const char* refusal = link ? LinkRefusal(context, path) : nullptr) {
        SayLeftOut(path, refusal);
        continue;
      }
      files.push_back(PackFile{path, std::move(below)});
    }
  }
}

// The files to pack, sorted by their path below the folder, component by
// component, so that packing the same folder twice gives the same bytes.
std::vector<PackFile> CollectFiles(const std::string& folder, const std::string& output) {
  if (!plat::FolderExists(folder)) throw PackError("not a folder: " + folder);
  std::string root = folder;
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  const std::optional<std::string> root_real = plat::RealPath(root);
  if (!root_real) throw PackError("cannot resolve " + folder);
  std::vector<PackFile> files;
  CollectBelow(root, {}, CollectContext{*root_real, plat::RealPath(output)}, files);
  std::sort(files.begin(), files.end(),
            [](const PackFile& a, const PackFile& b) { return a.components < b.components; });
  return files;
}

void RefuseDuplicateNames(const std::vector<PackFile>& files) {
  std::map<std::string, std::string> seen;
  for (const PackFile& file : files) {
    auto [it, added] = seen.emplace(plat::AsciiLowerCase(file.Name()), file.path);
    if (!added)
      throw PackError("two files would share the entry name " + file.Name() + ": " + it->second + " and " +
                      file.path);
  }
}

// Where the package goes must be a file in a folder that is there: said in
// words before anything is read.
void CheckOutputPlace(const std::string& output) {
  const std::string cannot = "cannot write " + output + ": ";
  if (plat::FolderExists(output)) throw PackError(cannot + "it is a folder; name the package file to write in it");
  std::string folder = plat::FolderPart(output);
  if (folder.empty()) return;  // the working folder
  if (folder.size() > 1) folder.pop_back();
  if (!plat::PathExists(folder))
    throw PackError(cannot + "the folder " + folder + " does not exist; make it first, or name a folder that exists");
  if (!plat::FolderExists(folder)) throw PackError(cannot + folder + " is a file, not a folder");
}

bool IsAscii(std::string_view name) {
  for (const char c : name)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// Packed all the same, but said: files that no request of a browser could
// reach, and a project id the player cannot use.
void SayWhatThePlayerCannotUse(const std::string& folder, const std::vector<PackFile>& files) {
  for (const PackFile& file : files) {
    const std::string& name = file.Name();
    // Browsers percent-encode a name in UTF-8, which the player decodes.
    if (!IsAscii(name) && !plat::IsUtf8BeyondAscii(name))
      std::fprintf(stderr, "vrn-pack: no request can reach %s: its name is not UTF-8, and browsers ask for names "
                   "in UTF-8\n", file.path.c_str());
    if (plat::SameText(name, "projectid.txt")) {
      const std::string problem = content::ProjectIdTextProblem(plat::ReadWholeFile(file.path));
      if (!problem.empty())
        std::fprintf(stderr,
                     "vrn-pack: %s: %s: the player cannot use it as the project id, and keeps the package's "
                     "learner data in a folder named after the package file\n",
                     folder.c_str(), problem.c_str());
    }
  }
}

size_t Pack(const std::string& folder, const std::string& output) {
  CheckOutputPlace(output);
  const std::vector<PackFile> files = CollectFiles(folder, output);
  RefuseDuplicateNames(files);
  SayWhatThePlayerCannotUse(folder, files);
  content::TXORFileStream package(output, content::TXORFileStream::kCreate, content::kPackageKey);
  for (const PackFile& file : files) package.AddFile(file.Name(), plat::ReadWholeFile(file.path));
  package.Finish();
  return files.size();
}

constexpr char kUsage[] =
    "Usage: vrn-pack [OPTION]... FOLDER OUTPUT.vrn\n"
    "Packs every file below FOLDER into the content package OUTPUT.vrn. Entries\n"
    "carry file names only, as the player looks them up, so two files of the same\n"
    "name (in any case) in different folders are refused. Left out, each said on\n"
    "standard error: the learner data of a folder the player has played from (a\n"
    "Sessions folder, admin.sysdata, TimeStamp.txt, PackageIdentity.txt, a cut-short\n"
    "change of the tables), and links that lead out of FOLDER or to that data, as\n"
    "the player serves neither. Said on standard error but packed: files whose\n"
    "names no browser's request can reach, and a projectid.txt the player cannot\n"
    "use as the course's project id.\n"
    "\n"
    "  -h, --help  print this help and exit\n"
    "\n"
    "Exit status: 0 when packed, 1 when FOLDER cannot be packed, 2 for a usage error.\n";

}  // namespace
}  // namespace tools

int main(int argc, char** argv) {
  const plat::TOperands line = plat::ReadOperands({argv + 1, argv + argc}, {"FOLDER", "OUTPUT.vrn"});
  if (const auto status = plat::AnswerHelpOrProblem("vrn-pack", tools::kUsage, line.help, line.problem)) return *status;
  const std::string& folder = line.words[0];
  const std::string& output = line.words[1];
  try {
    const size_t count = tools::Pack(folder, output);
    std::printf("packed %zu files into %s\n", count, output.c_str());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "vrn-pack: %s\n", e.what());
    return 1;
  }
}
