// Files and folders over POSIX.

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/win32/Win32Internal.h"
#include "win32/WinFile.h"
#include "win32/WinText.h"

namespace kel::win32 {
namespace {

class FileObject : public HandleObject {
 public:
  FileObject(int fd, bool canRead, bool canWrite)
      : fd_(fd), canRead_(canRead), canWrite_(canWrite) {}
  ~FileObject() override { close(fd_); }
  int fd() const { return fd_; }
  bool canRead() const { return canRead_; }
  bool canWrite() const { return canWrite_; }

 private:
  int fd_;
  bool canRead_;
  bool canWrite_;
};

// The native path of a wide path argument; false (ERROR_INVALID_PARAMETER or
// ERROR_PATH_NOT_FOUND) for a null or empty one.
bool NativeArgument(const wchar_t* path, std::string* native) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *native = NativePath(path);
  if (native->empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

bool IsFolder(const std::string& native) {
  struct stat st;
  return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& native) {
  struct stat st;
  return lstat(native.c_str(), &st) == 0;
}

void SyncParentFolder(const std::string& native) {
  size_t slash = native.find_last_of('/');
  std::string parent =
      slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
  int fd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

}  // namespace
}  // namespace kel::win32

using kel::win32::FileObject;
using kel::win32::LookupHandleAs;
using kel::win32::SetLastErrorFromErrno;

HANDLE CreateFileW(const wchar_t* path,
                   DWORD desiredAccess,
                   DWORD shareMode,
                   LPSECURITY_ATTRIBUTES security,
                   DWORD creationDisposition,
                   DWORD flagsAndAttributes,
                   HANDLE templateFile) {
  std::string native;
  if (!kel::win32::NativeArgument(path, &native))
    return INVALID_HANDLE_VALUE;
  bool canRead = (desiredAccess & GENERIC_READ) != 0;
  bool canWrite = (desiredAccess & GENERIC_WRITE) != 0;
  int flags = O_CLOEXEC | O_NOCTTY;
  flags |= canWrite ? (canRead ? O_RDWR : O_WRONLY) : O_RDONLY;
  switch (creationDisposition) {
    case CREATE_NEW:
      flags |= O_CREAT | O_EXCL;
      break;
    case CREATE_ALWAYS:
      flags |= O_CREAT | O_TRUNC;
      break;
    case OPEN_EXISTING:
      break;
    case OPEN_ALWAYS:
      flags |= O_CREAT;
      break;
    case TRUNCATE_EXISTING:
      if (!canWrite) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
      }
      flags |= O_TRUNC;
      break;
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return INVALID_HANDLE_VALUE;
  }
  if ((flags & O_CREAT) || (flags & O_TRUNC)) {
    // A folder is never opened (Windows needs a backup flag for it); O_TRUNC on a
    // folder must not get as far as the open call.
    if (kel::win32::IsFolder(native)) {
      SetLastError(creationDisposition == CREATE_NEW ? ERROR_FILE_EXISTS : ERROR_ACCESS_DENIED);
      return INVALID_HANDLE_VALUE;
    }
  }
  bool existed = (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS) &&
                 kel::win32::Exists(native);
  int fd;
  do {
    fd = open(native.c_str(), flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int error = errno;
    if (error == EEXIST)
      SetLastError(ERROR_FILE_EXISTS);
    else
      SetLastErrorFromErrno(error, native);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = kel::win32::RegisterHandle(std::make_shared<FileObject>(fd, canRead, canWrite));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, LPOVERLAPPED overlapped) {
  if (read)
    *read = 0;
  auto object = LookupHandleAs<FileObject>(file);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (overlapped || (!buffer && toRead > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!object->canRead()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto* out = static_cast<char*>(buffer);
  DWORD done = 0;
  while (done < toRead) {
    ssize_t n = ::read(object->fd(), out + done, toRead - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      SetLastErrorFromErrno(errno);
      if (read)
        *read = done;
      return FALSE;
    }
    if (n == 0)
      break;
    done += static_cast<DWORD>(n);
  }
  if (read)
    *read = done;
  return TRUE;
}

BOOL WriteFile(HANDLE file,
               const void* buffer,
               DWORD toWrite,
               DWORD* written,
               LPOVERLAPPED overlapped) {
  if (written)
    *written = 0;
  auto object = LookupHandleAs<FileObject>(file);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (overlapped || (!buffer && toWrite > 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!object->canWrite()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  const auto* in = static_cast<const char*>(buffer);
  DWORD done = 0;
  while (done < toWrite) {
    ssize_t n = ::write(object->fd(), in + done, toWrite - done);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      SetLastErrorFromErrno(errno);
      if (written)
        *written = done;
      return FALSE;
    }
    done += static_cast<DWORD>(n);
  }
  if (written)
    *written = done;
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
  auto object = LookupHandleAs<FileObject>(file);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  struct stat st;
  if (fstat(object->fd(), &st) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  size->QuadPart = static_cast<LONGLONG>(st.st_size);
  return TRUE;
}

DWORD GetFileSize(HANDLE file, DWORD* high) {
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size))
    return INVALID_FILE_SIZE;
  uint64_t value = static_cast<uint64_t>(size.QuadPart);
  if (high)
    *high = static_cast<DWORD>(value >> 32);
  DWORD low = static_cast<DWORD>(value & 0xFFFFFFFFu);
  if (low == INVALID_FILE_SIZE)
    SetLastError(NO_ERROR);
  return low;
}

BOOL FlushFileBuffers(HANDLE file) {
  auto object = LookupHandleAs<FileObject>(file);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (fsync(object->fd()) != 0) {
    SetLastErrorFromErrno(errno);
    return FALSE;
  }
  return TRUE;
}

BOOL CloseHandle(HANDLE handle) {
  if (!kel::win32::ReleaseHandle(handle)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD GetFileAttributesW(const wchar_t* path) {
  std::string native;
  if (!kel::win32::NativeArgument(path, &native))
    return INVALID_FILE_ATTRIBUTES;
  struct stat st;
  if (stat(native.c_str(), &st) != 0) {
    SetLastErrorFromErrno(errno, native);
    return INVALID_FILE_ATTRIBUTES;
  }
  if (S_ISDIR(st.st_mode))
    return FILE_ATTRIBUTE_DIRECTORY;
  return (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL : FILE_ATTRIBUTE_READONLY;
}

BOOL CreateDirectoryW(const wchar_t* path, LPSECURITY_ATTRIBUTES security) {
  std::string native;
  if (!kel::win32::NativeArgument(path, &native))
    return FALSE;
  if (mkdir(native.c_str(), 0777) != 0) {
    int error = errno;
    SetLastError(error == ENOENT ? ERROR_PATH_NOT_FOUND : kel::win32::Win32ErrorFromErrno(error));
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileW(const wchar_t* path) {
  std::string native;
  if (!kel::win32::NativeArgument(path, &native))
    return FALSE;
  if (unlink(native.c_str()) != 0) {
    SetLastErrorFromErrno(errno, native);
    return FALSE;
  }
  return TRUE;
}

BOOL MoveFileExW(const wchar_t* existing, const wchar_t* target, DWORD flags) {
  std::string from;
  std::string to;
  if (!kel::win32::NativeArgument(existing, &from) || !kel::win32::NativeArgument(target, &to))
    return FALSE;
  if (flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  int result;
  if (flags & MOVEFILE_REPLACE_EXISTING) {
    if (kel::win32::IsFolder(to) && !kel::win32::IsFolder(from)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    result = rename(from.c_str(), to.c_str());
  } else {
    result = renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL) {
      // A file system without RENAME_NOREPLACE: check, then rename.
      if (kel::win32::Exists(to)) {
        SetLastError(ERROR_ALREADY_EXISTS);
        return FALSE;
      }
      result = rename(from.c_str(), to.c_str());
    }
  }
  if (result != 0) {
    int error = errno;
    if (error == ENOENT && !kel::win32::Exists(from))
      SetLastErrorFromErrno(error, from);
    else if (error == ENOENT)
      SetLastError(ERROR_PATH_NOT_FOUND);
    else
      SetLastErrorFromErrno(error);
    return FALSE;
  }
  if (flags & MOVEFILE_WRITE_THROUGH)
    kel::win32::SyncParentFolder(to);
  return TRUE;
}
