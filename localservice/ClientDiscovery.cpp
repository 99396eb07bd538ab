/*
 * Finds which processes are the client and which TCP port each one listens on.
 * FindClientProcessIds filters a process snapshot; ReadListeners copies the listener table once,
 * and FindPortByPid searches that copy for each id. The text conversions bridge the wide paths of
 * the platform calls and the UTF-8 used elsewhere. Failures show up as empty results or port 0,
 * with no separate error.
 */
#include "ClientDiscovery.h"

#include <arpa/inet.h>

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "win32/WinFile.h"
#include "win32/WinIpHelper.h"
#include "win32/WinProcess.h"
#include "win32/WinText.h"
#include "win32/WinToolhelp.h"

namespace ombrel {

// The format goes straight to snprintf, so it must consume exactly two ints. Text beyond 159 bytes
// is cut off.
void DebugPidPort(const char* format, unsigned pid, int port) {
  char text[160];
  snprintf(text, sizeof text, format, static_cast<int>(pid), port);
  OutputDebugStringA(text);
}

std::string WideToUtf8Text(const std::wstring& text) {
  if (text.empty())
    return std::string();
  // The first call has no output buffer and only measures; the second fills a string of that size.
  // Passing the length explicitly keeps a terminating zero out of the count.
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  if (size <= 0)
    return std::string();
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size,
                      nullptr, nullptr);
  return out;
}

// Works in the same two passes as WideToUtf8Text. A text that cannot be converted comes back
// empty, which FindClientProcessIds takes as a path that matches nothing.
std::wstring Utf8ToWideText(const std::string& text) {
  if (text.empty())
    return std::wstring();
  const int size =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (size <= 0)
    return std::wstring();
  std::wstring out(static_cast<size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
  return out;
}

std::vector<unsigned> FindClientProcessIds(const std::string& clientPath) {
  std::vector<unsigned> ids;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    OutputDebugStringA("获取到Ombrel个数为：0");
    return ids;
  }
  const std::wstring wantedPath = Utf8ToWideText(clientPath);
  const DWORD user = KelGetCurrentUserId();
  // The entry is large (two path buffers): keep it off the request thread's stack.
  auto entry = std::make_unique<PROCESSENTRY32W>();
  // Toolhelp checks this size before it fills the entry, so it must be set before the first call.
  entry->dwSize = sizeof(PROCESSENTRY32W);
  for (BOOL more = Process32FirstW(snapshot, entry.get()); more;
       more = Process32NextW(snapshot, entry.get())) {
    if (std::wstring(entry->szExeFile) != kClientExeName)
      continue;
    // Only the user's own client, started from the installed program, is trusted.
    if (entry->kelOwnerUid != user || wantedPath.empty() || entry->kelExePath != wantedPath)
      continue;
    ids.push_back(entry->th32ProcessID);
  }
  CloseHandle(snapshot);
  char text[80];
  snprintf(text, sizeof text, "获取到Ombrel个数为：%d", static_cast<int>(ids.size()));
  OutputDebugStringA(text);
  return ids;
}

std::vector<Listener> ReadListeners() {
  std::vector<Listener> listeners;
  // Room for a few thousand rows, so that one pass over the processes usually does; the
  // table may grow between passes: ask again with the size it tells.
  DWORD size = 64 * 1024;
  std::vector<unsigned char> buffer;
  DWORD result = ERROR_INSUFFICIENT_BUFFER;
  // A call that finds the buffer too small writes the needed size into `size`. If the first 65536
  // bytes fall short and 70000 are needed, the next buffer has 74096, the extra 4096 leaving room
  // for rows added meanwhile. After four attempts the result is an empty list.
  for (int attempt = 0; attempt < 4 && result == ERROR_INSUFFICIENT_BUFFER; ++attempt) {
    buffer.assign(size + (attempt ? 4096 : 0), 0);
    size = static_cast<DWORD>(buffer.size());
    result =
        GetExtendedTcpTable(buffer.data(), &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
  }
  if (result != NO_ERROR)
    return listeners;
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  // Counts the whole rows the buffer can hold after the table's header. The loop stops at this
  // bound as well as at the reported count, so it cannot read past the buffer.
  const size_t fits =
      (buffer.size() - offsetof(MIB_TCPTABLE_OWNER_PID, table)) / sizeof(MIB_TCPROW_OWNER_PID);
  for (DWORD i = 0; i < table->dwNumEntries && i < fits; ++i) {
    const MIB_TCPROW_OWNER_PID& row = table->table[i];
    // The table holds the port in network byte order in the low 16 bits. Port 8080 (0x1F90) reads
    // as 0x901F on a little-endian machine, and ntohs turns it back.
    listeners.push_back(Listener{row.dwOwningPid, ntohs(static_cast<uint16_t>(row.dwLocalPort))});
  }
  return listeners;
}

// When a process owns several listeners, the earliest in table order decides. The diagnostics are
// written only on a match.
int FindPortByPid(const std::vector<Listener>& listeners, unsigned pid) {
  for (const Listener& listener : listeners) {
    if (listener.pid != pid)
      continue;
    DebugPidPort("pid = %d 对应监听的端口号为：%d", pid, listener.port);
    DebugPidPort("成功找到pid = %d 对应监听的端口号为：%d", pid, listener.port);
    return listener.port;
  }
  return 0;
}

}  // namespace ombrel
