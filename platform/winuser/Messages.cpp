// Posted and sent messages, the input hook, simulated input and window timers, all on
// queue 1's one FIFO and its timers.
#include <algorithm>
#include <condition_variable>

#include "basekit/KelRunnable.h"
#include "platform/host/runtime/Clock.h"
#include "platform/winuser/WinUserInternal.h"

namespace kelhost::winuser {

namespace {

// The input hook: the filters in the order they were added. A call works on the list
// as it was when the message came up; a filter removed meanwhile is skipped.
class InputHook : public IKelInputHook {
 public:
  // Only kind 0 is accepted, and a filter can be listed once. The change goes into a copy of the
  // list because Filter walks the current one without holding the lock.
  bool AddListener(int kind, CPreTranslateMessageImpl* filter) override {
    if (kind != 0 || !filter)
      return false;
    std::lock_guard<std::mutex> guard(lock_);
    if (std::find(filters_->begin(), filters_->end(), filter) != filters_->end())
      return false;
    auto next = std::make_shared<std::vector<CPreTranslateMessageImpl*>>(*filters_);
    next->push_back(filter);
    Publish(std::move(next));
    return true;
  }

  bool RemoveListener(int kind, CPreTranslateMessageImpl* filter) override {
    if (kind != 0 || !filter)
      return false;
    std::lock_guard<std::mutex> guard(lock_);
    auto at = std::find(filters_->begin(), filters_->end(), filter);
    if (at == filters_->end())
      return false;
    auto next = std::make_shared<std::vector<CPreTranslateMessageImpl*>>(*filters_);
    // The position found in the old list is valid in the copy, which has the same order.
    next->erase(next->begin() + (at - filters_->begin()));
    Publish(std::move(next));
    return true;
  }

  bool HasFilters() const { return count_.load(std::memory_order_acquire) != 0; }

  // The first filter that returns nonzero swallows the message, and later filters never see it. No
  // lock is held while a filter runs, so a filter may add or remove listeners from inside its own
  // call; lock_ is not recursive.
  bool Filter(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!HasFilters())
      return false;
    std::shared_ptr<const std::vector<CPreTranslateMessageImpl*>> list;
    uint64_t generation;
    {
      std::lock_guard<std::mutex> guard(lock_);
      list = filters_;
      generation = generation_;
    }
    for (CPreTranslateMessageImpl* filter : *list) {
      // With A and B in the snapshot, if A removes B the generation moves on, the search misses B
      // and B is not called. A filter added meanwhile is not in the snapshot and first sees the
      // next message.
      if (!StillListed(filter, generation))
        continue;
      if (filter->PreTranslateMessage(window, message, wParam, lParam) != 0)
        return true;
    }
    return false;
  }

  void Clear() {
    std::lock_guard<std::mutex> guard(lock_);
    Publish(std::make_shared<std::vector<CPreTranslateMessageImpl*>>());
  }

 private:
  // The caller must hold lock_. The count is read from next before the move empties it.
  void Publish(std::shared_ptr<std::vector<CPreTranslateMessageImpl*>> next) {
    count_.store(next->size(), std::memory_order_release);
    filters_ = std::move(next);
    ++generation_;
  }

  bool StillListed(CPreTranslateMessageImpl* filter, uint64_t generation) {
    std::lock_guard<std::mutex> guard(lock_);
    // An unchanged generation means nothing was published since the snapshot, which saves the
    // search in the usual case.
    if (generation_ == generation)
      return true;
    return std::find(filters_->begin(), filters_->end(), filter) != filters_->end();
  }

  std::mutex lock_;
  std::shared_ptr<const std::vector<CPreTranslateMessageImpl*>> filters_ =
      std::make_shared<std::vector<CPreTranslateMessageImpl*>>();
  uint64_t generation_ = 0;
  // Mirrors the list's size so that HasFilters can answer without the lock on each message.
  std::atomic<size_t> count_{0};
};

InputHook& Hook() {
  // Never deleted, so the hook stays usable while static objects are being destroyed at exit.
  static InputHook* hook = new InputHook;
  return *hook;
}

void DispatchWindowMessage(const kelhost::WindowMessage& m) {
  DispatchQueued(static_cast<HWND>(m.window), m.message, m.wParam, m.lParam);
}

// Queue 1's loop hands window messages to this stand-in.
const bool g_dispatcherSet = [] {
  // Registration happens during static initialization, so no caller has to set the dispatcher up.
  kelhost::SetWindowMessageDispatcher(&DispatchWindowMessage);
  return true;
}();

bool PostWindowMessageToUi(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  kelhost::MessageLoop* loop = UiLoop();
  kelhost::WindowMessage m;
  m.window = window;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  return loop && loop->PostWindowMessage(m);
}

bool PostToUi(std::function<void()> run) {
  kelhost::MessageLoop* loop = UiLoop();
  if (!loop)
    return false;
  Task task;
  task.run = std::move(run);
  return loop->Post(std::move(task));
}

// A window timer on queue 1's loop; the loop owns it from SetTimer on.
class WindowTimer : public kel::KelRunnable {
 public:
  WindowTimer(HWND window, UINT_PTR id, TIMERPROC procedure)
      : window_(window), id_(id), procedure_(procedure) {}

  // A timer without a window goes straight to its procedure and skips the filters; SetTimer
  // refuses a null window with a null procedure, so the call has a target. A window's timer passes
  // the filters first, with the procedure's address as lParam.
  void OnRunning() override {
    if (!window_) {
      procedure_(nullptr, WM_TIMER, id_, HostClock().TickCount());
      return;
    }
    if (!IsWindow(window_))
      return;
    if (FilterInput(window_, WM_TIMER, id_, reinterpret_cast<LPARAM>(procedure_)))
      return;
    if (procedure_)
      procedure_(window_, WM_TIMER, id_, HostClock().TickCount());
    else
      CallProcedure(window_, WM_TIMER, id_, 0);
  }

 private:
  HWND window_;
  UINT_PTR id_;
  TIMERPROC procedure_;
};

}  // namespace

bool FilterInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return Hook().Filter(window, message, wParam, lParam);
}

void ClearInputHook() {
  Hook().Clear();
}

// With filters present the window is checked first, so that no filter is handed a message for a
// window that has since been destroyed.
void DispatchQueued(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // Without filters the procedure's lookup is the one check that the window lives.
  if (Hook().HasFilters() && (!IsWindow(window) || FilterInput(window, message, wParam, lParam)))
    return;
  CallProcedure(window, message, wParam, lParam);
}

void KillWindowTimers(HWND window) {
  kelhost::MessageLoop* loop = UiLoop();
  std::vector<kel::KelRunnable*> doomed;
  {
    std::lock_guard<std::mutex> guard(S().lock);
    auto& timers = S().timers;
    const uintptr_t key = reinterpret_cast<uintptr_t>(window);
    // Starts at the window's lowest possible id and stops at the first other window, which relies
    // on TimerKey sorting by window first.
    for (auto it = timers.lower_bound(TimerKey{key, 0});
         it != timers.end() && it->first.window == key;) {
      doomed.push_back(it->second);
      it = timers.erase(it);
    }
  }
  // The loop is called only after the state lock is released; the entries are already out of the
  // table, so KillTimer can't find them a second time.
  if (loop)
    for (kel::KelRunnable* timer : doomed)
      loop->KillTimer(timer);
}

// Takes no lock itself: the caller must hold S().lock. Only the table is emptied; the loop is not
// told to kill anything.
void ForgetTimersLocked() {
  S().timers.clear();
}

}  // namespace kelhost::winuser

using namespace kelhost::winuser;

// The window is checked when posting, but it may be destroyed before the message comes up, so
// DispatchQueued depends on its own check as well.
BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!PostWindowMessageToUi(window, message, wParam, lParam)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  return TRUE;
}

// On the UI thread the procedure is called at once, ahead of messages already queued and without
// asking the input hook. Other threads post a task and block until it has run or been dropped;
// there is no timeout.
LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(window)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (OnUiThread())
    return CallProcedure(window, message, wParam, lParam);
  kelhost::MessageLoop* loop = UiLoop();
  if (!loop) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  // The waiting caller and the loop share the answer; each holds it.
  struct Answer {
    std::mutex lock;
    std::condition_variable ready;
    bool done = false;
    bool dropped = false;
    LRESULT result = 0;
  };
  auto answer = std::make_shared<Answer>();
  auto finish = [answer](LRESULT result, bool dropped) {
    // The caller can wake and return while this function is still releasing the lock, which is why
    // the answer can't live on the caller's stack.
    std::lock_guard<std::mutex> guard(answer->lock);
    answer->result = result;
    answer->dropped = dropped;
    answer->done = true;
    answer->ready.notify_all();
  };
  kelhost::Task task;
  task.run = [=] { finish(CallProcedure(window, message, wParam, lParam), false); };
  // Releases the waiting caller if the task is discarded instead of run; the caller then gets 0
  // and ERROR_ACCESS_DENIED.
  task.drop = [=] { finish(0, true); };
  if (!loop->Post(std::move(task))) {
    SetLastError(ERROR_ACCESS_DENIED);
    return 0;
  }
  std::unique_lock<std::mutex> guard(answer->lock);
  // The condition covers an answer that arrives before the wait starts, as well as spurious
  // wakeups.
  answer->ready.wait(guard, [&] { return answer->done; });
  if (answer->dropped)
    SetLastError(ERROR_ACCESS_DENIED);
  return answer->result;
}

// Setting a timer under a window and id already in use replaces the earlier one. Off the UI thread
// only windowless timers are possible, and they go to SetThreadTimer.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapseMs, TIMERPROC procedure) {
  if (!window && !OnUiThread())
    return SetThreadTimer(id, elapseMs, procedure);
  if (!RequireUiThread())
    return 0;
  if (!window && !procedure) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  kelhost::MessageLoop* loop = UiLoop();
  kel::KelRunnable* previous = nullptr;
  UINT_PTR timerId = id;
  {
    std::lock_guard<std::mutex> guard(S().lock);
    State& s = S();
    if (window) {
      if (!FindLocked(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
      }
      // Zero is kept for failure in the return value, so a window's id 0 becomes 1 and shares its
      // slot with an explicit id 1.
      if (timerId == 0)
        timerId = 1;
    } else {
      // The id passed in is ignored for windowless timers. Zero is skipped when the counter wraps,
      // and so are ids still in the table.
      do {
        timerId = s.nextTimerId++;
        if (timerId == 0)
          timerId = s.nextTimerId++;
      } while (s.timers.count(TimerKey{0, timerId}));
    }
    auto at = s.timers.find(TimerKey{reinterpret_cast<uintptr_t>(window), timerId});
    if (at != s.timers.end()) {
      previous = at->second;
      s.timers.erase(at);
    }
  }
  if (previous)
    loop->KillTimer(previous);
  auto* timer = new WindowTimer(window, timerId, procedure);
  // Intervals below 10 ms are raised to 10: 1 becomes 10, while 250 stays 250.
  if (!loop->SetTimer(timer, std::max<UINT>(elapseMs, 10))) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
  // Entered only once the loop has accepted the timer, so the table never names one that the loop
  // refused.
  std::lock_guard<std::mutex> guard(S().lock);
  S().timers[TimerKey{reinterpret_cast<uintptr_t>(window), timerId}] = timer;
  return timerId;
}

// The id must be the one SetTimer returned: a window timer set with id 0 is stored, and killed,
// under 1.
BOOL KillTimer(HWND window, UINT_PTR id) {
  if (!window && !OnUiThread())
    return KillThreadTimer(id);
  if (!RequireUiThread())
    return FALSE;
  kel::KelRunnable* timer = nullptr;
  {
    std::lock_guard<std::mutex> guard(S().lock);
    auto& timers = S().timers;
    auto at = timers.find(TimerKey{reinterpret_cast<uintptr_t>(window), id});
    if (at == timers.end()) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    timer = at->second;
    timers.erase(at);
  }
  UiLoop()->KillTimer(timer);
  return TRUE;
}

namespace kelhost {

IKelInputHook* WindowsInputHook() {
  return &Hook();
}

// True means only that the task was queued. The cursor move and the window lookup happen when it
// runs, so the click goes to whatever window is under the point by then.
bool PostMouseButton(POINT screenPoint, UINT message) {
  return PostToUi([=] {
    SetCursorPosition(screenPoint);
    HWND window = WindowFromPoint(screenPoint);
    if (!window)
      return;
    POINT client = screenPoint;
    ScreenToClient(window, &client);
    WPARAM flags = 0;
    if (message >= WM_LBUTTONDOWN && message <= WM_LBUTTONDBLCLK)
      flags = MK_LBUTTON;
    else if (message >= WM_RBUTTONDOWN && message <= WM_RBUTTONDBLCLK)
      flags = MK_RBUTTON;
    else if (message >= WM_MBUTTONDOWN && message <= WM_MBUTTONDOWN + 2)
      flags = MK_MBUTTON;
    // The client position is packed with x in the low 16 bits and y in the high 16, so (10, 20)
    // gives 0x0014000A.
    DispatchQueued(window, message, flags, MAKELPARAM(client.x, client.y));
  });
}

// Focus is looked up when the task runs, and the key is lost if no window has it. The lParam of 1
// is a repeat count of one.
bool PostKeyDown(UINT virtualKey) {
  return PostToUi([=] {
    HWND focus = GetFocus();
    if (focus)
      DispatchQueued(focus, WM_KEYDOWN, virtualKey, 1);
  });
}

bool PostFocusChange(HWND window) {
  return PostToUi([=] {
    HWND old = GetFocus();
    if (!old || old == window)
      return;
    // Filters are asked before focus moves, with the window about to receive it as wParam; a
    // filter that swallows the message keeps focus where it is.
    if (FilterInput(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(window), 0))
      return;
    SetFocus(window);
  });
}

// The handle is not checked here, so true says nothing about the window; that is settled at
// dispatch.
bool PostInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return PostWindowMessageToUi(window, message, wParam, lParam);
}

}  // namespace kelhost
