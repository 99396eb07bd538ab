// The path and file helpers of Keldirs (Keldirs.h).
#include "Keldirs.h"

#include <cstring>
#include <filesystem>
#include <system_error>

#include "toolkit/TextConv.h"
#include "win32/Psapi.h"
#include "win32/WinError.h"
#include "win32/WinFile.h"
#include "win32/WinProcess.h"
#include "win32/WinVersion.h"

namespace kel::path {
namespace {

// Turns wide paths into absolute native ones through std::filesystem, tests, creates and measures
// what they name, and asks the running process where its executable lies. Folder creation and
// Kel_SortOut go through NormalizeLongPath, while Kel_IsFolder stops at Absolute and so never
// gains the long-path marker. The program-path getters are the source for the folder getters,
// which cut the last element off, and for the C_ variants, which copy into a caller's buffer.
// Where a function has a try block, an exception gives the same answer as an ordinary failure.
const std::wstring kLongPathPrefix = L"\\\\?\\";
// Compared with "greater than" against the absolute text without its prefix: 239 units stay bare,
// 240 gain four and become 244.
constexpr size_t kLongPathThreshold = 239;
constexpr DWORD kProgramPathUnits = 2048;
// PROCESS_QUERY_INFORMATION | PROCESS_VM_READ.
constexpr DWORD kQueryAndReadAccess = 0x410;

// compare clamps the count to the text, so a path shorter than the prefix is simply unequal.
bool StartsWithPrefix(const std::wstring& path) {
  return path.compare(0, kLongPathPrefix.size(), kLongPathPrefix) == 0;
}

// The native form of a wide path; false when it holds units that do not convert (a lone
// surrogate), which would otherwise name another file.
bool ToNative(const std::wstring& path, std::string* native) {
  std::string bytes = WideToUtf8(path.c_str());
  // The round trip is the check: the bytes converted back must equal the input unit for unit. An
  // embedded zero fails it too, because c_str() ends the conversion there.
  if (Utf8StringToWide(bytes) != path)
    return false;
  *native = std::move(bytes);
  return true;
}

// The path made absolute against the current folder; false on a conversion or file-system
// error. A leading long-path prefix is read past.
bool Absolute(std::wstring path, std::wstring* absolute, bool* hadPrefix) {
  *hadPrefix = StartsWithPrefix(path);
  // Left on, the prefix would be an ordinary relative name to std::filesystem, and the current
  // folder would be put in front of it.
  if (*hadPrefix)
    path.erase(0, kLongPathPrefix.size());
  std::string native;
  // A text made of the prefix alone is empty by now and is refused.
  if (path.empty() || !ToNative(path, &native))
    return false;
  std::error_code error;
  // The path need not exist for this call, so folders still to be created pass.
  std::filesystem::path full = std::filesystem::absolute(std::filesystem::path(native), error);
  if (error)
    return false;
  *absolute = Utf8StringToWide(full.string());
  return !absolute->empty();
}

// Makes the path absolute and puts the long-path prefix in front of a long result. An
// empty path stays empty (true); false on a normalisation error.
bool NormalizeLongPath(const std::wstring& path, std::wstring* normalized) {
  // Absolute refuses an empty path, so it is answered here; callers that need a real path test the
  // result for emptiness themselves.
  if (path.empty()) {
    normalized->clear();
    return true;
  }
  std::wstring absolute;
  bool hadPrefix = false;
  if (!Absolute(path, &absolute, &hadPrefix))
    return false;
  // A path that came with the prefix gets it back whatever its length.
  if (hadPrefix || absolute.size() > kLongPathThreshold)
    absolute.insert(0, kLongPathPrefix);
  *normalized = std::move(absolute);
  return true;
}

bool CopyWithZero(const std::wstring& text, wchar_t* buffer, unsigned int count) {
  // All or nothing: a text of 10 units needs a count of at least 11, and nothing is cut to fit.
  if (!buffer || text.empty() || count <= text.size())
    return false;
  std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  return true;
}

// One body for narrow and wide text. The separator itself is dropped: "/usr/bin/app" gives
// "/usr/bin", while "/app" and a text without separators give an empty result.
template <typename Text>
Text FolderOf(const Text& path) {
  using Char = typename Text::value_type;
  // find_last_of reads a zero-terminated list, hence the closing zero.
  const Char separators[] = {Char('/'), Char('\\'), Char(0)};
  size_t cut = path.find_last_of(separators);
  return cut == Text::npos ? Text() : path.substr(0, cut);
}

}  // namespace

bool C_GetCurProcessnDirW(wchar_t* buffer, unsigned int count) {
  return CopyWithZero(GetCurProcessnDirW(), buffer, count);
}

bool C_GetCurProcessnPathW(wchar_t* buffer, unsigned int count) {
  return CopyWithZero(GetCurProcessnPathW(), buffer, count);
}

bool Kel_EnsureDirectory(const wchar_t* path, const wchar_t* /*reserved*/) {
  if (!path || !*path)
    return false;
  try {
    std::wstring normalized;
    if (!NormalizeLongPath(path, &normalized) || normalized.empty())
      return false;
    // With the prefix kept, the path would count as relative and the folder would be made below
    // the current one.
    if (StartsWithPrefix(normalized))
      normalized.erase(0, kLongPathPrefix.size());
    std::string native;
    if (!ToNative(normalized, &native))
      return false;
    std::error_code error;
    std::filesystem::create_directories(native, error);
    if (error)
      return false;
    // create_directories also answers false for a folder that was already there, so its result is
    // ignored and this query decides.
    return std::filesystem::is_directory(native, error) && !error;
  } catch (...) {
    return false;
  }
}

bool Kel_IsFolder(const wchar_t* path) {
  if (!path || !*path)
    return false;
  try {
    std::wstring absolute;
    bool hadPrefix = false;
    if (!Absolute(path, &absolute, &hadPrefix))
      return false;
    wchar_t last = absolute.back();
    if (last != L'\\' && last != L'/' && last != L':')
      absolute += L'/';
    absolute += L'*';
    WIN32_FIND_DATAW found;
    HANDLE find = FindFirstFileW(absolute.c_str(), &found);
    if (find == INVALID_HANDLE_VALUE)
      return false;
    FindClose(find);
    return true;
  } catch (...) {
    return false;
  }
}

unsigned int Kel_SortOut(const wchar_t* path,
                         unsigned int pathLength,
                         wchar_t* out,
                         unsigned int outCount) {
  if (!path || !*path || pathLength == 0 || !out || outCount == 0)
    return 0;
  try {
    std::wstring normalized;
    // The result has to be shorter than outCount although no zero is written: 254 units need an
    // outCount of 255.
    if (!NormalizeLongPath(path, &normalized) || normalized.empty() ||
        normalized.size() >= outCount)
      return 0;
    std::memcpy(out, normalized.data(), normalized.size() * sizeof(wchar_t));
    return static_cast<unsigned int>(normalized.size());
  } catch (...) {
    return 0;
  }
}

bool GetBinaryVersion(std::wstring& file, std::vector<int>& version) {
  try {
    DWORD handle = 0;
    DWORD size = GetFileVersionInfoSizeW(file.c_str(), &handle);
    if (size == 0)
      return false;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(file.c_str(), handle, size, block.data()))
      return false;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"", &value, &length) || !value ||
        length < sizeof(VS_FIXEDFILEINFO))
      return false;
    // info points into block, so the numbers are copied out while block is alive.
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(value);
    version.resize(4);
    // Each 32-bit word packs two numbers, the higher half first: 0x00060001 gives 6 and 1.
    version[0] = static_cast<int>(info->dwProductVersionMS >> 16);
    version[1] = static_cast<int>(info->dwProductVersionMS & 0xFFFF);
    version[2] = static_cast<int>(info->dwProductVersionLS >> 16);
    version[3] = static_cast<int>(info->dwProductVersionLS & 0xFFFF);
    return true;
  } catch (...) {
    return false;
  }
}

std::string GetCurProcessnDirA() {
  return FolderOf(GetCurProcessnPathA());
}

std::wstring GetCurProcessnDirW() {
  return FolderOf(GetCurProcessnPathW());
}

std::string GetCurProcessnPathA() {
  try {
    HANDLE process = OpenProcess(kQueryAndReadAccess, FALSE, GetCurrentProcessId());
    if (!process)
      return std::string();
    std::vector<char> buffer(kProgramPathUnits, '\0');
    // A null module asks for the executable of the process.
    DWORD got = GetModuleFileNameExA(process, nullptr, buffer.data(), kProgramPathUnits);
    // Closed before the result is looked at, so both exits below release the handle.
    CloseHandle(process);
    if (got == 0)
      return std::string();
    return std::string(buffer.data());
  } catch (...) {
    return std::string();
  }
}

std::wstring GetCurProcessnPathW() {
  try {
    HANDLE process = OpenProcess(kQueryAndReadAccess, FALSE, GetCurrentProcessId());
    if (!process)
      return std::wstring();
    std::vector<wchar_t> buffer(kProgramPathUnits, L'\0');
    DWORD got = GetModuleFileNameExW(process, nullptr, buffer.data(), kProgramPathUnits);
    CloseHandle(process);
    if (got == 0)
      return std::wstring();
    return std::wstring(buffer.data());
  } catch (...) {
    return std::wstring();
  }
}

std::wstring SplitExt(const std::wstring& path) {
  if (path.empty())
    return std::wstring();
  size_t dot = path.rfind(L'.');
  size_t separator = path.find_last_of(L"/\\");
  // A dot before the last separator belongs to a folder: in "/a.b/c" the dot is at 2 and the
  // separator at 4, so there is no extension.
  if (dot == std::wstring::npos || (separator != std::wstring::npos && dot < separator))
    return std::wstring();
  return path.substr(dot);
}

bool is_file(const wchar_t* path) {
  if (!path || !*path)
    return false;
  // OPEN_EXISTING keeps the probe from creating a file, and the full share mode tolerates others
  // that have it open. Without the backup-semantics flag CreateFileW does not open folders.
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  CloseHandle(file);
  return true;
}

}  // namespace kel::path
