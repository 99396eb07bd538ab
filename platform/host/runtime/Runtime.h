// The host runtime of this process, shared by the host's own source files.
//
// One runtime per process (the library is shared by every plug-in). StartHost
// builds it; StopHost tears it down in this order: the publishers and
// components of plug-ins are forgotten, the HTTP service stops, queues 1 and 2
// stop (pending work is dropped unrun, timers' runnables deleted), the process
// settings taken over at start are put back, libraries are unloaded.
// Not part of the host interface.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/runtime/ContactListComponent.h"
#include "platform/host/runtime/DataObjects.h"
#include "platform/host/runtime/EmoticonData.h"
#include "platform/host/runtime/FileTransferHost.h"
#include "platform/host/runtime/HistoryData.h"
#include "platform/host/runtime/MessageLoop.h"
#include "platform/host/runtime/Metricbox.h"
#include "platform/host/runtime/PubLayers.h"
#include "platform/host/runtime/Registries.h"
#include "platform/host/runtime/Services.h"
#include "platform/host/runtime/Settings.h"
#include "publishers/IKelLogonBiz.h"
#include "publishers/ILogonV2UI.h"

class CTagParserCache;

namespace kelhost {

class HttpService;
class MessageCenter;
class Framework;

// The "logonV2" publisher: hands out the configured logon header line and access
// token (secrets: never logged).
class LogonPublisher : public IKelLogonBiz {
 public:
  bool GetLogonHeader(char* buffer) override;
  bool GetToken(int kind, char* buffer) override;
  void Set(const std::string& line);
  void SetToken(const std::string& token);

 private:
  std::mutex lock_;
  std::string header_;
  std::string token_;
};

// The "logonV2" UI publisher: the carrier type of each account it was told of.
class LogonUIPublisher : public ILogonV2UI {
 public:
  int GetCarrierType(const char* account) override;
  // 1, 2 or 3 sets the account's type; any other value forgets the account.
  void Set(const std::string& account, int type);

 private:
  std::mutex lock_;
  std::map<std::string, int> types_;
};

struct Runtime {
  Runtime();
  ~Runtime();

  MessageLoop queue1{"kel-queue1-ui"};
  MessageLoop queue2{"kel-queue2"};
  std::unique_ptr<HttpService> http;
  std::unique_ptr<MessageCenter> messageCenter;
  std::unique_ptr<Framework> framework;
  ConfigData config;
  OwnerData owner;
  GroupData groups;
  RuntimeData runtimeData;
  HistoryData history;
  EmoticonData emoticons;
  NameService nameService;
  CommandService commandService;
  LogonPublisher logon;
  LogonUIPublisher logonUI;
  MetricboxRecorder metricbox;
  MetricboxUIForwarder metricboxUI{metricbox};
  // The tag parser cache handed to plug-ins (configuration info 13). Its entries
  // run the code of the plug-ins that made them, so it goes before they unload.
  std::unique_ptr<CTagParserCache> tagCache;
  std::string dataRoot;
  std::vector<PluginSetting> pluginSettings;
  IdTable components;
  IdTable layerComponents;
  ContactListComponent contactList;        // layer component 106
  EventLayer eventLayer;                   // layer component 134
  ContactPublisherLayer contactPublisher;  // layer component 203
  CustomerServiceLayer customerService;    // layer component 105

  std::mutex lock;  // guards what follows
  std::map<std::string, std::pair<kel::KelBizPublisherV2*, kel::KelUIPublisherV2*>> publishers;
  std::map<std::string, std::string> resources;
  std::set<int> absentServices;
  std::vector<PluginInfo> plugins;
  int64_t serverClockOffset = 0;
  std::atomic<bool> frameworkV1Absent{false};
  // Borrowed from the host's UI side (SetUIComponentManager); null while it does not run.
  std::atomic<IKelUIComponentManager*> uiComponents{nullptr};
  std::atomic<int> exiting{0};
  std::atomic<bool> showDevTools{false};  // kel::IsEnableShowDevTools
  // The SIP-C service and client and the posted events (made at start).
  std::unique_ptr<FileTransferHost> fileTransfer;
};

// The running runtime, or null.
Runtime* Rt();
// Queue 1 or 2 of the running runtime, or null.
MessageLoop* QueueLoop(int queue);

// Loading (PluginLoader.cpp): unloads every library, the last loaded first.
void UnloadPlugins(Runtime& rt);

}  // namespace kelhost
