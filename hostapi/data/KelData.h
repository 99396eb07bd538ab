// Host data objects reached through IKelDataRegistry::GetData.
//
// Texts are UTF-8, borrowed from the host and valid until the value changes.
// Each getter may answer null (the value is not known).
#pragma once

#include "framework/IKelFramework.h"

class KEL_IFACE IKelServerConfig {
 public:
  virtual ~IKelServerConfig();
  // A server setting by key (for example "MessagingHost"); null when absent.
  virtual const char* GetValue(const char* key) = 0;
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
