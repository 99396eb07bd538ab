// Finding processes and their listening ports: Toolhelp snapshots, process image names
// and the owner-pid TCP listener table.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/win32/control/Win32Control.h"
#include "platform/win32/testing/TempFolder.h"
#include "win32/WinIpHelper.h"
#include "win32/WinProcess.h"
#include "win32/WinSync.h"
#include "win32/WinToolhelp.h"

namespace kel::win32::testing {
namespace {

// Checks that process and port discovery agree with what the operating system itself says about
// this process. The process tests gather entries through Snapshot and look one up with Find, then
// compare it with /proc/self/exe, geteuid and getppid, or with a child they start. The port tests
// open real sockets through Socket and read the table back through Listeners. Find returns a
// pointer into the vector it was given, so that vector must outlive the result and stay unchanged
// while it is used.
std::string OwnExecutable() {
  return std::filesystem::read_symlink("/proc/self/exe").string();
}

std::vector<PROCESSENTRY32W> Snapshot() {
  std::vector<PROCESSENTRY32W> out;
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  EXPECT_NE(snapshot, INVALID_HANDLE_VALUE);
  auto entry = std::make_unique<PROCESSENTRY32W>();
  // The size must be set before the first call: a wrong one is refused with ERROR_BAD_LENGTH, as
  // BadAsksFailWithTheirError shows.
  entry->dwSize = sizeof(PROCESSENTRY32W);
  for (BOOL ok = Process32FirstW(snapshot, entry.get()); ok;
       ok = Process32NextW(snapshot, entry.get()))
    out.push_back(*entry);
  // The loop stops on any failure, so the error tells the end of the list from a real fault. It is
  // read before CloseHandle, which could replace it.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  CloseHandle(snapshot);
  return out;
}

const PROCESSENTRY32W* Find(const std::vector<PROCESSENTRY32W>& entries, DWORD pid) {
  for (const auto& e : entries) {
    if (e.th32ProcessID == pid)
      return &e;
  }
  return nullptr;
}

TEST(ToolhelpTest, SnapshotListsThisProcessWithNameOwnerAndPath) {
  const std::vector<PROCESSENTRY32W> entries = Snapshot();
  ASSERT_FALSE(entries.empty());
  // The strict comparison demands ascending process ids and rules out a process listed twice.
  for (size_t i = 1; i < entries.size(); ++i)
    EXPECT_LT(entries[i - 1].th32ProcessID, entries[i].th32ProcessID);
  const PROCESSENTRY32W* self = Find(entries, GetCurrentProcessId());
  ASSERT_NE(self, nullptr);
  const std::string exe = OwnExecutable();
  // The part after the last slash is the name: for /usr/bin/app the slash is at 8, so the name
  // starts at 9.
  EXPECT_EQ(Utf16ToUtf8(self->szExeFile), exe.substr(exe.rfind('/') + 1));
  EXPECT_EQ(Utf16ToUtf8(self->kelExePath), exe);
  EXPECT_EQ(self->kelOwnerUid, KelGetCurrentUserId());
  EXPECT_EQ(self->kelOwnerUid, static_cast<DWORD>(geteuid()));
  EXPECT_EQ(self->th32ParentProcessID, static_cast<DWORD>(getppid()));
  EXPECT_GE(self->cntThreads, 1u);
}

TEST(ToolhelpTest, ProgramStartedThroughALinkReportsTheFileItLeadsTo) {
  TempFolder folder;
  // /bin/sleep may itself be reached through links, so it is resolved fully first; otherwise the
  // comparisons below could fail on a path that is merely spelled differently.
  const std::string target = std::filesystem::canonical("/bin/sleep").string();
  const std::string link = folder.Native("ombrel.exe");
  std::filesystem::create_symlink(target, link);
  // CreateProcessW takes a writable command line, hence a wstring and data() rather than a
  // literal. The 30 seconds keep the child alive while it is examined.
  std::wstring line = L"ombrel.exe 30";
  PROCESS_INFORMATION info{};
  ASSERT_TRUE(CreateProcessW(Utf8ToUtf16(link).c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                             nullptr, nullptr, nullptr, &info));
  // The exec may still be under way: the snapshot reads the program once it runs.
  const PROCESSENTRY32W* child = nullptr;
  // Declared outside the loop because child points into it after the loop ends.
  std::vector<PROCESSENTRY32W> entries;
  // Polls without sleeping, up to 2000 snapshots, and stops as soon as the path matches. Each
  // round looks child up again, since assigning entries invalidates the earlier pointer. If the
  // path never matches, the checks below report it.
  for (int i = 0; i < 2000; ++i) {
    entries = Snapshot();
    child = Find(entries, info.dwProcessId);
    if (child && Utf16ToUtf8(child->kelExePath) == target)
      break;
  }
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(Utf16ToUtf8(child->szExeFile), target.substr(target.rfind('/') + 1));
  EXPECT_EQ(Utf16ToUtf8(child->kelExePath), target);
  EXPECT_EQ(child->th32ParentProcessID, GetCurrentProcessId());

  wchar_t path[PATH_MAX];
  // In: the room in wide characters. Out: the length without the terminator, so /usr/bin/sleep
  // gives 14.
  DWORD size = PATH_MAX;
  ASSERT_TRUE(QueryFullProcessImageNameW(info.hProcess, 0, path, &size));
  EXPECT_EQ(Utf16ToUtf8(path), target);
  EXPECT_EQ(size, Utf8ToUtf16(target).size());

  ASSERT_TRUE(TerminateProcess(info.hProcess, 9));
  // The wait makes sure the child has ended before its image is asked for again; the handle is
  // still open, but the query must now fail.
  ASSERT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
  // The earlier call left the path length here, so the full capacity is set again; otherwise the
  // buffer would be announced as too small.
  size = PATH_MAX;
  EXPECT_FALSE(QueryFullProcessImageNameW(info.hProcess, 0, path, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_GEN_FAILURE));
  CloseHandle(info.hProcess);
  CloseHandle(info.hThread);
}

TEST(ToolhelpTest, BadAsksFailWithTheirError) {
  EXPECT_EQ(CreateToolhelp32Snapshot(0x8, 0), INVALID_HANDLE_VALUE);  // modules: not offered
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  auto entry = std::make_unique<PROCESSENTRY32W>();
  entry->dwSize = 100;
  EXPECT_FALSE(Process32FirstW(snapshot, entry.get()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BAD_LENGTH));
  // The same snapshot works once the size is right: the refused call has not spoiled it.
  entry->dwSize = sizeof(PROCESSENTRY32W);
  ASSERT_TRUE(Process32FirstW(snapshot, entry.get()));
  const DWORD first = entry->th32ProcessID;
  // Moves past the first entry, so that getting its id again below proves a restart and not just
  // an unmoved position.
  ASSERT_TRUE(Process32NextW(snapshot, entry.get()));
  ASSERT_TRUE(Process32FirstW(snapshot, entry.get()));  // starts again
  EXPECT_EQ(entry->th32ProcessID, first);
  CloseHandle(snapshot);
  EXPECT_FALSE(Process32NextW(snapshot, entry.get()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  wchar_t path[4];
  DWORD size = 4;
  EXPECT_FALSE(QueryFullProcessImageNameW(GetCurrentProcess(), 0, path, &size));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // Unlike GetExtendedTcpTable, the failed call leaves the size as it was and does not report the
  // room needed.
  EXPECT_EQ(size, 4u);
  wchar_t own[PATH_MAX];
  size = PATH_MAX;
  ASSERT_TRUE(QueryFullProcessImageNameW(GetCurrentProcess(), 0, own, &size));
  EXPECT_EQ(Utf16ToUtf8(own), OwnExecutable());
}

// A TCP socket of this process on 127.0.0.1 at a port the system chose; listening or
// only bound.
class Socket {
 public:
  explicit Socket(bool listening) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // The port stays zero, which asks the system for a free one at bind; getsockname reads it back
    // afterwards.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    if (listening)
      listen(fd_, 4);
    socklen_t length = sizeof address;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
  }
  ~Socket() { close(fd_); }
  uint16_t port() const { return port_; }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// Asks for the size with no buffer, then fetches the table into a buffer of that size. The rows
// are copied out because the buffer ends with this function.
std::vector<MIB_TCPROW_OWNER_PID> Listeners(BOOL order) {
  DWORD size = 0;
  EXPECT_EQ(GetExtendedTcpTable(nullptr, &size, order, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0),
            static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  std::vector<unsigned char> buffer;
  DWORD result = ERROR_INSUFFICIENT_BUFFER;
  while (result == static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER)) {  // the table may grow
    buffer.resize(size);
    // Each refused call updates size, so the next round allocates what was asked for last.
    result =
        GetExtendedTcpTable(buffer.data(), &size, order, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0);
  }
  EXPECT_EQ(result, static_cast<DWORD>(NO_ERROR));
  const auto* table = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(buffer.data());
  return std::vector<MIB_TCPROW_OWNER_PID>(table->table, table->table + table->dwNumEntries);
}

TEST(TcpTableTest, ListenersCarryTheirOwnerAndNetworkOrderPort) {
  Socket first(true);
  Socket second(true);
  // The counterexample: it holds a port but never listens, so it must not show up in the table.
  Socket boundOnly(false);
  for (BOOL order : {FALSE, TRUE}) {
    const std::vector<MIB_TCPROW_OWNER_PID> rows = Listeners(order);
    int seen = 0;
    for (const auto& row : rows) {
      // The port sits in the low 16 bits in network order. On a little-endian machine port 8080
      // (0x1F90) reads as 0x901F until ntohs swaps it.
      const uint16_t port = ntohs(static_cast<uint16_t>(row.dwLocalPort));
      EXPECT_NE(port, boundOnly.port());
      if (port == first.port() || port == second.port()) {
        ++seen;
        EXPECT_EQ(row.dwOwningPid, GetCurrentProcessId());
        EXPECT_EQ(row.dwLocalAddr, htonl(INADDR_LOOPBACK));
        EXPECT_EQ(row.dwState, MIB_TCP_STATE_LISTEN);
        EXPECT_EQ(row.dwRemoteAddr, 0u);
      }
    }
    // Listeners of other processes may be in the table too, so just the two known ports are
    // counted, each expected once.
    EXPECT_EQ(seen, 2);
    if (order) {
      for (size_t i = 1; i < rows.size(); ++i) {
        const auto key = [](const MIB_TCPROW_OWNER_PID& r) {
          return (uint64_t{ntohl(r.dwLocalAddr)} << 16) |
                 ntohs(static_cast<uint16_t>(r.dwLocalPort));
        };
        EXPECT_LE(key(rows[i - 1]), key(rows[i]));
      }
    }
  }
}

TEST(TcpTableTest, SmallBuffersAndOtherTablesAreRefused) {
  Socket listener(true);
  // Announces 4 bytes although the structure is larger; the announced size must decide.
  DWORD size = 4;
  MIB_TCPTABLE_OWNER_PID small{};
  EXPECT_EQ(GetExtendedTcpTable(&small, &size, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0),
            static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // The listener above guarantees at least one row, so the size reported must cover the count and
  // a row.
  EXPECT_GE(size, sizeof(MIB_TCPROW_OWNER_PID) + sizeof(DWORD));
  struct Case {
    ULONG family;
    TCP_TABLE_CLASS tableClass;
    ULONG reserved;
    DWORD error;
  };
  // Each case changes one argument of the accepted combination, so the error can be traced to that
  // argument.
  for (const Case& c : {Case{AF_INET6, TCP_TABLE_OWNER_PID_LISTENER, 0, ERROR_NOT_SUPPORTED},
                        Case{AF_INET, TCP_TABLE_OWNER_PID_ALL, 0, ERROR_NOT_SUPPORTED},
                        Case{AF_INET, TCP_TABLE_BASIC_LISTENER, 0, ERROR_NOT_SUPPORTED},
                        Case{AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 1, ERROR_INVALID_PARAMETER}}) {
    size = 0;
    EXPECT_EQ(GetExtendedTcpTable(nullptr, &size, FALSE, c.family, c.tableClass, c.reserved),
              c.error);
  }
  EXPECT_EQ(GetExtendedTcpTable(nullptr, nullptr, FALSE, AF_INET, TCP_TABLE_OWNER_PID_LISTENER, 0),
            static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

}  // namespace
}  // namespace kel::win32::testing
