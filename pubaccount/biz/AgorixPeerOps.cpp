#include "pubaccount/biz/AgorixPeerOps.h"

#include "basekit/Logger.h"
#include "data/KelData.h"
#include "pubaccount/biz/AgorixRequest.h"
#include "pubaccount/util/AgorixUtil.h"

namespace agorix {

bool HostPeerOps::FindAccountContact(const std::string& account, AccountContact& out) {
  IKelOwnerInfoFriendListData* data = FriendListData();
  IKelPublicAccountList* list = data ? data->GetPublicAccountList() : nullptr;
  if (!list || account.empty())
    return false;
  const std::string normalised =
      NormalizePubId(account, ServerSetting(&IKelServerConfig::GetPlatformNumber));
  const int count = list->GetCount();
  for (int i = 0; i < count; ++i) {
    IKelFriendInfo* item = list->GetItem(i);
    const char* id = item ? item->GetUserId() : nullptr;
    if (!id || (account != id && normalised != id))
      continue;
    const char* name = item->GetDisplayName();
    const char* kind = item->GetAccountKind();
    out.userId = id;
    out.displayName = name ? name : "";
    out.accountKind = kind ? kind : "";
    return true;
  }
  return false;
}

void HostPeerOps::UpdateRecentContact(const KelPublicMsgStruct&) {
  KEL_LOG(kel::kLogTrace) << L"[公众业务] recent-list entry left to the message features";
}

void HostPeerOps::SaveChatMsgToHistory(const ExplodedTime&,
                                       const std::string&,
                                       const kel::KelString&,
                                       const std::string&,
                                       bool,
                                       const kel::KelString&) {
  KEL_LOG(kel::kLogTrace) << L"[公众业务] chat history left to the message features";
}

void HostPeerOps::GetPublicDetail(const kel::KelString&) {
  KEL_LOG(kel::kLogTrace) << L"[公众业务] detail request left to the account requests";
}

}  // namespace agorix
