// The per-person conversations of the host's chat history (ContactHistory.h).
#include "platform/host/runtime/ContactHistory.h"

#include <utility>

#include "platform/host/runtime/Runtime.h"

namespace kelhost {

namespace {

class ChatMsg : public IKelContactChatMsg {
 public:
  KelHistoryParty* GetSender() override { return &sender; }
  KelHistoryParty* GetReceiver() override { return &receiver; }
  void SetText(const kel::KelString& value) override { text = value.ToUTF8(); }
  void SetBody(const kel::KelString& value) override { body = value.ToUTF8(); }
  KelHistoryParty sender;
  KelHistoryParty receiver;
  std::string text;
  std::string body;
};

class Item : public IKelContactDataItem {
 public:
  void SetState(int value) override { state = value; }
  void SetTime(int64_t value) override { time = value; }
  void SetMsgId(const kel::KelString& value) override { msgId = value.ToUTF8(); }
  IKelContactChatMsg* GetChatMsg() override { return &chat; }
  // Takes a snapshot by value, so the store keeps no link to the caller's item, which may be
  // changed or released right after a save.
  ContactHistoryItem Copy(bool bulk) const {
    ContactHistoryItem out;
    out.msgId = msgId;
    out.time = time;
    out.state = state;
    out.sender = chat.sender;
    out.receiver = chat.receiver;
    out.text = chat.text;
    out.body = chat.body;
    out.bulk = bulk;
    return out;
  }
  int state = 0;
  int64_t time = 0;
  std::string msgId;
  ChatMsg chat;
};

class SaveParam : public IKelContactSaveParam {
 public:
  int GetKind() override { return 0; }
};

class QueryParam : public IKelContactGetPreviousLaterMsgParam {
 public:
  int GetKind() override { return 4; }
  void SetPeer(const kel::KelString& value) override { query.peer = value.ToUTF8(); }
  void SetCount(int value) override { query.count = value; }
  void SetStartMsgId(const kel::KelString& value) override { query.startMsgId = value.ToUTF8(); }
  ContactHistoryQuery query;
};

}  // namespace

// Makes a parameter for saving (0) or querying (4); another kind gives null. The caller hands the
// object back through ReleaseParam, which deletes it.
IKelContactParam* ContactHistory::CreateParam(int kind) {
  if (kind == 0)
    return new SaveParam();
  if (kind == 4)
    return new QueryParam();
  return nullptr;
}

void ContactHistory::ReleaseParam(IKelContactParam* param) {
  delete param;
}

IKelContactDataItem* ContactHistory::CreateItem() {
  return new Item();
}

void ContactHistory::ReleaseItem(IKelContactDataItem* item) {
  delete item;
}

int ContactHistory::SaveMessage(IKelContactParam* param, IKelContactDataItem* item) {
  // The cast gives null for a null item and for one that CreateItem did not make, and both are
  // refused.
  auto* made = dynamic_cast<Item*>(item);
  if (!param || param->GetKind() != 0 || !made)
    return 1;
  std::lock_guard<std::mutex> guard(lock_);
  if (refusing_)
    return 1;
  items_.push_back(made->Copy(false));
  return 0;
}

bool ContactHistory::SaveMessages(const KelBulkSaveArgs& args,
                                  const std::vector<IKelContactDataItem*>& items) {
  // Copies are made before the lock and before anything is stored, so one item of a foreign type
  // refuses the whole batch and leaves the store as it was.
  std::vector<ContactHistoryItem> copies;
  for (IKelContactDataItem* item : items) {
    auto* made = dynamic_cast<Item*>(item);
    if (!made)
      return false;
    copies.push_back(made->Copy(true));
  }
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (refusing_)
      return false;
    for (auto& copy : copies)
      items_.push_back(std::move(copy));
  }
  if (args.completion) {
    // The call may be held and run after this method returns, so it captures its own copy of the
    // arguments. It is passed on after the lock is released, since a completion that calls back
    // into the store would otherwise block on it.
    const KelBulkSaveArgs held = args;
    complete_([held] { held.completion(held.lastMsgId, true, held.context); });
  }
  return true;
}

void ContactHistory::SetEventCallback(IKelHistoryEventCallback* callback) {
  std::lock_guard<std::mutex> guard(lock_);
  callback_ = callback;
}

int ContactHistory::QueryMessages(IKelContactParam* param) {
  auto* query = dynamic_cast<QueryParam*>(param);
  IKelHistoryEventCallback* callback = nullptr;
  int found = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!query || refusing_)
      return 1;
    // A query is recorded even when nothing matches or no callback is set; a refused one is not.
    queries_.push_back(query->query);
    for (const ContactHistoryItem& item : items_) {
      if (item.sender.id == query->query.peer || item.receiver.id == query->query.peer)
        ++found;
    }
    // A positive count caps the result: 5 matches with a count of 3 report 3. Zero or a negative
    // count reports all 5.
    if (query->query.count > 0 && found > query->query.count)
      found = query->query.count;
    callback = callback_;
    // The callback serves one query: it is taken out here, so SetEventCallback must be called
    // again before the next query that wants an event. A refused query returns earlier and leaves
    // it set.
    callback_ = nullptr;
  }
  // The event carries 1 with matches and 2 without, and the number found, not the messages
  // themselves.
  if (callback)
    complete_([callback, found] { callback->OnEvent(found ? 1 : 2, 0, found, 0); });
  return 0;
}

std::vector<ContactHistoryItem> ContactHistory::Items() {
  std::lock_guard<std::mutex> guard(lock_);
  return items_;
}

std::vector<ContactHistoryQuery> ContactHistory::TakeQueries() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<ContactHistoryQuery> out;
  // Swapping hands the list out and empties it in one step under the lock, so a query is returned
  // once.
  out.swap(queries_);
  return out;
}

void ContactHistory::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  items_.clear();
  queries_.clear();
}

std::vector<ContactHistoryItem> ContactHistoryItems() {
  Runtime* rt = Rt();
  return rt ? rt->history.contacts.Items() : std::vector<ContactHistoryItem>();
}

std::vector<ContactHistoryQuery> TakeContactHistoryQueries() {
  Runtime* rt = Rt();
  return rt ? rt->history.contacts.TakeQueries() : std::vector<ContactHistoryQuery>();
}

void ClearContactHistory() {
  if (Runtime* rt = Rt())
    rt->history.contacts.Clear();
}

void SetContactHistoryRefusing(bool refusing) {
  if (Runtime* rt = Rt())
    rt->history.contacts.SetRefusing(refusing);
}

}  // namespace kelhost
