// Windows sockets start-up (win32/WinSock.h): nothing to start here.
#include "win32/WinSock.h"

#include <cstring>

// Settles only the version handshake and keeps no state, so WSACleanup has nothing to undo.
int WSAStartup(WORD versionRequested, LPWSADATA data) {
  const BYTE major = static_cast<BYTE>(versionRequested & 0xFF);
  const BYTE minor = static_cast<BYTE>(versionRequested >> 8);
  if (major < 1 || (major == 1 && minor < 1))
    return WSAVERNOTSUPPORTED;
  if (data) {
    std::memset(data, 0, sizeof *data);
    // A request above 2.2 is lowered to it, so 3.0 gets 2.2, while 1.1 is echoed unchanged.
    data->wVersion = (major > 2 || (major == 2 && minor > 2)) ? MAKEWORD(2, 2) : versionRequested;
    data->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(data->szDescription, "POSIX sockets");
    std::strcpy(data->szSystemStatus, "Running");
  }
  return 0;
}

int WSACleanup() {
  return 0;
}
