// kelchromium::ChromiumProcess: one headless Chromium (Debian's build) driven over its
// DevTools pipe, the engine behind the browser stand-in.
//
// - Start() spawns the browser binary directly (posix_spawn, no shell) with a fresh
//   profile folder (mkdtemp) and the DevTools pipe on the child's fds 3 (it reads
//   commands) and 4 (it writes answers and events); messages are NUL-terminated JSON.
//   One socket pair serves as both fds, so a write to a browser that died fails
//   (EPIPE, no SIGPIPE in the host) and one that stopped reading fails a write after
//   the answer limit.
// - One reader thread reads the pipe: answers go to the caller that waits for them (or
//   to the completion given with SendAsync), events to the route of their session.
// - Stop() (and the destructor) closes the browser (Browser.close), then ends its pid
//   (SIGTERM, SIGKILL after a grace period, waitpid) and the helper processes left in
//   its process group, and removes the profile folder.
// - A browser that died (killed, crashed, pipe closed) is reported once to the death
//   handler; every pending and later call fails at once with an error.
//
// Time: a browser is a real process, and a busy machine makes it slow: started with a
// dozen others on eight loaded cores, Chromium takes up to half a minute to answer its
// first command, and each answer can take seconds more. So a wait for the browser (the
// first answer at Start, each answer, a write it does not take) goes on as long as the
// browser lives, up to the options' answerLimit: only a browser that died (its process
// ended, its pipe closed) ends a wait early, and does so at once. A wait longer than
// slowAnswer is logged once. Every wait is bounded on the REAL clock
// (std::chrono::steady_clock), also when the host runs its manual clock, so that a caller
// never hangs on a browser that lives but never answers.
//
// Threads: Call, SendAsync, Stop and the accessors are safe from any thread. Route
// handlers, completions and the death handler run on the reader thread; what they are
// given lives for the call (copy what you keep). They must return quickly, must not
// call Call (it fails at once there: the reader thread is the one that would deliver
// the answer), Stop or RemoveRoute. Call from any other thread blocks until the
// answer or the time-out.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <json/json.h>

namespace kelchromium {

// The answer of one DevTools command.
struct CdpResult {
  bool ok = false;
  bool answered = false;  // the browser answered (false: it died, was stopped, timed out)
  Json::Value result;     // the "result" member when ok
  std::string error;      // the protocol's error message, or why the call failed
};

struct ChromiumOptions {
  // The browser binary: Debian's real binary, not its /usr/bin/chromium shell wrapper.
  std::string binary = "/usr/lib/chromium/chromium";
  // Further switches after the fixed ones (see ChromiumProcess.cpp for those).
  std::vector<std::string> extraArgs;
  // Bound of every wait for a browser that lives (Start's wait for its first answer, each
  // answer, a write): generous, since a loaded machine makes a sound browser slow.
  std::chrono::milliseconds answerLimit{std::chrono::minutes(2)};
  // A wait that lasts longer than this is logged as slow (once; the wait goes on).
  std::chrono::milliseconds slowAnswer{10000};
  // Time Stop gives Browser.close and then SIGTERM before the next step.
  std::chrono::milliseconds stopGrace{2000};
  // Keep the browser's sandbox (no "--no-sandbox") unless the process runs as root,
  // where the browser refuses to start with it.
  bool sandbox = false;
};

class ChromiumProcess {
 public:
  // An event of one route: method and params (copies the handler may keep).
  using EventHandler = std::function<void(const std::string& method, const Json::Value& params)>;
  using Completion = std::function<void(const CdpResult&)>;

  ChromiumProcess();
  ~ChromiumProcess();  // Stop()
  ChromiumProcess(const ChromiumProcess&) = delete;
  ChromiumProcess& operator=(const ChromiumProcess&) = delete;

  // Spawns the browser and waits until it answers on the pipe (as long as it lives, up to
  // answerLimit). False with `error` set when it cannot (binary missing, the browser
  // ended, no answer within the limit); nothing is left running.
  bool Start(const ChromiumOptions& options, std::string* error);
  // Ends the browser and removes its profile folder; safe to call twice; never from a
  // handler (the reader thread).
  void Stop();

  // Sends a command and waits for its answer: as long as the browser lives, up to the
  // options' answerLimit, or at most `timeout` when given. Fails at once when the browser
  // is not running or dies, and when called on the reader thread.
  CdpResult Call(const std::string& method,
                 const Json::Value& params = Json::Value(),
                 const std::string& sessionId = std::string(),
                 std::chrono::milliseconds timeout = std::chrono::milliseconds(0));
  // Sends a command without waiting; `done` (may be empty) runs on the reader thread
  // with the answer, or with a failure when the browser dies first (on the thread that
  // calls Stop, when Stop comes first). False (and `done` not called) when the command
  // could not be sent.
  bool SendAsync(const std::string& method,
                 const Json::Value& params,
                 const std::string& sessionId,
                 Completion done = Completion());

  // Routes the events of a session to `handler` on the reader thread. The browser's own
  // events that name a target (params.targetInfo.targetId or params.targetId) go to the
  // route of that target id when there is one, the others to the route "". RemoveRoute waits until
  // a running handler of that route returns.
  void SetRoute(const std::string& sessionId, EventHandler handler);
  void RemoveRoute(const std::string& sessionId);
  // Runs once on the reader thread when the browser dies without Stop (its text says how).
  void SetDeathHandler(std::function<void(const std::string& why)> handler);

  bool IsRunning() const;  // started, not stopped, not dead
  pid_t Pid() const;       // the browser's pid; -1 before Start and after Stop
  std::string ProfileDir() const;

 private:
  struct Pending;
  bool Write(const std::string& message);
  void ReadLoop();
  void Dispatch(const std::string& text);
  void Die(const std::string& why);
  void FailAllPending(const std::string& why);
  // Fails the commands of `session`, or all of them when null.
  void FailPending(const std::string& why, const std::string* session);
  bool ChildExited();
  void EndChild();

  ChromiumOptions options_;
  mutable std::mutex mutex_;  // state below, pending_
  pid_t pid_ = -1;
  int fd_ = -1;  // our end of the socket pair that is the child's fds 3 and 4
  std::string profileDir_;
  bool running_ = false;
  bool stopping_ = false;
  int nextId_ = 1;
  std::map<int, std::shared_ptr<Pending>> pending_;
  std::thread reader_;
  std::thread::id readerId_;
  std::mutex writeMutex_;
  std::mutex routesMutex_;  // routes_, deathHandler_; held while one runs
  std::map<std::string, EventHandler> routes_;
  std::function<void(const std::string&)> deathHandler_;
};

}  // namespace kelchromium
