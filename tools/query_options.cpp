/*
 * Turns dac-query's command line into a QueryOptions and supplies its usage text and the readers
 * of the port, seconds and protocol. ParseQueryOptions walks argv and matches each word against
 * the kOptions table through OptionOf. It files the word's value by the option's Kind, then fills
 * from the environment whatever was left out, then runs CheckOptions. Because the environment is
 * filled first, its values go through the same checks. port_or_socket records which of --port or
 * --socket came last, and ProtocolOf reads it. PortOf, SecondsOf and ProtocolOf throw UsageError
 * on bad text, so CheckOptions calls each of them once during parsing.
 */
#include "tools/query_options.h"

#include <algorithm>
#include <cstring>

#include "dac/mysql/client/wire/protocol.h"
#include "platform/process/environment.h"

namespace tools {

namespace {

// kFlag takes no value; kValue stores into values, where the last one given wins; kRepeated
// appends to server_args; kScript appends to script, keeping the order of -e and -f.
enum class Kind { kFlag, kValue, kRepeated, kScript };

// One row drives both the parsing and the usage listing.
struct OptionSpec {
  const char* name;  // the long name, or the letter of an option that has no long name
  char letter;       // its short form, 0 for none
  Kind kind;
  // Null for flags, which is also how OptionColumn leaves off a value word.
  const char* value_name;
  const char* help;
};

// Every option, in the order the usage lists them. The short forms are the
// mariadb client's letters for the same settings.
const OptionSpec kOptions[] = {
    {"e", 'e', Kind::kScript, "SQL", "run the statements of SQL"},
    {"f", 'f', Kind::kScript, "FILE", "run the statements in FILE (-: standard input)"},
    {"api", 0, Kind::kValue, "API", "direct (default), client, embedded, components"},
    {"over", 0, Kind::kValue, "API", "with --api components: direct (default), client"},
    {"host", 'h', Kind::kValue, "HOST", "the server's host (default localhost)"},
    {"port", 0, Kind::kValue, "PORT", "the server's TCP port (default 3306)"},
    {"user", 0, Kind::kValue, "USER", "the user to log in as"},
    {"password", 0, Kind::kValue, "PASSWORD", "the password (hidden from the process list)"},
    {"db", 0, Kind::kValue, "DATABASE", "the database to use"},
    {"socket", 0, Kind::kValue, "PATH", "connect through the server's Unix socket PATH"},
    {"protocol", 0, Kind::kValue, "NAME", "tcp, socket, pipe or ssl (TLS)"},
    {"ca", 0, Kind::kValue, "FILE", "TLS, trusting the certificates in FILE"},
    {"cert", 0, Kind::kValue, "FILE", "TLS, with the client certificate in FILE"},
    {"key", 0, Kind::kValue, "FILE", "TLS, with the client key in FILE"},
    {"cipher", 0, Kind::kValue, "LIST", "TLS, with the ciphers of LIST"},
    {"compress", 0, Kind::kFlag, nullptr, "compress what goes to and from the server"},
    {"local-infile", 0, Kind::kFlag, nullptr, "allow LOAD DATA LOCAL INFILE"},
    {"prepare", 0, Kind::kFlag, nullptr, "prepare and execute; print the binary rows"},
    {"charset", 0, Kind::kValue, "NAME", "the session's character set (default utf8mb4)"},
    {"connect-timeout", 0, Kind::kValue, "SECONDS", "wait at most SECONDS to connect and log in"},
    {"read-timeout", 0, Kind::kValue, "SECONDS", "wait at most SECONDS for each answer"},
    {"server-arg", 0, Kind::kRepeated, "ARGUMENT", "with --api embedded: a server start-up argument"},
    {"help", 0, Kind::kFlag, nullptr, "display this help and exit"},
};

// "e" and "f" have only letters, so "--e" is unrecognized.
bool HasLongName(const OptionSpec& spec) { return std::strlen(spec.name) > 1; }

// Only an exact match counts: "--hos" is not taken as an abbreviation of --host.
const OptionSpec* FindLong(const std::string& name) {
  for (const OptionSpec& spec : kOptions)
    if (HasLongName(spec) && name == spec.name) return &spec;
  return nullptr;
}

const OptionSpec* FindShort(char letter) {
  for (const OptionSpec& spec : kOptions)
    if (spec.letter != 0 && spec.letter == letter) return &spec;
  return nullptr;
}

// "  -e SQL", "  -h, --host HOST", "      --port PORT".
std::string OptionColumn(const OptionSpec& spec) {
  // For port: value " PORT", no letter, so the lead is six spaces and the result is "      --port
  // PORT".
  const std::string value = spec.value_name ? std::string(" ") + spec.value_name : "";
  if (!HasLongName(spec)) return std::string("  -") + spec.letter + value;
  const std::string lead = spec.letter ? std::string("  -") + spec.letter + ", " : "      ";
  return lead + "--" + spec.name + value;
}

std::string TextOf(const char* value) { return value ? value : ""; }

// The option's value goes; what the process list shows is "x".
void HideValue(char* value) {
  if (*value == '\0') return;
  std::memset(value, 0, std::strlen(value));
  value[0] = 'x';
}

// What the components take: --over, and none of the pipe and
// embedded-server settings.
void CheckComponentOptions(const QueryOptions& options) {
  const std::string over = TextOf(options.Get("over"));
  // --over is only meaningful with components, and then only direct or client.
  if (options.Get("over") && !options.ThroughComponents()) throw UsageError("--over goes with --api components");
  if (options.Get("over") && over != "direct" && over != "client")
    throw UsageError("unknown API to go over: " + over);
  if (!options.ThroughComponents()) return;
  const std::string protocol = TextOf(options.Get("protocol"));
  // Server arguments and the pipe protocol are rejected because the components have no setting for
  // them.
  if (!options.server_args.empty() || protocol == "pipe")
    throw UsageError("--api components goes over TCP, TLS or a Unix socket only");
}

// The library's own protocol and the components carry TLS over TCP only.
void CheckTlsWay(const QueryOptions& options) {
  const std::optional<uint32_t> protocol = ProtocolOf(options);
  const bool tls = protocol == dac::MYSQL_PROTOCOL_SSL || options.Get("ca") || options.Get("cert") ||
                   options.Get("key") || options.Get("cipher");
  // TLS is requested by --protocol=ssl or by any of the four TLS file options; over a socket or
  // pipe only the client library carries it.
  const bool local = protocol == dac::MYSQL_PROTOCOL_SOCKET || protocol == dac::MYSQL_PROTOCOL_PIPE;
  const std::string api = TextOf(options.Get("api"));
  if (tls && local && api != "client") throw UsageError("TLS over a Unix socket needs --api client");
}

void CheckOptions(const QueryOptions& options) {
  // --help never gets here, since parsing returns before the checks, so it needs no -e.
  if (options.script.empty()) throw UsageError("give the SQL to run with -e or -f");
  const std::string api = TextOf(options.Get("api"));
  if (options.Get("api") && api != "direct" && api != "client" && api != "embedded" && api != "components")
    throw UsageError("unknown API: " + api);
  CheckComponentOptions(options);
  // These calls are made for their throws only. Any later call of them during a run returns a
  // value instead of a UsageError.
  PortOf(options);
  ProtocolOf(options);
  SecondsOf(options, "connect-timeout");
  SecondsOf(options, "read-timeout");
  CheckTlsWay(options);
}

// An argument read as an option: its spec, and where its value stands
// when the argument holds it ("--name=VALUE", "-hVALUE").
struct OptionWord {
  const OptionSpec* spec;
  std::optional<size_t> value_at;
};

// The option an argument names. Only the option's name goes into a usage
// error, never what follows it: "-pSECRET" is a password to a mariadb user.
OptionWord OptionOf(const std::string& argument) {
  if (argument.starts_with("--") && argument.size() > 2) {
    const size_t equals = argument.find('=');
    // For "--port=3307": equals is 6, name is "port", and the value starts at 7.
    const std::string name = argument.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
    const OptionSpec* spec = FindLong(name);
    if (!spec) throw UsageError("unrecognized option '--" + name + "'");
    if (equals == std::string::npos) return {spec, std::nullopt};
    // A value option given as "--name=" gets an empty value, which is accepted here.
    if (spec->kind == Kind::kFlag) throw UsageError("option '--" + name + "' doesn't allow an argument");
    return {spec, equals + 1};
  }
  // "--" itself and a lone "-" fall through to the unexpected-argument error. "-hdb1" takes "db1"
  // from offset 2.
  if (argument.size() >= 2 && argument[0] == '-' && argument != "--") {
    const OptionSpec* spec = FindShort(argument[1]);
    // Only the letter is repeated, never what follows it.
    if (!spec) throw UsageError(std::string("invalid option -- '") + argument[1] + "'");
    if (argument.size() == 2) return {spec, std::nullopt};
    return {spec, size_t{2}};
  }
  throw UsageError("unexpected argument '" + argument + "'");
}

// Each kFlag name in kOptions has a branch here.
void SetFlag(QueryOptions& options, const std::string& name) {
  if (name == "help") options.help = true;
  if (name == "compress") options.compress = true;
  if (name == "local-infile") options.local_infile = true;
  if (name == "prepare") options.prepare = true;
}

}  // namespace

std::string QueryUsage() {
  std::string usage =
      "Usage: dac-query [OPTION]... (-e SQL | -f FILE)...\n"
      "Run SQL through the library and print every result set as 'mariadb -N -B'\n"
      "prints it: a line per row, values separated by TAB.\n\n";
  // Help text starts at column 33, or two spaces past a longer column. For example "
  // --connect-timeout SECONDS" is 31 characters and gets two spaces.
  constexpr size_t kColumn = 33;
  for (const OptionSpec& spec : kOptions) {
    const std::string column = OptionColumn(spec);
    usage += column + std::string(std::max(kColumn, column.size() + 2) - column.size(), ' ') + spec.help + "\n";
  }
  usage +=
      "\nThe APIs: direct is the library's own protocol, client the MariaDB client\n"
      "library, embedded a server in this process (give no host), components the\n"
      "library's TMyConnection and TMyQuery. Every -e and -f runs, in the order\n"
      "given, as one script that is cut into statements as the mariadb client cuts\n"
      "it, DELIMITER lines included. The components open no later result of a\n"
      "prepared statement: a prepared CALL that gives more than one result stops\n"
      "the run after its first. --socket connects through the socket unless\n"
      "--protocol, a later --port or a host other than localhost says otherwise.\n"
      "MYSQL_HOST, MYSQL_TCP_PORT, MYSQL_UNIX_PORT and MYSQL_PWD stand for the\n"
      "options left out; the user is by default the one the process runs as.\n"
      "\nExit status: 0 when every statement ran and printed every result, 1 at\n"
      "the first error (one line 'ERROR code (state): message' on standard\n"
      "error) or result that could not be printed (one line 'dac-query: ...'),\n"
      "2 for a usage error.\n";
  return usage;
}

namespace {

// What the mariadb client takes from the environment for a setting the
// command line leaves out. A port from there does not choose TCP, as a
// --port does; a socket chooses the socket as a --socket given first does.
// The embedded server is the one in the process unless --host names another.
void CompleteFromEnvironment(QueryOptions& options) {
  // Returns true only when it set the value; anything given on the command line, even empty, wins.
  const auto fill = [&options](const char* name, const char* variable) {
    if (options.Get(name) || !plat::IsEnvironmentSet(variable)) return false;
    options.values[name] = *plat::EnvironmentValue(variable);
    return true;
  };
  // Under embedded the environment's host is ignored, so the server in this process is used.
  if (TextOf(options.Get("api")) != "embedded") fill("host", "MYSQL_HOST");
  fill("port", "MYSQL_TCP_PORT");
  // An environment port never sets port_or_socket, so it never chooses TCP. An environment socket
  // chooses the socket only if neither --port nor --socket was given.
  if (fill("socket", "MYSQL_UNIX_PORT") && options.port_or_socket.empty()) options.port_or_socket = "socket";
  fill("password", "MYSQL_PWD");
  // An empty user name from the system leaves user unset.
  if (!options.Get("user")) {
    const std::string user = plat::UserName();
    if (!user.empty()) options.values["user"] = user;
  }
}

}  // namespace

QueryOptions ParseQueryOptions(int argc, char** argv) {
  QueryOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    // "--password= SECRET": the word is the password, not to be repeated.
    if (i > 1 && std::string(argv[i - 1]) == "--password=" && !argument.starts_with("-"))
      throw UsageError("unexpected argument after an empty --password=");
    const OptionWord word = OptionOf(argument);
    const OptionSpec& spec = *word.spec;
    const std::string name = spec.name;
    if (spec.kind == Kind::kFlag) {
      SetFlag(options, name);
      // --help stops parsing at once: later words, the environment and the checks are all skipped.
      if (options.help) return options;
      continue;
    }
    // "-e" and "-f" are shown by their letter; "-h" is shown as "--host".
    const std::string shown = HasLongName(spec) ? "--" + name : "-" + name;
    if (!word.value_at && i + 1 >= argc) throw UsageError("option '" + shown + "' requires an argument");
    // The pointer stays inside argv so that HideValue can wipe the original text, for example just
    // past '=' in "--password=secret".
    char* value = word.value_at ? argv[i] + *word.value_at : argv[++i];
    if (spec.kind == Kind::kRepeated) {
      options.server_args.emplace_back(value);
    } else if (spec.kind == Kind::kScript) {
      options.script.push_back({name == "f", value});
    } else {
      options.values[name] = value;
      if (name == "password") HideValue(value);
      // Records whichever of --port and --socket came last; ProtocolOf picks the way from it.
      if (name == "socket" || name == "port") options.port_or_socket = name;
    }
  }
  CompleteFromEnvironment(options);
  CheckOptions(options);
  return options;
}

uint32_t PortOf(const QueryOptions& options) {
  const char* port = options.Get("port");
  // Absent gives 0, as does "0".
  if (!port) return 0;
  const std::string text = port;
  // Digits only, at most five, so stoul sees no sign and cannot overflow; "65536" passes the
  // length test but fails the range test.
  if (text.empty() || text.size() > 5 || text.find_first_not_of("0123456789") != std::string::npos ||
      std::stoul(text) > 65535)
    throw UsageError("not a port: " + text);
  return static_cast<uint32_t>(std::stoul(text));
}

std::optional<uint32_t> SecondsOf(const QueryOptions& options, const std::string& name) {
  const char* value = options.Get(name);
  if (!value) return std::nullopt;
  const std::string text = value;
  // At most seven digits, so the largest value, 9999999, fits a uint32_t; no range beyond that is
  // imposed.
  if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError("not a number of seconds: --" + name + "=" + text);
  return static_cast<uint32_t>(std::stoul(text));
}

std::optional<uint32_t> ProtocolOf(const QueryOptions& options) {
  const char* name = options.Get("protocol");
  // Without --protocol: a last --port gives TCP, and a last --socket gives the socket when the
  // host is empty or localhost. Otherwise the result is nullopt, for example --socket=/s with
  // --host=db.
  if (!name) {
    const std::string host = TextOf(options.Get("host"));
    if (options.port_or_socket == "port") return dac::MYSQL_PROTOCOL_TCP;
    if (options.port_or_socket == "socket" && (host.empty() || host == "localhost")) return dac::MYSQL_PROTOCOL_SOCKET;
    return std::nullopt;
  }
  // Names are matched exactly, so "TCP" is an unknown protocol.
  static const std::map<std::string, uint32_t> kProtocols = {{"tcp", dac::MYSQL_PROTOCOL_TCP},
                                                             {"socket", dac::MYSQL_PROTOCOL_SOCKET},
                                                             {"pipe", dac::MYSQL_PROTOCOL_PIPE},
                                                             {"ssl", dac::MYSQL_PROTOCOL_SSL}};
  const auto found = kProtocols.find(name);
  if (found == kProtocols.end()) throw UsageError("unknown protocol: " + std::string(name));
  return found->second;
}

}  // namespace tools
