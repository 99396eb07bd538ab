// The owner-pid TCP listener table (win32/WinIpHelper.h), from /proc/net/tcp and the
// processes' open files.
#include "win32/WinIpHelper.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/ProcFs.h"

namespace {

// Builds the table of listening IPv4 sockets with the process that holds each. The kernel's text
// table gives address, port and socket inode, and the inode is the key that ties a row to a
// process, found by walking the descriptor links under /proc. The caller's buffer is checked
// between these two steps, so a size query does not pay for the process walk. Each call reads the
// system afresh, so a size from one call can be too small for the next.
struct Listener {
  MIB_TCPROW_OWNER_PID row;
  unsigned long inode;
};

// The IPv4 listeners of /proc/net/tcp, in the kernel's order.
std::vector<Listener> ReadListeners() {
  std::vector<Listener> out;
  std::ifstream in("/proc/net/tcp");
  std::string line;
  std::getline(in, line);  // the heading
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout;
    unsigned long inode = 0;
    // The inode is the tenth column; a line that ends sooner or has no number there is dropped.
    if (!(fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >>
          timeout >> inode))
      continue;
    if (std::strtoul(state.c_str(), nullptr, 16) != 0x0A)  // TCP_LISTEN
      continue;
    const size_t colon = local.find(':');
    if (colon == std::string::npos)
      continue;
    Listener listener{};
    listener.row.dwState = MIB_TCP_STATE_LISTEN;
    // The address is the network-order word as it lies in memory; the port is in host
    // order.
    listener.row.dwLocalAddr =
        static_cast<DWORD>(std::strtoul(local.substr(0, colon).c_str(), nullptr, 16));
    const auto port = static_cast<uint16_t>(std::strtoul(local.c_str() + colon + 1, nullptr, 16));
    listener.row.dwLocalPort = htons(port);
    listener.inode = inode;
    out.push_back(listener);
  }
  return out;
}

// The lowest process id that holds each of the socket inodes, where a readable process
// holds it.
std::map<unsigned long, DWORD> OwnersOf(const std::vector<Listener>& listeners) {
  std::map<unsigned long, DWORD> owners;
  for (const Listener& l : listeners)
    owners.emplace(l.inode, 0);
  const std::vector<DWORD> pids = kel::win32::ListProcessIds();
  // Counts distinct inodes, as duplicates share one map entry. At zero the walk can stop early.
  size_t unowned = owners.size();
  for (DWORD pid : pids) {
    if (unowned == 0)
      break;
    const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
    DIR* fds = opendir(folder.c_str());
    if (!fds)
      continue;  // another user's process, or gone
    while (dirent* entry = readdir(fds)) {
      if (entry->d_name[0] == '.')
        continue;
      char target[64];
      const std::string link = folder + "/" + entry->d_name;
      const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
      // Covers both a failed readlink (-1) and a target with nothing after the eight characters of
      // "socket:[".
      if (n <= 8)
        continue;
      target[n] = '\0';
      if (std::strncmp(target, "socket:[", 8) != 0)
        continue;
      // Parsing starts after the bracket and stops at the closing one: "socket:[12345]" gives
      // 12345.
      auto it = owners.find(std::strtoul(target + 8, nullptr, 10));
      // The first holder in list order keeps the inode. A second descriptor for the same socket
      // must not lower the count again, or the walk would end with other sockets still unowned.
      if (it != owners.end() && it->second == 0) {
        it->second = pid;
        --unowned;
      }
    }
    closedir(fds);
  }
  return owners;
}

}  // namespace

DWORD GetExtendedTcpTable(void* table,
                          DWORD* size,
                          BOOL order,
                          ULONG addressFamily,
                          TCP_TABLE_CLASS tableClass,
                          ULONG reserved) {
  if (!size || reserved != 0)
    return ERROR_INVALID_PARAMETER;
  if (addressFamily != AF_INET || tableClass != TCP_TABLE_OWNER_PID_LISTENER)
    return ERROR_NOT_SUPPORTED;
  std::vector<Listener> listeners = ReadListeners();
  // The struct's own size is the floor, so an empty list still asks for a whole
  // MIB_TCPTABLE_OWNER_PID.
  const size_t needed =
      std::max(sizeof(MIB_TCPTABLE_OWNER_PID), offsetof(MIB_TCPTABLE_OWNER_PID, table) +
                                                   listeners.size() * sizeof(MIB_TCPROW_OWNER_PID));
  if (!table || *size < needed) {
    *size = static_cast<DWORD>(needed);
    return ERROR_INSUFFICIENT_BUFFER;
  }
  const std::map<unsigned long, DWORD> owners = OwnersOf(listeners);
  // at() finds every inode, since OwnersOf enters them all first; 0 remains where no holder was
  // found.
  for (Listener& l : listeners)
    l.row.dwOwningPid = owners.at(l.inode);
  if (order) {
    std::stable_sort(listeners.begin(), listeners.end(), [](const Listener& a, const Listener& b) {
      const uint32_t aAddr = ntohl(a.row.dwLocalAddr), bAddr = ntohl(b.row.dwLocalAddr);
      if (aAddr != bAddr)
        return aAddr < bAddr;
      return ntohs(static_cast<uint16_t>(a.row.dwLocalPort)) <
             ntohs(static_cast<uint16_t>(b.row.dwLocalPort));
    });
  }
  auto* out = static_cast<MIB_TCPTABLE_OWNER_PID*>(table);
  out->dwNumEntries = static_cast<DWORD>(listeners.size());
  MIB_TCPROW_OWNER_PID* rows = out->table;
  for (size_t i = 0; i < listeners.size(); ++i)
    std::memcpy(&rows[i], &listeners[i].row, sizeof(MIB_TCPROW_OWNER_PID));
  return NO_ERROR;
}
