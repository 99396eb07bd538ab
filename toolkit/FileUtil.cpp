#include "toolkit/FileUtil.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <cwchar>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "toolkit/TextConv.h"
#include "win32/WinError.h"
#include "win32/WinFile.h"
#include "win32/WinShell.h"
#include "win32/WinText.h"

namespace {

constexpr wchar_t kSeparator = L'/';

bool IsFolder(const wchar_t* path) {
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The HRESULT of the thread's last error; never a success code.
int LastErrorStatus() {
  DWORD error = GetLastError();
  return error == ERROR_SUCCESS ? static_cast<int>(E_FAIL) : HRESULT_FROM_WIN32(error);
}

// A path component is "..".
bool HasParentPart(const std::wstring& path) {
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(kSeparator, start);
    if (end == std::wstring::npos)
      end = path.size();
    if (path.compare(start, end - start, L"..") == 0)
      return true;
    start = end + 1;
  }
  return false;
}

// Decodes `size` bytes (followed in memory by a zero byte) by a resolved mode 1 to 3.
std::wstring Decode(const uint8_t* data, uint32_t size, int mode) {
  std::wstring out;
  if (mode == 1) {
    uint32_t pos = 0;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xFE)
      pos = 2;
    // Units are little-endian pairs; an odd last byte pairs with the zero after it.
    for (; pos < size; pos += 2) {
      wchar_t unit = static_cast<wchar_t>(data[pos] | (data[pos + 1] << 8));
      if (unit == 0)
        break;
      out.push_back(unit);
    }
    return out;
  }
  uint32_t pos = 0;
  if (mode == 2 && size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
    pos = 3;
  const char* text = reinterpret_cast<const char*>(data + pos);
  const size_t length = std::strlen(text);  // the data ends in zero bytes
  if (length == 0)
    return out;
  const int bytes = static_cast<int>(length);
  UINT codePage = CP_UTF8;
  if (mode == 3 && !IsUtf8Text(text, bytes))
    codePage = CP_ACP;
  return CodePageToWide(codePage, text, length);
}

// The whole wide string (embedded zeros included) in a code page; "?" for what the ANSI
// code page cannot hold, U+FFFD's bytes for a lone surrogate in UTF-8.
std::string ToMultiByte(UINT codePage, const std::wstring& text) {
  return WideToCodePage(codePage, text.data(), text.size());
}

// The bytes of a file holding `text` in `mode` (1 to 3).
std::string Encode(const std::wstring& text, int mode) {
  std::string bytes;
  if (mode == 1) {
    if (text.empty() || text[0] != 0xFEFF)
      bytes.append("\xFF\xFE", 2);
    for (wchar_t c : text) {
      uint32_t unit = static_cast<uint32_t>(c) > 0xFFFF ? 0xFFFD : static_cast<uint32_t>(c);
      bytes.push_back(static_cast<char>(unit & 0xFF));
      bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
  }
  if (mode == 2) {
    std::string utf8 = ToMultiByte(CP_UTF8, text);
    if (utf8.size() >= 3 && static_cast<unsigned char>(utf8[0]) != 0xEF)
      bytes.append("\xEF\xBB\xBF", 3);
    bytes += utf8;
    return bytes;
  }
  return ToMultiByte(CP_ACP, text);
}

// The new file of a write is "<folder>/.~<16 lowercase hex digits>.tmp". Its name does
// not grow with the target's name, so a target whose name is near the file system's
// limit can still be written.
constexpr wchar_t kSiblingPrefix[] = L".~";
constexpr wchar_t kSiblingSuffix[] = L".tmp";
constexpr size_t kSiblingDigits = 16;

// A sibling that has not been written to for this long belongs to a writer that is gone
// (a live writer writes its file in one go and renames it at once).
constexpr uint64_t kStaleSiblingAge = uint64_t{3600} * 10000000;  // one hour in FILETIME units

std::wstring FolderOf(const std::wstring& path) {
  const size_t slash = path.rfind(kSeparator);
  return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

// A name for the new file in the folder of `path` that no other writer picks.
std::wstring SiblingName(const std::wstring& path) {
  static std::atomic<uint64_t> counter{0};
  thread_local std::mt19937_64 random(
      std::random_device{}() ^
      static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
  const uint64_t tag = random() ^ counter.fetch_add(1);
  wchar_t name[32];
  std::swprintf(name, 32, L"%ls%016llx%ls", kSiblingPrefix, static_cast<unsigned long long>(tag),
                kSiblingSuffix);
  return FolderOf(path) + name;
}

// Exactly the shape SiblingName gives, nothing that merely looks like it.
bool IsSiblingName(const wchar_t* name) {
  const size_t prefix = std::wcslen(kSiblingPrefix);
  const size_t suffix = std::wcslen(kSiblingSuffix);
  if (std::wcslen(name) != prefix + kSiblingDigits + suffix ||
      std::wcsncmp(name, kSiblingPrefix, prefix) != 0 ||
      std::wcscmp(name + prefix + kSiblingDigits, kSiblingSuffix) != 0)
    return false;
  for (size_t i = prefix; i < prefix + kSiblingDigits; ++i) {
    const wchar_t c = name[i];
    if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f')))
      return false;
  }
  return true;
}

uint64_t TimeValue(const FILETIME& time) {
  return (static_cast<uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Removes the siblings that writers killed mid-write left in the folder of `own` (a
// sibling just created by this write): files of exactly the sibling shape, last written
// more than kStaleSiblingAge before `own`. The age is measured against `own`'s time, so
// both times come from the file system's clock. Failures are ignored.
void RemoveStaleSiblings(const std::wstring& own) {
  const std::wstring folder = FolderOf(own);
  const std::wstring ownName = own.substr(folder.size());
  struct Entry {
    std::wstring name;
    uint64_t written;
  };
  std::vector<Entry> siblings;
  uint64_t now = 0;
  WIN32_FIND_DATAW data;
  HANDLE find = FindFirstFileW((folder + kSiblingPrefix + L"*" + kSiblingSuffix).c_str(), &data);
  if (find == INVALID_HANDLE_VALUE)
    return;
  do {
    if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || !IsSiblingName(data.cFileName))
      continue;
    if (ownName == data.cFileName)
      now = TimeValue(data.ftLastWriteTime);
    else
      siblings.push_back(Entry{data.cFileName, TimeValue(data.ftLastWriteTime)});
  } while (FindNextFileW(find, &data));
  FindClose(find);
  if (now < kStaleSiblingAge)
    return;  // our own file was not seen: no time to judge by
  for (const Entry& entry : siblings) {
    if (entry.written < now - kStaleSiblingAge)
      DeleteFileW((folder + entry.name).c_str());
  }
}

}  // namespace

bool CreateDirectoryRecursive(const wchar_t* path) {
  if (!path || !*path)
    return false;
  if (IsFolder(path))
    return true;
  const std::wstring full(path);
  // Every prefix that ends before a separator, after the leading root.
  size_t pos = full.find_first_not_of(kSeparator);
  while (pos != std::wstring::npos) {
    size_t next = full.find(kSeparator, pos);
    if (next == std::wstring::npos)
      break;
    CreateDirectoryW(full.substr(0, next).c_str(), nullptr);  // failures show in the last step
    pos = next + 1;
  }
  SetLastError(ERROR_SUCCESS);
  if (CreateDirectoryW(path, nullptr))
    return true;
  // Something of that name exists: true only when it is a folder.
  return GetLastError() == ERROR_ALREADY_EXISTS && IsFolder(path);
}

bool DeletePath(const wchar_t* path) {
  if (!path)
    return false;
  const size_t length = std::wcslen(path);
  if (length == 0 || length >= MAX_PATH)
    return false;
  const std::wstring text(path, length);
  if (text[0] != kSeparator || text.find_first_of(L"*?") != std::wstring::npos ||
      text.find_first_not_of(kSeparator) == std::wstring::npos || HasParentPart(text))
    return false;
  // The shell takes a list of paths ended by an extra zero.
  wchar_t list[MAX_PATH + 1] = {};
  std::wmemcpy(list, path, length);
  SHFILEOPSTRUCTW operation = {};
  operation.wFunc = FO_DELETE;
  operation.pFrom = list;
  operation.fFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR | FOF_NOERRORUI;
  return SHFileOperationW(&operation) == 0 && !operation.fAnyOperationsAborted;
}

std::wstring SiblingTempPath(const std::wstring& path) {
  return SiblingName(path);
}

bool FileExists(const wchar_t* path) {
  if (!path || !*path)
    return false;
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsUtf8Text(const char* data, int size) {
  if (!data || size <= 0)
    return false;
  int expected = 0;
  bool multiByte = false;
  for (int i = 0; i < size; ++i) {
    const unsigned char byte = static_cast<unsigned char>(data[i]);
    if (expected > 0) {
      if (byte < 0x80 || byte > 0xBF)
        return false;
      --expected;
      continue;
    }
    if (byte < 0x80)
      continue;
    multiByte = true;
    for (unsigned char bit = 0x40; bit && (byte & bit); bit >>= 1)
      ++expected;
    if (expected == 0)
      return false;  // a continuation byte where a character should begin
  }
  return expected == 0 && multiByte;
}

int ReadFileBytes(const wchar_t* path, std::string& out) {
  if (!path)
    return E_INVALIDARG;
  HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return LastErrorStatus();
  LARGE_INTEGER size;
  if (!GetFileSizeEx(file, &size)) {
    int status = LastErrorStatus();
    CloseHandle(file);
    return status;
  }
  if (size.QuadPart == 0) {
    CloseHandle(file);
    out.clear();
    return 0;
  }
  if (size.QuadPart < 0 || size.QuadPart > kMaxTextFileSize) {
    CloseHandle(file);
    return HRESULT_FROM_WIN32(ERROR_FILE_TOO_LARGE);
  }
  const uint32_t bytes = static_cast<uint32_t>(size.QuadPart);
  std::string buffer;
  try {
    buffer.resize(bytes);
  } catch (const std::bad_alloc&) {
    CloseHandle(file);
    return E_OUTOFMEMORY;
  }
  DWORD read = 0;
  if (!ReadFile(file, &buffer[0], bytes, &read, nullptr)) {
    int status = LastErrorStatus();
    CloseHandle(file);
    return status;
  }
  CloseHandle(file);
  if (read < bytes)
    return HRESULT_FROM_WIN32(ERROR_HANDLE_EOF);
  out.swap(buffer);
  return 0;
}

int ReadTextFile(const wchar_t* path, std::wstring& out, int mode) {
  if (mode < 0 || mode > 3)
    return 1;
  std::string bytes;
  const int status = ReadFileBytes(path, bytes);
  if (status != 0)
    return status;
  if (bytes.empty()) {
    out.clear();
    return 0;
  }
  const auto* data = reinterpret_cast<const uint8_t*>(bytes.c_str());
  if (mode == 0) {
    const uint8_t first = data[0];
    mode = first == 0xEF ? 2 : (first == 0xFF || first == 0xFE) ? 1 : 3;
  }
  out = Decode(data, static_cast<uint32_t>(bytes.size()), mode);
  return 0;
}

bool WriteTextFile(const wchar_t* path, const std::wstring& text, int mode) {
  if (mode < 1 || mode > 3 || !path || !*path)
    return false;
  const std::string bytes = Encode(text, mode);
  if (bytes.size() > static_cast<size_t>(kMaxTextFileSize))
    return false;
  const std::wstring target(path);
  std::wstring temp;
  HANDLE file = INVALID_HANDLE_VALUE;
  for (int attempt = 0; attempt < 8 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temp = SiblingName(target);
    file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS)
      return false;
  }
  if (file == INVALID_HANDLE_VALUE)
    return false;
  DWORD written = 0;
  bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
            written == bytes.size() && FlushFileBuffers(file);
  CloseHandle(file);
  if (ok)
    RemoveStaleSiblings(temp);
  // An existing file is replaced keeping its permissions (a link's file, the link kept);
  // a new one is moved into place. Should the target appear or vanish in between, the
  // other way is tried once more.
  bool placed = false;
  for (int attempt = 0; ok && !placed && attempt < 2; ++attempt) {
    placed = ReplaceFileW(path, temp.c_str(), nullptr, REPLACEFILE_WRITE_THROUGH, nullptr, nullptr);
    if (placed || GetLastError() != ERROR_FILE_NOT_FOUND)
      break;
    placed = MoveFileExW(temp.c_str(), path, MOVEFILE_WRITE_THROUGH);
    if (placed || GetLastError() != ERROR_ALREADY_EXISTS)
      break;
  }
  if (!placed)
    DeleteFileW(temp.c_str());
  return placed;
}
