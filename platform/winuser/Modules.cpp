// Module handles over the dynamic loader, and icon and cursor handles.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "platform/host/control/FileTransferControl.h"
#include "platform/win32/control/DesktopControl.h"
#include "platform/win32/control/Win32Control.h"
#include "platform/winuser/control/WinUserControl.h"
#include "win32/WinError.h"
#include "win32/WinModule.h"
#include "win32/WinVersion.h"

namespace {

// Changes only A to Z, whatever the locale, so the bytes of multibyte UTF-8 characters pass
// through untouched.
std::string LowerAscii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return text;
}

bool EndsWith(const std::string& text, const std::string& tail) {
  // The length test must come first, or the subtraction would wrap around for a text shorter than
  // the tail.
  return text.size() >= tail.size() &&
         LowerAscii(text.substr(text.size() - tail.size())) == LowerAscii(tail);
}

std::string BaseName(const std::string& path) {
  // Accepts both separators, so "C:\x\Foo.dll" gives "Foo.dll"; a path ending in a separator gives
  // an empty name.
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// The file name of the shared library a module name stands for.
std::string LibraryFileName(const std::string& moduleName) {
  // "Foo.dll" and "Foo" both become "libFoo.so", while "libFoo.so" is kept as it is. The case of
  // the name is preserved, which matters on a case-sensitive file system.
  std::string name = BaseName(moduleName);
  if (EndsWith(name, ".so"))
    return name;
  if (EndsWith(name, ".dll"))
    name.resize(name.size() - 4);
  return "lib" + name + ".so";
}

// The loaded object's path whose file name matches (without regard to case).
std::string FindLoadedPath(const std::string& fileName) {
  // The first string is the name sought and the second receives the path. They travel through the
  // data pointer because dl_iterate_phdr takes a plain function, which can't capture.
  std::pair<std::string, std::string> search{LowerAscii(fileName), std::string()};
  dl_iterate_phdr(
      [](struct dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<std::pair<std::string, std::string>*>(data);
        // The main program is normally reported with an empty name and can't match a library.
        if (!info->dlpi_name || !info->dlpi_name[0])
          return 0;
        const std::string path = info->dlpi_name;
        if (LowerAscii(BaseName(path)) == s->first) {
          s->second = path;
          // A nonzero return ends the walk, so the first match wins.
          return 1;
        }
        return 0;
      },
      &search);
  return search.second;
}

// A handle to a loaded object without keeping a reference of our own.
void* PeekLoaded(const char* path) {
  // RTLD_NOLOAD finds only what is already loaded but still adds a reference, which the dlclose
  // gives back. The handle is good only while someone else keeps the library loaded.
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

// The same instance, name and kind give the same handle each time. Icon 101 has the key "I#101"
// and cursor 101 has "C#101", so they differ. Nothing is read from the module.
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
  // A new key starts with the value 0, which marks it as not yet numbered. The first handle is
  // 0x00A10000 and the next is 0x00A10004.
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
  // The result of readlink has no terminator, and a length that fills the buffer may mean a cut
  // path, so that case gives an empty string.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof(buffer))
    return std::string();
  return std::string(buffer, static_cast<size_t>(length));
}

// The built-in module "NTDLL": its handle is the address of this object, which no
// loaded library can have.
char g_ntdllModule;

HMODULE NtdllHandle() {
  return reinterpret_cast<HMODULE>(&g_ntdllModule);
}

bool IsNtdllName(const std::string& moduleName) {
  // Any folder in front is ignored along with case, so a full system path to the DLL also reaches
  // the built-in module.
  const std::string name = LowerAscii(BaseName(moduleName));
  return name == "ntdll" || name == "ntdll.dll";
}

// The built-in module "User32" (its export "SetThreadDpiAwarenessContext", which the
// desktop stand-in's switches can take away), handled like "NTDLL".
char g_user32Module;

HMODULE User32Handle() {
  return reinterpret_cast<HMODULE>(&g_user32Module);
}

bool IsUser32Name(const std::string& moduleName) {
  const std::string name = LowerAscii(BaseName(moduleName));
  return name == "user32" || name == "user32.dll";
}

// The built-in module "KelFrameworkV2" (the host framework library, whose export
// "ForwardV1Event" the host stand-in provides; its controls can take it away), handled
// like "NTDLL".
char g_frameworkV2Module;

HMODULE FrameworkV2Handle() {
  return reinterpret_cast<HMODULE>(&g_frameworkV2Module);
}

bool IsFrameworkV2Name(const std::string& moduleName) {
  const std::string name = LowerAscii(BaseName(moduleName));
  return name == "kelframeworkv2" || name == "kelframeworkv2.dll";
}

// The version RtlGetVersion reports.
struct OsVersion {
  std::mutex lock;
  bool present = false;
  DWORD major = 0, minor = 0, build = 0;
};

OsVersion& ReportedOsVersion() {
  static OsVersion* version = new OsVersion;
  return *version;
}

// "major.minor" or "major.minor.build": decimal numbers of at most 9 digits each.
bool ParseOsVersion(const std::string& text, DWORD numbers[3]) {
  int count = 0;
  size_t at = 0;
  numbers[0] = numbers[1] = numbers[2] = 0;
  while (count < 3) {
    size_t digits = 0;
    DWORD value = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      // Nine digits reach at most 999999999, which fits in a 32-bit DWORD, so the sum below can't
      // overflow.
      if (++digits > 9)
        return false;
      value = value * 10 + static_cast<DWORD>(text[at] - '0');
      ++at;
    }
    if (digits == 0)
      return false;
    numbers[count++] = value;
    if (at == text.size())
      return count >= 2;
    if (text[at] != '.')
      return false;
    ++at;
  }
  return false;
}

// The caller must set dwOSVersionInfoSize beforehand. When no version has been set the structure
// is left untouched and STATUS_NOT_IMPLEMENTED is returned.
NTSTATUS BuiltInRtlGetVersion(PRTL_OSVERSIONINFOW info) {
  if (!info || info->dwOSVersionInfoSize != sizeof(RTL_OSVERSIONINFOW))
    return STATUS_INVALID_PARAMETER;
  OsVersion& v = ReportedOsVersion();
  std::lock_guard<std::mutex> guard(v.lock);
  if (!v.present)
    return STATUS_NOT_IMPLEMENTED;
  info->dwMajorVersion = v.major;
  info->dwMinorVersion = v.minor;
  info->dwBuildNumber = v.build;
  info->dwPlatformId = 2;  // VER_PLATFORM_WIN32_NT
  std::memset(info->szCSDVersion, 0, sizeof(info->szCSDVersion));
  return STATUS_SUCCESS;
}

// The native path of a library named by a Windows path.
std::string MappedLibraryPath(const std::string& windowsPath) {
  // "bin\Foo.dll" becomes "bin/libFoo.so". A bare "Foo.dll" becomes "libFoo.so" with no slash,
  // which makes dlopen use its library search path. A path ending in a separator names no library
  // and gives an empty string.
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

// Empty text is valid here and stands for no reported version, matching SetOsVersion.
bool IsOsVersionText(const std::string& version) {
  DWORD numbers[3];
  return version.empty() || ParseOsVersion(version, numbers);
}

bool SetOsVersion(const std::string& version) {
  DWORD numbers[3] = {0, 0, 0};
  // Parsing comes before any change, so bad text leaves the reported version as it was. Empty text
  // clears it.
  if (!version.empty() && !ParseOsVersion(version, numbers))
    return false;
  OsVersion& v = ReportedOsVersion();
  std::lock_guard<std::mutex> guard(v.lock);
  v.present = !version.empty();
  v.major = numbers[0];
  v.minor = numbers[1];
  v.build = numbers[2];
  return true;
}

}  // namespace kelhost

HMODULE LoadLibraryW(const wchar_t* path) {
  if (!path || !*path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (IsUser32Name(kel::win32::Utf16ToUtf8(path)))
    return User32Handle();
  const std::string mapped = MappedLibraryPath(kel::win32::Utf16ToUtf8(path));
  // RTLD_NOW binds the library's functions at load, so an unresolved one fails here and not at its
  // first call. Each successful load holds a reference that FreeLibrary gives back.
  void* handle = mapped.empty() ? nullptr : dlopen(mapped.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return static_cast<HMODULE>(handle);
}

BOOL FreeLibrary(HMODULE module) {
  // The built-in handles are addresses of plain objects, not loader handles, so they must be
  // caught before dlclose.
  if (module == NtdllHandle() || module == User32Handle() || module == FrameworkV2Handle())
    return TRUE;  // built in: never unloaded
  if (!module || dlclose(static_cast<void*>(module)) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

// Answers only for the program itself, that is a null module. The size counts characters, and a
// successful return leaves out the terminator.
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
  // Equal lengths count as too small because the terminator needs a place. With size 5, "/a/bcd"
  // is stored as "/a/b" and the return value is 5.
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
  // The second character is read only when the first is a letter, so an empty string is not read
  // past its end. "C:foo" counts as not relative, since nothing after the colon is examined.
  const bool drive =
      ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z')) &&
      path[1] == L':';
  return drive ? FALSE : TRUE;
}

HMODULE GetModuleHandleW(const wchar_t* moduleName) {
  if (!moduleName) {
    // A null file name yields the main program's handle; closing it again balances the reference
    // just taken.
    void* self = dlopen(nullptr, RTLD_LAZY);
    if (self)
      dlclose(self);
    return static_cast<HMODULE>(self);
  }
  const std::string name = kel::win32::Utf16ToUtf8(moduleName);
  if (IsNtdllName(name))
    return NtdllHandle();
  if (IsUser32Name(name))
    return User32Handle();
  if (IsFrameworkV2Name(name)) {
    // Asked on each call, so the module can appear or vanish between lookups.
    if (kelhost::FrameworkV2ModulePresent())
      return FrameworkV2Handle();
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  const std::string fileName = LibraryFileName(name);
  // The plain name is tried first, which is exact in case. If the loader doesn't know the library
  // by that name, the loaded objects are searched by file name without regard to case, and the
  // path found is used instead.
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

// The built-in modules must be handled before dlsym, which can't take their handles. Export names
// are compared exactly, including case.
FARPROC GetProcAddress(HMODULE module, const char* procName) {
  if (!module || !procName) {
    SetLastError(!module ? ERROR_INVALID_HANDLE : ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  if (module == FrameworkV2Handle()) {
    if (std::strcmp(procName, kKelForwardV1EventExport) != 0) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
    return reinterpret_cast<FARPROC>(&kelhost::ForwardV1EventStandIn);
  }
  if (module == NtdllHandle()) {
    if (std::strcmp(procName, "RtlGetVersion") != 0) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
    return reinterpret_cast<FARPROC>(&BuiltInRtlGetVersion);
  }
  if (module == User32Handle()) {
    // The switch is consulted at lookup only; a pointer handed out earlier is not taken back.
    if (std::strcmp(procName, "SetThreadDpiAwarenessContext") != 0 ||
        !kel::win32::User32ExportsDpiAwareness()) {
      SetLastError(ERROR_PROC_NOT_FOUND);
      return nullptr;
    }
    return reinterpret_cast<FARPROC>(&SetThreadDpiAwarenessContext);
  }
  void* symbol = dlsym(static_cast<void*>(module), procName);
  if (!symbol) {
    SetLastError(ERROR_PROC_NOT_FOUND);
    return nullptr;
  }
  FARPROC proc;
  static_assert(sizeof(proc) == sizeof(symbol), "a function pointer is a data pointer here");
  // The bits are copied because standard C++ does not guarantee a cast from a data pointer to a
  // function pointer; the assertion above ensures that the sizes agree.
  std::memcpy(&proc, &symbol, sizeof(proc));
  return proc;
}

HICON LoadIconW(HINSTANCE instance, const wchar_t* name) {
  return reinterpret_cast<HICON>(ResourceHandle(instance, name, L'I'));
}

HCURSOR LoadCursorW(HINSTANCE instance, const wchar_t* name) {
  return reinterpret_cast<HCURSOR>(ResourceHandle(instance, name, L'C'));
}
