// Shell calls: the user's Documents folder, the shell's delete operation and the calls
// that start programs. Safe from any thread.
#pragma once

#include "win32/WinError.h"
#include "win32/WinTypes.h"

#define MAX_PATH 260

#define CSIDL_PERSONAL 0x0005
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00
#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

// The folder as a wide native path without a trailing "/", into `path`, which holds
// MAX_PATH wide characters (the folder and its terminating zero must fit, else E_FAIL
// and `path` holds an empty string). CSIDL_PERSONAL is the Documents folder setting of
// the stand-in (kel::win32::DocumentsFolder); with CSIDL_FLAG_CREATE the folder is
// created when missing. CSIDL_COMMON_APPDATA is "<drive root>/common", the common
// application-data folder under the folder of drive-letter paths (kel::win32::DriveRoot,
// the host's data root while it runs). Other folders: E_INVALIDARG. An unset or relative
// folder: E_FAIL. `hwnd`, `token` and `flags` are ignored.
KEL_HOST_API HRESULT
SHGetFolderPathW(HWND hwnd, int csidl, HANDLE token, DWORD flags, wchar_t* path);

#define FO_MOVE 0x0001
#define FO_COPY 0x0002
#define FO_DELETE 0x0003
#define FO_RENAME 0x0004

#define FOF_SILENT 0x0004
#define FOF_NOCONFIRMATION 0x0010
#define FOF_ALLOWUNDO 0x0040
#define FOF_NOCONFIRMMKDIR 0x0200
#define FOF_NOERRORUI 0x0400

typedef WORD FILEOP_FLAGS;

typedef struct _SHFILEOPSTRUCTW {
  HWND hwnd;
  UINT wFunc;
  const wchar_t* pFrom;  // paths, each ended by a zero, the list by a second zero
  const wchar_t* pTo;
  FILEOP_FLAGS fFlags;
  BOOL fAnyOperationsAborted;
  void* hNameMappings;
  const wchar_t* lpszProgressTitle;
} SHFILEOPSTRUCTW;

// Only FO_DELETE is offered (others answer ERROR_INVALID_FUNCTION). Each path of the
// list is deleted with everything below it, permanently (there is no recycle bin here,
// whatever FOF_ALLOWUNDO says) and without any window; the list stops at the first
// failure. Answers 0 when every path was deleted, else a Win32 error code:
// ERROR_FILE_NOT_FOUND for a missing path; ERROR_INVALID_NAME for a path with a wildcard
// ("*" or "?": no wildcard expansion is offered), a relative path, a root ("/" or only
// separators) or a path with a ".." part; ERROR_INVALID_PARAMETER for a null record or
// list. A symbolic link is removed, never what it points to.
KEL_HOST_API int SHFileOperationW(SHFILEOPSTRUCTW* operation);

typedef struct HINSTANCE__* HINSTANCE;

// Opens `file` with the shell's `operation` ("open"). The stand-in never starts
// anything: it records the call (platform/win32/control/Win32Control.h) and answers
// what the host or a test scripted, as a small number cast to HINSTANCE (above 32:
// success; by default 42).
KEL_HOST_API HINSTANCE ShellExecuteW(HWND hwnd,
                                     const wchar_t* operation,
                                     const wchar_t* file,
                                     const wchar_t* parameters,
                                     const wchar_t* directory,
                                     int showCommand);
// Runs a command line (ANSI code page). The stand-in records it and answers by script
// (above 31: success; by default 33). Nothing is started.
KEL_HOST_API UINT WinExec(const char* commandLine, UINT showCommand);
