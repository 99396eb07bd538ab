// The user's window directory (WindowDirectory.h) over a named section and a named
// mutex of the Windows stand-in.
#include "platform/winuser/WindowDirectory.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>

#include "platform/win32/control/Win32Control.h"
#include "win32/WinError.h"
#include "win32/WinSync.h"
#include "win32/WinUser.h"

namespace kelhost::winuser {
namespace {

// Shares a fixed table of places between the user's processes through a named section, with a
// named mutex around each use of it. The public calls each build a Locked, which gets the table
// from TableFor and holds the named mutex until the scope ends; without a table they answer a
// fallback. A process changes its own windows by place and id, checked by MinePlace, and finds
// another process's window by scanning for its id. A listed window counts only while its pid and
// start time still match a running process.
constexpr wchar_t kSectionName[] = L"KelWindowDirectory";
constexpr wchar_t kLockName[] = L"KelWindowDirectoryLock";
constexpr uint32_t kPlaces = 2048;
// Handle numbers: blocks of 4096 numbers (a step of 4) from 0x00010010 to below 2^32.
constexpr uint32_t kFirstHandle = 0x00010010u;
constexpr uint32_t kBlockNumbers = 4096;
// The division gives 262139 blocks of 16384 handle values, so the last number is 0xFFFFC00C and
// the sum in DirectoryHandleNumber cannot pass 2^32.
constexpr uint32_t kBlocks = (0xFFFFFFF0u - kFirstHandle) / (kBlockNumbers * 4);

// Lives in shared memory, so the fields have fixed widths and each process using the section must
// agree on their layout. The pid together with the start time names the owner, since a pid alone
// can be reused.
struct Place {
  uint32_t id;  // 0: free
  int32_t pid;
  uint64_t startTime;
  uint32_t threadId;
  uint32_t style;
  uint32_t enabled;  // read and written atomically: another process may change it
  uint32_t reserved;
  // Grows with each listing; the place index cannot give the order because freed places are filled
  // again.
  uint64_t order;
};

struct Table {
  uint32_t nextBlock;
  uint32_t reserved;
  uint64_t nextOrder;
  Place places[kPlaces];
};

struct Directory {
  std::mutex mutex;
  HANDLE section = nullptr;  // guarded by mutex; kept until the process ends
  HANDLE lock = nullptr;     // guarded by mutex
  Table* table = nullptr;    // guarded by mutex (set once)
  uint32_t block = 0;        // this process's current block; guarded by mutex
  // Starts as a spent block, so the first handle number fetches a block from the table.
  uint32_t used = kBlockNumbers;
};

// Never deleted, so calls made while static objects are being destroyed still find it.
Directory& D() {
  static Directory* directory = new Directory();
  return *directory;
}

uint64_t OwnStartTime() {
  static const uint64_t value = kel::win32::ProcessStartTime(getpid());
  return value;
}

// The table, made (create) or opened when it exists; null when it cannot be.
Table* TableFor(bool create) {
  Directory& d = D();
  std::lock_guard<std::mutex> guard(d.mutex);
  if (d.table)
    return d.table;
  // The lookup must not disturb the caller's last error, so it is put back on success and on
  // failure.
  const DWORD error = GetLastError();
  HANDLE section = create ? CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                               sizeof(Table), kSectionName)
                          : OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, kSectionName);
  HANDLE lock = section ? CreateMutexW(nullptr, FALSE, kLockName) : nullptr;
  void* view = lock ? MapViewOfFile(section, FILE_MAP_ALL_ACCESS, 0, 0, 0) : nullptr;
  MEMORY_BASIC_INFORMATION info{};
  // An existing section of that name may be smaller than Table, and using it would read past the
  // mapping. The steps are then undone and a later call tries again.
  if (!view || !VirtualQuery(view, &info, sizeof info) || info.RegionSize < sizeof(Table)) {
    if (view)
      UnmapViewOfFile(view);
    if (lock)
      CloseHandle(lock);
    if (section)
      CloseHandle(section);
    SetLastError(error);
    return nullptr;
  }
  d.section = section;
  d.lock = lock;
  d.table = static_cast<Table*>(view);
  SetLastError(error);
  return d.table;
}

// Holds the directory's lock (an abandoned lock is taken over: updates are single
// fields, so the table stays usable).
class Locked {
 public:
  explicit Locked(bool create) : table_(TableFor(create)) {
    // TableFor has released the Directory mutex by now, so the order is named mutex first, then
    // Directory mutex, as in DirectoryHandleNumber.
    if (table_)
      WaitForSingleObject(D().lock, INFINITE);
  }
  ~Locked() {
    if (table_)
      ReleaseMutex(D().lock);
  }
  Table* table() const { return table_; }

 private:
  Table* table_;
};

bool Alive(const Place& p) {
  if (p.pid == getpid())
    return p.startTime == OwnStartTime();
  const uint64_t start = kel::win32::ProcessStartTime(p.pid);
  return start != 0 && start == p.startTime;
}

bool Mine(const Place& p) {
  return p.id != 0 && p.pid == getpid() && p.startTime == OwnStartTime();
}

// The id is compared because a place can be unlisted and taken by another window; a stale place,
// or -1 from a failed listing, answers null.
Place* MinePlace(Table* t, int place, uint32_t id) {
  if (!t || place < 0 || place >= static_cast<int>(kPlaces))
    return nullptr;
  Place* p = &t->places[place];
  return Mine(*p) && p->id == id ? p : nullptr;
}

uint32_t LoadEnabled(const Place& p) {
  return __atomic_load_n(&p.enabled, __ATOMIC_ACQUIRE);
}

void StoreEnabled(Place& p, bool enabled) {
  __atomic_store_n(&p.enabled, enabled ? 1u : 0u, __ATOMIC_RELEASE);
}

ListedWindow Describe(const Place& p) {
  ListedWindow w;
  w.id = p.id;
  w.processId = static_cast<DWORD>(p.pid);
  w.threadId = p.threadId;
  w.style = p.style | (LoadEnabled(p) ? 0u : static_cast<DWORD>(WS_DISABLED));
  return w;
}

// Callers reject an id of 0 first, since free places carry it and would match.
Place* FindForeignLocked(Table* t, uint32_t id) {
  for (Place& p : t->places) {
    if (p.id == id && p.pid != getpid())
      return Alive(p) ? &p : nullptr;
  }
  return nullptr;
}

}  // namespace

uint32_t DirectoryHandleNumber() {
  Locked locked(true);
  Table* t = locked.table();
  if (!t)
    return 0;
  Directory& d = D();
  std::lock_guard<std::mutex> guard(d.mutex);
  if (d.used >= kBlockNumbers) {
    d.block = t->nextBlock % kBlocks;
    t->nextBlock = (t->nextBlock + 1) % kBlocks;
    d.used = 0;
  }
  // Block 0 starts at 0x00010010 and block 1 at 0x00014010, which is 4096 numbers times 4 further
  // on.
  return kFirstHandle + (d.block * kBlockNumbers + d.used++) * 4;
}

int DirectoryList(uint32_t id, DWORD threadId, DWORD style, bool enabled) {
  Locked locked(true);
  Table* t = locked.table();
  if (!t)
    return -1;
  for (uint32_t i = 0; i < kPlaces; ++i) {
    Place& p = t->places[i];
    if (p.id != 0 && Alive(p))
      continue;
    p.id = id;
    p.pid = getpid();
    p.startTime = OwnStartTime();
    p.threadId = threadId;
    p.style = style & ~static_cast<DWORD>(WS_DISABLED);
    StoreEnabled(p, enabled);
    p.order = t->nextOrder++;
    return static_cast<int>(i);
  }
  return -1;
}

void DirectoryUpdate(int place, uint32_t id, DWORD style) {
  Locked locked(false);
  if (Place* p = MinePlace(locked.table(), place, id))
    p->style = style & ~static_cast<DWORD>(WS_DISABLED);
}

void DirectorySetEnabled(int place, uint32_t id, bool enabled) {
  Locked locked(false);
  if (Place* p = MinePlace(locked.table(), place, id))
    StoreEnabled(*p, enabled);
}

bool DirectoryEnabled(int place, uint32_t id, bool fallback) {
  Locked locked(false);
  const Place* p = MinePlace(locked.table(), place, id);
  return p ? LoadEnabled(*p) != 0 : fallback;
}

// Clearing the id alone frees the place; the other fields are rewritten when it is taken again.
void DirectoryUnlist(int place, uint32_t id) {
  Locked locked(false);
  if (Place* p = MinePlace(locked.table(), place, id))
    p->id = 0;
}

void DirectoryUnlistAll() {
  Locked locked(false);
  Table* t = locked.table();
  if (!t)
    return;
  for (Place& p : t->places) {
    if (Mine(p))
      p.id = 0;
  }
}

std::vector<ListedWindow> DirectoryForeignWindows() {
  std::vector<std::pair<uint64_t, ListedWindow>> found;
  {
    Locked locked(false);
    Table* t = locked.table();
    if (!t)
      return {};
    for (const Place& p : t->places) {
      if (p.id != 0 && p.pid != getpid() && Alive(p))
        found.emplace_back(p.order, Describe(p));
    }
  }
  // Places are refilled out of order: a window with order 7 in place 0 must come after one with
  // order 3 in place 1.
  std::sort(found.begin(), found.end(),
            [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<ListedWindow> out;
  for (auto& entry : found)
    out.push_back(entry.second);
  return out;
}

bool DirectoryFindForeign(uint32_t id, ListedWindow* out) {
  Locked locked(false);
  Table* t = locked.table();
  if (!t || id == 0)
    return false;
  Place* p = FindForeignLocked(t, id);
  if (p && out)
    *out = Describe(*p);
  return p != nullptr;
}

bool DirectoryEnableForeign(uint32_t id, bool enable, bool* wasDisabled) {
  Locked locked(false);
  Table* t = locked.table();
  if (!t || id == 0)
    return false;
  Place* p = FindForeignLocked(t, id);
  if (!p)
    return false;
  if (wasDisabled)
    *wasDisabled = LoadEnabled(*p) == 0;
  StoreEnabled(*p, enable);
  return true;
}

}  // namespace kelhost::winuser
