// The system's Internet proxy settings of the default connection (the
// per-connection options a browser-wide proxy lives in).
//
// The stand-in keeps one process-wide value, set by the host or a test
// (kel::win32::SetInternetProxyOptions); none set: no proxy. Safe from any thread.
#pragma once

#include "win32/WinTypes.h"

// Connection flags.
#define PROXY_TYPE_DIRECT 0x00000001
#define PROXY_TYPE_PROXY 0x00000002
#define PROXY_TYPE_AUTO_PROXY_URL 0x00000004
#define PROXY_TYPE_AUTO_DETECT 0x00000008

// The options, in the order they are asked for. Texts are copied into the caller's
// buffers (zero-terminated, cut to fit); a null buffer or size 0 skips that text.
struct KelInternetProxyOptions {
  char* autoConfigUrl;
  DWORD autoConfigUrlSize;
  DWORD autoDiscoveryFlags;
  DWORD connectionFlags;
  char* bypassList;
  DWORD bypassListSize;
  char* proxyServer;
  DWORD proxyServerSize;
};

// Fills `options`; FALSE for a null argument.
KEL_HOST_API BOOL KelQueryInternetProxyOptions(KelInternetProxyOptions* options);
