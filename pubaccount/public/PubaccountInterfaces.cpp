// The key functions of the public-account plug-in's public interfaces: their type
// information and vtables live in this one library, so a cast to them works in every
// plug-in that links it.
#include "pubaccount/public/IAgorixBiz.h"
#include "pubaccount/public/IAgorixUI.h"
#include "pubaccount/public/IAgorixUISide.h"

IAgorixUI::~IAgorixUI() = default;
IAgorixBiz::~IAgorixBiz() = default;
IAgorixUISide::~IAgorixUISide() = default;

void IAgorixUISide::SetCurrentAccount(const std::string&) {}
void IAgorixUISide::OpenSubscribeChatDlg(const kel::KelString&, const kel::KelString&) {}
void IAgorixUISide::OpenChatFromList(const kel::KelString&) {}
void IAgorixUISide::OnMenusLoaded(const std::string&, const std::vector<AgorixMenuItem>&) {}
agorix::IAgorixMsgUISide::~IAgorixMsgUISide() = default;
