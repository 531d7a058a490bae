// Folders on disk: listing, tree removal, and what a path names.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/folder_listing.h"
#include "platform/files/folder_lock.h"
#include "platform/files/path_lookup.h"
#include "platform/files/removal.h"
#include "tests/support/test_folder.h"

namespace plat {
namespace {

// Each test gets a fresh folder. Touch creates or truncates a file holding the given text, and
// root_ is declared after folder_ so it is read from a folder that already exists.
class Folders : public ::testing::Test {
 protected:
  void Touch(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }
  testing::TestFolder folder_;
  const std::string root_ = folder_.path();
};

TEST_F(Folders, TreeRemovalRemovesLinksNeverTheirTargets) {
  const std::string outside = root_ + "/outside";
  const std::string tree = root_ + "/tree";
  CreateFolders(outside + "/deep");
  Touch(outside + "/keep.txt");
  Touch(outside + "/deep/keep2.txt");
  CreateFolders(tree + "/a/b");
  Touch(tree + "/a/b/f.txt");
  Touch(tree + "/top.txt");
  ASSERT_EQ(symlink(outside.c_str(), (tree + "/a/dirlink").c_str()), 0);
  ASSERT_EQ(symlink((outside + "/keep.txt").c_str(), (tree + "/filelink").c_str()), 0);

  // The tree holds a link to a folder and a link to a file, both pointing outside it; removal must
  // delete the links themselves and never descend through them.
  RemoveFolderTree(tree + "/");

  EXPECT_FALSE(PathExists(tree));
  EXPECT_TRUE(FileExists(outside + "/keep.txt"));
  EXPECT_TRUE(FileExists(outside + "/deep/keep2.txt"));
}

TEST_F(Folders, TreeRemovalLeavesALinkArgumentAndRefusesRoots) {
  const std::string real = root_ + "/real";
  CreateFolders(real);
  Touch(real + "/f");
  ASSERT_EQ(symlink(real.c_str(), (root_ + "/link").c_str()), 0);
  // Given a path through a link, the call leaves the real folder and its file in place.
  RemoveFolderTree(root_ + "/link/");
  EXPECT_TRUE(FileExists(real + "/f"));

  const auto cwd = std::filesystem::current_path();
  // The working folder is switched to real, so that an empty path, if taken as the working folder,
  // would point at a folder whose file can be checked afterwards.
  std::filesystem::current_path(real);
  RemoveFolderTree("");  // would name the working folder
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(FileExists(real + "/f"));

  const std::string home = root_ + "/home";
  CreateFolders(home);
  Touch(home + "/precious");
  const std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  // HOME is pointed inside the test folder, so refusing both the home folder and a folder that
  // holds it can be checked without touching the real home.
  setenv("HOME", home.c_str(), 1);
  RemoveFolderTree(home + "/");
  RemoveFolderTree(root_ + "/");  // holds the home folder
  // HOME is restored before the check; if HOME was unset, it is now set to an empty string.
  setenv("HOME", old_home.c_str(), 1);
  EXPECT_TRUE(FileExists(home + "/precious"));
}

// What a save cut short leaves is the temporary file of CreateTempFileBeside;
// nothing else goes, and nothing through a link.
TEST_F(Folders, LeftoverTemporaryFilesGoAndNothingElse) {
  const std::string data = root_ + "/data";
  // A folder whose name fits the temporary pattern must survive, because only files are removed.
  CreateFolders(data + "/.~qzdir.ABCDEF");
  Touch(root_ + "/outside.txt", "precious");
  int fd = -1;
  // A real temporary from CreateTempFileBeside supplies a name the removal must match.
  const std::string temp = CreateTempFileBeside(data + "/all.users.csv", &fd);
  ::close(fd);
  Touch(data + "/.~qzanswers.xml.a1B2c3");
  // Each kept name differs from the removed ones in one way: a five- or seven-character suffix,
  // nothing between prefix and suffix, no leading dot, an underscore before the suffix, or a
  // hyphen inside it. The last one is the data file itself.
  const std::vector<std::string> kept = {".~qzfile.txt.abcde", ".~qzfile.txt.abcdefg", ".~qz.ABCDEF", "~qzfile.ABCDEF",
                                         ".~qzfile.txt_ABCDEF", ".~qzfile.txt.AB-DEF", "all.users.csv"};
  for (const std::string& name : kept) Touch(data + "/" + name);
  // This link has a matching name and points at a file outside the folder; the link must stay, and
  // with it the target's content.
  ASSERT_EQ(::symlink((root_ + "/outside.txt").c_str(), (data + "/.~qzlink.txt.ABCDEF").c_str()), 0);
  ASSERT_EQ(::symlink(data.c_str(), (root_ + "/link").c_str()), 0);
  EXPECT_TRUE(IsTempFileBesideName(NamePart(temp))) << temp;

  // A folder reached through a link is left alone when asked.
  EXPECT_EQ(RemoveLeftoverTempFiles(root_ + "/link", FollowLinks::kNo), 0);
  EXPECT_TRUE(FileExists(temp));
  // Exactly two files go, the fresh temporary and the matching leftover, and a trailing slash on
  // the folder is accepted.
  EXPECT_EQ(RemoveLeftoverTempFiles(data + "/", FollowLinks::kYes), 2);
  EXPECT_FALSE(PathExists(temp));
  EXPECT_FALSE(PathExists(data + "/.~qzanswers.xml.a1B2c3"));
  for (const std::string& name : kept) EXPECT_TRUE(FileExists(data + "/" + name)) << name;
  EXPECT_TRUE(IsLink(data + "/.~qzlink.txt.ABCDEF"));
  EXPECT_EQ(ReadWholeFile(root_ + "/outside.txt"), "precious");
  EXPECT_TRUE(FolderExists(data + "/.~qzdir.ABCDEF"));
  // A missing folder yields zero removals instead of an error.
  EXPECT_EQ(RemoveLeftoverTempFiles(root_ + "/missing", FollowLinks::kYes), 0);
}

// Moving aside never replaces what stands at the new name; a held folder
// moved aside leaves a new empty one in its place, held as the old one was.
TEST_F(Folders, MovingAsideReplacesNothingAndAHeldFolderStaysHeld) {
  Touch(root_ + "/a", "a");
  Touch(root_ + "/b", "b");
  // MoveAside refuses a new name that is already taken, throwing FileError with both files
  // unchanged; with a free name it moves a to c.
  EXPECT_THROW(MoveAside(root_ + "/a", root_ + "/b"), FileError);
  EXPECT_EQ(ReadWholeFile(root_ + "/a"), "a");
  EXPECT_EQ(ReadWholeFile(root_ + "/b"), "b");
  MoveAside(root_ + "/a", root_ + "/c");
  EXPECT_FALSE(PathExists(root_ + "/a"));
  EXPECT_EQ(ReadWholeFile(root_ + "/c"), "a");

  const std::string data = root_ + "/data";
  CreateFolders(data + "/Sessions/ann");
  Touch(data + "/Sessions/ann/answers.xml", "answers");
  FolderLock held;
  // held takes the lock on data before data is set aside.
  ASSERT_EQ(held.Acquire(data, 0), FolderLock::Outcome::kLocked);
  EXPECT_THROW(held.SetAside(data, root_ + "/b"), FileError);  // taken: nothing moves
  EXPECT_EQ(ReadWholeFile(data + "/Sessions/ann/answers.xml"), "answers");
  held.SetAside(data, root_ + "/aside");
  EXPECT_EQ(ReadWholeFile(root_ + "/aside/Sessions/ann/answers.xml"), "answers");
  // After SetAside the old content sits at aside, and an empty data folder stands in its place,
  // still held by the same lock. Another lock therefore gets kBusy there, while aside is free to
  // lock.
  EXPECT_TRUE(FolderExists(data));
  EXPECT_TRUE(ListFolder(data).empty());
  FolderLock other;
  EXPECT_EQ(other.Acquire(data, 0), FolderLock::Outcome::kBusy);
  EXPECT_EQ(other.Acquire(root_ + "/aside", 0), FolderLock::Outcome::kLocked);
  held.Release();
  // Release frees the new data folder for another holder.
  EXPECT_EQ(other.Acquire(data, 0), FolderLock::Outcome::kLocked);
}

// The churn thread keeps creating and deleting files while the folder is listed 200 times. Each
// listing must hold the three stable entries exactly once with their kinds, and any churn entry it
// catches must be reported as a file.
TEST_F(Folders, AListingOfAFolderThatChangesUnderItHoldsEachStableEntryOnce) {
  Touch(root_ + "/stable.txt");
  CreateFolders(root_ + "/sub");
  ASSERT_EQ(symlink("stable.txt", (root_ + "/link").c_str()), 0);
  std::atomic<bool> done = false;
  std::thread churn([&] {
    // Fifty names are reused in turn until done is set.
    for (int i = 0; !done; i = (i + 1) % 50) {
      const std::string name = root_ + "/churn" + std::to_string(i);
      Touch(name);
      ::unlink(name.c_str());
    }
  });
  for (int round = 0; round < 200; ++round) {
    std::vector<std::string> stable;
    for (const FolderEntry& entry : ListFolder(root_)) {
      if (entry.name.starts_with("churn")) {
        EXPECT_EQ(entry.kind, EntryKind::kFile);
        continue;
      }
      stable.push_back(entry.name + (entry.kind == EntryKind::kFile     ? ":file"
                                     : entry.kind == EntryKind::kFolder ? ":folder"
                                     : entry.kind == EntryKind::kLink   ? ":link"
                                                                        : ":other"));
    }
    std::sort(stable.begin(), stable.end());
    // The link is reported as a link, not followed to the file it points at.
    ASSERT_EQ(stable, (std::vector<std::string>{"link:link", "stable.txt:file", "sub:folder"})) << round;
  }
  // done must be set before join, or the churn loop would never end.
  done = true;
  churn.join();
  // Listing a missing path or a regular file throws FileError.
  EXPECT_THROW(ListFolder(root_ + "/missing"), FileError);
  EXPECT_THROW(ListFolder(root_ + "/stable.txt"), FileError);
}

TEST_F(Folders, PathsMadeAbsoluteAndReal) {
  CreateFolders(root_ + "/a/b");
  ASSERT_EQ(symlink("a/b", (root_ + "/ab").c_str()), 0);
  const std::string cwd = std::filesystem::current_path().string();
  struct Case {
    std::string path;
    std::string absolute;
  };
  // AbsolutePath works on text alone. It collapses repeated slashes and dot parts, keeps a
  // trailing slash when the path ends in a slash, a dot or a dot-dot, stops .. at the root, joins
  // relative paths to the working folder, and leaves an empty path empty.
  for (const Case& c : std::vector<Case>{{"", ""},
                                         {"/", "/"},
                                         {"/x//y/./z", "/x/y/z"},
                                         {"/x/y/", "/x/y/"},
                                         {"/x/y/.", "/x/y/"},
                                         {"/x/y/..", "/x/"},
                                         {"/x/..", "/"},
                                         {"/../x", "/x"},
                                         {"rel/../f", cwd + "/f"},
                                         {".", cwd + "/"}})
    EXPECT_EQ(AbsolutePath(c.path), c.absolute) << c.path;

  // Through the link ".." leaves the folder the link leads to, not the one that holds it.
  EXPECT_EQ(RealPath(root_ + "/ab/../b"), root_ + "/a/b");
  // RealPath resolves the link to its target and gives nullopt for a path that does not exist.
  EXPECT_EQ(RealPath(root_ + "/ab"), root_ + "/a/b");
  EXPECT_EQ(RealPath(root_ + "/missing"), std::nullopt);
  EXPECT_TRUE(IsLink(root_ + "/ab"));
  EXPECT_FALSE(IsLink(root_ + "/a"));
  // The test binary is expected to be named platform_tests.
  EXPECT_TRUE(ProgramFile().ends_with("/platform_tests"));
}

}  // namespace
}  // namespace plat
