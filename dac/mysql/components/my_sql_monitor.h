// TCustomMySQLMonitor: the SQL trace component of the MySQL components. Besides
// what every monitor traces, it reports the final text of each statement a
// TMyCommand or a MySQL dataset executes, as it goes to the server with the
// parameter values in place, to the OnSQL handler.
//
// Threads: each execution's commands carry their own component to the
// handler, so executions on several threads at once each report their
// final texts once, under their own component (see TCustomDASQLMonitor).
#pragma once

#include <atomic>
#include <memory>
#include <string>

#include "dac/core/trace/sql_monitor.h"

namespace dac {

class TCustomMySQLMonitor : public TCustomDASQLMonitor {
  DAC_DECLARE_CLASS();

 public:
  // The first monitor made becomes the class's monitor, until it goes.
  explicit TCustomMySQLMonitor(TComponent* owner);

  // Before a traced execution the component's commands report their final
  // text here; after it, or when the execution is not traced, they stop.
  void InternalSQLExecute(TComponent* component, const std::string& sql, TParams* params,
                          const std::string& caption, TTracePoint point, int32_t& message_id) override;
  // The final text to the OnSQL handler, from the executing component.
  void OnExecuteNative(TComponent* component, const std::string& sql);

 protected:
  ~TCustomMySQLMonitor() override;

 private:
  // What a command's callback reaches; emptied when this monitor goes, so a
  // command left with the callback by a failed run calls nothing.
  std::shared_ptr<std::atomic<TCustomMySQLMonitor*>> self_ =
      std::make_shared<std::atomic<TCustomMySQLMonitor*>>(this);
};

}  // namespace dac
