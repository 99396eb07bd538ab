// The host's chat history (HistoryData.h).
#include "platform/host/runtime/HistoryData.h"

#include <time.h>

#include <algorithm>
#include <utility>

#include "messaging/transport/public/SendMessageInfo.h"
#include "platform/host/runtime/Runtime.h"

namespace kelhost {
namespace {

std::string Utf8(const std::wstring& text) {
  return kel::KelString(text).ToUTF8();
}

// The local broken-down time of a time in 100 ns units since 1970.
KelHistoryTime LocalTime(int64_t unix100ns) {
  // The division truncates toward zero, so a time before 1970 leaves a negative remainder. The
  // adjustment below borrows one second to keep rest within 0 to 9999999. For -1 the first split
  // is 0 and -1, which becomes second -1 with rest 9999999, or 999 ms.
  int64_t seconds = unix100ns / 10000000;
  int64_t rest = unix100ns % 10000000;
  if (rest < 0) {
    --seconds;
    rest += 10000000;
  }
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts = {};
  KelHistoryTime out;
  // localtime_r fills the caller's struct, so calls on several threads share no buffer. If it
  // cannot convert the time, the caller gets a default-constructed KelHistoryTime.
  if (!localtime_r(&t, &parts))
    return out;
  // struct tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
  out.year = static_cast<uint16_t>(parts.tm_year + 1900);
  out.month = static_cast<uint16_t>(parts.tm_mon + 1);
  out.dayOfWeek = static_cast<uint16_t>(parts.tm_wday);
  out.day = static_cast<uint16_t>(parts.tm_mday);
  out.hour = static_cast<uint16_t>(parts.tm_hour);
  out.minute = static_cast<uint16_t>(parts.tm_min);
  out.second = static_cast<uint16_t>(parts.tm_sec);
  // The remainder is still in 100 ns units, 10000 to the millisecond: 1234567 gives 123.
  out.milliseconds = static_cast<uint16_t>(rest / 10000);
  return out;
}

std::wstring Wide(const std::string& text) {
  return kel::KelString::FromUTF8(text.c_str()).str();
}

// The receivers of the three parallel vectors (a shorter vector leaves its field empty).
std::vector<KelMassHistoryMember> Members(const std::vector<kel::KelString>& numbers,
                                          const std::vector<kel::KelString>& userIds,
                                          const std::vector<kel::KelString>& names) {
  std::vector<KelMassHistoryMember> members;
  // The longest vector sets the count, so no receiver is dropped: three numbers with one name give
  // three members, the last two without a name.
  const size_t count = std::max({numbers.size(), userIds.size(), names.size()});
  for (size_t i = 0; i < count; ++i) {
    KelMassHistoryMember member;
    if (i < names.size())
      member.name = names[i].ToUTF8();
    if (i < userIds.size())
      member.userId = userIds[i].ToUTF8();
    if (i < numbers.size())
      member.number = numbers[i].ToUTF8();
    members.push_back(std::move(member));
  }
  return members;
}

std::vector<std::string> Utf8All(const std::vector<kel::KelString>& texts) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const kel::KelString& t : texts)
    out.push_back(t.ToUTF8());
  return out;
}

}  // namespace

// A linear search that takes no lock itself, so the caller must hold lock_. The pointer goes into
// conversations_ and is good only until a conversation is added or erased.
HistoryData::Conversation* HistoryData::Find(const std::wstring& listId) {
  for (Conversation& c : conversations_) {
    if (c.listId == listId)
      return &c;
  }
  return nullptr;
}

void HistoryData::Complete(std::function<void()> completion) {
  {
    // The lock covers only the test of hold_ and the queueing. A completion may call back into the
    // history, and lock_ is not recursive, so running it under the guard would deadlock.
    std::lock_guard<std::mutex> guard(lock_);
    if (hold_) {
      held_.push_back(std::move(completion));
      return;
    }
  }
  completion();
}

// Copies a summary of every conversation under the lock, then passes the copy to Complete. A false
// return means the completion will not be called; true means it has run or is held for Release.
bool HistoryData::LoadMassLists(KelMassListsLoadedFn completion, void* context) {
  if (!completion || refusing_)
    return false;
  std::vector<KelMassHistoryEntry> lists;
  {
    std::lock_guard<std::mutex> guard(lock_);
    for (const Conversation& c : conversations_) {
      KelMassHistoryEntry entry;
      entry.listId = kel::KelString(c.listId);
      entry.members = c.members;
      entry.memberCount = static_cast<int>(c.members.size());
      // "Last" is the message at the end of the vector, the one stored most recently, not the one
      // with the greatest time. A conversation without messages leaves both fields at their
      // defaults.
      if (!c.messages.empty()) {
        entry.lastBody = Utf8(c.messages.back().content);
        entry.lastTime = LocalTime(c.messages.back().time);
      }
      lists.push_back(std::move(entry));
    }
  }
  // The closure owns the list, so a held completion still sees the state at the time of the load.
  // The pointer it receives is good only during the call.
  Complete([completion, context, lists = std::move(lists)] { completion(&lists, context); });
  return true;
}

// Reports counts only: how many messages the query would cover and how many older ones remain. An
// unknown massId still completes, with 0 and 0.
bool HistoryData::LoadMassMessages(const KelMassMessagesQuery* query) {
  if (!query || !query->completion || refusing_)
    return false;
  int loaded = 0;
  int remaining = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (const Conversation* c =
            Find(kel::KelString(query->massId.c_str(), kel::kEncodingUtf8).str())) {
      // The messages older than the anchor (all of them without one).
      size_t end = c->messages.size();
      if (!query->anchor.empty()) {
        const std::wstring anchor = kel::KelString(query->anchor.c_str(), kel::kEncodingUtf8).str();
        for (size_t i = 0; i < c->messages.size(); ++i) {
          if (c->messages[i].uuid == anchor) {
            end = i;
            break;
          }
        }
      }
      // With ten messages, the anchor at index 6 and a count of 4, end is 6, so 4 are loaded and 2
      // remain. A negative count is treated as 0, and an anchor that matches nothing leaves end at
      // the full size.
      const int available = static_cast<int>(end);
      loaded = std::min(available, std::max(query->count, 0));
      remaining = available - loaded;
    }
  }
  const KelMassMessagesLoadedFn completion = query->completion;
  void* argument = query->argument;
  Complete([completion, argument, loaded, remaining] { completion(loaded, remaining, argument); });
  return true;
}

// Returns 0 when stored and 1 when refused, unlike the bool methods around it. The message is
// built before the lock is taken, so the string copies do not hold up other threads.
int HistoryData::SaveMassMessage(const KelMassMessageRecord* record) {
  if (!record || record->listId.IsEmpty() || refusing_)
    return 1;
  Message message;
  message.uuid = record->messageUuid.str();
  message.messageId = record->messageId;
  message.direction = record->direction;
  message.status = record->status;
  message.contentType = record->contentType.str();
  message.content = record->content.str();
  message.time = record->time;
  std::lock_guard<std::mutex> guard(lock_);
  Store(record->listId.str(), Members(record->numbers, record->userIds, record->names),
        std::move(message));
  return 0;
}

void HistoryData::Store(const std::wstring& listId,
                        std::vector<KelMassHistoryMember> members,
                        Message message) {
  Conversation* c = Find(listId);
  if (!c) {
    // push_back may move the whole vector, so the pointer is taken from back() afterwards.
    conversations_.push_back(Conversation());
    c = &conversations_.back();
    c->listId = listId;
  }
  // The receivers of the newest message replace the earlier list; they are not merged.
  c->members = std::move(members);
  // A message stored again under its uuid replaces the earlier one.
  auto same = std::find_if(c->messages.begin(), c->messages.end(), [&](const Message& m) {
    // Messages without a uuid never count as the same, so several of them can stand side by side.
    return !message.uuid.empty() && m.uuid == message.uuid;
  });
  if (same != c->messages.end())
    c->messages.erase(same);
  // A replaced message moves to the end rather than keeping its place, so it becomes the last
  // message that LoadMassLists shows.
  c->messages.push_back(std::move(message));
}

HistoryData::Message* HistoryData::FindMessage(const std::wstring& uuid) {
  // Stored messages may have an empty uuid; without this test an empty argument would match the
  // first of those.
  if (uuid.empty())
    return nullptr;
  for (Conversation& c : conversations_) {
    for (Message& m : c.messages) {
      if (m.uuid == uuid)
        return &m;
    }
  }
  return nullptr;
}

// Stores a sent message twice: as a Message in its conversation, where it can be loaded and
// changed, and as a full record in sent_, which TakeSent drains. Both are added under one lock, so
// a reader never sees one without the other.
int HistoryData::SaveSentMassMessage(const rcs::msg::SendMessageAck* ack,
                                     const std::vector<kel::KelString>& numbers,
                                     const std::vector<kel::KelString>& userIds,
                                     const std::vector<kel::KelString>& names,
                                     int flags,
                                     int value,
                                     const kel::KelString& listId,
                                     int64_t reserved) {
  if (!ack || listId.IsEmpty() || refusing_)
    return 1;
  // Everything the history keeps is copied before the call returns.
  SentMassMessageRecord record;
  record.code = ack->code;
  record.reason = ack->reason;
  record.uuid = ack->uuid;
  record.peer = ack->peer;
  record.text = ack->text;
  record.contentType = ack->contentType;
  record.kind = ack->kind;
  record.msgId = ack->msgId;
  record.msgTime = ack->msgTime;
  record.numbers = Utf8All(numbers);
  record.userIds = Utf8All(userIds);
  record.names = Utf8All(names);
  record.flags = flags;
  record.value = value;
  record.listId = listId.ToUTF8();
  record.reserved = reserved;
  // Direction and status keep their default 0 here, since neither is taken from the
  // acknowledgement; sent marks where the message came from.
  Message message;
  message.uuid = Wide(ack->uuid);
  message.messageId = ack->msgId;
  message.contentType = Wide(ack->contentType);
  message.content = Wide(ack->text);
  message.time = ack->msgTime;
  message.sent = true;
  message.flags = flags;
  message.value = value;
  std::lock_guard<std::mutex> guard(lock_);
  Store(listId.str(), Members(numbers, userIds, names), std::move(message));
  // The oldest record makes room first, so sent_ never grows past kMaxSent. The conversation keeps
  // its message even when the record is pushed out.
  if (sent_.size() == kMaxSent)
    sent_.pop_front();
  sent_.push_back(std::move(record));
  return 0;
}

int HistoryData::SaveMassStatus(const KelMassStatusRecord* record) {
  if (!record || record->messageUuid.IsEmpty() || record->receiver.IsEmpty() || refusing_)
    return 1;
  // Stored as it came: the JSON text is neither read nor rebuilt.
  std::lock_guard<std::mutex> guard(lock_);
  // Both levels are created on demand, so a report may arrive before its message or without one. A
  // later report of the same receiver overwrites the earlier one.
  statuses_[record->messageUuid.str()][record->receiver] = record->json;
  return 0;
}

bool HistoryData::LoadMassConversation(const KelMassConversationQuery* query) {
  if (!query || !query->completion || refusing_)
    return false;
  std::map<kel::KelString, kel::KelString> states;
  {
    std::lock_guard<std::mutex> guard(lock_);
    // find is used rather than operator[], which would add an empty entry for each unknown uuid.
    // Without reports the completion receives an empty map.
    auto it = statuses_.find(query->messageUuid.str());
    if (it != statuses_.end())
      states = it->second;
  }
  const KelMassConversationLoadedFn completion = query->completion;
  void* context = query->context;
  Complete([completion, context, uuid = query->messageUuid, states = std::move(states)] {
    completion(&uuid, &states, context);
  });
  return true;
}

bool HistoryData::SetMassMessageState(const wchar_t* messageUuid, int state) {
  if (!messageUuid || refusing_)
    return false;
  std::lock_guard<std::mutex> guard(lock_);
  Message* m = FindMessage(messageUuid);
  if (!m)
    return false;
  m->status = state;
  return true;
}

bool HistoryData::SetMassMessageTime(const wchar_t* messageUuid, int64_t time) {
  if (!messageUuid || refusing_)
    return false;
  std::lock_guard<std::mutex> guard(lock_);
  Message* m = FindMessage(messageUuid);
  if (!m)
    return false;
  // Only the value changes; the message keeps its position, so the order of the conversation does
  // not follow the new time.
  m->time = time;
  return true;
}

// Removes the conversation with its messages. Their delivery reports in statuses_ and their
// records in sent_ stay.
bool HistoryData::DeleteMassConversation(const wchar_t* listId) {
  if (!listId || refusing_)
    return false;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = std::find_if(conversations_.begin(), conversations_.end(),
                         [&](const Conversation& c) { return c.listId == listId; });
  if (it == conversations_.end())
    return false;
  conversations_.erase(it);
  return true;
}

// Refusing works differently here than in the loads: the call still returns true and the
// completion reports false. Only a null completion makes it return false. Uuids that match nothing
// are ignored, and a conversation that loses its last message remains.
bool HistoryData::DeleteMessages(const std::list<std::wstring>& messageUuids,
                                 KelMessagesDeletedFn completion,
                                 void* context) {
  if (!completion)
    return false;
  const bool deleted = !refusing_;
  if (deleted) {
    std::lock_guard<std::mutex> guard(lock_);
    for (Conversation& c : conversations_) {
      c.messages.erase(std::remove_if(c.messages.begin(), c.messages.end(),
                                      [&](const Message& m) {
                                        return std::find(messageUuids.begin(), messageUuids.end(),
                                                         m.uuid) != messageUuids.end();
                                      }),
                       c.messages.end());
    }
  }
  Complete([completion, context, deleted] { completion(deleted, context); });
  return true;
}

// Builds a deep UTF-8 copy under the lock, so the caller can keep it while other threads go on
// storing.
std::vector<MassHistoryConversation> HistoryData::Conversations() {
  std::vector<MassHistoryConversation> out;
  std::lock_guard<std::mutex> guard(lock_);
  for (const Conversation& c : conversations_) {
    MassHistoryConversation copy;
    copy.listId = Utf8(c.listId);
    copy.members = c.members;
    for (const Message& m : c.messages) {
      MassHistoryMessage message;
      message.uuid = Utf8(m.uuid);
      message.messageId = m.messageId;
      message.direction = m.direction;
      message.status = m.status;
      message.contentType = Utf8(m.contentType);
      message.content = Utf8(m.content);
      message.time = m.time;
      message.sent = m.sent;
      message.flags = m.flags;
      message.value = m.value;
      copy.messages.push_back(std::move(message));
    }
    out.push_back(std::move(copy));
  }
  return out;
}

// Copy and clear happen under one lock, so each record is handed out once, oldest first.
std::vector<SentMassMessageRecord> HistoryData::TakeSent() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<SentMassMessageRecord> out(sent_.begin(), sent_.end());
  sent_.clear();
  return out;
}

std::map<std::string, std::string> HistoryData::Statuses(const std::string& messageUuid) {
  std::map<std::string, std::string> out;
  std::lock_guard<std::mutex> guard(lock_);
  auto it = statuses_.find(Wide(messageUuid));
  if (it == statuses_.end())
    return out;
  for (const auto& entry : it->second)
    out[entry.first.ToUTF8()] = entry.second.ToUTF8();
  return out;
}

// Completions already held, the hold mode and the refusing flag are left as they are.
void HistoryData::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  conversations_.clear();
  statuses_.clear();
  sent_.clear();
}

// Turning the hold off does not run what is already held; that takes a call to Release.
void HistoryData::Hold(bool hold) {
  std::lock_guard<std::mutex> guard(lock_);
  hold_ = hold;
}

// The queue is swapped out under the lock and run without it, in the order it was filled. If a
// completion starts another load while the hold is on, the new completion goes to held_ and waits
// for the next Release, so the loop is finite and the returned count excludes it.
size_t HistoryData::Release() {
  std::deque<std::function<void()>> due;
  {
    std::lock_guard<std::mutex> guard(lock_);
    due.swap(held_);
  }
  for (auto& completion : due)
    completion();
  return due.size();
}

size_t HistoryData::HeldCount() {
  std::lock_guard<std::mutex> guard(lock_);
  return held_.size();
}

// This and the functions below forward to the history of the running host. Without a host the
// readers return empty results or 0, and the setters do nothing.
std::vector<MassHistoryConversation> MassHistory() {
  Runtime* rt = Rt();
  return rt ? rt->history.Conversations() : std::vector<MassHistoryConversation>();
}

std::vector<SentMassMessageRecord> TakeSentMassMessages() {
  Runtime* rt = Rt();
  return rt ? rt->history.TakeSent() : std::vector<SentMassMessageRecord>();
}

std::map<std::string, std::string> MassStatuses(const std::string& messageUuid) {
  Runtime* rt = Rt();
  return rt ? rt->history.Statuses(messageUuid) : std::map<std::string, std::string>();
}

void ClearMassHistory() {
  if (Runtime* rt = Rt())
    rt->history.Clear();
}

void HoldHistoryCompletions(bool hold) {
  if (Runtime* rt = Rt())
    rt->history.Hold(hold);
}

size_t ReleaseHistoryCompletions() {
  Runtime* rt = Rt();
  return rt ? rt->history.Release() : 0;
}

size_t HeldHistoryCompletionCount() {
  Runtime* rt = Rt();
  return rt ? rt->history.HeldCount() : 0;
}

void SetHistoryRefusing(bool refusing) {
  if (Runtime* rt = Rt())
    rt->history.SetRefusing(refusing);
}

void SetHistoryAbsent(bool absent) {
  if (Runtime* rt = Rt())
    rt->history.absent = absent;
}

}  // namespace kelhost

namespace kelhost {

// The returned object is a member of this history, so the caller does not own it and it lives as
// long as the history does.
IKelContactData* HistoryData::OpenContactData(int kind) {
  return kind == 0 && !absent ? &contacts : nullptr;
}

}  // namespace kelhost
