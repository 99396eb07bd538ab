// What the public-account biz hands its UI side about single accounts: the answers to the
// account requests (details, recent messages, complaint), a removed account and an
// account's customer-service state. Implemented, beside IAgorixUISide, by the plug-in's
// UI publisher, found by the name "com.quendo.gzpingtai" (dynamic_cast of
// kel::KelFrameworkV2::GetUIPublisher's answer). Without one the results are dropped.
//
// Threads: every operation is called on queue 1 (the UI thread), from a runnable the biz
// posted. Ownership: the arguments are the runnable's own copies, borrowed for the call;
// the UI side copies what it keeps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "basekit/KelString.h"
#include "kel_export.h"

// An account's details from the platform's "getpublicdetail" answer.
struct AgorixAccountDetails {
  kel::KelString intro;
  kel::KelString name;
  kel::KelString logo;    // URL
  kel::KelString paUuid;  // the account id (normalised)
  kel::KelString tel;
  kel::KelString company;  // "个人" for a personal account
  kel::KelString accountType;
  int32_t activeStatus = 0;
  int32_t acceptStatus = 0;
};

// One of an account's recent messages ("getpremessage"), as the history list shows it.
struct AgorixRecentMessage {
  kel::KelString body;       // display markup
  kel::KelString timeText;   // "%04d-%02d-%02d %02d:%02d"
  kel::KelString mediaType;  // the platform's media type name
  kel::KelString accountId;
  kel::KelString msgUuid;
  int32_t activeStatus = 0;
  uint8_t isPicText = 0;
};

class KEL_IFACE IAgorixRequestsUISide {
 public:
  virtual ~IAgorixRequestsUISide();
  // The details of an account the user asked about.
  virtual void OnAccountDetails(const AgorixAccountDetails& details) = 0;
  // The account's recent messages, oldest first as the platform sent them.
  virtual void OnHistoryLoaded(const std::vector<AgorixRecentMessage>& messages) = 0;
  // A complaint was answered: `accepted` only when the platform took it (status 200);
  // a failed one (network, other status) says so, so the user is not told it was filed.
  virtual void OnReportAnswered(bool accepted) = 0;
  // The platform removed the account (UTF-8 id as the notification named it).
  virtual void OnAccountRemoved(const std::string& accountId) = 0;
  // The customer-service state ("1": online) of the account `address` (as the platform
  // named it).
  virtual void OnCustomerOnline(const std::string& address, const std::string& state) = 0;
};
