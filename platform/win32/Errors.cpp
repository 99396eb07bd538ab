// The thread's last error and the mapping of POSIX errors to Win32 codes.

#include <errno.h>
#include <sys/stat.h>

#include "platform/win32/Win32Internal.h"
#include "win32/WinError.h"

namespace {
// Keeps the last error separately for each thread and translates errno values into Win32 codes.
// SetLastErrorFromErrno uses the plain translation, then looks at the path to tell a missing file
// from a missing folder.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}  // namespace

DWORD GetLastError() {
  return t_lastError;
}

void SetLastError(DWORD error) {
  t_lastError = error;
}

namespace kel::win32 {

DWORD Win32ErrorFromErrno(int error) {
  switch (error) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case EROFS:
      return ERROR_WRITE_PROTECT;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EFBIG:
      return ERROR_FILE_TOO_LARGE;
    case EBUSY:
    case ETXTBSY:
      return ERROR_BUSY;
    case ELOOP:
      return ERROR_CANT_RESOLVE_FILENAME;
    default:
      // An errno without a case above, such as EIO, ends up here.
      return ERROR_GEN_FAILURE;
  }
}

void SetLastErrorFromErrno(int error, const std::string& nativePath) {
  DWORD code = Win32ErrorFromErrno(error);
  // The check calls stat, which can overwrite errno; the error is a parameter, so the caller's
  // value survives.
  if (error == ENOENT && !nativePath.empty()) {
    // A missing parent folder is ERROR_PATH_NOT_FOUND, as on Windows.
    size_t slash = nativePath.find_last_of('/');
    // A file directly under the root is left out, since its parent exists. For a missing
    // "/a/b/c.txt", ERROR_FILE_NOT_FOUND stays if "/a/b" is a folder; otherwise the code becomes
    // ERROR_PATH_NOT_FOUND.
    if (slash != std::string::npos && slash > 0) {
      struct stat st;
      std::string parent = nativePath.substr(0, slash);
      if (stat(parent.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        code = ERROR_PATH_NOT_FOUND;
    }
  }
  SetLastError(code);
}

}  // namespace kel::win32
