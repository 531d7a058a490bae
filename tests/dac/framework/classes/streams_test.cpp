/*
 * Tests the memory and file streams: growing past the end with zero fill, truncation, bounds
 * errors, copying between streams and a round trip through a file. Each test builds its own
 * streams. The file tests close the temp file first so the stream can open the path itself, and
 * they delete the file at the end.
 */
#include "dac/framework/classes/streams.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/files.h"
#include "platform/files/temp_file.h"

namespace dac {
namespace {

TEST(MemoryStreamClass, GrowsWithZerosAndKeepsPosition) {
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  // Position 6 is three bytes past the three written bytes, so the next write zero-fills the gap
  // and the size becomes 7.
  s.SetPosition(6);
  s.WriteBuffer("z", 1);
  ASSERT_EQ(s.GetSize(), 7);
  EXPECT_EQ(std::memcmp(s.Memory(), "abc\0\0\0z", 7), 0);
  // Shrinking below the position (7) pulls the position back to the new size, 2.
  s.SetSize(2);
  EXPECT_EQ(s.GetPosition(), 2);
  s.SetSize(5);
  EXPECT_EQ(std::memcmp(s.Memory(), "ab\0\0\0", 5), 0);  // no stale bytes come back
  s.SetPosition(0);
  char buffer[8] = {};
  // Read returns the 5 bytes there are, short of the 8 asked for, while ReadBuffer demands its
  // full count and so throws at the end.
  EXPECT_EQ(s.Read(buffer, 8), 5);
  EXPECT_THROW(s.ReadBuffer(buffer, 1), EReadError);
  EXPECT_THROW(s.SetPosition(-1), EStreamError);
}

TEST(MemoryStreamClass, PositionsAtTheEndOfTheRangeNeitherWrapNorWrite) {
  TMemoryStream s;
  s.WriteBuffer("abc", 3);
  // INT64_MAX is an allowed position, but writing a byte or seeking one further from it would
  // overflow the signed offset. Both must throw and leave the three bytes as they were.
  s.SetPosition(INT64_MAX);
  EXPECT_THROW(s.WriteBuffer("z", 1), EWriteError);
  EXPECT_THROW(s.Seek(1, SeekOrigin::Current), EStreamError);
  EXPECT_THROW(s.Seek(INT64_MAX, SeekOrigin::End), EStreamError);
  EXPECT_EQ(s.GetSize(), 3);
  EXPECT_EQ(std::memcmp(s.Memory(), "abc", 3), 0);
}

TEST(FileStreamClass, WritesReadsAndReportsMissingFiles) {
  plat::TempFile temp;
  temp.Close();
  {
    TFileStream out(temp.path(), FileMode::Create);
    out.WriteBuffer("hello world", 11);
    // Truncating to 5 bytes moves the position back from 11 to 5, as with the memory stream.
    out.SetSize(5);
    EXPECT_EQ(out.GetPosition(), 5);
  }
  TFileStream in(temp.path(), FileMode::OpenRead);
  EXPECT_EQ(in.GetSize(), 5);
  TMemoryStream copy;
  // A count of 0 is expected to copy the whole file, so the first five bytes read back as hello.
  copy.CopyFrom(in, 0);
  EXPECT_EQ(std::string(static_cast<const char*>(copy.Memory()), 5), "hello");
  EXPECT_THROW(TFileStream("/nonexistent/dir/file", FileMode::OpenRead), EFOpenError);
  EXPECT_THROW(TFileStream("/nonexistent/dir/file", FileMode::Create), EFCreateError);
  std::remove(temp.path().c_str());
}

TEST(MemoryStreamClass, SavesAndLoadsFiles) {
  plat::TempFile temp;
  temp.Close();
  TMemoryStream s;
  // The embedded zero byte checks that saving and loading keep all 9 bytes rather than stopping at
  // the first zero.
  s.WriteBuffer("data\0more", 9);
  s.SaveToFile(temp.path());
  TMemoryStream back;
  back.LoadFromFile(temp.path());
  ASSERT_EQ(back.GetSize(), 9);
  EXPECT_EQ(std::memcmp(back.Memory(), "data\0more", 9), 0);
  std::remove(temp.path().c_str());
}

}  // namespace
}  // namespace dac
