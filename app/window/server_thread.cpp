/*
 * Runs the quiz server and its event loop on a thread of their own. The constructor blocks until
 * the thread has published its loop, server and shutdown pointers, or a start error, under mutex_.
 * Post and Close hand work to that loop through those pointers, and do nothing once loop_ is null.
 * The destructor asks for a shutdown and then joins the thread.
 */
#include "app/window/server_thread.h"

#include <exception>
#include <utility>

#include "app/player_shell.h"
#include "app/shutdown.h"
#include "platform/network/event_loop.h"
#include "server/quiz_session.h"

namespace app {

TServerThread::TServerThread(TTerminal& terminal, std::function<void()> on_ended) : terminal_(terminal) {
  thread_ = std::thread([this, on_ended = std::move(on_ended)]() mutable { Main(std::move(on_ended)); });
  std::unique_lock<std::mutex> lock(mutex_);
  // start_done_ is set on both the normal and the exception path, so the constructor always
  // returns.
  started_.wait(lock, [this] { return start_done_; });
}

TServerThread::~TServerThread() {
  Close();
  if (thread_.joinable()) thread_.join();
}

void TServerThread::Main(std::function<void()> on_ended) {
  try {
    plat::EventLoop loop;
    server::TQuizSession server(loop, 0);
    TShutdown shutdown(loop, server, terminal_);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // These point at objects on the thread's stack and are used only while loop_ is not null.
      loop_ = &loop;
      server_ = &server;
      shutdown_ = &shutdown;
      port_ = server.GetPort();
      // Port 0 records an error text, yet the loop still runs.
      if (port_ == 0) start_error_ = NoFreePortText();
      start_done_ = true;
    }
    started_.notify_all();
    loop.Run();
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before the locals are destroyed, so a later Post or Close cannot reach them.
    loop_ = nullptr;
  } catch (const std::exception& e) {
    std::lock_guard<std::mutex> lock(mutex_);
    loop_ = nullptr;
    start_error_ = e.what();
    start_done_ = true;
  }
  // Wakes the constructor when an exception came before the first notification.
  started_.notify_all();
  // on_ended runs on the server thread, after the loop and server are gone.
  on_ended();
}

void TServerThread::Post(Task task) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (loop_ == nullptr) return;
  server::TQuizSession* server = server_;
  // The task runs later on the server thread, with the server.
  loop_->Post([server, task = std::move(task)] { task(*server); });
}

void TServerThread::Close() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (loop_ == nullptr) return;
  TShutdown* shutdown = shutdown_;
  // Begin runs on the loop's thread; a second Close posts a Begin that does nothing.
  loop_->Post([shutdown] { shutdown->Begin(); });
}

}  // namespace app
