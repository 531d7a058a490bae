// The project's own source files, for tests that check what the code may use.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "platform/files/folder_listing.h"

namespace plat::testing {

// The source tree: the one VARNEL_SOURCE_DIR names, else the one the tests
// were built from; "" when neither is known.
inline std::string SourceRoot() {
  const char* root = std::getenv("VARNEL_SOURCE_DIR");
  if (root != nullptr && *root != '\0') return WithTrailingSlash(root);
#ifdef VARNEL_SOURCE_TREE
  return WithTrailingSlash(VARNEL_SOURCE_TREE);
#else
  return "";
#endif
}

// Every .h and .cpp file below the source tree's folder, as paths relative to
// the tree, leaving out the folders below it named in skip.
inline void CollectSources(const std::string& root, const std::string& folder, const std::vector<std::string>& skip,
                           std::vector<std::string>& files) {
  for (const FolderEntry& entry : ListFolder(root + folder)) {
    const std::string relative = folder + "/" + entry.name;
    if (entry.kind == EntryKind::kFolder) {
      bool skipped = false;
      for (const std::string& s : skip) skipped = skipped || s == relative;
      if (!skipped) CollectSources(root, relative, skip, files);
    } else if (entry.kind == EntryKind::kFile && (entry.name.ends_with(".h") || entry.name.ends_with(".cpp"))) {
      files.push_back(relative);
    }
  }
}

// Each line of the file with its "//" comment cut off.
inline std::vector<std::string> CodeLines(const std::string& path) {
  std::vector<std::string> lines;
  const std::string text = ReadWholeFile(path);
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    if (const size_t comment = line.find("//"); comment != std::string::npos) line.resize(comment);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The headers the file includes in quotes, in the order it names them.
inline std::vector<std::string> QuotedIncludes(const std::string& path) {
  static const std::regex quoted(R"(^\s*#\s*include\s*\"([^\"]+)\")");
  std::vector<std::string> headers;
  for (const std::string& line : CodeLines(path)) {
    std::smatch match;
    if (std::regex_search(line, match, quoted)) headers.push_back(match[1].str());
  }
  return headers;
}

// A room of a folder split into rooms: the include prefixes its files may
// use besides their own folder.
struct Room {
  std::string folder;
  std::vector<std::string> may_include;
};

// The deepest room that holds the file; null when none does.
inline const Room* RoomOf(const std::vector<Room>& rooms, const std::string& file) {
  const Room* found = nullptr;
  for (const Room& room : rooms) {
    const bool inside = file.starts_with(room.folder + "/");
    if (inside && (found == nullptr || room.folder.size() > found->folder.size())) found = &room;
  }
  return found;
}

// Every file lies in a room and includes in quotes only its own room, the
// room's may_include, and the prefixes every room may use (always).
inline void ExpectRoomsKeepTheirIncludes(const std::string& root, const std::vector<std::string>& files,
                                         const std::vector<Room>& rooms, const std::vector<std::string>& always) {
  for (const std::string& file : files) {
    const Room* room = RoomOf(rooms, file);
    if (room == nullptr) {
      ADD_FAILURE() << file << " lies in no room";
      continue;
    }
    for (const std::string& header : QuotedIncludes(root + file)) {
      bool allowed = header.starts_with(room->folder + "/");
      for (const std::string& prefix : always) allowed = allowed || header.starts_with(prefix);
      for (const std::string& prefix : room->may_include) allowed = allowed || header.starts_with(prefix);
      EXPECT_TRUE(allowed) << file << " includes " << header;
    }
  }
}

}  // namespace plat::testing
