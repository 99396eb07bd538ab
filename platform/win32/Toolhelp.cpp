// Toolhelp process snapshots and process image names (win32/WinToolhelp.h), read from
// /proc.
#include "win32/WinToolhelp.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/ProcFs.h"
#include "platform/win32/Win32Internal.h"
#include "platform/win32/control/Win32Control.h"
#include "win32/WinProcess.h"

namespace kel::win32 {
namespace {

// Lists processes from /proc into a snapshot and hands them out one entry at a time, and resolves
// the executable path behind a process handle. All records are read when the snapshot is created,
// so a walk shows the processes as they were then and touches /proc no more. The walk position
// lives in the snapshot, so everyone using the same handle shares it. Failures are reported
// through the last error.
struct ProcessRecord {
  DWORD pid = 0;
  DWORD parent = 0;
  DWORD threads = 0;
  DWORD ownerUid = 0;
  std::wstring name;
  std::wstring path;
};

class Snapshot : public HandleObject {
 public:
  explicit Snapshot(std::vector<ProcessRecord> records) : records_(std::move(records)) {}
  // The record at the walk's next place, moving on; false after the last.
  bool Take(bool first, ProcessRecord* out) {
    // Checking, copying and advancing happen under one lock, so two threads walking the same
    // snapshot never get the same place twice unless one of them rewinds.
    std::lock_guard<std::mutex> guard(mutex_);
    if (first)
      next_ = 0;
    if (next_ >= records_.size())
      return false;
    *out = records_[next_++];
    return true;
  }

 private:
  std::mutex mutex_;
  const std::vector<ProcessRecord> records_;
  size_t next_ = 0;  // guarded by mutex_
};

// The resolved executable of a process; "" when it cannot be read.
std::string ExecutableOf(DWORD pid) {
  std::string buffer(KEL_PROCESS_PATH_MAX, '\0');
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t length = readlink(link.c_str(), buffer.data(), buffer.size());
  // readlink cuts a long target without an error and adds no terminator, so a completely filled
  // buffer may hold a truncated path and counts as unreadable.
  if (length <= 0 || static_cast<size_t>(length) >= buffer.size())
    return std::string();
  buffer.resize(static_cast<size_t>(length));
  return buffer;
}

std::string ReadSmallFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The number after "<key>:" in /proc/<pid>/status; `field` picks among several (Uid).
bool StatusNumber(const std::string& status, const char* key, int field, DWORD* out) {
  // The leading newline ties the key to the start of a line, so "Uid" cannot match inside another
  // word; the newline put before the text lets the first line match too.
  const std::string prefix = std::string("\n") + key + ":";
  const size_t at = ("\n" + status).find(prefix);
  if (at == std::string::npos)
    return false;
  // The search ran on text shifted by one, hence the - 1. For "Name:\tx\nPPid:\t7" and key "PPid",
  // at is 8 and the prefix has 6 characters, so reading starts at index 13 of status, just after
  // the colon.
  std::istringstream line(status.substr(at + prefix.size() - 1));
  unsigned long value = 0;
  for (int i = 0; i <= field; ++i) {
    if (!(line >> value))
      return false;
  }
  *out = static_cast<DWORD>(value);
  return true;
}

bool ReadRecord(DWORD pid, ProcessRecord* record) {
  const std::string folder = "/proc/" + std::to_string(pid);
  const std::string status = ReadSmallFile(folder + "/status");
  if (status.empty())
    return false;  // gone meanwhile
  record->pid = pid;
  // A key that is not found leaves its field as it was, which is 0 in the fresh records
  // ListProcesses passes in.
  StatusNumber(status, "PPid", 0, &record->parent);
  StatusNumber(status, "Threads", 0, &record->threads);
  StatusNumber(status, "Uid", 1, &record->ownerUid);  // real, effective, saved, file system
  const std::string exe = ExecutableOf(pid);
  if (!exe.empty() && exe.size() < KEL_PROCESS_PATH_MAX)
    record->path = Utf8ToUtf16(exe);
  std::string name;
  if (!exe.empty()) {
    name = exe.substr(exe.rfind('/') + 1);
  } else {
    // Without a readable exe link the record keeps an empty path, and the name comes from comm,
    // which the kernel limits to 15 bytes for ordinary processes.
    name = ReadSmallFile(folder + "/comm");
    if (!name.empty() && name.back() == '\n')
      name.pop_back();
  }
  record->name = Utf8ToUtf16(name);
  // Leaves room for a terminator, which Walk's zeroed entry supplies, as its copy adds none.
  if (record->name.size() >= MAX_PATH)
    record->name.resize(MAX_PATH - 1);
  return true;
}

std::vector<ProcessRecord> ListProcesses() {
  const std::vector<DWORD> pids = ListProcessIds();
  std::vector<ProcessRecord> records;
  records.reserve(pids.size());
  for (DWORD pid : pids) {
    ProcessRecord record;
    if (ReadRecord(pid, &record))
      records.push_back(std::move(record));
  }
  return records;
}

BOOL Walk(HANDLE snapshot, LPPROCESSENTRY32W entry, bool first) {
  auto object = LookupHandleAs<Snapshot>(snapshot);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Checked before Take, so a call with a wrong entry does not use up a record.
  if (!entry || entry->dwSize != sizeof(PROCESSENTRY32W)) {
    SetLastError(ERROR_BAD_LENGTH);
    return FALSE;
  }
  ProcessRecord record;
  if (!object->Take(first, &record)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  // The size is saved across the clearing so that the caller can pass the same entry to the next
  // call.
  const DWORD size = entry->dwSize;
  std::memset(entry, 0, sizeof *entry);
  entry->dwSize = size;
  entry->th32ProcessID = record.pid;
  entry->th32ParentProcessID = record.parent;
  entry->cntThreads = record.threads;
  entry->kelOwnerUid = record.ownerUid;
  std::copy(record.name.begin(), record.name.end(), entry->szExeFile);
  std::copy(record.path.begin(), record.path.end(), entry->kelExePath);
  return TRUE;
}

}  // namespace
}  // namespace kel::win32

HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD) {
  using namespace kel::win32;
  if (flags != TH32CS_SNAPPROCESS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  return RegisterHandle(std::make_shared<Snapshot>(ListProcesses()));
}

BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry) {
  return kel::win32::Walk(snapshot, entry, true);
}

BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry) {
  return kel::win32::Walk(snapshot, entry, false);
}

BOOL QueryFullProcessImageNameW(HANDLE process, DWORD flags, wchar_t* exeName, DWORD* size) {
  using namespace kel::win32;
  if (flags != 0 || !exeName || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD pid = GetProcessId(process);
  if (pid == 0)
    return FALSE;  // ERROR_INVALID_HANDLE set
  DWORD code = 0;
  // An ended process is refused before its pid is used to look in /proc.
  if (!GetExitCodeProcess(process, &code) || code != STILL_ACTIVE) {
    SetLastError(ERROR_GEN_FAILURE);
    return FALSE;
  }
  const std::string exe = ExecutableOf(pid);
  if (exe.empty()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const std::wstring path = Utf8ToUtf16(exe);
  // On input *size is the capacity including the terminator; on success it becomes the length
  // without it. "/bin/bash" needs at least 10 and returns 9. When the buffer is too small, *size
  // stays unchanged.
  if (path.size() + 1 > *size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::copy(path.begin(), path.end(), exeName);
  exeName[path.size()] = L'\0';
  *size = static_cast<DWORD>(path.size());
  return TRUE;
}

// The effective user id, the same kind that ReadRecord takes from field 1 of "Uid", so it can be
// compared with an entry's kelOwnerUid.
DWORD KelGetCurrentUserId() {
  return static_cast<DWORD>(geteuid());
}
