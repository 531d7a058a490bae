// The client library's API: the library loaded and its functions bound.
// Its connections, rows and statements are mysql_api_client_connection.cpp,
// _rows.cpp and _statement.cpp; what they share, mysql_api_client_handles.h.
#include "dac/mysql/client/api/mysql_api_client_handles.h"

#include <mutex>
#include <type_traits>

#include "dac/mysql/client/wire/protocol.h"
#include "dac/store/record/data_types.h"

namespace dac {

DAC_DEFINE_CLASS(TMySQLAPIClient, TMySQLAPI, TMetaClass)

// The interface's records and numbers are the header's where the library reads them.
static_assert(sizeof(bool) == sizeof(my_bool));
// Each check stops the build if the project's bind record, option numbers, type codes or status
// flags differ from the library's header, so values can pass between them without translation.
static_assert(std::is_same_v<decltype(MYSQL_BIND::length), decltype(::MYSQL_BIND::length)>);
static_assert(std::is_same_v<decltype(MYSQL_BIND::buffer), decltype(::MYSQL_BIND::buffer)>);
static_assert(std::is_same_v<decltype(MYSQL_BIND::buffer_length), decltype(::MYSQL_BIND::buffer_length)>);
// A TMySqlLengths element has the same type a bind's length points to, so an element's address can
// serve as a bind's length target.
static_assert(std::is_same_v<TMySqlLengths::value_type, std::remove_pointer_t<decltype(::MYSQL_BIND::length)>>);
static_assert(MYSQL_OPT_CONNECT_TIMEOUT == static_cast<int>(::MYSQL_OPT_CONNECT_TIMEOUT));
static_assert(MYSQL_OPT_LOCAL_INFILE == static_cast<int>(::MYSQL_OPT_LOCAL_INFILE));
static_assert(MYSQL_OPT_PROTOCOL == static_cast<int>(::MYSQL_OPT_PROTOCOL));
static_assert(MYSQL_SECURE_AUTH == static_cast<int>(::MYSQL_SECURE_AUTH));
static_assert(MYSQL_PROTOCOL_SOCKET == static_cast<int>(::MYSQL_PROTOCOL_SOCKET));
static_assert(mftNewDecimal == static_cast<int>(::MYSQL_TYPE_NEWDECIMAL) &&
              mftString == static_cast<int>(::MYSQL_TYPE_STRING) &&
              mftDateTime == static_cast<int>(::MYSQL_TYPE_DATETIME));
static_assert(kMySqlNoData == MYSQL_NO_DATA && kMySqlDataTruncated == MYSQL_DATA_TRUNCATED);
static_assert(kServerStatusNoBackslashEscapes == SERVER_STATUS_NO_BACKSLASH_ESCAPES &&
              kServerMoreResultsExists == SERVER_MORE_RESULTS_EXIST);

using namespace client_library;

// A function-local static: built on the first call, with construction safe across threads, and
// destroyed at exit, where the destructor runs Unbind.
TMySQLAPIClient& MyAPIClient() {
  static TMySQLAPIClient api;
  return api;
}

TMySQLAPIClient::TMySQLAPIClient() : functions_(std::make_unique<Functions>()) {}

TMySQLAPIClient::~TMySQLAPIClient() { Unbind(); }

const TMySQLAPIClient::Functions& TMySQLAPIClient::Bound() const { return *functions_; }

// ---- the library ----

std::string TMySQLAPIClient::DefaultLibraryName() const { return "libmariadb.so.3"; }

std::string TMySQLAPIClient::GetLibraryName() const {
  const std::string configured = GetMySQLClientLibrary();
  return configured.empty() ? DefaultLibraryName() : configured;
}

std::string TMySQLAPIClient::NotLinkedMessage() const {
  return "MySQL API function is not linked. You should update MySQL client library (" + GetLibraryName() + ").";
}

bool TMySQLAPIClient::LoadedMySQLLib() { return library_.IsOpen(); }

// load_error_ is taken after every attempt, failed or not, so the EOSError in CheckMySQLLib
// reports the most recent load.
bool TMySQLAPIClient::LoadAndBind() {
  const bool loaded = library_.Open(GetLibraryName());
  load_error_ = library_.LoadError();
  if (!loaded) return false;
  Functions& f = *functions_;
// Each listed name is looked up by its own spelling (#name) and cast to the type of the Functions
// member of that name.
#define DAC_BIND_FUNCTION(name) f.name = reinterpret_cast<decltype(f.name)>(library_.Symbol(#name));
  DAC_CLIENT_FUNCTIONS(DAC_BIND_FUNCTION)
  f.mysql_stmt_prepare_result = library_.Symbol("mysql_stmt_prepare_result");
  DAC_CLIENT_FUNCTIONS_AFTER_PREPARE_RESULT(DAC_BIND_FUNCTION)
  DAC_CLIENT_FUNCTIONS_OPTIONAL(DAC_BIND_FUNCTION)
#undef DAC_BIND_FUNCTION
  f.my_net_set_read_timeout = library_.Symbol("my_net_set_read_timeout");
  // Stored as Symbol returns them, uncast, like mysql_stmt_prepare_result.
  f.my_net_set_write_timeout = library_.Symbol("my_net_set_write_timeout");
  // True means only that the file opened, not that every listed function was found.
  return true;
}

// The bindings are reset before the library closes, so no bound pointer outlives the open library.
void TMySQLAPIClient::Unbind() {
  *functions_ = Functions();
  library_.Close();
}

// The mutex is recursive because CheckMySQLLib holds it while calling LoadMySQLLib, which takes it
// again; a plain mutex would deadlock there.
void TMySQLAPIClient::LoadMySQLLib() {
  const std::lock_guard<std::recursive_mutex> guard(load_lock_);
  // Checked under the lock, so threads arriving together load once; a failed load stays unloaded
  // and is tried again by the next call.
  if (!LoadedMySQLLib()) LoadAndBind();
}

void TMySQLAPIClient::FreeMySQLLib() {
  const std::lock_guard<std::recursive_mutex> guard(load_lock_);
  Unbind();
}

void TMySQLAPIClient::CheckMySQLLib() {
  const std::lock_guard<std::recursive_mutex> guard(load_lock_);
  LoadMySQLLib();
  if (!LoadedMySQLLib())
    throw EOSError("MySQL client library couldn't be loaded. Please place " + GetLibraryName() +
                       " file to system folder (included to PATH) or to the folder with executable unit of main "
                       "program.",
                   static_cast<uint32_t>(load_error_));
  // Goes through the bound library function, so the library must be loaded first.
  std::string version = mysql_get_client_info();
  // Written only when it changes: other threads read it while connecting.
  if (version != client_version_) client_version_ = std::move(version);
  // Uses the same compare-then-write as client_version_; the version text is not passed to
  // ClientStructVerOf here.
  if (struct_ver_ != cv411) struct_ver_ = cv411;
}

}  // namespace dac
