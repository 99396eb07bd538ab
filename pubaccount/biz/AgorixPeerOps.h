// What the outgoing messages and the conversation opener ask of the biz's message
// features: the account's host contact, the recent-list entry, the chat history and
// the account's details. The biz holds one set (AgorixBiz::SetPeerOps); HostPeerOps is
// the one it starts with.
//
// Threads: every operation is called on the host's worker queue 2. Ownership: the
// arguments are borrowed for the call; answers are copies.
#pragma once

#include <string>

#include "basekit/KelString.h"
#include "pubaccount/biz/AgorixRecords.h"
#include "toolkit/MicroTime.h"

namespace agorix {

// An account's host contact, copied.
struct AccountContact {
  std::string userId;
  std::string displayName;
  std::string accountKind;  // "6": a subscription-type account
};

class IAgorixPeerOps {
 public:
  virtual ~IAgorixPeerOps() = default;
  // The host contact of `account` (the id as given, not normalised); false when the
  // host has none.
  virtual bool FindAccountContact(const std::string& account, AccountContact& out) = 0;
  // Refreshes the account's recent-list entry from the record.
  virtual void UpdateRecentContact(const KelPublicMsgStruct& record) = 0;
  // Writes one message into the account's chat history.
  virtual void SaveChatMsgToHistory(const ExplodedTime& time,
                                    const std::string& uuid,
                                    const kel::KelString& body,
                                    const std::string& accountId,
                                    bool own,
                                    const kel::KelString& peerName) = 0;
  // Asks the platform for the account's details.
  virtual void GetPublicDetail(const kel::KelString& accountId) = 0;
};

// The set the biz starts with: the account's contact is the host's
// (IKelOwnerInfoFriendListData::GetContactByUri with the id as given); the recent list
// and the history are the biz's own (AgorixBiz::UpdateRecentContact and
// AgorixBiz::SaveChatMsgToHistory), the detail request the account requests'
// (AgorixAccountRequests::GetPublicDetail).
class HostPeerOps : public IAgorixPeerOps {
 public:
  bool FindAccountContact(const std::string& account, AccountContact& out) override;
  void UpdateRecentContact(const KelPublicMsgStruct& record) override;
  void SaveChatMsgToHistory(const ExplodedTime& time,
                            const std::string& uuid,
                            const kel::KelString& body,
                            const std::string& accountId,
                            bool own,
                            const kel::KelString& peerName) override;
  void GetPublicDetail(const kel::KelString& accountId) override;
};

}  // namespace agorix
