// The platform's rooms and who may include whom: text and time stand alone,
// the process sees time, files and folders see those three, the event loop
// and its sockets see files, drawing sees text; nothing here includes the
// project outside platform/. Each library from outside is seen by the files
// that wrap it, in the one room that links it.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/source_tree.h"

namespace plat {
namespace {

const std::vector<testing::Room>& Rooms() {
  static const std::vector<testing::Room> rooms = {
      {"platform/text", {}},
      {"platform/time", {}},
      {"platform/process", {"platform/time/"}},
      {"platform/files", {"platform/text/", "platform/time/", "platform/process/"}},
      {"platform/network", {"platform/text/", "platform/time/", "platform/process/", "platform/files/"}},
      {"platform/drawing", {"platform/text/"}},
  };
  return rooms;
}

std::vector<std::string> PlatformSources(const std::string& root) {
  std::vector<std::string> files;
  testing::CollectSources(root, "platform", {}, files);
  return files;
}

TEST(PlatformLayout, EveryFileIsInARoomAndIncludesOnlyTheRoomsBelowIt) {
  const std::string root = testing::SourceRoot();
  ASSERT_FALSE(root.empty()) << "VARNEL_SOURCE_DIR must name the source tree";
  const std::vector<std::string> files = PlatformSources(root);
  ASSERT_GT(files.size(), 70u);
  testing::ExpectRoomsKeepTheirIncludes(root, files, Rooms(), {});
}

// The header of a library from outside, and the files of platform/ that
// alone include it; each of them does.
struct OutsideLibrary {
  std::string header_prefix;
  std::vector<std::string> files;
};

TEST(PlatformLayout, EachOutsideLibraryIsSeenOnlyByTheFilesThatWrapIt) {
  const std::string root = testing::SourceRoot();
  ASSERT_FALSE(root.empty());
  const std::vector<OutsideLibrary> libraries = {
      {"unicode/", {"platform/text/character_names.cpp", "platform/text/locale_compare.cpp"}},
      {"pugixml", {"platform/text/xml_document.cpp"}},
      {"cairo", {"platform/drawing/cairo_canvas.cpp"}},
      {"jpeglib.h", {"platform/drawing/jpeg_encoder.cpp"}},
      {"asio/",
       {"platform/network/event_loop.cpp", "platform/network/tcp_connection.cpp",
        "platform/network/tcp_listener.cpp", "platform/network/window_timers.cpp"}},
  };
  const std::regex angled(R"(^\s*#\s*include\s*<([^>]+)>)");
  const std::vector<std::string> files = PlatformSources(root);
  for (const OutsideLibrary& library : libraries) {
    std::vector<std::string> seen_by;
    for (const std::string& file : files) {
      for (const std::string& line : testing::CodeLines(root + file)) {
        std::smatch match;
        if (std::regex_search(line, match, angled) && match[1].str().starts_with(library.header_prefix)) {
          seen_by.push_back(file);
          break;
        }
      }
    }
    std::sort(seen_by.begin(), seen_by.end());
    EXPECT_EQ(seen_by, library.files) << library.header_prefix;
  }
}

}  // namespace
}  // namespace plat
