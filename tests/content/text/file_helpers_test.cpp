/*
 * Tests whole-file reading and writing and the debug log, each in a fresh test folder.
 * WriteStringToFile replaces a file's content and creates missing folders, and ReadFileToString
 * returns the bytes unchanged. LogMessage writes whole CR-ended lines from concurrent threads to
 * the file set by SetDebugLogFile, until an empty name turns logging off.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "content/text/debug_log.h"
#include "content/text/file_helpers.h"
#include "platform/files/files.h"
#include "tests/support/test_folder.h"

namespace content {
namespace {

class TempTree : public ::testing::Test {
 protected:
  void Touch(const std::string& path, const std::string& text = "x") { std::ofstream(path) << text; }
  plat::testing::TestFolder folder_;
  // Declared after folder_, so the folder is built before its path is read; swapping the two
  // members would call path() on an unconstructed folder.
  const std::string root_ = folder_.path();
};

TEST_F(TempTree, WholeFileReadAndWrite) {
  // None of the three nested folders exists yet; the write has to create them.
  const std::string path = root_ + "/one/two/three/file.bin";
  WriteStringToFile(path, "a much longer original text");
  // A shorter text written after a longer one must leave no tail of the old content, and the inner
  // NUL must survive the round trip.
  WriteStringToFile(path, std::string("a\0b", 3));
  EXPECT_EQ(ReadFileToString(path), std::string("a\0b", 3));
  EXPECT_THROW(ReadFileToString(root_ + "/none"), plat::FileError);
}

TEST_F(TempTree, DebugLogKeepsLinesWholeAcrossThreads) {
  const std::string log = root_ + "/debug.log";
  SetDebugLogFile(log);
  auto writer = [](const char* who) {
    for (int i = 0; i < 1000; ++i) LogMessage("%s line %d with some padding text", who, i);
  };
  std::thread a(writer, "alpha"), b(writer, "beta");
  a.join();
  b.join();
  // An empty name stops logging, so the next message reaches no file and the count stays 2000.
  SetDebugLogFile("");
  LogMessage("%s", "not written");

  std::ifstream in(log, std::ios::binary);
  std::string line;
  int count = 0;
  while (std::getline(in, line)) {
    ASSERT_FALSE(line.empty());
    // getline strips the LF, so each line's CRLF end shows as a trailing CR.
    EXPECT_EQ(line.back(), '\r');
    // The leading blank requires some text before the name; a line mixing two threads' writes
    // would fail these finds or the line count.
    EXPECT_TRUE(line.find(" alpha line ") != std::string::npos || line.find(" beta line ") != std::string::npos);
    EXPECT_NE(line.find(" with some padding text\r"), std::string::npos);
    ++count;
  }
  EXPECT_EQ(count, 2000);
}

}  // namespace
}  // namespace content
