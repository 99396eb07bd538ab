#include "toolkit/TransportFileUtil.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "toolkit/FileUtil.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"
#include "win32/WinFile.h"

namespace {

constexpr int64_t kMaxReadSize = int64_t{1} << 30;

bool IsFolder(const wchar_t* path) {
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The temporary folder's path for `name`; empty when refused or without a data folder.
std::wstring TempFilePath(const std::wstring& name) {
  if (!IsSafePathComponent(name))
    return std::wstring();
  std::wstring folder = GetUserPath();
  if (folder.empty())
    return std::wstring();
  return folder + L"temp/" + name;
}

// A name for a new file beside `path` that no other writer picks.
std::wstring SiblingName(const std::wstring& path) {
  static std::atomic<uint64_t> counter{0};
  static const uint64_t seed = std::random_device{}();
  uint64_t value = seed ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  wchar_t suffix[32];
  swprintf(suffix, 32, L".~%016llx.tmp", static_cast<unsigned long long>(value));
  return path + suffix;
}

std::filesystem::path NativePath(const wchar_t* path) {
  return std::filesystem::path(WideToUtf8(path));
}

}  // namespace

bool IsUrlSafeChar(unsigned char c) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
    return true;
  switch (c) {
    case '!':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '-':
    case '.':
    case '_':
      return true;
    default:
      return false;
  }
}

std::wstring UrlEncodeDropSpace(const wchar_t* text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::wstring out;
  if (!text)
    return out;
  for (char ch : WideToUtf8(text)) {
    auto c = static_cast<unsigned char>(ch);
    if (IsUrlSafeChar(c)) {
      out.push_back(static_cast<wchar_t>(c));
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r') {
      continue;
    } else {
      out.push_back(L'%');
      out.push_back(static_cast<wchar_t>(kHex[c >> 4]));
      out.push_back(static_cast<wchar_t>(kHex[c & 0x0F]));
    }
  }
  return out;
}

bool TempFileExists(const std::wstring& name, const std::wstring& suffix) {
  std::wstring path = TempFilePath(name + suffix);
  return !path.empty() && FileExists(path.c_str());
}

std::wstring TempPathWithExtension(const std::wstring& source, const std::wstring& base) {
  size_t dot = source.rfind(L'.');
  std::wstring extension = dot == std::wstring::npos ? source : source.substr(dot);
  return TempFilePath(base + extension);
}

bool WriteBinaryFile(const wchar_t* path, const char* data, int size) {
  if (!path || !*path || size < 0 || (size > 0 && !data))
    return false;
  std::wstring target(path);
  std::wstring sibling = SiblingName(target);
  HANDLE file = CreateFileW(sibling.c_str(), GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  int done = 0;
  while (done < size) {
    DWORD written = 0;
    if (!WriteFile(file, data + done, static_cast<DWORD>(size - done), &written, nullptr) ||
        written == 0) {
      CloseHandle(file);
      DeleteFileW(sibling.c_str());
      return false;
    }
    done += static_cast<int>(written);
  }
  FlushFileBuffers(file);  // a failure here changes nothing for the caller
  CloseHandle(file);
  if (!MoveFileExW(sibling.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileW(sibling.c_str());
    return false;
  }
  return true;
}

bool ReadFileToString(const wchar_t* path, std::string& out) {
  if (!path)
    return false;
  // A missing path or a folder cannot be opened.
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0 || size.QuadPart > kMaxReadSize) {
    CloseHandle(file);
    return false;
  }
  // Read straight into the text, as much as is left of the size the file had when it
  // was opened (a file that grew keeps that size) in each call.
  std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
  size_t filled = 0;
  while (filled < bytes.size()) {
    DWORD read = 0;
    if (!ReadFile(file, &bytes[filled], static_cast<DWORD>(bytes.size() - filled), &read,
                  nullptr)) {
      CloseHandle(file);
      return false;
    }
    if (read == 0)
      break;  // the file shrank
    filled += read;
  }
  CloseHandle(file);
  bytes.resize(filled);
  out.swap(bytes);
  return true;
}

bool GetPathSize(const wchar_t* path, uint64_t* size) {
  if (!path || !size)
    return false;
  if (IsFolder(path)) {
    *size = GetDirectorySize(path);
    return false;
  }
  HANDLE file =
      CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  LARGE_INTEGER value{};
  bool ok = GetFileSizeEx(file, &value) && value.QuadPart >= 0;
  CloseHandle(file);
  if (ok)
    *size = static_cast<uint64_t>(value.QuadPart);
  return ok;
}

uint64_t GetDirectorySize(const wchar_t* folder) {
  namespace fs = std::filesystem;
  if (!folder)
    return 0;
  uint64_t total = 0;
  std::vector<fs::path> pending{NativePath(folder)};
  while (!pending.empty()) {
    fs::path current = std::move(pending.back());
    pending.pop_back();
    std::error_code ec;
    fs::directory_iterator it(current, ec);
    if (ec)
      continue;  // cannot be listed: counts 0
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec)
        break;
      const fs::directory_entry& entry = *it;
      std::error_code entryEc;
      fs::file_status own = entry.symlink_status(entryEc);
      if (entryEc)
        continue;
      if (fs::is_directory(own)) {
        pending.push_back(entry.path());
        continue;
      }
      // A file, or a link to a file (counted by what it leads to); links to folders
      // are not followed.
      fs::file_status target = fs::is_symlink(own) ? entry.status(entryEc) : own;
      if (entryEc || !fs::is_regular_file(target))
        continue;
      uintmax_t bytes = entry.file_size(entryEc);
      if (!entryEc)
        total += bytes;
    }
  }
  return total;
}
