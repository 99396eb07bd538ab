#include "ChatMediaFiles.h"

#include <atomic>
#include <climits>
#include <random>

#include "stb_image.h"
#include "toolkit/FileUtil.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"
#include "win32/WinFile.h"

namespace rcs::msg {

std::wstring ChatTempPath(const std::string& name, const wchar_t* suffix) {
  const std::wstring wide = Utf8StringToWide(name);
  if (name.find('\0') != std::string::npos || !IsSafePathComponent(wide))
    return std::wstring();
  const std::wstring folder = GetUserDataPath();
  if (folder.empty())
    return std::wstring();
  return folder + L"temp/" + wide + (suffix ? suffix : L"");
}

std::wstring ChatThumbnailPath(const std::string& name) {
  if (name.find('\0') != std::string::npos)
    return std::wstring();
  return GetThumbnailPath(Utf8StringToWide(name));
}

bool ChatTempFileExists(const std::string& name, const wchar_t* suffix) {
  const std::wstring path = ChatTempPath(name, suffix);
  return !path.empty() && FileExists(path.c_str());
}

bool PictureSize(const std::wstring& path, int32_t* width, int32_t* height) {
  if (path.empty() || !FileExists(path.c_str()))
    return false;
  int w = 0, h = 0, components = 0;
  if (!stbi_info(WideToUtf8(path.c_str()).c_str(), &w, &h, &components))
    return false;
  *width = w;
  *height = h;
  return true;
}

bool StoreThumbnailOnce(const std::string& name, const char* bytes, size_t count) {
  const std::wstring target = ChatThumbnailPath(name);
  if (target.empty() || (count > 0 && !bytes) || count > static_cast<size_t>(INT_MAX) ||
      FileExists(target.c_str()))
    return false;
  static std::atomic<uint64_t> counter{0};
  static const uint64_t seed = std::random_device{}();
  const uint64_t value = seed ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  wchar_t suffix[32];
  swprintf(suffix, 32, L".~%016llx.tmp", static_cast<unsigned long long>(value));
  const std::wstring sibling = target + suffix;
  HANDLE file = CreateFileW(sibling.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE)
    return false;
  size_t done = 0;
  bool ok = true;
  while (ok && done < count) {
    DWORD written = 0;
    ok = WriteFile(file, bytes + done, static_cast<DWORD>(count - done), &written, nullptr) &&
         written > 0;
    done += written;
  }
  CloseHandle(file);
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the target appeared meanwhile.
  if (!ok || !MoveFileExW(sibling.c_str(), target.c_str(), 0)) {
    DeleteFileW(sibling.c_str());
    return false;
  }
  return true;
}

}  // namespace rcs::msg
