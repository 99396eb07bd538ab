// The biz's account requests and customer-service state: the two objects live as long as
// the library (function-local statics beside the biz singleton) and reach the host and the
// biz through one link object.
#include <string>
#include <vector>

#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "messaging/transport/public/IKelMqttClient.h"
#include "pubaccount/biz/AgorixAccountRequests.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/biz/AgorixCustomerService.h"
#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/HostPublishers.h"

namespace {

constexpr int kMessagingComponentId = 3;

std::string OwnerUserId(AgorixBiz& biz) {
  IKelContactInfo* owner = biz.OwnerInfo();
  const char* id = owner ? owner->GetUserId() : nullptr;
  return id ? std::string(id) : std::string();
}

// Writes a reply text as the account's cache file; an id that cannot name a folder gets
// none.
void SaveAccountFile(AgorixBiz& biz,
                     const std::string& text,
                     const std::string& accountId,
                     const wchar_t* name) {
  const std::string owner = OwnerUserId(biz);
  const std::wstring folder =
      owner.empty() ? std::wstring() : agorix::GetAgorixAccountFolder(owner, accountId);
  if (folder.empty())
    return;
  agorix::SaveCompressedTextFile(folder, name, kel::KelString::FromUTF8(text.c_str()).c_str());
}

class BizRequestsLink final : public agorix::IAccountRequestsHost,
                              public agorix::ICustomerServiceHost {
 public:
  std::string NumberPrefix() override { return AgorixBiz::Instance()->GetNumberPrefix(); }
  std::string ServiceUri() override { return AgorixBiz::Instance()->GetServiceUri(); }
  void SaveDetailFile(const std::string& text, const std::string& accountId) override {
    SaveAccountFile(*AgorixBiz::Instance(), text, accountId, L"Info");
  }
  void SaveMenuFile(const std::string& text, const std::string& accountId) override {
    AgorixBiz& biz = *AgorixBiz::Instance();
    SaveAccountFile(biz, text, agorix::NormalizePubId(accountId, biz.GetNumberPrefix()),
                    L"PubMenu");
  }
  // The detail refresh and the logo of a detail answer belong to the account's detail
  // files; this build hands them nothing yet.
  void ApplyDetail(const kel::KelString&, const kel::KelString&) override {}
  void RefreshPublicDetail(const std::string&) override {}
  void RequestAgorixList() override { AgorixBiz::Instance()->RequestAgorixList(); }
  void SetSubscribedJustNow() override { AgorixBiz::Instance()->SetSubscribedJustNow(); }
  IKelMqttClient* MessagingClient() override {
    IKelFramework* framework = AgorixBiz::Instance()->Framework();
    IKelComponentRegistry* registry = framework ? framework->GetComponentRegistry() : nullptr;
    return registry ? static_cast<IKelMqttClient*>(registry->FindComponent(kMessagingComponentId))
                    : nullptr;
  }
  std::vector<std::string> ListedAccountIds() override {
    std::vector<std::string> ids;
    IKelOwnerInfoFriendListData* data = agorix::FriendListData();
    IKelPublicAccountList* list = data ? data->GetPublicAccountList() : nullptr;
    const int count = list ? list->GetCount() : 0;
    for (int i = 0; i < count; ++i) {
      IKelFriendInfo* item = list->GetItem(i);
      const char* id = item ? item->GetUserId() : nullptr;
      if (id)
        ids.emplace_back(id);
    }
    return ids;
  }
  IAgorixRequestsUISide* UISide() override {
    return FindUIPublisher<IAgorixRequestsUISide>(kAgorixModuleName);
  }
  IAgorixRequestsUISide* CustomerUISide() override { return UISide(); }
};

BizRequestsLink& Link() {
  static BizRequestsLink link;
  return link;
}

}  // namespace

agorix::AgorixAccountRequests& AgorixBiz::AccountRequests() {
  static agorix::AgorixAccountRequests requests(&Link());
  return requests;
}

agorix::AgorixCustomerService& AgorixBiz::CustomerService() {
  static agorix::AgorixCustomerService service(&Link());
  return service;
}

void AgorixBiz::OnRecvPubAccNotify(rcs::msg::RecvMessageInfo* message) {
  AccountRequests().OnRecvPubAccNotify(message);
}
