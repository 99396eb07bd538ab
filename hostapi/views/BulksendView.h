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
