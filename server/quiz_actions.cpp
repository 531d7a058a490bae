// The quiz session's request vocabulary: every "?action=" name the content's
// pages send, with the service's handler that answers it. The spellings are
// the pages' own and must stay as they are ("getoverallperfomance" included).
#include <string_view>

#include "server/quiz_session.h"

namespace server {
namespace {

// Registers the service's handler as the action's.
template <typename Service>
void Bind(TActionTable& actions, std::string_view action, Service& service,
          bool (Service::*handler)(TNetStream*, content::TRequestMap&)) {
  // The lambda holds the service by reference, so the service must outlive the action table. The
  // handler is a member pointer called on that service.
  actions.Register(action, [&service, handler](TNetStream* channel, content::TRequestMap& map) {
    // The handler's bool is passed back unchanged as the action's result.
    return (service.*handler)(channel, map);
  });
}

}  // namespace

// Binds each action string to one member of one of five services: learners_, quiz_, admin_, stats_
// or pages_. The constructor calls this before the sweep timer is set.
void TQuizSession::RegisterActions() {
  Bind(actions_, "login", learners_, &TLearnersService::DoLogin);
  Bind(actions_, "logout", learners_, &TLearnersService::Logout);
  // The test's question actions, from drawing the questions to the feedback pages, all belong to
  // the quiz service.
  Bind(actions_, "genquestions", quiz_, &TQuizService::GenerateQuestions);
  Bind(actions_, "regenquestions", quiz_, &TQuizService::ReGenerateQuestions);
  Bind(actions_, "getquestion", quiz_, &TQuizService::GetQuestion);
  Bind(actions_, "getfeedbackindex", quiz_, &TQuizService::GetFeedbackIndex);
  Bind(actions_, "putanswer", quiz_, &TQuizService::PutAnswer);
  Bind(actions_, "getoverallperfomance", quiz_, &TQuizService::GetOverallPerfomance);
  Bind(actions_, "getindividualfeedback", quiz_, &TQuizService::GetIndividualFeedback);
  // Administrator actions on accounts and groups; adminmodules, further down, belongs to the admin
  // service as well.
  Bind(actions_, "adminlogin", admin_, &TAdminService::AdminLogin);
  Bind(actions_, "adminchangepass", admin_, &TAdminService::AdminChangePass);
  Bind(actions_, "admingetgroups", admin_, &TAdminService::AdminGetGroups);
  Bind(actions_, "adminaddgroup", admin_, &TAdminService::AdminAddGroup);
  Bind(actions_, "adminchangegroup", admin_, &TAdminService::AdminChangeGroup);
  Bind(actions_, "adminaddeditgroup", admin_, &TAdminService::AdminAddEditGroup);
  Bind(actions_, "admingetuser", admin_, &TAdminService::AdminGetUser);
  Bind(actions_, "admineditgroup", admin_, &TAdminService::AdminEditGroup);
  // The action name and the handler's name differ here: admindeletegroup goes to
  // AdminDeleteGroup2.
  Bind(actions_, "admindeletegroup", admin_, &TAdminService::AdminDeleteGroup2);
  Bind(actions_, "adminaddedituser", admin_, &TAdminService::AdminAddEditUser);
  Bind(actions_, "admindeleteuser", admin_, &TAdminService::AdminDeleteUser);
  // Statistics pages, CSV exports and graphs. Action and handler names differ throughout, for
  // example adminstatsgroupcsv goes to AdminStatsGetGroupCSV.
  Bind(actions_, "adminstatsindex", stats_, &TStatsService::AdminStatsIndex);
  Bind(actions_, "adminstatsmodules", stats_, &TStatsService::AdminStatsModule);
  Bind(actions_, "adminstatsemployee", stats_, &TStatsService::AdminStatsEmployee);
  Bind(actions_, "adminstatsgetindexgraph", stats_, &TStatsService::AdminStatsGetIndexGraph);
  Bind(actions_, "adminstatsgroupcsv", stats_, &TStatsService::AdminStatsGetGroupCSV);
  Bind(actions_, "adminstatsemployeecsv", stats_, &TStatsService::AdminStatsGetEmployeeCSV);
  Bind(actions_, "adminstatsmodulescsv", stats_, &TStatsService::AdminStatsGetModulesCSV);
  Bind(actions_, "adminstatsgetmodulesgraph", stats_, &TStatsService::AdminStatsGetModulesGraph);
  Bind(actions_, "adminstatsgetemployeegraph", stats_, &TStatsService::AdminStatsGetEmployeeGraph);
  Bind(actions_, "adminstatsgetemployeegraph2", stats_, &TStatsService::AdminStatsGetEmployeeGraph2);
  // Files, scripts, search and printing go to the pages service. getfile is the action named in
  // the templates' movie and logo addresses.
  Bind(actions_, "getfile", pages_, &TPagesService::ReturnFile);
  Bind(actions_, "getscript", pages_, &TPagesService::GetScript);
  Bind(actions_, "adminmodules", admin_, &TAdminService::AdminModules);
  // The start page's XML comes from the learners service, not the pages service.
  Bind(actions_, "loadstartpagexml", learners_, &TLearnersService::LoadStartPageXml);
  Bind(actions_, "search_text", pages_, &TPagesService::SearchText);
  Bind(actions_, "view_result", pages_, &TPagesService::ViewResult);
  Bind(actions_, "print_script", pages_, &TPagesService::PrintScript);
}

}  // namespace server
