// Files and folders (CreateFileW, ReadFile, WriteFile, ...) over POSIX.
//
// Paths are wide native paths ("/" separates folders), turned into the UTF-8 bytes
// the file system sees; "\" is an ordinary character.
// A drive-letter path, "X:\" or "X:/" and what follows ("C:\stat.txt"), names a fixed
// Windows place: it lives under the host's data root as "<data root>/X/..." (the letter
// upper-cased, "\" and "/" both separating folders). Such a path holding a "." or ".."
// component, or given while no host runs, names no file (ERROR_PATH_NOT_FOUND).
// Names compare with their case, as the Linux file system does.
//
// Handles come from one table shared by every kind of handle of the stand-in and are
// released with CloseHandle; a closed or unknown handle answers ERROR_INVALID_HANDLE,
// never a crash. Reads and writes are synchronous: overlapped operation is not offered
// (a non-null OVERLAPPED answers ERROR_INVALID_PARAMETER). Every call is safe from any
// thread; one handle used from two threads at once sees the interleaving the file system
// gives.
//
// Sharing: a file open through a handle made with share mode 0 cannot be opened again
// (CreateFileW fails with ERROR_SHARING_VIOLATION) until that handle is closed, and a
// CreateFileW with share mode 0 fails the same way while the file is open through any
// other handle. The file is told by its device and inode, so another path or a link to
// it counts too; the rule covers the handles of this process. Other share flags are
// accepted and not enforced.
//
// A file the stand-in creates is private to its owner (mode 0600, less the umask), and so
// is a folder it creates (mode 0700), as those created in a Windows user profile are.
#pragma once

#include "win32/WinError.h"
#include "win32/WinTime.h"
#include "win32/WinTypes.h"

#ifndef MAX_PATH
#define MAX_PATH 260
#endif
#ifndef ERROR_NO_MORE_FILES
#define ERROR_NO_MORE_FILES 18L
#endif

#define INVALID_HANDLE_VALUE ((HANDLE)(intptr_t)-1)
#define INVALID_FILE_SIZE ((DWORD)0xFFFFFFFF)
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

#define REPLACEFILE_WRITE_THROUGH 0x00000001u
#define REPLACEFILE_IGNORE_MERGE_ERRORS 0x00000002u
#define REPLACEFILE_IGNORE_ACL_ERRORS 0x00000004u

typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
} LARGE_INTEGER;

// Accepted so that calls keep their Windows shape; always passed as null here.
struct _SECURITY_ATTRIBUTES;
typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;
struct _OVERLAPPED;
typedef struct _OVERLAPPED* LPOVERLAPPED;

// One entry found by FindFirstFileW / FindNextFileW. Times are FILETIMEs (100 ns units
// since 1601) as the file system recorded them: creation is the status-change time.
// The size of a folder is 0. cAlternateFileName is always empty.
typedef struct _WIN32_FIND_DATAW {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  wchar_t cFileName[MAX_PATH];
  wchar_t cAlternateFileName[14];
} WIN32_FIND_DATAW;

// Opens or creates a file. Dispositions: CREATE_NEW (fails with ERROR_FILE_EXISTS when
// the file exists), CREATE_ALWAYS (truncates an existing file and sets the last error to
// ERROR_ALREADY_EXISTS), OPEN_EXISTING, OPEN_ALWAYS (last error ERROR_ALREADY_EXISTS when
// it existed), TRUNCATE_EXISTING (needs GENERIC_WRITE). A folder cannot be opened
// (ERROR_ACCESS_DENIED); a missing file gives ERROR_FILE_NOT_FOUND, a missing parent
// folder ERROR_PATH_NOT_FOUND. A sharing refusal (above) comes before any change: a
// refused CREATE_ALWAYS or TRUNCATE_EXISTING leaves the file as it was.
// `flagsAndAttributes` and `templateFile` are ignored.
// The handle is owned by the caller (CloseHandle).
KEL_HOST_API HANDLE CreateFileW(const wchar_t* path,
                                DWORD desiredAccess,
                                DWORD shareMode,
                                LPSECURITY_ATTRIBUTES security,
                                DWORD creationDisposition,
                                DWORD flagsAndAttributes,
                                HANDLE templateFile);
// Reads up to `toRead` bytes from the current position; fewer only at the end of the
// file (TRUE with *read 0 at the end, as a synchronous read on Windows answers).
KEL_HOST_API BOOL
ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, LPOVERLAPPED overlapped);
// Writes all `toWrite` bytes at the current position, or fails (*written then tells how
// many reached the file).
KEL_HOST_API BOOL
WriteFile(HANDLE file, const void* buffer, DWORD toWrite, DWORD* written, LPOVERLAPPED overlapped);
// Low 32 bits of the size; the high 32 bits into *high when given. On failure
// INVALID_FILE_SIZE with the last error set; a size whose low part is 0xFFFFFFFF sets the
// last error to NO_ERROR so callers can tell the two apart.
KEL_HOST_API DWORD GetFileSize(HANDLE file, DWORD* high);
KEL_HOST_API BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size);
// Pushes written data to the disk (fsync).
KEL_HOST_API BOOL FlushFileBuffers(HANDLE file);
// Releases any handle of the stand-in.
KEL_HOST_API BOOL CloseHandle(HANDLE handle);

// FILE_ATTRIBUTE_DIRECTORY for a folder; FILE_ATTRIBUTE_NORMAL for another existing
// entry, or FILE_ATTRIBUTE_READONLY when its owner may not write it. Symbolic links are
// followed. INVALID_FILE_ATTRIBUTES with the last error when it cannot be read.
KEL_HOST_API DWORD GetFileAttributesW(const wchar_t* path);
// Creates one folder; ERROR_ALREADY_EXISTS when anything of that name exists (a file
// too, as on Windows), ERROR_PATH_NOT_FOUND when its parent is missing.
KEL_HOST_API BOOL CreateDirectoryW(const wchar_t* path, LPSECURITY_ATTRIBUTES security);
// Deletes a file (not a folder: ERROR_ACCESS_DENIED).
KEL_HOST_API BOOL DeleteFileW(const wchar_t* path);
// Renames a file or folder. Without MOVEFILE_REPLACE_EXISTING an existing target gives
// ERROR_ALREADY_EXISTS; with it a file target is replaced in one step (rename), so a
// reader sees either the old or the new file. MOVEFILE_WRITE_THROUGH also makes the
// rename durable (the target's folder is synced). Across file systems:
// ERROR_NOT_SAME_DEVICE (copying is not offered). The moved file keeps its own
// permissions, and a symbolic link at `target` is itself replaced, as on Windows.
KEL_HOST_API BOOL MoveFileExW(const wchar_t* existing, const wchar_t* target, DWORD flags);
// Puts `replacement` in the place of the existing file `replaced` in one step (a reader
// sees the whole old or the whole new file) and always makes that durable (the folder is
// synced, so REPLACEFILE_WRITE_THROUGH changes nothing). The new file takes the replaced
// file's permissions, and its owner and group where the process may set them.
// When `replaced` is a symbolic link, the link stays and the file it leads to is
// replaced; a link that leads nowhere is refused (ERROR_CANT_RESOLVE_FILENAME). Failures,
// after which both files are as they were: ERROR_FILE_NOT_FOUND when `replaced` or
// `replacement` is missing, ERROR_ACCESS_DENIED for a folder, ERROR_NOT_SAME_DEVICE when
// the two are on different file systems. A backup file is not offered (a non-null
// `backup`, `exclude` or `reserved` answers ERROR_INVALID_PARAMETER).
KEL_HOST_API BOOL ReplaceFileW(const wchar_t* replaced,
                               const wchar_t* replacement,
                               const wchar_t* backup,
                               DWORD flags,
                               void* exclude,
                               void* reserved);

// Lists the entries of a folder whose names match the last part of `pattern` ("*" any
// run of characters, "?" any one; otherwise exact, with case), "." and ".." included
// when they match; symbolic links are described by what they lead to. A pattern ending
// in "/" finds nothing (ERROR_FILE_NOT_FOUND), as does a pattern no entry matches; a
// missing folder gives ERROR_PATH_NOT_FOUND and a wildcard in the folder part
// ERROR_INVALID_NAME. The search handle is owned by the caller (FindClose) and used by
// one thread at a time; FindNextFileW answers ERROR_NO_MORE_FILES at the end.
KEL_HOST_API HANDLE FindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* data);
KEL_HOST_API BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data);
KEL_HOST_API BOOL FindClose(HANDLE find);
