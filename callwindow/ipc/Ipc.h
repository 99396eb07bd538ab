// The IPC channel between the control library's endpoint in the host process (the
// launching side) and the window program's endpoint in its own process (the started side).
//
// Guarantees:
//  - A message is a type number and a byte payload. Messages flow both ways, one at a time
//    per direction: each side sends only from its sync thread, in the order SendMsg queued
//    them, and a send ends only when the peer's handler has returned (the acknowledgement).
//  - Payloads arrive byte for byte: none (kind 1), 1 to 4 194 304 bytes through the
//    sender's extended section (kind 2), more through a section made for the one message
//    (kind 3). The receiver releases a kind-3 section right after delivering it.
//  - The handler gets a vector of its own: a copy of the bytes, never a view of shared
//    memory. What the sender handed SendMsg was copied before SendMsg returned.
//  - Own kernel objects are made exclusively, readable and writable by this user only,
//    under the per-user name prefix of the Windows stand-in. On the launching side (mode 0)
//    the peer's objects are taken only when their holder is the program this side started;
//    on the started side only when their holder is this process's parent (code 38
//    otherwise).
//  - The start waits a bounded time (SetStartTimeoutMs, 30 s unless set) for the peer and
//    watches it meanwhile: a started program that ends, or a launcher that has gone, fails
//    the start with 39 at once; the time running out fails it with 39 as well.
//  - The end of the peer (its process ends, or its channel is closed) reaches the
//    endpoint as IPC_Exit (listener thread) and IPC_ProcessExit (wait-exit thread), in no
//    fixed order. A send in flight is given up; messages still queued, and any queued
//    afterwards, are dropped (SendMsg still answers true).
//
// Threads: each running channel has a listener, a wait-exit and a sync thread, and a
// fourth that holds this side's exit mutex for the channel's lifetime (so the peer sees
// this side end when the process ends or the channel is closed, whichever thread started
// it). Endpoint calls run on those threads (see CKEL_IPC); an endpoint hands work for a
// window thread on by itself.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "win32/WinTypes.h"

namespace kel::ipc {

// Header kinds (the first field of SIPC_MSG_HEAD).
constexpr int32_t IPC_HEAD_VALUE = 1;
constexpr int32_t IPC_HEAD_EXT = 2;
constexpr int32_t IPC_HEAD_CUS = 3;
constexpr int32_t IPC_HEAD_STOP = 5;
// The extended section's size, the largest kind-2 payload.
constexpr uint32_t kIpcExtSectionSize = 4194304;

// The header at offset 0 of the sender's "_MemSend_Def" section: three little-endian
// int32 fields.
struct SIPC_MSG_HEAD {
  int32_t kind;
  int32_t type;
  int32_t size;  // payload bytes; 0 for kind 1
};
static_assert(sizeof(SIPC_MSG_HEAD) == 12, "the header is 12 bytes");

// One queued message; the queue owns it.
struct SIPC_MSG_DATA {
  int kind = IPC_HEAD_VALUE;
  int type = 0;
  std::vector<char> payload;
};

// The start-up record an endpoint hands to CKEL_IPC::InitIpc; read only during the start.
// The texts are borrowed for the call.
struct SIPC_INIT_PARAM {
  int mode = 0;                   // 0: launch or attach by command line; 1: named channel
  const wchar_t* exe = nullptr;   // mode 0: the program to launch; null/empty when started
  const wchar_t* args = nullptr;  // mode 0: command-line text for the program (may be null)
  uint16_t show = 5;              // mode 0: show-window value for the launched program
  const wchar_t* name = nullptr;  // mode 1: the channel name
  bool owner = false;             // mode 1: true for the side that takes the "_M" marker
};

// The channel's calls into its endpoint, by registry id. `data` is borrowed for the call
// (shared memory); the callee copies what it keeps.
typedef void (*SIPC_INIT_FINISHED)(int id);
typedef void (*SIPC_ON_VALUE)(int id, unsigned int type);
typedef void (*SIPC_ON_DATA)(int id, unsigned int type, const void* data, int size);
typedef void (*SIPC_ON_END)(int id);

struct SIPC_CALLBACKS {
  SIPC_INIT_PARAM* param = nullptr;  // read during the start only
  SIPC_INIT_FINISHED init_finished = nullptr;
  SIPC_ON_VALUE on_value = nullptr;
  SIPC_ON_DATA on_ext = nullptr;
  SIPC_ON_DATA on_cus = nullptr;
  SIPC_ON_END on_listener_end = nullptr;
  SIPC_ON_END on_process_exit = nullptr;
  int id = 0;
};

// Start error codes (LastError) this side adds to the channel's table: the peer's objects
// are not held by the expected process, and the peer did not come in time or ended first.
constexpr int kIpcErrorPeerNotTrusted = 38;
constexpr int kIpcErrorPeerNotReady = 39;

// The channel. Made by CKEL_IPC::InitIpc and kept by a process-wide list until the process
// ends (or CloseAll); never deleted by its endpoint.
class CIPC {
 public:
  CIPC();
  ~CIPC();
  CIPC(const CIPC&) = delete;
  CIPC& operator=(const CIPC&) = delete;

  // Runs the start on the calling thread (blocks until the peer's listener runs or the
  // start fails). `callbacks` is copied; its start-up record is read during the call only.
  // False with LastError set on failure; then no thread runs and nothing is ever sent.
  // A channel starts at most once (a second call answers false, code 26).
  bool Start(const SIPC_CALLBACKS* callbacks);

  // Queues a copy of `length` bytes at `data` (none for null data or length <= 0) as
  // message `type`; never waits for the peer. False only for a null channel. Any thread.
  static bool SendMsg(CIPC* channel, int type, const void* data, int length);

  // Ends this side of a running channel: the threads stop (a call from one of them leaves
  // that one to finish by itself), the exit mutex is released, so the peer sees this side
  // end, and every object is closed. Queued messages are dropped. Idempotent; any thread.
  void Close();
  // Closes every channel of the process (also run when the process exits normally).
  static void CloseAll();

  // The start's wait for the peer, for channels started afterwards. Any thread.
  static void SetStartTimeoutMs(uint32_t ms);

  // Last error code (0 when none) and its decimal text. Any thread.
  int LastError() const;
  std::string LastErrorText() const;
  // 0 not started, 1 running, 2 peer ended. Any thread.
  int State() const;
  bool IsLaunchingSide() const;
  std::wstring Name() const;
  // Launching side in mode 0: the started program's process id and its process handle
  // (owned by the channel, open for the process's lifetime, also after Close). 0 and null
  // otherwise.
  DWORD ChildProcessId() const;
  HANDLE ChildProcess() const;

  struct Core;

 private:
  std::shared_ptr<Core> core_;
};

// The channel name on a started side: the text after the first "----args=" up to the next
// blank or the end; empty when "----args=" is missing.
std::wstring ChannelNameFromCommandLine(const std::wstring& commandLine);

// The endpoint base. A derived endpoint implements the four calls below; they run on the
// channel's threads: IPC_InitFinished on the thread that called InitIpc, IPC_Listener
// and IPC_Exit on the listener thread, IPC_ProcessExit on the wait-exit thread. The
// payload vector is the endpoint's to keep or change.
//
// Lifetime: the registry holds a plain pointer to the endpoint from InitIpc until
// UnregisterInstance (also run by this destructor). UnregisterInstance waits for calls in
// progress on other threads; a derived class whose members the calls use runs it first in
// its own destructor. A channel outlives its endpoint: its calls then find no endpoint.
class CKEL_IPC {
 public:
  CKEL_IPC();
  virtual ~CKEL_IPC();
  CKEL_IPC(const CKEL_IPC&) = delete;
  CKEL_IPC& operator=(const CKEL_IPC&) = delete;

  // The channel has started and the peer's listener runs.
  virtual void IPC_InitFinished() = 0;
  // One received message.
  virtual void IPC_Listener(unsigned int type, std::vector<char>& payload) = 0;
  // The own listener has stopped because the peer ended.
  virtual void IPC_Exit() = 0;
  // The peer's exit mutex was released or abandoned: the peer ended.
  virtual void IPC_ProcessExit() = 0;

  // Registers this endpoint anew, makes a new channel, stores it and starts it (see
  // CIPC::Start). The endpoint keeps the channel pointer whatever the result. Call from
  // one thread at a time.
  bool InitIpc(SIPC_INIT_PARAM& param);

  // The next id (the first is 1, never reused), entered in the registry for `endpoint`.
  static int RegisterInstance(CKEL_IPC* endpoint);

  CIPC* Channel() const { return m_pIpc; }
  int RegistryId() const { return m_nId; }

 protected:
  // Removes this endpoint from the registry; waits for its calls running on other threads.
  void UnregisterInstance();

  CIPC* m_pIpc = nullptr;  // borrowed from the process-wide channel list
  int m_nId = 0;
};

}  // namespace kel::ipc
