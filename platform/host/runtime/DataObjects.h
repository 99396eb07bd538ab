// The host's data objects 101 (configuration), 102 (owner record and friends), 103
// (groups) and 105 (runtime state), filled from the settings. Values are UTF-8 texts;
// a value missing from the settings answers null. Any thread.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <json/json.h>

#include "cloudbook/public/BizMiscHelper.h"
#include "data/KelData.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/control/PubLayerControl.h"
#include "platform/host/runtime/OrgTree.h"

namespace kelhost {

class TextTable {
 public:
  void Load(const Json::Value& object);
  void Assign(const RecordFields& values);
  const char* Get(const std::string& key);
  // A copy of the value, taken under the lock; false when absent.
  bool Copy(const std::string& key, std::string* out);
  void Set(const std::string& key, const std::string& value);

 private:
  std::mutex lock_;
  // std::map keeps its strings in place, so the pointers handed out stay valid
  // until the value changes.
  std::map<std::string, std::string> values_;
};

// Every named getter reads its key of the same table as GetValue (keys in
// hostapi/data/KelData.h).
class ServerConfig : public IKelServerConfig {
 public:
  const char* GetValue(const char* key) override { return key ? table.Get(key) : nullptr; }
  const char* GetMessagingHost() override { return table.Get("messagingHost"); }
  const char* GetOfflineMessageServer() override { return table.Get("offlineMessageServer"); }
  const char* GetConfigServer() override { return table.Get("configServer"); }
  const char* GetScheduleServer() override { return table.Get("scheduleServer"); }
  const char* GetAddressBookServer() override { return table.Get("addressBookServer"); }
  const char* GetOrgAddressServer() override { return table.Get("orgAddressServer"); }
  const char* GetInterflowServer() override { return table.Get("interflowServer"); }
  const char* GetFileServer() override { return table.Get("fileServer"); }
  const char* GetFileServer2() override { return table.Get("fileServer2"); }
  const char* GetStatisticsUploadUrl() override { return table.Get("statisticsUploadUrl"); }
  const char* GetWorkbenchUrl() override { return table.Get("workbenchUrl"); }
  const char* GetPublicPageMatch() override { return table.Get("publicPageMatch"); }
  bool GetEditionFlag() override;
  const char* GetStatisticsSettings() override { return table.Get("statisticsSettings"); }
  const char* GetStatisticsAppKey() override { return table.Get("statisticsAppKey"); }
  const char* GetStatisticsSecretKey() override { return table.Get("statisticsSecretKey"); }
  const char* GetStatisticsDefaultUploadUrl() override {
    return table.Get("statisticsDefaultUploadUrl");
  }
  const char* GetPlatformAddress() override { return table.Get("platformAddress"); }
  const char* GetCustomerServiceAddress() override { return table.Get("customerServiceAddress"); }
  const char* GetSearchHost() override { return table.Get("searchHost"); }
  const char* GetPlatformNumber() override { return table.Get("platformNumber"); }
  TextTable table;
};

class ClientConfig : public IKelClientConfig {
 public:
  const char* GetValue(const char* key) override { return key ? table.Get(key) : nullptr; }
  const char* GetEpid() override { return table.Get("epid"); }
  bool CopyClientText(char* buffer, int size) override;
  const char* GetClientVersion() override { return table.Get("clientVersion"); }
  const char* GetSipcDomain() override { return table.Get("sipcDomain"); }
  const char* GetOfflineCertificateKey() override { return table.Get("offlineCertificateKey"); }
  TextTable table;
};

class ProxyConfig : public IKelProxyConfig {
 public:
  int GetProxySwitch() override;
  const char* GetHost() override { return table.Get("host"); }
  const char* GetPort() override { return table.Get("port"); }
  const char* GetUserName() override { return table.Get("userName"); }
  const char* GetPassword() override { return table.Get("password"); }
  TextTable table;
};

// Configuration info 13. The runtime owns the cache and sets the pointer while
// the cache lives.
class SingletonInfo : public IKelSingletonInfo {
 public:
  CTagParserCache* GetTagContext() override { return tagContext.load(std::memory_order_acquire); }
  CBizMiscHelper* GetBizMiscHelper() override { return &bizMiscHelper; }
  std::atomic<CTagParserCache*> tagContext{nullptr};
  // Filled from the settings' "numberRanges" before the plug-ins load, read-only after.
  CBizMiscHelper bizMiscHelper;
};

// The UI settings, kept in memory while the host runs (nothing stored at start).
class UiSettings : public IKelUiSettings {
 public:
  int GetLeftPaneWidth() override { return leftPaneWidth.load(std::memory_order_relaxed); }
  void SetLeftPaneWidth(int width) override {
    leftPaneWidth.store(width, std::memory_order_relaxed);
  }
  std::atomic<int> leftPaneWidth{0};
};

class ConfigData : public IKelConfigData {
 public:
  IKelServerConfig* GetServerConfig() override { return &server; }
  IKelProxyConfig* GetProxyConfig() override { return &proxy; }
  IKelClientConfig* GetClientConfig() override { return &client; }
  IKelConfigInfo* GetConfigInfo(int index) override { return index == 13 ? &singletons : nullptr; }
  IKelUiSettings* GetUiSettings() override { return &ui; }
  ServerConfig server;
  ProxyConfig proxy;
  ClientConfig client;
  SingletonInfo singletons;
  UiSettings ui;
};

class ContactInfo : public IKelContactInfo {
 public:
  const char* GetUri() override { return table.Get("uri"); }
  const char* GetUserId() override { return table.Get("userId"); }
  const char* GetMobile() override { return table.Get("mobile"); }
  const char* GetDisplayName() override { return table.Get("displayName"); }
  int IsPeerFlagged(const char* peerUri) override;
  const char* GetNickname() override { return table.Get("nickname"); }
  const char* GetMemberStatus() override { return table.Get("memberStatus"); }
  const char* GetMemberLevel() override { return table.Get("memberLevel"); }
  const char* GetGender() override { return table.Get("gender"); }
  const char* GetImpresa() override { return table.Get("impresa"); }
  const char* GetBirthDate() override { return table.Get("birthDate"); }
  const char* GetLocalName() override { return table.Get("localName"); }
  const char* GetProfileText() override { return table.Get("profileText"); }
  const char* GetContactUri() override { return table.Get("contactUri"); }
  const char* GetFriendFlag() override { return table.Get("friendFlag"); }
  const char* GetSipcAddress() override { return table.Get("sipcAddress"); }
  const char* GetAccountKind() override { return table.Get("accountKind"); }
  void SetLastMsgId(const char* text) override { Put("lastMsgId", text); }
  void SetLastMsgTime(const char* text) override { Put("lastMsgTime", text); }
  void SetCustomerServiceFlag(int flag) override {
    table.Set("customerService", std::to_string(flag));
  }
  void SetOwnerAccount(const char* text) override { Put("ownerAccount", text); }
  void SetDisplayText(const char* text) override { Put("displayText", text); }
  void SetFlaggedPeers(const std::vector<std::string>& peers);
  TextTable table;

 private:
  void Put(const char* key, const char* text) {
    if (text)
      table.Set(key, text);
  }
  std::mutex flaggedLock_;
  std::set<std::string> flagged_;
};

// The host's address-book record: the version from the settings' "addressBookVersion"
// (or SetAddressBookVersion), kept in one text per value so answered pointers stay valid.
// The stored public-account list timestamp lives in the same table ("publicListTimestamp",
// in memory while the host runs).
class AddressBookInfo : public IKelAddressBookInfo {
 public:
  const char* GetAddressBookVersion() override { return table.Get("version"); }
  const char* GetPublicListTimestamp() override { return table.Get("publicListTimestamp"); }
  void SetPublicListTimestamp(const char* timestamp) override {
    if (timestamp)
      table.Set("publicListTimestamp", timestamp);
  }
  TextTable table;
};

// A public-account list entry; its texts live in one table, so answered pointers stay
// valid until the value changes.
class FriendInfo : public IKelFriendInfo {
 public:
  const char* GetUri() override { return table.Get("uri"); }
  const char* GetUserId() override { return table.Get("userId"); }
  const char* GetMobile() override { return table.Get("mobile"); }
  const char* GetDisplayName() override { return table.Get("name"); }
  int IsPeerFlagged(const char*) override { return 0; }
  const char* GetNickname() override { return table.Get("name"); }
  const char* GetMemberStatus() override { return table.Get("memberStatus"); }
  const char* GetMemberLevel() override { return table.Get("memberLevel"); }
  const char* GetGender() override { return table.Get("gender"); }
  const char* GetImpresa() override { return table.Get("introduction"); }
  const char* GetBirthDate() override { return table.Get("birthDate"); }
  const char* GetLocalName() override { return table.Get("localName"); }
  const char* GetProfileText() override { return table.Get("profileText"); }
  const char* GetContactUri() override { return table.Get("contactUri"); }
  const char* GetFriendFlag() override { return table.Get("friendFlag"); }
  const char* GetSipcAddress() override { return table.Get("sipcAddress"); }
  const char* GetAccountKind() override { return table.Get("accountKind"); }
  const char* GetGroupId() override { return table.Get("groupId"); }
  const char* GetTypeName() override { return table.Get("typeName"); }
  void SetGroupId(const char* text) override { Put("groupId", text); }
  void SetTypeName(const char* text) override { Put("typeName", text); }
  void SetName(const char* text) override { Put("name", text); }
  void SetUserId(const char* text) override { Put("userId", text); }
  void SetIntroduction(const char* text) override { Put("introduction", text); }
  void SetAccountKind(const char* text) override { Put("accountKind", text); }
  void SetLastMsgId(const char* text) override { Put("lastMsgId", text); }
  void SetLastMsgTime(const char* text) override { Put("lastMsgTime", text); }
  void SetCustomerServiceFlag(int flag) override {
    table.Set("customerService", std::to_string(flag));
  }
  void SetOwnerAccount(const char* text) override { Put("ownerAccount", text); }
  void SetDisplayText(const char* text) override { Put("displayText", text); }
  TextTable table;

 private:
  void Put(const char* key, const char* text) {
    if (text)
      table.Set(key, text);
  }
};

// The public-account list: entries by position; an entry added again, or one of the same
// user id (an entry's id is the one it had when added), replaces the first such entry in
// its place. Entries are made and kept by OwnerData.
class PublicAccountList : public IKelPublicAccountList {
 public:
  explicit PublicAccountList(class OwnerData* owner) : owner_(owner) {}
  bool AddItem(IKelFriendInfo* item) override;
  int GetCount() override;
  IKelFriendInfo* GetItem(int index) override;

 private:
  class OwnerData* owner_;
  std::mutex lock_;
  std::vector<IKelFriendInfo*> items_;
  std::vector<std::string> ids_;  // the user id of each entry when it was added
  // Where an entry or an id stands, so that an add does not walk the list. A position
  // read here is checked against items_ and ids_: a stale one is never taken.
  std::unordered_map<IKelFriendInfo*, size_t> byItem_;
  std::unordered_map<std::string, size_t> byId_;
};

// Data object 102. Friends and the organisation address book are guarded by one lock;
// every friend record made stays alive (unchanged) until the host stops, so that a
// pointer answered once stays valid while the host runs.
class OwnerData : public IKelOwnerInfoFriendListData {
 public:
  IKelContactInfo* GetOwnerInfo() override { return &owner; }
  IKelContactInfo* GetContactById(const char* number) override;
  int GetContactForPicker(const char* number) override;
  IKelOrgTree* GetOrgTree() override;
  IKelAddressBookInfo* GetAddressBookInfo() override { return &addressBook; }
  IKelContactInfo* FindContactA(const char* userId) override;
  IKelContactInfo* FindContactB(const char* userId) override;
  IKelPublicAccountList* GetPublicAccountList() override { return &publicAccounts; }
  IKelFriendInfo* CreateItem(int kind) override;
  // Whether `item` is an entry CreateItem made.
  bool MadeItem(IKelFriendInfo* item);
  bool CreateItem(int kind, IKelTreeDataInfo** out) override;
  IKelOrgChangeNotifier* GetOrgRoot() override;
  IKelTreeDataInfo* FindEnterprise(const char* id) override;
  IKelTreeDataInfo* FindDepartment(const char* id) override;
  IKelTreeDataInfo* FindMember(const char* key) override;
  // The tree's root whether or not the user has a tree now (the host's controls).
  IKelOrgTree* OrgRoot() { return orgTree_.get(); }
  OrgNotifier& Notices() { return notifier_; }
  IKelContactInfo* GetContactByKey(const char* key) override;
  // A public account of the list by user id, else a person by uri or user id.
  IKelContactInfo* GetContactByUri(const char* uri) override;
  // Customer-service entries live apart from the contact list, one per uid.
  IKelContactInfo* GetContactByKey(const char* number, const char* uid) override;
  // The text table behind a contact this object answered (null for others).
  TextTable* TableOf(IKelContactInfo* contact);
  std::vector<CustomerServiceEntry> CustomerEntries();
  void SetContacts(const std::vector<RecordFields>& contacts);
  void SetOrgTree(bool present, const std::vector<std::string>& memberMobiles);
  ContactInfo owner;
  AddressBookInfo addressBook;
  PublicAccountList publicAccounts{this};

 private:
  std::mutex lock_;
  std::vector<std::unique_ptr<FriendInfo>> items_;     // every list entry made
  std::unordered_set<const IKelFriendInfo*> made_;     // the same, to look up
  std::vector<std::unique_ptr<ContactInfo>> records_;  // every friend record made
  std::map<std::string, ContactInfo*> byMobile_;       // the current friends
  std::map<std::string, ContactInfo*> byUserId_;       // the same by "userId"
  // The organisation tree: its nodes are guarded by their own lock (OrgTreeMutex).
  std::unique_ptr<IKelOrgTree> orgTree_{MakeOrgRoot()};
  OrgNotifier notifier_;
  std::map<std::string, ContactInfo*> byUri_;  // the same by "uri"
  bool hasOrgTree_ = false;
  std::vector<std::unique_ptr<ContactInfo>> customerEntries_;  // one per uid, kept
  std::set<std::string> orgMembers_;
};

// A group member's record; its texts never change.
class GroupMemberInfo : public IKelGroupMemberInfo {
 public:
  explicit GroupMemberInfo(RecordFields fields) : fields_(std::move(fields)) {}
  const char* GetMobile() override { return Get("mobile"); }
  const char* GetDisplayName() override { return Get("displayName"); }
  const char* GetUserId() override { return Get("userId"); }
  const char* GetGroupNickname() override { return Get("groupNickname"); }

 private:
  const char* Get(const char* key) const;
  const RecordFields fields_;
};

// A group's record with its members; nothing of it changes once made, so any thread
// reads it without a lock.
class GroupInfo : public IKelGroupInfo {
 public:
  explicit GroupInfo(const GroupSetting& setting);
  const char* GetGroupId() override { return Get("id"); }
  const char* GetGroupName() override { return Get("name"); }
  const char* GetGroupType() override { return Get("type"); }
  const char* GetOwnerFlag() override { return Get("ownerFlag"); }
  int GetMemberCount() override { return memberCount_; }
  IKelGroupMemberInfo* FindMember(const char* mobile) override;
  const char* GetGroupUri() override { return Get("uri"); }
  const char* GetOwnerText() override { return Get("ownerText"); }

 private:
  const char* Get(const char* key) const;
  RecordFields fields_;
  int memberCount_ = 0;
  std::vector<std::unique_ptr<GroupMemberInfo>> members_;
  std::map<std::string, GroupMemberInfo*> byMobile_;
};

// Data object 103. Every group record made stays alive until the host stops.
class GroupData : public IKelGroupData {
 public:
  void GetGroupList(std::vector<IKelGroupInfo*>* groups) override;
  std::map<std::string, IKelGroupInfo*> GetGroupMap() override;
  IKelGroupInfo* FindGroup(const char* id) override;
  IKelGroupInfo* GetGroup(const char* uri) override;
  // The groups must have passed CheckGroups (Settings.h).
  void SetGroups(const std::vector<GroupSetting>& groups);

 private:
  std::mutex lock_;
  std::vector<std::unique_ptr<GroupInfo>> records_;  // every group record made
  std::map<std::string, IKelGroupInfo*> byId_;       // the current groups
};

class RuntimeInfo : public IKelRuntimeInfo {
 public:
  int GetLogonState() override;
  const char* GetConnectionType() override { return table.Get("connectionType"); }
  void SetSessionId(const char* sessionId) override {
    table.Set("sessionId", sessionId ? sessionId : "");
  }
  int GetSipcHandle() override;
  const char* LookupText(const char* key) override;
  TextTable table;
};

class RuntimeData : public IKelRuntmData {
 public:
  IKelRuntimeInfo* GetRuntimeInfo() override { return &info; }
  RuntimeInfo info;
};

}  // namespace kelhost
