// The recording views of types 106, 161 and 244 (a conversation's chat view) behind
// UIComponentManager's UI messages.
#include <atomic>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "data/KelOrgTree.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/runtime/MessageLoop.h"
#include "platform/host/runtime/OrgTree.h"
#include "platform/hostui/ComponentManager.h"
#include "platform/hostui/control/OrgViewControl.h"

namespace kelhost {

namespace {

constexpr intptr_t kContactViewHandle = 106;
// Named views count up from 161, so their handles cannot meet the contact view's 106. SendMessage
// relies on this when it tests the range.
constexpr intptr_t kNodeViewHandle = 161;
constexpr size_t kMaxMessages = 4096;
// The messages whose payload hands an object to the view, and where it sits.
constexpr int kDeptMembersLoaded = 236;
constexpr int kSubDepartmentsLoaded = 241;
// The object's address is read from byte 128 of the payload, so with 8-byte pointers the payload
// needs at least 136 bytes.
constexpr size_t kObjectOffset = 128;

std::atomic<bool> g_viewsPresent{true};
std::mutex g_mutex;
std::deque<OrgViewMessage> g_messages;        // guarded by g_mutex
std::map<intptr_t, std::string> g_nodeViews;  // handle -> key name; guarded by g_mutex
// Filled together with g_nodeViews under one lock; every handle in one map is also in the other.
std::map<intptr_t, int> g_viewTypes;          // handle -> view type (161, 244); g_mutex

// Takes over what a 236 or 241 payload carries and deletes it; the record keeps a copy.
void TakeObject(OrgViewMessage& record, const KelUIMessage& message) {
  if (message.messageId != kDeptMembersLoaded && message.messageId != kSubDepartmentsLoaded)
    return;
  if (!message.payload ||
      static_cast<size_t>(message.payloadLength) < kObjectOffset + sizeof(uintptr_t))
    return;
  uintptr_t object = 0;
  // The address sits in a plain byte buffer, so it is copied out with memcpy rather than read
  // through a cast pointer, which would need the right alignment and type.
  std::memcpy(&object, message.payload + kObjectOffset, sizeof(object));
  if (!object)
    return;
  // The message id alone decides how the address is read: 236 is a tree node, 241 a vector of id
  // strings. A wrong id would delete the object as the wrong type.
  if (message.messageId == kDeptMembersLoaded) {
    auto* node = reinterpret_cast<IKelTreeDataInfo*>(object);
    record.nodeText = DescribeOrgTree(node);
    delete node;
  } else {
    auto* ids = reinterpret_cast<std::vector<std::string>*>(object);
    record.ids = *ids;
    delete ids;
  }
}

// Runs as the queued task and ends the message's life. The payload bytes are copied first, then
// the object is taken, and only then is the payload freed, because TakeObject reads the address
// out of it.
void Deliver(KelUIMessage* message, const std::string& keyName, int viewType) {
  OrgViewMessage record;
  record.viewType = viewType;
  record.keyName = keyName;
  record.messageId = message->messageId;
  record.componentType = message->componentType;
  if (message->payload && message->payloadLength > 0)
    record.payload.assign(reinterpret_cast<const char*>(message->payload),
                          static_cast<size_t>(message->payloadLength));
  TakeObject(record, *message);
  delete[] message->payload;
  delete message;
  // Locked only for the push: describing the tree and freeing the objects happen before, so
  // readers do not wait for them.
  std::lock_guard<std::mutex> guard(g_mutex);
  if (g_messages.size() >= kMaxMessages)
    g_messages.pop_front();
  g_messages.push_back(std::move(record));
}

}  // namespace

// Drains the log: each message is handed out once, oldest first, and a second call with nothing
// delivered in between gives an empty list.
std::vector<OrgViewMessage> TakeOrgViewMessages() {
  std::lock_guard<std::mutex> guard(g_mutex);
  std::vector<OrgViewMessage> out(g_messages.begin(), g_messages.end());
  g_messages.clear();
  return out;
}

// Affects lookups and sends from now on. A message already queued is still delivered, because
// Deliver does not look at the flag.
void SetOrgViewsPresent(bool present) {
  g_viewsPresent = present;
}

namespace hostui {

// Returns 0 with a handle, or 1 with *handle at 0. Type 106 must come without a key, types 161 and
// 244 with one; other combinations fail.
int UIComponentManager::FindComponentHandle(int type,
                                            const KelComponentKey* key,
                                            intptr_t* handle) {
  if (!handle)
    return 1;
  *handle = 0;
  if (!g_viewsPresent)
    return 1;
  if (type == 106 && !key) {
    *handle = kContactViewHandle;
  } else if ((type == 161 || type == 244) && key) {
    // One handle per type and key name (244: the chat view of a conversation).
    std::string name(key->name, strnlen(key->name, sizeof(key->name)));
    // Held over both the search and the insert, so two callers asking for the same new view cannot
    // each make a handle.
    std::lock_guard<std::mutex> guard(g_mutex);
    for (const auto& view : g_nodeViews) {
      if (view.second == name && g_viewTypes[view.first] == type)
        *handle = view.first;
    }
    // Entries are not removed, so the map's size gives the next free number. Asking for "a" as
    // type 161 gives 161, "a" as type 244 gives 162, and "a" as type 161 again gives 161.
    if (!*handle) {
      *handle = kNodeViewHandle + static_cast<intptr_t>(g_nodeViews.size());
      g_nodeViews[*handle] = name;
      g_viewTypes[*handle] = type;
    }
  }
  return *handle ? 0 : 1;
}

// The payload comes zeroed and from new[], which is what the delete[] in Deliver matches. A length
// of 0 gives a message without a buffer.
KelUIMessage* UIComponentManager::AllocMessage(int payloadLength, int) {
  if (payloadLength < 0)
    return nullptr;
  auto* message = new KelUIMessage();
  message->payloadLength = payloadLength;
  if (payloadLength > 0)
    message->payload = new unsigned char[static_cast<size_t>(payloadLength)]();
  return message;
}

int UIComponentManager::SendMessage(KelUIMessage* message, int) {
  if (!message)
    return 1;
  MessageLoop* loop = HostQueueLoop(1);
  if (!g_viewsPresent || !loop ||
      (message->viewHandle != kContactViewHandle && message->viewHandle < kNodeViewHandle)) {
    FreeMessage(message);
    return 1;
  }
  // Name and type are looked up now and copied into the task, so delivery needs no second lookup.
  // A handle of 161 or more that was never given out goes through with an empty name and type 161.
  std::string keyName;
  int viewType = 106;
  if (message->viewHandle != kContactViewHandle) {
    std::lock_guard<std::mutex> guard(g_mutex);
    auto it = g_nodeViews.find(message->viewHandle);
    if (it != g_nodeViews.end())
      keyName = it->second;
    // Checked with count first, because operator[] on a missing handle would insert an entry and
    // break the pairing of the two maps.
    viewType = g_viewTypes.count(message->viewHandle) ? g_viewTypes[message->viewHandle] : 161;
  }
  // Refused here, the payload's objects stay the sender's; dropped later (the host
  // stops), they are the view's and go with the message.
  auto queued = std::make_shared<std::atomic<bool>>(false);
  Task task;
  // Both run and drop free the message, so only one of them may be called for a task, and only
  // once.
  task.run = [message, keyName, viewType]() { Deliver(message, keyName, viewType); };
  task.drop = [message, queued]() {
    if (queued->load()) {
      OrgViewMessage ignored;
      TakeObject(ignored, *message);
    }
    delete[] message->payload;
    delete message;
  };
  // After a successful Post the message belongs to the task and may already be freed, so nothing
  // below may touch it. The flag is shared by pointer and can still be set although the task was
  // moved away.
  if (!loop->Post(std::move(task)))
    return 1;
  queued->store(true);
  return 0;
}

}  // namespace hostui
}  // namespace kelhost
