// The library's rooms and who may include whom: each room sees the rooms
// below it and never one above, so the record store stands without the
// data-access layer, the MySQL client without the components, and the
// packet code without any I/O. Over the whole tree: functions and headers
// within their bounds, no two files of a room of the player that include
// each other, tests in the mirror of what they test, parameterised tests
// named, and every program answering --help.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/files/files.h"
#include "tests/support/source_tree.h"
#include "tests/support/test_folder.h"

namespace dac {
namespace {

const std::string kFramework = "dac/framework/";
const std::string kStore = "dac/store/";
const std::string kParamDesc = "dac/core/server/param_desc.h";
// What the packet code may use beyond its room: the framework's exceptions
// (a protocol error is the library's Exception) and its byte vector.
const std::vector<std::string> kWireUses = {"dac/framework/classes/", "dac/framework/values/bytes.h"};

// Longest folder first: a file belongs to the deepest room that holds it.
const std::vector<plat::testing::Room>& Rooms() {
  static const std::vector<plat::testing::Room> rooms = {
      {"dac/framework/classes", {}},
      {"dac/framework/values", {"dac/framework/classes/"}},
      {"dac/framework/data/fields", {"dac/framework/classes/", "dac/framework/values/"}},
      {"dac/framework/data/params", {"dac/framework/classes/", "dac/framework/values/", "dac/framework/data/fields/"}},
      {"dac/framework/data/dataset",
       {"dac/framework/classes/", "dac/framework/values/", "dac/framework/data/fields/", "dac/framework/data/params/"}},
      {"dac/store/runtime", {kFramework}},
      {"dac/store/lexer", {kFramework}},
      {"dac/store/blob", {kFramework, "dac/store/runtime/"}},
      {"dac/store/xml", {kFramework, "dac/store/runtime/", "dac/store/lexer/"}},
      {"dac/store/record", {kFramework, "dac/store/runtime/", "dac/store/lexer/", "dac/store/blob/"}},
      {"dac/store/dataset", {kFramework, kStore}},
      // The server interface and the pools build one library.
      {"dac/core/server", {kFramework, kStore, "dac/core/pool/"}},
      {"dac/core/pool", {kFramework, kStore, "dac/core/server/"}},
      {"dac/core/trace", {kFramework, kStore, "dac/core/server/", "dac/core/pool/"}},
      {"dac/core/login", {kFramework, kStore, "dac/core/server/", "dac/core/pool/", "dac/core/trace/"}},
      // The components and the dataset component use each other: one library.
      {"dac/core/dataset", {kFramework, kStore, "dac/core/"}},
      {"dac/core", {kFramework, kStore, "dac/core/"}},
      {"dac/mysql/client/wire", kWireUses},
      {"dac/mysql/client/transport", {kFramework, kStore, kParamDesc, "dac/mysql/client/wire/"}},
      {"dac/mysql/client/session",
       {kFramework, kStore, kParamDesc, "dac/mysql/client/wire/", "dac/mysql/client/transport/"}},
      {"dac/mysql/client/api", {kFramework, kStore, kParamDesc, "dac/mysql/client/"}},
      {"dac/mysql/provider",
       {kFramework, kStore, "dac/core/server/", "dac/core/pool/", "dac/mysql/client/"}},
      // The packets' vocabulary reaches the components with the provider's
      // and the client API's headers that hand it out, never from the wire.
      {"dac/mysql/components",
       {kFramework, kStore, "dac/core/", "dac/mysql/components/", "dac/mysql/provider/", "dac/mysql/client/api/",
        "dac/mysql/client/session/", "dac/mysql/client/transport/"}},
  };
  return rooms;
}

std::vector<std::string> LibrarySources(const std::string& root) {
  std::vector<std::string> files;
  plat::testing::CollectSources(root, "dac", {}, files);
  return files;
}

TEST(DacLayout, EveryFileIsInARoomAndIncludesOnlyTheRoomsBelowIt) {
  const std::string root = plat::testing::SourceRoot();
  ASSERT_FALSE(root.empty()) << "VARNEL_SOURCE_DIR must name the source tree";
  const std::vector<std::string> files = LibrarySources(root);
  ASSERT_GT(files.size(), 300u);
  // Nothing of the player (content/, server/, app/) nor of the tests and tools.
  plat::testing::ExpectRoomsKeepTheirIncludes(root, files, Rooms(), {"platform/"});
}

TEST(DacLayout, ThePacketCodeUsesNoSocketTlsOrCompression) {
  const std::string root = plat::testing::SourceRoot();
  ASSERT_FALSE(root.empty());
  const std::regex io(R"(^\s*#\s*include\s*[<\"](openssl/|zlib\.h|sys/|netinet/|arpa/|netdb\.h|unistd\.h|poll\.h|)"
                      R"(platform/(network|files)/|platform/time/deadline\.h))");
  size_t checked = 0;
  for (const std::string& file : LibrarySources(root)) {
    if (!file.starts_with("dac/mysql/client/wire/")) continue;
    ++checked;
    for (const std::string& line : plat::testing::CodeLines(root + file))
      EXPECT_FALSE(std::regex_search(line, io)) << file << ": " << line;
  }
  EXPECT_GT(checked, 10u);
}

// The words a CMake call of the file that starts with `call` lists after
// `keyword` (LINKS, LIBS), up to the next keyword in capitals or its end.
std::vector<std::string> CMakeListAfter(const std::string& path, const std::string& call, const std::string& keyword) {
  const std::string text = plat::ReadWholeFile(path);
  const size_t start = text.find(call);
  if (start == std::string::npos) return {};
  const std::string body = text.substr(start, text.find(')', start) - start);
  static const std::regex word(R"([^\s()]+)");
  std::vector<std::string> words;
  bool inside = false;
  for (auto it = std::sregex_iterator(body.begin(), body.end(), word); it != std::sregex_iterator(); ++it) {
    const std::string w = it->str();
    const bool is_keyword = std::all_of(w.begin(), w.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)) || c == '_'; });
    if (is_keyword) inside = w == keyword;
    else if (inside) words.push_back(w);
  }
  return words;
}

// The packet code stands alone on plain values: it includes nothing of the
// record store, the server interface or the platform, and its library, the
// packet tests' and the packet fuzzers' link nothing else of the library.
TEST(DacLayout, ThePacketCodeIncludesAndLinksNothingButTheFrameworkClasses) {
  const std::string root = plat::testing::SourceRoot();
  ASSERT_FALSE(root.empty());
  size_t checked = 0;
  for (const std::string& file : LibrarySources(root)) {
    if (!file.starts_with("dac/mysql/client/wire/")) continue;
    ++checked;
    for (const std::string& header : plat::testing::QuotedIncludes(root + file)) {
      bool allowed = header.starts_with("dac/mysql/client/wire/");
      for (const std::string& use : kWireUses) allowed = allowed || header.starts_with(use);
      EXPECT_TRUE(allowed) << file << " includes " << header;
    }
  }
  EXPECT_GT(checked, 10u);
  struct Target {
    std::string cmake;
    std::string call;
    std::string keyword;
    std::vector<std::string> links;
  };
  const Target targets[] = {
      {"dac/mysql/client/CMakeLists.txt", "varnel_add_room_library(dac_mysql_wire ", "LINKS", {"dac_framework_classes"}},
      {"tests/dac/mysql/client/CMakeLists.txt", "varnel_add_test_suite(dac_mysql_wire_tests ", "LIBS",
       {"dac_mysql_wire", "OpenSSL::Crypto"}},
      {"fuzz/CMakeLists.txt", "varnel_add_fuzzer(mysql_packets ", "LIBS", {"dac_mysql_wire"}},
      {"fuzz/CMakeLists.txt", "varnel_add_fuzzer(mysql_rows ", "LIBS", {"dac_mysql_wire"}},
  };
  for (const Target& target : targets)
    EXPECT_EQ(CMakeListAfter(root + target.cmake, target.call, target.keyword), target.links) << target.call;
}

// An application's face is the components' headers: the examples and
// dac-query's components mode include no other header of the library, so
// what they need (errors with their SQL state, fields, parameters, macros,
// the pointer that frees a component, the start-up, local files) comes with
// them.
TEST(DacLayout, AnApplicationIncludesOnlyTheComponentsHeaders) {
  const std::string root = plat::testing::SourceRoot();
  ASSERT_FALSE(root.empty());
  const std::regex library(R"(^\s*#\s*include\s*\"(dac/[^\"]+)\")");
  for (const auto& [folder, application] : std::vector<std::pair<std::string, std::string>>{
           {"examples", "examples/"}, {"tools", "tools/component_query."}}) {
    std::vector<std::string> files;
    plat::testing::CollectSources(root, folder, {}, files);
    size_t components = 0;
    for (const std::string& file : files) {
      if (!file.starts_with(application)) continue;
      for (const std::string& line : plat::testing::CodeLines(root + file)) {
        std::smatch match;
        if (!std::regex_search(line, match, library)) continue;
        EXPECT_TRUE(match[1].str().starts_with("dac/mysql/components/")) << file << " includes " << match[1].str();
        ++components;
      }
    }
    EXPECT_GT(components, 2u) << application;
  }
}

// The provider and the components see the client API's interface, never
// one implementation: what one does faster is an operation of the interface.
TEST(DacLayout, AboveTheClientApiNoCodeKnowsWhichImplementationItDrives) {
  const std::string root = plat::testing::SourceRoot();
  ASSERT_FALSE(root.empty());
  const std::regex implementation(R"(mysql_api_(direct|client|embedded|client_handles)\.h|)"
                                  R"(\bTMySQLAPI(Direct|Client|Embedded)\b)");
  size_t checked = 0;
  for (const std::string& file : LibrarySources(root)) {
    if (!file.starts_with("dac/mysql/provider/") && !file.starts_with("dac/mysql/components/")) continue;
    ++checked;
    for (const std::string& line : plat::testing::CodeLines(root + file))
      EXPECT_FALSE(std::regex_search(line, implementation)) << file << ": " << line;
  }
  EXPECT_GT(checked, 40u);
}

// ---- Function length ----

// A function's length: its lines from the first line of its head (template
// line, return type, name; the comments above it not counted) to the line of
// its closing brace, both counted, blank and comment lines inside included.
// Every source folder keeps its functions to kMaxFunctionLines; a test's
// body reads best whole, so tests/ has the longer bound.
constexpr int kMaxFunctionLines = 60;
constexpr int kMaxTestFunctionLines = 100;

// A quote inside a number (1'000'000, 0xFF'FF) rather than a character literal.
bool IsDigitSeparator(const std::string& text, size_t quote) {
  size_t start = quote;
  while (start > 0 && (std::isalnum(static_cast<unsigned char>(text[start - 1])) || text[start - 1] == '.')) --start;
  return start < quote && std::isdigit(static_cast<unsigned char>(text[start]));
}

// The text with comments, string and character literals and preprocessor
// lines blanked out (line ends kept), so that only code braces remain.
std::string CodeOnly(const std::string& text) {
  std::string out = text;
  const auto blank = [&out](size_t from, size_t to) {
    for (size_t i = from; i < to && i < out.size(); ++i)
      if (out[i] != '\n') out[i] = ' ';
  };
  size_t i = 0;
  bool line_start = true;
  while (i < text.size()) {
    const char c = text[i];
    size_t end = i + 1;
    if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
      end = text.find('\n', i);
    } else if (c == '/' && i + 1 < text.size() && text[i + 1] == '*') {
      end = text.find("*/", i + 2);
      if (end != std::string::npos) end += 2;
    } else if (c == 'R' && i + 1 < text.size() && text[i + 1] == '"' &&
               (i == 0 || !(std::isalnum(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '_'))) {
      const size_t open = text.find('(', i);
      const std::string close = ")" + text.substr(i + 2, open - i - 2) + "\"";
      end = open == std::string::npos ? open : text.find(close, open);
      if (end != std::string::npos) end += close.size();
    } else if (c == '"' || (c == '\'' && !IsDigitSeparator(text, i))) {
      end = i + 1;
      while (end < text.size() && text[end] != c && text[end] != '\n') end += text[end] == '\\' ? 2 : 1;
      ++end;
    } else if (c == '#' && line_start) {
      end = i;
      do {
        end = text.find('\n', end + 1);
      } while (end != std::string::npos && text[end - 1] == '\\');
    } else {
      if (c == '\n') line_start = true;
      else if (!std::isspace(static_cast<unsigned char>(c))) line_start = false;
      ++i;
      continue;
    }
    if (end == std::string::npos) end = text.size();
    blank(c == '"' || c == '\'' ? i + 1 : i, c == '"' || c == '\'' ? end - 1 : end);
    i = end;
  }
  return out;
}

struct FunctionSpan {
  int first_line;  // where its head begins
  int lines;       // from there to the closing brace, both counted
};

// What stands before a brace at namespace or class level opens a scope to
// look into: a namespace, a class, struct, union or enum, or extern "C".
bool OpensScope(const std::string& head) {
  static const std::regex scope(R"((\bnamespace\s*[\w:]*|\b(class|struct|union|enum)\b[^()]*|\bextern\s*"[^"]*")\s*$)");
  return std::regex_search(head, scope);
}

// A macro use without a semicolon (DAC_DEFINE_CLASS(...)) ends a head.
bool IsMacroLine(const std::string& head) {
  const size_t start = head.find_first_not_of(" \t\r\n");
  if (start == std::string::npos || !std::isupper(static_cast<unsigned char>(head[start]))) return false;
  static const std::regex macro(R"([A-Z][A-Z0-9_]*\s*\([^;{}]*\)\s*)");
  return std::regex_match(head.begin() + static_cast<std::ptrdiff_t>(start), head.end(), macro);
}

// The head so far is a constructor's up to a member's name in its
// initialiser list (") : a_(1), b_"): the brace is that member's initialiser.
bool EndsInMemberInitialiser(const std::string& head) {
  const size_t last = head.find_last_not_of(" \t\r\n");
  if (last == std::string::npos) return false;
  const unsigned char end = static_cast<unsigned char>(head[last]);
  if (!std::isalnum(end) && end != '_' && end != '>') return false;
  for (size_t colon = head.find(':'); colon != std::string::npos; colon = head.find(':', colon + 2)) {
    if (colon + 1 < head.size() && head[colon + 1] == ':') continue;  // a scope, "::"
    size_t before = head.find_last_not_of(" \t\r\n", colon == 0 ? 0 : colon - 1);
    if (before != std::string::npos && before >= 7 && head.compare(before - 7, 8, "noexcept") == 0) {
      before = before >= 8 ? head.find_last_not_of(" \t\r\n", before - 8) : std::string::npos;
    }
    if (colon > 0 && before != std::string::npos && head[before] == ')') return true;
  }
  return false;
}

// Each function body at namespace or class level: a brace whose head holds a
// parameter list. Lambdas, local classes and initialisers inside a function
// count as part of it; an initialiser at namespace level is no function.
std::vector<FunctionSpan> FunctionSpans(const std::string& path) {
  const std::string code = CodeOnly(plat::ReadWholeFile(path));
  std::vector<FunctionSpan> spans;
  const auto line_of = [&code](size_t at) { return 1 + static_cast<int>(std::count(code.begin(), code.begin() + at, '\n')); };
  const auto closing = [&code](size_t open) {
    int depth = 0;
    for (size_t at = open; at < code.size(); ++at) {
      if (code[at] == '{') ++depth;
      if (code[at] == '}' && --depth == 0) return at;
    }
    return code.size() - 1;
  };
  size_t head = 0;
  for (size_t at = 0; at < code.size(); ++at) {
    const char c = code[at];
    if (c == ';' || c == '}') {
      head = at + 1;
    } else if (c == '\n' && IsMacroLine(code.substr(head, at - head))) {
      head = at + 1;
    } else if (c == '{') {
      const std::string text = code.substr(head, at - head);
      if (OpensScope(text)) {
        head = at + 1;
        continue;
      }
      const size_t close = closing(at);
      // A member's brace initialiser in a constructor's list belongs to the head.
      if (EndsInMemberInitialiser(text)) {
        at = close;
        continue;
      }
      static const std::regex initialiser(R"(=\s*$)");
      if (text.find('(') != std::string::npos && !std::regex_search(text, initialiser)) {
        const size_t start = code.find_first_not_of(" \t\r\n", head);
        spans.push_back({line_of(start), line_of(close) - line_of(start) + 1});
      }
      at = close;
      head = at + 1;
    }
  }
  return spans;
}

// The functions of the .cpp files below the folder longer than max_lines, as
// "file:line runs N lines"; counts every function seen into functions.
std::vector<std::string> LongFunctions(const std::string& root, const std::string& folder, int max_lines,
                                       size_t& functions) {
  std::vector<std::string> files;
  plat::testing::CollectSources(root, folder, {}, files);
  std::vector<std::string> found;
  for (const std::string& file : files) {
    if (!file.ends_with(".cpp")) continue;
    for (const FunctionSpan& span : FunctionSpans(root + file)) {
      ++functions;
      if (span.lines > max_lines)
        found.push_back(file + ":" + std::to_string(span.first_line) + " runs " + std::to_string(span.lines) + " lines");
    }
  }
  return found;
}

struct FolderFamily {
  std::vector<std::string> folders;
  size_t at_least;  // functions the scan must find there, so that it found them at all
};

TEST(DacLayout, NoFunctionIsLongerThanSixtyLines) {
  const std::string root = plat::testing::SourceRoot();
  ASSERT_FALSE(root.empty());
  const std::vector<FolderFamily> families = {
      {{"dac"}, 2000},
      {{"platform"}, 200},
      {{"content", "server", "app"}, 500},
      {{"tools", "bench", "fuzz", "examples"}, 200},
  };
  for (const FolderFamily& family : families) {
    size_t functions = 0;
    for (const std::string& folder : family.folders)
      for (const std::string& found : LongFunctions(root, folder, kMaxFunctionLines, functions)) ADD_FAILURE() << found;
    EXPECT_GT(functions, family.at_least) << family.folders.front();
  }
}

// A test body (TEST, TEST_F, TEST_P) counts as a function like its helpers:
// its head holds the macro's parameter list.
TEST(DacLayout, NoTestFunctionIsLongerThanAHundredLines) {
  const std::string root = plat::testing::SourceRoot();
  ASSERT_FALSE(root.empty());
  size_t functions = 0;
  for (const std::string& found : LongFunctions(root, "tests", kMaxTestFunctionLines, functions)) ADD_FAILURE() << found;
  EXPECT_GT(functions, 1500u);
}

// ---- The whole tree ----

// The folders of the source, each of them a folder of rooms.
const std::vector<std::string>& SourceFolders() {
  static const std::vector<std::string> folders = {"platform", "content", "server", "app",   "tools",
                                                   "examples", "bench",   "fuzz",   "dac"};
  return folders;
}

size_t LineCount(const std::string& path) {
  const std::string text = plat::ReadWholeFile(path);
  return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// A header states an interface a reader takes in whole. The widest classes
// of the framework and the record store are held where they stand.
TEST(DacLayout, EveryHeaderIsWithinItsBound) {
  const std::string root = plat::testing::SourceRoot();
  ASSERT_FALSE(root.empty());
  constexpr size_t kMaxHeaderLines = 400;
  const std::map<std::string, size_t> wider = {
      {"dac/framework/data/dataset/dataset.h", 560},
      {"dac/store/record/data.h", 560},
      {"dac/store/record/mem_data.h", 560},
      {"dac/store/dataset/mem_dataset.h", 480},
  };
  std::vector<std::string> files;
  for (const std::string& folder : SourceFolders()) plat::testing::CollectSources(root, folder, {}, files);
  plat::testing::CollectSources(root, "tests", {}, files);
  size_t headers = 0;
  for (const std::string& file : files) {
    if (!file.ends_with(".h")) continue;
    ++headers;
    const auto found = wider.find(file);
    EXPECT_LE(LineCount(root + file), found == wider.end() ? kMaxHeaderLines : found->second) << file;
  }
  EXPECT_GT(headers, 300u);
}

// A file and its header count as one: no two of one folder include each
// other, so that each reads (and builds) before the other. The library's
// classes keep pairs that refer to each other, as its model's do, so its
// rooms are left out.
TEST(DacLayout, NoTwoFilesOfARoomOfThePlayerIncludeEachOther) {
  const std::string root = plat::testing::SourceRoot();
  ASSERT_FALSE(root.empty());
  const auto stem = [](const std::string& path) { return path.substr(0, path.rfind('.')); };
  std::map<std::string, std::set<std::string>> includes;
  for (const std::string& folder : SourceFolders()) {
    if (folder == "dac") continue;
    std::vector<std::string> files;
    plat::testing::CollectSources(root, folder, {}, files);
    for (const std::string& file : files) {
      for (const std::string& header : plat::testing::QuotedIncludes(root + file)) {
        if (plat::FolderPart(header) == plat::FolderPart(file) && stem(header) != stem(file))
          includes[stem(file)].insert(stem(header));
      }
    }
  }
  EXPECT_GT(includes.size(), 80u);
  for (const auto& [unit, others] : includes) {
    for (const std::string& other : others) {
      const auto back = includes.find(other);
      if (unit < other && back != includes.end() && back->second.contains(unit))
        ADD_FAILURE() << unit << " and " << other << " include each other";
    }
  }
}

// Each room's tests lie in the mirror of its folder: a test that begins with
// the header it tests lies in tests/ + that header's folder.
TEST(DacLayout, EveryTestLiesInTheMirrorOfTheHeaderItTests) {
  const std::string root = plat::testing::SourceRoot();
  ASSERT_FALSE(root.empty());
  std::vector<std::string> files;
  plat::testing::CollectSources(root, "tests", {}, files);
  const std::regex first_include(R"(^\s*#\s*include\s*([<"])([^">]+))");
  size_t checked = 0;
  for (const std::string& file : files) {
    if (!file.ends_with("_test.cpp")) continue;
    for (const std::string& line : plat::testing::CodeLines(root + file)) {
      std::smatch match;
      if (!std::regex_search(line, match, first_include)) continue;
      const std::string header = match[2].str();
      if (match[1].str() == "\"" && !header.starts_with("tests/")) {
        ++checked;
        EXPECT_EQ("tests/" + plat::FolderPart(header), plat::FolderPart(file)) << file << " tests " << header;
      }
      break;
    }
  }
  EXPECT_GT(checked, 50u);
}

// ctest lists a parameterised test by the name its suite gives each
// parameter (the fourth argument), never by its parameter's bytes.
TEST(DacLayout, EveryParameterisedSuiteNamesItsParameters) {
  const std::string root = plat::testing::SourceRoot();
  ASSERT_FALSE(root.empty());
  std::vector<std::string> files;
  plat::testing::CollectSources(root, "tests", {}, files);
  const std::string macro = "INSTANTIATE_TEST_SUITE_P(";
  size_t suites = 0;
  for (const std::string& file : files) {
    const std::string code = CodeOnly(plat::ReadWholeFile(root + file));
    for (size_t at = code.find(macro); at != std::string::npos; at = code.find(macro, at + 1)) {
      ++suites;
      int depth = 1;
      int arguments = 1;
      for (size_t i = at + macro.size(); i < code.size() && depth > 0; ++i) {
        if (code[i] == '(' || code[i] == '{' || code[i] == '[') ++depth;
        if (code[i] == ')' || code[i] == '}' || code[i] == ']') --depth;
        if (code[i] == ',' && depth == 1) ++arguments;
      }
      EXPECT_EQ(arguments, 4) << file << ": " << code.substr(at, code.find('\n', at) - at);
    }
  }
  EXPECT_GT(suites, 15u);
}

// Every program of the build folder answers --help: its usage on standard
// output, nothing on standard error, status 0. The fuzz targets take
// libFuzzer's options instead.
TEST(DacLayout, EveryProgramAnswersHelp) {
  const std::filesystem::path bin = std::filesystem::read_symlink("/proc/self/exe").parent_path();
  plat::testing::TestFolder folder;
  size_t programs = 0;
  for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(bin)) {
    const std::string name = entry.path().filename().string();
    const auto exec = std::filesystem::perms::owner_exec;
    if (!entry.is_regular_file() || (entry.status().permissions() & exec) == std::filesystem::perms::none ||
        name.starts_with("fuzz_"))
      continue;
    ++programs;
    const std::string out = folder.path() + "/" + name + ".out";
    const std::string err = folder.path() + "/" + name + ".err";
    // A program that takes --help for something to run is stopped, and fails.
    const std::string command = "timeout 300 '" + entry.path().string() + "' --help >'" + out + "' 2>'" + err + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name << " --help: status " << status;
    EXPECT_FALSE(plat::ReadWholeFile(out).empty()) << name << " --help printed nothing";
    EXPECT_EQ(plat::ReadWholeFile(err), "") << name << " --help";
  }
  EXPECT_GT(programs, 0u);
}

}  // namespace
}  // namespace dac
