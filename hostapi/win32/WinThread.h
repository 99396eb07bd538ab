// Threads: starting one, its id, waiting for its end and its exit code.
//
// A thread started here is a real thread of the process. It has no message queue until
// it calls a thread-queue function of win32/WinUser.h (PeekMessageW, GetMessageW,
// SetTimer without a window, ...), as any other thread of the process; when it ends,
// its queue goes with it before its handle is signalled (see WinUser.h for what happens
// to the messages still queued then).
//
// A thread handle is waitable (WaitForSingleObject and WaitForMultipleObjects,
// win32/WinSync.h): it is signalled once the start routine returned and the thread's
// message queue is gone, and stays signalled. A thread waiting for its own handle is
// refused (WAIT_FAILED, ERROR_INVALID_PARAMETER) rather than left waiting for ever.
//
// Threads: every call is safe from any thread. The handle CreateThread answers is the
// caller's (CloseHandle, win32/WinFile.h); closing it does not end or detach anything
// the thread does: the thread runs on to its end either way. What `parameter` points to
// stays the caller's: the thread borrows it, so it must outlive the thread's use of it.
#pragma once

#include <cstddef>

#include "win32/WinError.h"
#include "win32/WinSync.h"
#include "win32/WinTypes.h"

#ifndef STILL_ACTIVE
#define STILL_ACTIVE 259u
#endif
#ifndef CREATE_SUSPENDED
#define CREATE_SUSPENDED 0x00000004u
#endif

struct _SECURITY_ATTRIBUTES;

typedef DWORD (*LPTHREAD_START_ROUTINE)(void* parameter);

// Starts `start(parameter)` on a new thread and answers its handle (owned by the caller),
// with the thread's id in *threadId when given. Only creation flags 0 are offered
// (CREATE_SUSPENDED and the others: ERROR_INVALID_PARAMETER); `security` must be null
// and `stackSize` is ignored. A null `start` fails with ERROR_INVALID_PARAMETER; a thread
// the system cannot start with ERROR_NOT_ENOUGH_MEMORY. Failure answers null.
KEL_HOST_API HANDLE CreateThread(_SECURITY_ATTRIBUTES* security,
                                 size_t stackSize,
                                 LPTHREAD_START_ROUTINE start,
                                 void* parameter,
                                 DWORD creationFlags,
                                 DWORD* threadId);

// The calling thread's id: the system's id of the thread, never 0, unique among the
// threads running in the process (an ended thread's id may come again later).
KEL_HOST_API DWORD GetCurrentThreadId();
// The id of the thread behind a thread handle; 0 with ERROR_INVALID_HANDLE otherwise.
KEL_HOST_API DWORD GetThreadId(HANDLE thread);

// The value the thread's start routine answered, or STILL_ACTIVE while it runs. FALSE
// with ERROR_INVALID_HANDLE for a handle that is no thread's.
KEL_HOST_API BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// --- Naming a thread for debuggers -------------------------------------------------------
typedef uintptr_t ULONG_PTR;
// The exception through which a program names a thread for debuggers.
#ifndef MS_VC_EXCEPTION
#define MS_VC_EXCEPTION 0x406D1388u
#endif
// Raises `code` with `numberOfArguments` words at `arguments`. Only the thread-naming
// exception is offered: MS_VC_EXCEPTION whose words hold the record
//   struct { DWORD dwType; const char* szName; DWORD dwThreadID; DWORD dwFlags; }
// (8-byte packing, as debuggers read it) with dwType 0x1000, the name in UTF-8 and the id
// of a thread of this process ((DWORD)-1: the calling thread). The thread takes the
// name's first 15 bytes as its name (what debuggers and /proc/<pid>/task/<tid>/comm
// show) and the call returns, as the handler a program puts around the raise continues.
// A record that is not that, or names no thread of the process, changes nothing. Any
// other code ends the process, as an exception no handler takes would. Any thread.
KEL_HOST_API void RaiseException(DWORD code,
                                 DWORD flags,
                                 DWORD numberOfArguments,
                                 const ULONG_PTR* arguments);
