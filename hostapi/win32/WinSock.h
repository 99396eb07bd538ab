// Windows sockets start-up. Sockets need no start-up here: WSAStartup accepts versions
// 1.1 and above and answers 0, filling *data with the version asked (capped at 2.2);
// WSACleanup answers 0. Safe from any thread.
#pragma once

#include "kel_export.h"
#include "win32/WinTypes.h"

#ifndef MAKEWORD
#define MAKEWORD(low, high) ((WORD)(((BYTE)(low)) | ((WORD)((BYTE)(high))) << 8))
#endif

#define WSAVERNOTSUPPORTED 10092

typedef struct WSAData {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
} WSADATA;
typedef WSADATA* LPWSADATA;

// WSAVERNOTSUPPORTED for a version below 1.1; a null `data` is allowed.
KEL_HOST_API int WSAStartup(WORD versionRequested, LPWSADATA data);
KEL_HOST_API int WSACleanup();
