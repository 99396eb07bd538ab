// Controls of the host's layer components 203 (contact publisher), 105 (customer-service
// conversations) and 106's command 227 (recent-contact list), of the contact setters and
// customer-service entries of data object 102, for tests and the host program. Not part
// of the host interface: system code never includes this header.
//
// The components record a copy of every command they know (the last 1024 each) and
// answer 0. Threads: any thread; readers answer copies.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kel_export.h"

namespace kelhost {

// Command 102 or 103 of layer 203 (texts UTF-8, read up to the field's first zero).
struct ContactPublisherRecord {
  int command = 0;
  std::string account;
  std::string name;
  int kind = 0;
  int second = 0;
  bool flag = false;
  int third = 0;
  bool fourth = false;
};
KEL_HOST_API std::vector<ContactPublisherRecord> TakeContactPublisherRecords();

// Command 227 of layer 106.
struct RecentContactUpdate {
  std::string account;
  bool accountTerminated = false;  // a zero within the 68 bytes
  int recentKind = 0;
  int64_t time = 0;
};
KEL_HOST_API std::vector<RecentContactUpdate> TakeRecentContactUpdates();

// Command 226 of layer 105 (texts UTF-8).
struct CustomerServiceMessage {
  std::string uid, account, number, number2, country, uuid, address, mediaType;
  int64_t time = 0;
  std::string timeText, displayText, body;
};
KEL_HOST_API std::vector<CustomerServiceMessage> TakeCustomerServiceMessages();

// Makes layer 203 or 105 absent (GetLayerComponent answers null) or present.
KEL_HOST_API void SetPubLayerAbsent(int layerId, bool absent);

// What the contact setters stored on the person or public account with this user id
// or uri (empty texts when none was stored or there is no such person).
struct ContactMessageState {
  std::string lastMsgId;
  std::string lastMsgTime;
  std::string displayText;
};
KEL_HOST_API ContactMessageState ContactMessageStateOf(const std::string& userIdOrUri);

// The customer-service entries made by GetContactByKey(number, uid), in the order made.
struct CustomerServiceEntry {
  std::string number;
  std::string uid;
  int flag = 0;
  std::string ownerAccount;
  std::string displayText;
};
KEL_HOST_API std::vector<CustomerServiceEntry> CustomerServiceEntries();

}  // namespace kelhost
