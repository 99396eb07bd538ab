// CNimbracardsBiz: the cloud address book's biz publisher ("Nimbracards"): the contact
// map and its lock, the start-up rule, lookups and search, the change notices to the
// host, the server requests and their answers, and the cache file.
//
// Ownership: a process singleton (Instance(), a function-local static) living until the
// library unloads. It owns the contact map and its caches; contacts leave it only as
// copies. Edit arguments and list-count contexts handed to requests are heap copies
// the answer handler frees on the final call.
// Where the members are defined: NimbracardsBiz.cpp (construction, the command sink,
// the start rule, the map, lookups, search, notices, sign-out), NimbraRequests.cpp (the
// requests, their bodies, the XML readers and the answer handlers), NimbraCache.cpp (the
// cache file).
//
// Threads: the lookups, SearchContacts and AddContact run on the caller's thread;
// InitAddrbookData and the requests on the worker (queue 2); answers on the HTTP
// service's thread; the command sink on the thread the host calls it. The one
// recursive lock (Lock()) guards the contact map, the stored version, the cached base
// address and user id, the prompt flag and the pinyin keys; it is never held across a
// server request or a call into the host's HTTP service. Effects on the UI are posted
// to queue 1 (CNimbracardsUI) with copies of what they carry.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "cloudbook/NimbraPinyin.h"
#include "cloudbook/public/INimbracardsBiz.h"
#include "win32/AtlStr.h"

namespace kel {
class KelRunnable;
}
class IKelFramework;
class IKelConfigData;
class IKelOwnerInfoFriendListData;
class IKelHttpResponse;
struct KelHttpResult;
struct JabberXmlNode;

// The log tag of the module's lines.
extern const wchar_t kNimbraLogTag[];
// The cache file's name in the account data folder.
extern const wchar_t kNimbraCacheFileName[];

// Host messages the address book sends.
constexpr int kNimbraHostModule = 106;
constexpr int kNimbraMsgListLoaded = 401;
constexpr int kNimbraMsgContactChanged = 402;

// The payload of host message (106, 402): one changed contact.
struct NimbraChangeNotice {
  int32_t kind;       // 2 added, 3 changed, 4 removed (little-endian)
  char mobile[16];    // NUL-terminated, cut to 15 characters
  char name[256];     // NUL-terminated, cut to 255 characters; empty for kind 4
  char reserved[64];  // zero
};
static_assert(sizeof(NimbraChangeNotice) == 340, "the host reads a 340-byte record");
static_assert(offsetof(NimbraChangeNotice, mobile) == 4, "mobile at offset 4");
static_assert(offsetof(NimbraChangeNotice, name) == 20, "name at offset 20");
static_assert(offsetof(NimbraChangeNotice, reserved) == 276, "zero block at offset 276");

// The counts a finish notice hands to the list request that follows it (added,
// merged, downloaded), as decimal texts.
struct NimbraListCountContext {
  kel::KelString addedCount;
  kel::KelString mergedCount;
  kel::KelString downloadCount;
};

// Request operation numbers of BuildRequestUrl.
enum NimbraRequestOp {
  kNimbraOpList = 1,
  kNimbraOpDownload = 2,
  kNimbraOpAdd = 3,
  kNimbraOpUpdate = 4,
  kNimbraOpDelete = 5,
  kNimbraOpOverride = 6,
  kNimbraOpMerge = 7,
};

class CNimbracardsBiz : public INimbracardsBiz {
 public:
  static CNimbracardsBiz* Instance();
  ~CNimbracardsBiz() override;
  CNimbracardsBiz(const CNimbracardsBiz&) = delete;
  CNimbracardsBiz& operator=(const CNimbracardsBiz&) = delete;

  // The host's first-generation events ("__CompatibleEvent_2_BIZV2", number 1).
  bool OnCommandObjExecute(kel::KelCommandObjectV2* command) override;
  bool OnSubscriptionObjEmit(kel::KelCommandObjectV2* event) override { return false; }

  // ---- INimbracardsBiz ----
  void RequetDownloadFromCloud() override;
  void RequestGetCloudAddrbookList() override;
  void RequestOverride() override;
  void RequestMerge() override;
  void DoToCloudFinishNotify(rcs::msg::IRcsToCloudFinishNotifyData* notice) override;
  void DoOverrideFinishedNotify(rcs::msg::IRcsToCloudFinishNotifyData* notice) override;
  void DoMergeFinishedNotify(rcs::msg::IRcsToCloudFinishNotifyData* notice) override;
  bool HasContact(std::string key) override;
  bool GetContact(NimbraAddrbookInfo* out, std::string key) override;
  bool GetRangeContacts(std::map<std::string, NimbraAddrbookInfo>* out) override;
  bool SearchContacts(CStringW text, std::vector<NimbraMatchInfo>* out) override;
  void AddContact(std::string name, std::string mobile) override;

  // ---- The model (NimbracardsBiz.cpp) ----
  // The host's first-generation framework, taken at construction and again whenever the
  // host's framework changed; null when the host has none.
  static IKelFramework* Framework();
  // The lock of the map and of the cached texts (recursive).
  std::recursive_mutex& Lock() { return lock_; }

  // The start rule (the worker).
  void InitAddrbookData();
  // Empties the map and tells the panel.
  void ClearAddrbookList();
  // Reads a list answer (UTF-8 XML) into the map; false when nothing was loaded.
  bool LoadAddrbookListFromServer(const char* text);
  // Applies an edit to the map (kinds 2, 3, 4; others nothing). Answers 0.
  int UpdateContacts(const KelUpdateAddrbookInfoArgs& change);
  // Copies the contact stored under the id; false when there is none.
  bool FindContactById(std::string contactId, NimbraAddrbookInfo* out);
  // Heap copies of the contacts for the UI thread (the receiver deletes them); null for
  // none.
  static std::vector<NimbraAddrbookInfo>* ToContactVector(
      const std::vector<NimbraAddrbookInfo>& contacts);
  std::string GetAddrbookVersion();
  void SetAddrbookVersion(std::string version);
  // The prompt flag of the list answers (see the start rule).
  bool PromptOnRefresh();
  void SetPromptOnRefresh(bool prompt);
  // Tells the host of a change: kind 5 (a list was loaded) as (106, 401), kinds 2, 3
  // and 4 as (106, 402) with one NimbraChangeNotice; kind 1 nothing (false).
  bool NotifyHostOfChange(int kind,
                          const std::vector<NimbraAddrbookInfo>& contacts,
                          const std::vector<std::string>& ids);
  // Posts a host message to queue 2 with copies of the payload and extra bytes; false
  // when the message center or the layer registry is missing.
  bool PostHostMessage(int module,
                       int message,
                       const void* payload,
                       int size,
                       const void* extra,
                       int extraSize);
  // Configuration data 101 and owner data 102 of the framework, looked up at each call
  // (a host that restarts in one process hands out new objects); null when missing.
  static IKelConfigData* GetConfigData(IKelFramework* framework);
  static IKelOwnerInfoFriendListData* GetOwnerData(IKelFramework* framework);
  // The account signed out: forgets the map, the user id, the cached server base, the version ("0")
  // and the prompt flag (set again), and tells the panel.
  void ClearAccountState();
  // Number of contacts in the map.
  size_t ContactCount();

  // ---- Queue-2 entries of the panel (the worker) ----
  // Posts copies of every contact to the panel (kind 1); nothing for an empty map.
  void PublishAddrbookList();
  // Sends the edit: kind 2 add, 3 update, 4 delete; other kinds nothing.
  void SubmitContactEdit(KelUpdateAddrbookInfoArgs args);
  // Posts the form fields of the contact with this id to the panel; nothing when the
  // id is not in the map.
  void ShowContactById(int64_t id);
  // The contacts an update sends: for each edited contact whose id is in the map, a
  // copy of the stored contact with the form's fields put in: the name, and the values
  // of the entries the form showed (the first three numbers tagged "mobile", "homeTel"
  // or "otherTel", the first company, job title and note, the first address when tagged
  // "address"), each kept at its place with its tag; values typed into fields that
  // showed no entry are added when not empty, and every other entry stays. The others
  // are dropped. Takes the lock.
  std::vector<NimbraAddrbookInfo> CollectContactsForUpdate(
      const std::vector<NimbraAddrbookInfo>& edited);

  // ---- The edits' answers (NimbraPanelBiz.cpp; the HTTP service's thread) ----
  // Applies an accepted edit by its kind: 2 the add answer's body, 3 the updated
  // contacts, 4 the removed ids. Answers 1 when there was nothing to apply (kind 1, no
  // contacts, ids or body, an add answer without its version), else 0.
  int ApplyEditResult(KelUpdateAddrbookInfoArgs& args, const std::string& body);
  // Stores the contacts that are still in the map and announces them (kind 3).
  void ApplyUpdatedContacts(const std::vector<NimbraAddrbookInfo>& contacts);
  // Announces the removal (kind 4), then erases the ids from the map.
  void ApplyDeletedContacts(const std::vector<std::string>& ids);
  // Tells the panel (queue 1, copies) and the host of a change: kind 4 the removed
  // ids, kinds 2 and 3 the added or changed contacts; nothing without them or for
  // other kinds.
  void NotifyContactsChanged(const std::vector<NimbraAddrbookInfo>& contacts,
                             const std::vector<std::string>& ids,
                             int kind);

  // ---- Requests (NimbraRequests.cpp) ----
  // The edit requests answer false when a request was sent, true when nothing was.
  bool RequestAddAddrbook(KelUpdateAddrbookInfoArgs args);
  bool RequestUpdateAddrbook(KelUpdateAddrbookInfoArgs args);
  bool RequestDeleteAddrbook(KelUpdateAddrbookInfoArgs args);
  // The list request that follows a finish notice; takes the counts over.
  void RequestCloudAddrbookList(NimbraListCountContext counts);
  // Base, "/addressbook/v6/", the user id and the operation's path; empty for an
  // unknown operation.
  std::string BuildRequestUrl(int operation);
  std::string GetAddressBookBase();
  std::string GetUserId();
  // The request bodies (UTF-8, written by NimbraXmlWriter); empty when nothing is to be
  // sent.
  std::string BuildAddBody(const KelUpdateAddrbookInfoArgs& args);
  std::string BuildUpdateBody(const KelUpdateAddrbookInfoArgs& args);
  std::string BuildDeleteBody(const KelUpdateAddrbookInfoArgs& args);
  // The XML readers.
  bool ReadContactElement(JabberXmlNode* element, NimbraAddrbookInfo& out);
  void ReadTagValueList(JabberXmlNode* element, NimbraTagValueList& list, bool isPhoneList);
  // Applies an add answer to the contacts of the edit; 0 applied, 1 not.
  int ApplyAddAnswer(const char* text, KelUpdateAddrbookInfoArgs& args);
  static std::string ExtractResponseHeader(IKelHttpResponse* response, const char* name);
  static std::string NormalizePhoneNumber(const char* text);
  // The first telephone number inside the number ranges; empty when none is.
  static std::string PickMobile(const NimbraTagValueList& tels);
  // Answer handlers (the HTTP service's thread; called for every state, they act and
  // free their context only on the final call).
  void OnGetCloudAddrbookListResponse(KelHttpResult* result);
  void OnGetCloudAddrbookResponse(KelHttpResult* result);
  void OnDownloadFromCloudResponse(KelHttpResult* result);
  void OnAddAddrbookResponse(KelHttpResult* result);
  void OnUpdateAddrbookResponse(KelHttpResult* result);
  void OnDeleteAddrbookResponse(KelHttpResult* result);
  void OnOverRideResponse(KelHttpResult* result);
  void OnMergeResponse(KelHttpResult* result);

  // ---- Synchronisation (NimbraSync.cpp) ----
  // The three synchronisations. A kind waits from its request until its first answer
  // fails, its finish notice is taken or its wait limit passes; only a waiting kind
  // takes a notice.
  enum SyncKind { kSyncDownload = 0, kSyncMerge = 1, kSyncOverride = 2, kSyncKindCount = 3 };
  bool IsSyncWaiting(SyncKind kind) const;
  // Marks a synchronisation as started (its request goes out next) and sets its wait
  // limit: a timer of the worker (the host's message center, on the host clock) that
  // ends the synchronisation with the failure label when no ending came first. Without
  // a message center the wait has no limit.
  void BeginSyncWait(SyncKind kind);
  // Ends a started synchronisation that could not go on: the label shows the failure
  // text and the sync button is enabled.
  void EndSyncWithFailure(SyncKind kind);
  // Ends the kind's wait and stops its limit; answers whether it waited. Any thread.
  bool TakeSyncWait(SyncKind kind);
  // The wait limit: the client setting "addressBookSyncWaitSeconds" (whole seconds,
  // 1 to 4 294 967), else five minutes.
  static constexpr unsigned kDefaultSyncWaitSeconds = 300;
  static unsigned SyncWaitLimitMs();
  // The finish notices (any thread); 0 handled, 1 not (null record or text, or no
  // synchronisation of the kind waits). The record is borrowed for the call.
  int HandleToCloudFinish(rcs::msg::IRcsToCloudFinishNotifyData* notice);
  int HandleMergeFinished(rcs::msg::IRcsToCloudFinishNotifyData* notice);
  int HandleOverrideFinished(rcs::msg::IRcsToCloudFinishNotifyData* notice);
  // The prompt lines appended to the success text (wide, UTF-16 on every platform
  // the host runs on as wchar_t).
  static std::wstring ListCountLine(const NimbraListCountContext& counts);
  static std::wstring OverrideCountLine(const std::string& failCount,
                                        const std::string& successCount);
  // Answers 0 once a response object was there, 1 before.
  int HandleSyncAnswer(SyncKind kind, KelHttpResult* result);
  // The list answers: counts null for the plain refresh.
  int HandleListAnswer(KelHttpResult* result, const NimbraListCountContext* counts);

  // ---- The cache file (NimbraCache.cpp) ----
  // Writes the file from the map, or removes it when the map is empty.
  void SaveAddressBookToLocal();
  // Reads the file into the map (emptied first) and the stored version.
  bool LoadAddrbookListFromLocal();
  // The decoded XML text of the file, or empty.
  CStringW LoadLocalList();
  // The account data folder, or the file's path; empty without a user id.
  CStringW GetCacheFilePath(bool folderOnly);
  // The cache document of the map (UTF-8, no declaration); the caller holds Lock().
  std::string BuildCacheDocument();

 private:
  CNimbracardsBiz();

  // Cached base address of the address-book server (empty until first asked).
  std::string serverBase_;
  // Cached user id of the logged-in account (empty until first asked).
  std::string userId_;
  // The version of the last list answer or cache load; "0" at construction.
  std::string version_ = "0";
  // Set at construction; cleared by each start until the next list answer.
  bool promptOnRefresh_ = true;
  // Guards everything below and the texts above.
  std::recursive_mutex lock_;
  // The address book, keyed by contactId (ascending byte order).
  std::map<std::string, NimbraAddrbookInfo> contacts_;
  // Which synchronisations wait for their finish notice (SyncKind order).
  std::atomic<bool> syncWaiting_[kSyncKindCount] = {};
  // The wait limits' timers (SyncKind order; null when none runs), owned by the host's
  // worker loop from SetTimer on. A timer is killed or runs its ending only by whoever
  // takes it out of its slot under waitLock_, and it empties its slot when the loop
  // deletes it; so a pointer kept here always is a live timer. Recursive: a refused
  // SetTimer deletes the timer while the lock is held.
  class SyncWaitTimer;
  std::recursive_mutex waitLock_;
  kel::KelRunnable* waitTimers_[kSyncKindCount] = {};
  // Takes the kind's timer out of its slot and kills it (never under waitLock_: a
  // kill waits for a run in progress, which takes the lock).
  void StopSyncWaitTimer(SyncKind kind);
  // The timer's run (the worker): ends the wait when it still takes its slot.
  void OnSyncWaitLimit(SyncKind kind, kel::KelRunnable* timer);
  // The pinyin keys of the names, for the search.
  NimbraPinyinConverter pinyin_;
};
