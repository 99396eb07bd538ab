#include "platform/browser/chromium/ChromiumProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "basekit/Logger.h"

extern char** environ;

namespace kelchromium {

namespace {

using Clock = std::chrono::steady_clock;

// The switches every browser gets, beside the profile folder and the pipe:
//   --headless                   no window; no display needed
//   --no-sandbox                 the sandbox needs user namespaces, refused to root in containers
//   --disable-gpu                no GPU process in a headless container
//   --disable-dev-shm-usage      a container's /dev/shm is often 64 MB, too small for Chromium
//   --disable-background-networking, --disable-component-update
//                                no traffic of its own (updates, safe browsing lists)
//   --no-first-run, --no-default-browser-check   no first-run work in the fresh profile
//   --password-store=basic       no keyring or D-Bus secret service asked
//   --mute-audio                 no audio device opened
const char* const kFixedArgs[] = {
    "--headless",
    "--no-sandbox",
    "--disable-gpu",
    "--disable-dev-shm-usage",
    "--disable-background-networking",
    "--disable-component-update",
    "--no-first-run",
    "--no-default-browser-check",
    "--password-store=basic",
    "--mute-audio",
    "--remote-debugging-pipe",
};

// Messages go out as ASCII: every other character escaped, so a byte that is no UTF-8
// reaches the browser as U+FFFD rather than making the whole message unreadable.
std::string WriteJson(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  builder["emitUTF8"] = false;
  return Json::writeString(builder, value);
}

bool ParseJson(const std::string& text, Json::Value* value) {
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  return reader->parse(text.data(), text.data() + text.size(), value, &errors);
}

}  // namespace

struct ChromiumProcess::Pending {
  std::mutex mutex;
  std::condition_variable done;
  bool answered = false;
  CdpResult result;
  Completion completion;  // set for SendAsync; runs on the reader thread
  std::string session;    // the session the command went to ("" the browser)
};

ChromiumProcess::ChromiumProcess() = default;

ChromiumProcess::~ChromiumProcess() {
  Stop();
}

bool ChromiumProcess::Start(const ChromiumOptions& options, std::string* error) {
  std::string ignored;
  if (!error)
    error = &ignored;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pid_ > 0 || reader_.joinable()) {
      *error = "already started";
      return false;
    }
  }
  options_ = options;
  if (access(options.binary.c_str(), X_OK) != 0) {
    *error = "no browser binary at " + options.binary;
    return false;
  }
  std::string tmp = (std::filesystem::temp_directory_path() / "kelchromium.XXXXXX").string();
  std::vector<char> dirTemplate(tmp.begin(), tmp.end());
  dirTemplate.push_back('\0');
  if (!mkdtemp(dirTemplate.data())) {
    *error = std::string("mkdtemp: ") + std::strerror(errno);
    return false;
  }
  std::string profile(dirTemplate.data());

  // A socket pair rather than two pipes: a write to a browser that died fails with
  // EPIPE (MSG_NOSIGNAL) instead of raising SIGPIPE in the host, and shutdown() wakes
  // the reader. Our ends sit above fd 10 so that the dup2 onto 3 and 4 never meets them.
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
    *error = std::string("socketpair: ") + std::strerror(errno);
    std::error_code ec;
    std::filesystem::remove_all(profile, ec);
    return false;
  }
  int ours = fcntl(pair[0], F_DUPFD_CLOEXEC, 10);
  int theirs = fcntl(pair[1], F_DUPFD_CLOEXEC, 10);
  close(pair[0]);
  close(pair[1]);
  // A browser that stops reading must not hold a writer past the answer limit (one that
  // dies wakes it at once: the reader shuts the pipe down).
  timeval sendLimit{};
  sendLimit.tv_sec = static_cast<time_t>(options.answerLimit.count() / 1000);
  sendLimit.tv_usec = static_cast<suseconds_t>((options.answerLimit.count() % 1000) * 1000);
  setsockopt(ours, SOL_SOCKET, SO_SNDTIMEO, &sendLimit, sizeof sendLimit);

  std::vector<std::string> args;
  args.push_back(options.binary);
  for (const char* a : kFixedArgs) {
    if (options.sandbox && geteuid() != 0 && std::strcmp(a, "--no-sandbox") == 0)
      continue;
    args.emplace_back(a);
  }
  args.push_back("--user-data-dir=" + profile);
  for (const auto& a : options.extraArgs)
    args.push_back(a);
  args.emplace_back("about:blank");
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, theirs, 3);
  posix_spawn_file_actions_adddup2(&actions, theirs, 4);
  // The browser's own chatter (GPU, D-Bus, font warnings) is no log of ours.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // The browser starts with no signal blocked and default actions, whatever the
  // spawning thread has set (so SIGTERM ends it).
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // A process group of its own, which its helper processes (zygote, renderers, network
  // and storage services) inherit: they outlive the browser's own exit for a while, still
  // writing into the profile, and Stop ends them with it. (A browser whose host dies
  // without Stop ends itself: its pipe closes.)
  posix_spawnattr_setpgroup(&attr, 0);
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
  // The browser's home, configuration and cache folders lie in the profile folder too,
  // so that it writes nothing outside it (crash-report settings, dconf) and leaves
  // nothing behind.
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (name != "HOME" && name != "XDG_CONFIG_HOME" && name != "XDG_CACHE_HOME" &&
        name != "XDG_DATA_HOME")
      env.push_back(entry);
  }
  env.push_back("HOME=" + profile);
  env.push_back("XDG_CONFIG_HOME=" + profile + "/.config");
  env.push_back("XDG_CACHE_HOME=" + profile + "/.cache");
  env.push_back("XDG_DATA_HOME=" + profile + "/.local/share");
  std::vector<char*> envp;
  for (auto& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, options.binary.c_str(), &actions, &attr, argv.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  close(theirs);
  if (rc != 0) {
    close(ours);
    std::error_code ec;
    std::filesystem::remove_all(profile, ec);
    *error = std::string("posix_spawn: ") + std::strerror(rc);
    KEL_LOG(kel::kLogError) << "chromium: cannot start " << options.binary << ": " << *error;
    return false;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pid_ = pid;
    fd_ = ours;
    profileDir_ = profile;
    running_ = true;
    stopping_ = false;
  }
  reader_ = std::thread([this] { ReadLoop(); });
  {
    std::lock_guard<std::mutex> lock(mutex_);
    readerId_ = reader_.get_id();
  }
  CdpResult version = Call("Browser.getVersion");
  if (!version.ok) {
    *error = "the browser does not answer: " + version.error;
    KEL_LOG(kel::kLogError) << "chromium: " << *error;
    Stop();
    return false;
  }
  return true;
}

bool ChromiumProcess::Write(const std::string& message) {
  // Held across the send: Stop closes the fd only under it.
  std::lock_guard<std::mutex> writeLock(writeMutex_);
  int fd;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_)
      return false;
    fd = fd_;
  }
  const char* data = message.c_str();
  size_t left = message.size() + 1;  // with the NUL that ends the message
  while (left > 0) {
    ssize_t n = send(fd, data, left, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      // Part of a message may be out: the pipe is of no more use. The reader sees it
      // closed and reports the browser dead.
      shutdown(fd, SHUT_RDWR);
      return false;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

bool ChromiumProcess::SendAsync(const std::string& method,
                                const Json::Value& params,
                                const std::string& sessionId,
                                Completion done) {
  auto pending = std::make_shared<Pending>();
  pending->completion = std::move(done);
  pending->session = sessionId;
  Json::Value message(Json::objectValue);
  int id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_)
      return false;
    id = nextId_++;
    pending_[id] = pending;
  }
  message["id"] = id;
  message["method"] = method;
  if (!params.isNull())
    message["params"] = params;
  if (!sessionId.empty())
    message["sessionId"] = sessionId;
  if (!Write(WriteJson(message))) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.erase(id);
    return false;
  }
  return true;
}

CdpResult ChromiumProcess::Call(const std::string& method,
                                const Json::Value& params,
                                const std::string& sessionId,
                                std::chrono::milliseconds timeout) {
  CdpResult failed;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) {
      failed.error = "the browser is not running";
      return failed;
    }
    if (std::this_thread::get_id() == readerId_) {
      failed.error = "a call waits on the reader thread";
      return failed;
    }
  }
  auto pending = std::make_shared<Pending>();
  pending->session = sessionId;
  Json::Value message(Json::objectValue);
  int id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!running_) {
      failed.error = "the browser is not running";
      return failed;
    }
    id = nextId_++;
    pending_[id] = pending;
  }
  message["id"] = id;
  message["method"] = method;
  if (!params.isNull())
    message["params"] = params;
  if (!sessionId.empty())
    message["sessionId"] = sessionId;
  if (!Write(WriteJson(message))) {
    std::lock_guard<std::mutex> lock(mutex_);
    pending_.erase(id);
    failed.error = "the browser's pipe is closed";
    return failed;
  }
  // The browser's death answers every pending command at once (FailAllPending), so the
  // wait below ends early only for that; a slow browser is waited for up to the limit.
  const auto started = Clock::now();
  const bool bounded = timeout.count() > 0;
  const auto until = started + (bounded ? timeout : options_.answerLimit);
  auto answered = [&] { return pending->answered; };
  std::unique_lock<std::mutex> lock(pending->mutex);
  if (!bounded && started + options_.slowAnswer < until &&
      !pending->done.wait_until(lock, started + options_.slowAnswer, answered)) {
    lock.unlock();
    KEL_LOG(kel::kLogWarning) << "chromium: " << method << " has no answer after "
                              << static_cast<long long>(options_.slowAnswer.count())
                              << " ms; waiting on while the browser lives";
    lock.lock();
  }
  if (!pending->done.wait_until(lock, until, answered)) {
    lock.unlock();
    std::lock_guard<std::mutex> stateLock(mutex_);
    pending_.erase(id);
    failed.error = method + ": no answer in time";
    return failed;
  }
  return pending->result;
}

void ChromiumProcess::ReadLoop() {
  int fd;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fd = fd_;
  }
  std::string buffer;
  char chunk[65536];
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    int ready = poll(&p, 1, 200);
    if (ready < 0 && errno != EINTR) {
      Die("poll failed");
      return;
    }
    if (ready <= 0) {
      // The browser's helper processes may hold the pipe open after it died: its exit
      // is looked at (without reaping it) while the pipe is quiet.
      if (ChildExited()) {
        Die("the browser process exited");
        return;
      }
      continue;
    }
    ssize_t n = recv(fd, chunk, sizeof chunk, 0);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
      Die("the browser closed its pipe");
      return;
    }
    buffer.append(chunk, static_cast<size_t>(n));
    size_t start = 0;
    for (;;) {
      size_t end = buffer.find('\0', start);
      if (end == std::string::npos)
        break;
      Dispatch(buffer.substr(start, end - start));
      start = end + 1;
    }
    buffer.erase(0, start);
  }
}

void ChromiumProcess::Dispatch(const std::string& text) {
  Json::Value message;
  if (!ParseJson(text, &message) || !message.isObject()) {
    KEL_LOG(kel::kLogWarning) << "chromium: unreadable message of "
                              << static_cast<long long>(text.size()) << " bytes";
    return;
  }
  if (message.isMember("id")) {
    std::shared_ptr<Pending> pending;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = pending_.find(message["id"].asInt());
      if (it == pending_.end())
        return;  // its caller gave up waiting
      pending = it->second;
      pending_.erase(it);
    }
    CdpResult result;
    result.answered = true;
    if (message.isMember("error")) {
      result.error = message["error"].get("message", "error").asString();
    } else {
      result.ok = true;
      result.result = message["result"];
    }
    if (pending->completion) {
      pending->completion(result);
      return;
    }
    std::lock_guard<std::mutex> lock(pending->mutex);
    pending->result = std::move(result);
    pending->answered = true;
    pending->done.notify_all();
    return;
  }
  std::string method = message.get("method", "").asString();
  if (method.empty())
    return;
  std::string route = message.get("sessionId", "").asString();
  const Json::Value& params = message["params"];
  if (method == "Target.detachedFromTarget") {
    // Commands of a session that ended are never answered.
    std::string ended = params.get("sessionId", "").asString();
    if (!ended.empty())
      FailPending("the page's session ended", &ended);
  }
  if (route.empty() && params.isObject()) {
    // The browser's own events about one target go to the route of that target.
    if (params["targetInfo"].isObject())
      route = params["targetInfo"].get("targetId", "").asString();
    else
      route = params.get("targetId", "").asString();
  }
  std::lock_guard<std::mutex> lock(routesMutex_);
  auto it = routes_.find(route);
  if (it == routes_.end())
    it = routes_.find(std::string());
  if (it != routes_.end() && it->second)
    it->second(method, params);
}

void ChromiumProcess::FailAllPending(const std::string& why) {
  FailPending(why, nullptr);
}

void ChromiumProcess::FailPending(const std::string& why, const std::string* session) {
  std::map<int, std::shared_ptr<Pending>> pending;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!session) {
      pending.swap(pending_);
    } else {
      for (auto it = pending_.begin(); it != pending_.end();) {
        if (it->second->session == *session) {
          pending.insert(*it);
          it = pending_.erase(it);
        } else {
          ++it;
        }
      }
    }
  }
  CdpResult failed;
  failed.error = why;
  for (auto& entry : pending) {
    if (entry.second->completion) {
      entry.second->completion(failed);
      continue;
    }
    std::lock_guard<std::mutex> lock(entry.second->mutex);
    entry.second->result = failed;
    entry.second->answered = true;
    entry.second->done.notify_all();
  }
}

void ChromiumProcess::Die(const std::string& why) {
  bool report;
  int fd;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    report = running_ && !stopping_;
    running_ = false;
    fd = fd_;  // closed only by Stop, once this thread ended
  }
  // A writer blocked on a browser that is gone wakes up (its helpers may hold the pipe).
  if (fd >= 0)
    shutdown(fd, SHUT_RDWR);
  FailAllPending(why);
  if (!report)
    return;
  KEL_LOG(kel::kLogError) << "chromium: " << why;
  std::lock_guard<std::mutex> lock(routesMutex_);
  if (deathHandler_)
    deathHandler_(why);
}

bool ChromiumProcess::ChildExited() {
  pid_t pid;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pid = pid_;
  }
  if (pid <= 0)
    return true;
  siginfo_t info;
  std::memset(&info, 0, sizeof info);
  if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0)
    return errno == ECHILD;
  return info.si_pid == pid;
}

void ChromiumProcess::EndChild() {
  pid_t pid;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    pid = pid_;
  }
  if (pid <= 0)
    return;
  auto reaped = [pid](std::chrono::milliseconds within) {
    auto until = Clock::now() + within;
    for (;;) {
      int status;
      pid_t r = waitpid(pid, &status, WNOHANG);
      if (r == pid || (r < 0 && errno == ECHILD))
        return true;
      if (Clock::now() >= until)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  if (!reaped(options_.stopGrace)) {
    kill(pid, SIGTERM);
    if (!reaped(options_.stopGrace)) {
      kill(pid, SIGKILL);
      int status;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
  }
  // Then the helpers left in its group (the group's id stays taken while one lives).
  auto groupEnded = [pid](std::chrono::milliseconds within) {
    auto until = Clock::now() + within;
    for (;;) {
      if (kill(-pid, 0) != 0 && errno == ESRCH)
        return true;
      if (Clock::now() >= until)
        return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  // SIGKILL ends them for sure, however short the grace, but a busy machine takes its
  // time to tear them down: that wait has a floor of its own (bounded still, for a
  // system whose first process leaves them unreaped).
  if (kill(-pid, SIGTERM) == 0 && !groupEnded(options_.stopGrace) && kill(-pid, SIGKILL) == 0)
    groupEnded(std::max(options_.stopGrace, std::chrono::milliseconds(10000)));
  std::lock_guard<std::mutex> lock(mutex_);
  pid_ = -1;
}

void ChromiumProcess::Stop() {
  bool wasRunning;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (pid_ <= 0 && !reader_.joinable())
      return;
    wasRunning = running_;
    stopping_ = true;
  }
  if (wasRunning && std::this_thread::get_id() != readerId_) {
    // Browser.close answers and then the browser exits; its exit is what counts.
    Call("Browser.close", Json::Value(), std::string(), options_.stopGrace);
  }
  EndChild();
  int fd;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    fd = fd_;
    running_ = false;
  }
  if (fd >= 0)
    shutdown(fd, SHUT_RDWR);
  if (reader_.joinable())
    reader_.join();
  FailAllPending("the browser was stopped");
  std::string profile;
  {
    std::lock_guard<std::mutex> writeLock(writeMutex_);
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ >= 0)
      close(fd_);
    fd_ = -1;
    readerId_ = std::thread::id();
    profile.swap(profileDir_);
  }
  if (!profile.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(profile, ec);
  }
}

void ChromiumProcess::SetRoute(const std::string& sessionId, EventHandler handler) {
  std::lock_guard<std::mutex> lock(routesMutex_);
  routes_[sessionId] = std::move(handler);
}

void ChromiumProcess::RemoveRoute(const std::string& sessionId) {
  std::lock_guard<std::mutex> lock(routesMutex_);
  routes_.erase(sessionId);
}

void ChromiumProcess::SetDeathHandler(std::function<void(const std::string& why)> handler) {
  std::lock_guard<std::mutex> lock(routesMutex_);
  deathHandler_ = std::move(handler);
}

bool ChromiumProcess::IsRunning() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return running_;
}

pid_t ChromiumProcess::Pid() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return pid_;
}

std::string ChromiumProcess::ProfileDir() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return profileDir_;
}

}  // namespace kelchromium
