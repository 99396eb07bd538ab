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
#include "toolkit/HostPublishers.h"

namespace {

// SendChatMessageNow asks the registry for the same component with a literal 3, so the two have to
// change together.
constexpr int kMessagingComponentId = 3;

// Holds no state of its own: its calls go to the biz singleton or to the host at the time they are
// made. One object can therefore serve both interfaces, and the account requests and the customer
// service share it without locking here.
class BizRequestsLink final : public agorix::IAccountRequestsHost,
                              public agorix::ICustomerServiceHost {
 public:
  std::string NumberPrefix() override { return AgorixBiz::Instance()->GetNumberPrefix(); }
  std::string ServiceUri() override { return AgorixBiz::Instance()->GetServiceUri(); }
  void SaveDetailFile(const std::string& text, const std::string& accountId) override {
    AgorixBiz::Instance()->SaveDetailFile(text, accountId);
  }
  void SaveMenuFile(const std::string& text, const std::string& accountId) override {
    AgorixBiz::Instance()->SaveMenuFile(text, accountId);
  }
  void ApplyDetail(const kel::KelString& logo, const kel::KelString& accountId) override {
    AgorixBiz::Instance()->ApplyDetail(logo, accountId);
  }
  void RefreshPublicDetail(const std::string& accountId) override {
    AgorixBiz::Instance()->RefreshPublicDetail(accountId);
  }
  void RequestAgorixList() override { AgorixBiz::Instance()->RequestAgorixList(); }
  void SetSubscribedJustNow() override { AgorixBiz::Instance()->SetSubscribedJustNow(); }
  IKelMqttClient* MessagingClient() override {
    IKelFramework* framework = AgorixBiz::Instance()->Framework();
    IKelComponentRegistry* registry = framework ? framework->GetComponentRegistry() : nullptr;
    // The cast is unchecked: the component id alone vouches for the type. A null from the registry
    // stays null.
    return registry ? static_cast<IKelMqttClient*>(registry->FindComponent(kMessagingComponentId))
                    : nullptr;
  }
  // Copies the ids, so the result stays valid when the host's list changes later. Null items and
  // items without an id are skipped: three items with one null give two ids. An empty result can
  // mean an empty list or a host that has none yet.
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
  // Both features report to the same UI publisher, so a change to UISide() redirects the customer
  // service as well.
  IAgorixRequestsUISide* CustomerUISide() override { return UISide(); }
};

// Both statics below call this while they are being built, so the link is complete before either
// of them. Statics are destroyed in reverse order, which keeps the link alive until both are gone.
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

// May be the call that first builds the requests object; the record is passed on unread.
void AgorixBiz::OnRecvPubAccNotify(rcs::msg::RecvMessageInfo* message) {
  AccountRequests().OnRecvPubAccNotify(message);
}
