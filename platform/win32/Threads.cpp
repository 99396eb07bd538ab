// Threads over std::thread and their handles (waited on through win32/WinSync.h).

#include <fcntl.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/win32/Win32Internal.h"
#include "platform/win32/control/Win32Control.h"
#include "win32/WinThread.h"

namespace kel::win32 {
namespace {

std::atomic<void (*)()> g_threadEndHook{nullptr};

// What a thread's handles and the thread itself share: the thread holds it until it
// has signalled its end, each handle as long as it is open.
class ThreadObject : public WaitableObject {
 public:
  DWORD TryWait() override {
    std::lock_guard<std::mutex> guard(lock_);
    return done_ ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }

  DWORD WaitReal(DWORD realMilliseconds) override {
    if (id_.load(std::memory_order_acquire) == GetCurrentThreadId()) {
      SetLastError(ERROR_INVALID_PARAMETER);  // it would wait for its own end
      return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> guard(lock_);
    if (realMilliseconds == INFINITE) {
      ended_.wait(guard, [&] { return done_; });
      return WAIT_OBJECT_0;
    }
    return ended_.wait_for(guard, std::chrono::milliseconds(realMilliseconds),
                           [&] { return done_; })
               ? WAIT_OBJECT_0
               : WAIT_TIMEOUT;
  }

  void SetId(DWORD id) { id_.store(id, std::memory_order_release); }
  DWORD Id() const { return id_.load(std::memory_order_acquire); }

  void Finish(DWORD exitCode) {
    std::lock_guard<std::mutex> guard(lock_);
    exitCode_ = exitCode;
    done_ = true;
    ended_.notify_all();
  }

  DWORD ExitCode() {
    std::lock_guard<std::mutex> guard(lock_);
    return done_ ? exitCode_ : STILL_ACTIVE;
  }

 private:
  std::atomic<DWORD> id_{0};
  std::mutex lock_;
  std::condition_variable ended_;
  bool done_ = false;
  DWORD exitCode_ = STILL_ACTIVE;
};

}  // namespace

void SetThreadEndHook(void (*hook)()) {
  g_threadEndHook.store(hook, std::memory_order_release);
}

}  // namespace kel::win32

using namespace kel::win32;

HANDLE CreateThread(_SECURITY_ATTRIBUTES* security,
                    size_t /*stackSize*/,
                    LPTHREAD_START_ROUTINE start,
                    void* parameter,
                    DWORD creationFlags,
                    DWORD* threadId) {
  if (security || !start || creationFlags != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_shared<ThreadObject>();
  // The new thread tells its id before CreateThread answers, so that the caller can post
  // to it (once it made its queue) and GetThreadId answers at once.
  struct Started {
    std::mutex lock;
    std::condition_variable ready;
    bool known = false;
  };
  auto started = std::make_shared<Started>();
  try {
    std::thread thread([object, started, start, parameter] {
      object->SetId(GetCurrentThreadId());
      {
        std::lock_guard<std::mutex> guard(started->lock);
        started->known = true;
        started->ready.notify_all();
      }
      const DWORD exitCode = start(parameter);
      if (void (*hook)() = g_threadEndHook.load(std::memory_order_acquire))
        hook();
      object->Finish(exitCode);
    });
    thread.detach();
  } catch (const std::system_error&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  {
    std::unique_lock<std::mutex> guard(started->lock);
    started->ready.wait(guard, [&] { return started->known; });
  }
  if (threadId)
    *threadId = object->Id();
  return RegisterHandle(object);
}

DWORD GetCurrentThreadId() {
  static thread_local const DWORD id = static_cast<DWORD>(syscall(SYS_gettid));
  return id;
}

DWORD GetThreadId(HANDLE thread) {
  auto object = LookupHandleAs<ThreadObject>(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return object->Id();
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  auto object = LookupHandleAs<ThreadObject>(thread);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!exitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *exitCode = object->ExitCode();
  return TRUE;
}

namespace {

// The record of the thread-naming exception, as debuggers read it.
#pragma pack(push, 8)
struct ThreadNameInfo {
  DWORD dwType;
  const char* szName;
  DWORD dwThreadID;
  DWORD dwFlags;
};
#pragma pack(pop)

void NameThread(DWORD threadId, const char* name) {
  char shortName[16];
  std::snprintf(shortName, sizeof shortName, "%s", name);
  if (threadId == static_cast<DWORD>(-1) || threadId == GetCurrentThreadId()) {
    pthread_setname_np(pthread_self(), shortName);
    return;
  }
  // Another thread of this process, by its system id.
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/task/%u/comm", static_cast<unsigned>(threadId));
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0)
    return;
  const ssize_t written = write(fd, shortName, std::strlen(shortName));
  (void)written;  // a thread that ended meanwhile keeps no name
  close(fd);
}

}  // namespace

void RaiseException(DWORD code, DWORD, DWORD numberOfArguments, const ULONG_PTR* arguments) {
  if (code != MS_VC_EXCEPTION) {
    std::fprintf(stderr, "unhandled exception 0x%08X\n", static_cast<unsigned>(code));
    std::abort();
  }
  if (!arguments || numberOfArguments * sizeof(ULONG_PTR) < sizeof(ThreadNameInfo))
    return;
  ThreadNameInfo info;
  std::memcpy(&info, arguments, sizeof info);
  if (info.dwType != 0x1000 || !info.szName)
    return;
  NameThread(info.dwThreadID, info.szName);
}
