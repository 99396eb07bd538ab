// Fixed Windows places: drive-letter paths mapped below the host's data root.

#include <mutex>
#include <string>

#include "platform/win32/Win32Internal.h"
#include "platform/win32/control/Win32Control.h"

namespace kel::win32 {
namespace {

// Turns a Windows path into a host path: one that starts with a drive letter, a colon and a
// separator is rebuilt below a configurable root, and every other path goes to NativePath. The
// root is shared state behind a mutex; while it is empty, drive paths come back as an empty
// string.
std::mutex g_driveRootMutex;
std::string g_driveRoot;

bool IsSeparator(wchar_t c) {
  return c == L'\\' || c == L'/';
}

bool IsDriveLetter(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
}

}  // namespace

void SetDriveRoot(const std::string& folder) {
  std::lock_guard<std::mutex> lock(g_driveRootMutex);
  g_driveRoot = folder;
}

std::string DriveRoot() {
  std::lock_guard<std::mutex> lock(g_driveRootMutex);
  return g_driveRoot;
}

std::string NativeFilePath(const wchar_t* path) {
  // The tests stop at the first mismatch, so a short string is not read past its zero.
  if (!path || !IsDriveLetter(path[0]) || path[1] != L':' || !IsSeparator(path[2]))
    return NativePath(path);
  std::string root = DriveRoot();
  if (root.empty())
    return std::string();
  while (root.size() > 1 && root.back() == '/')
    root.pop_back();
  // With root /data, c:\Games\a.txt becomes /data/C/Games/a.txt; upper-casing makes c: and C: the
  // same folder.
  const wchar_t letter = path[0] >= L'a' ? static_cast<wchar_t>(path[0] - L'a' + L'A') : path[0];
  std::wstring mapped(1, letter);
  std::wstring component;
  bool endsInSeparator = false;
  for (const wchar_t* p = path + 2;; ++p) {
    if (*p && !IsSeparator(*p)) {
      component.push_back(*p);
      endsInSeparator = false;
      continue;
    }
    // Dot components are refused, not resolved, so ".." cannot lead above the drive's folder.
    if (component == L"." || component == L"..")
      return std::string();
    if (!component.empty()) {
      mapped += L'/';
      mapped += component;
      component.clear();
    }
    if (!*p)
      break;
    endsInSeparator = true;
  }
  if (endsInSeparator)
    mapped += L'/';
  return (root == "/" ? root : root + "/") + Utf16ToUtf8(mapped);
}

}  // namespace kel::win32
