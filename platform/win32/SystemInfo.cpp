// Volume serial numbers from the stand-in's list and the computer name from gethostname.
#include "win32/WinSystemInfo.h"

#include <unistd.h>

#include <climits>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "platform/win32/control/Win32Control.h"
#include "win32/WinText.h"

namespace kel::win32 {
namespace {

// Answers volume and computer name queries from settings held in memory, with gethostname as the
// fallback for the name. Setters replace a whole value under the one mutex and getters hand out
// copies, so the queries work with no lock held. The name query converts its UTF-8 text to the
// ANSI code page before it measures the caller's buffer.
std::mutex g_mutex;
// Keys must be upper-case letters, because the lookup folds "c:\" to 'C' before it searches.
std::map<char, DWORD> g_serials;  // guarded by g_mutex
std::string g_computerName;       // guarded by g_mutex

}  // namespace

void SetVolumeSerials(const std::map<char, DWORD>& serials) {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_serials = serials;
}

std::map<char, DWORD> VolumeSerials() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return g_serials;
}

void SetComputerNameOverride(const std::string& name) {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_computerName = name;
}

std::string ComputerNameOverride() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return g_computerName;
}

}  // namespace kel::win32

BOOL GetVolumeInformationW(const wchar_t* rootPath,
                           wchar_t* volumeName,
                           DWORD volumeNameSize,
                           DWORD* serial,
                           DWORD* maxComponent,
                           DWORD* flags,
                           wchar_t* fileSystemName,
                           DWORD fileSystemNameSize) {
  // Exactly three characters: "C:\" and "C:/" pass, "C:" and "C:\dir" do not.
  if (!rootPath || std::wcslen(rootPath) != 3 || rootPath[1] != L':' ||
      (rootPath[2] != L'\\' && rootPath[2] != L'/')) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  wchar_t letter = rootPath[0];
  if (letter >= L'a' && letter <= L'z')
    letter = static_cast<wchar_t>(letter - L'a' + L'A');
  // Must come before the cast to char below, which could cut a wide value down to a listed letter:
  // 0x143 would become 0x43, 'C'.
  if (letter < L'A' || letter > L'Z') {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const std::map<char, DWORD> serials = kel::win32::VolumeSerials();
  auto it = serials.find(static_cast<char>(letter));
  if (it == serials.end()) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  if (serial)
    *serial = it->second;
  if (volumeName && volumeNameSize > 0)
    volumeName[0] = L'\0';
  if (fileSystemName && fileSystemNameSize > 0)
    fileSystemName[0] = L'\0';
  if (maxComponent)
    *maxComponent = 255;
  if (flags)
    *flags = 0;
  return TRUE;
}

BOOL GetComputerNameA(char* buffer, DWORD* size) {
  if (!buffer || !size) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string name = kel::win32::ComputerNameOverride();
  if (name.empty()) {
    // One zeroed byte more than gethostname is told of, so the text stays terminated even when the
    // name fills the rest.
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof(host) - 1) != 0) {
      SetLastError(ERROR_GEN_FAILURE);
      return FALSE;
    }
    name = host;
  }
  // The ANSI form of the (UTF-8) name.
  std::wstring wide = kel::win32::Utf8ToUtf16(name);
  std::string ansi;
  // The length leaves out the terminator, so `needed` does too. This call measures and the next
  // one fills.
  const int needed = WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()),
                                         nullptr, 0, nullptr, nullptr);
  if (needed > 0) {
    ansi.resize(static_cast<size_t>(needed));
    WideCharToMultiByte(CP_ACP, 0, wide.c_str(), static_cast<int>(wide.size()), &ansi[0], needed,
                        nullptr, nullptr);
  }
  // On entry *size is the capacity; on failure it becomes the size needed with the terminator, on
  // success the length without it. "HOST" with *size 4 fails and sets 5; with 5 it succeeds and
  // sets 4.
  if (*size < ansi.size() + 1) {
    *size = static_cast<DWORD>(ansi.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(buffer, ansi.c_str(), ansi.size() + 1);
  *size = static_cast<DWORD>(ansi.size());
  return TRUE;
}
