// Host data objects reached through IKelDataRegistry::GetData.
//
// Texts are UTF-8, borrowed from the host and valid until the value changes.
// Each getter may answer null (the value is not known).
#pragma once

#include "framework/IKelFramework.h"

// The server settings. Each named getter answers the setting under the key in
// its comment (null when absent); the HTTP servers are given as
// "https://host[:port][/path]", "http://host[:port][/path]" or a bare
// "host[:port]". Safe from any thread.
class KEL_IFACE IKelServerConfig {
 public:
  virtual ~IKelServerConfig();
  // A server setting by key (for example "MessagingHost"); null when absent.
  virtual const char* GetValue(const char* key) = 0;
  // The push service, "host:port" ("messagingHost"). Not an HTTP server.
  virtual const char* GetMessagingHost() = 0;
  // Base addresses of HTTP services.
  virtual const char* GetOfflineMessageServer() = 0;  // "offlineMessageServer"
  virtual const char* GetConfigServer() = 0;          // "configServer"
  virtual const char* GetScheduleServer() = 0;        // "scheduleServer"
  virtual const char* GetAddressBookServer() = 0;     // "addressBookServer"
  virtual const char* GetOrgAddressServer() = 0;      // "orgAddressServer"
  virtual const char* GetInterflowServer() = 0;       // "interflowServer"
  virtual const char* GetFileServer() = 0;            // "fileServer"
  virtual const char* GetFileServer2() = 0;           // "fileServer2"
  // Whole URLs of HTTP services.
  virtual const char* GetStatisticsUploadUrl() = 0;  // "statisticsUploadUrl"
  virtual const char* GetWorkbenchUrl() = 0;         // "workbenchUrl"
};

class KEL_IFACE IKelProxyConfig {
 public:
  virtual ~IKelProxyConfig();
  virtual int GetProxySwitch() = 0;
  virtual const char* GetHost() = 0;
  virtual const char* GetPort() = 0;
  virtual const char* GetUserName() = 0;
  virtual const char* GetPassword() = 0;
};

class KEL_IFACE IKelClientConfig {
 public:
  virtual ~IKelClientConfig();
  virtual const char* GetValue(const char* key) = 0;
};

// Data object 101.
class KEL_IFACE IKelConfigData : public IKelData {
 public:
  virtual IKelServerConfig* GetServerConfig() = 0;
  virtual IKelProxyConfig* GetProxyConfig() = 0;
  virtual IKelClientConfig* GetClientConfig() = 0;
};

class KEL_IFACE IKelContactInfo {
 public:
  virtual ~IKelContactInfo();
  virtual const char* GetUri() = 0;
  virtual const char* GetUserId() = 0;
  virtual const char* GetMobile() = 0;
  virtual const char* GetDisplayName() = 0;
};

// Data object 102.
class KEL_IFACE IKelOwnerInfoFriendListData : public IKelData {
 public:
  virtual IKelContactInfo* GetOwnerInfo() = 0;
};

class KEL_IFACE IKelRuntimeInfo {
 public:
  virtual ~IKelRuntimeInfo();
  virtual int GetLogonState() = 0;              // 4 = logged on
  virtual const char* GetConnectionType() = 0;  // "0", "1" or "2"
  virtual void SetSessionId(const char* sessionId) = 0;
};

// Data object 105.
class KEL_IFACE IKelRuntmData : public IKelData {
 public:
  virtual IKelRuntimeInfo* GetRuntimeInfo() = 0;
};
