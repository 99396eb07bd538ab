// Thread message queues: each a loop of the host's one loop class, adopted by the thread
// that owns it and pumped by its PeekMessageW / GetMessageW calls; thread timers are that
// loop's timers.

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "basekit/KelRunnable.h"
#include "platform/host/runtime/Clock.h"
#include "platform/win32/control/Win32Control.h"
#include "platform/winuser/WinUserInternal.h"
#include "platform/winuser/control/WinUserControl.h"
#include "win32/WinThread.h"

namespace kelhost::winuser {
namespace {

// A thread timer: each time it falls due, its WM_TIMER goes ahead of the queued messages,
// unless the one before is still queued (a thread that does not take its messages gets
// one, not one per period). Runs, and is told of the take, on the owning thread only.
class ThreadTimer : public kel::KelRunnable {
 public:
  ThreadTimer(MessageLoop* loop, UINT_PTR id, TIMERPROC procedure)
      : loop_(loop), id_(id), procedure_(procedure) {}

  void OnRunning() override {
    if (queued_)
      return;
    WindowMessage m;
    m.message = WM_TIMER;
    m.wParam = id_;
    m.lParam = reinterpret_cast<intptr_t>(procedure_);
    queued_ = loop_->PostWindowMessageFirst(m);
  }

  void Taken() { queued_ = false; }

 private:
  MessageLoop* loop_;
  UINT_PTR id_;
  TIMERPROC procedure_;
  bool queued_ = false;
};

// One thread's queue. The table and posting threads hold it shared; everything but the
// loop is touched by the owning thread only.
struct ThreadQueue {
  explicit ThreadQueue(DWORD id) : loop("thread " + std::to_string(id)), threadId(id) {}

  MessageLoop loop;
  const DWORD threadId;
  bool quit = false;
  int quitCode = 0;
  struct TimerEntry {
    ThreadTimer* runnable;  // owned by the loop
    TIMERPROC procedure;
  };
  std::map<UINT_PTR, TimerEntry> timers;
  UINT_PTR nextTimerId = 1;
};

struct QueueTable {
  std::mutex lock;
  std::unordered_map<DWORD, std::shared_ptr<ThreadQueue>> queues;
};

QueueTable& Table() {
  static QueueTable* table = new QueueTable;  // outlives the threads that end at exit
  return *table;
}

std::shared_ptr<ThreadQueue> FindQueue(DWORD threadId) {
  QueueTable& table = Table();
  std::lock_guard<std::mutex> guard(table.lock);
  auto at = table.queues.find(threadId);
  return at == table.queues.end() ? nullptr : at->second;
}

UINT CloseQueue(std::shared_ptr<ThreadQueue> queue, KelQueuedMessageDrop drop, void* context);

// The calling thread's queue; it closes when the thread ends.
struct ThreadState {
  std::shared_ptr<ThreadQueue> queue;
  bool closed = false;
  ~ThreadState() {
    if (queue)
      CloseQueue(std::move(queue), nullptr, nullptr);
  }
};

ThreadState& Own() {
  static thread_local ThreadState state;
  return state;
}

// The calling thread's queue, made when `make` and the thread has none; null with the
// last error set when it has none and may have none.
ThreadQueue* OwnQueue(bool make) {
  ThreadState& state = Own();
  if (state.queue)
    return state.queue.get();
  if (state.closed) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return nullptr;
  }
  if (!make)
    return nullptr;
  auto queue = std::make_shared<ThreadQueue>(GetCurrentThreadId());
  if (!queue->loop.Adopt()) {
    SetLastError(ERROR_ACCESS_DENIED);  // a host loop's thread: its loop serves it
    return nullptr;
  }
  {
    QueueTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    table.queues[queue->threadId] = queue;
  }
  state.queue = std::move(queue);
  return state.queue.get();
}

UINT CloseQueue(std::shared_ptr<ThreadQueue> queue, KelQueuedMessageDrop drop, void* context) {
  {
    QueueTable& table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto at = table.queues.find(queue->threadId);
    if (at != table.queues.end() && at->second == queue)
      table.queues.erase(at);
  }
  queue->timers.clear();  // Leave deletes their runnables
  // From here on posting fails; what got in before comes back.
  const std::vector<WindowMessage> left = queue->loop.Leave();
  if (drop) {
    const DWORD now = HostClock().TickCount();
    for (const WindowMessage& m : left) {
      MSG message{static_cast<HWND>(m.window), m.message, m.wParam, m.lParam, now, POINT{0, 0}};
      drop(&message, context);
    }
  }
  return static_cast<UINT>(left.size());
}

// Called on every thread CreateThread started, once its start routine returned.
void CloseOwnQueueAtEnd() {
  ThreadState& state = Own();
  if (state.queue)
    CloseQueue(std::move(state.queue), nullptr, nullptr);
}

const bool g_threadEndHookSet = [] {
  kel::win32::SetThreadEndHook(&CloseOwnQueueAtEnd);
  return true;
}();

bool IsThreadFilterWindow(HWND window) {
  return window == nullptr || window == reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
}

// Takes (or, without `remove`, looks at) the next qualifying message: 1 for a message,
// 0 for none (only without `wait`), -1 on error with the last error set.
int TakeMessage(MSG* message, HWND window, UINT filterMin, UINT filterMax, bool wait, bool remove) {
  if (!message) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!IsThreadFilterWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  ThreadQueue* queue = OwnQueue(true);
  if (!queue)
    return -1;
  MessageLoop::PumpRequest request;
  request.wait = false;
  request.remove = remove;
  if (filterMin != 0 || filterMax != 0) {
    request.accept = [filterMin, filterMax](const WindowMessage& m) {
      return m.message == WM_QUIT || (m.message >= filterMin && m.message <= filterMax);
    };
  }
  WindowMessage taken;
  MessageLoop::PumpResult result = queue->loop.Pump(request, &taken);
  if (result == MessageLoop::PumpResult::kEmpty && queue->quit) {
    // Nothing posted is left ahead of the quit; only this thread sets it.
    *message =
        MSG{nullptr,    WM_QUIT, static_cast<WPARAM>(queue->quitCode), 0, HostClock().TickCount(),
            POINT{0, 0}};
    if (remove)
      queue->quit = false;
    return 1;
  }
  if (result == MessageLoop::PumpResult::kEmpty && wait) {
    request.wait = true;
    result = queue->loop.Pump(request, &taken);
  }
  if (result == MessageLoop::PumpResult::kEmpty)
    return 0;
  if (result != MessageLoop::PumpResult::kMessage) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return -1;
  }
  *message = MSG{static_cast<HWND>(taken.window), taken.message, taken.wParam, taken.lParam,
                 HostClock().TickCount(),         POINT{0, 0}};
  if (remove && taken.message == WM_TIMER && !taken.window) {
    auto at = queue->timers.find(taken.wParam);
    if (at != queue->timers.end())
      at->second.runnable->Taken();
  }
  return 1;
}

}  // namespace

UINT_PTR SetThreadTimer(UINT_PTR id, UINT elapseMs, TIMERPROC procedure) {
  ThreadQueue* queue = OwnQueue(true);
  if (!queue)
    return 0;
  UINT_PTR timerId = 0;
  auto at = id != 0 ? queue->timers.find(id) : queue->timers.end();
  if (at != queue->timers.end()) {
    queue->loop.KillTimer(at->second.runnable);
    queue->timers.erase(at);
    timerId = id;
  } else {
    do {
      timerId = queue->nextTimerId++;
    } while (timerId == 0 || queue->timers.count(timerId));
  }
  auto* timer = new ThreadTimer(&queue->loop, timerId, procedure);
  if (!queue->loop.SetTimer(timer, std::max<UINT>(elapseMs, 10))) {  // deletes it when refused
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  queue->timers[timerId] = ThreadQueue::TimerEntry{timer, procedure};
  return timerId;
}

BOOL KillThreadTimer(UINT_PTR id) {
  ThreadQueue* queue = OwnQueue(true);
  if (!queue)
    return FALSE;
  auto at = queue->timers.find(id);
  if (at == queue->timers.end()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  queue->loop.KillTimer(at->second.runnable);
  queue->timers.erase(at);
  return TRUE;
}

}  // namespace kelhost::winuser

using namespace kelhost::winuser;

BOOL PeekMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
  return TakeMessage(message, window, filterMin, filterMax, false,
                     (removeFlags & PM_REMOVE) != 0) == 1
             ? TRUE
             : FALSE;
}

BOOL GetMessageW(MSG* message, HWND window, UINT filterMin, UINT filterMax) {
  const int taken = TakeMessage(message, window, filterMin, filterMax, true, true);
  if (taken != 1)
    return -1;
  return message->message == WM_QUIT ? 0 : 1;
}

BOOL PostThreadMessageW(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  std::shared_ptr<ThreadQueue> queue = threadId != 0 ? FindQueue(threadId) : nullptr;
  kelhost::WindowMessage m;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  if (!queue || !queue->loop.PostWindowMessage(m)) {
    SetLastError(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  return TRUE;
}

namespace {
std::atomic<kelhost::UiQuitHook> g_uiQuitHook{nullptr};
}  // namespace

void kelhost::SetUiQuitHook(UiQuitHook hook) {
  g_uiQuitHook.store(hook);
}

void PostQuitMessage(int exitCode) {
  // The UI thread's loop is the host's: its quit goes to whoever waits for the toolkit's
  // message loop (the window program's main thread).
  if (OnUiThread()) {
    if (kelhost::UiQuitHook hook = g_uiQuitHook.load())
      hook(exitCode);
    return;
  }
  if (ThreadQueue* queue = OwnQueue(true)) {
    queue->quit = true;
    queue->quitCode = exitCode;
  }
}

LRESULT DispatchMessageW(const MSG* message) {
  if (!message) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (message->hwnd) {
    if (!RequireUiThread())
      return 0;
    if (!IsWindow(message->hwnd)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (FilterInput(message->hwnd, message->message, message->wParam, message->lParam))
      return 0;
    return CallProcedure(message->hwnd, message->message, message->wParam, message->lParam);
  }
  if (message->message != WM_TIMER || message->lParam == 0)
    return 0;
  // Only a live timer's own procedure is called: a WM_TIMER posted with any other lParam,
  // or one of a timer killed meanwhile, reaches nothing.
  ThreadQueue* queue = OwnQueue(false);
  if (!queue)
    return 0;
  auto at = queue->timers.find(message->wParam);
  if (at == queue->timers.end() ||
      reinterpret_cast<LPARAM>(at->second.procedure) != message->lParam)
    return 0;
  at->second.procedure(nullptr, WM_TIMER, message->wParam, kelhost::HostClock().TickCount());
  return 0;
}

BOOL TranslateMessage(const MSG* /*message*/) {
  return FALSE;
}

UINT KelCloseThreadQueue(KelQueuedMessageDrop drop, void* context) {
  ThreadState& state = Own();
  state.closed = true;
  if (!state.queue)
    return 0;
  return CloseQueue(std::move(state.queue), drop, context);
}
