// Finding the running desktop clients: their processes in a Toolhelp snapshot and the
// port each listens on in the owner-pid TCP listener table.
//
// Safe from any thread; shares nothing. Results are new values the caller owns.
#pragma once

#include <string>
#include <vector>

namespace ombrel {

// The executable name a client process runs under (compared exactly, same case).
inline constexpr wchar_t kClientExeName[] = L"Ombrel.exe";

// Ids of the processes that run the client, in increasing id: named kClientExeName, of
// this user, and whose resolved executable is `clientPath` (UTF-8, as resolved).
std::vector<unsigned> FindClientProcessIds(const std::string& clientPath);

// An IPv4 listening TCP endpoint and the process that owns it.
struct Listener {
  unsigned pid = 0;
  int port = 0;
};
// The machine's IPv4 listeners in the owner-pid listener table's order (read once per
// discovery: the table comes from every process's open files).
std::vector<Listener> ReadListeners();

// The local port of the first listener that `pid` owns; 0 for none.
int FindPortByPid(const std::vector<Listener>& listeners, unsigned pid);

// Writes a diagnostic with a process id and a port ("%d" each, in that order) to the
// debugger output.
void DebugPidPort(const char* format, unsigned pid, int port);

// Wide text as UTF-8 and back (the paths of snapshots and modules).
std::string WideToUtf8Text(const std::wstring& text);
std::wstring Utf8ToWideText(const std::string& text);

}  // namespace ombrel
