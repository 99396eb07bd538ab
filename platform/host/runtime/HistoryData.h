// The host's chat history (data object 106), kept in memory; controls in
// platform/host/control/HistoryControl.h. Any thread: one lock guards the store and
// the held completions; completions run outside it.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "data/KelHistoryData.h"
#include "platform/host/control/HistoryControl.h"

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

  std::vector<MassHistoryConversation> Conversations();
  void Clear();
  void Hold(bool hold);
  size_t Release();
  size_t HeldCount();
  void SetRefusing(bool refusing) { refusing_ = refusing; }

  std::atomic<bool> absent{false};

 private:
  struct Message {
    std::wstring uuid;
    int64_t messageId = 0;
    int direction = 0;
    int status = 0;
    std::wstring contentType;
    std::wstring content;
    int64_t time = 0;
  };
  struct Conversation {
    std::wstring listId;
    std::vector<KelMassHistoryMember> members;
    std::vector<Message> messages;
  };

  // Runs the completion now, or holds it; called without the lock held.
  void Complete(std::function<void()> completion);
  Conversation* Find(const std::wstring& listId);

  std::mutex lock_;
  std::vector<Conversation> conversations_;
  std::deque<std::function<void()>> held_;
  bool hold_ = false;
  std::atomic<bool> refusing_{false};
};

}  // namespace kelhost
