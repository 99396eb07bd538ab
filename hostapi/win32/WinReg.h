// Registry values (RegOpenKeyExW, RegQueryValueExW, RegSetValueExW, RegCloseKey).
//
// The stand-in keeps the values of HKEY_CURRENT_USER in a JSON file
// (kel::win32::RegistryStorePath, set by the host; no file: a store in memory only).
// The file is read afresh by every call, so the host or another process may change it
// between calls; a change is written at once by replacing the file (a sibling
// "<file>.tmp.<pid>.<n>" is written, then renamed over it, the folder synced; the file
// keeps its permissions, a new one is 0600, and a symbolic link is written through).
// Siblings of that exact shape left by a writer that is gone (its process no longer
// runs, it had this process's id, or it has not been written to for an hour) are removed
// on the store's first use in the process and before every write. A file that cannot be
// parsed, is nested deeper than 64 levels or has another shape than the stand-in writes
// (a member of the wrong type, an unknown value type, data that is not hex) reads
// as an empty store; before the next change is written, it is kept aside as
// "<file>.corrupt" (or "<file>.corrupt.N" when that name is taken), never overwritten;
// when it cannot be kept aside, the change fails with ERROR_BADDB. A file that exists but
// cannot be read makes changes fail with ERROR_ACCESS_DENIED.
//
// HKEY_CLASSES_ROOT is read-only here and held in memory: its keys and string values are
// what the host or a test set through kel::win32::SetClassesRootValue (none at start).
// Keys below it open with any access; RegSetValueExW on them answers ERROR_ACCESS_DENIED.
//
// Key names are paths of names separated by "\" (L"SOFTWARE\\Vorant\\Quillon"); key and
// value names compare without regard to ASCII case, as on Windows. A key exists when it
// was created or when a key below it exists.
//
// String values (REG_SZ, REG_EXPAND_SZ) travel as wide characters: their byte counts are
// counted in wchar_t units of the caller (units * sizeof(wchar_t)), so a caller that
// passes sizeof(buffer) for a wchar_t buffer gets the same answers as on Windows.
// A string value is stored without its terminating zero and answered with one. Other
// types are bytes as given. REG_EXPAND_SZ values are answered unexpanded.
//
// Results are Win32 error codes (ERROR_SUCCESS on success); the thread's last error is
// not touched. Every call is safe from any thread.
#pragma once

#include "win32/WinError.h"
#include "win32/WinTypes.h"

typedef struct HKEY__* HKEY;
typedef DWORD REGSAM;

#define HKEY_CLASSES_ROOT ((HKEY)(uintptr_t)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(uintptr_t)0x80000001u)

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_READ 0x20019u
#define KEY_WRITE 0x20006u
#define KEY_ALL_ACCESS 0xF003Fu

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
#define REG_MULTI_SZ 7u
#define REG_QWORD 11u

// Opens an existing key below `key` (HKEY_CURRENT_USER or an open key); never creates
// one. A null or empty `subKey` opens `key` itself again. ERROR_FILE_NOT_FOUND when the
// key does not exist, ERROR_INVALID_HANDLE for an unknown `key`. The handle is owned by
// the caller (RegCloseKey).
KEL_HOST_API LONG
RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD options, REGSAM desired, HKEY* result);
// Reads a value (null or empty name: the key's default value). `type` and `data` may be
// null; with `data` null, *dataSize gets the size needed. ERROR_MORE_DATA with the size
// needed in *dataSize when `data` is too small (the buffer's contents are then undefined);
// ERROR_FILE_NOT_FOUND for a missing value or key; ERROR_ACCESS_DENIED without
// KEY_QUERY_VALUE.
KEL_HOST_API LONG RegQueryValueExW(HKEY key,
                                   const wchar_t* name,
                                   DWORD* reserved,
                                   DWORD* type,
                                   BYTE* data,
                                   DWORD* dataSize);
// Writes a value, replacing an earlier one of any type. For string types `data` holds
// wchar_t units and `size` counts their bytes; one terminating zero at the end is not
// stored. ERROR_ACCESS_DENIED without KEY_SET_VALUE; ERROR_KEY_DELETED when the key was
// deleted meanwhile.
KEL_HOST_API LONG RegSetValueExW(HKEY key,
                                 const wchar_t* name,
                                 DWORD reserved,
                                 DWORD type,
                                 const BYTE* data,
                                 DWORD size);
KEL_HOST_API LONG RegCloseKey(HKEY key);
