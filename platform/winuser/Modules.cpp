// Module handles over the dynamic loader, and icon and cursor handles.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/win32/control/Win32Control.h"
#include "platform/winuser/control/WinUserControl.h"
#include "win32/WinError.h"
#include "win32/WinModule.h"

namespace {

std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         LowerAscii(text.substr(text.size() - tail.size())) == LowerAscii(tail);
}

std::string BaseName(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The file name of the shared library a module name stands for.
std::string LibraryFileName(const std::string& moduleName) {
  std::string name = BaseName(moduleName);
  if (EndsWith(name, ".so"))
    return name;
  if (EndsWith(name, ".dll"))
    name.resize(name.size() - 4);
  return "lib" + name + ".so";
}

// The loaded object's path whose file name matches (without regard to case).
std::string FindLoadedPath(const std::string& fileName) {
  std::pair<std::string, std::string> search{LowerAscii(fileName), std::string()};
  dl_iterate_phdr(
      [](struct dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<std::pair<std::string, std::string>*>(data);
        if (!info->dlpi_name || !info->dlpi_name[0])
          return 0;
        const std::string path = info->dlpi_name;
        if (LowerAscii(BaseName(path)) == s->first) {
          s->second = path;
          return 1;
        }
        return 0;
      },
      &search);
  return search.second;
}

// A handle to a loaded object without keeping a reference of our own.
void* PeekLoaded(const char* path) {
  void* handle = dlopen(path, RTLD_LAZY | RTLD_NOLOAD);
  if (handle)
    dlclose(handle);
  return handle;
}

struct ResourceHandles {
  std::mutex lock;
  std::map<std::pair<uintptr_t, std::wstring>, uintptr_t> handles;
  uintptr_t next = 0x00A10000;
};

ResourceHandles& Resources() {
  static ResourceHandles* resources = new ResourceHandles;
  return *resources;
}

uintptr_t ResourceHandle(HINSTANCE instance, const wchar_t* name, wchar_t kind) {
  std::wstring key(1, kind);
  if (!name)
    key += L"#0";
  else if (IS_INTRESOURCE(name))
    key += L"#" + std::to_wstring(reinterpret_cast<uintptr_t>(name));
  else
    key += name;
  ResourceHandles& r = Resources();
  std::lock_guard<std::mutex> guard(r.lock);
  uintptr_t& handle = r.handles[{reinterpret_cast<uintptr_t>(instance), key}];
  if (!handle) {
    handle = r.next;
    r.next += 4;
  }
  return handle;
}

// The executable path GetModuleFileNameW answers when a test set one.
struct ExecutablePath {
  std::mutex lock;
  std::string path;
};

ExecutablePath& ExecutableOverride() {
  static ExecutablePath* path = new ExecutablePath;
  return *path;
}

std::string ExecutablePathNow() {
  {
    ExecutablePath& o = ExecutableOverride();
    std::lock_guard<std::mutex> guard(o.lock);
    if (!o.path.empty())
      return o.path;
  }
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer));
  if (length <= 0 || static_cast<size_t>(length) >= sizeof(buffer))
    return std::string();
  return std::string(buffer, static_cast<size_t>(length));
}

// The native path of a library named by a Windows path.
std::string MappedLibraryPath(const std::string& windowsPath) {
  std::string path = windowsPath;
  for (char& c : path)
    if (c == '\\')
      c = '/';
  const size_t cut = path.find_last_of('/');
  const std::string folder = cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
  const std::string name = path.substr(folder.size());
  if (name.empty())
    return std::string();
  return folder + LibraryFileName(name);
}

}  // namespace

namespace kelhost {

void SetExecutablePath(const std::string& path) {
  ExecutablePath& o = ExecutableOverride();
  std::lock_guard<std::mutex> guard(o.lock);
  o.path = path;
}

}  // namespace kelhost

HMODULE LoadLibraryW(const wchar_t* path) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const std::string mapped = MappedLibraryPath(kel::win32::Utf16ToUtf8(path));
  void* handle = mapped.empty() ? nullptr : dlopen(mapped.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return static_cast<HMODULE>(handle);
}

BOOL FreeLibrary(HMODULE module) {
  if (!module || dlclose(static_cast<void*>(module)) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD GetModuleFileNameW(HMODULE module, wchar_t* fileName, DWORD size) {
  if (module) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  const std::wstring path = kel::win32::Utf8ToUtf16(ExecutablePathNow());
  if (path.size() >= size) {
    std::memcpy(fileName, path.data(), (size - 1) * sizeof(wchar_t));
    fileName[size - 1] = L'\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, path.c_str(), (path.size() + 1) * sizeof(wchar_t));
  return static_cast<DWORD>(path.size());
}

BOOL PathIsRelativeW(const wchar_t* path) {
  if (!path)
    return TRUE;
  if (path[0] == L'/' || path[0] == L'\\')
    return FALSE;
  const bool drive =
      ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
      path[1] == L':';
  return drive ? FALSE : TRUE;
}

HMODULE GetModuleHandleW(const wchar_t* moduleName) {
  if (!moduleName) {
    void* self = dlopen(nullptr, RTLD_LAZY);
    if (self)
      dlclose(self);
    return static_cast<HMODULE>(self);
  }
  const std::string fileName = LibraryFileName(kel::win32::Utf16ToUtf8(moduleName));
  void* handle = PeekLoaded(fileName.c_str());
  if (!handle) {
    const std::string path = FindLoadedPath(fileName);
    if (!path.empty())
      handle = PeekLoaded(path.c_str());
  }
  if (!handle)
    SetLastError(ERROR_MOD_NOT_FOUND);
  return static_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, const char* procName) {
  if (!module || !procName) {
    SetLastError(!module ? ERROR_INVALID_HANDLE : ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  void* symbol = dlsym(static_cast<void*>(module), procName);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  FARPROC proc;
  static_assert(sizeof(proc) == sizeof(symbol), "a function pointer is a data pointer here");
  std::memcpy(&proc, &symbol, sizeof(proc));
  return proc;
}

HICON LoadIconW(HINSTANCE instance, const wchar_t* name) {
  return reinterpret_cast<HICON>(ResourceHandle(instance, name, L'I'));
}

HCURSOR LoadCursorW(HINSTANCE instance, const wchar_t* name) {
  return reinterpret_cast<HCURSOR>(ResourceHandle(instance, name, L'C'));
}
