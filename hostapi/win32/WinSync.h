// Named kernel objects shared between the user's processes: events, mutexes and
// paging-file sections (file mappings), and the waits on them.
//
// Names. One namespace holds the three kinds: creating or opening a name that belongs
// to an object of another kind fails with ERROR_INVALID_HANDLE. A name is any text of
// 1 to 200 UTF-16 units (longer: ERROR_FILENAME_EXCED_RANGE); it is private to the
// user: objects live in a folder of the user's own (mode 0700, in the user's runtime
// folder or else in /dev/shm), are created with mode 0600, and an entry of the name that
// another user made, or that others may read or write, is refused with
// ERROR_ACCESS_DENIED; so is every name while that folder is not the user's own or others
// may enter it. Null or empty names make unnamed objects that only this process reaches.
//
// Broken objects. Another process of the user can cut an object's file short. The calls
// look at the file before they touch the object: an object whose file lost its header
// fails every call (ERROR_INVALID_HANDLE; a wait answers WAIT_FAILED, also one already
// waiting, within half a second), its name is removed so that it can be made afresh, and
// the pages of a section's view that the file no longer holds are described by
// VirtualQuery as reserved (look there before touching a view whose section others can
// reach). A cut that falls between such a look and the use is not caught.
//
// Create and open. CreateEventW, CreateMutexW and CreateFileMappingW create the object,
// or, when the name already exists, open that object and set the last error to
// ERROR_ALREADY_EXISTS (and to ERROR_SUCCESS when they created it), as on Windows; a
// caller that wants its own object only checks for ERROR_ALREADY_EXISTS and closes the
// handle. OpenEventW, OpenMutexW and OpenFileMappingW fail with ERROR_FILE_NOT_FOUND
// when no object has the name. Access masks and inheritance flags are accepted and not
// enforced: every handle has full access.
//
// Lifetime. An object lives while a handle to it is open in any process, as on
// Windows: the last CloseHandle (in whatever process) removes the name, and a process
// that ends holds nothing: its handles count as closed when it exits normally, and a
// process that was killed is dropped from the object's holders the next time any
// process creates, opens or closes the object; objects that only ended processes held
// are removed when a process of the user first uses named objects and when one ends. A mapped view
// keeps its memory until UnmapViewOfFile, also after the name is gone.
//
// Handles are owned by the caller and released with CloseHandle (win32/WinFile.h);
// a closed or unknown handle answers ERROR_INVALID_HANDLE. Every call is safe from any
// thread; a handle may be waited on and set from several threads at once.
//
// Waits. WaitForSingleObject and WaitForMultipleObjects take events, mutexes and
// process handles (win32/WinProcess.h). Time-outs count in milliseconds of the host's
// clock (GetTickCount; in tests the manual clock, which a waiting thread sees within a
// few real milliseconds of its advance); INFINITE waits for ever.
#pragma once

#include <cstddef>

#include "kel_export.h"
#include "win32/WinError.h"
#include "win32/WinFile.h"
#include "win32/WinTypes.h"

typedef size_t SIZE_T;

#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif

#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_ABANDONED_0 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu
#define MAXIMUM_WAIT_OBJECTS 64

#define ERROR_NOT_OWNER 288L
#define ERROR_INVALID_ADDRESS 487L
#define ERROR_MAPPED_ALIGNMENT 1132L

#define SYNCHRONIZE 0x00100000u
#define DELETE 0x00010000u
#define STANDARD_RIGHTS_REQUIRED 0x000F0000u
#define EVENT_MODIFY_STATE 0x0002u
#define EVENT_ALL_ACCESS 0x001F0003u
#define MUTEX_MODIFY_STATE 0x0001u
#define MUTEX_ALL_ACCESS 0x001F0001u

#define PAGE_READONLY 0x02u
#define PAGE_READWRITE 0x04u
#define SEC_COMMIT 0x08000000u
#define FILE_MAP_COPY 0x0001u
#define FILE_MAP_WRITE 0x0002u
#define FILE_MAP_READ 0x0004u
#define FILE_MAP_ALL_ACCESS 0x000F001Fu

#define MEM_COMMIT 0x00001000u
#define MEM_RESERVE 0x00002000u
#define MEM_MAPPED 0x00040000u

// --- Events --------------------------------------------------------------------------
// An auto-reset event (manualReset FALSE) stays set until one wait takes it: one
// SetEvent releases exactly one waiter, and a set with no waiter stays set for the next
// wait; setting a set event changes nothing. A manual-reset event releases every waiter
// and stays set until ResetEvent.
KEL_HOST_API HANDLE CreateEventW(LPSECURITY_ATTRIBUTES security,
                                 BOOL manualReset,
                                 BOOL initialState,
                                 const wchar_t* name);
KEL_HOST_API HANDLE OpenEventW(DWORD desiredAccess, BOOL inheritHandle, const wchar_t* name);
KEL_HOST_API BOOL SetEvent(HANDLE event);
KEL_HOST_API BOOL ResetEvent(HANDLE event);

// --- Mutexes -------------------------------------------------------------------------
// Owned by a thread, re-entrant (each wait of the owner counts, each ReleaseMutex takes
// one back). When the owning thread ends without releasing it (its process killed
// included), the mutex is abandoned: the next wait takes it and answers WAIT_ABANDONED.
// With initialOwner the creating thread owns a mutex it created (not one it opened).
// ReleaseMutex from a thread that does not own it: ERROR_NOT_OWNER.
KEL_HOST_API HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES security,
                                 BOOL initialOwner,
                                 const wchar_t* name);
KEL_HOST_API HANDLE OpenMutexW(DWORD desiredAccess, BOOL inheritHandle, const wchar_t* name);
KEL_HOST_API BOOL ReleaseMutex(HANDLE mutex);

// --- Waits ---------------------------------------------------------------------------
// WAIT_OBJECT_0 when the object was signalled (an auto-reset event is then clear again,
// a mutex owned by the caller), WAIT_ABANDONED for an abandoned mutex (now owned by the
// caller), WAIT_TIMEOUT, or WAIT_FAILED with the last error (ERROR_INVALID_HANDLE for a
// handle that is not waitable).
KEL_HOST_API DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
// Waits until any one of `count` (1 to MAXIMUM_WAIT_OBJECTS) objects is signalled and
// answers WAIT_OBJECT_0 + its index (the lowest index when several are), or
// WAIT_ABANDONED_0 + index; only that object is taken. The first object wakes the wait at
// once; the others are looked at between short slices (at most 20 ms apart), so put the
// object that must be seen at once first. Waiting for all at
// once (waitAll TRUE) is not offered: WAIT_FAILED with ERROR_INVALID_PARAMETER.
KEL_HOST_API DWORD WaitForMultipleObjects(DWORD count,
                                          const HANDLE* handles,
                                          BOOL waitAll,
                                          DWORD milliseconds);

// --- Sections ------------------------------------------------------------------------
// A paging-file section: `file` must be INVALID_HANDLE_VALUE (a file-backed mapping is
// not offered: ERROR_INVALID_PARAMETER). Protection PAGE_READWRITE or PAGE_READONLY;
// the size (sizeHigh:sizeLow) must not be 0 when the section is created
// (ERROR_INVALID_PARAMETER). The memory starts zero-filled. Opening an existing section
// by CreateFileMappingW keeps that section's own size, whatever size was asked (query it
// with VirtualQuery on a view).
KEL_HOST_API HANDLE CreateFileMappingW(HANDLE file,
                                       LPSECURITY_ATTRIBUTES security,
                                       DWORD protect,
                                       DWORD maximumSizeHigh,
                                       DWORD maximumSizeLow,
                                       const wchar_t* name);
KEL_HOST_API HANDLE OpenFileMappingW(DWORD desiredAccess, BOOL inheritHandle, const wchar_t* name);
// Maps `bytes` of the section from the offset (a multiple of 65536, else
// ERROR_MAPPED_ALIGNMENT), or everything from the offset when `bytes` is 0. A range
// beyond the section's size fails with ERROR_ACCESS_DENIED. The view is the caller's until
// UnmapViewOfFile, which takes the address MapViewOfFile answered (any other:
// ERROR_INVALID_ADDRESS). The view stays valid after the section's handle is closed.
KEL_HOST_API void* MapViewOfFile(HANDLE mapping,
                                 DWORD desiredAccess,
                                 DWORD fileOffsetHigh,
                                 DWORD fileOffsetLow,
                                 SIZE_T bytes);
KEL_HOST_API BOOL UnmapViewOfFile(const void* baseAddress);

typedef struct _MEMORY_BASIC_INFORMATION {
  void* BaseAddress;
  void* AllocationBase;
  DWORD AllocationProtect;
  SIZE_T RegionSize;
  DWORD State;
  DWORD Protect;
  DWORD Type;
} MEMORY_BASIC_INFORMATION;
// Describes a mapped view that contains `address`: BaseAddress and AllocationBase the
// view's start, RegionSize the view's length from BaseAddress rounded up to whole pages
// (4096 bytes), State MEM_COMMIT, Type MEM_MAPPED, protections as mapped. When the
// section's file was cut short, only the pages it still holds are that committed region;
// for an address past them BaseAddress is the first page it lost, RegionSize the rest of
// the view, State MEM_RESERVE and Protect 0 (touching those pages would kill the process).
// Other memory is not described: 0 with ERROR_INVALID_PARAMETER. Answers the bytes
// written to *buffer.
KEL_HOST_API SIZE_T VirtualQuery(const void* address,
                                 MEMORY_BASIC_INFORMATION* buffer,
                                 SIZE_T length);

// --- Who holds a named object (stand-in calls, not Windows calls) ---------------------
// The process that created the named object behind `object` (event, mutex or section);
// 0 with ERROR_INVALID_HANDLE for another handle, ERROR_INVALID_PARAMETER for an unnamed
// object.
KEL_HOST_API DWORD KelGetObjectCreatorProcessId(HANDLE object);
// The live processes that hold a handle to the named object behind `object`, creator or
// not, in the order they first took one: up to `capacity` ids into `processIds`.
// Answers how many there are (more than `capacity` when the array was too small; 0 with
// the last error on failure).
KEL_HOST_API DWORD KelGetObjectHolderProcessIds(HANDLE object, DWORD* processIds, DWORD capacity);
