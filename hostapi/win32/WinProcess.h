// Processes: starting programs, their handles and exit codes, and this process's own
// identity and command line.
//
// CreateProcessW starts the program with posix_spawn, never through a shell. The
// command line is split into the program's arguments by the Windows rules (blanks and
// tabs separate arguments; "..." groups; 2n backslashes before a quote give n
// backslashes and the quote delimits, 2n+1 give n backslashes and a literal quote;
// backslashes elsewhere are literal; "" inside a quoted run is a literal quote), and the
// started program's GetCommandLineW joins its arguments back by the same rules, so a
// text such as "foo ----args=abc" arrives as the started program reads it on Windows.
// The first argument (argv[0]) is the first word of the command line, or the
// application name when the command line is null or empty.
//
// Process handles are owned by the caller (CloseHandle, win32/WinFile.h), are waitable
// (WaitForSingleObject, win32/WinSync.h: signalled once the process has ended) and stay
// valid after the process ended. A process started here is reaped by the stand-in once
// it has ended and a call on its handle (wait, exit code) sees it, so it never lingers
// as a zombie while a handle is open; the last handle closed on a process still running
// leaves it running, and it is reaped when it ends. Every call is safe from any thread.
#pragma once

#include "kel_export.h"
#include "win32/WinError.h"
#include "win32/WinFile.h"
#include "win32/WinTypes.h"

#define STILL_ACTIVE 259u

#define PROCESS_TERMINATE 0x0001u
#define PROCESS_VM_READ 0x0010u
#define PROCESS_QUERY_INFORMATION 0x0400u
#define PROCESS_QUERY_LIMITED_INFORMATION 0x1000u
#define PROCESS_ALL_ACCESS 0x001FFFFFu

#define STARTF_USESHOWWINDOW 0x00000001u

#define CREATE_NO_WINDOW 0x08000000u

typedef struct _STARTUPINFOW {
  DWORD cb;
  wchar_t* lpReserved;
  wchar_t* lpDesktop;
  wchar_t* lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOW;
typedef STARTUPINFOW* LPSTARTUPINFOW;

typedef struct _PROCESS_INFORMATION {
  HANDLE hProcess;
  HANDLE hThread;
  DWORD dwProcessId;
  DWORD dwThreadId;
} PROCESS_INFORMATION;
typedef PROCESS_INFORMATION* LPPROCESS_INFORMATION;

// Starts `applicationName` (a native path; null: the first word of `commandLine`, found
// as a path, or in the PATH folders when it holds no "/") with the arguments split from
// `commandLine` as above. The program inherits this process's standard streams (no other
// handle: `inheritHandles` is accepted and ignored) and, when `environment` and
// `currentDirectory` are null, its environment and folder; a non-null `environment` or
// flags other than 0 and CREATE_NO_WINDOW answer ERROR_INVALID_PARAMETER. `startupInfo`
// may be null; its fields (the show value included) are ignored here. Fills *processInformation
// (hProcess waitable; hThread a handle of the same process, dwThreadId equal to dwProcessId, since
// the main thread's id is the process id here). A program that does not exist or cannot be run:
// ERROR_FILE_NOT_FOUND (ERROR_ACCESS_DENIED when not executable), and no process.
KEL_HOST_API BOOL CreateProcessW(const wchar_t* applicationName,
                                 wchar_t* commandLine,
                                 LPSECURITY_ATTRIBUTES processAttributes,
                                 LPSECURITY_ATTRIBUTES threadAttributes,
                                 BOOL inheritHandles,
                                 DWORD creationFlags,
                                 void* environment,
                                 const wchar_t* currentDirectory,
                                 LPSTARTUPINFOW startupInfo,
                                 LPPROCESS_INFORMATION processInformation);

// A handle of a running process of this user (any process id the caller names): waitable;
// GetExitCodeProcess answers STILL_ACTIVE while it runs and, for a process this process
// did not start, 0 once it ended (its code is its parent's to read). ERROR_INVALID_PARAMETER
// for an id with no process, ERROR_ACCESS_DENIED for another user's process.
KEL_HOST_API HANDLE OpenProcess(DWORD desiredAccess, BOOL inheritHandle, DWORD processId);
// The exit code: STILL_ACTIVE while the process runs; then its exit status, the code given
// to TerminateProcess, or 128 + the signal number when a signal ended it.
KEL_HOST_API BOOL GetExitCodeProcess(HANDLE process, DWORD* exitCode);
// Ends the process at once (SIGKILL); its exit code becomes `exitCode`. Ending one that
// has already ended answers ERROR_ACCESS_DENIED, as on Windows.
KEL_HOST_API BOOL TerminateProcess(HANDLE process, UINT exitCode);
KEL_HOST_API DWORD GetProcessId(HANDLE process);

KEL_HOST_API DWORD GetCurrentProcessId();
// A handle that stands for this process in the calls above (not closed; never waited on).
KEL_HOST_API HANDLE GetCurrentProcess();
// This process's command line: its arguments joined by the Windows rules above (an
// argument with a blank, a tab or a quote, or an empty one, is quoted). The text stays
// valid and unchanged while the process runs.
KEL_HOST_API wchar_t* GetCommandLineW();

// --- Stand-in call (not a Windows call) ------------------------------------------------
// The id of the process that started this one (its parent while it runs; 1 or a
// subreaper's id once the parent has ended).
KEL_HOST_API DWORD KelGetParentProcessId();

// Debugger output: the text goes to the stand-in's debugger sink (which tests read
// through the control header), nowhere else. Null is ignored. Safe from any thread.
KEL_HOST_API void OutputDebugStringW(const wchar_t* text);
KEL_HOST_API void OutputDebugStringA(const char* text);

// --- Narrow start ----------------------------------------------------------------------
typedef struct _STARTUPINFOA {
  DWORD cb;
  char* lpReserved;
  char* lpDesktop;
  char* lpTitle;
  DWORD dwX;
  DWORD dwY;
  DWORD dwXSize;
  DWORD dwYSize;
  DWORD dwXCountChars;
  DWORD dwYCountChars;
  DWORD dwFillAttribute;
  DWORD dwFlags;
  WORD wShowWindow;
  WORD cbReserved2;
  BYTE* lpReserved2;
  HANDLE hStdInput;
  HANDLE hStdOutput;
  HANDLE hStdError;
} STARTUPINFOA;
typedef STARTUPINFOA* LPSTARTUPINFOA;

// CreateProcessW with narrow texts: `applicationName`, `commandLine` and
// `currentDirectory` are UTF-8 (the native path bytes). With an application name and no
// command line the program gets only argv[0] = that path: it is started by its path, never
// looked up in PATH and never through a shell, so blanks in it change nothing.
KEL_HOST_API BOOL CreateProcessA(const char* applicationName,
                                 char* commandLine,
                                 LPSECURITY_ATTRIBUTES processAttributes,
                                 LPSECURITY_ATTRIBUTES threadAttributes,
                                 BOOL inheritHandles,
                                 DWORD creationFlags,
                                 void* environment,
                                 const char* currentDirectory,
                                 LPSTARTUPINFOA startupInfo,
                                 LPPROCESS_INFORMATION processInformation);
