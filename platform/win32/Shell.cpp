// Shell calls: the Documents folder setting and the shell's delete operation.

#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/win32/Win32Internal.h"
#include "platform/win32/control/Win32Control.h"
#include "win32/WinShell.h"
#include "win32/WinText.h"

namespace kel::win32 {
namespace {

// Resolves two shell folders to native paths and carries out shell deletes on the native file
// system. A folder request starts from the stored setting or, when that is empty, the environment,
// and ends as wide text in the caller's buffer. A delete takes the caller's names one by one,
// turning each into a native path that must pass the filter before removal. The stored setting is
// shared between calls, and its mutex is held just long enough to copy it.
std::mutex g_documentsMutex;
std::string g_documents;  // empty: the default; guarded by g_documentsMutex

// Refuses what the delete operation must never act on: wildcards (not expanded here),
// relative paths, roots and ".." parts (which can reach a root or leave any folder).
bool DeletablePath(const std::string& native) {
  if (native.empty() || native[0] != '/')
    return false;
  if (native.find_first_of("*?") != std::string::npos)
    return false;
  if (native.find_first_not_of('/') == std::string::npos)
    return false;
  // Whole parts are compared, so "/a/..b" passes and "/a/../b" does not.
  for (const auto& part : std::filesystem::path(native)) {
    if (part == "..")
      return false;
  }
  return true;
}

}  // namespace

void SetDocumentsFolder(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_documentsMutex);
  g_documents = path;
}

std::string DocumentsFolder() {
  {
    std::lock_guard<std::mutex> lock(g_documentsMutex);
    if (!g_documents.empty())
      return g_documents;
  }
  const char* xdg = getenv("XDG_DOCUMENTS_DIR");
  if (xdg && *xdg)
    return xdg;
  const char* home = getenv("HOME");
  if (home && *home)
    return std::string(home) + "/Documents";
  return std::string();
}

}  // namespace kel::win32

HRESULT SHGetFolderPathW(HWND hwnd, int csidl, HANDLE token, DWORD flags, wchar_t* path) {
  if (!path)
    return E_INVALIDARG;
  // A failure after this point leaves the caller an empty string.
  path[0] = L'\0';
  const int which = csidl & ~CSIDL_FLAG_MASK;
  if (which != CSIDL_PERSONAL && which != CSIDL_COMMON_APPDATA)
    return E_INVALIDARG;
  std::string folder = kel::win32::DocumentsFolder();
  if (which == CSIDL_COMMON_APPDATA) {
    const std::string root = kel::win32::DriveRoot();
    folder = root.empty() ? std::string() : root + "/common";
  }
  if (folder.empty() || folder[0] != '/')
    return E_FAIL;
  while (folder.size() > 1 && folder.back() == '/')
    folder.pop_back();
  std::wstring wide = kel::win32::Utf8ToUtf16(folder);
  // At most MAX_PATH - 1 units leave room for the terminator. Testing before the create step means
  // an overlong path makes no directory.
  if (wide.size() >= MAX_PATH)
    return E_FAIL;
  if (csidl & CSIDL_FLAG_CREATE) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec && !std::filesystem::is_directory(folder, ec))
      return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  }
  std::memcpy(path, wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
  return S_OK;
}

int SHFileOperationW(SHFILEOPSTRUCTW* operation) {
  if (!operation || !operation->pFrom)
    return ERROR_INVALID_PARAMETER;
  operation->fAnyOperationsAborted = FALSE;
  if (operation->wFunc != FO_DELETE)
    return ERROR_INVALID_FUNCTION;
  const wchar_t* item = operation->pFrom;
  if (!*item)
    return ERROR_INVALID_PARAMETER;
  // Names lie end to end, each with its terminator, and an empty one ends the list: L"/a\0/b\0"
  // with the literal's own terminator gives /a, then /b. A failure returns at once, with the
  // earlier names already deleted.
  for (; *item; item += std::wcslen(item) + 1) {
    std::string native = kel::win32::NativePath(item);
    if (!kel::win32::DeletablePath(native))
      return ERROR_INVALID_NAME;
    std::error_code ec;
    // Looks at a link itself, not its target, so a dangling link can still be deleted.
    auto status = std::filesystem::symlink_status(native, ec);
    if (ec)
      return static_cast<int>(kel::win32::Win32ErrorFromErrno(ec.value()));
    if (!std::filesystem::exists(status))
      return ERROR_FILE_NOT_FOUND;
    std::filesystem::remove_all(native, ec);
    if (ec)
      return static_cast<int>(kel::win32::Win32ErrorFromErrno(ec.value()));
  }
  return 0;
}
