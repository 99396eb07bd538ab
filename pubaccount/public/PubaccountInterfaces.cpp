// The key functions of the public-account plug-in's public interfaces: their type
// information and vtables live in this one library, so a cast to them works in every
// plug-in that links it.
#include "pubaccount/public/IAgorixBiz.h"
#include "pubaccount/public/IAgorixUI.h"
#include "pubaccount/public/IAgorixUISide.h"

IAgorixUI::~IAgorixUI() = default;
void IAgorixUI::ActivateSubscriptionPage() {}
void IAgorixUI::ParsePublicMenu(const kel::KelString&) {}
std::string IAgorixUI::GetCurrentAccountId() {
  return std::string();
}
void IAgorixUI::SendChatMessage(agorix::KelSendChatMessageArgs*) {}
void IAgorixUI::SendDisplayedReport(const AgorixDisplayedReportArgs*) {}
void IAgorixUI::SendActiveMessage(const AgorixActiveMessageArgs*) {}
void IAgorixUI::QueryCustomerOnline(const kel::KelString&) {}
void IAgorixUI::SetCustomerOnline(const kel::KelString&, int) {}
void IAgorixUI::OpenChatPage(UI::IListItemBase*, const std::string&, const std::string&) {}
void IAgorixUI::CreateChatPage(UI::IListItemBase*) {}
void IAgorixUI::OnChatClosed(const kel::KelString&) {}
void IAgorixUI::DestroySubscriptionPage() {}
IAgorixBiz::~IAgorixBiz() = default;
IAgorixUISide::~IAgorixUISide() = default;

void IAgorixUISide::SetCurrentAccount(const std::string&) {}
void IAgorixUISide::OpenSubscribeChatDlg(const kel::KelString&, const kel::KelString&) {}
void IAgorixUISide::OpenChatFromList(const kel::KelString&) {}
void IAgorixUISide::OnMenusLoaded(const std::string&, const std::vector<AgorixMenuItem>&) {}
agorix::IAgorixMsgUISide::~IAgorixMsgUISide() = default;
