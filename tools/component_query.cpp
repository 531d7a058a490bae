#include "tools/component_query.h"

#include "dac/mysql/components/my_connection_component.h"
#include "dac/mysql/components/my_connection_options.h"
#include "dac/mysql/components/my_dataset.h"
#include "dac/mysql/components/my_dataset_options.h"
#include "dac/mysql/components/my_local_files.h"
#include "dac/mysql/components/my_start_up.h"
#include "tools/query_text.h"

namespace tools {

namespace {

dac::TComponentPtr<dac::TMyConnection> Connected(const ComponentSettings& s) {
  dac::TComponentPtr<dac::TMyConnection> connection = dac::MakeComponentPtr<dac::TMyConnection>();
  connection->SetLoginPrompt(false);
  connection->SetServer(s.host.empty() ? "localhost" : s.host);
  if (s.port != 0) connection->SetPort(static_cast<int32_t>(s.port));
  connection->SetUsername(s.user);
  connection->SetPassword(s.password);
  connection->SetDatabase(s.database);
  if (s.connect_timeout > 0) connection->SetConnectionTimeout(s.connect_timeout);
  dac::TMyConnectionOptions& options = connection->GetOptions();
  options.SetDirect(!s.client_library);
  options.SetCompress(s.compress);
  // Text as its bytes both ways, in the session's character set: the SQL
  // text is the caller's bytes, which UseUnicode would take for the code
  // page and convert once more.
  options.SetCharset(s.charset.empty() ? "utf8mb4" : s.charset);
  // Decimals to their last digit.
  options.SetNumericType(dac::ntFmtBCD);
  if (s.socket) {
    // A server named by a path is reached through that socket.
    options.SetProtocol(dac::TMyProtocol::mpSocket);
    if (!s.socket_path.empty()) connection->SetServer(s.socket_path);
  } else if (s.tcp && !s.tls) {
    options.SetProtocol(dac::TMyProtocol::mpTCP);
  } else if (s.tls) {
    options.SetProtocol(dac::TMyProtocol::mpSSL);
    connection->SSLOptions().SetCACert(s.ca);
    connection->SSLOptions().SetCert(s.cert);
    connection->SSLOptions().SetKey(s.key);
    connection->SSLOptions().SetChipherList(s.cipher);
  }
  connection->Connect();
  return connection;
}

dac::TComponentPtr<dac::TMyQuery> ExactQuery(dac::TMyConnection& connection, int32_t read_timeout) {
  dac::TComponentPtr<dac::TMyQuery> query = dac::MakeComponentPtr<dac::TMyQuery>();
  query->SetConnection(&connection);
  query->SetCommandTimeout(read_timeout);
  query->SetReadOnly(true);
  // The text goes as it is: a ":name" or "&name" in it is the server's to read.
  query->SetParamCheck(false);
  dac::TMyDataSetOptions& options = query->MyOptions();
  options.SetNullForZeroDate(false);
  options.SetEnableBoolean(false);
  // Rows on demand, so that OpenNext can reach the further results; on the
  // one connection, so that every statement sees the session the others left.
  query->SetFetchAll(false);
  options.SetCreateConnection(false);
  return query;
}

// A macro reference in the text stands for itself.
void KeepMacroText(dac::TMyQuery& query) {
  dac::TMacros& macros = query.Macros();
  for (int i = 0; i < macros.Count(); ++i) macros.Items(i)->SetValue("&" + macros.Items(i)->Name());
}

// The rows print once all of them have come: an error in the middle of
// them leaves none printed, as with the mariadb client.
void PrintRows(dac::TMyQuery& query, const std::function<void(const std::string&)>& print) {
  dac::TFields& fields = query.Fields();
  // Values are printed in the character set the session started with.
  const dac::TCustomMyConnection* connection = query.GetConnection();
  const std::string charset = connection ? connection->MyOptions()->GetCharset() : std::string();
  std::string lines;
  for (query.First(); !query.GetEOF(); query.Next()) {
    BatchRow row;
    for (int i = 0; i < fields.Count(); ++i) row.push_back(FieldServerText(query, *fields.Fields(i)));
    lines += BatchLine(row, charset);
  }
  print(lines);
}

// A prepared statement's later results, which OpenNext cannot open.
struct ResultsLeftOut {};

void RunStatement(dac::TMyQuery& query, const std::string& sql, const ComponentSettings& settings,
                  const std::function<void(const std::string&)>& print) {
  const bool prepare = settings.prepare;
  const std::vector<std::string> files = dac::MyLocalInfileNames(sql);
  if (!settings.local_infile && !files.empty()) throw dac::MyLocalFilesOffError(files.front());
  query.Close();
  query.UnPrepare();
  query.SQL().SetText(sql);
  KeepMacroText(query);
  if (prepare) query.Prepare();
  query.Execute();
  for (bool more = query.GetActive(); more; more = !prepare && query.OpenNext())
    if (query.GetActive()) PrintRows(query, print);
  query.Close();
  // Closed, a prepared statement has read past its later results.
  if (prepare && query.HasMoreResults()) throw ResultsLeftOut{};
}

}  // namespace

std::optional<ComponentFailure> RunThroughComponents(const ComponentSettings& settings,
                                                     const std::vector<std::string>& statements,
                                                     const std::function<void(const std::string&)>& print) {
  const dac::TMySQLStartUpGuard provider;
  try {
    dac::TComponentPtr<dac::TMyConnection> connection = Connected(settings);
    dac::TComponentPtr<dac::TMyQuery> query = ExactQuery(*connection, settings.read_timeout);
    for (const std::string& statement : statements) RunStatement(*query, statement, settings, print);
  } catch (const ResultsLeftOut&) {
    return ComponentFailure{0,
                            "the statement gave more results than the first, which the components cannot "
                            "open once it is prepared; run it without --prepare",
                            ""};
  } catch (const dac::EMyError& e) {
    return ComponentFailure{static_cast<uint32_t>(e.ErrorCode()), e.Message(), e.SqlState()};
  } catch (const dac::EDAError& e) {
    return ComponentFailure{static_cast<uint32_t>(e.ErrorCode()), e.Message(), ""};
  } catch (const dac::Exception& e) {
    return ComponentFailure{2000, e.Message(), ""};
  } catch (const std::exception& e) {
    return ComponentFailure{2000, e.what(), ""};
  }
  return std::nullopt;
}

}  // namespace tools
