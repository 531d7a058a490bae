// The command lines of the tools, the example and the benchmarks, run as a
// user runs them: -h and --help print the usage on standard output and exit
// 0 (the example's -h is the host, as for the mariadb client); an unknown
// option, a missing or an extra operand is named on standard error, with a
// pointer to --help, and exits 2, having done nothing.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/files.h"
#include "tests/support/source_tree.h"
#include "tests/support/test_folder.h"

namespace tools {
namespace {

struct Outcome {
  std::string out;
  std::string err;
  int status = -1;
};

class UsageTest : public ::testing::Test {
 protected:
  // The program with its words quoted for the shell, its outputs in files.
  Outcome Run(const std::string& program, const std::vector<std::string>& words) {
    const std::string base = folder_.path() + "/run" + std::to_string(++runs_);
    std::string command = "'" + program + "'";
    for (const std::string& word : words) command += " '" + word + "'";
    command += " >'" + base + ".out' 2>'" + base + ".err'";
    const int status = std::system(command.c_str());
    return {Read(base + ".out"), Read(base + ".err"), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
  }
  static std::string Read(const std::string& path) {
    std::ostringstream all;
    all << std::ifstream(path, std::ios::binary).rdbuf();
    return all.str();
  }

  plat::testing::TestFolder folder_;
  int runs_ = 0;
};

// The lines of the block indented by four spaces that begins with the line
// starting so, unindented: a usage as a README shows it.
std::string IndentedBlock(const std::string& text, const std::string& first_line) {
  std::string block;
  size_t at = text.find("\n    " + first_line);
  if (at == std::string::npos) return block;
  for (++at; at < text.size();) {
    const size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (!line.empty() && !line.starts_with("    ")) break;
    block += (line.empty() ? line : line.substr(4)) + "\n";
    at = end + 1;
  }
  while (block.ends_with("\n\n")) block.pop_back();
  return block;
}

struct Program {
  std::string name;
  std::string path;
  // What its help must name besides its help option.
  std::vector<std::string> help_names;
  // -h asks for help too; where not, -h is the host, as for the mariadb client.
  bool h_is_help = true;
};

TEST_F(UsageTest, HelpOnStandardOutputWithEveryOption) {
  const std::string serving = plat::testing::SourceRoot() + "bench/serving";
  for (const Program& p : std::vector<Program>{
           {"vrn-pack", VRN_PACK_PATH, {"FOLDER OUTPUT.vrn"}},
           {"vrn-seed-history", VRN_SEED_HISTORY_PATH, {"PACKAGE"}},
           {"mysql_orders", MYSQL_ORDERS_PATH, {"-h, --host", "--port", "--user", "--password", "--database"}, false},
           {"dac_memdata_bench", MEMDATA_BENCH_PATH, {"VARNEL_BENCH_ROWS", "--benchmark_filter"}},
           {"dac_mysql_client_bench", MYSQL_CLIENT_BENCH_PATH, {"VARNEL_BENCH_SIDE", "--benchmark_filter"}},
           {"bench/serving", serving, {"BUILD_DIR", "SERVING_ROUNDS"}},
       }) {
    for (const std::string help : {"--help", "-h"}) {
      if (help == "-h" && !p.h_is_help) continue;
      const Outcome o = Run(p.path, {help});
      EXPECT_EQ(o.status, 0) << p.name << " " << help << ": " << o.err;
      EXPECT_TRUE(o.out.starts_with("Usage: " + p.name + " [OPTION]...")) << o.out;
      EXPECT_NE(o.out.find(p.h_is_help ? "\n  -h, --help " : "\n      --help "), std::string::npos) << o.out;
      for (const std::string& name : p.help_names) EXPECT_NE(o.out.find(name), std::string::npos) << name;
      EXPECT_EQ(o.err, "") << p.name;
    }
  }
}

// A usage a README shows is the one the program prints, whole.
TEST_F(UsageTest, TheReadmeShowsTheUsageTheProgramPrints) {
  const std::string readme = plat::ReadWholeFile(plat::testing::SourceRoot() + "tools/README.md");
  const Outcome help = Run(DAC_QUERY_PATH, {"--help"});
  ASSERT_EQ(help.status, 0);
  EXPECT_EQ(IndentedBlock(readme, "Usage: dac-query "), help.out) << "tools/README.md shows another usage";
}

TEST_F(UsageTest, UsageErrorsNameWhatIsWrongAndDoNothing) {
  const std::string out = folder_.path() + "/out.vrn";
  plat::CreateFolders(folder_.path() + "/course");
  struct Case {
    std::string name;
    std::string path;
    std::vector<std::string> words;
    std::string problem;
  };
  for (const Case& c : std::vector<Case>{
           {"vrn-pack", VRN_PACK_PATH, {"--bogus", folder_.path(), out}, "unrecognized option '--bogus'"},
           {"vrn-pack", VRN_PACK_PATH, {}, "missing operand FOLDER"},
           {"vrn-pack", VRN_PACK_PATH, {folder_.path() + "/course"}, "missing operand OUTPUT.vrn"},
           {"vrn-pack", VRN_PACK_PATH, {folder_.path() + "/course", out, "x"}, "extra operand 'x'"},
           {"vrn-seed-history", VRN_SEED_HISTORY_PATH, {"--version"}, "unrecognized option '--version'"},
           {"vrn-seed-history", VRN_SEED_HISTORY_PATH, {"a.vrn", "b.vrn"}, "extra operand 'b.vrn'"},
           {"mysql_orders", MYSQL_ORDERS_PATH, {"--host", "127.0.0.1"}, "missing option --database"},
           {"mysql_orders", MYSQL_ORDERS_PATH, {"-h", "127.0.0.1"}, "missing option --database"},
           {"mysql_orders", MYSQL_ORDERS_PATH, {"--database=d", "-h"}, "option '-h' requires an argument"},
           {"mysql_orders", MYSQL_ORDERS_PATH, {"--database", "d", "--port"}, "option '--port' requires an argument"},
           {"mysql_orders", MYSQL_ORDERS_PATH, {"--port=33o6", "--database=d"}, "invalid port '33o6'"},
           {"mysql_orders", MYSQL_ORDERS_PATH, {"-u", "me"}, "unrecognized option '-u'"},
           {"dac_memdata_bench", MEMDATA_BENCH_PATH, {"--rows=10"}, "unrecognized option '--rows=10'"},
           {"dac_mysql_client_bench", MYSQL_CLIENT_BENCH_PATH, {"side"}, "extra operand 'side'"},
       }) {
    const Outcome o = Run(c.path, c.words);
    EXPECT_EQ(o.status, 2) << c.name << " " << testing::PrintToString(c.words);
    EXPECT_EQ(o.out, "") << c.name;
    EXPECT_EQ(o.err, c.name + ": " + c.problem + "\nTry '" + c.name + " --help' for more information.\n");
  }
  EXPECT_FALSE(plat::PathExists(out));
}

TEST_F(UsageTest, OptionsAfterTheOperandsAndOperandsAfterTheOptions) {
  const std::string course = folder_.path() + "/course";
  plat::CreateFolders(course);
  const std::string out = folder_.path() + "/out.vrn";
  // An option after the operands still counts: nothing is packed.
  EXPECT_TRUE(Run(VRN_PACK_PATH, {course, out, "--help"}).out.starts_with("Usage: vrn-pack "));
  EXPECT_FALSE(plat::PathExists(out));
  // After "--" a word that looks like an option is an operand.
  const Outcome dashed = Run(VRN_SEED_HISTORY_PATH, {"--", "-h"});
  EXPECT_EQ(dashed.status, 1);
  EXPECT_TRUE(dashed.err.starts_with("vrn-seed-history: cannot open -h")) << dashed.err;
  EXPECT_EQ(Run(VRN_PACK_PATH, {"--", course, out}).status, 0);
  EXPECT_TRUE(plat::PathExists(out));
  // A good command line and no server: the library's error, not a usage
  // error, whichever way the host is written.
  for (const std::vector<std::string>& host :
       std::vector<std::vector<std::string>>{{"--host=127.0.0.1"}, {"-h", "127.0.0.1"}, {"-h127.0.0.1"}}) {
    std::vector<std::string> words = host;
    words.insert(words.end(), {"--port=1", "--user=u", "--database=d"});
    const Outcome refused = Run(MYSQL_ORDERS_PATH, words);
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.starts_with("mysql_orders: error 2003 (HY000): ")) << refused.err;
    EXPECT_NE(refused.err.find("127.0.0.1"), std::string::npos) << refused.err;
  }
}

}  // namespace
}  // namespace tools
