/*
 * Exercises the whole-file helpers. Atomic writes create missing folders, replace the old file
 * without leaving a temporary beside it, and keep the old content when the final rename fails. The
 * temporary made beside a target keeps the target's mode and is closed on exec. New and replaced
 * files get their mode from the umask and the FileAccess choice, checked through both
 * WriteFileAtomic and WriteIniString. Reads refuse pipes, devices and folders and name the path in
 * their errors, and paths split into a folder and a name.
 */
#include "platform/files/files.h"
#include "platform/files/ini_file.h"
#include "tests/support/test_folder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace plat {
namespace {

class FilesTest : public ::testing::Test {
 protected:
  plat::testing::TestFolder folder_;
  const std::string root_ = folder_.path();
};

TEST_F(FilesTest, AtomicWriteCreatesFoldersAndReplacesLongerFile) {
  const std::string path = root_ + "/a/b/c/file.txt";
  // The first content is longer than the second, so the final bytes show the file was replaced
  // rather than overwritten in place with an old tail left over; the NUL in the second content
  // shows that bytes are written by length.
  WriteFileAtomic(path, std::string("long old content", 16));
  WriteFileAtomic(path, std::string("n\0w", 3));
  EXPECT_EQ(ReadWholeFile(path), std::string("n\0w", 3));
  // No temporary file is left behind.
  int entries = 0;
  // Any temporary file left in the innermost folder would raise the count above one.
  for (const auto& e : std::filesystem::directory_iterator(root_ + "/a/b/c")) {
    (void)e;
    ++entries;
  }
  EXPECT_EQ(entries, 1);
}

TEST_F(FilesTest, FailedWriteKeepsTheOldFile) {
  const std::string path = root_ + "/keep.txt";
  WriteFileAtomic(path, "old");
  // The target is a folder now: the rename fails, nothing is lost.
  const std::string folder_target = root_ + "/dir";
  // The write target is now a non-empty folder, so the rename onto it cannot succeed; the throw
  // must be a FileError, and both the folder and the earlier file must stay intact.
  CreateFolders(folder_target + "/inner");
  EXPECT_THROW(WriteFileAtomic(folder_target, "new"), FileError);
  EXPECT_EQ(ReadWholeFile(path), "old");
  EXPECT_TRUE(FolderExists(folder_target + "/inner"));
}

// A browser started while a file is being replaced must not inherit it.
TEST_F(FilesTest, TempFileBesideKeepsTheModeAndIsClosedOnExec) {
  const std::string path = root_ + "/kept.txt";
  WriteFileAtomic(path, "old");
  // 0600 differs from what a fresh file gets under a 022 umask, so a matching mode on the
  // temporary shows it was taken from the target.
  ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
  int fd = -1;
  const std::string temp = CreateTempFileBeside(path, &fd);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(FolderPart(temp), FolderPart(path));
  // With FD_CLOEXEC set, a child started through exec does not receive this descriptor.
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  // The mask 07777 keeps the permission, setuid, setgid and sticky bits and drops the file-type
  // bits.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  ::close(fd);
  ::unlink(temp.c_str());
}

// New files take 0666 less the umask; private ones (passwords) never let
// group or others in; a replacement keeps no permission the old file lacked.
TEST_F(FilesTest, FileModesFollowTheUmaskAndPrivateFilesStayPrivate) {
  struct Case {
    mode_t umask;
    FileAccess access;
    mode_t old_mode;  // 0: no file before
    mode_t expected;
  };
  // Shared files get 0666 less the umask, then keep only the bits the old file had. For example,
  // umask 022 gives 0644, and 0644 within an old 0755 stays 0644. Umask 002 gives 0664, which
  // within an old 0640 becomes 0640. Private files end at 0600 even under umask 0 over an old
  // 0666.
  const Case cases[] = {
      {022, FileAccess::kShared, 0, 0644},    {077, FileAccess::kShared, 0, 0600},
      {002, FileAccess::kShared, 0, 0664},    {0, FileAccess::kShared, 0, 0666},
      {022, FileAccess::kPrivate, 0, 0600},   {0, FileAccess::kPrivate, 0, 0600},
      {022, FileAccess::kPrivate, 0644, 0600}, {0, FileAccess::kPrivate, 0666, 0600},
      {022, FileAccess::kShared, 0600, 0600}, {077, FileAccess::kShared, 0644, 0600},
      {022, FileAccess::kShared, 0755, 0644}, {002, FileAccess::kShared, 0640, 0640},
  };
  // The umask is process-wide, so it is pinned to 022 while the old files are made and set back to
  // the saved value at the end.
  const mode_t saved = ::umask(022);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(n);
    for (const bool ini : {false, true}) {
      // Each case writes two files, one per writer, so n counts files and the trace shows the
      // number of the pair's first file, twice the case index.
      const std::string path = root_ + "/f" + std::to_string(n++);
      if (c.old_mode != 0) {
        WriteFileAtomic(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), c.old_mode), 0);
      }
      ::umask(c.umask);
      if (ini) {
        WriteIniString(path, "system", "password", "secret", c.access);
      } else {
        WriteFileAtomic(path, "new", c.access);
      }
      ::umask(022);
      struct stat st {};
      ASSERT_EQ(::stat(path.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.expected) << (ini ? "ini" : "file");
    }
  }
  ::umask(saved);
}

TEST_F(FilesTest, ReadErrorsNameThePath) {
  try {
    // The error must hold the path as given, and its message must mention the missing name;
    // reading the test folder itself, a folder, must also throw.
    ReadWholeFile(root_ + "/missing");
    FAIL();
  } catch (const FileError& e) {
    EXPECT_EQ(e.path(), root_ + "/missing");
    EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos);
  }
  EXPECT_THROW(ReadWholeFile(root_), FileError);
}

// A pipe would hold the reader until some writer came; a device may never end.
TEST_F(FilesTest, ReadRefusesPipesAndDevices) {
  // The pipe has a data-looking name, so the refusal must come from what the path is, not from its
  // name, and it must come without blocking for a writer.
  const std::string fifo = root_ + "/table.csv";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_THROW(ReadWholeFile(fifo), FileError);
  EXPECT_THROW(ReadWholeFile("/dev/zero"), FileError);
}

TEST(PathParts, FolderAndName) {
  // FolderPart keeps the trailing slash and is empty for a bare name; WithTrailingSlash adds a
  // slash only when one is missing and leaves an empty path empty.
  EXPECT_EQ(FolderPart("a/b/c.txt"), "a/b/");
  EXPECT_EQ(FolderPart("c.txt"), "");
  EXPECT_EQ(NamePart("a/b/c.txt"), "c.txt");
  EXPECT_EQ(WithTrailingSlash("a"), "a/");
  EXPECT_EQ(WithTrailingSlash("a/"), "a/");
  EXPECT_EQ(WithTrailingSlash(""), "");
}

}  // namespace
}  // namespace plat
