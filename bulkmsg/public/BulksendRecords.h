// The records that cross the door between the host's mass-message view and the
// plug-in's biz publisher (IBulksendUI's operations).
//
// Ownership, by record:
//  - UPDATE_MASS_LIST_ST: made with new by the view; the biz takes it over with the
//    call and deletes it once the list result (command 553) was built, or when no
//    result follows (no history, or an empty one);
//  - UPDATE_BULKSEND_ST: owned by the view, which keeps it alive until the message
//    load result (command 554) arrives; the biz copies its texts and hands the pointer
//    back unchanged;
//  - the records passed by value: the biz owns its copy;
//  - SYNC_ADD_BULKSEND_MEMBER::members: owned by the view, which keeps the map alive
//    until the result of the add (command 566 or 568) arrives;
//  - BulksendSendJob: made and kept alive by the view; the plug-in never frees it.
// Threads: handed over on the UI thread (queue 1); the biz reads its copies on the
// worker (queue 2).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "basekit/KelString.h"

// The view's context of a list load, handed back with the result (command 553).
struct UPDATE_MASS_LIST_ST {
  int32_t context1 = 0;
  int32_t context2 = 0;
};

// A load of the messages of a mass conversation (UTF-8).
struct UPDATE_BULKSEND_ST {
  std::string massId;
  std::string anchor;  // uuid of the oldest message shown; empty: the newest messages
};

// A send job; made by the view (its fields are the view's).
struct BulksendSendJob;
struct KelSendChatMessageArgs {
  BulksendSendJob* job = nullptr;
};

// Deletion of one list (massId) or of one message (messageId); NUL-terminated texts.
struct KelDeleteMsgArgs {
  char massId[128] = {};
  char messageId[64] = {};
  intptr_t reserved = 0;
};

// Members to add to a list: the request body as the view wrote it and the members
// (number -> name, UTF-8).
struct SYNC_ADD_BULKSEND_MEMBER {
  std::string massId;
  std::string body;
  std::map<std::string, std::string>* members = nullptr;
};

// A list document to save; the context word comes back with the result (command 551).
struct SYNC_BULKSEND_LIST {
  std::string massId;
  std::string body;
  intptr_t context = 0;
};

// Members to remove from a list, by number.
struct SYNC_DELETE_BULKSEND_MEMBER {
  std::string massId;
  std::string body;
  std::vector<std::string> numbers;
};

// Lists to delete: the ids as the server's "X-Config-Ids" header takes them.
struct SYNC_DEL_BULKSEND_LIST {
  std::string ids;
};

// A receiver search in one list (UTF-8).
struct SEARCH_INFO {
  std::string massId;
  std::string keyword;
};

// What the host reports when an attachment upload ended (IBulksendBiz::OnAttachmentUploaded).
struct KelAttachmentUploadResult {
  kel::KelString key;  // the uploaded local file, the key of the job's attachment
  kel::KelString reserved;
  kel::KelString address;  // where the file was uploaded to
  int32_t status = 0;
};

// One scheduled message as the plug-in keeps it (ScheduleMsgData), keyed by uuid.
struct ScheduleMsgInfo {
  std::string uuid;        // the message uuid of the send job
  std::string scheduleId;  // the id the schedule server gave the message
  // -1 none given, 12 accepted by the server, 2 sent, 1 sending failed; 11 and 12 pend.
  int32_t status = -1;
  int64_t scheduleTimestamp = 0;  // planned send time, seconds since 1970 (UTC)
  int32_t msgType = 0;            // 1 sent as SMS, else 0
};
