/*
 * Two separate chains of calls each end in a string. The system's name comes from asking NTDLL for
 * its version and looking up major and minor in a plain table, which can be called without the
 * system. The channel comes from cutting the executable's path to its folder, adding the file name
 * and walking the XML. A step that fails gives "Unknown" in the first chain and an empty string in
 * the second.
 */
#include "stats/SystemFacts.h"

#include <cstring>

#include "toolkit/TextConv.h"
#include "win32/WinModule.h"
#include "win32/WinVersion.h"
#include "xmlscan/Markup.h"

std::string OsNameForVersion(unsigned major, unsigned minor) {
  switch (major) {
    case 5:
      return minor == 0   ? "Windows_2000"
             : minor == 1 ? "Windows_XP"
             : minor == 2 ? "Windows_2003"
                          : "Unknown";
    case 6:
      return minor == 0   ? "Windows_Vista"
             : minor == 1 ? "Windows_7"
             : minor == 2 ? "Windows_8"
             : minor == 3 ? "Windows_8.1"
                          : "OS_Feather";
    case 10:
      return "Windows_10";
    default:
      return major < 5 ? "Unknown" : "OS_Feather";
  }
}

std::string GetOsName() {
  HMODULE ntdll = GetModuleHandleW(L"NTDLL");
  if (!ntdll)
    return "Unknown";
  auto getVersion = reinterpret_cast<RtlGetVersionFunc>(GetProcAddress(ntdll, "RtlGetVersion"));
  if (!getVersion)
    return "Unknown";
  RTL_OSVERSIONINFOW info;
  std::memset(&info, 0, sizeof(info));
  // RtlGetVersion tells the structure's form by this size, so it must be set before the call.
  info.dwOSVersionInfoSize = sizeof(info);
  if (getVersion(&info) != STATUS_SUCCESS)
    return "Unknown";
  return OsNameForVersion(info.dwMajorVersion, info.dwMinorVersion);
}

std::string ReadReleaseChannel(const std::wstring& configPath) {
  CMarkup markup;
  // The order matters: each FindElem searches the level that the IntoElem before it entered.
  if (!markup.Load(configPath.c_str()) || !markup.FindElem() || !markup.IntoElem() ||
      !markup.FindElem(L"OemSetting") || !markup.IntoElem() || !markup.FindElem(L"Tag")) {
    return std::string();
  }
  const std::wstring tag = markup.GetData();
  return WideToUtf8(tag.c_str());
}

std::string GetReleaseChannel() {
  const std::wstring folder = GetModuleDirectory();
  if (folder.empty())
    return std::string();
  return ReadReleaseChannel(folder + L"oem.config");
}

std::wstring GetModuleDirectory() {
  wchar_t path[260 + 1] = {};
  const DWORD length = GetModuleFileNameW(nullptr, path, 260);
  // A path that does not fit is cut and reported as the full 260, so that length counts as
  // failure.
  if (length == 0 || length >= 260)
    return std::wstring();
  const std::wstring full(path, length);
  const size_t cut = full.find_last_of(L"/\\");
  return cut == std::wstring::npos ? std::wstring() : full.substr(0, cut + 1);
}
