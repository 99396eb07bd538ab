#include "LogonSettings.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>

#include "HostDataAccess.h"
#include "toolkit/AsciiCase.h"
#include "win32/WinInet.h"

int LogonModeFromHost() {
  IKelRuntimeInfo* runtime = GetRuntimeInfo();
  const char* type = runtime ? runtime->GetConnectionType() : nullptr;
  if (!type)
    return 1;
  if (AsciiEqualsIgnoreCase(type, "1"))
    return 2;
  if (AsciiEqualsIgnoreCase(type, "2"))
    return 4;
  return 1;
}

int LoadUserProxy(std::string* host, int* port, std::string* userName) {
  IKelConfigData* config = GetConfigData();
  if (!config)
    return -1;
  IKelProxyConfig* proxy = config->GetProxyConfig();
  if (!proxy)
    return -2;
  const char* h = proxy->GetHost();
  const char* u = proxy->GetUserName();
  const char* p = proxy->GetPort();
  *host = h ? h : "";
  *userName = u ? u : "";
  *port = (p && *p) ? atoi(p) : 0;
  if (host->empty() || *port == 0)
    return -3;
  return 0;
}

bool ProxySwitchOn() {
  IKelConfigData* config = GetConfigData();
  IKelProxyConfig* proxy = config ? config->GetProxyConfig() : nullptr;
  return proxy && proxy->GetProxySwitch() == 1;
}

std::string ClientSetting(const char* key) {
  IKelConfigData* config = GetConfigData();
  IKelClientConfig* client = config ? config->GetClientConfig() : nullptr;
  const char* value = client ? client->GetValue(key) : nullptr;
  return value ? value : "";
}

bool ParseUserId(const char* text, int64_t* value) {
  if (!text)
    return false;
  size_t n = 0;
  while (text[n] >= '0' && text[n] <= '9')
    ++n;
  if (n == 0 || n > 19 || text[n] != '\0')
    return false;
  errno = 0;
  const long long parsed = strtoll(text, nullptr, 10);
  if (errno == ERANGE)
    return false;
  *value = static_cast<int64_t>(parsed);
  return true;
}

bool GetIeProxy(std::string* host, int* port) {
  char autoConfig[1024] = {};
  char bypass[1024] = {};
  char server[1024] = {};
  KelInternetProxyOptions options{autoConfig, sizeof(autoConfig), 0,      0,
                                  bypass,     sizeof(bypass),     server, sizeof(server)};
  if (!KelQueryInternetProxyOptions(&options))
    return false;
  if (!(options.connectionFlags & PROXY_TYPE_PROXY) || server[0] == '\0')
    return false;
  *port = 80;
  if (const char* colon = strchr(server, ':')) {
    *host = std::string(server, static_cast<size_t>(colon - server));
    *port = atoi(colon + 1);
  } else {
    *host += server;
  }
  return true;
}
