#include "toolkit/UserPath.h"

#include <cwchar>

#include "toolkit/FileUtil.h"
#include "toolkit/TextConv.h"
#include "win32/WinReg.h"
#include "win32/WinShell.h"
#include "win32/WinText.h"

namespace {

constexpr wchar_t kProductKey[] = L"SOFTWARE\\Vorant\\Quillon";
constexpr wchar_t kLegacyKey[] = L"SOFTWARE\\Vorant\\Ombrel";
constexpr wchar_t kCurrentValue[] = L"UserPathV5";
constexpr wchar_t kPreviousValue[] = L"UserPath";
constexpr DWORD kValueUnits = 1024;

// A string value of at most kValueUnits wide characters (terminator included); empty
// when it is missing, of another type or longer.
std::wstring ReadStringValue(HKEY key, const wchar_t* name) {
  wchar_t buffer[kValueUnits] = {};
  DWORD size = sizeof(buffer);
  DWORD type = REG_NONE;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
      ERROR_SUCCESS)
    return std::wstring();
  if (type != REG_SZ && type != REG_EXPAND_SZ)
    return std::wstring();
  return std::wstring(buffer, wcsnlen(buffer, size / sizeof(wchar_t)));
}

std::wstring Documents() {
  wchar_t folder[MAX_PATH] = {};
  if (FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, folder)))
    return std::wstring();
  return folder;
}

// Every run of separators becomes one.
void CollapseSeparators(std::wstring& path) {
  std::wstring out;
  out.reserve(path.size());
  for (wchar_t c : path) {
    if (c == L'/' && !out.empty() && out.back() == L'/')
      continue;
    out.push_back(c);
  }
  path.swap(out);
}

// The data folder named under `keyName`, with the previous generation's value when
// `withPrevious`, else "<Documents>/<folderName>/" (written back when the key exists).
std::wstring ResolveDataPath(const wchar_t* keyName, bool withPrevious, const wchar_t* folderName) {
  HKEY key = nullptr;
  const bool open =
      RegOpenKeyExW(HKEY_CURRENT_USER, keyName, 0, KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY,
                    &key) == ERROR_SUCCESS;
  std::wstring result;
  if (open)
    result = ReadStringValue(key, kCurrentValue);
  if (result.empty() && withPrevious && open) {
    std::wstring previous = ReadStringValue(key, kPreviousValue);
    if (!previous.empty()) {
      if (IsBackslash(previous.substr(previous.size() - 1)))
        previous.pop_back();
      AppendV5Suffix(previous);
      result = previous;
    }
  }
  if (result.empty()) {
    std::wstring documents = Documents();
    if (!documents.empty()) {
      result = documents + L"/" + folderName + L"/";
      if (open) {
        // A failed write-back changes nothing for this call.
        RegSetValueExW(key, kCurrentValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(result.c_str()),
                       static_cast<DWORD>((result.size() + 1) * sizeof(wchar_t)));
      }
    }
  }
  if (open)
    RegCloseKey(key);
  if (result.empty())
    return result;
  result += L"/";
  CollapseSeparators(result);
  return result;
}

using DataPathFunction = std::wstring (*)();

std::wstring FindIn(DataPathFunction dataPath, const wchar_t* name, const char* account) {
  if (!name || !account)
    return std::wstring();
  const std::wstring file(name);
  const std::wstring accountName = AnsiToWide(account);
  if (!IsSafePathComponent(file) || (*account && !IsSafePathComponent(accountName)))
    return std::wstring();
  const std::wstring folder = dataPath();
  if (folder.empty())
    return std::wstring();
  if (!accountName.empty()) {
    std::wstring inAccount = folder + accountName + L"/temp/" + file;
    if (FileExists(inAccount.c_str()))
      return inAccount;
  }
  std::wstring shared = folder + L"temp/" + file;
  if (FileExists(shared.c_str()))
    return shared;
  return std::wstring();
}

}  // namespace

std::wstring GetUserDataPath() {
  return ResolveDataPath(kProductKey, true, L"Quillon");
}

std::wstring GetUserPath() {
  return GetUserDataPath();
}

std::wstring GetUserPathWrapper() {
  return GetUserDataPath();
}

std::wstring GetLegacyUserDataPath() {
  return ResolveDataPath(kLegacyKey, false, L"Ombrel");
}

std::wstring GetAccountDataPath(const char* account) {
  const std::wstring name = AnsiToWide(account);
  if (!IsSafePathComponent(name))
    return std::wstring();
  const std::wstring folder = GetUserDataPath();
  if (folder.empty())
    return std::wstring();
  return folder + name + L"/";
}

std::wstring GetThumbnailPath(const std::wstring& name, bool low) {
  if (!IsSafePathComponent(name))
    return std::wstring();
  const std::wstring folder = GetUserDataPath();
  if (folder.empty())
    return std::wstring();
  return folder + L"temp/" + name + (low ? L"low.thumb" : L".thumb");
}

std::wstring FindUserTempFile(const wchar_t* name, const char* account) {
  return FindIn(&GetUserDataPath, name, account);
}

std::wstring FindLegacyTempFile(const wchar_t* name, const char* account) {
  return FindIn(&GetLegacyUserDataPath, name, account);
}

std::wstring FindTempFile(const wchar_t* name, const char* account) {
  std::wstring found = FindUserTempFile(name, account);
  if (found.empty())
    found = FindLegacyTempFile(name, account);
  return found;
}

bool IsBackslash(const std::wstring& text) {
  return text == L"/";
}

void AppendV5Suffix(std::wstring& text) {
  text += L"V5";
}

bool IsSafePathComponent(const std::wstring& name) {
  if (name.empty() || name == L"." || name == L"..")
    return false;
  for (wchar_t c : name) {
    if (c == L'/' || c == L'\\' || c == L':' || c < 0x20 || c == 0x7F)
      return false;
  }
  return true;
}
