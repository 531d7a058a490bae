// The quiz session: the content the player serves, its learners and their
// tests, and the administrator, answering the requests its HTTP transport
// (THttpServer) hands it. It serves the content's files and answers the
// content's "?action=" requests, every reply closing its connection.
//
// Everything runs on one event loop. Nothing waits inside a handler: a file
// reply is queued on its connection and streamed as the client takes it.
//
// This class is the HTTP glue and the opening of content. The handlers live
// in the services of server/services/ (the learners, the quiz, the
// administration, the statistics, the pages), each built with the few
// things it uses; the quiz session owns those things and the services, and
// binds each action to its service's handler (server/quiz_actions.cpp).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "content/learners/data_folder.h"
#include "content/learners/groups.h"
#include "content/learners/learner_tables.h"
#include "content/learners/users.h"
#include "content/package/xor_file_stream.h"
#include "content/text/text_lists.h"
#include "platform/files/folder_lock.h"
#include "platform/network/event_loop.h"
#include "platform/network/window_timers.h"
#include "server/http/action_table.h"
#include "server/http/http_server.h"
#include "server/http/net_stream.h"
#include "server/http/replies.h"
#include "server/quiz/grade_table.h"
#include "server/road/content_resolver.h"
#include "server/services/admin_service.h"
#include "server/services/content_files.h"
#include "server/services/learners_service.h"
#include "server/services/open_content.h"
#include "server/services/pages_service.h"
#include "server/services/quiz_service.h"
#include "server/services/stats_service.h"
#include "server/sessions/session_params.h"
#include "server/sessions/sessions_list.h"

namespace server {

class TQuizSession {
 public:
  static constexpr uint32_t kSweepIntervalMs = 5000;

  // The transport's port (see THttpServer). Seeds the process's
  // pseudo-random generator from the clock. The loop must outlive the server.
  TQuizSession(plat::EventLoop& loop, uint16_t port, const TServerLimits& limits = {});
  // Closes the listener and every connection.
  ~TQuizSession();
  TQuizSession(const TQuizSession&) = delete;
  TQuizSession& operator=(const TQuizSession&) = delete;

  // The transport's (see THttpServer); SetPath closes the listener, so read
  // GetPort after Open. StopListening is for closing the player without
  // cutting a reply short.
  bool Open() { return http_.Open(); }
  void Close() { http_.Close(); }
  void StopListening() { http_.StopListening(); }

  // Selects the content: a package gives packed mode; an existing file its
  // folder, and a folder folder mode. Frees the package reader and closes the
  // listener first (Open listens again). A path that is neither changes
  // nothing else. False when the path did not open (see GetContentError).
  //
  // Opening also picks the data folder, loads the users and groups tables
  // (the data folder's copy first, else the content's; see
  // content/learners/tables.h) and the skip-start-page marker; a package
  // further gives the project id, title, subject titles and grade table, and
  // its data folder is checked against the package's time stamp (learner
  // data of other content is moved aside, never deleted) and of session
  // folders of users who no longer exist (moved aside too). Files that
  // cannot be read or written there are logged, and said on standard error
  // where a user must know; the content still opens. A table that cannot be
  // read whole is said on standard error and kept from being written over
  // (content/learners/learner_tables.h); so are users without a folder of learner records of
  // their own (content/learners/folder_owners.h). A change to both tables
  // that a kill cut short is finished before either is read
  // (content/learners/tables_change.h).
  //
  // The data folder is held for this server alone until the next SetPath or
  // the server's end (a lock that ends with the process, however it ends):
  // when another player holds it, nothing opens, SetPath gives false and
  // IsDataFolderHeldElsewhere says why. Holding it, opening also removes the
  // temporary files a save cut short left there.
  bool SetPath(const std::string& path);

  // Answers one complete request; false means the caller sends the error page.
  // An action that a browser asks for a page of another web site is refused
  // with its own error page, before any handler sees it.
  bool ProcessHttpRequest(TNetStream* channel, std::string_view request);
  // A query request (the text after '?'): splits it at '&' and '=', decodes
  // every token, and calls the handler that the action names. False (the
  // error page) when the action is missing, unknown or not built, or when its
  // handler fails before replying; a handler failing after its reply began
  // gets its connection closed.
  bool ProcessRequest(TNetStream* channel, std::string_view query);
  // The handlers, by action name (server/quiz_actions.cpp). They are
  // registered at construction; tests may replace them.
  TActionTable& GetActionTable() { return actions_; }
  // Sends a content file with its header and closes the channel. The name is
  // taken as the content road takes it (TContentResolver::Open). False when
  // its type is not served or it cannot be opened; nothing is sent then.
  bool SendFile(TNetStream* channel, std::string_view path);
  // A content file's text, each block of it up to its first NUL; "" when it
  // cannot be opened.
  std::string LoadFileToString(std::string_view path);
  // The same text, or nullopt when the file cannot be opened, for callers
  // that tell a missing file from an empty one.
  std::optional<std::string> LoadFileText(std::string_view path);
  // The transport's replies (server/http/replies.h), for callers that hold
  // the quiz session; the services call them directly.
  void ReturnHttpError(TNetStream* channel, std::string_view message) { server::ReturnHttpError(channel, message); }
  void ReturnXML(TNetStream* channel, std::string_view body) { server::ReturnXML(channel, body); }
  void ReturnHTML(TNetStream* channel, std::string_view html, bool raw, std::string_view charset = {}) {
    server::ReturnHTML(channel, html, raw, charset);
  }

  uint16_t GetPort() const { return http_.GetPort(); }
  bool IsListening() const { return http_.IsListening(); }
  size_t GetConnectionCount() const { return http_.GetConnectionCount(); }

  bool GetPackedMode() const { return content_.IsPacked(); }
  // Folder mode: the content folder with a trailing '/'; packed mode: the
  // package's path; "" before any content opened.
  const std::string& GetContentFolder() const { return open_content_.folder; }
  // Why the last SetPath did not open its path.
  const std::string& GetContentError() const { return content_error_; }
  // The last SetPath found its data folder held by another player; the
  // content error says which folder and what to do.
  bool IsDataFolderHeldElsewhere() const { return data_folder_held_elsewhere_; }
  // The open package, null in folder mode.
  const content::TXORFileStream* GetPackageReader() const { return content_.GetPackage(); }
  const TContentResolver& GetContent() const { return content_; }

  // Where learner records live, with a trailing '/'; "" before any content.
  const std::string& GetDataFolder() const { return data_folder_.path; }
  // Packed mode: the package's project id; "" when it has none usable as a folder name.
  const std::string& GetProjectId() const { return project_id_; }
  bool GetSkipStartPage() const { return open_content_.skip_start_page; }
  content::TUsersList& GetUsers() { return tables_.GetUsers(); }
  content::TGroupsList& GetGroups() { return tables_.GetGroups(); }
  // A package's "projecttitle.txt", "subjects.sysdata" lines (line i is the
  // title of subject i + 1) and "grades.sysdata"; folder mode keeps those of
  // a package opened before.
  const std::string& GetProjectTitle() const { return open_content_.project_title; }
  const content::TStringList& GetSubjectTitles() const { return open_content_.subject_titles; }
  const TGradeTable& GetGradeTable() const { return open_content_.grades; }

  // The learner sessions. Take TSessionsLock around any lookup and use.
  TSessionsList& GetSessions() { return sessions_; }
  // Some learner session exists (read without the lock).
  bool IsActiveSession() const { return sessions_.Count() > 0; }

  // The services that answer the actions, for callers that ask a handler or
  // a service's state directly: app/ asks the learners' to store the
  // sessions when the player ends, and sets their restore of a previous
  // skip-start-page session before SetPath and Open.
  TLearnersService& Learners() { return learners_; }
  TQuizService& Quiz() { return quiz_; }
  TAdminService& Admin() { return admin_; }
  TStatsService& Stats() { return stats_; }
  TPagesService& Pages() { return pages_; }

 private:
  void OnSweepTimer();
  // Puts every handler into the action table, by the action it answers.
  void RegisterActions();

  // Content opening; false when the data folder is held elsewhere.
  bool OpenPackage(const std::string& path);
  bool OpenFolder(const std::string& folder);
  // The data folder: when the stored setting could not give it, says which
  // folder is used instead; then holds it (see SetPath), creating a missing
  // one. False, with nothing open, when another player holds it. A folder
  // that cannot be written (a read-only medium) is said once, here.
  bool TakeDataFolder(const std::string& setting_problem);
  // Removes the temporary files a save cut short left in the data folder,
  // its session folders and (skip-start-page mode) beside the state file;
  // takes others' permissions off the files that hold passwords; says when
  // the administrator's password cannot be known.
  void TidyDataFolder();

  // Data folder housekeeping (packed mode).
  void CheckTimeStamp();
  // Writes the time stamp and the package's identity where they differ from
  // what is stored; a failure is said on standard error.
  void WriteTimeStamp();
  void RemoveStaleSessionFolders();
  // The name of an open package's own data folder: its project id, or for a
  // package without a usable one, the package file's name without extension.
  std::string DataFolderName() const;
  // Learner data that a player before this one kept for the package in
  // `earlier` (with a trailing '/'), before each package had a folder of its
  // own, moves into the data folder when the package's identity stored with
  // it shows it is this package's and the data folder holds no data of its
  // own yet; else it stays. Either is said on standard error.
  void MoveEarlierLearnerData(const std::string& earlier);
  // Whether the data folder may be set aside: it is the package's own
  // folder and holds no part of the open package, or a link of that name
  // (which alone moves).
  bool MaySetDataFolderAside() const;
  // Moves the data folder aside for a new empty one and says so; false, with
  // the reason said, when it stays where it was.
  bool SetDataFolderAside();

  // What the services share, each thing with its one owner here: the
  // learner sessions, the data folder and the users and groups tables in it,
  // the content road with its files, and what opening found of the content.
  TSessionsList sessions_;
  plat::WindowTimers timers_;
  content::TOpenDataFolder data_folder_;
  content::TLearnerTables tables_{data_folder_};
  // The content road; it owns the package reader (packed mode).
  TContentResolver content_;
  TContentFiles files_{content_};
  TOpenContent open_content_;
  std::string content_error_;
  // Held while data_folder_ is this server's; see SetPath.
  plat::FolderLock data_lock_;
  bool data_folder_held_elsewhere_ = false;
  std::string project_id_;
  // The services, each after what it is built with.
  TLearnersService learners_{sessions_, tables_.GetUsers(), data_folder_, open_content_, files_};
  TQuizService quiz_{sessions_, learners_, data_folder_, open_content_, files_};
  TAdminService admin_{sessions_, tables_, data_folder_, quiz_, learners_};
  TStatsService stats_{admin_, tables_.GetUsers(), tables_.GetGroups(), data_folder_, open_content_, quiz_};
  TPagesService pages_{sessions_, files_};
  TActionTable actions_;
  // Last: destroyed first, while everything its connections call still exists.
  THttpServer http_;
};

}  // namespace server
