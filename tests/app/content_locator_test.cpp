/*
 * Tests how the player finds its content at start-up. It checks the mount-table parser, the rules
 * that turn command-line arguments into a content folder or package, the order in which the
 * program folder and discs are searched, and the message shown when nothing is found. Each test
 * builds a Scene: Put fills a scratch root with files, folders or packages, and Locate writes the
 * mounts table, enters root_/work and calls LocateContent. A found path is checked as root_ plus
 * the expected part, and "" means nothing was found; searched lists the places tried, in order.
 */
#include "app/content_locator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/optical_media.h"
#include "platform/files/files.h"
#include "tests/server/server_test_support.h"
#include "tests/support/test_folder.h"

namespace app {
namespace {

using Strings = std::vector<std::string>;

TEST(OpticalMedia, OnlyDiscMountsWithTheirEscapesDecoded) {
  // Only iso9660 and udf mounts count. The sda1, proc and sr3 lines fail that test, and sr3 fails
  // it despite its folder's name. The line without a type is skipped, tab separators are accepted,
  // and the last line counts without a newline.
  const std::string table =
      "/dev/sda1 / ext4 rw,relatime 0 0\n"
      "/dev/sr0 /media/cd\\0401 iso9660 ro,nosuid 0 0\n"
      "proc /proc proc rw 0 0\n"
      "/dev/sr1 /mnt/a\\011b\\134c\\012d udf ro 0 0\n"
      "/dev/sr2 /mnt/short\\04 iso9660 ro 0 0\n"
      "/dev/sr3 /mnt/udf-folder ext4 ro 0 0\n"
      "broken-line-without-type\n"
      "/dev/sr4\t/mnt/tabbed\tudf\tro 0 0";
  // Octal escapes decode: \040 is a space, \011 a tab, \134 a backslash and \012 a newline. The
  // short \04 is not a full escape and stays as written.
  EXPECT_EQ(ParseOpticalMountPoints(table),
            (Strings{"/media/cd 1", "/mnt/a\tb\\c\nd", "/mnt/short\\04", "/mnt/tabbed"}));
  EXPECT_EQ(ParseOpticalMountPoints(""), Strings{});
  // A mounts file that cannot be read gives no mount points rather than an error.
  EXPECT_EQ(OpticalMountPoints("/nonexistent/mounts"), Strings{});
}

// A scratch program folder, working folder and mounts table for the start-up rules.
struct Scene {
  // work/ and program/ exist before any case, so Locate can enter work and program_ is a real
  // folder even when a case puts no files.
  Scene() {
    plat::CreateFolders(root_ + "work/");
    plat::CreateFolders(program_);
  }
  // Creates root_ + name; names with a "packages/" folder are real packages.
  void Put(const std::string& name) {
    const std::string path = root_ + name;
    // A trailing slash makes an empty folder, which is how a disc without the package is modelled.
    if (name.ends_with("/")) return plat::CreateFolders(path);
    plat::CreateFolders(plat::FolderPart(path));
    if (name.find("packages/") != std::string::npos) return server::PutPackage(path, {{"index.html", "x"}});
    plat::WriteFileAtomic(path, "x");
  }
  TContentLocation Locate(const Strings& arguments, const std::string& mounts = "") {
    // The mounts file is rewritten on every call. Empty by default, it means no disc is mounted.
    plat::WriteFileAtomic(root_ + "mounts", mounts);
    // Relative arguments resolve against root_/work only while this guard lives, so LocateContent
    // must be called inside its scope.
    server::ScopedWorkingFolder in_work(root_ + "work");
    return LocateContent(arguments, TContentPlaces{program_, root_ + "mounts"});
  }

  // folder_ must stay declared first: members initialise in declaration order, and root_ and
  // program_ read its path.
  plat::testing::TestFolder folder_;
  const std::string root_ = folder_.path() + "/";
  const std::string program_ = root_ + "program/";
};

TEST(ContentLocator, TheRules) {
  struct Case {
    const char* what;
    Strings files;
    Strings arguments;
    std::string expected;  // below root_, "" for nothing
  };
  // Every case gets a scratch folder of its own; "<root>/" stands for it.
  const std::string r = "<root>/";
  for (const Case& c : std::vector<Case>{
           {"-1: the program folder's Varnel/Varnel.vrn", {"program/Varnel/Varnel.vrn"}, {"-1"}, "program/Varnel/"},
           {"-1: found without regard to case", {"program/varnel/VARNEL.VRN"}, {"-1"}, "program/varnel/"},
           {"-1: nothing below the program folder", {"program/Varnel.vrn"}, {"-1"}, ""},
           {"-1 FILE: the file's folder", {"disc/any.name"}, {"-1", r + "disc/any.name"}, "disc/"},
           {"-1 FOLDER: its Varnel.vrn", {"disc/Varnel.vrn"}, {"-1", r + "disc"}, "disc/"},
           {"-1 FOLDER/: the same", {"disc/Varnel.vrn"}, {"-1", r + "disc/"}, "disc/"},
           {"-1 NAME: relative to the working folder", {"work/disc/Varnel.vrn"}, {"-1", "disc"}, "work/disc/"},
           {"-1 NAME: else below the program folder", {"program/disc/Varnel.vrn"}, {"-1", "disc"}, "program/disc/"},
           {"-1 NAME: a full path name", {"work/disc/Varnel.vrn", "work/a/"}, {"-1", "a/../disc/./"}, "work/disc/"},
           {"-1 ABSOLUTE: never below the program folder",
            {("program" + r + "disc/Varnel.vrn")},
            {"-1", r + "disc"},
            ""},
           {"-1 FOLDER without the package", {"disc/"}, {"-1", r + "disc"}, ""},
           {"a folder opens in folder mode", {"course/index.html"}, {r + "course"}, "course/"},
           {"a relative folder", {"work/course/"}, {"course"}, "work/course/"},
           {"a package opens packed", {"packages/course.vrn"}, {r + "packages/course.vrn"}, "packages/course.vrn"},
           {"a relative package", {"work/packages/c.vrn"}, {"packages/c.vrn"}, "work/packages/c.vrn"},
           {"any other file opens its folder", {"course/index.html"}, {r + "course/index.html"}, "course/"},
           {"a missing argument: the program folder", {"program/Varnel.vrn"}, {r + "missing"}, "program/"},
           {"a missing argument and nothing beside the program", {}, {r + "missing"}, ""},
           {"-2 is just a missing argument", {"program/VARNEL.vrn"}, {"-2"}, "program/"},
           {"no argument: the program folder", {"program/Varnel.vrn"}, {}, "program/"},
           {"the second argument matters only after -1", {"course/"}, {r + "course", "-1"}, "course/"},
       }) {
    SCOPED_TRACE(c.what);
    Scene scene;
    auto rooted = [&](std::string text) {
      // Only the first placeholder is replaced. "program<root>/disc/Varnel.vrn" becomes program_
      // followed by the absolute root, so the file lies where a wrongly joined absolute argument
      // would land.
      if (text.find(r) != std::string::npos) text.replace(text.find(r), r.size(), scene.root_);
      return text;
    };
    for (const std::string& file : c.files) scene.Put(rooted(file));
    Strings arguments;
    for (const std::string& argument : c.arguments) arguments.push_back(rooted(argument));
    // The result is compared with "" rather than with scene.root_ alone when nothing should be
    // found.
    EXPECT_EQ(scene.Locate(arguments).path, c.expected.empty() ? "" : scene.root_ + c.expected);
  }
}

TEST(ContentLocator, TheLastDiscHoldingThePackageOpensAsAPackage) {
  Scene scene;
  const std::string& root_ = scene.root_;
  const std::string& program_ = scene.program_;
  scene.Put("cd 1/Varnel.vrn");
  scene.Put("dvd/VARNEL.VRN");
  scene.Put("empty-disc/");
  scene.Put("hard-disk/Varnel.vrn");
  const std::string mounts = "/dev/sda1 " + root_ + "hard-disk ext4 rw 0 0\n" +  //
                             "/dev/sr0 " + root_ + "dvd udf ro 0 0\n" +         //
                             "/dev/sr1 " + root_ + "cd\\0401 iso9660 ro 0 0\n" +
                             "/dev/sr2 " + root_ + "empty-disc iso9660 ro 0 0\n";
  // The ext4 hard disk is skipped. The dvd and "cd 1" both hold the package, and the later one in
  // table order wins, as a packed path to the file itself.
  const TContentLocation found = scene.Locate({}, mounts);
  EXPECT_EQ(found.path, root_ + "cd 1/Varnel.vrn");
  // Searched names use Varnel.vrn as written here, not the disc's VARNEL.VRN. The empty disc is
  // still listed.
  EXPECT_EQ(found.searched, (Strings{program_ + "Varnel.vrn", root_ + "dvd/Varnel.vrn", root_ + "cd 1/Varnel.vrn",
                                     root_ + "empty-disc/Varnel.vrn"}));

  // The program folder comes first.
  scene.Put("program/Varnel.vrn");
  // A hit in the program folder gives the folder, not the file, and comes before every disc.
  EXPECT_EQ(scene.Locate({}, mounts).path, program_);
}

TEST(ContentLocator, NothingFoundNamesEveryPlaceSearched) {
  Scene scene;
  const std::string& root_ = scene.root_;
  const std::string& program_ = scene.program_;
  const TContentLocation none = scene.Locate({});
  EXPECT_EQ(none.path, "");
  EXPECT_EQ(NothingFoundMessage(none), "No content to open. Places searched:\n  " + program_ +
                                           "Varnel.vrn\n  (no CD or DVD is mounted)\n"
                                           "Name a content folder or a .vrn package on the command line.\n");

  // A missing relative argument is tried below work, then the search falls back to the program
  // folder's package.
  EXPECT_EQ(scene.Locate({"gone"}).searched, (Strings{root_ + "work/gone", program_ + "Varnel.vrn"}));
  // With -1, a name is tried as a file below work, then as a folder there, then as a folder below
  // the program folder.
  EXPECT_EQ(scene.Locate({"-1", "disc"}).searched,
            (Strings{root_ + "work/disc", root_ + "work/disc/Varnel.vrn", program_ + "disc/Varnel.vrn"}));
  EXPECT_EQ(scene.Locate({"-1"}).searched, (Strings{program_ + "Varnel/Varnel.vrn"}));
}

TEST(ContentLocator, AnUnknownProgramFolderIsNotSearched) {
  Scene scene;
  const std::string& root_ = scene.root_;
  server::ScopedWorkingFolder in_root(root_);
  scene.Put("Varnel.vrn");  // in the working folder: must not be taken for the program folder's
  // An empty program folder is never replaced by the working folder, and the unreadable mounts
  // file leaves only the no-disc note in searched.
  const TContentLocation found = LocateContent({}, TContentPlaces{"", "/nonexistent/mounts"});
  EXPECT_EQ(found.path, "");
  EXPECT_EQ(found.searched, Strings{"(no CD or DVD is mounted)"});
}

}  // namespace
}  // namespace app
