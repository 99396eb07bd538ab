// The host's chat history (data object 106), kept in memory; controls in
// platform/host/control/HistoryControl.h. Any thread: one lock guards the store and
// the held completions; completions run outside it.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "data/KelHistoryData.h"
#include "platform/host/control/HistoryControl.h"
#include "platform/host/runtime/ContactHistory.h"

namespace kelhost {

class HistoryData : public IKelHistoryData {
 public:
  bool LoadMassLists(KelMassListsLoadedFn completion, void* context) override;
  bool LoadMassMessages(const KelMassMessagesQuery* query) override;
  int SaveMassMessage(const KelMassMessageRecord* record) override;
  bool DeleteMassConversation(const wchar_t* listId) override;
  bool DeleteMessages(const std::list<std::wstring>& messageUuids,
                      KelMessagesDeletedFn completion,
                      void* context) override;
  int SaveSentMassMessage(const rcs::msg::SendMessageAck* ack,
                          const std::vector<kel::KelString>& numbers,
                          const std::vector<kel::KelString>& userIds,
                          const std::vector<kel::KelString>& names,
                          int flags,
                          int value,
                          const kel::KelString& listId,
                          int64_t reserved) override;
  int SaveMassStatus(const KelMassStatusRecord* record) override;
  bool LoadMassConversation(const KelMassConversationQuery* query) override;
  bool SetMassMessageState(const wchar_t* messageUuid, int state) override;
  bool SetMassMessageTime(const wchar_t* messageUuid, int64_t time) override;
  // Kind 0: the per-person conversations (null while the history is absent).
  IKelContactData* OpenContactData(int kind) override;
  void CloseContactData(IKelContactData*) override {}

  std::vector<MassHistoryConversation> Conversations();
  std::vector<SentMassMessageRecord> TakeSent();
  std::map<std::string, std::string> Statuses(const std::string& messageUuid);
  void Clear();
  void Hold(bool hold);
  size_t Release();
  size_t HeldCount();
  void SetRefusing(bool refusing) { refusing_ = refusing; }

  std::atomic<bool> absent{false};
  ContactHistory contacts{[this](std::function<void()> done) { Complete(std::move(done)); }};

 private:
  struct Message {
    std::wstring uuid;
    int64_t messageId = 0;
    int direction = 0;
    int status = 0;
    std::wstring contentType;
    std::wstring content;
    int64_t time = 0;
    bool sent = false;
    int flags = 0;
    int value = 0;
  };
  struct Conversation {
    std::wstring listId;
    std::vector<KelMassHistoryMember> members;
    std::vector<Message> messages;
  };

  // Runs the completion now, or holds it; called without the lock held.
  void Complete(std::function<void()> completion);
  Conversation* Find(const std::wstring& listId);
  // Stores a message in the conversation of listId (made when new) with its receivers;
  // called with the lock held.
  void Store(const std::wstring& listId,
             std::vector<KelMassHistoryMember> members,
             Message message);
  // The stored message with this uuid, or null; called with the lock held.
  Message* FindMessage(const std::wstring& uuid);

  std::mutex lock_;
  std::vector<Conversation> conversations_;
  // Delivery reports: message uuid -> receiver -> JSON text.
  std::map<std::wstring, std::map<kel::KelString, kel::KelString>> statuses_;
  std::deque<SentMassMessageRecord> sent_;  // the last kMaxSent stored, for the readers
  static constexpr size_t kMaxSent = 1024;
  std::deque<std::function<void()>> held_;
  bool hold_ = false;
  std::atomic<bool> refusing_{false};
};

}  // namespace kelhost
