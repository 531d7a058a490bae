// The client library's API: LOAD DATA LOCAL through a handler of this
// object's own, which sends a file only when the running query named it, as
// the direct session does; and the clear-text log-in methods refused where
// the password would cross the network readable.
#include <algorithm>
#include <new>
#include <type_traits>

#include "dac/mysql/client/api/mysql_api_client_handles.h"
#include "dac/mysql/client/api/mysql_api_embedded.h"
#include "dac/mysql/client/session/local_infile.h"
#include "platform/files/file.h"

namespace dac {

using namespace client_library;

namespace {

// One file request of the server: the file being read, or why it is refused.
struct LocalFileRead {
  ClientConnection* connection;
  plat::File file;
  std::string refusal;  // empty while the file may be read
};

void Refuse(LocalFileRead& read, const std::string& reason, const std::string& name) {
  read.refusal = LocalFileRefusal(reason, name);
  // The server's answer to the empty file it then gets says less than this.
  read.connection->refusal.Set(EMySqlException(kCrUnknownError, read.refusal));
}

void OpenNamed(LocalFileRead& read, const std::string& name) {
  std::vector<std::string>& named = read.connection->local_files;
  const auto found = std::find(named.begin(), named.end(), name);
  if (name.empty() || found == named.end())
    return Refuse(read, "the server asked for a file the statement did not name", name);
  named.erase(found);
  try {
    read.file = plat::File::OpenToRead(name);
  } catch (const plat::NotRegularFileError&) {
    Refuse(read, "not a regular file", name);
  } catch (const plat::FileError& e) {
    Refuse(read, "cannot open the file (" + e.reason() + ")", name);
  }
}

// The handler's four functions, as the library's header types them; none
// lets an exception reach the library.
int StartLocalFile(void** state, const char* name, void* userdata) {
  auto* read = new (std::nothrow) LocalFileRead{static_cast<ClientConnection*>(userdata), plat::File(), ""};
  *state = read;
  if (!read) return 1;
  try {
    OpenNamed(*read, name ? std::string(name) : std::string());
  } catch (...) {
    Refuse(*read, "cannot open the file", name ? name : "");
  }
  return read->refusal.empty() ? 0 : 1;
}

int ReadLocalFile(void* state, char* buffer, unsigned int length) {
  auto& read = *static_cast<LocalFileRead*>(state);
  try {
    return static_cast<int>(read.file.Read(buffer, static_cast<int64_t>(length)));
  } catch (const plat::FileError& e) {
    Refuse(read, "cannot read the file (" + e.reason() + ")", read.file.path());
  } catch (...) {
    Refuse(read, "cannot read the file", read.file.path());
  }
  return -1;
}

void EndLocalFile(void* state) { delete static_cast<LocalFileRead*>(state); }

int LocalFileError(void* state, char* message, unsigned int length) {
  const std::string text = state ? static_cast<LocalFileRead*>(state)->refusal : "LOAD DATA LOCAL INFILE: no memory";
  if (length > 0) {
    const size_t n = std::min<size_t>(text.size(), length - 1);
    std::copy_n(text.data(), n, message);
    message[n] = '\0';
  }
  return kCrUnknownError;
}

static_assert(std::is_same_v<decltype(&StartLocalFile), decltype(st_mysql_options::local_infile_init)>);
static_assert(std::is_same_v<decltype(&ReadLocalFile), decltype(st_mysql_options::local_infile_read)>);

// The log-in methods allowed where the password must not go in clear: all
// the library has but mysql_clear_password and dialog (whose password prompt
// answers in clear). The library finds a method's name in the list as text.
constexpr const char* kHiddenPasswordMethods =
    "mysql_native_password,mysql_old_password,client_ed25519,caching_sha2_password,sha256_password,"
    "auth_gssapi_client,parsec";

}  // namespace

void TMySQLAPIClient::GuardLocalFiles(void* library_mysql, void* connection) {
  DAC_CALL(mysql_set_local_infile_handler)(static_cast<MYSQL*>(library_mysql), StartLocalFile, ReadLocalFile,
                                           EndLocalFile, LocalFileError, connection);
}

void TMySQLAPIClient::NameLocalFiles(void* connection, const char* query, size_t length) {
  auto& named = static_cast<ClientConnection*>(connection)->local_files;
  named = query ? LocalInfileNames(reinterpret_cast<const uint8_t*>(query), length) : std::vector<std::string>();
}

bool TMySQLAPIClient::HideClearTextPassword(void* library_mysql) {
  return DAC_CALL(mysql_options)(static_cast<MYSQL*>(library_mysql), ::MARIADB_OPT_RESTRICTED_AUTH,
                                 kHiddenPasswordMethods) == 0;
}

bool TMySQLAPIEmbedded::HideClearTextPassword(void*) { return true; }

}  // namespace dac
