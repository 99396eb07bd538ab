// CBizMiscHelper: the number-range test and the URL opener.
#include "cloudbook/public/BizMiscHelper.h"

#include <cwctype>
#include <string>
#include <vector>

#include "basekit/Logger.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "toolkit/TextConv.h"
#include "win32/WinReg.h"
#include "win32/WinShell.h"

namespace {

// Digits of a number that the ranges compare.
constexpr int kRangeDigits = 11;
// The registry keys of the browser command, tried in this order.
const wchar_t* const kBrowserCommandKeys[] = {
    L"http\\shell\\open\\command",
    L"Applications\\iexplore.exe\\shell\\open\\command",
};
// Wide characters of the registry value read.
constexpr DWORD kCommandUnits = 260;

// The default value of a key under HKEY_CLASSES_ROOT; false when the key does not open
// or the value cannot be read.
bool ReadBrowserCommand(const wchar_t* keyName, std::wstring* command) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  wchar_t buffer[kCommandUnits] = {};
  DWORD size = sizeof(buffer) - sizeof(wchar_t);  // room for a terminator
  DWORD type = REG_NONE;
  LONG rc = RegQueryValueExW(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ))
    return false;
  buffer[kCommandUnits - 1] = L'\0';
  *command = buffer;
  return true;
}

bool IsBlank(wchar_t c) {
  return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == L'\v' || c == L'\f';
}

std::wstring TrimBlanks(const std::wstring& text) {
  size_t first = 0;
  while (first < text.size() && IsBlank(text[first]))
    ++first;
  size_t last = text.size();
  while (last > first && IsBlank(text[last - 1]))
    --last;
  return text.substr(first, last - first);
}

}  // namespace

// ---- Instances -------------------------------------------------------------------

IKelConfigInfo* GetSingletonConfigInfo(IKelFramework* framework) {
  if (!framework)
    return nullptr;
  IKelDataRegistry* registry = framework->GetDataRegistry();
  if (!registry)
    return nullptr;
  auto* config = dynamic_cast<IKelConfigData*>(registry->GetData(101));
  return config ? config->GetConfigInfo(13) : nullptr;
}

CBizMiscHelper* CBizMiscHelper::Instance() {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  IKelFramework* v1 = framework ? framework->GetFrameworkV1() : nullptr;
  if (auto* singletons = dynamic_cast<IKelSingletonInfo*>(GetSingletonConfigInfo(v1))) {
    if (CBizMiscHelper* shared = singletons->GetBizMiscHelper())
      return shared;
  }
  return LocalInstance();
}

CBizMiscHelper* CBizMiscHelper::LocalInstance() {
  static CBizMiscHelper instance;
  return &instance;
}

// ---- Number ranges ---------------------------------------------------------------

bool CBizMiscHelper::IsInNumberRanges(const CStringW& number) const {
  return MatchNumberRange(number, firstRanges) || MatchNumberRange(number, thirdRanges) ||
         MatchNumberRange(number, secondRanges);
}

// A range is a pattern of per-digit intervals: every one of the first 11 characters of
// the number must lie between the bounds' characters at its position. A bound shorter
// than 11 characters never lets all 11 pass.
bool MatchNumberRange(const CStringW& number, const CBizMiscHelper::RangeSet& ranges) {
  const std::wstring& given = number.Std();
  std::wstring digits;
  if (given.size() == kRangeDigits) {
    digits = given;
  } else if (given.size() == kRangeDigits + 2 && given.compare(0, 2, L"86") == 0) {
    digits = given.substr(2);
  } else {
    return false;
  }
  for (const auto& range : ranges) {
    const std::wstring& lower = range.first.Std();
    const std::wstring& upper = range.second.Std();
    int passed = 0;
    for (int i = 0; i < kRangeDigits; ++i) {
      if (static_cast<size_t>(i) >= lower.size() || static_cast<size_t>(i) >= upper.size())
        break;
      if (digits[i] < lower[i] || digits[i] > upper[i])
        break;
      ++passed;
    }
    if (passed == kRangeDigits)
      return true;
  }
  return false;
}

// ---- Opening pages ---------------------------------------------------------------

std::wstring AcceptedBrowserUrl(const wchar_t* url) {
  if (!url)
    return std::wstring();
  std::wstring text = XmlUnescape(url);
  std::wstring rest;
  if (text.size() > 7 && CStringW(text.substr(0, 7).c_str()).CompareNoCase(L"http://") == 0)
    rest = text.substr(7);
  else if (text.size() > 8 && CStringW(text.substr(0, 8).c_str()).CompareNoCase(L"https://") == 0)
    rest = text.substr(8);
  else
    return std::wstring();
  // A host must follow the scheme.
  if (rest.empty() || rest[0] == L'/' || rest[0] == L'?' || rest[0] == L'#')
    return std::wstring();
  for (wchar_t c : text) {
    if (c <= 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == L'"' || c == L'\'' ||
        c == 0x00A0 || c == 0x3000 || c == 0x2028 || c == 0x2029 || c == 0xFEFF ||
        (c >= 0x2000 && c <= 0x200B))
      return std::wstring();
  }
  return text;
}

std::vector<std::wstring> SplitWindowsCommandLine(const std::wstring& line) {
  std::vector<std::wstring> args;
  size_t i = 0;
  const size_t n = line.size();
  // The program name: up to the next blank, or between quotes with no escapes.
  while (i < n && IsBlank(line[i]))
    ++i;
  if (i >= n)
    return args;
  std::wstring program;
  if (line[i] == L'"') {
    ++i;
    while (i < n && line[i] != L'"')
      program.push_back(line[i++]);
    if (i < n)
      ++i;  // the closing quote
  } else {
    while (i < n && !IsBlank(line[i]))
      program.push_back(line[i++]);
  }
  args.push_back(program);
  // The arguments: 2n backslashes before a quote give n and the quote toggles quoting,
  // 2n+1 give n and a literal quote; other backslashes stay; "" inside quotes is a quote.
  while (true) {
    while (i < n && IsBlank(line[i]))
      ++i;
    if (i >= n)
      break;
    std::wstring arg;
    bool quoted = false;
    while (i < n && (quoted || !IsBlank(line[i]))) {
      if (line[i] == L'\\') {
        size_t slashes = 0;
        while (i < n && line[i] == L'\\') {
          ++slashes;
          ++i;
        }
        if (i < n && line[i] == L'"') {
          arg.append(slashes / 2, L'\\');
          if (slashes % 2) {
            arg.push_back(L'"');
            ++i;
          }
        } else {
          arg.append(slashes, L'\\');
        }
      } else if (line[i] == L'"') {
        if (quoted && i + 1 < n && line[i + 1] == L'"') {
          arg.push_back(L'"');
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg.push_back(line[i++]);
      }
    }
    args.push_back(arg);
  }
  return args;
}

std::wstring JoinWindowsCommandLine(const std::vector<std::wstring>& args) {
  std::wstring line;
  for (size_t k = 0; k < args.size(); ++k) {
    const std::wstring& arg = args[k];
    if (k > 0)
      line.push_back(L' ');
    if (k == 0) {
      // The program name takes no escapes: quoted whole (it holds no quote).
      line += L'"' + arg + L'"';
      continue;
    }
    bool plain = !arg.empty();
    for (wchar_t c : arg) {
      if (IsBlank(c) || c == L'"')
        plain = false;
    }
    if (plain) {
      line += arg;
      continue;
    }
    line.push_back(L'"');
    size_t slashes = 0;
    for (wchar_t c : arg) {
      if (c == L'\\') {
        ++slashes;
        continue;
      }
      if (c == L'"')
        line.append(slashes * 2 + 1, L'\\');
      else
        line.append(slashes, L'\\');
      slashes = 0;
      line.push_back(c);
    }
    line.append(slashes * 2, L'\\');
    line.push_back(L'"');
  }
  return line;
}

std::wstring BrowserCommandLine(const std::wstring& registryCommand, const std::wstring& url) {
  std::wstring command = registryCommand;
  size_t cut = command.find(L"\"%1\"");
  if (cut == std::wstring::npos)
    cut = command.find(L"%1");
  if (cut != std::wstring::npos)
    command.erase(cut);
  for (wchar_t& c : command)
    c = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(c)));
  command = TrimBlanks(command);
  if (command.empty())
    return std::wstring();
  // A command that does not begin with a quote is the program's path as a whole.
  if (command[0] != L'"')
    command = L'"' + command + L'"';
  std::vector<std::wstring> args = SplitWindowsCommandLine(command);
  if (args.empty() || args[0].empty() || args[0].find(L'"') != std::wstring::npos)
    return std::wstring();
  args.push_back(url);
  return JoinWindowsCommandLine(args);
}

int CBizMiscHelper::OpenUrl(const wchar_t* url, int showCommand) {
  const std::wstring address = AcceptedBrowserUrl(url);
  if (address.empty()) {
    KEL_LOG(kel::kLogWarning) << "OpenUrl: refused an address that is no http or https URL";
    return 0;
  }
  int result = static_cast<int>(reinterpret_cast<intptr_t>(
      ShellExecuteW(nullptr, L"open", address.c_str(), nullptr, nullptr, showCommand)));
  if (result > 32)
    return result;
  for (const wchar_t* keyName : kBrowserCommandKeys) {
    std::wstring command;
    if (!ReadBrowserCommand(keyName, &command))
      continue;
    const std::wstring line = BrowserCommandLine(command, address);
    if (line.empty())
      continue;
    result =
        static_cast<int>(WinExec(WideToAnsi(line.c_str()).c_str(), static_cast<UINT>(showCommand)));
    if (result > 31)
      return result;
  }
  return result;
}
