// The host's public-account chat and history views (PubChatViews.h).
#include "platform/hostui/PubChatViews.h"

#include <cstring>
#include <deque>
#include <mutex>
#include <utility>

#include "platform/hostui/control/PubChatViewControl.h"
#include "win32/WinError.h"
#include "win32/WinUser.h"

namespace kelhost {
namespace hostui {
namespace {

constexpr const wchar_t* kChatViewWindowClass = L"OmbrelPubChatView";
constexpr size_t kMaxRecords = 1024;

// What the readers see; guarded by g_lock.
std::mutex g_lock;
std::deque<PubChatViewCommandRecord> g_commands;
// One entry per live chat view, in order of creation; the window is null until command
// kPubChatCmdWindow makes one.
std::vector<std::pair<std::string, HWND>> g_views;
std::vector<PubMsgViewRecord> g_history;
int g_historyLists = 0;

LRESULT ChatViewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// At 1024 records the oldest is dropped before the new one goes in, so unread records cannot grow
// without limit.
void AddRecord(PubChatViewCommandRecord record) {
  std::lock_guard<std::mutex> guard(g_lock);
  if (g_commands.size() == kMaxRecords)
    g_commands.pop_front();
  g_commands.push_back(std::move(record));
}

void SetViewWindow(const std::string& accountId, HWND window) {
  std::lock_guard<std::mutex> guard(g_lock);
  for (auto& view : g_views) {
    if (view.first == accountId)
      view.second = window;
  }
}

void ClearAll() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_commands.clear();
  g_views.clear();
  g_history.clear();
  g_historyLists = 0;
}

std::string KeyName(const KelComponentKey& key) {
  return std::string(key.name, strnlen(key.name, sizeof(key.name)));
}

}  // namespace

PubChatView::PubChatView(HWND mainWindow, std::string accountId)
    : mainWindow_(mainWindow), accountId_(std::move(accountId)) {
  std::lock_guard<std::mutex> guard(g_lock);
  // Uses the member, since the parameter was moved from in the initializer list and no longer
  // holds the id.
  g_views.emplace_back(accountId_, nullptr);
}

PubChatView::~PubChatView() {
  // The window is a child of the main window and may already have gone with it, hence IsWindow. It
  // is destroyed before g_lock is taken, because DestroyWindow calls the window procedure
  // synchronously.
  if (window_ && IsWindow(window_))
    DestroyWindow(window_);
  std::lock_guard<std::mutex> guard(g_lock);
  for (auto it = g_views.begin(); it != g_views.end(); ++it) {
    if (it->first == accountId_) {
      g_views.erase(it);
      break;
    }
  }
}

HWND PubChatView::GetWindow() {
  return window_ && IsWindow(window_) ? window_ : nullptr;
}

// Copies what the payload in args[0] holds, so the record does not depend on the sender's memory
// afterwards. Answers 0 for everything but the window command.
intptr_t PubChatView::Execute(const RouterCommand* command) {
  if (!command)
    return 0;
  PubChatViewCommandRecord record;
  record.accountId = accountId_;
  record.command = command->command;
  const void* payload = reinterpret_cast<const void*>(command->args[0]);
  record.payload = payload != nullptr;
  switch (command->command) {
    case kPubChatCmdMenus:
    case kPubChatCmdClosed:
      if (payload) {
        const auto* menu = static_cast<const PubMenuViewRecord*>(payload);
        // The id may fill its whole array without a terminator, so the length is bounded by the
        // array's size.
        record.menuAccountId.assign(menu->accountId,
                                    strnlen(menu->accountId, sizeof(menu->accountId)));
        record.menus = menu->menus;
      }
      break;
    case kPubChatCmdNewMessage:
      if (payload)
        record.message = *static_cast<const PubMsgViewRecord*>(payload);
      break;
    case kPubChatCmdOnlineState:
      if (payload)
        record.text = static_cast<const char*>(payload);
      break;
    case kPubChatCmdWindow:
      // The window is made on first request and kept for later ones; if it was destroyed in the
      // meantime, a new one is made.
      if (!GetWindow()) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = &ChatViewWindowProc;
        windowClass.lpszClassName = kChatViewWindowClass;
        // All chat views share this class, so from the second view on "already exists" is the
        // normal result.
        if (RegisterClassExW(&windowClass) || GetLastError() == ERROR_CLASS_ALREADY_EXISTS) {
          window_ = CreateWindowExW(0, kChatViewWindowClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0,
                                    600, 480, mainWindow_, nullptr, nullptr, nullptr);
          SetViewWindow(accountId_, GetWindow());
        }
      }
      // The cast to IPubChatViewWindow comes first: the class has two bases, and the receiver
      // needs the address of that base, not the object's start. The answer is given even if no
      // window could be made; GetWindow then returns null.
      record.answer = reinterpret_cast<intptr_t>(static_cast<IPubChatViewWindow*>(this));
      break;
    default:
      break;
  }
  // Read out before the record is moved into the log.
  const intptr_t answer = record.answer;
  AddRecord(std::move(record));
  return answer;
}

void PubHistoryView::Take(std::vector<PubMsgViewRecord>* list) {
  if (!list)
    return;
  // Frees the previous list and owns the new one, which must therefore have been made with new.
  records_.reset(list);
  std::lock_guard<std::mutex> guard(g_lock);
  // Readers on other threads get this copy under the lock, while records_ stays with the UI
  // thread.
  g_history = *records_;
  ++g_historyLists;
}

PubChatViews::PubChatViews() {
  ClearAll();
}

// The views go first, since their destructors still take themselves out of g_views; ClearAll then
// wipes what is left, including the command log. Left to the implicit member destruction, they
// would go after ClearAll.
PubChatViews::~PubChatViews() {
  chats_.clear();
  history_.reset();
  ClearAll();
}

// An existing view is returned whatever `create` says, and it keeps the main window it was made
// with. The pointer is borrowed and stays valid until ReleaseChat or the end of the table.
PubChatView* PubChatViews::Chat(const KelComponentKey* key, bool create, HWND mainWindow) {
  if (!key)
    return nullptr;
  const std::string name = KeyName(*key);
  for (const auto& chat : chats_) {
    if (chat->AccountId() == name)
      return chat.get();
  }
  if (!create)
    return nullptr;
  chats_.push_back(std::make_unique<PubChatView>(mainWindow, name));
  return chats_.back().get();
}

bool PubChatViews::ReleaseChat(IBizUiRouter* view) {
  for (auto it = chats_.begin(); it != chats_.end(); ++it) {
    // Only the address is compared and `view` is never dereferenced, so a pointer that is not in
    // the table simply gives false.
    if (it->get() == view) {
      chats_.erase(it);
      return true;
    }
  }
  return false;
}

PubHistoryView* PubChatViews::History(const KelComponentKey* key, bool create) {
  if (!history_ && create)
    history_ = std::make_unique<PubHistoryView>();
  // word2 carries the list's address, and ownership passes here. With no view and `create` unset
  // nothing is taken, so the list stays the caller's; a word2 of 0 leaves the current list in
  // place.
  if (history_ && key)
    history_->Take(reinterpret_cast<std::vector<PubMsgViewRecord>*>(key->word2));
  return history_.get();
}

}  // namespace hostui

std::vector<PubChatViewCommandRecord> TakePubChatViewCommands() {
  std::lock_guard<std::mutex> guard(hostui::g_lock);
  std::vector<PubChatViewCommandRecord> out(hostui::g_commands.begin(), hostui::g_commands.end());
  hostui::g_commands.clear();
  return out;
}

std::vector<std::string> PubChatViewKeys() {
  std::lock_guard<std::mutex> guard(hostui::g_lock);
  std::vector<std::string> out;
  for (const auto& view : hostui::g_views)
    out.push_back(view.first);
  return out;
}

// Null means either that no view has this account id or that its window has not been made.
HWND PubChatViewWindow(const std::string& accountId) {
  std::lock_guard<std::mutex> guard(hostui::g_lock);
  for (const auto& view : hostui::g_views) {
    if (view.first == accountId)
      return view.second;
  }
  return nullptr;
}

std::vector<PubMsgViewRecord> PubHistoryViewRecords() {
  std::lock_guard<std::mutex> guard(hostui::g_lock);
  return hostui::g_history;
}

// Counts lists taken since the table was made, empty ones included: a list of 3 records followed
// by an empty one gives 2, with PubHistoryViewRecords then empty.
int PubHistoryViewListCount() {
  std::lock_guard<std::mutex> guard(hostui::g_lock);
  return hostui::g_historyLists;
}

}  // namespace kelhost
