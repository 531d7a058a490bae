// embedded_probe MODE DATA_FOLDER [ARGUMENT...]: an embedded server in a
// process of its own, for the tests that need a second process or a start
// that fails. Every line it prints goes to standard output; a raised error
// is printed as "error: " and its message. Modes:
//   query DATA [ARG...]   start with --no-defaults, --datadir=DATA and the
//                         arguments, print SELECT 1+1, end the server
//   hold DATA STOPFILE    start, print "ready", end once STOPFILE exists
//                         (or, with an error, when it has not come within
//                         five minutes)
//   retry DATA            a start that fails, whether the folder is still
//                         locked, then a start with sound parameters
//   restart DATA          start and end; then our start again, and the
//                         library's own start again, which prints
//                         "restarted" only if the library can restart
//   component DATA [ARG...]  through embedded TMyConnections given the
//                         parameters (with a comment line): the client
//                         version (which starts the server), the server's
//                         max_allowed_packet, the same through the pool,
//                         then a connect with one more line
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "dac/framework/classes/exceptions.h"
#include "dac/framework/data/fields/field.h"
#include "dac/mysql/client/api/mysql_api_embedded.h"
#include "dac/mysql/components/my_connection_component.h"
#include "dac/mysql/components/my_dataset.h"
#include "dac/mysql/provider/my_connection_pool.h"
#include "platform/files/folder_lock.h"
#include "platform/process/program_usage.h"

// Frames inside the embedded server's library only: what it keeps for the
// life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libmariadbd.so.19\n"; }
// Its scan of thread-local storage crashes on the embedded server library's;
// without that scan leaks can only be over-reported, never hidden.
extern "C" const char* __lsan_default_options() { return "use_tls=0"; }

namespace {

using dac::MyAPIEmbedded;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

void Start(const std::string& folder, const std::vector<std::string>& extra) {
  dac::TStringList params;
  params.Add("--no-defaults");
  params.Add("--datadir=" + folder);
  for (const std::string& line : extra) params.Add(line);
  MyAPIEmbedded().SetParams(params);
  MyAPIEmbedded().CheckMySQLLib();
}

std::string OnePlusOne(dac::TMySQLAPI& api) {
  dac::PMySqlCon con = api.mysql_init(nullptr);
  api.mysql_real_connect(con, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0);
  std::string answer = "no answer: " + api.mysql_error(con);
  const std::string sql = "SELECT 1+1";
  if (api.mysql_real_query(con, sql, static_cast<uint32_t>(sql.size())) == 0) {
    dac::PMySqlRes result = api.mysql_use_result(con);
    if (dac::PMySqlRow row = result ? api.mysql_fetch_row(result) : nullptr) answer = api._mysql_fetch_value_str(row, 0);
    api.mysql_free_result(result);
  }
  api.mysql_close(con);
  return answer;
}

// Prints what the step raised, if anything; true when it ran through.
template <typename Step>
bool Try(Step step) {
  try {
    step();
    return true;
  } catch (const dac::Exception& e) {
    Say("error: " + e.Message());
    return false;
  }
}

dac::TMyConnection* EmbeddedConnection(const dac::TStringList& params, bool pooled) {
  auto* c = dac::MakeComponent<dac::TMyConnection>(nullptr);
  c->SetLoginPrompt(false);
  c->SetEmbedded(true);
  c->GetOptions().SetEmbeddedParams(params);
  c->SetPooling(pooled);
  return c;
}

std::string MaxAllowedPacket(dac::TMyConnection* c) {
  auto* query = dac::MakeComponent<dac::TMyQuery>(nullptr);
  query->SetConnection(c);
  query->SQL().SetText("SELECT @@max_allowed_packet AS v");
  query->Open();
  std::string value = query->FieldByName("v")->GetAsString();
  query->Free();
  return value;
}

void ThroughComponents(const std::string& folder, const std::vector<std::string>& extra) {
  dac::TStringList params;
  for (const std::string& line : {std::string("--no-defaults"), std::string("# the probe's"), "--datadir=" + folder})
    params.Add(line);
  for (const std::string& line : extra) params.Add(line);
  dac::TMyConnection* first = EmbeddedConnection(params, false);
  dac::TMyConnection* pooled = EmbeddedConnection(params, true);
  params.Add("--max-connections=50");
  dac::TMyConnection* other = EmbeddedConnection(params, false);
  Try([&] {
    Say(first->GetClientVersion().find("MariaDB") != std::string::npos ? "version" : "no version");
    Say(MaxAllowedPacket(first));
    Say(MaxAllowedPacket(pooled));
  });
  Try([&] { other->Connect(); });
  Say(other->GetConnected() ? "connected" : "not connected");
  for (dac::TMyConnection* c : {first, pooled, other}) c->Free();
  dac::TMyConnectionPoolManager::Clear();
}

constexpr char kUsage[] =
    "Usage: embedded_probe [OPTION]... MODE DATA_FOLDER [ARGUMENT...]\n"
    "An embedded server in a process of its own, for the tests that need a second\n"
    "process or a start that fails. It prints every line on standard output, a\n"
    "raised error as \"error: \" and its message. MODE is one of:\n"
    "  query DATA [ARG...]      start with the arguments, print SELECT 1+1, end\n"
    "  hold DATA STOPFILE       start, print \"ready\", end once STOPFILE exists\n"
    "  retry DATA               a start that fails, whether the folder is still\n"
    "                           locked, then a start with sound parameters\n"
    "  restart DATA             start and end, start again, then the client\n"
    "                           library's own start (\"restarted\" if it can)\n"
    "  component DATA [ARG...]  through embedded connection components\n"
    "\n"
    "  -h, --help  print this help and exit\n"
    "\n"
    "Exit status: 0 when the mode ran, 3 when its first start failed, 2 for a usage\n"
    "error.\n";

bool IsMode(const std::string& mode) {
  return mode == "query" || mode == "hold" || mode == "retry" || mode == "restart" || mode == "component";
}

// The problem with the command line; "" when it is one to run. Words after
// DATA_FOLDER are the server's arguments, options of its own included.
std::string UsageProblem(const std::vector<std::string>& args) {
  if (args.empty()) return "missing operand MODE";
  if (!IsMode(args[0])) {
    return plat::LooksLikeOption(args[0]) ? "unrecognized option '" + args[0] + "'" : "unknown mode '" + args[0] + "'";
  }
  if (args.size() < 2) return "missing operand DATA_FOLDER";
  if (args[0] == "hold" && args.size() != 3) return args.size() < 3 ? "missing operand STOPFILE" : "extra operand '" + args[3] + "'";
  return "";
}

int Run(const std::vector<std::string>& args) {
  const bool help = !args.empty() && plat::IsHelpOption(args[0]);
  if (const auto status = plat::AnswerHelpOrProblem("embedded_probe", kUsage, help, help ? "" : UsageProblem(args)))
    return *status;
  const std::string& mode = args[0];
  const std::string& folder = args[1];
  if (mode == "query") {
    if (!Try([&] { Start(folder, std::vector<std::string>(args.begin() + 2, args.end())); })) return 3;
    Say(OnePlusOne(MyAPIEmbedded()));
  } else if (mode == "hold") {
    if (!Try([&] { Start(folder, {}); })) return 3;
    Say("ready");
    // A test that ended before it made the file leaves no server behind for long.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    while (!std::filesystem::exists(args[2])) {
      if (std::chrono::steady_clock::now() > deadline) {
        Say("error: " + args[2] + " did not come within five minutes");
        return 4;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  } else if (mode == "retry") {
    Try([&] { Start(folder, {"--no-such-option=1"}); });
    plat::FolderLock lock;
    Say(lock.Acquire(folder, 0) == plat::FolderLock::Outcome::kLocked ? "unlocked" : "still locked");
    lock.Release();
    Try([&] { Start(folder, {}); });
  } else if (mode == "restart") {
    if (!Try([&] { Start(folder, {}); })) return 3;
    MyAPIEmbedded().FreeMySQLLib();
    Try([&] { Start(folder, {}); });
    // The library's own start again, past the refusal above.
    dac::SetMySQLClientLibrary("libmariadbd.so.19");
    dac::TMySQLAPIClient raw;
    raw.LoadMySQLLib();
    const std::string datadir = "--datadir=" + folder;
    std::vector<char*> argv = {const_cast<char*>("ignored"), const_cast<char*>("--no-defaults"),
                               const_cast<char*>(datadir.c_str()), nullptr};
    if (raw.mysql_server_init(3, argv.data(), nullptr) == 0 && OnePlusOne(raw) == "2") Say("restarted");
    Say("end");
    return 0;
  } else {
    ThroughComponents(folder, std::vector<std::string>(args.begin() + 2, args.end()));
  }
  MyAPIEmbedded().FreeMySQLLib();
  return 0;
}

}  // namespace

int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
