#include "callwindow/ipc/Ipc.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "callwindow/ipc/IpcListenerReader.h"
#include "win32/Rpc.h"
#include "win32/WinError.h"
#include "win32/WinFile.h"
#include "win32/WinProcess.h"
#include "win32/WinSync.h"
#include "win32/WinThread.h"
#include "win32/WinUser.h"

namespace kel::ipc {
namespace {

// The sync thread's queue carries one message kind: wParam owns a SIPC_MSG_DATA.
constexpr UINT kQueuedSendMessage = 0x8000 + 0x101;  // WM_APP + 0x101

constexpr uint32_t kDefaultStartTimeoutMs = 30000;
// How long the end of a killed peer's process is awaited before the objects are closed.
constexpr DWORD kPeerGoneWaitMs = 5000;
std::atomic<uint32_t> g_startTimeoutMs{kDefaultStartTimeoutMs};

const wchar_t kLaunchingMarker[] = L"_M";
const wchar_t kStartedMarker[] = L"_O";

// The bytes of a mapped view that may be touched, from its region (whole pages); 0 when
// unknown. Another process of the user can take a section's memory away from under the
// view (its pages are then no longer committed): every use of a view asks first.
size_t MappedLength(const void* view) {
  MEMORY_BASIC_INFORMATION info{};
  if (!view || VirtualQuery(view, &info, sizeof(info)) != sizeof(info) || info.State != MEM_COMMIT)
    return 0;
  const auto* base = static_cast<const char*>(info.BaseAddress);
  const auto* at = static_cast<const char*>(view);
  return at >= base && static_cast<size_t>(at - base) < info.RegionSize
             ? info.RegionSize - static_cast<size_t>(at - base)
             : 0;
}

// Names one of the channel's threads for debuggers: the thread-naming exception, which
// only a debugger takes; without one the raise simply returns.
void SetIpcThreadName(DWORD threadId, const char* name) {
#pragma pack(push, 8)
  struct {
    DWORD dwType;
    const char* szName;
    DWORD dwThreadID;
    DWORD dwFlags;
  } info{0x1000, name, threadId, 0};
#pragma pack(pop)
  RaiseException(MS_VC_EXCEPTION, 0, sizeof(info) / sizeof(ULONG_PTR),
                 reinterpret_cast<const ULONG_PTR*>(&info));
}

// The new channel name: a GUID in lower-case hex, 36 characters without braces.
std::wstring NewChannelName() {
  GUID guid{};
  if (CoCreateGuid(&guid) != 0)
    return std::wstring();
  char text[40];
  std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                static_cast<unsigned>(guid.Data1), guid.Data2, guid.Data3, guid.Data4[0],
                guid.Data4[1], guid.Data4[2], guid.Data4[3], guid.Data4[4], guid.Data4[5],
                guid.Data4[6], guid.Data4[7]);
  return std::wstring(text, text + std::strlen(text));
}

// --- Endpoint registry --------------------------------------------------------------------

struct RegistryEntry {
  CKEL_IPC* endpoint = nullptr;
  int calls = 0;  // calls in progress, guarded by the registry mutex
};

struct Registry {
  std::mutex mutex;
  std::condition_variable callsDone;
  std::map<int, std::shared_ptr<RegistryEntry>> entries;
  int lastId = 0;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry();  // channel threads may outlive static objects
  return *registry;
}

// The ids whose calls run on this thread (nested calls count each time).
thread_local std::vector<int> tl_callsInProgress;

template <class Call>
void CallEndpoint(int id, Call call) {
  Registry& registry = TheRegistry();
  std::shared_ptr<RegistryEntry> entry;
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    auto it = registry.entries.find(id);
    if (it == registry.entries.end())
      return;  // the endpoint was destroyed
    entry = it->second;
    ++entry->calls;
  }
  tl_callsInProgress.push_back(id);
  try {
    call(entry->endpoint);
  } catch (const std::exception&) {
    // an endpoint's failure stays with the endpoint; the channel goes on
  } catch (...) {
  }
  tl_callsInProgress.pop_back();
  {
    std::lock_guard<std::mutex> lock(registry.mutex);
    --entry->calls;
  }
  registry.callsDone.notify_all();
}

void OnInitFinished(int id) {
  CallEndpoint(id, [](CKEL_IPC* endpoint) { endpoint->IPC_InitFinished(); });
}

void OnValue(int id, unsigned int type) {
  CallEndpoint(id, [type](CKEL_IPC* endpoint) {
    std::vector<char> payload;
    endpoint->IPC_Listener(type, payload);
  });
}

void OnData(int id, unsigned int type, const void* data, int size) {
  CallEndpoint(id, [type, data, size](CKEL_IPC* endpoint) {
    const auto* bytes = static_cast<const char*>(data);
    std::vector<char> payload;
    if (bytes && size > 0)
      payload.assign(bytes, bytes + size);
    endpoint->IPC_Listener(type, payload);
  });
}

void OnListenerEnd(int id) {
  CallEndpoint(id, [](CKEL_IPC* endpoint) { endpoint->IPC_Exit(); });
}

void OnProcessExit(int id) {
  CallEndpoint(id, [](CKEL_IPC* endpoint) { endpoint->IPC_ProcessExit(); });
}

// --- Channels of the process ---------------------------------------------------------------

struct ChannelList {
  std::mutex mutex;
  std::vector<std::unique_ptr<CIPC>> channels;
};

ChannelList& TheChannels() {
  static ChannelList* list = new ChannelList();  // kept for the process's lifetime
  return *list;
}

}  // namespace

// --- The channel's state ---------------------------------------------------------------------

struct CIPC::Core : std::enable_shared_from_this<CIPC::Core> {
  enum class StartOutcome { kStarting, kStarted, kFailed };
  enum class QueueState { kPending, kOpen, kClosed };

  // Fixed by the start before any thread runs.
  SIPC_CALLBACKS callbacks{};
  int mode = 0;
  bool launching = false;
  std::wstring exe;
  std::wstring args;
  uint16_t show = 5;
  PROCESS_INFORMATION process{};
  DWORD expectedPeer = 0;        // the peer's process id, 0 when any process may be the peer
  HANDLE peerProcess = nullptr;  // watched during the start (not owned when it is the child)
  bool ownsPeerProcess = false;

  std::atomic<int> lastError{0};
  std::atomic<int> state{0};

  // Own objects and views (made by the start, closed by ReleaseObjects).
  HANDLE stopEvent = nullptr;  // unnamed, manual reset: set once this side stops sending
  HANDLE endEvent = nullptr;   // unnamed, manual reset: set once the channel ends
  HANDLE ownInitSyncL = nullptr;
  HANDLE ownInitSyncP = nullptr;
  HANDLE ownMsg = nullptr;
  HANDLE ownMsgSync = nullptr;
  HANDLE ownSendSync = nullptr;
  HANDLE ownDef = nullptr;
  void* ownDefView = nullptr;
  // The sync thread's (kept for later sends).
  HANDLE ownExt = nullptr;
  void* ownExtView = nullptr;
  HANDLE ownCus = nullptr;
  void* ownCusView = nullptr;
  HANDLE peerMsg = nullptr;
  // The listener's.
  HANDLE peerDef = nullptr;
  const void* peerDefView = nullptr;
  HANDLE peerExt = nullptr;
  const void* peerExtView = nullptr;
  size_t peerExtLength = 0;
  HANDLE peerCus = nullptr;
  const void* peerCusView = nullptr;
  HANDLE peerMsgSync = nullptr;
  HANDLE peerSendSync = nullptr;
  // The wait-exit thread's, opened by the start.
  HANDLE peerExitMutex = nullptr;

  // Name, guarded by objectsMutex (read from any thread).
  std::mutex objectsMutex;
  std::wstring name;
  bool objectsReleased = false;  // objectsMutex

  std::atomic<bool> stopListener{false};
  std::atomic<bool> stopping{false};       // sends are dropped
  std::atomic<bool> ending{false};         // the channel ends: its threads stop
  std::atomic<bool> closing{false};        // Close was called: no more endpoint calls
  std::atomic<bool> peerAbandoned{false};  // the peer ended holding its exit mutex

  // Start outcome, for the threads that wait for it.
  std::mutex startMutex;
  std::condition_variable startDone;
  StartOutcome startOutcome = StartOutcome::kStarting;  // startMutex
  bool startBegun = false;                              // startMutex

  // Send queue: records wait here until the sync thread's queue runs.
  std::mutex queueMutex;
  QueueState queueState = QueueState::kPending;        // queueMutex
  DWORD syncThreadId = 0;                              // queueMutex
  std::deque<std::unique_ptr<SIPC_MSG_DATA>> pending;  // queueMutex

  // Threads.
  std::mutex threadsMutex;
  std::condition_variable threadsDone;
  int runningThreads = 0;             // threadsMutex
  std::vector<HANDLE> threadHandles;  // threadsMutex

  // --- Errors ---
  void SetError(int code) { lastError.store(code); }
  void LogError(int code) {
    SetError(code);
    // The side ("1" launching, "2" started) and the code on one line of standard output.
    std::string line = launching ? "1" : "2";
    line += "-----------error:" + std::to_string(code) + "\n";
    std::cout << line << std::flush;
  }

  std::wstring ObjectName(const wchar_t* suffix, bool own) {
    std::lock_guard<std::mutex> lock(objectsMutex);
    const bool markerM = own ? launching : !launching;
    return name + suffix + (markerM ? kLaunchingMarker : kStartedMarker);
  }

  // True when the peer's object behind `handle` was made by the expected process.
  bool Trusted(HANDLE handle) const {
    return expectedPeer == 0 || KelGetObjectCreatorProcessId(handle) == expectedPeer;
  }

  // Opens one of the peer's events; null with `code` (or 38) set when it cannot be had.
  HANDLE OpenPeerEvent(const wchar_t* suffix, int code) {
    HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, ObjectName(suffix, false).c_str());
    if (!event) {
      SetError(code);
      return nullptr;
    }
    if (!Trusted(event)) {
      CloseHandle(event);
      SetError(kIpcErrorPeerNotTrusted);
      return nullptr;
    }
    return event;
  }

  // Creates one of this side's events exclusively; null when the name was taken.
  HANDLE CreateOwnEvent(const wchar_t* suffix, bool initiallySet) {
    HANDLE event =
        CreateEventW(nullptr, FALSE, initiallySet ? TRUE : FALSE, ObjectName(suffix, true).c_str());
    if (event && GetLastError() == ERROR_ALREADY_EXISTS) {
      CloseHandle(event);
      return nullptr;
    }
    return event;
  }

  // Creates and maps one of this side's sections exclusively; false when it cannot be had
  // with at least `size` bytes.
  bool CreateOwnSection(const wchar_t* suffix, size_t size, HANDLE* section, void** view) {
    const uint64_t bytes = size;
    HANDLE made = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                     static_cast<DWORD>(bytes >> 32), static_cast<DWORD>(bytes),
                                     ObjectName(suffix, true).c_str());
    if (!made)
      return false;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
      CloseHandle(made);
      return false;
    }
    void* mapped = MapViewOfFile(made, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!mapped || MappedLength(mapped) < size) {
      if (mapped)
        UnmapViewOfFile(mapped);
      CloseHandle(made);
      return false;
    }
    *section = made;
    *view = mapped;
    return true;
  }

  // Opens and maps one of the peer's sections whole; false (code or 38 set) on failure.
  bool OpenPeerSection(const wchar_t* suffix,
                       int code,
                       HANDLE* section,
                       const void** view,
                       size_t* length) {
    HANDLE opened = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, ObjectName(suffix, false).c_str());
    if (!opened) {
      SetError(code);
      return false;
    }
    if (!Trusted(opened)) {
      CloseHandle(opened);
      SetError(kIpcErrorPeerNotTrusted);
      return false;
    }
    void* mapped = MapViewOfFile(opened, FILE_MAP_ALL_ACCESS, 0, 0, 0);
    if (!mapped) {
      CloseHandle(opened);
      SetError(code);
      return false;
    }
    *section = opened;
    *view = mapped;
    *length = MappedLength(mapped);
    return true;
  }

  static void CloseSection(HANDLE* section, const void** view) {
    if (*view)
      UnmapViewOfFile(*view);
    if (*section)
      CloseHandle(*section);
    *view = nullptr;
    *section = nullptr;
  }
  static void CloseSection(HANDLE* section, void** view) {
    const void* constView = *view;
    CloseSection(section, &constView);
    *view = nullptr;
  }
  static void CloseObject(HANDLE* handle) {
    if (*handle)
      CloseHandle(*handle);
    *handle = nullptr;
  }

  // Sets one of this side's events unless the objects are gone already (Close and the
  // end of the channel's threads may meet); false when it could not be set.
  bool Signal(HANDLE Core::*event) {
    std::lock_guard<std::mutex> lock(objectsMutex);
    return !objectsReleased && this->*event && SetEvent(this->*event) != FALSE;
  }

  // Waits a bounded time for `event` during the start, watching the peer's process.
  bool WaitDuringStart(HANDLE event) {
    HANDLE handles[2] = {event, peerProcess};
    const DWORD count = peerProcess ? 2 : 1;
    const DWORD result = WaitForMultipleObjects(count, handles, FALSE, g_startTimeoutMs.load());
    if (result == WAIT_OBJECT_0)
      return true;
    SetError(kIpcErrorPeerNotReady);
    return false;
  }

  // Waits for `event` or the channel's end; true for the event.
  bool WaitOrStop(HANDLE event) {
    HANDLE handles[2] = {event, stopEvent};
    return WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0;
  }

  // --- Start ---
  bool Start(const SIPC_CALLBACKS* table);
  bool StartThreads();
  void ConcludeStart(bool started);
  bool WaitStartConcluded();

  // --- Threads ---
  bool RunThread(DWORD (*body)(Core&), const char* debugName);
  void ThreadEnded();
  static DWORD ExitHolderMain(Core& core);
  static DWORD ListenerMain(Core& core);
  static DWORD WaitExitMain(Core& core);
  static DWORD SyncMain(Core& core);

  // --- Sending ---
  void Enqueue(std::unique_ptr<SIPC_MSG_DATA> record);
  void SendPayload(const SIPC_MSG_DATA& record);
  bool PutPayload(const SIPC_MSG_DATA& record, SIPC_MSG_HEAD* head);
  void StopSending();
  void EndChannel();

  // --- Receiving ---
  bool ReadHeader(unsigned char (&header)[sizeof(SIPC_MSG_HEAD)]);
  void Acknowledge();
  void PeerEnded();

  // --- Ending ---
  void RequestStop();
  void Close();
  void ReleaseObjects();

  // The exit holder's report: 1 when it holds the own exit mutex, -1 when it could not.
  std::mutex holderMutex;
  std::condition_variable holderReported;
  int holderState = 0;  // holderMutex
};

namespace {

thread_local CIPC::Core* tl_channelThread = nullptr;

struct ThreadStart {
  std::shared_ptr<CIPC::Core> core;
  DWORD (*body)(CIPC::Core&);
};

DWORD ChannelThreadEntry(void* parameter) {
  std::unique_ptr<ThreadStart> start(static_cast<ThreadStart*>(parameter));
  tl_channelThread = start->core.get();
  const DWORD result = start->body(*start->core);
  start->core->ThreadEnded();
  return result;
}

// Frees the records a closed send queue hands back.
void DropQueuedRecord(const MSG* message, void*) {
  if (message && message->message == kQueuedSendMessage)
    delete reinterpret_cast<SIPC_MSG_DATA*>(message->wParam);
}

}  // namespace

bool CIPC::Core::RunThread(DWORD (*body)(Core&), const char* debugName) {
  auto* start = new (std::nothrow) ThreadStart{shared_from_this(), body};
  if (!start)
    return false;
  {
    std::lock_guard<std::mutex> lock(threadsMutex);
    ++runningThreads;
  }
  DWORD threadId = 0;
  HANDLE thread = CreateThread(nullptr, 0, &ChannelThreadEntry, start, 0, &threadId);
  if (!thread) {
    delete start;
    std::lock_guard<std::mutex> lock(threadsMutex);
    --runningThreads;
    return false;
  }
  if (debugName)
    SetIpcThreadName(threadId, debugName);
  std::lock_guard<std::mutex> lock(threadsMutex);
  threadHandles.push_back(thread);
  return true;
}

void CIPC::Core::ThreadEnded() {
  bool last = false;
  {
    std::lock_guard<std::mutex> lock(threadsMutex);
    last = --runningThreads == 0;
  }
  threadsDone.notify_all();
  // Once every thread has ended (the peer ended, or Close), nothing uses the objects.
  if (last && ending.load())
    ReleaseObjects();
}

void CIPC::Core::ConcludeStart(bool started) {
  {
    std::lock_guard<std::mutex> lock(startMutex);
    startOutcome = started ? StartOutcome::kStarted : StartOutcome::kFailed;
  }
  startDone.notify_all();
}

bool CIPC::Core::WaitStartConcluded() {
  std::unique_lock<std::mutex> lock(startMutex);
  startDone.wait(lock, [this] { return startOutcome != StartOutcome::kStarting; });
  return startOutcome == StartOutcome::kStarted;
}

bool CIPC::Core::Start(const SIPC_CALLBACKS* table) {
  // 1. The callback table and the start-up record.
  if (!table) {
    SetError(1);
    return false;
  }
  if (!table->param) {
    SetError(2);
    return false;
  }
  const SIPC_INIT_PARAM& param = *table->param;
  std::wstring channelName;
  mode = param.mode;
  if (param.mode == 0 && param.exe && *param.exe) {
    launching = true;
    exe = param.exe;
    if (param.args)
      args = param.args;
    show = param.show;
    channelName = NewChannelName();
  } else if (param.mode == 0) {
    launching = false;
    const wchar_t* commandLine = GetCommandLineW();
    channelName = ChannelNameFromCommandLine(commandLine ? commandLine : L"");
    if (channelName.empty()) {
      SetError(5);
      return false;
    }
  } else {
    if (!param.name || !*param.name) {
      SetError(3);
      return false;
    }
    launching = param.owner;
    channelName = param.name;
  }
  if (!table->on_value) {
    SetError(6);
    return false;
  }
  if (!table->on_ext) {
    SetError(7);
    return false;
  }
  if (!table->on_cus) {
    SetError(8);
    return false;
  }
  callbacks = *table;
  callbacks.param = nullptr;  // read during the start only
  {
    std::lock_guard<std::mutex> lock(objectsMutex);
    name = channelName;
  }
  // The started side's peer is its parent, watched while the start waits.
  if (param.mode == 0 && !launching) {
    expectedPeer = KelGetParentProcessId();
    peerProcess = expectedPeer > 1 ? OpenProcess(SYNCHRONIZE, FALSE, expectedPeer) : nullptr;
    ownsPeerProcess = peerProcess != nullptr;
    if (!peerProcess) {
      SetError(kIpcErrorPeerNotReady);
      return false;
    }
  }

  stopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  endEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!stopEvent || !endEvent) {
    SetError(36);
    return false;
  }

  // 2. The own exit mutex, owned by a thread of the channel for the channel's lifetime.
  if (!RunThread(&ExitHolderMain, nullptr)) {
    SetError(36);
    return false;
  }
  {
    std::unique_lock<std::mutex> lock(holderMutex);
    holderReported.wait(lock, [this] { return holderState != 0; });
    if (holderState < 0) {
      SetError(36);
      return false;
    }
  }

  // 3. and 4. The own objects.
  if (!(ownInitSyncL = CreateOwnEvent(L"_InitSyncL", false))) {
    SetError(10);
    return false;
  }
  if (!CreateOwnSection(L"_MemSend_Def", sizeof(SIPC_MSG_HEAD), &ownDef, &ownDefView)) {
    SetError(28);
    return false;
  }
  if (!(ownMsg = CreateOwnEvent(L"_Msg", false))) {
    SetError(13);
    return false;
  }
  if (!(ownSendSync = CreateOwnEvent(L"_SendSync", true))) {
    SetError(20);
    return false;
  }
  if (!(ownMsgSync = CreateOwnEvent(L"_MsgSync", false))) {
    SetError(17);
    return false;
  }

  // 5. The program of the launching side.
  if (launching && mode == 0) {
    std::wstring commandLine = args + L" ----args=" + channelName;
    std::vector<wchar_t> buffer(commandLine.begin(), commandLine.end());
    buffer.push_back(L'\0');
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = show;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(exe.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &started)) {
      SetError(4);
      return false;
    }
    {
      std::lock_guard<std::mutex> lock(objectsMutex);
      process = started;
    }
    expectedPeer = started.dwProcessId;
    peerProcess = started.hProcess;
  }

  // 6. The rendezvous.
  if (!(ownInitSyncP = CreateOwnEvent(L"_InitSyncP", false))) {
    SetError(9);
    return false;
  }
  bool peerWasThere = false;
  if (HANDLE peer = OpenEventW(EVENT_ALL_ACCESS, FALSE, ObjectName(L"_InitSyncP", false).c_str())) {
    peerWasThere = true;
    const bool trusted = Trusted(peer);
    if (trusted)
      SetEvent(peer);
    CloseHandle(peer);
    if (!trusted) {
      SetError(kIpcErrorPeerNotTrusted);
      return false;
    }
  }
  if (!WaitDuringStart(ownInitSyncP))
    return false;
  if (!peerWasThere) {
    if (HANDLE peer =
            OpenEventW(EVENT_ALL_ACCESS, FALSE, ObjectName(L"_InitSyncP", false).c_str())) {
      const bool trusted = Trusted(peer);
      if (trusted)
        SetEvent(peer);
      CloseHandle(peer);
      if (!trusted) {
        SetError(kIpcErrorPeerNotTrusted);
        return false;
      }
    }
  }

  // The peer's exit mutex, taken now: the peer cannot end its start before this side's
  // listener runs, so it is there, and an end of the peer right after the start is seen.
  peerExitMutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, ObjectName(L"_Exit_Mutex", false).c_str());
  if (!peerExitMutex) {
    LogError(37);
    return false;
  }
  if (!Trusted(peerExitMutex)) {
    LogError(kIpcErrorPeerNotTrusted);
    return false;
  }

  // 7. The listener, wait-exit and sync threads, each named for debuggers.
  if (!RunThread(&ListenerMain, "IPC-listener") || !RunThread(&WaitExitMain, "IPC-wait_exit") ||
      !RunThread(&SyncMain, "IPC-sync_msg")) {
    SetError(26);
    return false;
  }

  // 8. The peer's listener runs.
  if (!WaitDuringStart(ownInitSyncL))
    return false;
  {
    std::lock_guard<std::mutex> lock(objectsMutex);
    CloseObject(&ownInitSyncL);
    CloseObject(&ownInitSyncP);
  }
  // Running before the endpoint hears of it, so that what it sends from there goes out.
  state.store(1);
  ConcludeStart(true);
  if (callbacks.init_finished && !closing.load())
    callbacks.init_finished(callbacks.id);
  // 9. Debuggers see the channel up.
  OutputDebugStringW((L"PPP_IPC_InitOver" + channelName).c_str());
  return true;
}

// --- Threads --------------------------------------------------------------------------------

DWORD CIPC::Core::ExitHolderMain(Core& core) {
  HANDLE mutex = CreateMutexW(nullptr, TRUE, core.ObjectName(L"_Exit_Mutex", true).c_str());
  if (mutex && GetLastError() == ERROR_ALREADY_EXISTS) {
    CloseHandle(mutex);
    mutex = nullptr;
  }
  {
    std::lock_guard<std::mutex> lock(core.holderMutex);
    core.holderState = mutex ? 1 : -1;
  }
  core.holderReported.notify_all();
  if (!mutex)
    return 0;
  // Held until the channel ends; the process's end abandons it.
  WaitForSingleObject(core.endEvent, INFINITE);
  ReleaseMutex(mutex);
  CloseHandle(mutex);
  return 0;
}

DWORD CIPC::Core::ListenerMain(Core& core) {
  // 1. Tell the peer's start that this listener runs.
  HANDLE peerInit = core.OpenPeerEvent(L"_InitSyncL", 11);
  if (!peerInit) {
    core.LogError(core.lastError.load());
    return 0;
  }
  const bool set = SetEvent(peerInit) != FALSE;
  CloseHandle(peerInit);
  if (!set) {
    core.LogError(12);
    return 0;
  }

  struct Sections : IpcReaderSections {
    explicit Sections(Core& c) : core(c) {}
    const char* ExtendedView(size_t* length) override {
      // A view whose memory was taken away is let go: the peer makes a new section then.
      if (core.peerExtView && MappedLength(core.peerExtView) < core.peerExtLength)
        CloseSection(&core.peerExt, &core.peerExtView);
      if (!core.peerExtView && !core.OpenPeerSection(L"_MemSend_Ext", 31, &core.peerExt,
                                                     &core.peerExtView, &core.peerExtLength)) {
        return nullptr;
      }
      *length = core.peerExtLength;
      return static_cast<const char*>(core.peerExtView);
    }
    const char* OpenCustomView(size_t* length) override {
      CloseSection(&core.peerCus, &core.peerCusView);
      if (!core.OpenPeerSection(L"_MemSend_Cus", 33, &core.peerCus, &core.peerCusView, length))
        return nullptr;
      return static_cast<const char*>(core.peerCusView);
    }
    void ReleaseCustomView() override { CloseSection(&core.peerCus, &core.peerCusView); }
    Core& core;
  } sections(core);

  struct Sink : IpcReaderSink {
    explicit Sink(const SIPC_CALLBACKS& c) : callbacks(c) {}
    void OnValue(unsigned int type) override { callbacks.on_value(callbacks.id, type); }
    void OnExtended(unsigned int type, const void* data, int size) override {
      callbacks.on_ext(callbacks.id, type, data, size);
    }
    void OnCustom(unsigned int type, const void* data, int size) override {
      callbacks.on_cus(callbacks.id, type, data, size);
    }
    const SIPC_CALLBACKS& callbacks;
  } sink(core.callbacks);

  for (;;) {
    // 2. A header is ready, or this side stops.
    if (WaitForSingleObject(core.ownMsg, INFINITE) != WAIT_OBJECT_0 || core.stopListener.load())
      break;
    unsigned char header[sizeof(SIPC_MSG_HEAD)];
    if (!core.ReadHeader(header)) {
      core.LogError(core.lastError.load());
      return 0;  // the peer's send in flight gets no acknowledgement
    }
    const IpcReadOutcome outcome = ReadIpcMessage(header, sections, sink);
    if (outcome.error != 0)
      core.LogError(outcome.error);
    // 3. The acknowledgement (also for what was dropped).
    core.Acknowledge();
    if (outcome.result == IpcReadOutcome::kStop) {
      core.StopSending();
      break;
    }
  }
  if (core.WaitStartConcluded() && !core.closing.load() && core.callbacks.on_listener_end)
    core.callbacks.on_listener_end(core.callbacks.id);
  return 0;
}

bool CIPC::Core::ReadHeader(unsigned char (&header)[sizeof(SIPC_MSG_HEAD)]) {
  if (!peerDefView) {
    size_t length = 0;
    if (!OpenPeerSection(L"_MemSend_Def", 29, &peerDef, &peerDefView, &length))
      return false;
    if (length < sizeof(SIPC_MSG_HEAD)) {
      CloseSection(&peerDef, &peerDefView);
      SetError(29);
      return false;
    }
  }
  if (MappedLength(peerDefView) < sizeof(SIPC_MSG_HEAD)) {
    CloseSection(&peerDef, &peerDefView);  // its memory was taken away
    SetError(29);
    return false;
  }
  std::memcpy(header, peerDefView, sizeof(header));
  return true;
}

void CIPC::Core::Acknowledge() {
  if (!peerMsgSync)
    peerMsgSync = OpenPeerEvent(L"_MsgSync", 18);
  if (peerMsgSync && !SetEvent(peerMsgSync))
    SetError(19);
  if (!peerSendSync)
    peerSendSync = OpenPeerEvent(L"_SendSync", 21);
  if (peerSendSync && !SetEvent(peerSendSync))
    SetError(22);
}

DWORD CIPC::Core::WaitExitMain(Core& core) {
  // The end event first: the wait sleeps on it and only tries the mutex between sleeps,
  // so the mutex is always taken by a try, which thread checkers follow.
  HANDLE handles[2] = {core.endEvent, core.peerExitMutex};
  const DWORD result = WaitForMultipleObjects(2, handles, FALSE, INFINITE);
  if (result != WAIT_OBJECT_0 + 1 && result != WAIT_ABANDONED_0 + 1)
    return 0;  // this side ends (or the wait failed)
  // Taken: the peer released it or ended holding it. Given back at once.
  ReleaseMutex(core.peerExitMutex);
  if (result == WAIT_ABANDONED_0 + 1)
    core.peerAbandoned.store(true);
  core.PeerEnded();
  return 0;
}

void CIPC::Core::PeerEnded() {
  // A start that fails tears the channel down itself.
  if (!WaitStartConcluded() || closing.load())
    return;
  // A killed peer is dropped from the holders of the objects once its process is gone:
  // closing them before would leave their names behind.
  if (peerAbandoned.load()) {
    HANDLE peer = nullptr;
    {
      std::lock_guard<std::mutex> lock(objectsMutex);
      peer = process.hProcess ? process.hProcess : peerProcess;
    }
    if (peer)
      WaitForSingleObject(peer, kPeerGoneWaitMs);
  }
  // Stop the own listener.
  const int current = state.load();
  if (current != 1) {
    SetError(current == 0 ? 23 : current == 2 ? 24 : current == 3 ? 25 : 26);
  } else {
    stopListener.store(true);
    if (!Signal(&Core::ownMsg))
      SetError(14);
  }
  EndChannel();
  state.store(2);
  if (callbacks.on_process_exit && !closing.load())
    callbacks.on_process_exit(callbacks.id);
}

DWORD CIPC::Core::SyncMain(Core& core) {
  MSG message{};
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);  // makes this thread's queue
  const bool started = core.WaitStartConcluded();
  bool opened = false;
  {
    std::lock_guard<std::mutex> lock(core.queueMutex);
    if (started && !core.stopping.load()) {
      opened = true;
      core.syncThreadId = GetCurrentThreadId();
      core.queueState = QueueState::kOpen;
      // What was queued before the queue ran goes first, in its order.
      while (!core.pending.empty()) {
        SIPC_MSG_DATA* record = core.pending.front().get();
        if (PostThreadMessageW(core.syncThreadId, kQueuedSendMessage,
                               reinterpret_cast<WPARAM>(record), 0)) {
          core.pending.front().release();
        }
        core.pending.pop_front();
      }
    } else {
      core.queueState = QueueState::kClosed;
      core.pending.clear();
    }
  }
  // Until StopSending posts the quit; what is still queued then is dropped.
  while (opened && GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (message.message != kQueuedSendMessage)
      continue;
    std::unique_ptr<SIPC_MSG_DATA> record(reinterpret_cast<SIPC_MSG_DATA*>(message.wParam));
    if (record && record->kind == IPC_HEAD_VALUE && !core.stopping.load())
      core.SendPayload(*record);
  }
  {
    std::lock_guard<std::mutex> lock(core.queueMutex);
    core.queueState = QueueState::kClosed;
  }
  KelCloseThreadQueue(&DropQueuedRecord, nullptr);
  return 0;
}

// --- Sending --------------------------------------------------------------------------------

void CIPC::Core::Enqueue(std::unique_ptr<SIPC_MSG_DATA> record) {
  std::lock_guard<std::mutex> lock(queueMutex);
  switch (queueState) {
    case QueueState::kPending:
      pending.push_back(std::move(record));
      return;
    case QueueState::kOpen:
      if (PostThreadMessageW(syncThreadId, kQueuedSendMessage,
                             reinterpret_cast<WPARAM>(record.get()), 0)) {
        record.release();  // the sync thread's now
      }
      return;
    case QueueState::kClosed:
      return;  // the channel does not send (any more): dropped
  }
}

void CIPC::Core::StopSending() {
  stopping.store(true);
  DWORD syncThread = 0;
  {
    std::lock_guard<std::mutex> lock(queueMutex);
    if (queueState == QueueState::kOpen)
      syncThread = syncThreadId;
  }
  if (syncThread)
    PostThreadMessageW(syncThread, WM_QUIT, 0, 0);
  Signal(&Core::stopEvent);  // a send waiting for the peer gives up
}

void CIPC::Core::EndChannel() {
  ending.store(true);
  StopSending();
  Signal(&Core::endEvent);  // the exit holder and the wait-exit thread end
}

void CIPC::Core::SendPayload(const SIPC_MSG_DATA& record) {
  // 1. Only a running channel sends.
  const int current = state.load();
  if (current != 1) {
    SetError(current == 0 ? 23 : current == 2 ? 24 : current == 3 ? 25 : 26);
    return;
  }
  // 2. The peer has taken the previous header.
  if (!WaitOrStop(ownSendSync))
    return;
  // 3. and 4. The header and the payload.
  SIPC_MSG_HEAD head{};
  if (!PutPayload(record, &head)) {
    SetEvent(ownSendSync);  // nothing went out: the next message is tried normally
    return;
  }
  unsigned char bytes[sizeof(SIPC_MSG_HEAD)];
  EncodeIpcHeader(head, bytes);
  std::memcpy(ownDefView, bytes, sizeof(bytes));
  // 5. Tell the peer's listener.
  if (!peerMsg)
    peerMsg = OpenPeerEvent(L"_Msg", 15);
  if (!peerMsg || !SetEvent(peerMsg)) {
    if (peerMsg)
      SetError(16);
    SetEvent(ownSendSync);
    return;
  }
  // 6. The acknowledgement: the peer's handler has returned.
  WaitOrStop(ownMsgSync);
  if (ownCusView)
    CloseSection(&ownCus, &ownCusView);  // the peer released its view before acknowledging
}

bool CIPC::Core::PutPayload(const SIPC_MSG_DATA& record, SIPC_MSG_HEAD* head) {
  if (!ownDefView || MappedLength(ownDefView) < sizeof(SIPC_MSG_HEAD)) {
    SetError(35);  // no header to write to (or its memory was taken away)
    return false;
  }
  const size_t size = record.payload.size();
  head->type = record.type;
  head->size = static_cast<int32_t>(size);
  if (size == 0) {
    head->kind = IPC_HEAD_VALUE;
    return true;
  }
  if (size <= kIpcExtSectionSize) {
    head->kind = IPC_HEAD_EXT;
    if (!ownExtView &&
        !CreateOwnSection(L"_MemSend_Ext", kIpcExtSectionSize, &ownExt, &ownExtView)) {
      SetError(30);
      return false;
    }
    if (MappedLength(ownExtView) < size) {
      // Its memory was taken away: this message is dropped, the next one gets a new section
      // (the peer's listener opens it again when its own view went the same way).
      CloseSection(&ownExt, &ownExtView);
      SetError(30);
      return false;
    }
    std::memcpy(ownExtView, record.payload.data(), size);
    return true;
  }
  head->kind = IPC_HEAD_CUS;
  CloseSection(&ownCus, &ownCusView);
  if (!CreateOwnSection(L"_MemSend_Cus", size, &ownCus, &ownCusView) ||
      MappedLength(ownCusView) < size) {
    CloseSection(&ownCus, &ownCusView);
    SetError(32);  // a section of that name still there, or too small, is never written
    return false;
  }
  std::memcpy(ownCusView, record.payload.data(), size);
  return true;
}

// --- Ending ---------------------------------------------------------------------------------

void CIPC::Core::RequestStop() {
  stopListener.store(true);
  EndChannel();
  Signal(&Core::ownMsg);
}

void CIPC::Core::Close() {
  closing.store(true);
  {
    // A start still running on another thread ends first (it is bounded).
    std::unique_lock<std::mutex> lock(startMutex);
    if (startBegun && startOutcome == StartOutcome::kStarting && tl_channelThread != this)
      startDone.wait(lock, [this] { return startOutcome != StartOutcome::kStarting; });
  }
  RequestStop();
  if (tl_channelThread == this)
    return;  // the last of the channel's threads releases the objects
  {
    std::unique_lock<std::mutex> lock(threadsMutex);
    threadsDone.wait(lock, [this] { return runningThreads == 0; });
  }
  ReleaseObjects();
}

void CIPC::Core::ReleaseObjects() {
  std::vector<HANDLE> threads;
  {
    std::lock_guard<std::mutex> lock(threadsMutex);
    threads.swap(threadHandles);
  }
  for (HANDLE thread : threads)
    CloseHandle(thread);
  std::lock_guard<std::mutex> lock(objectsMutex);
  if (objectsReleased)
    return;
  objectsReleased = true;
  CloseSection(&ownDef, &ownDefView);
  CloseSection(&ownExt, &ownExtView);
  CloseSection(&ownCus, &ownCusView);
  CloseSection(&peerDef, &peerDefView);
  CloseSection(&peerExt, &peerExtView);
  CloseSection(&peerCus, &peerCusView);
  for (HANDLE* handle : {&ownInitSyncL, &ownInitSyncP, &ownMsg, &ownMsgSync, &ownSendSync, &peerMsg,
                         &peerMsgSync, &peerSendSync, &peerExitMutex, &stopEvent, &endEvent}) {
    CloseObject(handle);
  }
  if (ownsPeerProcess)
    CloseObject(&peerProcess);
  ownsPeerProcess = false;
  // A killed peer closed nothing: an object of its that only it held keeps its name until
  // somebody looks at it, and a look at a name whose holders are all gone removes it.
  if (peerAbandoned.load()) {
    auto named = [this](const wchar_t* suffix) {
      return name + suffix + (launching ? kStartedMarker : kLaunchingMarker);
    };
    for (const wchar_t* suffix :
         {L"_InitSyncP", L"_InitSyncL", L"_Msg", L"_MsgSync", L"_SendSync"}) {
      if (HANDLE event = OpenEventW(EVENT_ALL_ACCESS, FALSE, named(suffix).c_str()))
        CloseHandle(event);
    }
    for (const wchar_t* suffix : {L"_MemSend_Def", L"_MemSend_Ext", L"_MemSend_Cus"}) {
      if (HANDLE section = OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, named(suffix).c_str()))
        CloseHandle(section);
    }
    if (HANDLE mutex = OpenMutexW(MUTEX_ALL_ACCESS, FALSE, named(L"_Exit_Mutex").c_str()))
      CloseHandle(mutex);
  }
}

// --- CIPC -----------------------------------------------------------------------------------

CIPC::CIPC() : core_(std::make_shared<Core>()) {}

CIPC::~CIPC() {
  Close();
}

bool CIPC::Start(const SIPC_CALLBACKS* callbacks) {
  Core& core = *core_;
  {
    std::lock_guard<std::mutex> lock(core.startMutex);
    if (core.startBegun || core.closing.load()) {
      core.SetError(26);
      return false;
    }
    core.startBegun = true;
  }
  const bool started = core.Start(callbacks);
  if (started)
    return true;
  // A failed start leaves no thread and no object behind; nothing queued is ever sent.
  core.ending.store(true);
  core.stopping.store(true);
  core.ConcludeStart(false);
  core.RequestStop();
  {
    std::unique_lock<std::mutex> lock(core.threadsMutex);
    core.threadsDone.wait(lock, [&core] { return core.runningThreads == 0; });
  }
  core.ReleaseObjects();
  {
    std::lock_guard<std::mutex> lock(core.queueMutex);
    core.queueState = Core::QueueState::kClosed;
    core.pending.clear();
  }
  return false;
}

bool CIPC::SendMsg(CIPC* channel, int type, const void* data, int length) {
  if (!channel)
    return false;
  std::unique_ptr<SIPC_MSG_DATA> record(new (std::nothrow) SIPC_MSG_DATA());
  if (!record)
    return true;  // not sent, as any send failure
  record->kind = IPC_HEAD_VALUE;
  record->type = type;
  if (data && length > 0) {
    try {
      const auto* bytes = static_cast<const char*>(data);
      record->payload.assign(bytes, bytes + length);
    } catch (const std::bad_alloc&) {
      return true;
    }
  }
  channel->core_->Enqueue(std::move(record));
  return true;
}

void CIPC::Close() {
  core_->Close();
}

void CIPC::CloseAll() {
  std::vector<CIPC*> channels;
  {
    ChannelList& list = TheChannels();
    std::lock_guard<std::mutex> lock(list.mutex);
    for (const auto& channel : list.channels)
      channels.push_back(channel.get());
  }
  for (CIPC* channel : channels)
    channel->Close();
}

void CIPC::SetStartTimeoutMs(uint32_t ms) {
  g_startTimeoutMs.store(ms);
}

int CIPC::LastError() const {
  return core_->lastError.load();
}

std::string CIPC::LastErrorText() const {
  return std::to_string(core_->lastError.load());
}

int CIPC::State() const {
  return core_->state.load();
}

bool CIPC::IsLaunchingSide() const {
  std::lock_guard<std::mutex> lock(core_->startMutex);
  return core_->startOutcome == Core::StartOutcome::kStarted && core_->launching;
}

std::wstring CIPC::Name() const {
  std::lock_guard<std::mutex> lock(core_->objectsMutex);
  return core_->name;
}

DWORD CIPC::ChildProcessId() const {
  std::lock_guard<std::mutex> lock(core_->objectsMutex);
  return core_->process.dwProcessId;
}

HANDLE CIPC::ChildProcess() const {
  std::lock_guard<std::mutex> lock(core_->objectsMutex);
  return core_->process.hProcess;
}

std::wstring ChannelNameFromCommandLine(const std::wstring& commandLine) {
  static const std::wstring kArgs = L"----args=";
  const size_t at = commandLine.find(kArgs);
  if (at == std::wstring::npos)
    return std::wstring();
  const size_t start = at + kArgs.size();
  const size_t end = commandLine.find(L' ', start);
  return commandLine.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
}

// --- CKEL_IPC -------------------------------------------------------------------------------

CKEL_IPC::CKEL_IPC() = default;

CKEL_IPC::~CKEL_IPC() {
  UnregisterInstance();
}

int CKEL_IPC::RegisterInstance(CKEL_IPC* endpoint) {
  Registry& registry = TheRegistry();
  std::lock_guard<std::mutex> lock(registry.mutex);
  const int id = ++registry.lastId;
  auto entry = std::make_shared<RegistryEntry>();
  entry->endpoint = endpoint;
  registry.entries.emplace(id, std::move(entry));
  return id;
}

void CKEL_IPC::UnregisterInstance() {
  Registry& registry = TheRegistry();
  std::unique_lock<std::mutex> lock(registry.mutex);
  std::vector<std::pair<int, std::shared_ptr<RegistryEntry>>> removed;
  for (auto it = registry.entries.begin(); it != registry.entries.end();) {
    if (it->second->endpoint == this) {
      removed.emplace_back(it->first, it->second);
      it = registry.entries.erase(it);
    } else {
      ++it;
    }
  }
  // Calls already running on other threads finish first; this thread's own stay.
  for (const auto& entry : removed) {
    int own = 0;
    for (int id : tl_callsInProgress)
      own += id == entry.first ? 1 : 0;
    registry.callsDone.wait(lock, [&entry, own] { return entry.second->calls <= own; });
  }
}

bool CKEL_IPC::InitIpc(SIPC_INIT_PARAM& param) {
  m_nId = RegisterInstance(this);
  SIPC_CALLBACKS callbacks;
  callbacks.param = &param;
  callbacks.init_finished = &OnInitFinished;
  callbacks.on_value = &OnValue;
  callbacks.on_ext = &OnData;
  callbacks.on_cus = &OnData;
  callbacks.on_listener_end = &OnListenerEnd;
  callbacks.on_process_exit = &OnProcessExit;
  callbacks.id = m_nId;
  CIPC* channel = nullptr;
  try {
    auto made = std::make_unique<CIPC>();
    channel = made.get();
    ChannelList& list = TheChannels();
    std::lock_guard<std::mutex> lock(list.mutex);
    list.channels.push_back(std::move(made));
  } catch (const std::bad_alloc&) {
    return false;  // no channel could be made; the endpoint keeps the one it had
  }
  m_pIpc = channel;
  return channel->Start(&callbacks);
}

}  // namespace kel::ipc
