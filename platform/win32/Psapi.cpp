// The executable path of a process from /proc (win32/Psapi.h).
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "platform/win32/Win32Internal.h"
#include "win32/Psapi.h"
#include "win32/WinError.h"
#include "win32/WinProcess.h"
#include "win32/WinText.h"

namespace {

// The executable path of the process behind `process` as wide text, for the caller's buffer
// `fileName` of `size` units; false with the last error.
bool ExecutablePath(HANDLE process,
                    HMODULE module,
                    const void* fileName,
                    DWORD size,
                    std::wstring* path) {
  if (!fileName || size == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  DWORD pid = GetProcessId(process);
  if (pid == 0)
    return false;  // GetProcessId set the error
  std::string link = "/proc/" + std::to_string(pid) + "/exe";
  std::vector<char> buffer(PATH_MAX + 1);
  ssize_t n = readlink(link.c_str(), buffer.data(), buffer.size() - 1);
  if (n < 0) {
    int error = errno;
    SetLastError(error == EACCES || error == EPERM ? ERROR_ACCESS_DENIED : ERROR_INVALID_PARAMETER);
    return false;
  }
  bool invalid = false;
  *path = kel::win32::DecodeUtf8(buffer.data(), static_cast<size_t>(n), &invalid);
  return true;
}

// Copies `text` with its zero into the caller's buffer as the header says.
template <typename Char>
DWORD CopyOut(const std::basic_string<Char>& text, Char* out, DWORD size) {
  size_t units = std::min<size_t>(text.size(), size - 1);
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(units), out);
  out[units] = Char(0);
  if (units < text.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  return static_cast<DWORD>(units);
}

}  // namespace

DWORD GetModuleFileNameExW(HANDLE process, HMODULE module, wchar_t* fileName, DWORD size) {
  std::wstring path;
  if (!ExecutablePath(process, module, fileName, size, &path))
    return 0;
  return CopyOut(path, fileName, size);
}

DWORD GetModuleFileNameExA(HANDLE process, HMODULE module, char* fileName, DWORD size) {
  std::wstring path;
  if (!ExecutablePath(process, module, fileName, size, &path))
    return 0;
  int bytes = WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()), nullptr, 0,
                                  nullptr, nullptr);
  std::string ansi(static_cast<size_t>(std::max(bytes, 0)), '\0');
  if (bytes > 0)
    WideCharToMultiByte(CP_ACP, 0, path.data(), static_cast<int>(path.size()), &ansi[0], bytes,
                        nullptr, nullptr);
  return CopyOut(ansi, fileName, size);
}
