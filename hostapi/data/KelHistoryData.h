// Data object 106: the host's chat history, here its mass conversations (one per mass
// list, with the list's receivers and its messages).
//
// Threads: every operation may be called from any thread. A completion runs either
// before the operation returns, on the calling thread, or later on a thread of the
// host's choosing (the host says which in its documentation); it runs exactly once
// for every call that answered true, and never for one that answered false.
// Ownership: the history copies what it is handed before the call returns; what a
// completion receives is borrowed for the duration of the completion.
// Values are stored as the values they are: the history never builds statement or
// command text from them.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

#include "basekit/KelString.h"
#include "framework/IKelFramework.h"

namespace rcs::msg {
struct SendMessageAck;  // messaging/transport/public/SendMessageInfo.h
}

// A receiver of a mass conversation as the history lists it (UTF-8).
struct KelMassHistoryMember {
  std::string name;
  std::string userId;
  std::string number;
};

// A local broken-down time, in the field order of a Windows SYSTEMTIME.
struct KelHistoryTime {
  uint16_t year = 0;
  uint16_t month = 0;      // 1 to 12
  uint16_t dayOfWeek = 0;  // 0 Sunday
  uint16_t day = 0;
  uint16_t hour = 0;
  uint16_t minute = 0;
  uint16_t second = 0;
  uint16_t milliseconds = 0;
};

// One mass conversation of the answer of IKelHistoryData::LoadMassLists.
struct KelMassHistoryEntry {
  kel::KelString listId;
  std::vector<KelMassHistoryMember> members;
  int memberCount = 0;   // the number of members
  std::string lastBody;  // display body of the last message (UTF-8)
  KelHistoryTime lastTime;
};

// A message of a mass conversation, as IKelHistoryData::SaveMassMessage stores it.
// The three vectors hold one element per receiver, in the same order.
struct KelMassMessageRecord {
  std::vector<kel::KelString> numbers;
  std::vector<kel::KelString> userIds;
  std::vector<kel::KelString> names;
  kel::KelString listId;
  kel::KelString messageUuid;
  int64_t messageId = 0;  // the server's id of the message; 0 when it has none
  int32_t direction = 0;  // the host's; the list synchronisation writes 1
  int32_t status = 0;     // the host's; the list synchronisation writes -1
  kel::KelString contentType;
  kel::KelString content;
  int64_t time = 0;  // 100 ns units since 1970 (UTC)
};

// Completion of LoadMassLists: the stored conversations (borrowed) and the caller's
// context.
typedef void (*KelMassListsLoadedFn)(const std::vector<KelMassHistoryEntry>* lists, void* context);
// Completion of LoadMassMessages: the number of messages the history found for the
// query (at most its count), the number of further (older) messages it holds, and the
// query's argument.
typedef void (*KelMassMessagesLoadedFn)(int loaded, int remaining, void* argument);
// Completion of DeleteMessages: true when the history deleted (or did not hold) every
// message named, false when it refused; and the caller's context.
typedef void (*KelMessagesDeletedFn)(bool deleted, void* context);

// The query of LoadMassMessages (copied by the history).
struct KelMassMessagesQuery {
  std::string massId;  // UTF-8
  std::string reserved;
  std::string anchor;  // uuid of the oldest message shown; empty: the newest messages
  int count = 0;
  void* argument = nullptr;  // handed back to the completion
  int kind = 0;
  KelMassMessagesLoadedFn completion = nullptr;
};

// A delivery report of one receiver of a sent mass message, as
// IKelHistoryData::SaveMassStatus stores it. The JSON text is stored as it comes and
// answered as it was stored; the history never reads it.
struct KelMassStatusRecord {
  kel::KelString messageUuid;
  kel::KelString receiver;  // the receiver's mobile number
  kel::KelString json;
};

// Completion of LoadMassConversation: the query's uuid and the stored reports of that
// message, receiver -> JSON text (both borrowed; empty when none are stored), and the
// query's context.
typedef void (*KelMassConversationLoadedFn)(const kel::KelString* messageUuid,
                                            const std::map<kel::KelString, kel::KelString>* states,
                                            void* context);

// The query of LoadMassConversation (copied by the history).
struct KelMassConversationQuery {
  kel::KelString messageUuid;
  KelMassConversationLoadedFn completion = nullptr;
  void* context = nullptr;  // handed back to the completion
};

// The per-person conversations of the chat history (IKelHistoryData::OpenContactData).
//
// Ownership: the contact data belongs to the history (valid while the host runs). Save
// and query parameters (CreateParam) and items (CreateItem) are the caller's until it
// hands them back with ReleaseParam and ReleaseItem; SaveMessage, SaveMessages and
// QueryMessages copy what they are given. An event callback handed to SetEventCallback
// is called once, by the next QueryMessages (or, when that query is refused, never:
// the caller keeps it).
// Threads: any thread; completions and events as the history's header says above.

// One party of a stored chat message (texts UTF-8).
struct KelHistoryParty {
  std::string name;
  std::string id;
  std::string uri;
  int senderFlag = 0;  // 1 for the party that sent the message
};

class KEL_IFACE IKelContactChatMsg {
 public:
  virtual ~IKelContactChatMsg();
  virtual KelHistoryParty* GetSender() = 0;
  virtual KelHistoryParty* GetReceiver() = 0;
  virtual void SetText(const kel::KelString& plainText) = 0;
  virtual void SetBody(const kel::KelString& markupBody) = 0;
};

class KEL_IFACE IKelContactDataItem {
 public:
  virtual ~IKelContactDataItem();
  virtual void SetState(int state) = 0;
  virtual void SetTime(int64_t secondsSince1970) = 0;
  virtual void SetMsgId(const kel::KelString& messageId) = 0;
  // The item's chat message; owned by the item.
  virtual IKelContactChatMsg* GetChatMsg() = 0;
};

// Parameters of a save (CreateParam kind 0) or of a query (kind 4).
class KEL_IFACE IKelContactParam {
 public:
  virtual ~IKelContactParam();
  virtual int GetKind() = 0;
};

class KEL_IFACE IKelContactSaveParam : public IKelContactParam {};

// The query of the messages before and after a message of one conversation.
class KEL_IFACE IKelContactGetPreviousLaterMsgParam : public IKelContactParam {
 public:
  virtual void SetPeer(const kel::KelString& peer) = 0;
  virtual void SetCount(int count) = 0;
  // Empty: the latest messages.
  virtual void SetStartMsgId(const kel::KelString& messageId) = 0;
};

// What a history query reports once it finished: its type (1, 4, 7: found; 2: none; the
// host's others), a flag, a value and an extra word, all the host's.
class KEL_IFACE IKelHistoryEventCallback {
 public:
  virtual ~IKelHistoryEventCallback();
  virtual void OnEvent(int type, int flag, int value, int extra) = 0;
};

// Completion of SaveMessages: the call's last message id, whether every item was
// stored, and the call's context.
typedef void (*KelBulkSaveDoneFn)(int64_t lastMsgId, bool saved, void* context);

struct KelBulkSaveArgs {
  int64_t lastMsgId = 0;
  KelBulkSaveDoneFn completion = nullptr;
  void* context = nullptr;
};

class KEL_IFACE IKelContactData {
 public:
  virtual ~IKelContactData();
  // 0: save parameters (IKelContactSaveParam); 4: previous-and-later query parameters
  // (IKelContactGetPreviousLaterMsgParam); null for other kinds.
  virtual IKelContactParam* CreateParam(int kind) = 0;
  virtual void ReleaseParam(IKelContactParam* param) = 0;
  virtual IKelContactDataItem* CreateItem() = 0;
  virtual void ReleaseItem(IKelContactDataItem* item) = 0;
  // Stores a copy of the item. 0 when stored; non-zero when refused (null arguments,
  // parameters of another kind, or a history that refuses).
  virtual int SaveMessage(IKelContactParam* param, IKelContactDataItem* item) = 0;
  // Stores copies of the items; the completion runs once when the call answered true.
  virtual bool SaveMessages(const KelBulkSaveArgs& args,
                            const std::vector<IKelContactDataItem*>& items) = 0;
  // The callback of the next query (borrowed until its one OnEvent).
  virtual void SetEventCallback(IKelHistoryEventCallback* callback) = 0;
  // Looks messages up; the event callback hears the outcome once. 0 when the query was
  // taken; non-zero when refused (the callback is not called).
  virtual int QueryMessages(IKelContactParam* param) = 0;
};

class KEL_IFACE IKelHistoryData : public IKelData {
 public:
  ~IKelHistoryData() override;
  // Answers the stored mass conversations through the completion. False (no
  // completion) for a null completion or a history that refuses.
  virtual bool LoadMassLists(KelMassListsLoadedFn completion, void* context) = 0;
  // Looks the messages of a mass conversation up; false (no completion) for a null
  // query, a query without a completion, or a history that refuses.
  virtual bool LoadMassMessages(const KelMassMessagesQuery* query) = 0;
  // Stores a message, making its conversation when the list id is new and replacing the
  // conversation's receivers with the record's. 0 when stored; non-zero when refused (a
  // null record, an empty list id, or a history that refuses).
  virtual int SaveMassMessage(const KelMassMessageRecord* record) = 0;
  // Deletes a conversation with its messages; false for a null or unknown id or a
  // history that refuses.
  virtual bool DeleteMassConversation(const wchar_t* listId) = 0;
  // Deletes messages by uuid from whichever conversation holds them, then calls the
  // completion. False (no completion) for a null completion.
  virtual bool DeleteMessages(const std::list<std::wstring>& messageUuids,
                              KelMessagesDeletedFn completion,
                              void* context) = 0;

  // Stores a sent mass message in the conversation of `listId` (made when new; its
  // receivers replaced with the three vectors', one element per receiver in the same
  // order): uuid, peer, body text, send-as-SMS value, message id and time, content type
  // and result code come from the acknowledgement (borrowed for the call). `flags`: 1
  // sent as chat message, 64 sent as SMS, plus 128 when booked for a send time;
  // `value` is the sender's (12 for a booked message). 0 when stored; non-zero when
  // refused (a null acknowledgement, an empty list id, or a history that refuses).
  virtual int SaveSentMassMessage(const rcs::msg::SendMessageAck* ack,
                                  const std::vector<kel::KelString>& numbers,
                                  const std::vector<kel::KelString>& userIds,
                                  const std::vector<kel::KelString>& names,
                                  int flags,
                                  int value,
                                  const kel::KelString& listId,
                                  int64_t reserved) = 0;
  // Stores the delivery report of one receiver of a message, replacing an earlier
  // report of the same message and receiver. 0 when stored; non-zero when refused (a
  // null record, an empty uuid or receiver, or a history that refuses).
  virtual int SaveMassStatus(const KelMassStatusRecord* record) = 0;
  // Answers the stored delivery reports of a message through the completion. False (no
  // completion) for a null query, a query without a completion, or a history that
  // refuses.
  virtual bool LoadMassConversation(const KelMassConversationQuery* query) = 0;
  // Sets the state (0 sent, 2 failed, the host's others) or the time (100 ns units
  // since 1970) of the stored message with this uuid; false for a null or unknown uuid
  // or a history that refuses.
  virtual bool SetMassMessageState(const wchar_t* messageUuid, int state) = 0;
  virtual bool SetMassMessageTime(const wchar_t* messageUuid, int64_t time) = 0;
  // The per-person conversations (kind 0); null for other kinds or a history that has
  // none. CloseContactData hands it back after use (it stays valid).
  virtual IKelContactData* OpenContactData(int kind);
  virtual void CloseContactData(IKelContactData* data);
};
