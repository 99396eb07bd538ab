// Files and folders over POSIX.

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/win32/Win32Internal.h"
#include "platform/win32/control/Win32Control.h"
#include "win32/WinFile.h"
#include "win32/WinText.h"

namespace kel::win32 {
namespace {

// The regular files open through handles of this process, by device and inode: how
// many handles hold each and how many of them were made with share mode 0.
struct OpenFiles {
  // An exclusive handle is admitted only when the file has no entry and then blocks further ones,
  // so while exclusive is 1, handles is 1 too.
  struct Count {
    int handles = 0;
    int exclusive = 0;
  };
  std::mutex lock;
  // Keyed by device and inode rather than by path, so hard links and symbolic links to one file
  // meet in the same entry.
  std::map<std::pair<dev_t, ino_t>, Count> files;
};

OpenFiles& Opened() {
  static OpenFiles* files = new OpenFiles;  // outlives every static that closes handles
  return *files;
}

// Under Opened().lock: whether a new handle with `shareMode` may open the file.
bool MayOpenLocked(const std::pair<dev_t, ino_t>& key, DWORD shareMode) {
  auto at = Opened().files.find(key);
  if (at == Opened().files.end())
    return true;
  // An entry means at least one open handle. A request with share mode 0 therefore fails against
  // any of them, and every request fails against an exclusive one; which sharing bits are set
  // makes no difference.
  return at->second.exclusive == 0 && shareMode != 0;
}

// Owns the descriptor from construction on, so dropping the object on an error path closes it. The
// access rights are kept alongside because ReadFile and WriteFile test them before the system
// call.
class FileObject : public HandleObject {
 public:
  FileObject(int fd, bool canRead, bool canWrite)
      : fd_(fd), canRead_(canRead), canWrite_(canWrite) {}
  ~FileObject() override {
    // An object that never entered the table, because it is no regular file or was refused, has no
    // count to take back.
    if (!counted_) {
      close(fd_);
      return;
    }
    // The entry leaves the table before the descriptor closes: once it is closed the
    // file system may give its inode to a new file, which must not meet this entry.
    std::lock_guard<std::mutex> guard(Opened().lock);
    auto at = Opened().files.find(key_);
    if (at != Opened().files.end()) {
      at->second.exclusive -= exclusive_ ? 1 : 0;
      // The last handle removes the entry; one left at zero would still make MayOpenLocked refuse
      // share mode 0.
      if (--at->second.handles <= 0)
        Opened().files.erase(at);
    }
    close(fd_);
  }
  int fd() const { return fd_; }
  bool canRead() const { return canRead_; }
  bool canWrite() const { return canWrite_; }

  // Under Opened().lock: counts this handle in the table.
  void CountLocked(const std::pair<dev_t, ino_t>& key, bool exclusive) {
    // Creates a zeroed entry on the first open. Call this at most once per object, as the
    // destructor takes back a single count.
    OpenFiles::Count& count = Opened().files[key];
    ++count.handles;
    count.exclusive += exclusive ? 1 : 0;
    key_ = key;
    exclusive_ = exclusive;
    counted_ = true;
  }

 private:
  int fd_;
  bool canRead_;
  bool canWrite_;
  bool counted_ = false;
  bool exclusive_ = false;
  std::pair<dev_t, ino_t> key_{};
};

// The native path of a wide path argument; false (ERROR_INVALID_PARAMETER or
// ERROR_PATH_NOT_FOUND) for a null or empty one, or a drive-letter path that names no
// place.
bool NativeArgument(const wchar_t* path, std::string* native) {
  if (!path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  *native = NativeFilePath(path);
  if (native->empty()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return false;
  }
  return true;
}

// Follows symbolic links, so a link to a folder counts as one; a stat that fails for any reason
// reads as no folder.
bool IsFolder(const std::string& native) {
  struct stat st;
  return stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Looks at the name itself, so a link that leads nowhere still exists here.
bool Exists(const std::string& native) {
  struct stat st;
  return lstat(native.c_str(), &st) == 0;
}

// "a.txt" gives ".", "/a" gives "/" and "/x/y" gives "/x".
std::string ParentFolder(const std::string& native) {
  size_t slash = native.find_last_of('/');
  return slash == std::string::npos ? "." : (slash == 0 ? "/" : native.substr(0, slash));
}

// A rename or a new name lives in the folder, so the folder itself must be flushed for it to
// survive a crash. This is best effort: failures are not reported.
void SyncParentFolder(const std::string& native) {
  int fd = open(ParentFolder(native).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// An open folder listing and the pattern its entries are matched against.
class FindObject : public HandleObject {
 public:
  FindObject(DIR* dir, std::wstring pattern) : dir_(dir), pattern_(std::move(pattern)) {}
  // Closes the descriptor that fd() returns as well, so that one must not be closed separately.
  ~FindObject() override { closedir(dir_); }
  DIR* dir() const { return dir_; }
  const std::wstring& pattern() const { return pattern_; }
  int fd() const { return dirfd(dir_); }

 private:
  DIR* dir_;
  std::wstring pattern_;
};

// "*" matches any run of units, "?" any one unit; everything else itself, with its case.
bool MatchesPattern(const std::wstring& name, const std::wstring& pattern) {
  size_t n = 0;
  size_t p = 0;
  // The latest star and the name position its run currently reaches; npos means no star so far.
  size_t starP = std::wstring::npos;
  size_t starN = 0;
  while (n < name.size()) {
    if (p < pattern.size() && (pattern[p] == L'?' || pattern[p] == name[n])) {
      ++n;
      ++p;
    } else if (p < pattern.size() && pattern[p] == L'*') {
      starP = p++;
      starN = n;
    } else if (starP != std::wstring::npos) {
      // On a mismatch the latest star takes in one more unit and matching resumes behind it. For
      // "abcb" and "*b", the b at index 1 matches but leaves "cb" over, so the star grows until
      // the b at index 3 ends both strings.
      p = starP + 1;
      n = ++starN;
    } else {
      return false;
    }
  }
  // Stars left over match an empty run, so "a*" matches "a".
  while (p < pattern.size() && pattern[p] == L'*')
    ++p;
  return p == pattern.size();
}

uint64_t FileTimeOf(const struct timespec& time) {
  // 100 ns units since 1601-01-01.
  constexpr uint64_t k1601To1970 = 116444736000000000ull;
  // One second after the start of 1970 gives 116444736010000000, and 250 ns adds 2 units, as the
  // rest is dropped. Seconds before 1970 are negative, and the unsigned wraparound still yields
  // the right sum.
  return k1601To1970 + static_cast<uint64_t>(time.tv_sec) * 10000000ull +
         static_cast<uint64_t>(time.tv_nsec) / 100;
}

void PutFileTime(uint64_t value, FILETIME* out) {
  out->dwLowDateTime = static_cast<DWORD>(value & 0xFFFFFFFFu);
  out->dwHighDateTime = static_cast<DWORD>(value >> 32);
}

// The next entry of the listing that matches its pattern, described into *data; false at
// the end of the listing.
bool NextMatch(FindObject* find, WIN32_FIND_DATAW* data) {
  while (true) {
    errno = 0;
    struct dirent* entry = readdir(find->dir());
    if (!entry)
      return false;
    std::wstring name = Utf8ToUtf16(entry->d_name);
    // cFileName has room for MAX_PATH units including the terminator, so longer names are passed
    // over rather than cut.
    if (!MatchesPattern(name, find->pattern()) || name.size() >= MAX_PATH)
      continue;
    struct stat st;
    // The first call describes a link by what it leads to; the second describes the link itself
    // when the target cannot be reached.
    if (fstatat(find->fd(), entry->d_name, &st, 0) != 0 &&
        fstatat(find->fd(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
      continue;  // gone meanwhile
    // Done only once a match is certain, so *data keeps its former content at the end of the
    // listing. The zeros also terminate cFileName.
    std::memset(data, 0, sizeof(*data));
    data->dwFileAttributes = S_ISDIR(st.st_mode)      ? FILE_ATTRIBUTE_DIRECTORY
                             : (st.st_mode & S_IWUSR) ? FILE_ATTRIBUTE_NORMAL
                                                      : FILE_ATTRIBUTE_READONLY;
    PutFileTime(FileTimeOf(st.st_ctim), &data->ftCreationTime);
    PutFileTime(FileTimeOf(st.st_atim), &data->ftLastAccessTime);
    PutFileTime(FileTimeOf(st.st_mtim), &data->ftLastWriteTime);
    uint64_t size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    data->nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data->nFileSizeLow = static_cast<DWORD>(size & 0xFFFFFFFFu);
    std::copy(name.begin(), name.end(), data->cFileName);
    return true;
  }
}

}  // namespace

// Returns a Win32 code and leaves setting the last error to the caller. The checks and the
// permission changes come before the rename, so a failure up to there leaves the target as it was,
// though the replacement may already have a new owner or mode. Both paths must be on one file
// system, or the rename fails with ERROR_NOT_SAME_DEVICE.
DWORD ReplaceFileAtomically(const std::string& replacement,
                            const std::string& target,
                            bool targetMustExist) {
  struct stat st;
  if (lstat(replacement.c_str(), &st) != 0)
    return Win32ErrorFromErrno(errno);
  // lstat does not follow links, so a link as replacement is refused here; the rename would move
  // the link and not its data.
  if (!S_ISREG(st.st_mode))
    return ERROR_ACCESS_DENIED;
  std::string final = target;
  struct stat old;
  bool exists = lstat(target.c_str(), &old) == 0;
  if (!exists && errno != ENOENT)
    return Win32ErrorFromErrno(errno);
  if (exists && S_ISLNK(old.st_mode)) {
    // The link stays; the file it leads to is replaced. A link that leads nowhere is
    // refused rather than turned into a file.
    char* resolved = realpath(target.c_str(), nullptr);
    if (!resolved)
      return ERROR_CANT_RESOLVE_FILENAME;
    final = resolved;
    free(resolved);
    // From here old describes the file behind the link, so the permissions copied below are that
    // file's and not the link's.
    if (stat(final.c_str(), &old) != 0)
      return ERROR_CANT_RESOLVE_FILENAME;
  }
  if (!exists && targetMustExist)
    return ERROR_FILE_NOT_FOUND;
  if (exists) {
    if (S_ISDIR(old.st_mode))
      return ERROR_ACCESS_DENIED;
    // The new file takes the old one's permissions, and its owner where that is allowed.
    int fd = open(replacement.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
      return Win32ErrorFromErrno(errno);
    // The owner first: changing it clears set-id bits, which the mode then restores.
    if (st.st_uid != old.st_uid || st.st_gid != old.st_gid) {
      if (fchown(fd, old.st_uid, old.st_gid) != 0)
        (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);  // the group, at least
    }
    // The mask drops the file type and keeps the permission and set-id bits: 0100644 becomes 0644.
    // errno is saved next because close may change it.
    bool ok = fchmod(fd, old.st_mode & 07777) == 0;
    int error = errno;
    close(fd);
    if (!ok)
      return Win32ErrorFromErrno(error);
  }
  // Swaps the name in one step: another process opening it finds the old file or the new one,
  // never a half-written one.
  if (rename(replacement.c_str(), final.c_str()) != 0)
    return Win32ErrorFromErrno(errno);
  SyncParentFolder(final);
  // A move between folders changes two directories, and both need flushing.
  if (ParentFolder(final) != ParentFolder(replacement))
    SyncParentFolder(replacement);
  return ERROR_SUCCESS;
}

}  // namespace kel::win32

using kel::win32::FileObject;
using kel::win32::FindObject;
using kel::win32::LookupHandleAs;
using kel::win32::SetLastErrorFromErrno;

// Works in a fixed order: translate the mode, refuse folders, look at the sharing table, open,
// count the handle, truncate, register. A refusal for sharing thus comes before a writable handle
// empties the file, and the caller sees no handle until everything has succeeded.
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
  // With neither access bit the descriptor is opened for reading, as POSIX needs some mode, but
  // canRead stays false and ReadFile refuses the handle. GetFileSizeEx still works on it.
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
  // Must be found out before the open, which may create the file. It becomes the last error of a
  // successful call, telling the caller whether the file was already there.
  bool existed = (creationDisposition == CREATE_ALWAYS || creationDisposition == OPEN_ALWAYS) &&
                 kel::win32::Exists(native);
  // A file open without sharing is refused before anything changes it: the truncation
  // waits until the handle is counted (a handle that cannot write truncates in the open,
  // after the same look). CREATE_NEW finds an existing file in its open.
  {
    struct stat before;
    std::lock_guard<std::mutex> guard(kel::win32::Opened().lock);
    if (creationDisposition != CREATE_NEW && stat(native.c_str(), &before) == 0 &&
        S_ISREG(before.st_mode) &&
        !kel::win32::MayOpenLocked({before.st_dev, before.st_ino}, shareMode)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;
    }
  }
  // CREATE_ALWAYS with GENERIC_WRITE loses O_TRUNC here and is emptied by ftruncate below. Without
  // GENERIC_WRITE the flag stays, because ftruncate needs a writable descriptor.
  const bool truncateLater = (flags & O_TRUNC) && canWrite;
  if (truncateLater)
    flags &= ~O_TRUNC;
  int fd;
  do {
    fd = open(native.c_str(), flags, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    int error = errno;
    // EEXIST comes from CREATE_NEW's O_EXCL. The general mapping would turn it into
    // ERROR_ALREADY_EXISTS, whereas CreateFile reports ERROR_FILE_EXISTS.
    if (error == EEXIST)
      SetLastError(ERROR_FILE_EXISTS);
    else
      SetLastErrorFromErrno(error, native);
    return INVALID_HANDLE_VALUE;
  }
  struct stat st;
  // Catches a folder opened read-only with OPEN_EXISTING: open allows that, and the folder check
  // above runs only when creating or truncating.
  if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  auto object = std::make_shared<FileObject>(fd, canRead, canWrite);
  if (S_ISREG(st.st_mode)) {
    // Another handle may have opened the file since the look above.
    std::lock_guard<std::mutex> guard(kel::win32::Opened().lock);
    // Check and count share one hold of the lock; otherwise two exclusive opens could both pass.
    if (!kel::win32::MayOpenLocked({st.st_dev, st.st_ino}, shareMode)) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return INVALID_HANDLE_VALUE;  // the object closes the descriptor
    }
    object->CountLocked({st.st_dev, st.st_ino}, shareMode == 0);
  }
  // If this fails, the object is dropped on return and its destructor takes the count back.
  if (truncateLater && ftruncate(fd, 0) != 0) {
    SetLastErrorFromErrno(errno, native);
    return INVALID_HANDLE_VALUE;
  }
  HANDLE handle = kel::win32::RegisterHandle(std::move(object));
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD toRead, DWORD* read, LPOVERLAPPED overlapped) {
  // Cleared before any check, so a refused call does not leave an old count behind.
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
  // read may deliver less than asked, so it is repeated until the buffer is full or the file ends.
  // With 16 bytes asked and 10 left, the calls give 10 and then 0, and *read is 10. At the end of
  // the file the result is TRUE with *read 0.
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
  // A partial write continues at the first unwritten byte. If a later one fails, for instance on a
  // full disk, *written tells how much was accepted before.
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
  // A file of 4294967295 bytes has a low half equal to INVALID_FILE_SIZE. Clearing the last error
  // lets the caller tell this from a failure.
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

// Makes no type check, so it releases whatever kind of object the handle names, unlike FindClose.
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
  // Follows links, so the answer describes the target, and a link that leads nowhere is reported
  // as missing.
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
  if (mkdir(native.c_str(), 0700) != 0) {
    int error = errno;
    // For mkdir, ENOENT means a missing parent and never the new folder itself, so it maps
    // straight to ERROR_PATH_NOT_FOUND.
    SetLastError(error == ENOENT ? ERROR_PATH_NOT_FOUND : kel::win32::Win32ErrorFromErrno(error));
    return FALSE;
  }
  return TRUE;
}

BOOL DeleteFileW(const wchar_t* path) {
  std::string native;
  if (!kel::win32::NativeArgument(path, &native))
    return FALSE;
  // Removes a symbolic link itself and not its target. A folder fails with EISDIR on Linux, which
  // becomes ERROR_ACCESS_DENIED.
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
    // IsFolder follows links, so a target link leading to a folder is refused too; rename alone
    // would replace that link.
    if (kel::win32::IsFolder(to) && !kel::win32::IsFolder(from)) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    result = rename(from.c_str(), to.c_str());
  } else {
    // The kernel checks and moves in one step, so no target can appear in between. An existing one
    // gives EEXIST, mapped to ERROR_ALREADY_EXISTS.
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
    // ENOENT can mean a missing source or a missing target folder; looking for the source tells
    // them apart.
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

BOOL ReplaceFileW(const wchar_t* replaced,
                  const wchar_t* replacement,
                  const wchar_t* backup,
                  DWORD flags,
                  void* exclude,
                  void* reserved) {
  std::string to;
  std::string from;
  if (!kel::win32::NativeArgument(replaced, &to) || !kel::win32::NativeArgument(replacement, &from))
    return FALSE;
  // A request for a backup is refused rather than ignored, so a caller never believes that one was
  // made.
  if (backup || exclude || reserved ||
      (flags & ~(REPLACEFILE_WRITE_THROUGH | REPLACEFILE_IGNORE_MERGE_ERRORS |
                 REPLACEFILE_IGNORE_ACL_ERRORS))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The argument order is reversed here: the replacement goes first. Passing true makes a missing
  // target fail with ERROR_FILE_NOT_FOUND.
  DWORD error = kel::win32::ReplaceFileAtomically(from, to, true);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

HANDLE FindFirstFileW(const wchar_t* pattern, WIN32_FIND_DATAW* data) {
  std::string native;
  if (!kel::win32::NativeArgument(pattern, &native))
    return INVALID_HANDLE_VALUE;
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  size_t slash = native.find_last_of('/');
  std::string folder = slash == std::string::npos ? "." : native.substr(0, slash + 1);
  std::string last = slash == std::string::npos ? native : native.substr(slash + 1);
  if (last.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Wildcards are matched only in the last part of the path.
  if (folder.find_first_of("*?") != std::string::npos) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  DIR* dir = opendir(folder.c_str());
  if (!dir) {
    int error = errno;
    SetLastError(error == ENOENT || error == ENOTDIR ? ERROR_PATH_NOT_FOUND
                                                     : kel::win32::Win32ErrorFromErrno(error));
    return INVALID_HANDLE_VALUE;
  }
  auto find = std::make_shared<FindObject>(dir, kel::win32::Utf8ToUtf16(last));
  // The first match is fetched before registering, so a search without results leaves no handle,
  // and dropping the object closes the listing. A pattern without wildcards goes the same way and
  // matches just its own name.
  if (!kel::win32::NextMatch(find.get(), data)) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  return kel::win32::RegisterHandle(std::move(find));
}

BOOL FindNextFileW(HANDLE find, WIN32_FIND_DATAW* data) {
  auto object = LookupHandleAs<FindObject>(find);
  if (!object) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The position is kept in the open listing, so each call goes on after the previous match.
  if (!kel::win32::NextMatch(object.get(), data)) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  return TRUE;
}

BOOL FindClose(HANDLE find) {
  // The typed lookup keeps a file handle passed by mistake from being closed here.
  if (!LookupHandleAs<FindObject>(find) || !kel::win32::ReleaseHandle(find)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}
