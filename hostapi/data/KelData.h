// Host data objects reached through IKelDataRegistry::GetData.
//
// Texts are UTF-8, borrowed from the host and valid until the value changes.
// Each getter may answer null (the value is not known).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "data/KelOrgTree.h"
#include "framework/IKelFramework.h"

// The toolkit's tag parser cache (toolkit/TagParser.h); plug-ins reach its
// entries only through CTagParserCache::Find and CTagParserCache::Store.
class CTagParserCache;
// The shared number-range test and URL opener (cloudbook/public/BizMiscHelper.h).
class CBizMiscHelper;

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
  // Where public-account pages live ("publicPageMatch"): an origin with an optional
  // path prefix, for example "https://pa.example.com/pages"; null or empty when none.
  virtual const char* GetPublicPageMatch() = 0;
  // The edition switch ("editionFlag": true, or a number other than 0); false when absent.
  virtual bool GetEditionFlag() = 0;
  // The statistics settings the server hands out ("statisticsSettings"): Base64 of an
  // XML document; null when absent. It comes from outside: readers check it.
  virtual const char* GetStatisticsSettings() = 0;
  // The analytics service's deployment values, with defaults in the host's embedded
  // settings. The application key ("statisticsAppKey") and the secret key
  // ("statisticsSecretKey") are secrets: never log, show or store them; they go only
  // into the service's Basic authorization header. The default upload address
  // ("statisticsDefaultUploadUrl", an https URL) is used when GetStatisticsUploadUrl
  // answers nothing. Null when absent.
  virtual const char* GetStatisticsAppKey() = 0;
  virtual const char* GetStatisticsSecretKey() = 0;
  virtual const char* GetStatisticsDefaultUploadUrl() = 0;
  // The public-account platform's base address ("platformAddress"), an HTTP server;
  // the plug-in appends its API path. The host's embedded settings give an https default.
  virtual const char* GetPlatformAddress() = 0;
  // The customer-service address ("customerServiceAddress"): the text put after an
  // account id to address its customer service, for example "@pa.ombrel.example".
  virtual const char* GetCustomerServiceAddress() = 0;
  // The host of the public-account search page ("searchHost"), an HTTP server given as
  // a bare "host[:port]" or with its scheme.
  virtual const char* GetSearchHost() = 0;
  // The platform number ("platformNumber"): the public-account number prefix that
  // account addresses carry and account ids drop.
  virtual const char* GetPlatformNumber() = 0;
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
  // Copies the client text ("clientText", a short UTF-8 name of this client's kind)
  // into `buffer` of `size` bytes: at most size - 1 bytes, cut before a character that
  // does not fit whole, then a zero. Answers whether any text was copied (false, with
  // a lone zero when size > 0, for an absent or empty text); false for a null buffer
  // or a size below 1.
  virtual bool CopyClientText(char* buffer, int size) = 0;
  // The client's version text ("clientVersion", such as "6.2.0.1"); null when absent.
  virtual const char* GetClientVersion() = 0;
  // The SIP-C domain of this client ("sipcDomain"); null when absent.
  virtual const char* GetSipcDomain() = 0;
  // The key under which IKelRuntimeInfo::LookupText keeps the offline-file certificate
  // ("offlineCertificateKey"); null when absent.
  virtual const char* GetOfflineCertificateKey() = 0;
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
  // The host's number-range test and URL opener: one instance per process, filled with
  // the number ranges of the settings before any plug-in starts and never changed
  // afterwards (plug-ins only read it and never free it). Null when the host shares
  // none. Any thread.
  virtual CBizMiscHelper* GetBizMiscHelper() = 0;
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

// A person's record: the logged-on user's own (GetOwnerInfo) or a friend's
// (GetContactById). The host owns it; the pointer stays valid while the host runs.
// Any thread.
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
  virtual const char* GetNickname() = 0;
  virtual const char* GetMemberStatus() = 0;
  virtual const char* GetMemberLevel() = 0;
  virtual const char* GetGender() = 0;
  virtual const char* GetImpresa() = 0;  // the person's signature line
  virtual const char* GetBirthDate() = 0;
  // The name the user gave the person in the phone's address book.
  virtual const char* GetLocalName() = 0;
  // The person's profile line as the host shows it beside the name.
  virtual const char* GetProfileText() = 0;
  // The person's contact URI as the contact list knows it (may differ from GetUri).
  virtual const char* GetContactUri() = 0;
  // "1" when the person is in the user's friend list; other texts or null otherwise.
  virtual const char* GetFriendFlag() = 0;
  // The person's SIP-C address.
  virtual const char* GetSipcAddress() = 0;

  // The account's kind text ("6": a subscription-type public account); "" by default.
  virtual const char* GetAccountKind();
  // The conversation's last message as the contact list shows it (UTF-8; null stores
  // nothing): its server id in decimal and its local time "YYYY-MM-DD hh:mm:ss".
  virtual void SetLastMsgId(const char* messageId);
  virtual void SetLastMsgTime(const char* time);
  // Customer-service entries (GetContactByKey with number and uid): the flag, the public
  // account the entry serves and the text shown for it. The defaults store nothing.
  virtual void SetCustomerServiceFlag(int flag);
  virtual void SetOwnerAccount(const char* accountId);
  virtual void SetDisplayText(const char* text);
};

// The organisation address book of the user's enterprise: the root node of the host's
// organisation tree (data/KelOrgTree.h), whose children are the enterprise nodes, and
// the tree's one recursive lock. Owned by the host; plug-ins never delete it.
class KEL_IFACE IKelOrgTree : public IKelTreeDataInfo {
 public:
  ~IKelOrgTree() override;
  // The lock every node operation takes; recursive. Hold it across several steps that
  // must see one state of the tree. Any thread.
  virtual void Lock() = 0;
  virtual void Unlock() = 0;
};

// Holds the organisation tree's lock for a scope; a null tree holds nothing.
class KelOrgTreeLock {
 public:
  explicit KelOrgTreeLock(IKelOrgTree* tree) : tree_(tree) {
    if (tree_)
      tree_->Lock();
  }
  ~KelOrgTreeLock() {
    if (tree_)
      tree_->Unlock();
  }
  KelOrgTreeLock(const KelOrgTreeLock&) = delete;
  KelOrgTreeLock& operator=(const KelOrgTreeLock&) = delete;

 private:
  IKelOrgTree* tree_;
};

// The host's view of the user's cloud address book. Owned by the host; valid while it
// runs. Any thread.
class KEL_IFACE IKelAddressBookInfo {
 public:
  virtual ~IKelAddressBookInfo();
  // The address-book version the host last stored (UTF-8); null when it keeps none.
  virtual const char* GetAddressBookVersion() = 0;
  // The timestamp of the public-account list the host last stored (UTF-8, as the
  // account platform sent it); null when it keeps none. The pointer stays valid until
  // the value changes.
  virtual const char* GetPublicListTimestamp() = 0;
  // Stores a copy of the text (UTF-8); a null text stores nothing.
  virtual void SetPublicListTimestamp(const char* timestamp) = 0;
};

// An entry of the host's public-account list (data 102, GetPublicAccountList), made
// by IKelOwnerInfoFriendListData::CreateItem(1). The getters of IKelContactInfo read
// what the setters stored: the account id is the user id, the name is both nickname
// and display name, the introduction is the signature line (GetImpresa).
//
// Ownership: the host keeps every entry it makes alive, unchanged once added, until it
// stops; callers never delete one, and a pointer answered once stays valid while the
// host runs. Setters copy their text (UTF-8; null stores nothing). Any thread; fill an
// entry on one thread before adding it.
class KEL_IFACE IKelFriendInfo : public IKelContactInfo {
 public:
  // The account's kind text; "6" marks a subscription-type account.
  virtual const char* GetAccountKind() = 0;
  virtual const char* GetGroupId() = 0;
  virtual const char* GetTypeName() = 0;
  // The entry's two fixed properties: the list group ("9999980" for public accounts)
  // and the list type ("FriendList").
  virtual void SetGroupId(const char* groupId) = 0;
  virtual void SetTypeName(const char* typeName) = 0;
  virtual void SetName(const char* name) = 0;
  virtual void SetUserId(const char* userId) = 0;
  virtual void SetIntroduction(const char* introduction) = 0;
  virtual void SetAccountKind(const char* kind) = 0;
};

// The host's public-account list. Owned by the host; valid while it runs. Any thread.
class KEL_IFACE IKelPublicAccountList {
 public:
  virtual ~IKelPublicAccountList();
  // Adds an entry made by CreateItem; an entry with the same user id is replaced in
  // its place (the replaced one stays alive). False for a null entry or one the host
  // did not make.
  virtual bool AddItem(IKelFriendInfo* item) = 0;
  virtual int GetCount() = 0;
  // The entry at `index` (0-based, in the order added); null out of range.
  virtual IKelFriendInfo* GetItem(int index) = 0;
};

// Data object 102: the logged-on user's record and friend list. Any thread.
class KEL_IFACE IKelOwnerInfoFriendListData : public IKelData {
 public:
  virtual IKelContactInfo* GetOwnerInfo() = 0;
  // The friend whose mobile number is `number` (decimal UTF-8 text); null for a null
  // text or a number that is no friend's. Valid while the host runs.
  virtual IKelContactInfo* GetContactById(const char* number) = 0;
  // Non-zero when the contact picker knows the person with this mobile number (a
  // friend or a member of the organisation address book); 0 otherwise.
  virtual int GetContactForPicker(const char* number) = 0;
  // The organisation address book; null when the user has none. Valid while the host
  // runs.
  virtual IKelOrgTree* GetOrgTree() = 0;
  // The host's address-book record; null when it keeps none.
  virtual IKelAddressBookInfo* GetAddressBookInfo() = 0;
  // Any person of the contact list by user id (UTF-8), friend or not; null for a null
  // text or an id the host does not know. Valid while the host runs.
  virtual IKelContactInfo* FindContactA(const char* userId) = 0;
  // The friend (friend flag "1") with this user id; null otherwise.
  virtual IKelContactInfo* FindContactB(const char* userId) = 0;
  // The public-account list; null when the host keeps none.
  virtual IKelPublicAccountList* GetPublicAccountList() = 0;
  // A new, empty list entry of `kind` (1: a public account); null for any other kind.
  // The host keeps it (see IKelFriendInfo); it joins a list only through AddItem.
  virtual IKelFriendInfo* CreateItem(int kind) = 0;

  // The organisation tree (data/KelOrgTree.h). Each answers false or null while the user
  // has no organisation address book (GetOrgTree null).
  //
  // A new detached node of kind 5 (enterprise), 6 (department) or 7 (member) into *out,
  // the caller's to add or delete; false (*out null) for another kind or a null out.
  virtual bool CreateItem(int kind, IKelTreeDataInfo** out) = 0;
  // The tree's change notifier. Owned by the host.
  virtual IKelOrgChangeNotifier* GetOrgRoot() = 0;
  // Nodes of the tree by id (enterprise, department) or by key (member: its address or
  // contact id); the first in tree order; null for a null or empty text or none.
  // Borrowed: valid until the node is removed (hold the tree's lock while using it).
  virtual IKelTreeDataInfo* FindEnterprise(const char* id) = 0;
  virtual IKelTreeDataInfo* FindDepartment(const char* id) = 0;
  virtual IKelTreeDataInfo* FindMember(const char* key) = 0;
  // Any person of the contact list by contact key (UTF-8, the person's "uri"); null for a
  // null text or a key the host does not know. Valid while the host runs.
  virtual IKelContactInfo* GetContactByKey(const char* key) = 0;
  // The person or public account whose uri or user id is `uri` (UTF-8; a public account
  // by its id); null for a null text or none. Valid while the host runs. Null by default.
  virtual IKelContactInfo* GetContactByUri(const char* uri);
  // The customer-service entry of a customer's number and uid text ("uid:" + number),
  // made on first use and kept apart from the contact list (its setters never change an
  // ordinary contact); null for a null or empty text. Valid while the host runs. Null by
  // default.
  virtual IKelContactInfo* GetContactByKey(const char* number, const char* uid);
};

// A member of a group. Owned by its group; valid while the host runs. Any thread.
class KEL_IFACE IKelGroupMemberInfo {
 public:
  virtual ~IKelGroupMemberInfo();
  virtual const char* GetMobile() = 0;
  virtual const char* GetDisplayName() = 0;
  virtual const char* GetUserId() = 0;
  // The name the member uses in this group.
  virtual const char* GetGroupNickname() = 0;
};

// A group the user belongs to. Owned by the host; valid while the host runs. Texts
// are UTF-8 and never change for one record (the host makes a new record when a
// group changes). Any thread.
class KEL_IFACE IKelGroupInfo {
 public:
  virtual ~IKelGroupInfo();
  virtual const char* GetGroupId() = 0;
  virtual const char* GetGroupName() = 0;
  // "OrgGroup" for a group of the user's organisation; other kinds have other texts.
  virtual const char* GetGroupType() = 0;
  // "true" when the user owns the group, else "false".
  virtual const char* GetOwnerFlag() = 0;
  virtual int GetMemberCount() = 0;
  // The member with this mobile number (UTF-8); null for a null text or none.
  virtual IKelGroupMemberInfo* FindMember(const char* mobile) = 0;
  // The group's SIP-C address ("uri") and the owner text the cloud-file servers know
  // the group by ("ownerText").
  virtual const char* GetGroupUri() = 0;
  virtual const char* GetOwnerText() = 0;
};

// Data object 103: the user's groups. Any thread; each call answers the groups as
// they are at that moment.
class KEL_IFACE IKelGroupData : public IKelData {
 public:
  // Replaces the vector's content with the groups, in ascending id order. A null
  // vector: nothing.
  virtual void GetGroupList(std::vector<IKelGroupInfo*>* groups) = 0;
  // A copy of the groups by id (the records are the host's).
  virtual std::map<std::string, IKelGroupInfo*> GetGroupMap() = 0;
  // The group with this id (UTF-8); null for a null text or none.
  virtual IKelGroupInfo* FindGroup(const char* id) = 0;
  // The group with this SIP-C address (UTF-8, the group's "uri"); null for a null text
  // or none.
  virtual IKelGroupInfo* GetGroup(const char* uri) = 0;
};

class KEL_IFACE IKelRuntimeInfo {
 public:
  virtual ~IKelRuntimeInfo();
  virtual int GetLogonState() = 0;              // 4 = logged on
  virtual const char* GetConnectionType() = 0;  // "0", "1" or "2"
  virtual void SetSessionId(const char* sessionId) = 0;
  // The handle of the SIP-C connection for IKelSipcClient (0: no connection).
  virtual int GetSipcHandle() = 0;
  // A runtime text by key (UTF-8, borrowed until it changes); null when absent. The
  // texts may be secrets (a certificate): never log them.
  virtual const char* LookupText(const char* key) = 0;
};

// Data object 105.
class KEL_IFACE IKelRuntmData : public IKelData {
 public:
  virtual IKelRuntimeInfo* GetRuntimeInfo() = 0;
};
