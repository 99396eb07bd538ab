// Host data objects reached through IKelDataRegistry::GetData.
//
// Texts are UTF-8, borrowed from the host and valid until the value changes.
// Each getter may answer null (the value is not known).
#pragma once

#include "framework/IKelFramework.h"

// The toolkit's tag parser cache (toolkit/TagParser.h); plug-ins reach its
// entries only through CTagParserCache::Find and CTagParserCache::Store.
class CTagParserCache;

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
  // The edition switch ("editionFlag": true, or a number other than 0); false when absent.
  virtual bool GetEditionFlag() = 0;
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
  // This client's endpoint id ("epid").
  virtual const char* GetEpid() = 0;
};

// A configuration info object of IKelConfigData::GetConfigInfo; callers cast it
// to the interface its index stands for.
class KEL_IFACE IKelConfigInfo {
 public:
  virtual ~IKelConfigInfo();
};

// Configuration info 13: objects the host shares with every plug-in.
class KEL_IFACE IKelSingletonInfo : public IKelConfigInfo {
 public:
  // The host's tag parser cache: one per process, created and destroyed by the
  // host (plug-ins never free it), the same for every plug-in. Null when the
  // host keeps none (then every parse is a fresh one). Any thread; the cache
  // guards its entries with its own lock. The host empties and destroys it
  // before it unloads plug-in libraries.
  virtual CTagParserCache* GetTagContext() = 0;
};

// The user's UI settings the host keeps. Any thread; the host stores the values.
class KEL_IFACE IKelUiSettings {
 public:
  virtual ~IKelUiSettings();
  // The width of the main window's left pane (the recent-contact panel) in pixels;
  // 0 when none was stored.
  virtual int GetLeftPaneWidth() = 0;
  virtual void SetLeftPaneWidth(int width) = 0;
};

// Data object 101.
class KEL_IFACE IKelConfigData : public IKelData {
 public:
  virtual IKelServerConfig* GetServerConfig() = 0;
  virtual IKelProxyConfig* GetProxyConfig() = 0;
  virtual IKelClientConfig* GetClientConfig() = 0;
  // Configuration info by index (13: an IKelSingletonInfo); null for an index the
  // host does not offer. Owned by the host, valid while it runs.
  virtual IKelConfigInfo* GetConfigInfo(int index) = 0;
  // The UI settings; null when the host keeps none. Owned by the host.
  virtual IKelUiSettings* GetUiSettings() = 0;
};

class KEL_IFACE IKelContactInfo {
 public:
  virtual ~IKelContactInfo();
  virtual const char* GetUri() = 0;
  virtual const char* GetUserId() = 0;
  virtual const char* GetMobile() = 0;
  virtual const char* GetDisplayName() = 0;
  // Non-zero when the user flagged the conversation with `peerUri` (UTF-8) to be
  // listed first; 0 for a null or unknown peer.
  virtual int IsPeerFlagged(const char* peerUri) = 0;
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
