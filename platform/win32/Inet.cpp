// The system's Internet proxy settings: one process-wide value.
#include <cstring>
#include <mutex>
#include <string>

#include "platform/win32/control/Win32Control.h"
#include "win32/WinInet.h"

namespace {

std::mutex g_lock;
kel::win32::InternetProxySetting g_setting;  // guarded by g_lock

void CopyText(const std::string& text, char* buffer, DWORD size) {
  // The zero check must come first: size is unsigned, so size - 1 would wrap to a huge limit
  // below.
  if (!buffer || size == 0)
    return;
  // The size counts the terminator, and longer text is cut without notice: ten characters into a
  // buffer of size 4 leave three and the zero.
  const size_t n = text.size() < size - 1 ? text.size() : size - 1;
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
}

}  // namespace

namespace kel::win32 {

void SetInternetProxyOptions(const InternetProxySetting& setting) {
  std::lock_guard<std::mutex> guard(g_lock);
  g_setting = setting;
}

InternetProxySetting InternetProxyOptions() {
  std::lock_guard<std::mutex> guard(g_lock);
  return g_setting;
}

}  // namespace kel::win32

BOOL KelQueryInternetProxyOptions(KelInternetProxyOptions* options) {
  if (!options)
    return 0;
  // Working from one copy keeps the fields from the same setting, and the lock is not held while
  // the caller's buffers are written.
  const kel::win32::InternetProxySetting s = kel::win32::InternetProxyOptions();
  CopyText(s.autoConfigUrl, options->autoConfigUrl, options->autoConfigUrlSize);
  options->autoDiscoveryFlags = s.autoDiscoveryFlags;
  options->connectionFlags = s.connectionFlags;
  CopyText(s.bypassList, options->bypassList, options->bypassListSize);
  CopyText(s.proxyServer, options->proxyServer, options->proxyServerSize);
  return 1;
}
