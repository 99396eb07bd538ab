// The owner-pid TCP listener table (IP Helper's GetExtendedTcpTable) over /proc.
//
// The table lists the IPv4 TCP endpoints in the listening state (/proc/net/tcp), each with
// the process that holds its socket: the socket's inode is looked up among the open files
// of the processes (/proc/<pid>/fd). A socket that no readable process holds (another
// user's process) has owner 0; a socket held by several processes names the lowest id.
// Ports and addresses are in network byte order, as on Windows: the port is the low 16
// bits of dwLocalPort, read with ntohs((uint16_t)row.dwLocalPort).
//
// Safe from any thread; the caller owns the buffer.
#pragma once

#include "kel_export.h"
#include "win32/WinError.h"
#include "win32/WinTypes.h"

#include <sys/socket.h>  // AF_INET

#include <cstdint>

typedef uint32_t ULONG;

#ifndef NO_ERROR
#define NO_ERROR 0L
#endif
#define ERROR_NOT_SUPPORTED 50L

typedef enum _TCP_TABLE_CLASS {
  TCP_TABLE_BASIC_LISTENER,
  TCP_TABLE_BASIC_CONNECTIONS,
  TCP_TABLE_BASIC_ALL,
  TCP_TABLE_OWNER_PID_LISTENER,
  TCP_TABLE_OWNER_PID_CONNECTIONS,
  TCP_TABLE_OWNER_PID_ALL,
  TCP_TABLE_OWNER_MODULE_LISTENER,
  TCP_TABLE_OWNER_MODULE_CONNECTIONS,
  TCP_TABLE_OWNER_MODULE_ALL
} TCP_TABLE_CLASS;

#define MIB_TCP_STATE_LISTEN 2u

typedef struct _MIB_TCPROW_OWNER_PID {
  DWORD dwState;       // MIB_TCP_STATE_LISTEN
  DWORD dwLocalAddr;   // network byte order
  DWORD dwLocalPort;   // network byte order in the low 16 bits
  DWORD dwRemoteAddr;  // 0 for a listener
  DWORD dwRemotePort;  // 0 for a listener
  DWORD dwOwningPid;   // 0 when no readable process holds the socket
} MIB_TCPROW_OWNER_PID;

typedef struct _MIB_TCPTABLE_OWNER_PID {
  DWORD dwNumEntries;
  MIB_TCPROW_OWNER_PID table[1];
} MIB_TCPTABLE_OWNER_PID;
typedef MIB_TCPTABLE_OWNER_PID* PMIB_TCPTABLE_OWNER_PID;

// Fills `table` (a MIB_TCPTABLE_OWNER_PID of *size bytes) with the listeners; `order`
// sorts the rows by local address, then local port (host order); otherwise they come in
// the kernel's order. Answers NO_ERROR, or ERROR_INSUFFICIENT_BUFFER with *size set to the
// bytes needed (also when `table` is null); ERROR_INVALID_PARAMETER for a null `size`;
// ERROR_NOT_SUPPORTED for an address family other than AF_INET or a class other than
// TCP_TABLE_OWNER_PID_LISTENER (`reserved` must be 0: ERROR_INVALID_PARAMETER).
KEL_HOST_API DWORD GetExtendedTcpTable(void* table,
                                       DWORD* size,
                                       BOOL order,
                                       ULONG addressFamily,
                                       TCP_TABLE_CLASS tableClass,
                                       ULONG reserved);
