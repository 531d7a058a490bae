/*
 * Tests the package writer. Entries written through TXORFileStream in create mode must read back
 * unchanged, names that cannot be stored are refused, and the package on disk is replaced only
 * when writing completes. Writing goes to a temporary file that is renamed over the target. The
 * tests therefore count the files in the folder to see that nothing is left behind, and they check
 * that a replaced package keeps its mode.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include "content/package/xor_file_stream.h"
#include "platform/files/files.h"
#include "platform/text/ascii.h"
#include "tests/content/package/package_test_support.h"

namespace content {
namespace {

class PackageWriterTest : public package_test::TempFolder {};

// Deterministic bytes that differ with the seed, so a mix-up between entries shows up as a
// mismatch.
std::string Bytes(size_t n, unsigned seed) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>((i * seed + seed) & 0xFF);
  return out;
}

TEST_F(PackageWriterTest, RoundTripsSeveralEntries) {
  const std::string path = root_ + "/course.vrn";
  // 263 bytes is the longest name accepted; a 264-byte name is refused in the next test.
  const std::string long_name(263, 'q');
  const std::vector<std::pair<std::string, std::string>> files = {
      {"index.html", "<html>start</html>"},
      {"empty.txt", ""},
      {"movie.swf", Bytes(5000, 7)},
      {long_name, Bytes(94, 3)},
      {"Users.CSV", std::string("a;b\0c", 5)},
  };
  {
    TXORFileStream writer(path, TXORFileStream::kCreate, kPackageKey);
    for (const auto& [name, data] : files) writer.AddFile(name, data);
    writer.Finish();
  }
  EXPECT_EQ(CountFiles(), 1u);  // no temporary file left beside it
  ASSERT_TRUE(IsXORFileStream(path));
  TXORFileStream reader(path, TXORFileStream::kRead, kPackageKey);
  for (const auto& [name, data] : files) {
    std::string stream;
    ASSERT_TRUE(reader.ReadToStream(name, stream)) << name;
    EXPECT_EQ(stream, data) << name;
    // Sizes are looked up by the upper-cased name, so lookup ignores case.
    EXPECT_EQ(reader.GetFileSize(plat::AsciiUpperCase(name)), static_cast<int64_t>(data.size()));
  }
}

TEST_F(PackageWriterTest, RefusesNamesItCannotStore) {
  const std::string path = root_ + "/names.vrn";
  {
    TXORFileStream writer(path, TXORFileStream::kCreate, kPackageKey);
    // Each of these throws: an empty name, a 264-byte name, a name with either slash, or one
    // holding a NUL. The good entry added afterwards is still stored.
    for (const std::string& bad : {std::string(), std::string(264, 'x'), std::string("img/a.jpg"),
                                   std::string("img\\a.jpg"), std::string("a\0b", 3)})
      EXPECT_THROW(writer.AddFile(bad, "data"), PackageFormatError) << bad;
    writer.AddFile("good.txt", "kept");
  }
  TXORFileStream reader(path, TXORFileStream::kRead, kPackageKey);
  EXPECT_EQ(reader.ReadToString("good.txt"), "kept");
  // A package opened for reading refuses the writer's calls.
  EXPECT_THROW(reader.AddFile("more.txt", "x"), std::logic_error);
  EXPECT_THROW(reader.Finish(), std::logic_error);
}

// Writing goes to a temporary file; only a finished package replaces the old one.
TEST_F(PackageWriterTest, AbandonedWriterLeavesTheOldPackage) {
  const std::string path = root_ + "/course.vrn";
  { TXORFileStream(path, TXORFileStream::kCreate, kPackageKey).AddFile("old.txt", "old"); }
  // The scope above ends without Finish and still stores old.txt. Here the writer is left by an
  // exception, and the new package must not replace the old one.
  try {
    TXORFileStream writer(path, TXORFileStream::kCreate, kPackageKey);
    writer.AddFile("new.txt", "new");
    throw std::runtime_error("source folder unreadable");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(CountFiles(), 1u);
  TXORFileStream reader(path, TXORFileStream::kRead, kPackageKey);
  EXPECT_EQ(reader.ReadToString("old.txt"), "old");
  EXPECT_FALSE(reader.FileExists("new.txt"));
}

TEST_F(PackageWriterTest, FailuresToWriteAreReported) {
  // Creating a package in a folder that does not exist fails at once with FileError.
  EXPECT_THROW(TXORFileStream(root_ + "/no/such/folder.vrn", TXORFileStream::kCreate, kPackageKey),
               plat::FileError);
  // The target is a folder: the final rename fails, and nothing is left behind.
  const std::string folder_target = root_ + "/taken";
  plat::CreateFolders(folder_target + "/inner");
  {
    TXORFileStream writer(folder_target, TXORFileStream::kCreate, kPackageKey);
    writer.AddFile("a.txt", "a");
    EXPECT_THROW(writer.Finish(), plat::FileError);
  }
  // The temporary file is removed after the failed rename, and the folder in the way is untouched.
  EXPECT_EQ(CountFiles(), 0u);
  EXPECT_TRUE(plat::FolderExists(folder_target + "/inner"));
}

TEST_F(PackageWriterTest, ReplacedPackageKeepsItsPermissions) {
  const std::string path = root_ + "/course.vrn";
  const mode_t saved = ::umask(022);  // a new file's mode is 0666 less the umask
  { TXORFileStream(path, TXORFileStream::kCreate, kPackageKey).AddFile("a.txt", "1"); }
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // The package that replaces this one must carry the changed mode, not the mode a new file would
  // get.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  { TXORFileStream(path, TXORFileStream::kCreate, kPackageKey).AddFile("a.txt", "2"); }
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  ::umask(saved);
}

}  // namespace
}  // namespace content
