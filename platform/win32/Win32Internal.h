// Pieces shared by the sources of the Windows stand-in; not exported.
#pragma once

#include <memory>
#include <string>

#include "win32/WinReg.h"
#include "win32/WinTypes.h"

namespace kel::win32 {

// The Win32 code closest to a POSIX errno value (ENOENT gives ERROR_FILE_NOT_FOUND;
// callers that know a parent folder is missing report ERROR_PATH_NOT_FOUND instead).
// Unknown values give ERROR_GEN_FAILURE.
KEL_HOST_API DWORD Win32ErrorFromErrno(int error);

// --- Handles -------------------------------------------------------------------------
// One table for every kind of HANDLE the stand-in gives out. Handle values are never
// reused, so a stale handle is reported as unknown rather than reaching another object.
class HandleObject {
 public:
  virtual ~HandleObject() = default;
};

HANDLE RegisterHandle(std::shared_ptr<HandleObject> object);
// Null for an unknown or closed handle. The object stays alive while the caller holds it,
// even when another thread closes the handle meanwhile.
std::shared_ptr<HandleObject> LookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}
// False for an unknown handle.
bool ReleaseHandle(HANDLE handle);

// A handle that WaitForSingleObject and WaitForMultipleObjects take (events, mutexes,
// processes). Both calls run on the waiting thread; the object must allow several
// threads to wait at once.
class WaitableObject : public HandleObject {
 public:
  // One attempt that never blocks: WAIT_OBJECT_0 or WAIT_ABANDONED when it took the
  // object (as a wait does), else WAIT_TIMEOUT; WAIT_FAILED with the last error set.
  virtual DWORD TryWait() = 0;
  // Blocks at most `realMilliseconds` of real time (INFINITE: until it takes the
  // object); answers as TryWait. A real-time slice only: the callers count time-outs
  // on the host clock.
  virtual DWORD WaitReal(DWORD realMilliseconds) = 0;
};

// --- Errors --------------------------------------------------------------------------
// Sets the last error from errno. For ENOENT on `nativePath`, tells a missing file
// (ERROR_FILE_NOT_FOUND) from a missing parent folder (ERROR_PATH_NOT_FOUND).
void SetLastErrorFromErrno(int error, const std::string& nativePath = std::string());

// --- Files -------------------------------------------------------------------------
// The one way the stand-in replaces a file whole (native paths): `replacement`, a
// finished file, is renamed over `target` and the folder synced. The rules are those of
// ReplaceFileW (permissions and owner of the old file kept, a symbolic link's file
// replaced, a dangling link refused); without `targetMustExist` a missing target is
// simply created by the rename, with the replacement's own permissions. Answers a Win32
// error code; on failure `replacement` is left for the caller to remove.
DWORD ReplaceFileAtomically(const std::string& replacement,
                            const std::string& target,
                            bool targetMustExist);

// --- Places --------------------------------------------------------------------------
// The native path of a file argument: a drive-letter path ("C:\stat.txt") mapped below
// the drive root (Win32Control.h), empty when it cannot be (no root, a "." or ".."
// component); any other path as NativePath gives it.
std::string NativeFilePath(const wchar_t* path);

// --- Text ----------------------------------------------------------------------------
// The UTF-8 codec. Ill-formed input gives U+FFFD for each maximal ill-formed subpart
// (and for a lone surrogate or a unit above 0xFFFF when encoding); *invalid tells
// whether that happened.
std::wstring DecodeUtf8(const char* data, size_t size, bool* invalid);
std::string EncodeUtf8(const wchar_t* units, size_t count, bool* invalid);

// --- Settings ------------------------------------------------------------------------
UINT AnsiCodePage();

// --- HKEY_CLASSES_ROOT -----------------------------------------------------------------
// The registry calls hand keys of HKEY_CLASSES_ROOT (the root and the handles opened
// below it) to these; each answers false for any other key, and otherwise sets *rc.
bool ClassesRootOpen(HKEY key, const wchar_t* subKey, DWORD access, HKEY* result, LONG* rc);
bool ClassesRootQuery(HKEY key,
                      const wchar_t* name,
                      DWORD* type,
                      BYTE* data,
                      DWORD* dataSize,
                      LONG* rc);
bool ClassesRootSet(HKEY key, LONG* rc);
bool ClassesRootClose(HKEY key, LONG* rc);

}  // namespace kel::win32
