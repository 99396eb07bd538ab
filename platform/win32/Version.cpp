// File version information read from the fixed-info block a file carries (win32/WinVersion.h).
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/Win32Internal.h"
#include "win32/WinError.h"
#include "win32/WinVersion.h"

namespace {

constexpr size_t kBlockSize = sizeof(VS_FIXEDFILEINFO);
constexpr size_t kChunk = 64 * 1024;

uint32_t ReadLe32(const unsigned char* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

bool IsBlockAt(const unsigned char* p) {
  return ReadLe32(p) == VS_FFI_SIGNATURE && ReadLe32(p + 4) == VS_FFI_STRUCVERSION;
}

void FillBlock(const unsigned char* p, VS_FIXEDFILEINFO* info) {
  DWORD* words = &info->dwSignature;
  for (size_t i = 0; i < kBlockSize / 4; ++i)
    words[i] = ReadLe32(p + 4 * i);
}

// Finds the first block at a 4-aligned file offset, reading the file in chunks (the
// last block's length of each chunk is carried into the next, so a block across a
// chunk border is found). False with the last error set when none is found or the file
// cannot be read.
bool FindBlock(const wchar_t* file, VS_FIXEDFILEINFO* info) {
  if (!file || !*file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  bool invalid = false;
  std::string native =
      kel::win32::EncodeUtf8(file, std::char_traits<wchar_t>::length(file), &invalid);
  if (invalid) {
    SetLastError(ERROR_NO_UNICODE_TRANSLATION);
    return false;
  }
  int fd = open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    kel::win32::SetLastErrorFromErrno(errno, native);
    return false;
  }
  std::vector<unsigned char> buffer;
  buffer.reserve(kChunk + kBlockSize);
  bool found = false;
  int readError = 0;
  for (;;) {
    size_t kept = buffer.size();
    buffer.resize(kept + kChunk);
    ssize_t got;
    do {
      got = read(fd, buffer.data() + kept, kChunk);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
      readError = errno;
      break;
    }
    buffer.resize(kept + static_cast<size_t>(got));
    size_t at = 0;
    for (; at + kBlockSize <= buffer.size(); at += 4) {
      if (IsBlockAt(buffer.data() + at)) {
        FillBlock(buffer.data() + at, info);
        found = true;
        break;
      }
    }
    if (found || got == 0)
      break;
    // Keep the unsearched tail (less than one block, starting 4-aligned).
    buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(at));
  }
  close(fd);
  if (found)
    return true;
  if (readError)
    kel::win32::SetLastErrorFromErrno(readError, native);
  else
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return false;
}

}  // namespace

DWORD GetFileVersionInfoSizeW(const wchar_t* file, DWORD* handle) {
  if (handle)
    *handle = 0;
  VS_FIXEDFILEINFO info;
  if (!FindBlock(file, &info))
    return 0;
  return static_cast<DWORD>(kBlockSize);
}

BOOL GetFileVersionInfoW(const wchar_t* file, DWORD handle, DWORD size, void* data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  VS_FIXEDFILEINFO info;
  if (!FindBlock(file, &info))
    return FALSE;
  if (size < kBlockSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(data, &info, kBlockSize);
  return TRUE;
}

BOOL VerQueryValueW(const void* block, const wchar_t* subBlock, void** buffer, UINT* length) {
  if (!block || !subBlock || !buffer || !length)
    return FALSE;
  bool root = subBlock[0] == L'\0' || (subBlock[0] == L'\\' && subBlock[1] == L'\0');
  const auto* info = static_cast<const VS_FIXEDFILEINFO*>(block);
  if (!root || info->dwSignature != VS_FFI_SIGNATURE)
    return FALSE;
  *buffer = const_cast<void*>(block);
  *length = static_cast<UINT>(kBlockSize);
  return TRUE;
}
