// Controls of the host's chat history (data object 106) for tests and the host program.
// Not part of the host interface: system code never includes this header.
//
// The history keeps its mass conversations in memory for as long as the host runs
// (a fresh host starts empty). By default every completion runs before the operation
// returns, on the calling thread. While completions are held they wait, in call order,
// until ReleaseHistoryCompletions runs them on the thread that calls it; completions
// still held when the host stops are dropped unrun.
//
// Threads: any thread. Readers answer copies made under the history's lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "data/KelHistoryData.h"
#include "kel_export.h"

namespace kelhost {

// One stored message of a mass conversation (texts UTF-8).
struct MassHistoryMessage {
  std::string uuid;
  int64_t messageId = 0;
  int direction = 0;
  int status = 0;
  std::string contentType;
  std::string content;
  int64_t time = 0;  // 100 ns units since 1970
  // Stored by SaveSentMassMessage (false: by SaveMassMessage): its flag and value words.
  bool sent = false;
  int flags = 0;
  int value = 0;
};

// One mass conversation: its receivers as the last stored message gave them, and its
// messages in the order they were stored.
struct MassHistoryConversation {
  std::string listId;
  std::vector<KelMassHistoryMember> members;
  std::vector<MassHistoryMessage> messages;
};

// The conversations in the order they were made (empty when no host runs).
KEL_HOST_API std::vector<MassHistoryConversation> MassHistory();
// One SaveSentMassMessage call, as the history copied it (texts UTF-8): the
// acknowledgement's fields, the receivers' three vectors and the words.
struct SentMassMessageRecord {
  int code = 0;
  std::string reason;
  std::string uuid;
  std::string peer;
  std::string text;
  std::string contentType;
  int kind = 0;  // the send-as-SMS value
  int64_t msgId = 0;
  int64_t msgTime = 0;
  std::vector<std::string> numbers;
  std::vector<std::string> userIds;
  std::vector<std::string> names;
  int flags = 0;
  int value = 0;
  std::string listId;
  int64_t reserved = 0;
};
// The sent messages stored since the last call, in call order (at most the last 1024).
KEL_HOST_API std::vector<SentMassMessageRecord> TakeSentMassMessages();

// The stored delivery reports of a message (SaveMassStatus), receiver -> JSON text as
// stored (UTF-8); empty for an unknown uuid.
KEL_HOST_API std::map<std::string, std::string> MassStatuses(const std::string& messageUuid);

// Empties the history (held completions stay held).
KEL_HOST_API void ClearMassHistory();

// Holds completions (true) or lets them run at once again (false; what is held stays
// held until released).
KEL_HOST_API void HoldHistoryCompletions(bool hold);
// Runs the held completions on the calling thread, in call order, and answers how many
// ran (completions that the released ones start are held again while holding is on).
KEL_HOST_API size_t ReleaseHistoryCompletions();
KEL_HOST_API size_t HeldHistoryCompletionCount();

// A history that refuses: LoadMassLists, LoadMassMessages, DeleteMassConversation,
// LoadMassConversation, SetMassMessageState and SetMassMessageTime answer false,
// SaveMassMessage, SaveSentMassMessage and SaveMassStatus non-zero, and DeleteMessages
// calls its completion with false; nothing is changed.
KEL_HOST_API void SetHistoryRefusing(bool refusing);
// Makes data object 106 absent (IKelDataRegistry::GetData(106) answers null) or present.
KEL_HOST_API void SetHistoryAbsent(bool absent);

// One item stored in the per-person conversations (texts UTF-8).
struct ContactHistoryItem {
  std::string msgId;
  int64_t time = 0;  // seconds since 1970
  int state = 0;
  KelHistoryParty sender;
  KelHistoryParty receiver;
  std::string text;
  std::string body;
  bool bulk = false;  // stored by SaveMessages
};
// The items stored so far, in the order stored (empty when no host runs).
KEL_HOST_API std::vector<ContactHistoryItem> ContactHistoryItems();
// One QueryMessages call as the history took it.
struct ContactHistoryQuery {
  std::string peer;
  int count = 0;
  std::string startMsgId;
};
KEL_HOST_API std::vector<ContactHistoryQuery> TakeContactHistoryQueries();
// Empties the per-person conversations.
KEL_HOST_API void ClearContactHistory();
// Per-person saves and queries refused (SaveMessage non-zero, SaveMessages false,
// QueryMessages non-zero) or taken again.
KEL_HOST_API void SetContactHistoryRefusing(bool refusing);

}  // namespace kelhost
