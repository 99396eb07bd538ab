// The host's mass-message view (BulksendView.h).
#include "platform/hostui/BulksendView.h"

#include <cstring>
#include <deque>
#include <mutex>

#include "win32/WinError.h"
#include "win32/WinUser.h"

namespace kelhost {
namespace hostui {
namespace {

constexpr const wchar_t* kViewWindowClass = L"OmbrelBulksendView";
constexpr size_t kMaxRecords = 1024;

// What the readers see; guarded by g_lock.
std::mutex g_lock;
std::deque<BulksendViewRecord> g_records;
bool g_exists = false;
HWND g_window = nullptr;

void Add(BulksendViewRecord record) {
  std::lock_guard<std::mutex> guard(g_lock);
  // At 1024 records the oldest is dropped before the new one goes in, so the 1025th pushes out the
  // first and memory stays bounded when nobody takes the records.
  if (g_records.size() == kMaxRecords)
    g_records.pop_front();
  g_records.push_back(std::move(record));
}

void SetWindow(HWND window) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_window = window;
}

// A fixed char field up to its first zero, never past its size.
template <size_t N>
std::string Field(const char (&field)[N]) {
  return std::string(field, strnlen(field, N));
}

template <class T>
std::string Bytes(const T* record) {
  // Copies the object's memory as it lies. The records read below through string objects or
  // pointers are converted field by field instead, since their bytes would hold addresses that die
  // with the payload.
  return std::string(reinterpret_cast<const char*>(record), sizeof(T));
}

LRESULT ViewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

// Copies what the command carries into the record and frees what the view takes over.
void CopyAndTakeOver(int command, void* payload, BulksendViewRecord& r) {
  // The command alone decides the payload's type and its owner. Cases that delete take the payload
  // over and must copy everything first; those reading through a const pointer leave it to the
  // sender. A wrong pairing would free twice or leak.
  switch (command) {
    case kBulksendListSaved: {
      auto* p = static_cast<RCSCreateBulksendArgs*>(payload);
      r.bytes = Bytes(p);
      r.id = Field(p->massId);
      r.value = p->context;
      delete p;
      break;
    }
    case kBulksendSendResult:
    case kBulksendScheduleResult: {
      const auto* p = static_cast<const BulksendSendResult*>(payload);
      r.bytes = Bytes(p);
      r.id = Field(p->uuid);
      r.code = p->code;
      r.value = p->flag;
      r.text = Field(p->text);
      break;
    }
    case kBulksendListsLoaded: {
      auto* p = static_cast<RCSBulksendLoadListResultArgs*>(payload);
      r.code = p->context1;
      r.value = p->context2;
      r.text = p->listJson.ToUTF8();
      delete p;
      break;
    }
    case kBulksendMessagesLoaded: {
      auto* p = static_cast<RCSBulksendLoadMSGResultArgs*>(payload);
      r.bytes = Bytes(p);
      r.code = p->first;
      r.value = p->second;
      delete p;
      break;
    }
    case kBulksendReceiversFound: {
      // The payload is one char array holding a header and its entries, so it is released as
      // char[] and not through the record type.
      auto* block = static_cast<char*>(payload);
      auto* p = reinterpret_cast<RCSMassReceiversSearchRstArgs*>(block);
      r.id = Field(p->keyword);
      r.code = p->count;
      // A negative count is read as no entries, while r.code keeps the number as sent. With a
      // count of 2 the bytes run from the header to the end of the second entry; with -1 they stop
      // at kEntriesOffset.
      const int count = p->count < 0 ? 0 : p->count;
      r.bytes.assign(block, RCSMassReceiversSearchRstArgs::kEntriesOffset +
                                sizeof(RCSMassReceiverEntry) * static_cast<size_t>(count));
      for (int i = 0; i < count; ++i) {
        const RCSMassReceiverEntry& e = p->entries[i];
        r.receivers.push_back({Field(e.name), Field(e.userId), Field(e.number), Field(e.extra)});
      }
      delete[] block;
      break;
    }
    case kBulksendListsChanged: {
      auto* p = static_cast<RcsUpdateMassListUiArgs*>(payload);
      r.lists = p->lists;
      delete p;
      break;
    }
    case kBulksendMessageReceived: {
      auto* p = static_cast<KelBulksendInfo*>(payload);
      // The order fixes the index in texts: peerUri is 0, contentType 4, mediaId 6.
      for (const kel::KelString* t : {&p->peerUri, &p->displayText, &p->reserved1, &p->reserved2,
                                      &p->contentType, &p->messageUuid, &p->mediaId})
        r.texts.push_back(t->ToUTF8());
      delete p;
      break;
    }
    case kBulksendObjectStatus: {
      auto* p = static_cast<KelUpdateObjStatusInfo*>(payload);
      for (const kel::KelString& t : p->texts)
        r.texts.push_back(t.ToUTF8());
      r.value = p->word;
      delete p;
      break;
    }
    case kBulksendMembersChanged: {
      auto* p = static_cast<KelMassInfoChangedUiArgs*>(payload);
      r.id = Field(p->massId);
      r.code = p->kind;
      // The name list is a separate allocation that may be null. It is copied before both it and
      // the record are freed; deleting null does nothing.
      if (p->names)
        r.texts = *p->names;
      delete p->names;
      delete p;
      break;
    }
    case kBulksendListDeleted: {
      auto* p = static_cast<KelDeleteMassGroupSuccessArgs*>(payload);
      r.bytes = Bytes(p);
      r.id = Field(p->massId);
      delete p;
      break;
    }
    case kBulksendSmsStates: {
      // Borrowed: the sender frees the record after the call.
      const BulksendSmsStates* p = *static_cast<BulksendSmsStates* const*>(payload);
      // args[0] points to a pointer, which may itself be null. The command is still recorded then,
      // with payload true but no id or states.
      if (!p)
        break;
      r.id = p->messageUuid.ToUTF8();
      for (const auto& state : p->states)
        r.states.emplace_back(state.first.ToUTF8(), state.second.ToUTF8());
      break;
    }
    case kBulksendScheduleSent: {
      // The record pointed at is taken over; the pointer to it is the sender's.
      ScheduleBulksendSendedResultArgs* p =
          *static_cast<ScheduleBulksendSendedResultArgs* const*>(payload);
      if (!p)
        break;
      r.id = p->messageUuid.ToUTF8();
      // Index 0 is the schedule id, 1 the sender, 2 the peer; the receivers go to statuses with
      // their codes.
      r.texts = {p->scheduleId.ToUTF8(), p->senderUri.ToUTF8(), p->peerUri.ToUTF8()};
      if (p->receivers) {
        for (const ScheduleReceiverStatus& s : *p->receivers)
          r.statuses.emplace_back(s.uri.ToUTF8(), s.code);
      }
      delete p->receivers;
      delete p;
      break;
    }
    case kBulksendScheduleDeleted: {
      const auto* p = static_cast<const BulksendScheduleEntry*>(payload);
      r.bytes = Bytes(p);
      r.id = Field(p->uuid);
      r.code = p->code;
      break;
    }
    default:
      // An unknown command leaves its payload unread and unfreed; only the command, its arguments
      // and the payload flag are recorded.
      break;
  }
}

}  // namespace

BulksendViewRouter::~BulksendViewRouter() {
  // The window may be gone already, for instance with its parent, so it is destroyed only while it
  // still lives. The readers' state is cleared afterwards; the records stay until taken or
  // cleared.
  if (HWND window = Window())
    DestroyWindow(window);
  SetCurrentBulksendView(nullptr);
}

intptr_t BulksendViewRouter::Execute(const RouterCommand* command) {
  if (!command)
    return 0;
  BulksendViewRecord record;
  record.command = command->command;
  // The arguments are copied as numbers before the payload is handled. args[0] may thus name freed
  // memory later and serves for comparison only.
  for (int i = 0; i < 4; ++i)
    record.args[i] = command->args[i];
  void* payload = reinterpret_cast<void*>(command->args[0]);
  record.payload = payload != nullptr;
  // The cast picks the IKelBulksendView base. The class has two bases, so the address of the
  // object or of its router base need not be the one a caller may use as the view.
  if (command->command == kBulksendGetView)
    record.answer = reinterpret_cast<intptr_t>(static_cast<IKelBulksendView*>(this));
  else if (payload)
    CopyAndTakeOver(command->command, payload, record);
  // Read before the record is moved into the list.
  const intptr_t answer = record.answer;
  Add(std::move(record));
  return answer;
}

HWND BulksendViewRouter::GetViewWindow(int* reserved) {
  // Makes the window on the first call, and again if the earlier one was destroyed; otherwise the
  // same handle is answered.
  if (!Window()) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &ViewWindowProc;
    windowClass.lpszClassName = kViewWindowClass;
    // The class outlives a view, so a later view finds it registered already; that counts as
    // success.
    if (!RegisterClassExW(&windowClass) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS)
      return nullptr;
    window_ = CreateWindowExW(0, kViewWindowClass, L"", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 600, 480,
                              mainWindow_, nullptr, nullptr, nullptr);
    // Goes through Window(), so a failed creation publishes null and the method answers null.
    SetWindow(Window());
  }
  return Window();
}

HWND BulksendViewRouter::Window() const {
  // The stored handle can outlast its window, so it is checked on each use.
  return window_ && IsWindow(window_) ? window_ : nullptr;
}

bool IsBulksendViewKey(const KelComponentKey* key) {
  // The terminating zero takes part in the comparison, so "bulk:send2" does not match; a null key
  // never does.
  return key && strncmp(key->name, kBulksendViewKey, sizeof(key->name)) == 0;
}

void SetCurrentBulksendView(BulksendViewRouter* view) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_exists = view != nullptr;
  // For a view just constructed this is null; GetViewWindow publishes the handle once it makes the
  // window.
  g_window = view ? view->Window() : nullptr;
}

void ClearBulksendViewRecords() {
  std::lock_guard<std::mutex> guard(g_lock);
  g_records.clear();
}

}  // namespace hostui

std::vector<BulksendViewRecord> TakeBulksendViewRecords() {
  // Copying and clearing under one lock gives each record to one taker, oldest first.
  std::lock_guard<std::mutex> guard(hostui::g_lock);
  std::vector<BulksendViewRecord> out(hostui::g_records.begin(), hostui::g_records.end());
  hostui::g_records.clear();
  return out;
}

bool BulksendViewExists() {
  std::lock_guard<std::mutex> guard(hostui::g_lock);
  return hostui::g_exists;
}

HWND BulksendViewWindow() {
  std::lock_guard<std::mutex> guard(hostui::g_lock);
  // Answers the published handle without touching the view, which belongs to the UI thread.
  return hostui::g_window;
}

}  // namespace kelhost
