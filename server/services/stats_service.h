// The statistics, for the administrator: the pages of figures over the
// learners' answers, their CSV downloads and their graphs. It owns what the
// pages leave for the downloads (TStatsCache); the administrator's session
// check, the users (whose score records the overview rereads) and groups
// tables, the data folder, the open content and the quiz (which modules the
// content has) are the quiz session's, which must outlive this.
//
// Handlers have the form  bool Handler(TNetStream* channel, TRequestMap& map);
// each replies exactly once (server/http/replies.h, or a download).
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "content/learners/data_folder.h"
#include "content/learners/groups.h"
#include "content/learners/users.h"
#include "content/text/request_map.h"
#include "server/http/net_stream.h"
#include "server/services/admin_service.h"
#include "server/services/open_content.h"
#include "server/services/quiz_service.h"
#include "server/stats/stats_cache.h"

namespace server {

class TStatsService {
 public:
  TStatsService(TAdminService& admin, content::TUsersList& users, const content::TGroupsList& groups,
                const content::TOpenDataFolder& data_folder, const TOpenContent& open_content, const TQuizService& quiz)
      : admin_(admin),
        users_(users),
        groups_(groups),
        data_folder_(data_folder),
        open_content_(open_content),
        quiz_(quiz) {}
  TStatsService(const TStatsService&) = delete;
  TStatsService& operator=(const TStatsService&) = delete;

  // Statistics, for the administrator. Parameters "group" ("-1": all users,
  // else a group's index), "module" ("-1": all, else a module's title
  // index) and "employee" (a user's index, "-1": none). Each page answers
  // with its figures and selection lists and replaces its own CSV text and
  // graphs. The overview rereads every learner's answers first; the employee
  // pages use the records the last overview read.
  bool AdminStatsIndex(TNetStream* channel, content::TRequestMap& map);
  bool AdminStatsEmployee(TNetStream* channel, content::TRequestMap& map);
  bool AdminStatsModule(TNetStream* channel, content::TRequestMap& map);
  // The CSV texts as the pages last left them (empty before).
  bool AdminStatsGetGroupCSV(TNetStream* channel, content::TRequestMap& map);
  bool AdminStatsGetEmployeeCSV(TNetStream* channel, content::TRequestMap& map);
  bool AdminStatsGetModulesCSV(TNetStream* channel, content::TRequestMap& map);
  // The graphs as JPEG images; without one the not-logged-in element.
  bool AdminStatsGetIndexGraph(TNetStream* channel, content::TRequestMap& map);
  bool AdminStatsGetModulesGraph(TNetStream* channel, content::TRequestMap& map);
  bool AdminStatsGetEmployeeGraph(TNetStream* channel, content::TRequestMap& map);
  bool AdminStatsGetEmployeeGraph2(TNetStream* channel, content::TRequestMap& map);
  // A download saved as file_name; closes the channel.
  bool SendCSV(TNetStream* channel, std::string_view text, std::string_view file_name);
  // A JPEG image reply; closes the channel.
  bool SendJPEG(TNetStream* channel, std::string_view image);
  const TStatsCache& GetStatsCache() const { return stats_; }

 private:
  // The pages' Modules selection list: the titles whose subjects have questions.
  std::string StatsModulesList() const;
  // Sends the graph, or the not-logged-in element without it.
  bool SendStatsGraph(TNetStream* channel, const content::TRequestMap& map, const std::optional<std::string>& graph);

  TAdminService& admin_;
  content::TUsersList& users_;
  const content::TGroupsList& groups_;
  const content::TOpenDataFolder& data_folder_;
  const TOpenContent& open_content_;
  const TQuizService& quiz_;
  TStatsCache stats_;
};

}  // namespace server
