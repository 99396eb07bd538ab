// Layer components the host registers in its layer registry
// (IKelFramework::GetLayerRegistry, IKelLayerRegistry::GetLayerComponent) and the
// commands plug-ins execute on them.
//
// Threads: Execute may be called from any thread. Ownership: the host owns the
// components for as long as it runs; callers never delete them. What a command points at
// is borrowed for the call (the component copies what it keeps).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "basekit/KelString.h"
#include "framework/IKelFramework.h"
#include "kel_export.h"

// Layer component 106: the host's contact list.
constexpr int kKelContactListLayerId = 106;

// One command to a layer component: its number and two arguments.
struct KelLayerCommand {
  int32_t id = 0;
  void* data = nullptr;
  intptr_t extra = 0;
};

class KEL_IFACE IKelLayerComponent : public IKelComponentBase {
 public:
  ~IKelLayerComponent() override;
  // Runs the command; the answer is what the command fixes (0 when it fixes nothing).
  virtual intptr_t Execute(const KelLayerCommand* command) = 0;
};

// The contact list's command 244: open a person's contact. `data` points at a
// KelOpenContactRecord.
constexpr int32_t kKelContactListOpenContact = 244;

// The person command 244 opens, 656 bytes, all zero first; each text is zero-terminated
// narrow (UTF-8) text within its field.
struct KelOpenContactRecord {
  char uri[128];    // offset 0
  int32_t zero;     // offset 128, always 0
  char userId[65];  // offset 132
  char pad1[7];     // offset 197
  char name[128];   // offset 204
  char rest[324];   // offset 332
};
static_assert(sizeof(KelOpenContactRecord) == 656, "command 244 carries 656 bytes");
static_assert(offsetof(KelOpenContactRecord, userId) == 132, "user id at 132");
static_assert(offsetof(KelOpenContactRecord, name) == 204, "name at 204");

class KEL_IFACE IKelContactListPubliser : public IKelLayerComponent {
 public:
  ~IKelContactListPubliser() override;
};

// Layer component 134: the host's event layer, with which modules subscribe by their
// name to the host's numbered events.
constexpr int kKelEventLayerId = 134;

struct KelEventListener;  // framework/KelServices.h

class KEL_IFACE IKelLayerComponentImpl : public IKelComponentBase {
 public:
  ~IKelLayerComponentImpl() override;
  // Subscribes the listener's module to `event` (the record is copied). 0 when taken;
  // non-zero for a null record.
  virtual int SubscribeId(int event, const KelEventListener* listener) = 0;
};

// Layer component 203: the host's contact publisher, which shows a person's or account's
// entry. Command 102 publishes the entry, command 103 clears its unread state; `data`
// points at a KelLayerContactRecord.
constexpr int kKelContactPublisherLayerId = 203;
constexpr int32_t kKelContactPublish = 102;
constexpr int32_t kKelContactClearUnread = 103;

// The entry command 102 or 103 names. Texts are zero-terminated UTF-8 within their
// fields; the fields the command does not name keep these defaults.
struct KelLayerContactRecord {
  char account[129] = {};  // the user id or account id
  char name[257] = {};
  kel::KelString extra;
  int32_t kind = 1;
  int32_t second = 1;
  uint8_t flag = 1;  // command 102: false for a subscription-type account
  int32_t third = 0;
  uint8_t fourth = 1;
};

// Layer component 106's command 227: put a conversation first in the recent-contact list.
// `data` points at a KelRecentContactRecord.
constexpr int32_t kKelRecentContactUpdate = 227;

struct KelRecentContactRecord {
  char account[68] = {};  // zero-terminated UTF-8
  int32_t recentKind = 0;
  int64_t time = 0;  // seconds since 1970
};

// Layer component 105: the host's customer-service conversations. Command 226 hands it a
// message a customer-service agent sent for a public account; `data` points at a
// CustomerServiceMsgRecord.
constexpr int kKelCustomerServiceLayerId = 105;
constexpr int32_t kKelCustomerServiceMessage = 226;

struct CustomerServiceMsgRecord {
  std::string uid;      // "uid:" + number
  std::string account;  // the public account's id
  std::string number;   // the customer's number
  std::string number2;  // the number again
  std::string country;  // "86"
  std::string uuid;     // the message's uuid
  std::string address;  // the whole customer address text
  std::string mediaType;
  int64_t time = 0;  // 100 ns units since 1970
  kel::KelString timeText;
  kel::KelString displayText;
  kel::KelString body;
};
