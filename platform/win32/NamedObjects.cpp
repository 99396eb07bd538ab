// Named events, mutexes and sections shared between the user's processes
// (win32/WinSync.h), over files of /dev/shm.
//
// Every object is one file: a header page, then (for a section) its memory. The header
// holds a robust process-shared lock guarding the table of holders (a process, its start
// time and the number of handles it has open) and the event or mutex state. A file is
// published under its name only once its header is complete (made under a temporary
// name, then linked to the real one, which fails when the name exists), so an opener
// never sees a half-made object. The process that drops the last holder marks the header
// dead under the lock and removes the name; whoever meets a dead header tries again, and
// only the one that marked it removes the name, so a name made again meanwhile is never
// removed by mistake. Each process maps an object's header once for all its handles.
//
// Events wait on a futex word of the header (never on a condition variable, whose state a
// killed waiter could leave behind). Mutexes are robust process-shared mutexes, so a wait
// sees an owner thread that ended as abandoned.

#include <fcntl.h>
#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include "platform/win32/Win32Internal.h"
#include "platform/win32/control/Win32Control.h"
#include "win32/WinError.h"
#include "win32/WinSync.h"

namespace kel::win32 {
namespace {

constexpr uint32_t kMagic = 0x4A424F4Bu;  // "KOBJ"
constexpr size_t kHeaderBytes = 4096;
constexpr size_t kMaxHolders = 64;
constexpr size_t kMaxNameUnits = 200;
constexpr size_t kMaxEncodedName = 160;
constexpr uint64_t kViewGranularity = 65536;
constexpr uint64_t kMaxSectionBytes = 1ull << 40;
// The longest real-time sleep of an event wait before it looks at the object's file again.
constexpr DWORD kLookSliceMs = 500;

enum Kind : uint32_t { kEvent = 1, kMutex = 2, kSection = 3 };

struct Holder {
  int32_t pid;
  uint32_t handles;
  uint64_t startTime;
  uint32_t waiting;  // this process's threads waiting on the event
  uint32_t reserved;
};

struct Header {
  std::atomic<uint32_t> magic;
  uint32_t kind;
  uint64_t size;  // section bytes after the header page
  pthread_mutex_t lock;
  uint32_t dead;
  int32_t creator;
  uint32_t holderCount;
  Holder holders[kMaxHolders];
  uint32_t nameUnits;
  uint16_t name[kMaxNameUnits];
  // Events.
  uint32_t manualReset;
  uint32_t signaled;
  uint32_t grants;  // auto-reset: waiters released by a set and not yet returned
  std::atomic<uint32_t> seq;
  // Mutexes.
  pthread_mutex_t owned;
  int32_t ownerPid;
  int32_t ownerTid;
  uint32_t recursion;
};
static_assert(sizeof(Header) <= kHeaderBytes, "the header fits its page");

int Tid() {
  return static_cast<int>(syscall(SYS_gettid));
}

// --- Processes' start times ---------------------------------------------------------

}  // namespace

uint64_t ProcessStartTime(int pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/stat", pid);
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0)
    return 0;
  char buffer[1024];
  ssize_t n = read(fd, buffer, sizeof buffer - 1);
  close(fd);
  if (n <= 0)
    return 0;
  buffer[n] = '\0';
  const char* p = strrchr(buffer, ')');
  if (!p)
    return 0;
  p += 2;  // the state
  if (*p == 'Z' || *p == 'X' || *p == 'x')
    return 0;
  // Fields 3 (state) to 22 (start time): skip 19 blanks.
  for (int field = 3; field < 22 && *p; ++p) {
    if (*p == ' ')
      ++field;
  }
  return strtoull(p, nullptr, 10);
}

namespace {

uint64_t OwnStartTime() {
  static const uint64_t value = ProcessStartTime(getpid());
  return value;
}

bool HolderAlive(const Holder& h) {
  if (h.pid == getpid())
    return true;
  const uint64_t start = ProcessStartTime(h.pid);
  return start != 0 && start == h.startTime;
}

// --- The header lock ----------------------------------------------------------------

void InitRobustMutex(pthread_mutex_t* m) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
}

void CheckOwnedMutexes();

class HeaderLock {
 public:
  explicit HeaderLock(Header* h) : h_(h) {
    CheckOwnedMutexes();
    if (pthread_mutex_lock(&h_->lock) == EOWNERDEAD)
      pthread_mutex_consistent(&h_->lock);  // a process died in a short update: go on
  }
  ~HeaderLock() { pthread_mutex_unlock(&h_->lock); }
  HeaderLock(const HeaderLock&) = delete;
  HeaderLock& operator=(const HeaderLock&) = delete;

 private:
  Header* h_;
};

// Under the header lock.
void PruneLocked(Header* h) {
  uint32_t kept = 0;
  for (uint32_t i = 0; i < h->holderCount && i < kMaxHolders; ++i) {
    if (HolderAlive(h->holders[i]))
      h->holders[kept++] = h->holders[i];
  }
  h->holderCount = kept;
}

Holder* FindHolderLocked(Header* h, int pid) {
  for (uint32_t i = 0; i < h->holderCount && i < kMaxHolders; ++i) {
    if (h->holders[i].pid == pid)
      return &h->holders[i];
  }
  return nullptr;
}

bool AddHandleLocked(Header* h) {
  if (Holder* me = FindHolderLocked(h, getpid())) {
    ++me->handles;
    return true;
  }
  if (h->holderCount >= kMaxHolders)
    return false;
  Holder& added = h->holders[h->holderCount++];
  added = Holder{};
  added.pid = getpid();
  added.handles = 1;
  added.startTime = OwnStartTime();
  return true;
}

void RemoveHolderLocked(Header* h, int pid, bool all) {
  for (uint32_t i = 0; i < h->holderCount && i < kMaxHolders; ++i) {
    if (h->holders[i].pid != pid)
      continue;
    if (!all && h->holders[i].handles > 1) {
      --h->holders[i].handles;
      return;
    }
    for (uint32_t j = i + 1; j < h->holderCount; ++j)
      h->holders[j - 1] = h->holders[j];
    --h->holderCount;
    return;
  }
}

// --- Names ---------------------------------------------------------------------------

// The folder that holds the user's named objects, with its final '/'; empty (and the last
// error ERROR_ACCESS_DENIED) when it cannot be had. It is "kel.<uid>" in the user's
// runtime folder ($XDG_RUNTIME_DIR, else /run/user/<uid>) when that is a folder of the
// user's own that nobody else may enter, else in /dev/shm. It is made mode 0700 when it is
// missing; one that is not a plain folder of the user's own, or that others may enter, is
// refused rather than used: whoever could write into it could plant or remove objects.
std::string ObjectFolder() {
  const uid_t uid = geteuid();
  auto privateFolder = [uid](const std::string& path) {
    struct stat st;
    return !path.empty() && path[0] == '/' && lstat(path.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 077) == 0;
  };
  std::string parent;
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (runtime && privateFolder(runtime))
    parent = runtime;
  else if (privateFolder("/run/user/" + std::to_string(uid)))
    parent = "/run/user/" + std::to_string(uid);
  else
    parent = "/dev/shm";
  const std::string folder = parent + "/kel." + std::to_string(uid);
  if (mkdir(folder.c_str(), 0700) == 0)
    chmod(folder.c_str(), 0700);  // whatever the umask left
  if (!privateFolder(folder)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return std::string();
  }
  return folder + "/";
}

uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 1469598103934665603ull;
  for (unsigned char c : text) {
    hash ^= c;
    hash *= 1099511628211ull;
  }
  return hash;
}

// The file name of a named object in the folder: "o." and the name's UTF-8 bytes with
// everything but letters, digits, '-' and '_' written as %XX; a long name keeps its start
// and a hash of all. Files being made are named "n.<pid>.<number>".
std::string FileNameFor(const std::wstring& name) {
  bool invalid = false;
  const std::string bytes = EncodeUtf8(name.data(), name.size(), &invalid);
  static const char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  for (unsigned char c : bytes) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_') {
      encoded += static_cast<char>(c);
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 15];
    }
  }
  if (encoded.size() > kMaxEncodedName) {
    char hash[24];
    snprintf(hash, sizeof hash, "~%016llx", static_cast<unsigned long long>(Fnv1a(bytes)));
    encoded = encoded.substr(0, kMaxEncodedName - 17) + hash;
  }
  return "o." + encoded;
}

// --- Per-process mappings -------------------------------------------------------------

struct Mapping {
  Header* header = nullptr;
  // The object's file: views of a section are mapped from it, and its size is looked at
  // before the header is touched (see HeaderUsable).
  int fd = -1;
  Kind kind = kEvent;               // as the header said when it was made or opened
  std::atomic<bool> broken{false};  // the file lost the header: see Retire
  bool named = false;
  dev_t dev = 0;
  ino_t ino = 0;
  std::string path;       // named: the file's path
  bool released = false;  // named: this process's holder entry was dropped at exit
  // A mutex's header stays mapped: a thread of this process may still own the mutex,
  // and that thread's robust list points into the header.
  bool keepMapped = false;
  ~Mapping() {
    if (header && !keepMapped)
      munmap(header, kHeaderBytes);
    if (fd >= 0)
      close(fd);
  }
};

struct Objects {
  std::mutex mutex;
  std::map<std::pair<dev_t, ino_t>, std::weak_ptr<Mapping>> named;  // guarded by mutex
  uint64_t nextTemporary = 0;                                       // guarded by mutex
  bool used = false;  // a named object was made or opened; guarded by mutex
};

Objects& TheObjects() {
  static Objects* objects = new Objects();  // outlives the handles closed at exit
  return *objects;
}

// True while the object's file still holds its whole, complete header. Another process of
// the user may cut the file short (or cut it and let it grow again, zero-filled): touching
// a page of the header past the file's end would kill this process, so every use of the
// header asks first, and an object whose file lost its header is a broken one whose calls
// fail (ERROR_INVALID_HANDLE). A cut between the look and the use is not caught.
//
// A broken header is retired at once: a private page of zeros takes its place in this
// process, so that what still points into it never faults: this process's lists of the
// robust mutexes its threads hold (which the C library walks and links through the
// mutexes themselves) and a waiter's futex.
bool HeaderUsable(Mapping& m) {
  if (!m.header || m.broken.load(std::memory_order_acquire))
    return false;
  struct stat st;
  if (m.fd >= 0 && fstat(m.fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= kHeaderBytes &&
      m.header->magic.load(std::memory_order_acquire) == kMagic) {
    return true;
  }
  bool expected = false;
  if (m.broken.compare_exchange_strong(expected, true)) {
    mmap(m.header, kHeaderBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED,
         -1, 0);
  }
  return false;
}

// The mutexes the calling thread owns. Each sits in the thread's list of robust mutexes,
// whose links the C library writes whenever the thread takes or gives back another robust
// mutex: before that, a mutex whose file was cut is retired.
//
// The list is reached through a plain pointer that stays readable for the thread's whole
// life: the process's last handles are dropped by a static destructor, after the main
// thread's thread-local objects are gone, and the list must then read as empty.
using OwnedList = std::vector<std::weak_ptr<Mapping>>;
thread_local OwnedList* tl_owned = nullptr;
thread_local bool tl_ownedGone = false;

struct OwnedListHolder {
  OwnedList list;
  OwnedListHolder() { tl_owned = &list; }
  ~OwnedListHolder() {
    tl_owned = nullptr;
    tl_ownedGone = true;
  }
};

// The calling thread's list; made on first need unless the thread is ending.
OwnedList* OwnedMutexes(bool make) {
  if (!tl_owned && make && !tl_ownedGone) {
    static thread_local OwnedListHolder holder;
    (void)holder;
  }
  return tl_owned;
}

void CheckOwnedMutexes() {
  OwnedList* owned = OwnedMutexes(false);
  if (!owned)
    return;
  for (const std::weak_ptr<Mapping>& entry : *owned) {
    if (std::shared_ptr<Mapping> m = entry.lock())
      HeaderUsable(*m);
  }
}

void NoteOwned(const std::shared_ptr<Mapping>& m) {
  if (OwnedList* owned = OwnedMutexes(true))
    owned->push_back(m);
}

void NoteReleased(const Mapping* m) {
  OwnedList* owned = OwnedMutexes(false);
  if (!owned)
    return;
  for (auto it = owned->begin(); it != owned->end(); ++it) {
    std::shared_ptr<Mapping> entry = it->lock();
    if (!entry || entry.get() == m) {
      owned->erase(it);
      return;
    }
  }
}

// Removes the name when it still leads to the mapping's file (only the process that
// marked the header dead calls this, so the name cannot have been made again meanwhile
// unless someone else removed it first, which the inode check sees).
void UnlinkIfSame(const Mapping& m) {
  struct stat st;
  if (stat(m.path.c_str(), &st) == 0 && st.st_dev == m.dev && st.st_ino == m.ino)
    unlink(m.path.c_str());
}

// Drops one handle of this process (or all of them); removes the name with the last
// holder. Called with TheObjects().mutex held.
void DropLocked(Mapping& m, int pid, bool all) {
  if (!m.named || m.released)
    return;
  if (!HeaderUsable(m)) {
    // A broken object counts no holders any more: its name goes, so that it can be made
    // afresh.
    m.released = true;
    UnlinkIfSame(m);
    return;
  }
  bool remove = false;
  {
    HeaderLock lock(m.header);
    RemoveHolderLocked(m.header, pid, all);
    PruneLocked(m.header);
    if (m.header->holderCount == 0 && !m.header->dead) {
      m.header->dead = 1;
      remove = true;
    }
  }
  if (remove)
    UnlinkIfSame(m);
}

void SweepLocked(const std::string& folder);

// Every handle of the process counts as closed when it exits normally; objects that only
// ended processes held go with it (as the system would have closed their handles).
struct ReleaseAtExit {
  ~ReleaseAtExit() {
    Objects& objects = TheObjects();
    std::lock_guard<std::mutex> guard(objects.mutex);
    for (auto& entry : objects.named) {
      std::shared_ptr<Mapping> m = entry.second.lock();
      if (!m || m->released)
        continue;
      DropLocked(*m, getpid(), true);
      m->released = true;
    }
    if (objects.used) {
      const std::string folder = ObjectFolder();
      if (!folder.empty())
        SweepLocked(folder);
    }
  }
} g_releaseAtExit;

// --- Handles --------------------------------------------------------------------------

class NamedHandle : public WaitableObject {
 public:
  NamedHandle(std::shared_ptr<Mapping> mapping) : mapping_(std::move(mapping)), pid_(getpid()) {}
  ~NamedHandle() override {
    if (getpid() != pid_)
      return;  // a copy a forked child inherited: it never counted as a holder
    std::lock_guard<std::mutex> guard(TheObjects().mutex);
    DropLocked(*mapping_, pid_, false);
  }
  Header* header() const { return mapping_->header; }
  const std::shared_ptr<Mapping>& mapping() const { return mapping_; }

  DWORD TryWait() override { return WaitImpl(0, true); }
  DWORD WaitReal(DWORD realMilliseconds) override { return WaitImpl(realMilliseconds, false); }

 private:
  DWORD WaitImpl(DWORD ms, bool once);
  DWORD WaitEvent(DWORD ms, bool once);
  DWORD WaitMutex(DWORD ms, bool once);

  std::shared_ptr<Mapping> mapping_;
  int pid_;
};

struct timespec RelativeTimeout(DWORD ms) {
  struct timespec ts;
  ts.tv_sec = ms / 1000;
  ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  return ts;
}

long FutexWait(std::atomic<uint32_t>* word, uint32_t expected, DWORD ms) {
  struct timespec ts = RelativeTimeout(ms);
  return syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAIT, expected,
                 ms == INFINITE ? nullptr : &ts, nullptr, 0);
}

void FutexWake(std::atomic<uint32_t>* word, int count) {
  syscall(SYS_futex, reinterpret_cast<uint32_t*>(word), FUTEX_WAKE, count, nullptr, nullptr, 0);
}

uint32_t MonotonicMs() {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<uint32_t>(static_cast<uint64_t>(ts.tv_sec) * 1000 +
                               static_cast<uint64_t>(ts.tv_nsec) / 1000000);
}

// Under the header lock: takes the event when it is set or a set released a waiter.
bool TakeEventLocked(Header* h) {
  if (h->signaled) {
    if (!h->manualReset)
      h->signaled = 0;
    return true;
  }
  if (!h->manualReset && h->grants > 0) {
    --h->grants;
    return true;
  }
  return false;
}

DWORD NamedHandle::WaitImpl(DWORD ms, bool once) {
  if (!HeaderUsable(*mapping_)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  switch (mapping_->kind) {
    case kEvent:
      return WaitEvent(ms, once);
    case kMutex:
      return WaitMutex(ms, once);
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
  }
}

void LockHeader(Header* h) {
  CheckOwnedMutexes();
  if (pthread_mutex_lock(&h->lock) == EOWNERDEAD)
    pthread_mutex_consistent(&h->lock);
}

DWORD NamedHandle::WaitEvent(DWORD ms, bool once) {
  Header* h = header();
  const uint32_t start = MonotonicMs();
  LockHeader(h);
  if (TakeEventLocked(h)) {
    pthread_mutex_unlock(&h->lock);
    return WAIT_OBJECT_0;
  }
  Holder* me = FindHolderLocked(h, getpid());
  if (once || !me) {
    pthread_mutex_unlock(&h->lock);
    if (!me && !once) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    return WAIT_TIMEOUT;
  }
  const uint32_t startSeq = h->seq.load();
  ++me->waiting;
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    DWORD remaining = INFINITE;
    if (ms != INFINITE) {
      const uint32_t elapsed = MonotonicMs() - start;
      if (elapsed >= ms)
        break;
      remaining = ms - elapsed;
    }
    // A long wait looks at the file now and then: one cut short meanwhile ends it.
    const DWORD sleep = remaining > kLookSliceMs ? kLookSliceMs : remaining;
    const uint32_t seq = h->seq.load();
    pthread_mutex_unlock(&h->lock);
    FutexWait(&h->seq, seq, sleep);
    if (!HeaderUsable(*mapping_)) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;  // the header (and this thread's count in it) is gone
    }
    LockHeader(h);
    const bool released =
        h->manualReset ? (h->signaled || h->seq.load() != startSeq) : TakeEventLocked(h);
    if (released) {
      result = WAIT_OBJECT_0;
      break;
    }
  }
  if (Holder* again = FindHolderLocked(h, getpid())) {
    if (again->waiting > 0)
      --again->waiting;
  }
  pthread_mutex_unlock(&h->lock);
  return result;
}

DWORD NamedHandle::WaitMutex(DWORD ms, bool once) {
  Header* h = header();
  LockHeader(h);
  if (h->ownerPid == getpid() && h->ownerTid == Tid()) {
    ++h->recursion;
    pthread_mutex_unlock(&h->lock);
    return WAIT_OBJECT_0;
  }
  pthread_mutex_unlock(&h->lock);
  CheckOwnedMutexes();
  int r;
  if (once) {
    r = pthread_mutex_trylock(&h->owned);
  } else if (ms == INFINITE) {
    r = pthread_mutex_lock(&h->owned);
  } else {
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_nsec -= 1000000000L;
      ++deadline.tv_sec;
    }
    r = pthread_mutex_timedlock(&h->owned, &deadline);
  }
  if (r == EBUSY || r == ETIMEDOUT)
    return WAIT_TIMEOUT;
  bool abandoned = false;
  if (r == EOWNERDEAD) {
#if defined(__SANITIZE_THREAD__)
    // ThreadSanitizer's timed lock counts only a plain success as taken (its lock and trylock
    // count an abandoned mutex too): say that this thread holds it now.
    if (!once && ms != INFINITE) {
      __tsan_mutex_pre_lock(&h->owned, __tsan_mutex_try_lock);
      __tsan_mutex_post_lock(&h->owned, __tsan_mutex_try_lock, 0);
    }
#endif
    pthread_mutex_consistent(&h->owned);
    abandoned = true;
  } else if (r != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return WAIT_FAILED;
  }
  NoteOwned(mapping_);
  LockHeader(h);
  h->ownerPid = getpid();
  h->ownerTid = Tid();
  h->recursion = 1;
  pthread_mutex_unlock(&h->lock);
  return abandoned ? WAIT_ABANDONED : WAIT_OBJECT_0;
}

// The number of threads waiting on an event, leaving out processes that are gone.
uint32_t LiveWaitersLocked(Header* h) {
  uint32_t total = 0;
  for (uint32_t i = 0; i < h->holderCount && i < kMaxHolders; ++i) {
    Holder& holder = h->holders[i];
    if (holder.waiting == 0)
      continue;
    if (holder.pid != getpid() && kill(holder.pid, 0) != 0 && errno == ESRCH) {
      holder.waiting = 0;
      continue;
    }
    total += holder.waiting;
  }
  return total;
}

// --- Making and opening ---------------------------------------------------------------

struct Request {
  Kind kind;
  std::wstring name;  // empty: unnamed
  bool create;
  // Create only:
  bool manualReset = false;
  bool initialState = false;
  bool initialOwner = false;
  uint64_t size = 0;
};

void InitHeader(Header* h, const Request& request) {
  h->kind = request.kind;
  h->size = request.size;
  InitRobustMutex(&h->lock);
  h->dead = 0;
  h->creator = getpid();
  h->holderCount = 0;
  AddHandleLocked(h);
  h->nameUnits = static_cast<uint32_t>(request.name.size());
  for (size_t i = 0; i < request.name.size(); ++i)
    h->name[i] = static_cast<uint16_t>(request.name[i]);
  h->manualReset = request.manualReset ? 1 : 0;
  h->signaled = request.initialState ? 1 : 0;
  h->grants = 0;
  h->seq.store(0);
  InitRobustMutex(&h->owned);
  h->ownerPid = 0;
  h->ownerTid = 0;
  h->recursion = 0;
  if (request.kind == kMutex && request.initialOwner) {
    // Nobody else sees the new mutex yet, so this always takes it; a try never orders it
    // against the locks held here.
    pthread_mutex_trylock(&h->owned);
    h->ownerPid = getpid();
    h->ownerTid = Tid();
    h->recursion = 1;
  }
}

bool SameName(const Header* h, const std::wstring& name) {
  if (h->nameUnits != name.size())
    return false;
  for (size_t i = 0; i < name.size(); ++i) {
    if (h->name[i] != static_cast<uint16_t>(name[i]))
      return false;
  }
  return true;
}

// Makes a complete object in a new file (`fd` open on it); null with the last error set.
std::shared_ptr<Mapping> MakeInFile(int fd, const Request& request) {
  CheckOwnedMutexes();  // an owned mutex is taken below
  const uint64_t total = kHeaderBytes + (request.kind == kSection ? request.size : 0);
  if (ftruncate(fd, static_cast<off_t>(total)) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The memory of a section is committed now, so that writing to it never faults later.
  if (request.kind == kSection && posix_fallocate(fd, 0, static_cast<off_t>(total)) != 0) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  void* address = mmap(nullptr, kHeaderBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (address == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  auto m = std::make_shared<Mapping>();
  m->header = static_cast<Header*>(address);
  m->kind = request.kind;
  m->keepMapped = request.kind == kMutex;
  InitHeader(m->header, request);
  m->header->magic.store(kMagic, std::memory_order_release);
  return m;
}

std::shared_ptr<Mapping> MakeUnnamed(const Request& request) {
  int fd = memfd_create("kel-object", MFD_CLOEXEC);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return nullptr;
  }
  auto m = MakeInFile(fd, request);
  if (!m) {
    close(fd);
    return nullptr;
  }
  m->fd = fd;
  if (request.kind == kMutex && request.initialOwner)
    NoteOwned(m);
  SetLastError(ERROR_SUCCESS);
  return m;
}

enum class Step { kDone, kFailed, kRetry, kAbsent };

// Publishes a new object as `path` in `folder`. kAbsent never; kRetry when the name exists.
Step TryCreate(const Request& request,
               const std::string& folder,
               const std::string& path,
               std::shared_ptr<Mapping>* out) {
  Objects& objects = TheObjects();
  const std::string temporary =
      folder + "n." + std::to_string(getpid()) + "." + std::to_string(objects.nextTemporary++);
  int fd = open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    SetLastErrorFromErrno(errno);
    return Step::kFailed;
  }
  fchmod(fd, 0600);  // whatever the umask
  auto m = MakeInFile(fd, request);
  if (!m) {
    close(fd);
    unlink(temporary.c_str());
    return Step::kFailed;
  }
  if (link(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temporary.c_str());
    if (request.kind == kMutex && request.initialOwner)
      pthread_mutex_unlock(&m->header->owned);
    m->keepMapped = false;  // nobody owns this mutex: its header may go
    close(fd);
    if (error == EEXIST)
      return Step::kRetry;
    SetLastErrorFromErrno(error);
    return Step::kFailed;
  }
  unlink(temporary.c_str());
  if (request.kind == kMutex && request.initialOwner)
    NoteOwned(m);
  struct stat st;
  fstat(fd, &st);
  m->fd = fd;
  m->named = true;
  m->dev = st.st_dev;
  m->ino = st.st_ino;
  m->path = path;
  objects.named[{m->dev, m->ino}] = m;
  *out = m;
  SetLastError(ERROR_SUCCESS);
  return Step::kDone;
}

// Removes `path` when it still names the file behind `fd`.
void UnlinkIfSameFile(const std::string& path, const struct stat& opened) {
  struct stat now;
  if (lstat(path.c_str(), &now) == 0 && now.st_dev == opened.st_dev && now.st_ino == opened.st_ino)
    unlink(path.c_str());
}

// Opens the object published under `path`; kAbsent when there is none (or only a dead
// one, which it then removes).
Step TryOpen(const Request& request, const std::string& path, std::shared_ptr<Mapping>* out) {
  int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT)
      return Step::kAbsent;
    SetLastError(errno == ELOOP ? ERROR_ACCESS_DENIED : Win32ErrorFromErrno(errno));
    return Step::kFailed;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() ||
      (st.st_mode & 077) != 0) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return Step::kFailed;
  }
  if (static_cast<uint64_t>(st.st_size) < kHeaderBytes) {
    // Published names always lead to a whole object: this one's file was cut short. It is
    // broken for good; its name goes, so that the object can be made afresh.
    close(fd);
    UnlinkIfSameFile(path, st);
    return Step::kRetry;
  }
  Objects& objects = TheObjects();
  std::shared_ptr<Mapping> m;
  auto it = objects.named.find({st.st_dev, st.st_ino});
  if (it != objects.named.end())
    m = it->second.lock();
  bool fresh = false;
  if (!m || m->released) {
    void* address = mmap(nullptr, kHeaderBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
      close(fd);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return Step::kFailed;
    }
    m = std::make_shared<Mapping>();
    m->header = static_cast<Header*>(address);
    m->named = true;
    m->dev = st.st_dev;
    m->ino = st.st_ino;
    m->path = path;
    m->fd = fd;  // from here on the mapping closes it
    fresh = true;
    if (m->header->magic.load(std::memory_order_acquire) != kMagic) {
      // Cut short and grown again: the header is zeros. Broken for good, as above.
      UnlinkIfSameFile(path, st);
      return Step::kRetry;
    }
    m->kind = static_cast<Kind>(m->header->kind);
    m->keepMapped = m->kind == kMutex;
  } else {
    close(fd);
    if (!HeaderUsable(*m)) {
      UnlinkIfSameFile(path, st);
      return Step::kRetry;
    }
  }
  Header* h = m->header;
  bool remove = false;
  DWORD error = ERROR_SUCCESS;
  {
    HeaderLock lock(h);
    if (h->dead) {
      error = ERROR_FILE_NOT_FOUND;
    } else {
      PruneLocked(h);
      if (h->holderCount == 0) {
        h->dead = 1;
        remove = true;
        error = ERROR_FILE_NOT_FOUND;
      } else if (h->kind != request.kind || !SameName(h, request.name)) {
        error = ERROR_INVALID_HANDLE;
      } else if (!AddHandleLocked(h)) {
        error = ERROR_NOT_ENOUGH_MEMORY;
      }
    }
  }
  if (remove)
    UnlinkIfSame(*m);
  if (error == ERROR_FILE_NOT_FOUND)
    return Step::kRetry;
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return Step::kFailed;
  }
  if (fresh)
    objects.named[{m->dev, m->ino}] = m;
  *out = m;
  return Step::kDone;
}

bool ValidName(const wchar_t* name, std::wstring* out) {
  *out = name ? std::wstring(name) : std::wstring();
  if (out->size() > kMaxNameUnits) {
    SetLastError(ERROR_FILENAME_EXCED_RANGE);
    return false;
  }
  return true;
}

// Creates (create) or opens the object; null with the last error set. A created object
// leaves ERROR_SUCCESS as the last error, an opened one by a create ERROR_ALREADY_EXISTS.
std::shared_ptr<Mapping> Attach(const Request& request) {
  if (request.name.empty()) {
    if (!request.create) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    return MakeUnnamed(request);
  }
  const std::string folder = ObjectFolder();
  if (folder.empty())
    return nullptr;
  const std::string path = folder + FileNameFor(request.name);
  Objects& objects = TheObjects();
  std::lock_guard<std::mutex> guard(objects.mutex);
  if (!objects.used) {
    // The first use in this process removes what only ended processes held.
    objects.used = true;
    SweepLocked(folder);
  }
  // Forget the objects this process no longer maps, so the table does not grow with the
  // objects made and closed over time.
  for (auto it = objects.named.begin(); it != objects.named.end();) {
    if (it->second.expired())
      it = objects.named.erase(it);
    else
      ++it;
  }
  // A name that keeps changing under us (made and removed by others) ends the attempts.
  for (int attempt = 0; attempt < 64; ++attempt) {
    std::shared_ptr<Mapping> m;
    Step step = Step::kAbsent;
    if (request.create) {
      step = TryCreate(request, folder, path, &m);
      if (step == Step::kDone)
        return m;
      if (step == Step::kFailed)
        return nullptr;
    }
    step = TryOpen(request, path, &m);
    if (step == Step::kDone) {
      SetLastError(request.create ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
      return m;
    }
    if (step == Step::kFailed)
      return nullptr;
    if (step == Step::kAbsent && !request.create) {
      SetLastError(ERROR_FILE_NOT_FOUND);
      return nullptr;
    }
  }
  SetLastError(ERROR_BUSY);
  return nullptr;
}

HANDLE AttachHandle(const Request& request) {
  std::shared_ptr<Mapping> m = Attach(request);
  if (!m)
    return nullptr;
  const DWORD error = GetLastError();
  HANDLE handle = RegisterHandle(std::make_shared<NamedHandle>(std::move(m)));
  SetLastError(error);
  return handle;
}

// Opens the existing object of `kind` named `name` (the Open*W calls).
HANDLE OpenNamed(Kind kind, const wchar_t* name) {
  Request request{kind, {}, false};
  if (!ValidName(name, &request.name))
    return nullptr;
  return AttachHandle(request);
}

std::shared_ptr<NamedHandle> LookupKind(HANDLE handle, Kind kind) {
  auto object = LookupHandleAs<NamedHandle>(handle);
  if (!object || object->mapping()->kind != kind || !HeaderUsable(*object->mapping())) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

// --- Views ----------------------------------------------------------------------------

struct View {
  size_t length;
  uint64_t offset;  // in the section
  bool writable;
  std::shared_ptr<Mapping> mapping;  // keeps the section's descriptor for later views
};

// The mapped views by base address. Kept for the whole process (never destroyed), since
// threads that outlive main may still map and unmap.
struct Views {
  std::mutex mutex;
  std::map<uintptr_t, View> byBase;  // guarded by mutex
};

Views& TheViews() {
  static Views* views = new Views();
  return *views;
}

uint64_t SectionSize(const Mapping& m) {
  struct stat st;
  if (m.fd >= 0 && fstat(m.fd, &st) == 0 && static_cast<uint64_t>(st.st_size) >= kHeaderBytes)
    return static_cast<uint64_t>(st.st_size) - kHeaderBytes;
  return 0;
}

}  // namespace

std::string NamedObjectFolder() {
  return ObjectFolder();
}

std::vector<std::string> NamedObjectFiles() {
  std::vector<std::string> out;
  const std::string folder = ObjectFolder();
  DIR* dir = folder.empty() ? nullptr : opendir(folder.c_str());
  if (!dir)
    return out;
  while (struct dirent* entry = readdir(dir)) {
    if (strncmp(entry->d_name, "o.", 2) == 0 || strncmp(entry->d_name, "n.", 2) == 0)
      out.push_back(entry->d_name);
  }
  closedir(dir);
  return out;
}

void SweepNamedObjects() {
  const std::string folder = ObjectFolder();
  if (folder.empty())
    return;
  std::lock_guard<std::mutex> guard(TheObjects().mutex);
  SweepLocked(folder);
}

namespace {

// Removes the objects of `folder` that only ended processes held, those whose file was cut
// short (or grown again without its header), and the half-made ones whose maker ended.
// Under TheObjects().mutex.
void SweepLocked(const std::string& folder) {
  DIR* dir = opendir(folder.c_str());
  if (!dir)
    return;
  std::vector<std::string> files;
  while (struct dirent* entry = readdir(dir)) {
    if (strncmp(entry->d_name, "o.", 2) == 0 || strncmp(entry->d_name, "n.", 2) == 0)
      files.push_back(entry->d_name);
  }
  closedir(dir);
  for (const std::string& file : files) {
    const std::string path = folder + file;
    if (file.compare(0, 2, "n.") == 0) {
      // A file being made: left behind only by a process that died making it.
      const int pid = atoi(file.c_str() + 2);
      if (pid > 0 && ProcessStartTime(pid) == 0)
        unlink(path.c_str());
      continue;
    }
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
      continue;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
      close(fd);
      continue;
    }
    if (static_cast<uint64_t>(st.st_size) < kHeaderBytes) {
      close(fd);
      UnlinkIfSameFile(path, st);
      continue;
    }
    void* address = mmap(nullptr, kHeaderBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (address == MAP_FAILED) {
      close(fd);
      continue;
    }
    Mapping look;  // this sweep's own: no thread owns a mutex through it
    look.header = static_cast<Header*>(address);
    look.fd = fd;
    bool remove = false;
    if (!HeaderUsable(look)) {
      remove = true;
    } else {
      HeaderLock lock(look.header);
      PruneLocked(look.header);
      if (look.header->holderCount == 0 && !look.header->dead) {
        look.header->dead = 1;
        remove = true;
      }
    }
    if (remove)
      UnlinkIfSameFile(path, st);
  }
}

}  // namespace

size_t TrackedNamedObjectCount() {
  Objects& objects = TheObjects();
  std::lock_guard<std::mutex> guard(objects.mutex);
  return objects.named.size();
}

int NamedEventWaiters(HANDLE event) {
  auto object = LookupKind(event, kEvent);
  if (!object)
    return -1;
  Header* h = object->header();
  HeaderLock lock(h);
  return static_cast<int>(LiveWaitersLocked(h));
}

}  // namespace kel::win32

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES,
                    BOOL manualReset,
                    BOOL initialState,
                    const wchar_t* name) {
  using namespace kel::win32;
  Request request{kEvent, {}, true};
  if (!ValidName(name, &request.name))
    return nullptr;
  request.manualReset = manualReset != FALSE;
  request.initialState = initialState != FALSE;
  return AttachHandle(request);
}

HANDLE OpenEventW(DWORD, BOOL, const wchar_t* name) {
  return kel::win32::OpenNamed(kel::win32::kEvent, name);
}

BOOL SetEvent(HANDLE event) {
  using namespace kel::win32;
  auto object = LookupKind(event, kEvent);
  if (!object)
    return FALSE;
  Header* h = object->header();
  LockHeader(h);
  bool wake = false;
  if (h->manualReset) {
    h->signaled = 1;
    wake = true;
  } else if (LiveWaitersLocked(h) > h->grants) {
    ++h->grants;  // one waiter is released; the event itself stays clear
    wake = true;
  } else {
    h->signaled = 1;
  }
  if (wake)
    h->seq.fetch_add(1);
  pthread_mutex_unlock(&h->lock);
  if (wake)
    FutexWake(&h->seq, INT_MAX);
  return TRUE;
}

BOOL ResetEvent(HANDLE event) {
  using namespace kel::win32;
  auto object = LookupKind(event, kEvent);
  if (!object)
    return FALSE;
  Header* h = object->header();
  LockHeader(h);
  h->signaled = 0;
  pthread_mutex_unlock(&h->lock);
  return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, const wchar_t* name) {
  using namespace kel::win32;
  Request request{kMutex, {}, true};
  if (!ValidName(name, &request.name))
    return nullptr;
  request.initialOwner = initialOwner != FALSE;
  return AttachHandle(request);
}

HANDLE OpenMutexW(DWORD, BOOL, const wchar_t* name) {
  return kel::win32::OpenNamed(kel::win32::kMutex, name);
}

BOOL ReleaseMutex(HANDLE mutex) {
  using namespace kel::win32;
  auto object = LookupKind(mutex, kMutex);
  if (!object)
    return FALSE;
  Header* h = object->header();
  LockHeader(h);
  if (h->ownerPid != getpid() || h->ownerTid != Tid() || h->recursion == 0) {
    pthread_mutex_unlock(&h->lock);
    SetLastError(ERROR_NOT_OWNER);
    return FALSE;
  }
  if (--h->recursion > 0) {
    pthread_mutex_unlock(&h->lock);
    return TRUE;
  }
  h->ownerPid = 0;
  h->ownerTid = 0;
  pthread_mutex_unlock(&h->lock);
  NoteReleased(object->mapping().get());
  pthread_mutex_unlock(&h->owned);
  return TRUE;
}

HANDLE CreateFileMappingW(HANDLE file,
                          LPSECURITY_ATTRIBUTES,
                          DWORD protect,
                          DWORD maximumSizeHigh,
                          DWORD maximumSizeLow,
                          const wchar_t* name) {
  using namespace kel::win32;
  const uint64_t size = (static_cast<uint64_t>(maximumSizeHigh) << 32) | maximumSizeLow;
  const DWORD protection = protect & 0xFFu;
  if (file != INVALID_HANDLE_VALUE || size == 0 || size > kMaxSectionBytes ||
      (protection != PAGE_READWRITE && protection != PAGE_READONLY)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Request request{kSection, {}, true};
  if (!ValidName(name, &request.name))
    return nullptr;
  request.size = size;
  return AttachHandle(request);
}

HANDLE OpenFileMappingW(DWORD, BOOL, const wchar_t* name) {
  return kel::win32::OpenNamed(kel::win32::kSection, name);
}

void* MapViewOfFile(HANDLE mapping,
                    DWORD desiredAccess,
                    DWORD fileOffsetHigh,
                    DWORD fileOffsetLow,
                    SIZE_T bytes) {
  using namespace kel::win32;
  auto object = LookupKind(mapping, kSection);
  if (!object)
    return nullptr;
  const uint64_t offset = (static_cast<uint64_t>(fileOffsetHigh) << 32) | fileOffsetLow;
  const uint64_t size = SectionSize(*object->mapping());
  if (offset % kViewGranularity != 0) {
    SetLastError(ERROR_MAPPED_ALIGNMENT);
    return nullptr;
  }
  if (offset >= size || bytes > size - offset) {
    SetLastError(ERROR_ACCESS_DENIED);
    return nullptr;
  }
  const size_t length = bytes ? bytes : static_cast<size_t>(size - offset);
  const bool writable = (desiredAccess & (FILE_MAP_WRITE | FILE_MAP_COPY)) != 0 ||
                        desiredAccess == FILE_MAP_ALL_ACCESS;
  void* address =
      mmap(nullptr, length, writable ? PROT_READ | PROT_WRITE : PROT_READ,
           (desiredAccess & FILE_MAP_COPY) && desiredAccess != FILE_MAP_ALL_ACCESS ? MAP_PRIVATE
                                                                                   : MAP_SHARED,
           object->mapping()->fd, static_cast<off_t>(kHeaderBytes + offset));
  if (address == MAP_FAILED) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Views& views = TheViews();
  std::lock_guard<std::mutex> guard(views.mutex);
  views.byBase[reinterpret_cast<uintptr_t>(address)] =
      View{length, offset, writable, object->mapping()};
  return address;
}

BOOL UnmapViewOfFile(const void* baseAddress) {
  using namespace kel::win32;
  View view;
  {
    Views& views = TheViews();
    std::lock_guard<std::mutex> guard(views.mutex);
    auto it = views.byBase.find(reinterpret_cast<uintptr_t>(baseAddress));
    if (it == views.byBase.end()) {
      SetLastError(ERROR_INVALID_ADDRESS);
      return FALSE;
    }
    view = std::move(it->second);
    views.byBase.erase(it);
  }
  munmap(const_cast<void*>(baseAddress), view.length);
  return TRUE;
}

SIZE_T VirtualQuery(const void* address, MEMORY_BASIC_INFORMATION* buffer, SIZE_T length) {
  using namespace kel::win32;
  if (!buffer || length < sizeof(MEMORY_BASIC_INFORMATION)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const uintptr_t at = reinterpret_cast<uintptr_t>(address);
  Views& views = TheViews();
  std::lock_guard<std::mutex> guard(views.mutex);
  auto it = views.byBase.upper_bound(at);
  if (it == views.byBase.begin()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  --it;
  const size_t pages = (it->second.length + 4095) / 4096 * 4096;
  if (at >= it->first + pages) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The pages of the view that the section's file still holds: another process may have
  // cut the file short, and touching a page past its end would kill this process.
  size_t backed = 0;
  struct stat st;
  if (it->second.mapping->fd >= 0 && fstat(it->second.mapping->fd, &st) == 0) {
    const uint64_t fileEnd = (static_cast<uint64_t>(st.st_size) + 4095) / 4096 * 4096;
    const uint64_t viewStart = kHeaderBytes + it->second.offset;
    if (fileEnd > viewStart)
      backed = static_cast<size_t>(std::min<uint64_t>(fileEnd - viewStart, pages));
  }
  MEMORY_BASIC_INFORMATION info{};
  info.AllocationBase = reinterpret_cast<void*>(it->first);
  info.AllocationProtect = it->second.writable ? PAGE_READWRITE : PAGE_READONLY;
  if (at < it->first + backed) {
    info.BaseAddress = info.AllocationBase;
    info.RegionSize = backed;
    info.State = MEM_COMMIT;
    info.Protect = info.AllocationProtect;
  } else {
    info.BaseAddress = reinterpret_cast<void*>(it->first + backed);
    info.RegionSize = pages - backed;
    info.State = MEM_RESERVE;
    info.Protect = 0;
  }
  info.Type = MEM_MAPPED;
  *buffer = info;
  return sizeof(MEMORY_BASIC_INFORMATION);
}

DWORD KelGetObjectCreatorProcessId(HANDLE object) {
  using namespace kel::win32;
  auto named = LookupHandleAs<NamedHandle>(object);
  if (!named) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!named->mapping()->named) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!HeaderUsable(*named->mapping())) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  return static_cast<DWORD>(named->header()->creator);
}

DWORD KelGetObjectHolderProcessIds(HANDLE object, DWORD* processIds, DWORD capacity) {
  using namespace kel::win32;
  auto named = LookupHandleAs<NamedHandle>(object);
  if (!named) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!named->mapping()->named) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  if (!HeaderUsable(*named->mapping())) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  Header* h = named->header();
  HeaderLock lock(h);
  PruneLocked(h);
  for (uint32_t i = 0; i < h->holderCount && i < capacity && processIds; ++i)
    processIds[i] = static_cast<DWORD>(h->holders[i].pid);
  return h->holderCount;
}
