// The statistics downloads: the CSV texts and the graphs the pages left.
#include <string>
#include <string_view>

#include "server/http/http_reply.h"
#include "server/http/method_log.h"
#include "server/http/replies.h"
#include "server/services/stats_service.h"
#include "server/stats/stats_csv.h"

namespace server {

bool TStatsService::SendCSV(TNetStream* channel, std::string_view text, std::string_view file_name) {
  TMethodLog log("SendCSV");
  // With a null channel there is nowhere to send: nothing is written, and the handler still
  // reports that it answered.
  if (channel == nullptr) return true;
  // One piece: a connection that fails cuts the reply short, nothing more.
  channel->WriteString(AttachmentReplyHeader("text/csv", file_name, static_cast<int64_t>(text.size())) +
                       std::string(text));
  // The header carries text.size() as the length and names file_name for the download; closing
  // after the one write ends the reply.
  channel->Close();
  return true;
}

bool TStatsService::SendJPEG(TNetStream* channel, std::string_view image) {
  TMethodLog log("SendJPEG");
  if (channel == nullptr) return true;
  // Header and image bytes go out in a single write, then the channel is closed.
  channel->WriteString(BodyReply("image/jpeg", image));
  channel->Close();
  return true;
}

bool TStatsService::AdminStatsGetGroupCSV(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("AdminStatsGetGroupCSV");
  // CheckAdminSession is given the channel; on failure this handler sends nothing more and only
  // returns true.
  if (!admin_.CheckAdminSession(channel, map)) return true;
  // The text is whatever AdminStatsIndex last left in group_csv, empty before the first overview.
  return SendCSV(channel, CsvText(stats_.group_csv), kGroupCsvName);
}

bool TStatsService::AdminStatsGetEmployeeCSV(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("AdminStatsGetEmployeeCSV");
  if (!admin_.CheckAdminSession(channel, map)) return true;
  // Left by AdminStatsEmployee, which replaces employee_csv on each call, even when it finds no
  // employee.
  return SendCSV(channel, CsvText(stats_.employee_csv), kEmployeeCsvName);
}

bool TStatsService::AdminStatsGetModulesCSV(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("AdminStatsGetModulesCSV");
  if (!admin_.CheckAdminSession(channel, map)) return true;
  // Left by AdminStatsModule; with no employee or a single module chosen it holds a row of default
  // figures.
  return SendCSV(channel, CsvText(stats_.modules_csv), kModulesCsvName);
}

bool TStatsService::SendStatsGraph(TNetStream* channel, const content::TRequestMap& map,
                                   const std::optional<std::string>& graph) {
  // An administrator whose page has drawn no graph is answered as a stranger.
  if (!admin_.IsAdminOK(map.GetValue("sessionid")) || !graph) {
    ReturnXML(channel, kAdminNotLoggedIn);
    return true;
  }
  return SendJPEG(channel, *graph);
}

bool TStatsService::AdminStatsGetIndexGraph(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("AdminStatsGetIndexGraph");
  // index_graph holds a value only when the last overview computed its figures and drawing did not
  // throw.
  return SendStatsGraph(channel, map, stats_.index_graph);
}

bool TStatsService::AdminStatsGetModulesGraph(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("AdminStatsGetModulesGraph");
  // modules_graph is drawn only for a chosen employee across all modules (module -1).
  return SendStatsGraph(channel, map, stats_.modules_graph);
}

bool TStatsService::AdminStatsGetEmployeeGraph(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("AdminStatsGetEmployeeGraph");
  // employee_graph is drawn only for a chosen employee and one module of index 0 or above.
  return SendStatsGraph(channel, map, stats_.employee_graph);
}

bool TStatsService::AdminStatsGetEmployeeGraph2(TNetStream* channel, content::TRequestMap& map) {
  TMethodLog log("AdminStatsGetEmployeeGraph2");
  // The second employee graph is the percentile graph drawn from the same call's bins.
  return SendStatsGraph(channel, map, stats_.employee_graph2);
}

}  // namespace server
