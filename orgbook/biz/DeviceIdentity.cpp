// CBizMiscHelper: the device identity members this library adds (the key file, the
// volume serials, the computer name and MD5 hex text through the CryptoAPI).
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "basekit/Logger.h"
#include "cloudbook/public/BizMiscHelper.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "orgbook/biz/DeviceIdentity.h"
#include "toolkit/TextConv.h"
#include "win32/WinCrypt.h"
#include "win32/WinShell.h"
#include "win32/WinSystemInfo.h"

namespace {

// The identity text used when no better source is known; the host's client setting
// "defaultDeviceIdentity" holds the same value and wins when it is a GUID text.
constexpr char kDefaultIdentity[] = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
constexpr size_t kGuidTextLength = kKeyFileIdentityLength;
constexpr char kKeyFileName[] = "key.dat";

// Whether the text is a GUID in its 8-4-4-4-12 hexadecimal form.
bool IsGuidText(const std::string& text) {
  if (text.size() != kGuidTextLength)
    return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i])))
      return false;
  }
  return true;
}

std::string DefaultIdentity() {
  kel::KelFrameworkV2* v2 = kel::globalFrameworkV2();
  IKelFramework* framework = v2 ? v2->GetFrameworkV1() : nullptr;
  IKelDataRegistry* registry = framework ? framework->GetDataRegistry() : nullptr;
  auto* config = registry ? dynamic_cast<IKelConfigData*>(registry->GetData(101)) : nullptr;
  IKelClientConfig* client = config ? config->GetClientConfig() : nullptr;
  const char* value = client ? client->GetValue("defaultDeviceIdentity") : nullptr;
  if (value && IsGuidText(value))
    return value;
  return kDefaultIdentity;
}

void CopyText(char* out, const char* text) {
  std::memcpy(out, text, std::strlen(text) + 1);
}

}  // namespace

std::string KeyFileIdentity(const char* bytes, size_t size, const std::string& fallback) {
  if (!bytes || size < kGuidTextLength)
    return fallback;
  // The file's bytes are its identity whatever they hold: a file written by an earlier
  // client keeps the id its servers know. Only the form is worth a line.
  const std::string text(bytes, strnlen(bytes, kGuidTextLength));
  if (!IsGuidText(text))
    KEL_LOG(kel::kLogWarning).Format(L"【企业通讯录】key.dat 不是 GUID 文本，按原样使用");
  return text;
}

char* CBizMiscHelper::Md5Hex(const unsigned char* data, unsigned length, char* out) {
  if (!out)
    return nullptr;
  HCRYPTPROV provider = 0;
  if (!CryptAcquireContextW(&provider, nullptr, nullptr, PROV_RSA_FULL,
                            CRYPT_VERIFYCONTEXT | CRYPT_MACHINE_KEYSET)) {
    CopyText(out, "Error acquiring context");
    return nullptr;
  }
  char* answer = nullptr;
  HCRYPTHASH hash = 0;
  if (!CryptCreateHash(provider, CALG_MD5, 0, 0, &hash)) {
    CopyText(out, "Error creating hash");
  } else {
    BYTE value[16] = {};
    DWORD size = sizeof(value);
    if (!CryptHashData(hash, data, length, 0)) {
      CopyText(out, "Error hashing data");
    } else if (!CryptGetHashParam(hash, HP_HASHVAL, value, &size, 0) || size != sizeof(value)) {
      CopyText(out, "Error getting hash param");
    } else {
      for (size_t i = 0; i < sizeof(value); ++i)
        std::snprintf(out + 2 * i, 3, "%02x", value[i]);
      answer = out;
    }
    CryptDestroyHash(hash);
  }
  CryptReleaseContext(provider, 0);
  return answer;
}

bool CBizMiscHelper::GetVolumeSerials(char* out) {
  if (!out)
    return true;
  out[0] = '\0';
  static const wchar_t* const kRoots[] = {L"C:\\", L"D:\\", L"E:\\", L"F:\\"};
  size_t used = 0;
  for (const wchar_t* root : kRoots) {
    DWORD serial = 0;
    if (!GetVolumeInformationW(root, nullptr, 0, &serial, nullptr, nullptr, nullptr, 0))
      continue;
    std::snprintf(out + used, 260 - used, "%08x", static_cast<unsigned>(serial));
    used = std::strlen(out);
  }
  return out[0] == '\0';
}

std::wstring CBizMiscHelper::GetKeyFileFolder() {
  wchar_t folder[MAX_PATH] = {};
  if (SHGetFolderPathW(nullptr, CSIDL_COMMON_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) != S_OK)
    return std::wstring();
  return std::wstring(folder) + L"/Ombrel/";
}

std::string CBizMiscHelper::GetDeviceId() {
  {
    std::lock_guard<std::mutex> guard(deviceIdMutex);
    if (!deviceId.empty())
      return deviceId;
  }
  std::string result;
  char digest[64] = {};
  const std::wstring folder = GetKeyFileFolder();
  const std::string keyFile =
      folder.empty() ? std::string() : WideToUtf8(folder.c_str()) + kKeyFileName;
  std::error_code ec;
  if (!keyFile.empty() && std::filesystem::is_regular_file(keyFile, ec)) {
    std::ifstream file(keyFile, std::ios::binary);
    if (!file) {
      KEL_LOG(kel::kLogWarning).Format(L"【企业通讯录】key.dat 无法打开");
      return std::string();  // nothing stored: the next call tries again
    }
    char bytes[kGuidTextLength] = {};
    file.read(bytes, sizeof(bytes));
    const std::string identity = KeyFileIdentity(
        bytes, static_cast<size_t>(std::max<std::streamsize>(0, file.gcount())), DefaultIdentity());
    if (Md5Hex(reinterpret_cast<const unsigned char*>(identity.data()),
               static_cast<unsigned>(identity.size()), digest)) {
      result = digest;
      for (char& c : result)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
  } else {
    std::string source;
    char serials[260] = {};
    if (!GetVolumeSerials(serials)) {
      source = serials;
    } else {
      char name[256] = {};
      DWORD size = sizeof(name);
      source = GetComputerNameA(name, &size) && name[0] ? std::string(name) : DefaultIdentity();
    }
    if (Md5Hex(reinterpret_cast<const unsigned char*>(source.data()),
               static_cast<unsigned>(source.size()), digest))
      result = digest;
  }
  // A hash failure leaves the id empty and stores nothing (the next call tries again).
  if (result.empty())
    return result;
  std::lock_guard<std::mutex> guard(deviceIdMutex);
  if (deviceId.empty())
    deviceId = result;
  return deviceId;
}
