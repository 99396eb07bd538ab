/*
 * Builds the data URL a page shows as a portrait. The key of a person or group is turned into a
 * file path inside the owner's account, the file is read whole and what follows its header is
 * Base64 encoded. A missing file is replaced by the default portrait, but an empty key or a
 * missing owner contact gives an empty text before a path is asked for.
 */
#include <unistd.h>

#include <cstdint>
#include <string>

#include "BridgeFiles.h"
#include "BusinessHelpers.h"
#include "BusinessLayer.h"
#include "data/KelData.h"
#include "toolkit/Base64.h"
#include "toolkit/FileUtil.h"
#include "toolkit/TextConv.h"
#include "toolkit/TransportFileUtil.h"

namespace {

constexpr char kDataUrlPrefix[] = "data:image/png;base64,";
// The bytes the host's portrait cache puts before the image in each file.
constexpr size_t kPortraitHeaderBytes = 4;

std::string DataUrlOf(const std::string& bytes, size_t skip) {
  std::string url = kDataUrlPrefix;
  // A file no longer than the header gives the bare prefix, not an empty text. Of 7 bytes with 4
  // skipped, 3 are encoded.
  if (bytes.size() > skip) {
    const size_t n = bytes.size() - skip;
    // The length is handed over as an int, so a larger size would not survive the cast.
    if (n > static_cast<size_t>(INT32_MAX))
      return std::string();
    url += Base64EncodeToString(reinterpret_cast<const uint8_t*>(bytes.data()) + skip,
                                static_cast<int>(n), kBase64NoLineBreaks);
  }
  return url;
}

std::string PortraitDataUrl(const std::string& key, int otherKind) {
  if (key.empty())
    return std::string();
  IKelContactInfo* owner = bridge::OwnerContact();
  if (!owner)
    return std::string();
  // The owner's own number selects kind 1, which has its own folder; any other key keeps the
  // caller's kind.
  const int kind = key == bridge::Text(owner->GetMobile()) ? 1 : otherKind;
  const CStringW path = GetPortraitFolder(owner->GetUserId(), key.c_str(), kind);
  return PortraitFileToDataUrl(path.Std());
}

}  // namespace

std::string PersonPortraitDataUrl(const std::string& mobile) {
  return PortraitDataUrl(mobile, 0);
}

std::string GroupPortraitDataUrl(const std::string& groupId) {
  return PortraitDataUrl(groupId, 8);
}

std::string PortraitFileToDataUrl(const std::wstring& path) {
  std::string bytes;
  if (!path.empty()) {
    // The reader refuses folders and missing paths itself; a file it cannot read
    // gives no portrait at all.
    if (ReadFileToString(path.c_str(), bytes))
      return DataUrlOf(bytes, kPortraitHeaderBytes);
    if (FileExists(path.c_str()))
      return std::string();
  }
  const std::wstring fallback = DefaultPortraitPath();
  if (fallback.empty() || !ReadFileToString(fallback.c_str(), bytes))
    return std::string();
  return DataUrlOf(bytes, 0);
}

std::wstring DefaultPortraitPath() {
  char exe[4096];
  // readlink adds no final zero, so the text below is built from the returned length.
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0)
    return std::wstring();
  std::string path(exe, static_cast<size_t>(length));
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return std::wstring();
  path.resize(slash + 1);
  return Utf8ToWide(path.c_str()) + L"#TestImage/Portraits/V5Default.png";
}
