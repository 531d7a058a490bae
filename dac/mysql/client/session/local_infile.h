// What a query allows the server to ask for: the files that its LOAD DATA
// LOCAL INFILE (or LOAD XML LOCAL INFILE) statements name. A server's request
// for any other file is refused, so a hostile server cannot read the
// client's files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// The refusal comes with the client's errors whole.
#include "dac/mysql/client/wire/client_errors.h"

namespace dac {

// The file names in statement order, quotes and backslash escapes decoded.
// Comments, other strings and quoted identifiers are skipped; a name written
// in any other form is not found (and so not sent).
std::vector<std::string> LocalInfileNames(const uint8_t* sql, size_t length);

// Why every API refuses a file while local files are switched off.
inline constexpr char kLocalFilesSwitchedOff[] = "local files are switched off for this connection";

// The text of a file refused, which every API raises with the client's
// code 2000: "LOAD DATA LOCAL INFILE: REASON: 'NAME'".
std::string LocalFileRefusal(const std::string& reason, const std::string& name);
// That error, as the library's own protocol raises it.
EMySqlException LocalFileRefused(const std::string& reason, const std::string& name);

}  // namespace dac
