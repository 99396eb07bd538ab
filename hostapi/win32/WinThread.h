// Threads: starting one, its id, waiting for its end and its exit code.
//
// A thread started here is a real thread of the process. It has no message queue until
// it calls a thread-queue function of win32/WinUser.h (PeekMessageW, GetMessageW,
// SetTimer without a window, ...), as any other thread of the process; when it ends,
// its queue goes with it before its handle is signalled (see WinUser.h for what happens
// to the messages still queued then).
//
// Threads: every call is safe from any thread. The handle CreateThread answers is the
// caller's (CloseHandle, win32/WinFile.h); closing it does not end or detach anything
// the thread does: the thread runs on to its end either way. What `parameter` points to
// stays the caller's: the thread borrows it, so it must outlive the thread's use of it.
#pragma once

#include <cstddef>

#include "win32/WinError.h"
#include "win32/WinTypes.h"

#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif
#ifndef WAIT_OBJECT_0
#define WAIT_OBJECT_0 0x00000000u
#endif
#ifndef WAIT_ABANDONED
#define WAIT_ABANDONED 0x00000080u
#endif
#ifndef WAIT_TIMEOUT
#define WAIT_TIMEOUT 0x00000102u
#endif
#ifndef WAIT_FAILED
#define WAIT_FAILED 0xFFFFFFFFu
#endif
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

// Waits until the object behind `handle` is signalled, at most `milliseconds` (INFINITE:
// no limit; 0: only looks), in real time (the host's manual clock does not move it).
// A thread is signalled once its start routine returned and its message queue is gone;
// it stays signalled. Answers WAIT_OBJECT_0, WAIT_TIMEOUT, or WAIT_FAILED with the last
// error set (ERROR_INVALID_HANDLE for an unknown or closed handle or one that cannot be
// waited on). A thread waiting for its own handle is refused (WAIT_FAILED,
// ERROR_INVALID_PARAMETER) rather than left waiting for ever.
KEL_HOST_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
