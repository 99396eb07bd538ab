/*
 * Carries the calls of HostPeerOps over to the host's friend list and to the biz singleton. A
 * contact lookup is answered here, by copying texts out of the entry found; the recent-contact,
 * history and account-detail calls go on to AgorixBiz::Instance(). UTF-8 texts are widened on the
 * way where the biz takes a KelString.
 */
#include "pubaccount/biz/AgorixPeerOps.h"

#include "data/KelData.h"
#include "pubaccount/biz/AgorixAccountRequests.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/biz/AgorixRequest.h"
#include "toolkit/TextConv.h"

namespace agorix {

bool HostPeerOps::FindAccountContact(const std::string& account, AccountContact& out) {
  IKelOwnerInfoFriendListData* data = FriendListData();
  IKelContactInfo* contact = data ? data->GetContactByUri(account.c_str()) : nullptr;
  // Without friend list data or a matching contact, `out` keeps what it held.
  if (!contact)
    return false;
  const char* id = contact->GetUserId();
  const char* name = contact->GetDisplayName();
  const char* kind = contact->GetAccountKind();
  // A std::string must not be assigned a null pointer, so a missing text becomes empty. True
  // therefore means only that the contact exists; its fields may still be empty.
  out.userId = id ? id : "";
  out.displayName = name ? name : "";
  out.accountKind = kind ? kind : "";
  return true;
}

void HostPeerOps::UpdateRecentContact(const KelPublicMsgStruct& record) {
  AgorixBiz::Instance()->UpdateRecentContact(&record);
}

void HostPeerOps::SaveChatMsgToHistory(const ExplodedTime& time,
                                       const std::string& uuid,
                                       const kel::KelString& body,
                                       const std::string& accountId,
                                       bool own,
                                       const kel::KelString& peerName) {
  AgorixBiz::Instance()->SaveChatMsgToHistory(time, kel::KelString(Utf8StringToWide(uuid)), body,
                                              kel::KelString(Utf8StringToWide(accountId)), own,
                                              peerName);
}

void HostPeerOps::GetPublicDetail(const kel::KelString& accountId) {
  AgorixBiz::Instance()->AccountRequests().GetPublicDetail(accountId);
}

}  // namespace agorix
