// The executable path of a process (GetModuleFileNameExW /
// GetModuleFileNameExA), read from /proc/<pid>/exe of the process behind a
// process handle (win32/WinProcess.h: GetCurrentProcess, OpenProcess with
// PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, or a started program's handle).
//
// Only the main module is offered: `module` must be null (otherwise
// ERROR_INVALID_HANDLE). The path is written into `fileName` of `size` units
// with its terminating zero; answers its length. A path that does not fit is
// cut to size - 1 units and answers size with ERROR_INSUFFICIENT_BUFFER.
// Failures answer 0 with the last error: ERROR_INVALID_HANDLE for a handle that
// is no process's, ERROR_ACCESS_DENIED for a process of another user,
// ERROR_INVALID_PARAMETER for an ended process or a null buffer or size 0. The
// A form writes the path in the ANSI code page (win32/WinText.h). Safe from any
// thread.
#pragma once

#include "kel_export.h"
#include "win32/WinTypes.h"
#include "win32/WinUser.h"

KEL_HOST_API DWORD GetModuleFileNameExW(HANDLE process,
                                        HMODULE module,
                                        wchar_t* fileName,
                                        DWORD size);
KEL_HOST_API DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, char* fileName, DWORD size);
