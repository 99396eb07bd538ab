// AgorixBiz: the public-account plug-in's biz publisher, registered by the host under
// the module name "com.quendo.gzpingtai". It owns the public-account model (the account
// list with its logos and portraits), registers the module with the host's name service
// and event layer, takes the host's commands (first-generation events, the logon state,
// attachment states), counts usage, and hands its results to the plug-in's UI side on
// queue 1 (IAgorixUISide, found as the UI publisher of the same name).
//
// Ownership: a process singleton (Instance(), a function-local static) living until the
// library unloads; it owns the list and portrait objects. The host's framework,
// registries, data objects and list entries are borrowed and taken anew on each use (a
// host stopped and started in this process has new ones).
//
// Threads: StartUp, RequestAgorixList and the list's own work run on the host's worker
// queue 2; HTTP completions arrive on the HTTP service's thread and are copied to queue 2
// by the list (AgorixList.h), so the list's containers are only touched there. Commands
// arrive on the host's command thread: the logon state is an atomic, and an attachment
// state is copied and posted to queue 1. Everything for the UI side is posted to queue 1
// as a bound call carrying its own copies. The usage helpers and the markup calls may
// run on any thread.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "basekit/KelString.h"
#include "pubaccount/biz/AgorixList.h"
#include "pubaccount/biz/AgorixPortrait.h"
#include "pubaccount/biz/AgorixRecords.h"
#include "pubaccount/public/IAgorixBiz.h"
#include "pubaccount/public/IAgorixUISide.h"

class IKelFramework;
class IKelServerConfig;
class IKelContactInfo;
class IKelFriendInfo;

// The module name under which the plug-in's publishers and registrations go.
constexpr const char* kAgorixModuleName = "com.quendo.gzpingtai";
// The event code of the plug-in's statistics events.
constexpr int kAgorixUsageEventCode = 0x0A010002;
// The name-service event for a module's name, and the event-layer event the plug-in
// subscribes to.
constexpr int kAgorixNameEvent = 200;
constexpr int kAgorixLayerEvent = 100;

// Copies up to 128 bytes of `source` into `destination` (129 bytes) and always
// terminates it; a null argument leaves the destination unchanged.
void CopyBounded128(char* destination, const char* source);

class AgorixBiz : public IAgorixBiz, public agorix::IAgorixListHost {
 public:
  static AgorixBiz* Instance();
  ~AgorixBiz() override;
  AgorixBiz(const AgorixBiz&) = delete;
  AgorixBiz& operator=(const AgorixBiz&) = delete;

  // The command sink: id 1 "__CompatibleEvent_2_BIZV2" gives the event back; id 2 of
  // that name sets the logon state (3: on; 0 or 4: off; others leave it) and gives the
  // state back; id 208 (any name) forwards a copy of the attachment state. Answers
  // whether the command was one of these.
  bool OnCommandObjExecute(kel::KelCommandObjectV2* command) override;
  // Does nothing.
  bool OnSubscriptionObjEmit(kel::KelCommandObjectV2* event) override;

  // IAgorixBiz (queue 2).
  void RequestAgorixList() override;
  bool StartUp() override;

  // Registers the module with the name service (event 200, kind 1) and subscribes it
  // to the event layer's event 100 (kind 2); a missing registry, service or component
  // skips its step. Done once at construction.
  void RegisterWithHost();

  // Forgets the user's state: the list's timestamp ("0"), its received flag and folder,
  // and the subscription flag (the host's objects are taken anew on every use anyway).
  // Queue 2, or before the biz is handed out (construction).
  void ResetState();

  // The customer-service address of the server settings, read once while non-empty.
  std::string GetServiceUri();
  // The account-number prefix of the server settings (empty when none).
  std::string GetNumberPrefix();

  // 1 while the user is logged on, else 0 (starts at 1).
  int online() const { return online_.load(); }
  bool subscribedJustNow() const { return subscribedJustNow_.load(); }

  // A statistics event (code 0x0A010002) with the parameter text, recorded by the
  // "Metricbox" biz publisher; dropped when there is none.
  void ReportUsageEvent(const kel::KelString& params);
  // One use of the named feature, counted by the host (its usage message).
  void CountUsage(const char* name);

  // The platform message markup with this plug-in's settings: the account-number
  // prefix, the host's text for a message without text, and the local year now.
  void RenderPlatformBody(const char* text, agorix::KelPublicMsgStruct& record);
  void ParseMessageList(const char* text, std::vector<agorix::KelPublicMsgStruct>& out);

  // Hands a copy of an attachment state to the UI side (queue 1).
  void ForwardAttachmentStatus(const AgorixAttachmentStatus& status);

  // agorix::IAgorixListHost (queue 2).
  void OnAgorixListLoaded(std::vector<IKelFriendInfo*> items) override;
  void RegisterMsgHandlers() override;
  void DownloadPortraits(std::map<std::string, std::string> urlById) override;

  // The list and the portraits (queue 2).
  agorix::AgorixList& List() { return list_; }
  agorix::AgorixPortraits& Portraits() { return portraits_; }

  // The host's objects, taken anew on each call; null when the host has none.
  IKelFramework* Framework();
  IKelServerConfig* ServerConfig();
  IKelContactInfo* OwnerInfo();

 private:
  AgorixBiz();

  // Queue 1: the UI side's halves of the hand-overs.
  void DeliverAgorixList(std::vector<IKelFriendInfo*> items);
  void DeliverAttachmentStatus(AgorixAttachmentStatus status);

  agorix::AgorixList list_{this};
  agorix::AgorixPortraits portraits_;
  std::atomic<int> online_{1};
  std::atomic<bool> subscribedJustNow_{false};
  std::mutex serviceUriLock_;
  std::string serviceUri_;  // under serviceUriLock_
};
