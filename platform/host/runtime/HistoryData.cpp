// The host's chat history (HistoryData.h).
#include "platform/host/runtime/HistoryData.h"

#include <time.h>

#include <algorithm>
#include <utility>

#include "platform/host/runtime/Runtime.h"

namespace kelhost {
namespace {

std::string Utf8(const std::wstring& text) {
  return kel::KelString(text).ToUTF8();
}

// The local broken-down time of a time in 100 ns units since 1970.
KelHistoryTime LocalTime(int64_t unix100ns) {
  int64_t seconds = unix100ns / 10000000;
  int64_t rest = unix100ns % 10000000;
  if (rest < 0) {
    --seconds;
    rest += 10000000;
  }
  const time_t t = static_cast<time_t>(seconds);
  struct tm parts = {};
  KelHistoryTime out;
  if (!localtime_r(&t, &parts))
    return out;
  out.year = static_cast<uint16_t>(parts.tm_year + 1900);
  out.month = static_cast<uint16_t>(parts.tm_mon + 1);
  out.dayOfWeek = static_cast<uint16_t>(parts.tm_wday);
  out.day = static_cast<uint16_t>(parts.tm_mday);
  out.hour = static_cast<uint16_t>(parts.tm_hour);
  out.minute = static_cast<uint16_t>(parts.tm_min);
  out.second = static_cast<uint16_t>(parts.tm_sec);
  out.milliseconds = static_cast<uint16_t>(rest / 10000);
  return out;
}

}  // namespace

HistoryData::Conversation* HistoryData::Find(const std::wstring& listId) {
  for (Conversation& c : conversations_) {
    if (c.listId == listId)
      return &c;
  }
  return nullptr;
}

void HistoryData::Complete(std::function<void()> completion) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (hold_) {
      held_.push_back(std::move(completion));
      return;
    }
  }
  completion();
}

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
      if (!c.messages.empty()) {
        entry.lastBody = Utf8(c.messages.back().content);
        entry.lastTime = LocalTime(c.messages.back().time);
      }
      lists.push_back(std::move(entry));
    }
  }
  Complete([completion, context, lists = std::move(lists)] { completion(&lists, context); });
  return true;
}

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
  std::vector<KelMassHistoryMember> members;
  const size_t count =
      std::max({record->numbers.size(), record->userIds.size(), record->names.size()});
  for (size_t i = 0; i < count; ++i) {
    KelMassHistoryMember member;
    if (i < record->names.size())
      member.name = record->names[i].ToUTF8();
    if (i < record->userIds.size())
      member.userId = record->userIds[i].ToUTF8();
    if (i < record->numbers.size())
      member.number = record->numbers[i].ToUTF8();
    members.push_back(std::move(member));
  }
  std::lock_guard<std::mutex> guard(lock_);
  Conversation* c = Find(record->listId.str());
  if (!c) {
    conversations_.push_back(Conversation());
    c = &conversations_.back();
    c->listId = record->listId.str();
  }
  c->members = std::move(members);
  // A message stored again under its uuid replaces the earlier one.
  auto same = std::find_if(c->messages.begin(), c->messages.end(), [&](const Message& m) {
    return !message.uuid.empty() && m.uuid == message.uuid;
  });
  if (same != c->messages.end())
    c->messages.erase(same);
  c->messages.push_back(std::move(message));
  return 0;
}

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
      copy.messages.push_back(std::move(message));
    }
    out.push_back(std::move(copy));
  }
  return out;
}

void HistoryData::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  conversations_.clear();
}

void HistoryData::Hold(bool hold) {
  std::lock_guard<std::mutex> guard(lock_);
  hold_ = hold;
}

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

std::vector<MassHistoryConversation> MassHistory() {
  Runtime* rt = Rt();
  return rt ? rt->history.Conversations() : std::vector<MassHistoryConversation>();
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
