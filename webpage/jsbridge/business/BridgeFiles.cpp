#include "BridgeFiles.h"

#include <cstdint>
#include <string>

#include "toolkit/Base64.h"
#include "toolkit/TextConv.h"
#include "toolkit/TransportFileUtil.h"
#include "toolkit/UserPath.h"
#include "win32/WinFile.h"

namespace {

// Pure ASCII bytes as wide text.
std::wstring AsciiToWide(const std::string& text) {
  return std::wstring(text.begin(), text.end());
}

// Narrow text in the ANSI code page as wide text; ASCII (the same in every ANSI code
// page) is widened as it stands.
std::wstring NarrowToWide(const char* text) {
  for (const char* p = text; *p; ++p) {
    if (static_cast<unsigned char>(*p) >= 0x80)
      return AnsiToWide(text);
  }
  return std::wstring(text, text + std::char_traits<char>::length(text));
}

// White space as the C runtime's isspace sees it in the "C" locale.
bool IsBlankByte(unsigned char c) {
  return c == ' ' || (c >= '\t' && c <= '\r');
}

// A name from outside that may stand as one path component and holds no "..".
bool IsSafeName(const std::wstring& name) {
  return IsSafePathComponent(name) && name.find(L"..") == std::wstring::npos;
}

struct PortraitKind {
  int kind;
  const wchar_t* folder;
  bool base64Name;
};

constexpr PortraitKind kPortraitKinds[] = {
    {0, L"Portraits", true},    {1, L"MyPortraits", true},        {2, L"AgorixPortraits", false},
    {32, L"HDPortraits", true}, {8192, L"RobotPortraits", false},
};
constexpr PortraitKind kOtherKind = {-1, L"Portraits", false};

const PortraitKind& FindKind(int kind) {
  for (const PortraitKind& k : kPortraitKinds) {
    if (k.kind == kind)
      return k;
  }
  return kOtherKind;
}

}  // namespace

CStringW UrlEncode(const CStringW& text) {
  if (text.IsEmpty())
    return CStringW();
  static const char kHex[] = "0123456789ABCDEF";
  const std::string bytes = WideToUtf8(text.GetString());
  std::string out;
  out.reserve(bytes.size() * 3);
  for (unsigned char c : bytes) {
    if (IsUrlSafeChar(c)) {
      out.push_back(static_cast<char>(c));
    } else if (IsBlankByte(c)) {
      out.push_back('+');
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0x0F]);
    }
  }
  return CStringW(AsciiToWide(out));
}

bool DirectoryExists(const wchar_t* path) {
  if (!path || !*path)
    return false;
  const std::wstring text(path);
  if (text.back() == L'/')
    return false;
  const DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

bool CreateDirectoryPath(CStringW path) {
  std::wstring text = path.Std();
  if (text.empty() || text.back() != L'/')
    text.push_back(L'/');
  // Each prefix that ends before a separator, the whole path last.
  for (size_t at = text.find(L'/', 1); at != std::wstring::npos; at = text.find(L'/', at + 1)) {
    const std::wstring prefix = text.substr(0, at);
    if (prefix.size() <= 2 || DirectoryExists(prefix.c_str()))
      continue;
    // Another caller may have made it since the test: then it is there all the same.
    if (!CreateDirectoryW(prefix.c_str(), nullptr) && !DirectoryExists(prefix.c_str()))
      return false;
  }
  return true;
}

CStringW GetPortraitFolder(const char* account, const char* key, int kind) {
  if (!account || !*account || !key || !*key)
    return CStringW();
  const std::wstring accountName = NarrowToWide(account);
  if (!IsSafeName(accountName))
    return CStringW();
  const PortraitKind& entry = FindKind(kind);
  std::wstring name;
  const std::wstring rawKey = NarrowToWide(key);
  if (!IsSafeName(rawKey))
    return CStringW();
  if (entry.base64Name) {
    const size_t length = std::char_traits<char>::length(key);
    if (length > INT32_MAX)
      return CStringW();
    name =
        Base64EncodeToCString(reinterpret_cast<const unsigned char*>(key), static_cast<int>(length))
            .Std();
  } else {
    name = rawKey;
  }
  const std::wstring accountFolder = GetAccountDataPath(account);
  if (accountFolder.empty() || name.empty())
    return CStringW();
  const std::wstring folder = accountFolder + entry.folder;
  if (!DirectoryExists(folder.c_str()))
    CreateDirectoryPath(CStringW(folder));
  return CStringW(folder + L"/" + name + L".dat");
}
