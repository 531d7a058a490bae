// The client API over the MariaDB client library, loaded by name at run time
// (GetMySQLClientLibrary, else libmariadb.so.3). The library's functions are
// bound by name when it loads; one it does not export raises the
// not-linked text when called, so an older library still loads.
//
// Operations forward to the library. Handles are this object's own, each
// holding the library's: a connection knows its statements, so that a
// statement used after its connection closed fails with 2013 instead of
// reaching into the closed connection, and a result knows its current row
// with the row's lengths, so that values are copied by their real length.
// Binds are converted to the library's records on every call (two threads
// may bind at once); dates and times in caller binds are the project's
// MYSQL_TIME, converted to and from the library's record around each call.
// Statements fetch rows through binds (mysql_stmt_fetch): the auxiliary
// _mysql_stmt_fetch, _mysql_stmt_fetch_lengths and
// _mysql_stmt_fetch_value_ptr are the direct API's.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "dac/mysql/client/api/mysql_api.h"
#include "dac/mysql/client/api/mysql_api_overrides.h"
#include "platform/process/shared_library.h"

namespace dac {

class TMySQLAPIClient : public TMySQLAPI {
  DAC_DECLARE_CLASS();

 public:
  TMySQLAPIClient();
  // Drops the binding; the library stays mapped (see platform/process/shared_library.h).
  ~TMySQLAPIClient() override;

  // The operations every implementation answers; here, where it matters:
  // - mysql_init: raises the not-linked text where the library lacks
  //   mysql_set_local_infile_handler (see GuardLocalFiles).
  // - mysql_real_connect: with TLS asked for (mysql_ssl_set), never a
  //   session in plain text: with a CA or CA path the library verifies the
  //   server (chain, dates and host name) and refuses a greeting without the
  //   TLS offer before logging in; without either, a session that came up
  //   without TLS is closed at once and refused with 2026. A server's
  //   request to switch to a log-in method that sends the password as it is
  //   (mysql_clear_password, dialog) is refused with 2012 unless the
  //   connection goes through the local server's Unix socket or over TLS
  //   verified by a CA; a library that cannot refuse them connects nowhere
  //   (2000).
  // - Every call that fails leaves an error: where the library names none,
  //   a statement's is its connection's, else 2027 (malformed packet).
  // - mysql_real_query, mysql_next_result, the statements' execute: a LOCAL
  //   INFILE request for a file the query did not name (a statement
  //   executed names none) is refused with 2000 "LOAD DATA LOCAL INFILE: the
  //   server asked for a file the statement did not name: 'NAME'", nothing
  //   of the file sent (or first by the library itself, 2000 "Load data
  //   local infile forbidden", where the text is not a LOAD statement).
  // - mysql_options: the read and write time-outs (11, 12) apply to an open
  //   connection too, which the library reads only when it connects; the
  //   embedded server's connection to the server in the process has no wait
  //   to bound.
  // - mysql_close: statements still open stay valid handles that fail with 2013.
  // - mysql_real_query: a length beyond the text fails with 2000 on the
  //   handle, nothing sent.
  // - mysql_stmt_close: reads past the statement's results left unread first.
  // - mysql_stmt_fetch: writes the bound columns, dates and times as the
  //   project's MYSQL_TIME.
  // - mysql_stmt_next_result: statements of a closed connection fail with 2013.
  // - CheckMySQLLib: loads, or raises EOSError with the load error as its
  //   code; then ClientVersion is the library's text and StructVer cv411, the
  //   layout of the installed header, whatever number the library gives.
  // - _mysql_fetch_field_direct: the library's column record; org_name is
  //   the name when the library gives none.
  // - _mysql_fetch_value_to_buff, _mysql_fetch_value_to_str: copies stop at
  //   the value's length.
  // - _mysql_fetch_value_str: the whole value, NUL bytes included.
  // - _mysql_stmt_execute: parameters as the direct API sends them: unsigned
  //   types unsigned, text and bytes by their real length, a TIME as a signed
  //   span of days.
  // - _mysql_stmt_bind_result: assertion failure for fewer binds than result
  //   columns.
  // - _mysql_server_status: from the library's connection record through
  //   mariadb_get_infov; a library without it (the embedded server's) reports
  //   the flag of NO_BACKSLASH_ESCAPES, as its own escaping routine reads
  //   it, that of further results, and that of an open transaction from its
  //   connection record as the installed header lays it out.
  DAC_MYSQL_API_SHARED_OVERRIDES

  // This implementation's own: the library's binds, and loading it.
  // Dates and times of the parameter binds are read again here. Results of
  // the last execute left unread are read past first, here and in
  // _mysql_stmt_execute.
  int32_t mysql_stmt_execute(PMySqlStmt stmt) override;
  // binds holds mysql_stmt_param_count entries (mysql_stmt_field_count for results).
  bool mysql_stmt_bind_param(PMySqlStmt stmt, MYSQL_BIND* binds) override;
  bool mysql_stmt_bind_result(PMySqlStmt stmt, MYSQL_BIND* binds) override;
  int32_t mysql_stmt_fetch_column(PMySqlStmt stmt, MYSQL_BIND* bind, uint32_t column, unsigned long offset) override;
  bool LoadedMySQLLib() override;
  // Loads and binds once, under a lock: threads that connect first at the
  // same moment wait for one load.
  void LoadMySQLLib() override;
  void FreeMySQLLib() override;
  // Assertion failure for fewer binds than parameters.
  bool _mysql_stmt_bind_param(PMySqlStmt stmt, TMYSQL_BINDS& binds) override;

  // The library file: GetMySQLClientLibrary when set, else this object's default.
  std::string GetLibraryName() const;
  // The text a call of a function the library does not export raises.
  virtual std::string NotLinkedMessage() const;
  // The system error of the last failed load.
  int32_t GetLoadError() const { return load_error_; }

 protected:
  // The bound functions, typed by the library's header.
  struct Functions;

  // The file loaded when no name is set.
  virtual std::string DefaultLibraryName() const;
  // Whether a statement's results (of an execute, and each later one of
  // mysql_stmt_next_result) are buffered before their rows are fetched.
  virtual bool BuffersStatementResults() const { return false; }
  // Whether mysql_real_connect gives the library the database to use, or
  // selects it once connected.
  virtual bool SelectsDatabaseAtConnect() const { return true; }
  // Selects the database on the library's connection; 0 on success.
  int32_t SelectDatabase(void* library_mysql, const char* db);
  // The outcome of an execute or next result; when results are buffered
  // and this one has rows, the outcome of buffering them. library_stmt is
  // the library's statement.
  int32_t BufferedIfAsked(void* library_stmt, int32_t outcome);
  // What an execute or next result left of the statement's results (see
  // ClientStatement), from its outcome.
  void ResultsAfter(void* statement_record, int32_t outcome);
  // Whether a statement that failed in its execute or its results is made
  // anew (prepared again, its binds given again) before it runs again.
  virtual bool RenewsFailedStatements() const { return false; }
  // The renewal, when the statement is due one: 0, or 1 with its error set.
  int32_t RenewIfStale(void* statement_record);
  // Loads and binds; false when the library did not load. Callers hold load_lock_.
  bool LoadAndBind();
  // Drops the binding without anything else. Callers hold load_lock_.
  void Unbind();
  const Functions& Bound() const;
  // A result handle of this object for the library's result; nil for nil.
  PMySqlRes Wrap(void* res);
  // Whether the library's connection, just made with TLS asked for, runs
  // over TLS, as far as the library tells; verified: a CA was given.
  virtual bool TlsInUse(void* library_mysql, bool verified);
  // A library connection not yet connected, in the system's code page; nil
  // when the library has no memory for one.
  void* NewLibraryConnection();
  // Has the library's connection ask this object for each local file the
  // server requests: only a file the running query named is read and sent
  // (the direct session's rule); any other is refused with 2000, nothing
  // sent. connection is this object's connection record. Raises the
  // not-linked text where the library lacks mysql_set_local_infile_handler.
  void GuardLocalFiles(void* library_mysql, void* connection);
  // The files that the query about to run names, for the connection record.
  void NameLocalFiles(void* connection, const char* query, size_t length);
  // The read or write time-out of the library's connection once it is open
  // (the library itself reads them only when it connects); nothing before.
  virtual void SetOpenConnectionWait(void* library_mysql, bool read, uint32_t seconds);
  // Once connected: what this object keeps of the connection (its record).
  virtual void Connected(void* connection);
  // Runs a call of the library that executes statements on the connection
  // (its record); true when the connection's read time-out ended it. The
  // library bounds its own waits: nothing more is done here.
  virtual bool RunStatement(void* connection, const std::function<void()>& call);
  // The outcome of a call past its time-out, told to end: the server's
  // error; success for a statement that ran to its end all the same (its
  // rows, where it has some, tell whether they were cut short); for one
  // that took the end as a warning, having changed nothing, its results
  // read past and the time-out as the failure (the holder's error).
  int32_t TimedOut(void* connection, int32_t outcome);
  int32_t TimedOutStatement(void* statement, int32_t outcome);
  bool StoppedSilently(void* library_mysql, uint64_t affected_rows);
  // Executes the statement (its record) as bound; its outcome, its error named.
  int32_t Executed(void* statement);
  // Refuses, on the library's connection not yet connected, the log-in
  // methods that send the password as it is (mysql_clear_password, dialog);
  // false when the library cannot.
  virtual bool HideClearTextPassword(void* library_mysql);

  std::recursive_mutex load_lock_;
  // Handles made by mysql_init and not yet closed.
  std::atomic<int> open_connections_ = 0;

 private:
  plat::SharedLibrary library_;
  std::unique_ptr<Functions> functions_;
  int32_t load_error_ = 0;
};

// The process-wide client-library API, made on first use.
TMySQLAPIClient& MyAPIClient();

}  // namespace dac
