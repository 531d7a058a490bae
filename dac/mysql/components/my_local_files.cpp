/*
 * Reads the local files a statement names from its bytes, and turns the session's refusal into an
 * EMyError that carries a SQL state.
 */
#include "dac/mysql/components/my_local_files.h"

#include <cstdint>

#include "dac/mysql/client/session/local_infile.h"

namespace dac {

std::vector<std::string> MyLocalInfileNames(const std::string& sql) {
  return LocalInfileNames(reinterpret_cast<const uint8_t*>(sql.data()), sql.size());
}

EMyError MyLocalFilesOffError(const std::string& name) {
  const EMySqlException refused = LocalFileRefused(kLocalFilesSwitchedOff, name);
  EMyError error(refused.ErrorCode(), refused.Message());
  // The SQL state is set on its own, from the refusal's code and message.
  error.SetSqlState(SqlStateOf(refused.ErrorCode(), refused.Message()));
  return error;
}

}  // namespace dac
