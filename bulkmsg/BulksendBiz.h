// CBulksendBiz: the mass-message plug-in's biz publisher ("Bulksend"): the model (the
// list store, the list-operation state, the version of the user's mass lists), the
// server traffic of the lists, and the receive handling of mass-conversation messages.
//
// Ownership: a process singleton (Instance(), a function-local static) living until the
// library unloads; it owns the list store and the Strbank handle (never freed). Send
// jobs in the job map and the members map of an add are the view's (borrowed).
// Where the members are defined: BulksendBiz.cpp (construction, the command sink, the
// receive handling, the view's history loads); the list sources (the lists on the
// configuration server, the version, the store and the list view: LoadListsFromServer
// to OnDeleteListsResponse, CheckListVersion, OnMassListsLoaded to GetLocalizedString).
//
// Threads: requests run on the worker (queue 2); HTTP answers arrive on the HTTP
// service's thread; received messages on the messaging client's dispatch thread
// (queue 2). The list store and the list-operation fields below share the store's one
// recursive mutex (Mutex()), held only while they are read or changed, never across a
// request or a host call. The job map is used on the worker only. Results for the view
// are posted to queue 1 (CBulksendUI).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "basekit/KelString.h"
#include "bulkmsg/MassListStore.h"
#include "bulkmsg/ScheduleMsgData.h"
#include "bulkmsg/public/IBulksendBiz.h"
#include "hostlibs/Strbank.h"
#include "views/BulksendView.h"

class IKelFramework;
class IKelHttpResponse;
struct KelHttpResult;
struct KelMassHistoryEntry;
struct BulksendAttachment;
class IKelMsgBody;
namespace rcs::msg {
struct RecvMessageInfo;
struct SendMessageAck;
class IChatMsgContentData;
}  // namespace rcs::msg

class CBulksendBiz : public IBulksendBiz {
 public:
  static CBulksendBiz* Instance();
  ~CBulksendBiz() override;
  CBulksendBiz(const CBulksendBiz&) = delete;
  CBulksendBiz& operator=(const CBulksendBiz&) = delete;

  // The host's first-generation events ("__CompatibleEvent_2_BIZV2", number 1).
  bool OnCommandObjExecute(kel::KelCommandObjectV2* command) override;
  bool OnSubscriptionObjEmit(kel::KelCommandObjectV2* event) override { return false; }

  // IBulksendBiz.
  MassListStore* GetListStore() override { return &store_; }
  void OnAttachmentUploaded(KelAttachmentUploadResult** result) override;
  void OnListVersion(const int64_t* version) override;
  void UpdateObjStatus(const KelUpdateObjStatusInfo* info) override;
  bool FindScheduleMsg(const std::string& uuid, ScheduleMsgInfo& out) override;

  // The framework, taken anew from the host when it changed or was missing; null when
  // the host has none.
  IKelFramework* Framework();
  // The lock of the store and of the list-operation fields.
  std::recursive_mutex& Mutex() { return store_.Mutex(); }

  // ---- Receive handling (the dispatch thread) ----
  // A message of a registered type or content type.
  void OnRecvMessage(rcs::msg::RecvMessageInfo* message);
  // The info's display text from the raw content; 0 when set, 1 when there is nothing
  // to show (no raw content, no parsed content, an empty display body).
  int ConvertReceivedText(const char* raw,
                          int rawLength,
                          KelBulksendInfo* info,
                          rcs::msg::IChatMsgContentData* parsed);
  // The host's emoticon replacement of a display text (unchanged without the host's
  // emoticon manager).
  void ReplaceEmoticonText(kel::KelString& text);
  // Writes a received message into the history of its mass conversation.
  void SaveReceivedToHistory(rcs::msg::RecvMessageInfo* message, const kel::KelString& text);
  // Hands received media to the host's command service (command 11).
  void ForwardMediaToService(const kel::KelString& text, int kind, const kel::KelString& peer);
  // An SMS delivery report, and a notification about a scheduled message.
  void OnSmsDeliveryReport(rcs::msg::RecvMessageInfo* message);
  void OnScheduleNotify(rcs::msg::RecvMessageInfo* message);

  // ---- Requests of the view (the worker) ----
  void LoadMassLists(UPDATE_MASS_LIST_ST* request);
  void LoadMassMessages(UPDATE_BULKSEND_ST* request);
  void QueueSendJob(KelSendChatMessageArgs args);
  void AddMembers(SYNC_ADD_BULKSEND_MEMBER args);
  void SearchReceivers(SEARCH_INFO args);
  void QuerySmsDetails(std::wstring messageUuid);
  // Attachment upload ended (the worker).
  void UploadMsgAttachmentsResult(const kel::KelString& key,
                                  int status,
                                  const kel::KelString& address);

  // ---- Lists on the configuration server ----
  void LoadListsFromServer();
  // The server announced a version of the lists (IBulksendBiz::OnListVersion).
  void CheckListVersion(int64_t version);
  void SaveMassList(SYNC_BULKSEND_LIST args);
  void RequestAddMembers(SYNC_ADD_BULKSEND_MEMBER args);
  void RemoveMembers(SYNC_DELETE_BULKSEND_MEMBER args);
  void RequestRemoveMembers(SYNC_DELETE_BULKSEND_MEMBER args);
  void DeleteMassList(KelDeleteMsgArgs args);
  void RequestDeleteList(const std::string& massId);
  void DeleteMassLists(SYNC_DEL_BULKSEND_LIST args);
  void DeleteMessage(KelDeleteMsgArgs args);
  void DeleteHistoryMessage(const std::string& messageId);
  void DeleteHistoryConversation();
  void FetchLists(const std::wstring& version);
  void ReadVersionFromLocal(std::wstring& out);
  void SaveVersionToLocal(const std::string& version);
  std::string GetResponseHeader(IKelHttpResponse* response, const char* name);
  void ApplyListsToHistory(const std::string& document);
  void ApplyListsToStore(const std::string& document);
  void MergeAddedMembers();
  void TakeOutPendingMembers(MassInfo& entry, std::vector<std::string>* removedNames);
  // HTTP answers (the HTTP service's thread).
  void OnFetchListsResponse(KelHttpResult* result);
  void OnSaveListResponse(KelHttpResult* result);
  void OnAddMembersResponse(KelHttpResult* result);
  void OnRemoveMembersResponse(KelHttpResult* result);
  void OnDeleteListResponse(KelHttpResult* result);
  void OnDeleteListsResponse(KelHttpResult* result);

  // ---- The list store and the list view ----
  // The history's answer to LoadMassLists; takes the request over (deletes it in every
  // case).
  void OnMassListsLoaded(const std::vector<KelMassHistoryEntry>* lists,
                         UPDATE_MASS_LIST_ST* request);
  void FillStoreFromHistory(const std::vector<KelMassHistoryEntry>* lists);
  // A received message of list `listId` at `time` (100 ns units since 1970): the list's
  // last time (milliseconds) and, for "text/plain", its last text.
  void UpdateLastMessage(const kel::KelString& contentType,
                         const kel::KelString& text,
                         const kel::KelString& listId,
                         int64_t time);
  kel::KelString FormatListTime(int64_t seconds);
  kel::KelString GetLocalizedString(const std::string& key);

  // The account signed out: forgets the lists, the stored version and the current
  // operation.
  void ClearAccountState();

  // Readers of the list-operation state (under the lock).
  std::string StoredVersion();
  bool RefreshPending();
  std::string CurrentListId();

  // ---- Sending: jobs, uploads, batches, results, history, SMS reports ----
  // (defined in BulksendSend.cpp)
  //
  // Threads: everything here runs on the worker (queue 2): the view's requests, the
  // upload results, the send answers (the messaging client answers on queue 2) and the
  // SMS reports (the client's dispatch), so the job map needs no lock. Jobs are the
  // view's (borrowed; never freed here): a job waits in the map from its queueing until
  // a batch of it is answered 200; one whose upload failed stays there. Results go to
  // the view as copies posted to queue 1; the history's answer to a details query
  // (QuerySmsDetails) may come on the history's thread and only posts its copy.
  // GetPlainText and MakeFontTemplate keep no state and may run on any thread.

  // Asks the host's command service (command 8) to upload each attachment of the list
  // for the conversation peer (UTF-8); false when the service registry or the command
  // service is missing. Each request is made for its call and freed after it.
  bool UploadMsgAttachments(const std::list<BulksendAttachment>& attachments,
                            const std::string& peer);
  // Sets the uploaded address of the body parts that carry the key (and makes the
  // thumbnail of a picture part).
  void ApplyUploadedAddress(BulksendSendJob* job,
                            const kel::KelString& key,
                            const kel::KelString& address);
  // The body text of a body object: the texts of its parts put into its format.
  kel::KelString RebuildBodyText(IKelMsgBody* body);
  // Sends the job to its receivers through the messaging client, in batches of at most
  // kMaxSendBatch receivers; a job with a send time goes to the schedule server instead.
  void SendMassMessage(BulksendSendJob* job);
  // The answer of one batch (queue 2); 1 for a null answer, else 0. The answer is
  // borrowed for the call.
  int OnSendResult(rcs::msg::SendMessageAck* ack);
  // Tells the view that an upload of the job failed (499).
  void ReportUploadFailure(BulksendSendJob* job);
  // One statistics event of a send: its status and the number of members of the list.
  void RecordSendStatistics(int status, const std::string& massId);
  // Writes a sent message into the history of its mass conversation: 0 stored, 2
  // refused by the history, 1 without the history data. The answer is borrowed.
  int SaveSentToHistory(const rcs::msg::SendMessageAck* ack, int value, bool scheduled);
  // The body with the plain text inside its top-level Font element replaced by "%s";
  // empty when the body has no such element or the text is not found there.
  kel::KelString MakeFontTemplate(const kel::KelString& body);
  // The plain text of a display body (the texts of its top-level nodes).
  kel::KelString GetPlainText(const kel::KelString& body);

  static constexpr size_t kMaxSendBatch = 200;

  // (end of sending)

  // ---- Scheduled messages ----
  // (defined in BulksendSchedule.cpp)
  // The list of scheduled messages (locks itself; any thread).
  ScheduleMsgData& ScheduleData() { return scheduleData_; }
  // The schedule server's base address: the server configuration's "scheduleServer",
  // else the built-in default.
  std::string GetScheduleServer();
  // Requests (the caller's thread; the answers run on the HTTP service's thread).
  // Registers a job with a send time on the schedule server; the job is borrowed for
  // the call (everything the answer needs is copied into its context).
  void RequestAddSchedule(BulksendSendJob* job);
  // Deletes the scheduled messages of the map (schedule id -> uuid; copied).
  void RequestDeleteSchedules(const std::map<std::string, std::string>& idsToUuids);
  // Asks the server how the messages of the map (schedule id -> uuid; copied) went.
  void RequestScheduleInfo(const std::map<std::string, std::string>& idsToUuids);
  // Rebuilds the list from the account's file and queries its pending entries once.
  void ReloadSchedules();
  // The answers: 0 when a success was handled, 1 otherwise.
  int OnAddScheduleResponse(KelHttpResult* result);
  int OnDeleteSchedulesResponse(KelHttpResult* result);
  int OnScheduleInfoResponse(KelHttpResult* result);
  // The server's notification that a scheduled message was sent (the dispatch thread);
  // -1 when the message, its content or its parsed record is missing, else 0.
  int OnScheduleMsgNotify(rcs::msg::RecvMessageInfo* message);
  // The state and the time (100 ns since 1970) of a message in the host's history;
  // false without a uuid or without the history.
  bool SetHistoryState(const char* uuid, int state);
  bool SetHistoryTime(const char* uuid, int64_t time);
  // Takes an accepted job out of the job map (the worker).
  void RemoveScheduledJob(const kel::KelString& uuid);

  // (end of scheduled messages)

  // ---- Receiver search ----
  // (defined in BulksendSearch.cpp)
  // Whether the member matches what the user typed (UTF-16): the name as typed, its full
  // pinyin, its initials, a piece of the name or of any of its pinyin readings
  // (polyphones included), or, for a keyword of more than two characters, a piece of the
  // number. Full-width forms and case do not matter; a keyword of white space only
  // matches nobody; a keyword with "候" also tries "侯". Reads only its arguments: safe
  // from any thread.
  static bool MatchReceiver(const MassMember& member, const std::wstring& keyword);
  // The 556 block for the members of list massId that match keyword (UTF-8), in member
  // order; count 0 when the list is unknown. Made with new char[]; the caller owns it and
  // frees it with DeleteViewPayload. Takes the store's lock only to copy the members.
  // Any thread.
  RCSMassReceiversSearchRstArgs* FindReceivers(const std::string& massId,
                                               const std::string& keyword);

  // Drops the search keys kept from the last search (the account signed out).
  void ForgetReceiverKeys();
  // (end of receiver search)

 private:
  CBulksendBiz();
  void RegisterModuleName();
  void LoadStrbank();

  // Written by whichever thread asked last (queue 1, queue 2, the HTTP thread).
  std::atomic<IKelFramework*> framework_{nullptr};
  // Send jobs waiting for their uploads, by message uuid (the worker only).
  std::map<kel::KelString, BulksendSendJob*> jobs_;
  MassListStore store_;
  // The string library and its export; null when missing.
  void* strbank_ = nullptr;
  PFN_GetStringByKey getStringByKey_ = nullptr;
  // The list-operation state (under Mutex()).
  std::string currentListId_;
  // The members being added (the view's map), and the context word of a list save;
  // each operation overwrites its own.
  std::map<std::string, std::string>* pendingMembers_ = nullptr;
  intptr_t pendingContext_ = 0;
  std::string storedVersion_;
  bool refreshPending_ = false;
  std::vector<std::string> pendingRemovals_;

  // ---- Sending state ----

  // (end of sending state)

  // ---- Scheduled-message state ----
  ScheduleMsgData scheduleData_;

  // (end of scheduled-message state)

  // ---- Receiver search state ----
  // The search keys of the names of the list searched last (BulksendSearch.cpp); owned
  // here, guarded by its own lock.
  struct ReceiverKeyCache;
  static std::shared_ptr<ReceiverKeyCache> MakeReceiverKeyCache();
  std::shared_ptr<ReceiverKeyCache> receiverKeys_ = MakeReceiverKeyCache();
  // (end of receiver search state)
};

// Counts one use of a named feature (the host's usage counter, module 149, message 101).
void SendUsageEvent(const char* name);
