#include "platform/host/runtime/MessageLoop.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>

#include "basekit/KelRunnable.h"
#include "framework/IKelFramework.h"
#include "platform/host/runtime/Clock.h"
#include "platform/host/runtime/LogSink.h"
#include "platform/win32/control/Win32Control.h"
#include "win32/WinText.h"

namespace kelhost {

bool WatchingForWorkPays() {
  static const bool kSeveralCores = [] {
    cpu_set_t usable;
    CPU_ZERO(&usable);
    if (sched_getaffinity(0, sizeof usable, &usable) != 0)
      return std::thread::hardware_concurrency() > 1;
    return CPU_COUNT(&usable) > 1;
  }();
  return kSeveralCores;
}

void FreeMessage(KelMessage* message) {
  if (!message)
    return;
  ::operator delete(message->payload);
  ::operator delete(message->extra);
  delete message;
}

namespace {

void LogError(const char* function, const std::wstring& text) {
  WriteLogLine(3, function, __FILE__, __LINE__, text);
}

// Runs one piece of a loop's work, logging what escapes it.
template <class Fn>
void Guarded(const std::string& loop, Fn&& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    LogError("MessageLoop::Run", L"[host] work on " + kel::win32::Utf8ToUtf16(loop) +
                                     L" ended with an exception: " +
                                     kel::win32::Utf8ToUtf16(e.what()));
  } catch (...) {
    LogError("MessageLoop::Run",
             L"[host] work on " + kel::win32::Utf8ToUtf16(loop) + L" ended with an exception");
  }
}

std::atomic<void (*)()> g_workEndHook{nullptr};
// Items and timer runs under way on this thread (nested loops count).
thread_local int t_workDepth = 0;

// Counts one piece of work on this thread; the outermost one calls the hook when it ends.
struct WorkScope {
  WorkScope() { ++t_workDepth; }
  ~WorkScope() {
    if (--t_workDepth == 0)
      RunWorkEndHook();
  }
};

// One queued piece of work: a task, a numbered message, a runnable or a window message
// (the last three need no task to be made for them).
struct Item {
  enum class Kind : uint8_t { kTask, kMessage, kRunnable, kWindow };
  Task task;
  Kind kind = Kind::kTask;
  uint32_t windowMessage = 0;
  void* object = nullptr;  // the KelMessage, the KelRunnable or the window
  uintptr_t wParam = 0;
  intptr_t lParam = 0;

  KelMessage* message() const {
    return kind == Kind::kMessage ? static_cast<KelMessage*>(object) : nullptr;
  }
  kel::KelRunnable* runnable() const {
    return kind == Kind::kRunnable ? static_cast<kel::KelRunnable*>(object) : nullptr;
  }
};

Item WindowItem(const WindowMessage& message) {
  Item item;
  item.kind = Item::Kind::kWindow;
  item.object = message.window;
  item.windowMessage = message.message;
  item.wParam = message.wParam;
  item.lParam = message.lParam;
  return item;
}

WindowMessage WindowMessageOf(const Item& item) {
  WindowMessage m;
  m.window = item.object;
  m.message = item.windowMessage;
  m.wParam = item.wParam;
  m.lParam = item.lParam;
  return m;
}

std::atomic<void (*)(const WindowMessage&)> g_windowDispatcher{nullptr};

// How long an idle loop watches for more work before it sleeps.
constexpr int kWatchUs = 200;

struct Timer {
  kel::KelRunnable* runnable = nullptr;
  unsigned periodMs = 1;
  int64_t dueMs = 0;
  uint64_t order = 0;
  bool running = false;
  bool killed = false;
  bool deleteAfterRun = false;  // killed from its own run
};

}  // namespace

using PumpRequest = MessageLoop::PumpRequest;

struct MessageLoop::Core {
  explicit Core(std::string loopName) : name(std::move(loopName)) {}

  const std::string name;
  mutable std::mutex lock;
  std::condition_variable wake;     // the loop's thread waits here
  std::condition_variable changed;  // idle waiters and timer killers wait here
  std::deque<Item> items;
  std::vector<std::shared_ptr<Timer>> timers;
  uint64_t nextOrder = 0;
  MessageHandler handler;
  std::vector<RecordedMessage> recorded;
  static constexpr size_t kKeptRecordedMessages = 4096;
  int running = 0;        // items and timers started and not yet finished (nesting counts)
  int nestedWaiting = 0;  // nested loops waiting for work
  bool started = false;
  bool stopping = false;
  bool adopted = false;    // served by a thread that pumps it (Adopt)
  bool handedOut = false;  // Pump handed a message out; busy until the next Pump
  // Bumped under `lock` with every wake-up, so that a loop about to sleep can first
  // watch it for a moment without the lock.
  std::atomic<uint64_t> wakes{0};
  std::thread thread;
  std::thread::id threadId;

  bool IsCurrentLocked() const { return std::this_thread::get_id() == threadId; }

  std::shared_ptr<Timer> DueTimerLocked(int64_t now) const {
    std::shared_ptr<Timer> due;
    for (const auto& t : timers) {
      if (t->dueMs <= now && !t->running &&
          (!due || t->dueMs < due->dueMs || (t->dueMs == due->dueMs && t->order < due->order))) {
        due = t;
      }
    }
    return due;
  }

  int64_t NextDueLocked() const {
    int64_t next = INT64_MAX;
    for (const auto& t : timers) {
      if (!t->running)
        next = std::min(next, t->dueMs);
    }
    return next;
  }

  bool IdleLocked() const {
    return items.empty() && running == nestedWaiting && !handedOut &&
           NextDueLocked() > HostClock().ElapsedMs();
  }

  // Runs one due timer, if any; false when none was due.
  bool RunDueTimer(std::unique_lock<std::mutex>& guard) {
    if (timers.empty())
      return false;  // without timers there is no clock to read
    const int64_t now = HostClock().ElapsedMs();
    std::shared_ptr<Timer> timer = DueTimerLocked(now);
    if (!timer)
      return false;
    timer->dueMs += timer->periodMs;
    if (timer->dueMs <= now)
      timer->dueMs = now + timer->periodMs;
    timer->running = true;
    ++running;
    guard.unlock();
    {
      WorkScope work;
      Guarded(name, [&] { timer->runnable->OnRunning(); });
    }
    guard.lock();
    timer->running = false;
    --running;
    kel::KelRunnable* release = timer->deleteAfterRun ? timer->runnable : nullptr;
    changed.notify_all();
    if (release) {
      guard.unlock();
      delete release;
      guard.lock();
    }
    return true;
  }

  // Runs one due timer or one queued item; false when there was nothing to do.
  bool RunOne(std::unique_lock<std::mutex>& guard) {
    if (RunDueTimer(guard))
      return true;
    if (items.empty())
      return false;
    RunItemAt(guard, 0);
    return true;
  }

  // Takes the item at `index` out of the queue and runs it.
  void RunItemAt(std::unique_lock<std::mutex>& guard, size_t index) {
    Item item = std::move(items[index]);
    if (index == 0)
      items.pop_front();
    else
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(index));
    ++running;
    MessageHandler messageHandler = item.message() ? handler : MessageHandler();
    guard.unlock();
    {
      WorkScope work;
      RunItem(item, messageHandler);
      item = Item();  // what the task holds goes on the loop's thread, before it counts as done
    }
    guard.lock();
    --running;
    // Idle waiters need an empty queue: a loop working through a backlog wakes them once,
    // with its last item, not after every one (each wake-up costs them the lock and the
    // loop a switch).
    if (items.empty())
      changed.notify_all();
  }

  enum class Step { kNothing, kRan, kMessage };
  // One step of a pump: a due timer, else the first queued item that is no window
  // message or qualifies; kMessage with the message in *out.
  Step PumpStep(std::unique_lock<std::mutex>& guard,
                const PumpRequest& request,
                WindowMessage* out) {
    if (RunDueTimer(guard))
      return Step::kRan;
    for (size_t i = 0; i < items.size(); ++i) {
      const Item& item = items[i];
      if (item.kind != Item::Kind::kWindow) {
        RunItemAt(guard, i);
        return Step::kRan;
      }
      const WindowMessage m = WindowMessageOf(item);
      if (request.accept && !request.accept(m))
        continue;
      if (request.remove) {
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(i));
        handedOut = true;
      }
      *out = m;
      return Step::kMessage;
    }
    return Step::kNothing;
  }

  void RunItem(Item& item, const MessageHandler& messageHandler) {
    if (item.kind == Item::Kind::kRunnable) {
      std::unique_ptr<kel::KelRunnable> owned(item.runnable());
      item.object = nullptr;
      Guarded(name, [&] { owned->OnRunning(); });
    } else if (item.kind == Item::Kind::kWindow) {
      if (auto dispatch = g_windowDispatcher.load(std::memory_order_acquire)) {
        const WindowMessage m = WindowMessageOf(item);
        Guarded(name, [&] { dispatch(m); });
      }
    } else if (KelMessage* message = item.message()) {
      if (messageHandler) {
        Guarded(name, [&] { messageHandler(*message); });
      } else {
        RecordedMessage record;
        record.targetModule = message->targetModule;
        record.messageId = message->messageId;
        if (message->payload)
          record.payload.assign(static_cast<const char*>(message->payload), message->payloadSize);
        if (message->extra)
          record.extra.assign(static_cast<const char*>(message->extra), message->extraSize);
        std::lock_guard<std::mutex> recordGuard(lock);
        // The newest ones only: a host that nobody reads from must not grow with traffic.
        if (recorded.size() == kKeptRecordedMessages)
          recorded.erase(recorded.begin());
        recorded.push_back(std::move(record));
      }
      FreeMessage(message);
    } else if (item.task.run) {
      Guarded(name, item.task.run);
    }
  }

  // Wakes the loop's thread; called with `lock` held.
  void WakeLocked() {
    wakes.fetch_add(1, std::memory_order_release);
    wake.notify_all();
  }

  // A loop that just ran something is often handed the next item within microseconds
  // (an answer to what it just sent): it watches for a wake-up that long before it
  // sleeps, which saves the sleep and the wake-up. True when one came meanwhile.
  bool WatchBeforeSleep(std::unique_lock<std::mutex>& guard) {
    if (!WatchingForWorkPays())
      return false;  // the thread that would hand over work needs this core
    const uint64_t seen = wakes.load(std::memory_order_acquire);
    guard.unlock();
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(kWatchUs);
    bool woken = false;
    while (!woken) {
      for (int i = 0; i < 64 && !woken; ++i) {
        woken = wakes.load(std::memory_order_acquire) != seen;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
      }
      if (woken || std::chrono::steady_clock::now() >= until)
        break;
      std::this_thread::yield();  // a thread waiting for this core runs first
    }
    guard.lock();
    return woken || wakes.load(std::memory_order_acquire) != seen;
  }

  void WaitForWork(std::unique_lock<std::mutex>& guard) {
    changed.notify_all();
    if (WatchBeforeSleep(guard))
      return;
    const int64_t next = NextDueLocked();
    if (next == INT64_MAX || HostClock().IsManual()) {
      wake.wait(guard);
    } else {
      const int64_t now = HostClock().ElapsedMs();
      wake.wait_for(guard, std::chrono::milliseconds(next > now ? next - now : 0));
    }
  }

  void Loop() {
    std::unique_lock<std::mutex> guard(lock);  // Start holds it until threadId is set
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
    while (!stopping) {
      if (!RunOne(guard))
        WaitForWork(guard);
    }
  }
};

namespace {

struct LoopList {
  std::mutex lock;
  std::vector<std::shared_ptr<MessageLoop::Core>> loops;
};

LoopList& Loops() {
  static LoopList* list = new LoopList;
  return *list;
}

std::vector<std::shared_ptr<MessageLoop::Core>> RunningLoops() {
  LoopList& list = Loops();
  std::lock_guard<std::mutex> guard(list.lock);
  return list.loops;
}

// Frees what a loop that ended still held: tasks are dropped, runnables deleted,
// numbered messages freed (window messages carry nothing to free), timers' runnables
// deleted.
void DropAll(const std::string& name,
             std::deque<Item>& items,
             std::vector<std::shared_ptr<Timer>>& timers) {
  for (Item& item : items) {
    if (kel::KelRunnable* runnable = item.runnable()) {
      delete runnable;
    } else if (KelMessage* message = item.message()) {
      FreeMessage(message);
    } else if (item.kind == Item::Kind::kTask && item.task.drop) {
      Guarded(name, item.task.drop);
    }
  }
  for (const auto& timer : timers)
    delete timer->runnable;
}

}  // namespace

MessageLoop::MessageLoop(std::string name) : core_(std::make_shared<Core>(std::move(name))) {}

MessageLoop::~MessageLoop() {
  Stop();
}

bool MessageLoop::Start() {
  {
    std::lock_guard<std::mutex> guard(core_->lock);
    if (core_->started)
      return false;
    core_->started = true;
    core_->stopping = false;
    Core* core = core_.get();
    core_->thread = std::thread([core] { core->Loop(); });
    core_->threadId = core_->thread.get_id();
  }
  LoopList& list = Loops();
  std::lock_guard<std::mutex> guard(list.lock);
  list.loops.push_back(core_);
  return true;
}

bool MessageLoop::Stop() {
  {
    std::lock_guard<std::mutex> guard(core_->lock);
    if (!core_->started)
      return true;
    if (core_->IsCurrentLocked()) {
      LogError("MessageLoop::Stop", L"[host] " + kel::win32::Utf8ToUtf16(core_->name) +
                                        L" cannot be stopped from its own thread");
      return false;
    }
    if (core_->adopted) {
      LogError("MessageLoop::Stop", L"[host] " + kel::win32::Utf8ToUtf16(core_->name) +
                                        L" is ended by the thread that serves it");
      return false;
    }
    if (core_->stopping)
      return false;  // another thread is stopping it
    core_->stopping = true;
    core_->WakeLocked();
  }
  core_->thread.join();
  {
    LoopList& list = Loops();
    std::lock_guard<std::mutex> guard(list.lock);
    list.loops.erase(std::remove(list.loops.begin(), list.loops.end(), core_), list.loops.end());
  }
  std::deque<Item> items;
  std::vector<std::shared_ptr<Timer>> timers;
  {
    std::lock_guard<std::mutex> guard(core_->lock);
    items.swap(core_->items);
    timers.swap(core_->timers);
    core_->started = false;
    core_->stopping = false;
    core_->threadId = std::thread::id();
    core_->changed.notify_all();
  }
  DropAll(core_->name, items, timers);
  return true;
}

bool MessageLoop::Adopt() {
  if (OnLoopThread())
    return false;  // the calling thread serves a loop already
  {
    std::lock_guard<std::mutex> guard(core_->lock);
    if (core_->started)
      return false;
    core_->started = true;
    core_->stopping = false;
    core_->adopted = true;
    core_->handedOut = false;
    core_->threadId = std::this_thread::get_id();
  }
  LoopList& list = Loops();
  std::lock_guard<std::mutex> guard(list.lock);
  list.loops.push_back(core_);
  return true;
}

MessageLoop::PumpResult MessageLoop::Pump(const PumpRequest& request, WindowMessage* out) {
  std::unique_lock<std::mutex> guard(core_->lock);
  if (!out || !core_->started || !core_->adopted || !core_->IsCurrentLocked())
    return PumpResult::kRefused;
  if (core_->handedOut) {
    core_->handedOut = false;  // the thread is done with the message it took
    core_->changed.notify_all();
  }
  for (;;) {
    if (core_->stopping)
      return PumpResult::kStopped;
    const Core::Step step = core_->PumpStep(guard, request, out);
    if (step == Core::Step::kMessage)
      return PumpResult::kMessage;
    if (step == Core::Step::kNothing) {
      if (!request.wait)
        return PumpResult::kEmpty;
      core_->WaitForWork(guard);
    }
  }
}

bool MessageLoop::PostWindowMessageFirst(const WindowMessage& message) {
  std::lock_guard<std::mutex> guard(core_->lock);
  if (!core_->started || core_->stopping || !core_->IsCurrentLocked() || core_->running == 0)
    return false;
  core_->items.push_front(WindowItem(message));
  core_->WakeLocked();
  return true;
}

std::vector<WindowMessage> MessageLoop::Leave() {
  std::vector<WindowMessage> left;
  std::deque<Item> items;
  std::vector<std::shared_ptr<Timer>> timers;
  {
    std::lock_guard<std::mutex> guard(core_->lock);
    if (!core_->started || !core_->adopted || !core_->IsCurrentLocked())
      return left;
    items.swap(core_->items);
    timers.swap(core_->timers);
    core_->started = false;
    core_->adopted = false;
    core_->handedOut = false;
    core_->threadId = std::thread::id();
    core_->changed.notify_all();
  }
  {
    LoopList& list = Loops();
    std::lock_guard<std::mutex> guard(list.lock);
    list.loops.erase(std::remove(list.loops.begin(), list.loops.end(), core_), list.loops.end());
  }
  for (const Item& item : items) {
    if (item.kind == Item::Kind::kWindow)
      left.push_back(WindowMessageOf(item));
  }
  DropAll(core_->name, items, timers);
  return left;
}

bool MessageLoop::IsRunning() const {
  std::lock_guard<std::mutex> guard(core_->lock);
  return core_->started && !core_->stopping;
}

bool MessageLoop::Post(Task task) {
  bool posted = false;
  {
    std::lock_guard<std::mutex> guard(core_->lock);
    if (core_->started && !core_->stopping) {
      posted = true;
      Item item;
      item.task = std::move(task);
      core_->items.push_back(std::move(item));
      core_->wakes.fetch_add(1, std::memory_order_release);
    }
  }
  if (posted) {
    // Woken after the lock is let go: a loop thread woken under it would run only to
    // wait for the lock, two more switches per item on a busy core.
    core_->wake.notify_all();
    return true;
  }
  if (task.drop)
    Guarded(core_->name, task.drop);
  return false;
}

bool MessageLoop::PostRunnable(kel::KelRunnable* runnable) {
  if (!runnable)
    return false;
  {
    std::lock_guard<std::mutex> guard(core_->lock);
    if (core_->started && !core_->stopping) {
      Item item;
      item.kind = Item::Kind::kRunnable;
      item.object = runnable;
      core_->items.push_back(std::move(item));
      core_->wakes.fetch_add(1, std::memory_order_release);
      runnable = nullptr;
    }
  }
  if (runnable) {
    delete runnable;  // dropped unrun, on the posting thread
    return false;
  }
  core_->wake.notify_all();
  return true;
}

bool MessageLoop::PostMessage(KelMessage* message) {
  if (!message)
    return false;
  bool posted = false;
  {
    std::lock_guard<std::mutex> guard(core_->lock);
    if (core_->started && !core_->stopping) {
      posted = true;
      Item item;
      item.kind = Item::Kind::kMessage;
      item.object = message;
      core_->items.push_back(std::move(item));
      core_->wakes.fetch_add(1, std::memory_order_release);
    }
  }
  if (posted) {
    // Woken after the lock is let go: a loop thread woken under it would run only to
    // wait for the lock, two more switches per item on a busy core.
    core_->wake.notify_all();
    return true;
  }
  FreeMessage(message);
  return false;
}

bool MessageLoop::PostWindowMessage(const WindowMessage& message) {
  {
    std::lock_guard<std::mutex> guard(core_->lock);
    if (!core_->started || core_->stopping)
      return false;
    core_->items.push_back(WindowItem(message));
    core_->wakes.fetch_add(1, std::memory_order_release);
  }
  core_->wake.notify_all();
  return true;
}

void SetWindowMessageDispatcher(void (*dispatch)(const WindowMessage& message)) {
  g_windowDispatcher.store(dispatch, std::memory_order_release);
}

void MessageLoop::SetMessageHandler(MessageHandler handler) {
  std::lock_guard<std::mutex> guard(core_->lock);
  core_->handler = std::move(handler);
}

std::vector<RecordedMessage> MessageLoop::TakeRecordedMessages() {
  std::lock_guard<std::mutex> guard(core_->lock);
  std::vector<RecordedMessage> out;
  out.swap(core_->recorded);
  return out;
}

bool MessageLoop::SetTimer(kel::KelRunnable* runnable, unsigned periodMs) {
  if (!runnable)
    return false;
  bool set = false;
  bool sooner = false;
  {
    std::lock_guard<std::mutex> guard(core_->lock);
    for (const auto& t : core_->timers) {
      if (t->runnable == runnable)
        return false;  // already this loop's timer: it stays one
    }
    if (core_->started && !core_->stopping) {
      auto timer = std::make_shared<Timer>();
      timer->runnable = runnable;
      timer->periodMs = periodMs ? periodMs : 1;
      timer->dueMs = HostClock().ElapsedMs() + timer->periodMs;
      timer->order = core_->nextOrder++;
      // A sleeping loop wakes by itself for a timer due earlier: only a timer that
      // falls due first needs to wake it (a deadline set per request seldom does).
      sooner = timer->dueMs < core_->NextDueLocked();
      core_->timers.push_back(timer);
      if (sooner)
        core_->wakes.fetch_add(1, std::memory_order_release);
      set = true;
    }
  }
  if (set) {
    if (sooner)
      core_->wake.notify_all();  // after the lock is let go, as in Post
    return true;
  }
  delete runnable;
  return false;
}

bool MessageLoop::KillTimer(kel::KelRunnable* runnable) {
  std::unique_lock<std::mutex> guard(core_->lock);
  auto it = std::find_if(core_->timers.begin(), core_->timers.end(),
                         [runnable](const auto& t) { return t->runnable == runnable; });
  if (it == core_->timers.end())
    return false;
  std::shared_ptr<Timer> timer = *it;
  core_->timers.erase(it);
  timer->killed = true;
  if (timer->running) {
    if (core_->IsCurrentLocked()) {
      timer->deleteAfterRun = true;  // killed from its own run (or a nested loop inside it)
      return true;
    }
    core_->changed.wait(guard, [&] { return !timer->running; });
  }
  guard.unlock();
  delete timer->runnable;
  return true;
}

bool MessageLoop::HasTimer(kel::KelRunnable* runnable) const {
  std::lock_guard<std::mutex> guard(core_->lock);
  return std::any_of(core_->timers.begin(), core_->timers.end(),
                     [runnable](const auto& t) { return t->runnable == runnable; });
}

size_t MessageLoop::TimerCount() const {
  std::lock_guard<std::mutex> guard(core_->lock);
  return core_->timers.size();
}

bool MessageLoop::RunNestedUntil(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> guard(core_->lock);
  if (!core_->IsCurrentLocked() || core_->running == 0 || core_->adopted) {
    guard.unlock();
    LogError("MessageLoop::RunNestedUntil",
             L"[host] a nested loop opens only from a task running on " +
                 kel::win32::Utf8ToUtf16(core_->name));
    return false;
  }
  while (!core_->stopping) {
    guard.unlock();
    bool finished = false;
    Guarded(core_->name, [&] { finished = done(); });
    guard.lock();
    if (finished)
      return true;
    if (core_->RunOne(guard))
      continue;
    ++core_->nestedWaiting;
    core_->WaitForWork(guard);
    --core_->nestedWaiting;
  }
  return false;
}

void MessageLoop::Wake() {
  std::lock_guard<std::mutex> guard(core_->lock);
  core_->WakeLocked();
}

bool MessageLoop::IsIdle() const {
  std::lock_guard<std::mutex> guard(core_->lock);
  return core_->IdleLocked();
}

bool MessageLoop::WaitIdle() {
  std::unique_lock<std::mutex> guard(core_->lock);
  if (core_->IsCurrentLocked())
    return false;
  core_->changed.wait(guard, [&] { return !core_->started || core_->IdleLocked(); });
  return true;
}

void SetWorkEndHook(void (*hook)()) {
  g_workEndHook.store(hook);
}

void RunWorkEndHook() {
  if (void (*hook)() = g_workEndHook.load())
    hook();
}

bool MessageLoop::IsCurrent() const {
  std::lock_guard<std::mutex> guard(core_->lock);
  return core_->started && core_->IsCurrentLocked();
}

std::thread::id MessageLoop::ThreadId() const {
  std::lock_guard<std::mutex> guard(core_->lock);
  return core_->threadId;
}

const std::string& MessageLoop::Name() const {
  return core_->name;
}

bool OnLoopThread() {
  const auto self = std::this_thread::get_id();
  for (const auto& core : RunningLoops()) {
    std::lock_guard<std::mutex> guard(core->lock);
    if (core->threadId == self)
      return true;
  }
  return false;
}

bool AllLoopsIdle() {
  for (const auto& core : RunningLoops()) {
    std::lock_guard<std::mutex> guard(core->lock);
    if (core->started && !core->IdleLocked())
      return false;
  }
  return true;
}

bool WaitAllLoopsIdle() {
  if (OnLoopThread())
    return false;
  // Work on one loop may post to another: pass over all loops until one pass
  // finds every loop idle without waiting.
  for (;;) {
    bool waited = false;
    for (const auto& core : RunningLoops()) {
      std::unique_lock<std::mutex> guard(core->lock);
      if (core->started && !core->IdleLocked()) {
        waited = true;
        core->changed.wait(guard, [&] { return !core->started || core->IdleLocked(); });
      }
    }
    if (!waited)
      return true;
  }
}

bool AdvanceLoopClocks(uint64_t ms) {
  Clock& clock = HostClock();
  if (!clock.IsManual())
    return true;
  if (OnLoopThread())
    return false;
  const int64_t target = clock.ElapsedMs() + static_cast<int64_t>(ms);
  auto wakeAll = [] {
    for (const auto& core : RunningLoops()) {
      std::lock_guard<std::mutex> guard(core->lock);
      core->WakeLocked();
    }
  };
  for (;;) {
    WaitAllLoopsIdle();
    int64_t next = INT64_MAX;
    for (const auto& core : RunningLoops()) {
      std::lock_guard<std::mutex> guard(core->lock);
      next = std::min(next, core->NextDueLocked());
    }
    if (next > target)
      break;
    clock.SetElapsedMs(next);  // each run sees the clock at its own due time
    wakeAll();
  }
  clock.SetElapsedMs(target);
  wakeAll();
  WaitAllLoopsIdle();
  return true;
}

}  // namespace kelhost
