// LOAD DATA LOCAL INFILE as a MySQL connection meets it: the server may
// read a file of the client only when the running statement names it. An
// application that lets no file go sees the names before it runs a
// statement, and refuses it as a connection with local files switched off
// would.
#pragma once

#include <string>
#include <vector>

#include "dac/mysql/provider/my_error.h"

namespace dac {

// The files the statement's LOAD DATA LOCAL INFILE (or LOAD XML LOCAL
// INFILE) clauses name, in order, read as a connection reads them: quotes
// and backslash escapes decoded, comments and other strings skipped.
std::vector<std::string> MyLocalInfileNames(const std::string& sql);

// The error of a statement that names the file while local files are
// switched off: the client's code 2000 and SQL state "HY000", with the text
// the library's own protocol gives.
EMyError MyLocalFilesOffError(const std::string& name);

}  // namespace dac
