// What the public-account biz hands to its UI side: the plug-in's UI publisher, found
// by the name "com.quendo.gzpingtai" (dynamic_cast of kel::KelFrameworkV2::GetUIPublisher's
// answer). Without a UI publisher of this kind the results are dropped.
//
// Threads: every operation is called on queue 1 (the UI thread), from a runnable the biz
// posted. Ownership: the arguments are the runnable's copies, borrowed for the call;
// the list entries themselves are the host's (host data 102), valid while it runs.
#pragma once

#include <cstdint>
#include <vector>

#include "basekit/KelString.h"
#include "kel_export.h"

class IKelFriendInfo;  // data/KelData.h

// The state of a chat attachment as the host reported it (command 208): four texts and
// two numbers; the fourth text names the conversation (the account's id).
struct AgorixAttachmentStatus {
  kel::KelString first;
  kel::KelString second;
  kel::KelString third;
  kel::KelString fourth;
  int32_t firstValue = 0;
  int32_t secondValue = 0;
};

class KEL_IFACE IAgorixUISide {
 public:
  virtual ~IAgorixUISide();
  // The account list is complete (every logo downloaded or given up): the host's list
  // entries, in the platform's order.
  virtual void OnAgorixListLoaded(const std::vector<IKelFriendInfo*>& items) = 0;
  // An attachment of a conversation changed its state; the account's chat view shows it.
  virtual void OnAttachmentStatus(const AgorixAttachmentStatus& status) = 0;
};
