// CBizMiscHelper: the device identity members this library adds.
#include "cloudbook/public/BizMiscHelper.h"

char* CBizMiscHelper::Md5Hex(const unsigned char*, unsigned, char*) {
  return nullptr;
}
std::string CBizMiscHelper::GetDeviceId() {
  return std::string();
}
bool CBizMiscHelper::GetVolumeSerials(char* out) {
  if (out)
    out[0] = '\0';
  return true;
}
std::wstring CBizMiscHelper::GetKeyFileFolder() {
  return std::wstring();
}
