// The READMEs as a map of the tree: every top-level folder (and each of the
// library's) has one, every file or folder a README names exists, and the
// top-level one maps every folder in a short page.
//
// What counts as naming a file: a relative path with a '/' inside it and a
// file extension, anywhere in the text (tests/dac/layout_test.cpp); and in
// code spans and link targets also a relative path with a '/' (`road/`,
// `samples/knots`) or a name ending in a source extension (`file.h`). A path
// resolves against the README's own folder or the tree's root; a bare name
// may also lie anywhere below the README's folder. Left out: what
// lies below build folders, absolute and home paths, and names holding a
// placeholder in capitals (`NAME_fuzzer.cpp`, `build-fuzz/bin/fuzz_TARGET`).
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/folder_listing.h"
#include "tests/support/source_tree.h"

namespace dac {
namespace {

// Folders of the tree that are no part of the source.
bool IsOutsideTheSource(const std::string& name) {
  return name.starts_with(".") || name.starts_with("build") || name.starts_with("cmake-build");
}

std::vector<std::string> SubFolders(const std::string& root, const std::string& folder) {
  std::vector<std::string> found;
  for (const plat::FolderEntry& entry : plat::ListFolder(root + folder))
    if (entry.kind == plat::EntryKind::kFolder && !IsOutsideTheSource(entry.name)) found.push_back(folder + entry.name);
  return found;
}

// Every README.md below the folder, relative to the tree.
void CollectReadmes(const std::string& root, const std::string& folder, std::vector<std::string>& readmes) {
  for (const plat::FolderEntry& entry : plat::ListFolder(root + folder)) {
    if (entry.kind == plat::EntryKind::kFolder && !IsOutsideTheSource(entry.name))
      CollectReadmes(root, folder + entry.name + "/", readmes);
    else if (entry.kind == plat::EntryKind::kFile && entry.name == "README.md")
      readmes.push_back(folder + entry.name);
  }
}

// Whether a file of that name lies somewhere below the folder.
bool LiesBelow(const std::string& root, const std::string& folder, const std::string& name) {
  for (const plat::FolderEntry& entry : plat::ListFolder(root + folder)) {
    if (entry.kind == plat::EntryKind::kFile && entry.name == name) return true;
    if (entry.kind == plat::EntryKind::kFolder && !IsOutsideTheSource(entry.name) &&
        LiesBelow(root, folder + entry.name + "/", name))
      return true;
  }
  return false;
}

bool IsPathLike(const std::string& word) {
  static const std::regex path(R"([A-Za-z0-9_][A-Za-z0-9_.+-]*(/[A-Za-z0-9_.+-]+)*/?)");
  // A word in capitals stands for a name: NAME, TARGET-SIZE, YYYY-MM-DD; README is a name itself.
  static const std::regex placeholder(R"((^|[^A-Za-z])(?!README\b)[A-Z]{2,}([^A-Za-z]|$))");
  return std::regex_match(word, path) && !std::regex_search(word, placeholder) && !word.starts_with("build");
}

bool HasSourceExtension(const std::string& word) {
  static const std::regex extension(R"(.*\.(h|cpp|py|cmake|md|sh))");
  return std::regex_match(word, extension);
}

// The names a README's text gives: code spans and link targets by the wider
// rule, the rest of the text by the narrower one.
std::vector<std::string> NamedPaths(const std::string& text) {
  std::vector<std::string> named;
  std::string prose;
  static const std::regex fence(R"(\s*```.*)");
  std::string unfenced;
  for (size_t start = 0, end = 0; start < text.size(); start = end + 1) {
    end = std::min(text.find('\n', start), text.size());
    const std::string line = text.substr(start, end - start);
    if (!std::regex_match(line, fence)) unfenced += line + "\n";
  }
  static const std::regex span(R"((`+)\s*([^`]+?)\s*\1|\]\(([^)\s]+)\))");
  size_t plain_from = 0;
  for (auto it = std::sregex_iterator(unfenced.begin(), unfenced.end(), span); it != std::sregex_iterator(); ++it) {
    prose += unfenced.substr(plain_from, static_cast<size_t>(it->position()) - plain_from) + " ";
    plain_from = static_cast<size_t>(it->position() + it->length());
    const std::string word = (*it)[2].matched ? (*it)[2].str() : (*it)[3].str();
    if (IsPathLike(word) && (word.find('/') != std::string::npos || HasSourceExtension(word))) named.push_back(word);
  }
  prose += unfenced.substr(plain_from);
  static const std::regex prose_path(R"((^|[\s(])([A-Za-z0-9_][A-Za-z0-9_.-]*(/[A-Za-z0-9_.-]+)+\.[A-Za-z]+)\b)");
  for (auto it = std::sregex_iterator(prose.begin(), prose.end(), prose_path); it != std::sregex_iterator(); ++it)
    if (IsPathLike((*it)[2].str())) named.push_back((*it)[2].str());
  return named;
}

TEST(Readmes, EveryTopLevelFolderAndEachOfTheLibrarysHasOne) {
  const std::string root = plat::testing::SourceRoot();
  ASSERT_FALSE(root.empty()) << "VARNEL_SOURCE_DIR must name the source tree";
  std::vector<std::string> folders = SubFolders(root, "");
  for (const std::string& room : SubFolders(root, "dac/")) folders.push_back(room);
  ASSERT_GT(folders.size(), 15u);
  for (const std::string& folder : folders)
    EXPECT_TRUE(plat::FileExists(root + folder + "/README.md")) << folder << "/ has no README.md";
}

TEST(Readmes, EveryFileOrFolderTheyNameExists) {
  const std::string root = plat::testing::SourceRoot();
  ASSERT_FALSE(root.empty());
  std::vector<std::string> readmes;
  CollectReadmes(root, "", readmes);
  ASSERT_GT(readmes.size(), 15u);
  size_t checked = 0;
  for (const std::string& readme : readmes) {
    const std::string folder = plat::FolderPart(readme);
    for (const std::string& name : NamedPaths(plat::ReadWholeFile(root + readme))) {
      ++checked;
      const bool bare = name.find('/') == std::string::npos;
      EXPECT_TRUE(plat::PathExists(root + folder + name) || plat::PathExists(root + name) ||
                  (bare && LiesBelow(root, folder, name)))
          << readme << " names " << name << ", which is neither in " << (folder.empty() ? "./" : folder)
          << " nor in the tree's root";
    }
  }
  EXPECT_GT(checked, 200u);
}

// The top-level README is a map a newcomer reads in minutes: every
// top-level folder has its line in the layout, and the reference lies in
// the folders' READMEs beside the code, not there.
TEST(Readmes, TheTopLevelOneMapsEveryFolderAndStaysShort) {
  const std::string root = plat::testing::SourceRoot();
  ASSERT_FALSE(root.empty());
  const std::string text = plat::ReadWholeFile(root + "README.md");
  for (const std::string& folder : SubFolders(root, ""))
    EXPECT_NE(text.find("| `" + folder + "/"), std::string::npos) << folder << "/ has no line in README.md's layout";
  EXPECT_LE(std::count(text.begin(), text.end(), '\n'), 150) << "README.md holds reference that lies beside its code";
}

// The rule itself, on the forms the READMEs use.
TEST(Readmes, NamesAreReadFromCodeSpansLinksAndPathsInTheText) {
  const std::vector<std::string> named = NamedPaths(
      "`road/` links `http/`; `file.h` (one policy), see tests/dac/layout_test.cpp. and "
      "[the window](docs/player-window.png)\n```sh\nbuild/bin/vrn-pack samples/knots out.vrn\n```\n"
      "`TimeStamp.txt`, `NAME_fuzzer.cpp`, `build/bin/dac-query`, `$XDG_DATA_HOME/x/`, `/proc/PID/cmdline`, "
      "`` `...` ``, HTTP/1.0, `-L dac_mysql_tests`, and/or");
  EXPECT_EQ(named, (std::vector<std::string>{"road/", "http/", "file.h", "docs/player-window.png",
                                             "tests/dac/layout_test.cpp"}));
}

}  // namespace
}  // namespace dac
