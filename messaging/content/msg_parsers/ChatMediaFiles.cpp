/*
 * Turns names taken from messages into paths, reads picture sizes and stores thumbnails. Both path
 * builders answer an empty path for a refused name, and the other functions treat that as a
 * missing file, so the name check sits in one place. A size is read from the start of a picture
 * without decoding its pixels. A thumbnail is written under a unique temporary name and then moved
 * to its final one, so threads or processes storing the same name at once do not disturb each
 * other.
 */
#include "ChatMediaFiles.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <random>
#include <vector>

#include "toolkit/FileUtil.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"
#include "win32/PictureDecoder.h"
#include "win32/WinFile.h"

namespace rcs::msg {

std::wstring ChatTempPath(const std::string& name, const wchar_t* suffix) {
  const std::wstring wide = Utf8StringToWide(name);
  // The zero byte is looked for in the original text, because a path handed on as a C string ends
  // there: "a\0b" would be opened as "a".
  if (name.find('\0') != std::string::npos || !IsSafePathComponent(wide))
    return std::wstring();
  // Without a data folder the result would be a relative path, so nothing is built.
  const std::wstring folder = GetUserDataPath();
  if (folder.empty())
    return std::wstring();
  return folder + L"temp/" + wide + (suffix ? suffix : L"");
}

std::wstring ChatThumbnailPath(const std::string& name) {
  // Tests only for zero bytes; the rest of the name rule is left to GetThumbnailPath.
  if (name.find('\0') != std::string::npos)
    return std::wstring();
  return GetThumbnailPath(Utf8StringToWide(name));
}

bool ChatTempFileExists(const std::string& name, const wchar_t* suffix) {
  const std::wstring path = ChatTempPath(name, suffix);
  return !path.empty() && FileExists(path.c_str());
}

namespace {

// The picture header of the file: read from its first 64 KiB and, when the header
// reaches further (a JPEG's frame header after large metadata), from its first
// kMaxPictureBytes.
bool ReadHeaderOfFile(const std::wstring& path, kel::win32::PictureHeader* header) {
  std::FILE* file = std::fopen(WideToUtf8(path.c_str()).c_str(), "rb");
  if (!file)
    return false;
  std::vector<uint8_t> bytes;
  kel::win32::PictureStatus status = kel::win32::PictureStatus::kBroken;
  // Runs at most twice, first with want = 65536 and then with kMaxPictureBytes.
  for (size_t want = size_t{64} << 10;; want = size_t(kel::win32::kMaxPictureBytes)) {
    const size_t had = bytes.size();
    // Grows the buffer to the wanted size and cuts it back to what was read. The first bytes are
    // kept, and the file position continues after them, so the second pass reads only the
    // remainder.
    bytes.resize(want);
    const size_t got = std::fread(bytes.data() + had, 1, want - had, file);
    bytes.resize(had + got);
    status = kel::win32::ReadPictureHeader(bytes.data(), bytes.size(), header);
    // Another pass helps only when the header was incomplete and the file has more. A 20000-byte
    // file gives got = 20000 < 65536 and ends here, even if broken.
    if (status != kel::win32::PictureStatus::kBroken || got < want - had ||
        want == kel::win32::kMaxPictureBytes)
      break;
  }
  std::fclose(file);
  // A picture too large to decode still has a usable header, and the size is all that is wanted.
  return status == kel::win32::PictureStatus::kOk || status == kel::win32::PictureStatus::kTooLarge;
}

}  // namespace

bool PictureSize(const std::wstring& path, int32_t* width, int32_t* height) {
  if (path.empty() || !FileExists(path.c_str()))
    return false;
  kel::win32::PictureHeader header;
  if (!ReadHeaderOfFile(path, &header))
    return false;
  *width = int32_t(header.width);
  *height = int32_t(header.height);
  return true;
}

bool StoreThumbnailOnce(const std::string& name, const char* bytes, size_t count) {
  const std::wstring target = ChatThumbnailPath(name);
  // The INT_MAX limit keeps the count within a DWORD for WriteFile. The existence test merely
  // saves work; the move below decides.
  if (target.empty() || (count > 0 && !bytes) || count > static_cast<size_t>(INT_MAX) ||
      FileExists(target.c_str()))
    return false;
  // The counter separates calls within a process, the random seed separates processes. Multiplying
  // by an odd constant maps different counts to different 64-bit values.
  static std::atomic<uint64_t> counter{0};
  static const uint64_t seed = std::random_device{}();
  const uint64_t value = seed ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  wchar_t suffix[32];
  // Needs 2 + 16 + 4 characters and the terminator, 23 of the 32.
  swprintf(suffix, 32, L".~%016llx.tmp", static_cast<unsigned long long>(value));
  const std::wstring sibling = target + suffix;
  // CREATE_NEW fails rather than open a file that is already there.
  HANDLE file = CreateFileW(sibling.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  size_t done = 0;
  bool ok = true;
  // WriteFile may write less than asked, so the loop goes on from done. A write of 0 bytes counts
  // as failure, or the loop could run forever. With count 0 an empty file is stored.
  while (ok && done < count) {
    DWORD written = 0;
    ok = WriteFile(file, bytes + done, static_cast<DWORD>(count - done), &written, nullptr) &&
         written > 0;
    done += written;
  }
  // Has to come before the move, as the file was opened without sharing.
  CloseHandle(file);
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the target appeared meanwhile.
  if (!ok || !MoveFileExW(sibling.c_str(), target.c_str(), 0)) {
    DeleteFileW(sibling.c_str());
    return false;
  }
  return true;
}

}  // namespace rcs::msg
