// The paint manager and the toolkit's message loop (duilib/UIlib.h).
#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "duilib/UIlib.h"
#include "platform/host/control/HostControl.h"
#include "platform/winuser/control/WinUserControl.h"

namespace DuiLib {
namespace {

// Joins the toolkit's control tree to the host that runs the UI thread. Process-wide state behind
// one lock holds the instance handle, the quit request and whether the host was started from here.
// Work for the UI thread goes through RunOnUiThread, which starts the host on demand, while
// MessageLoop blocks its caller until the host reports a quit through the hook. Each manager owns
// its root control and borrows its notifiers and message filters, which it calls in the order they
// were added.
struct LoopState {
  std::mutex lock;
  bool startedHost = false;
  std::condition_variable quit;
  bool quitAsked = false;
  int exitCode = 0;
  HINSTANCE instance = nullptr;
};

LoopState& Loop() {
  static LoopState* state = new LoopState;  // lives for the process; threads may outlive main
  return *state;
}

// The request is stored as well as signalled, so a quit that comes before MessageLoop starts
// waiting is not lost.
void OnUiQuit(int exitCode) {
  LoopState& state = Loop();
  std::lock_guard<std::mutex> guard(state.lock);
  state.quitAsked = true;
  state.exitCode = exitCode;
  state.quit.notify_all();
}

// Depth first, parent before children: with duplicate names the first one in layout order is
// found.
CControlUI* FindIn(CControlUI* control, const std::wstring& name) {
  if (!control)
    return nullptr;
  if (control->GetName() == name)
    return control;
  auto* container = dynamic_cast<CContainerUI*>(control);
  if (!container)
    return nullptr;
  for (int i = 0; i < container->GetCount(); ++i)
    if (CControlUI* found = FindIn(container->GetItemAt(i), name))
      return found;
  return nullptr;
}

}  // namespace

CPaintManagerUI::CPaintManagerUI() = default;

CPaintManagerUI::~CPaintManagerUI() {
  // Deleting the root takes the whole tree with it, since containers delete their children.
  delete root_;
}

void CPaintManagerUI::SetInstance(HINSTANCE instance) {
  {
    LoopState& state = Loop();
    std::lock_guard<std::mutex> guard(state.lock);
    state.instance = instance;
  }
  kelhost::SetUiQuitHook(&OnUiQuit);
}

bool CPaintManagerUI::RunOnUiThread(const std::function<void()>& fn) {
  kelhost::SetUiQuitHook(&OnUiQuit);
  if (!kelhost::IsHostRunning()) {
    LoopState& state = Loop();
    std::lock_guard<std::mutex> guard(state.lock);
    std::string error;
    // Checked again under the lock: two threads can both pass the first check, and only one of
    // them may start the host.
    if (!kelhost::IsHostRunning()) {
      if (!kelhost::StartHost(kelhost::HostOptions(), &error)) {
        std::fprintf(stderr, "DuiLib: the UI thread did not start: %s\n", error.c_str());
        return false;
      }
      // Remembered so that Term stops only a host that was started here.
      state.startedHost = true;
    }
  }
  // The lock is already released at this point. The queued function may need it:
  // CWindowWnd::Create calls GetInstance, which takes the same non-recursive mutex.
  kelhost::RunOnQueue(1, fn);
  return true;
}

void CPaintManagerUI::Term() {
  bool started = false;
  {
    LoopState& state = Loop();
    std::lock_guard<std::mutex> guard(state.lock);
    started = state.startedHost;
    // Cleared while the lock is held, so a second Term, or one on another thread, does not stop
    // the host twice.
    state.startedHost = false;
  }
  // Done outside the lock, so code that still runs while the host stops can take it.
  if (started)
    kelhost::StopHost();
}

HINSTANCE CPaintManagerUI::GetInstance() {
  LoopState& state = Loop();
  std::lock_guard<std::mutex> guard(state.lock);
  return state.instance;
}

int CPaintManagerUI::MessageLoop() {
  LoopState& state = Loop();
  std::unique_lock<std::mutex> guard(state.lock);
  // The predicate covers both spurious wake-ups and a quit that was asked for earlier.
  state.quit.wait(guard, [&state] { return state.quitAsked; });
  // Uses up the request, so a later MessageLoop waits for a new quit.
  state.quitAsked = false;
  return state.exitCode;
}

void CPaintManagerUI::Init(HWND window) {
  window_ = window;
}

// Takes ownership of root and deletes the previous tree. Attaching the same root again only renews
// its manager pointers; null is refused and leaves the old tree in place.
bool CPaintManagerUI::AttachDialog(CControlUI* root) {
  if (!root)
    return false;
  if (root_ != root)
    delete root_;
  root_ = root;
  root_->SetManager(this, nullptr);
  return true;
}

CControlUI* CPaintManagerUI::FindControl(const wchar_t* name) const {
  if (!name)
    return nullptr;
  return FindIn(root_, name);
}

// A notifier is listed at most once, so one RemoveNotifier is enough to take it off.
bool CPaintManagerUI::AddNotifier(INotifyUI* notifier) {
  if (!notifier || std::find(notifiers_.begin(), notifiers_.end(), notifier) != notifiers_.end())
    return false;
  notifiers_.push_back(notifier);
  return true;
}

bool CPaintManagerUI::RemoveNotifier(INotifyUI* notifier) {
  auto found = std::find(notifiers_.begin(), notifiers_.end(), notifier);
  if (found == notifiers_.end())
    return false;
  notifiers_.erase(found);
  return true;
}

void CPaintManagerUI::SendNotify(CControlUI* control,
                                 const wchar_t* type,
                                 WPARAM wParam,
                                 LPARAM lParam) {
  TNotifyUI msg;
  msg.sType = type ? type : L"";
  msg.pSender = control;
  msg.wParam = wParam;
  msg.lParam = lParam;
  // Works on a copy because Notify may add or remove notifiers, which would invalidate the
  // iterators. One msg object is shared, so a change made by one notifier is seen by the next.
  std::vector<INotifyUI*> now = notifiers_;
  for (INotifyUI* notifier : now)
    notifier->Notify(msg);
}

bool CPaintManagerUI::AddPreMessageFilter(IMessageFilterUI* filter) {
  if (!filter || std::find(filters_.begin(), filters_.end(), filter) != filters_.end())
    return false;
  filters_.push_back(filter);
  return true;
}

bool CPaintManagerUI::RemovePreMessageFilter(IMessageFilterUI* filter) {
  auto found = std::find(filters_.begin(), filters_.end(), filter);
  if (found == filters_.end())
    return false;
  filters_.erase(found);
  return true;
}

// The first filter that sets handled wins and the later ones are not asked. If none does, result
// is left untouched.
bool CPaintManagerUI::PreMessageHandler(UINT message,
                                        WPARAM wParam,
                                        LPARAM lParam,
                                        LRESULT& result) {
  std::vector<IMessageFilterUI*> now = filters_;
  for (IMessageFilterUI* filter : now) {
    bool handled = false;
    LRESULT answer = filter->MessageHandler(message, wParam, lParam, handled);
    if (handled) {
      result = answer;
      return true;
    }
  }
  return false;
}

}  // namespace DuiLib
