// Toolhelp process snapshots over /proc.
//
// CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0) takes the list of the machine's
// processes at the time of the call; Process32FirstW and Process32NextW walk it in
// increasing process id. Each entry gives the process id, the parent's id and the
// executable's base name (szExeFile): the last component of the resolved executable
// (/proc/<pid>/exe, symbolic links followed, so a program started through a link reports
// the name of the file the link leads to); for a process whose executable cannot be read
// (another user's process) the name is the kernel's command name, at most 15 bytes.
//
// Besides the Windows members an entry carries the owner's user id (the effective uid)
// and the resolved executable path ("" when it cannot be read or is longer than
// KEL_PROCESS_PATH_MAX - 1 units). Names and paths are UTF-16 decoded from the file
// system's UTF-8 bytes.
//
// The snapshot handle is owned by the caller (CloseHandle, win32/WinFile.h). Every call is
// safe from any thread; one snapshot is walked by one thread at a time.
#pragma once

#include <cstdint>

#include "kel_export.h"
#include "win32/WinError.h"
#include "win32/WinFile.h"
#include "win32/WinTypes.h"

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

#define TH32CS_SNAPPROCESS 0x00000002u

#define ERROR_NO_MORE_FILES 18L
#define ERROR_BAD_LENGTH 24L

#define KEL_PROCESS_PATH_MAX 4096

typedef struct tagPROCESSENTRY32W {
  DWORD dwSize;  // set by the caller to sizeof(PROCESSENTRY32W), else ERROR_BAD_LENGTH
  DWORD cntUsage;
  DWORD th32ProcessID;
  uintptr_t th32DefaultHeapID;
  DWORD th32ModuleID;
  DWORD cntThreads;
  DWORD th32ParentProcessID;
  LONG pcPriClassBase;
  DWORD dwFlags;
  wchar_t szExeFile[MAX_PATH];
  // Stand-in members.
  DWORD kelOwnerUid;
  wchar_t kelExePath[KEL_PROCESS_PATH_MAX];
} PROCESSENTRY32W;
typedef PROCESSENTRY32W* LPPROCESSENTRY32W;

// Only TH32CS_SNAPPROCESS is offered (other flags: INVALID_HANDLE_VALUE with
// ERROR_INVALID_PARAMETER); `processId` is ignored for it, as on Windows.
KEL_HOST_API HANDLE CreateToolhelp32Snapshot(DWORD flags, DWORD processId);
// The first or next entry; FALSE with ERROR_NO_MORE_FILES after the last,
// ERROR_INVALID_HANDLE for a handle that is not a snapshot, ERROR_BAD_LENGTH for a wrong
// dwSize. Process32FirstW starts the walk again.
KEL_HOST_API BOOL Process32FirstW(HANDLE snapshot, LPPROCESSENTRY32W entry);
KEL_HOST_API BOOL Process32NextW(HANDLE snapshot, LPPROCESSENTRY32W entry);

// --- Processes by handle ---------------------------------------------------------------
// The resolved executable path of a process opened with OpenProcess (win32/WinProcess.h)
// or of GetCurrentProcess(), into `exeName` of *size units; *size becomes its length.
// `flags` must be 0. FALSE with ERROR_INSUFFICIENT_BUFFER (and *size unchanged) when it does
// not fit with its terminating zero, ERROR_INVALID_HANDLE for another handle,
// ERROR_ACCESS_DENIED when the process's executable cannot be read, ERROR_GEN_FAILURE once
// the process has ended.
KEL_HOST_API BOOL QueryFullProcessImageNameW(HANDLE process,
                                             DWORD flags,
                                             wchar_t* exeName,
                                             DWORD* size);

// --- Stand-in call (not a Windows call) ------------------------------------------------
// The effective user id of this process, to compare with kelOwnerUid.
KEL_HOST_API DWORD KelGetCurrentUserId();
