/*
 * Tests two helpers that look into a course given either as a folder or as a package file: one
 * reports whether the course asks to skip its start page, the other turns a content-relative file
 * name into a path.
 */
#include "content/package/content_paths.h"

#include <gtest/gtest.h>

#include "platform/files/files.h"
#include "tests/content/package/package_test_support.h"

namespace content {
namespace {

class ContentPaths : public package_test::ContentFolderTest {};

// Only the marker file's presence counts. Inside a package its name matches without regard to
// case.
TEST_F(ContentPaths, SkipStartPageInFolderAndPackage) {
  const std::string content = tmp_.path() + "/course/";
  plat::CreateFolders(content);
  EXPECT_FALSE(IsSkipStartPage(content));
  plat::WriteFileAtomic(content + "SkipStartPage.sysdata", "");
  EXPECT_TRUE(IsSkipStartPage(content));

  const std::string with = tmp_.path() + "/with.vrn";
  const std::string without = tmp_.path() + "/without.vrn";
  MakePackage(with, {{"SKIPSTARTPAGE.SYSDATA", ""}});
  MakePackage(without, {{"index.html", ""}});
  EXPECT_TRUE(IsSkipStartPage(with));
  EXPECT_FALSE(IsSkipStartPage(without));
}

// A path is joined only when the named file exists inside the folder, and its letter case comes
// from the file on disk. A leading backslash is dropped. Otherwise the name comes back as given,
// including a name that climbs out of the folder.
TEST_F(ContentPaths, CombineContentPathStaysInsideTheFolder) {
  const std::string content = tmp_.path() + "/course";
  plat::WriteFileAtomic(content + "/movie.swf", "x");
  plat::WriteFileAtomic(tmp_.path() + "/outside.swf", "x");
  EXPECT_EQ(CombineContentPath("", "a.swf"), "a.swf");
  EXPECT_EQ(CombineContentPath(tmp_.path() + "/missing", "a.swf"), "a.swf");
  EXPECT_EQ(CombineContentPath(content, "movie.swf"), content + "/movie.swf");
  EXPECT_EQ(CombineContentPath(content + "/", "\\MOVIE.SWF"), content + "/movie.swf");
  EXPECT_EQ(CombineContentPath(content, "absent.swf"), "absent.swf");
  EXPECT_EQ(CombineContentPath(content, "../outside.swf"), "../outside.swf");
}

}  // namespace
}  // namespace content
