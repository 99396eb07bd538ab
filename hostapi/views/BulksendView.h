// The host's mass-message view: a view component of type kBulksendViewType under the
// key named kBulksendViewKey, seen as an IBizUiRouter (framework/IKelUIComponentManager.h).
// A plug-in panel gets the view object with kBulksendGetView, places the view's window in
// its own layout, and hands the view its results as the numbered commands below,
// {command; payload pointer in args[0]; 0; 0; 0}.
//
// Threads: UI thread (queue 1) only.
// Ownership of the payloads, by command:
//  - made with new by the sender and taken over by the view, which deletes them (with
//    what they point to, where said): 551, 553, 554, 556 (array form, see below), 561,
//    562, 563, 566 (with its names vector), 567, and the record pointed at by 573's
//    payload (with its receiver list);
//  - borrowed for the call only (the view copies what it keeps): 552, 572, 574 and the
//    record pointed at by 570's payload.
// Commands without a payload carry null.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "basekit/KelString.h"
#include "framework/IKelUIComponentManager.h"
#include "kel_export.h"
#include "win32/WinTypes.h"

constexpr int kBulksendViewType = 248;
constexpr const char* kBulksendViewKey = "bulk:send";

// The commands.
enum BulksendViewCommand {
  kBulksendGetView = 547,            // no payload; answers the IKelBulksendView
  kBulksendListSaved = 551,          // RCSCreateBulksendArgs*
  kBulksendSendResult = 552,         // BulksendSendResult*
  kBulksendListsLoaded = 553,        // RCSBulksendLoadListResultArgs*
  kBulksendMessagesLoaded = 554,     // RCSBulksendLoadMSGResultArgs*
  kBulksendReceiversFound = 556,     // RCSMassReceiversSearchRstArgs* (array form)
  kBulksendSaveFailed = 557,         // none
  kBulksendListsDeleted = 558,       // none
  kBulksendDeleteListsFailed = 559,  // none
  kBulksendListsChanged = 561,       // RcsUpdateMassListUiArgs*
  kBulksendMessageReceived = 562,    // KelBulksendInfo*
  kBulksendObjectStatus = 563,       // KelUpdateObjStatusInfo*
  kBulksendMembersChanged = 566,     // KelMassInfoChangedUiArgs*
  kBulksendListDeleted = 567,        // KelDeleteMassGroupSuccessArgs*
  kBulksendListChangeFailed = 568,   // none
  kBulksendSmsStates = 570,          // BulksendSmsStates** (borrowed)
  kBulksendMessageDeleted = 571,     // none
  kBulksendScheduleResult = 572,     // BulksendSendResult* (borrowed)
  kBulksendScheduleSent = 573,       // ScheduleBulksendSendedResultArgs** (record taken over)
  kBulksendScheduleDeleted = 574,    // BulksendScheduleEntry* (borrowed)
};

// The view object answered by kBulksendGetView; owned by the view component.
class KEL_IFACE IKelBulksendView {
 public:
  virtual ~IKelBulksendView();
  // The view's window, for a window-host control to hold; `reserved` points at a
  // zeroed int (or is null).
  virtual HWND GetViewWindow(int* reserved) = 0;
};

// The fixed-layout records below are plain data: make them zeroed (T{} or new T()).
// Ids and uuids in fixed fields are NUL-terminated and cut to the field's size - 1.

// 551: a mass list was saved.
struct RCSCreateBulksendArgs {
  char massId[64];
  intptr_t context;  // the word the save request carried
};

// 552 (send result) and 572 (schedule result).
struct BulksendSendResult {
  char uuid[64];
  int32_t code;
  int32_t flag;  // the send-as-SMS value
  char text[512];
};
static_assert(sizeof(BulksendSendResult) == 584, "send result layout");

// 553: the lists to show.
struct RCSBulksendLoadListResultArgs {
  int32_t context1 = 0;
  int32_t context2 = 0;
  kel::KelString listJson;
};

// 554: the messages of a mass conversation were loaded.
struct RCSBulksendLoadMSGResultArgs {
  int32_t first;
  int32_t second;
};

// 556: a block made with new char[RCSMassReceiversSearchRstArgs::BlockSize(count)] and
// deleted by the view with delete[] on the char pointer. It has room for count + 1
// entries; the last is not written.
struct RCSMassReceiverEntry {
  char name[256];
  char userId[64];
  char number[32];
  char extra[64];
};
static_assert(sizeof(RCSMassReceiverEntry) == 416, "receiver entry layout");
struct RCSMassReceiversSearchRstArgs {
  char keyword[256];
  int32_t count;
  RCSMassReceiverEntry entries[1];

  static constexpr size_t kEntriesOffset = 260;
  static size_t BlockSize(int32_t count) {
    return kEntriesOffset + sizeof(RCSMassReceiverEntry) * (count < 0 ? 1 : count + 1);
  }
};
static_assert(offsetof(RCSMassReceiversSearchRstArgs, entries) ==
                  RCSMassReceiversSearchRstArgs::kEntriesOffset,
              "search result layout");

// 561: lists changed on the server: list id -> true when deleted there, false when
// added or changed.
struct RcsUpdateMassListUiArgs {
  std::map<std::string, bool> lists;
};

// 562: a new message in a mass conversation.
struct KelBulksendInfo {
  kel::KelString peerUri;
  kel::KelString displayText;
  kel::KelString reserved1;
  kel::KelString reserved2;
  kel::KelString contentType;
  kel::KelString messageUuid;
  kel::KelString mediaId;
};

// 563: the status of an object changed (four texts and a word, the host's).
struct KelUpdateObjStatusInfo {
  kel::KelString texts[4];
  intptr_t word = 0;
};

// 566: members of a list changed.
struct KelMassInfoChangedUiArgs {
  char massId[64];
  int32_t kind;                     // 0 members added, 1 members removed
  std::vector<std::string>* names;  // deleted with the record
};

// 567: a mass list was deleted.
struct KelDeleteMassGroupSuccessArgs {
  char massId[64];
};

// 570: SMS delivery states of one message: receiver -> JSON text.
struct BulksendSmsStates {
  kel::KelString messageUuid;
  std::map<kel::KelString, kel::KelString> states;
};

// 573: a scheduled message was sent.
struct ScheduleReceiverStatus {
  kel::KelString uri;
  int32_t code = 0;
};
struct ScheduleBulksendSendedResultArgs {
  kel::KelString messageUuid;
  kel::KelString scheduleId;
  kel::KelString senderUri;
  kel::KelString peerUri;
  std::vector<ScheduleReceiverStatus>* receivers = nullptr;  // deleted with the record
};

// 574: the result for one scheduled message that was to be deleted.
struct BulksendScheduleEntry {
  char uuid[64];
  int32_t code;
};

// A send job, made by the view when the user sends a mass message, and its body.
//
// Ownership: the view makes the job and its body object and keeps both alive while the
// plug-in holds the job (IBulksendUI::SendChatMessage hands a pointer over through
// KelSendChatMessageArgs); the plug-in never frees either.
// Threads: the view fills the job on the UI thread (queue 1) before handing it over;
// from then on only the plug-in's worker (queue 2) reads and changes the job, its
// attachments and its body object, so the view leaves them alone until it releases the
// job.

// A part of a message body. Texts are answered as copies.
class KEL_IFACE IKelMsgBodyPart {
 public:
  virtual ~IKelMsgBodyPart();
  // 0 text, 1 file, 2 picture, 3 and 4 the view's own marks, 5 audio, 6 video, 7 link.
  virtual int GetKind() = 0;
  // The local file the part's upload is keyed by (empty for parts without one).
  virtual kel::KelString GetKey() = 0;
  // The part's markup in the message body.
  virtual kel::KelString GetText() = 0;
  virtual kel::KelString GetFileName() = 0;
  virtual kel::KelString GetName() = 0;
  // A second uploaded file (a picture's original, a clip's cover), keyed by itself.
  virtual kel::KelString GetSecondKey() = 0;
  // Where the uploads went; the part's text is rebuilt from them.
  virtual void SetAddress(const kel::KelString& address) = 0;
  virtual void SetSecondAddress(const kel::KelString& address) = 0;
  virtual void SetFileAddress(const kel::KelString& address) = 0;
  virtual kel::KelString GetAddress() = 0;
  virtual kel::KelString GetSecondAddress() = 0;
  virtual kel::KelString GetFileAddress() = 0;
};

// A message body: a format text (may hold one "%s" that takes the parts' texts) and
// its parts in order. The body owns its parts.
class KEL_IFACE IKelMsgBody {
 public:
  virtual ~IKelMsgBody();
  virtual kel::KelString GetFormat() = 0;
  virtual int GetPartCount() = 0;
  // The part at `index` (0 to count - 1); null for any other index.
  virtual IKelMsgBodyPart* GetPart(int index) = 0;
};

// An attachment of a send job still to upload.
struct BulksendAttachment {
  kel::KelString key;  // the local file that is uploaded, the key of its upload result
  kel::KelString name;
  int32_t kind = 0;
  int32_t status = 0;  // 3 after a failed upload
};

// The state of a send job.
enum SendJobState : int32_t {
  kSendJobWaiting = 0,   // waiting for attachment uploads
  kSendJobUploaded = 1,  // every upload done
  kSendJobFailed = 2,    // an upload failed
};

// A send job. Fixed char fields are NUL-terminated UTF-8. The view keeps two fields of
// its own between the plug-in's (viewSerial, viewFlags); the plug-in reads neither.
struct BulksendSendJob {
  char peer[128] = {};          // the mass list the message goes to
  char uuid[64] = {};           // the message uuid, the job's key
  char contentType[52] = {};    // "text/plain", "text/htmlfragment", "image/jpeg", ...
  int32_t sendAsSms = 0;        // 1: sent as SMS
  int32_t viewSerial = 0;       // the view's
  int64_t sendTime = 0;         // seconds since 1970; 0 sends now
  IKelMsgBody* body = nullptr;  // may be null
  int32_t viewFlags = 0;        // the view's
  std::list<BulksendAttachment> attachments;
  kel::KelString bodyText;
  int32_t state = kSendJobWaiting;     // a SendJobState
  std::vector<std::string> receivers;  // one receiver URI each
};
