#include "BusinessLayer.h"

#include "framework/KelFrameworkV2.h"

CBusiness_Layer::CBusiness_Layer()
    : framework_(kel::globalFrameworkV2()),
      frameworkV1_(framework_ ? framework_->GetFrameworkV1() : nullptr) {}

CBusiness_Layer::~CBusiness_Layer() = default;

CBusiness_Layer& CBusiness_Layer::operator=(const CBusiness_Layer& other) {
  framework_ = other.framework_;
  frameworkV1_ = other.frameworkV1_;
  return *this;
}

void CBusiness_Layer::GetSSOToken(unsigned long) {}
void CBusiness_Layer::GetASToken(unsigned long) {}
void CBusiness_Layer::epid(unsigned long) {}
void CBusiness_Layer::SetNavigationBar(unsigned long) {}
void CBusiness_Layer::HiddenNavigationBar(unsigned long) {}
void CBusiness_Layer::OnBrowserClose(unsigned long) {}
void CBusiness_Layer::GetCurrentUserInfo(unsigned long) {}
void CBusiness_Layer::GetBuddyInfo(unsigned long) {}
void CBusiness_Layer::GetEnterpriseGroupList(unsigned long) {}
void CBusiness_Layer::GetGroupMembers(unsigned long) {}
void CBusiness_Layer::GetGroupMemberInfo(unsigned long) {}
void CBusiness_Layer::GetGroupInfo(unsigned long) {}
void CBusiness_Layer::GetOwnerGroups(unsigned long) {}
void CBusiness_Layer::GetServerTime(unsigned long) {}
void CBusiness_Layer::OpenGroupChat(unsigned long) {}
void CBusiness_Layer::SelectContact(unsigned long, HWND) {}

void CBusiness_Layer::PostMsgToCefCtrl(UI::ICefCtrl*, unsigned, WPARAM, LPARAM) {}

bool CBusiness_Layer::GetBuddyMobileVec(unsigned long, std::vector<std::string>&) {
  return false;
}
bool CBusiness_Layer::GetGroupMobileVec(unsigned long, std::string&, std::vector<std::string>&) {
  return false;
}
bool CBusiness_Layer::GetMobileList(const JsonObject&, std::vector<std::string>&) {
  return false;
}
bool CBusiness_Layer::GetGruopMemberInfo(std::string,
                                         const std::vector<std::string>&,
                                         std::string&) {
  return false;
}
bool CBusiness_Layer::GetGroupMemberInfoByMobile(std::string, std::string, std::string&) {
  return false;
}
const wchar_t* CBusiness_Layer::GetStringBuffer(const std::wstring&) {
  return nullptr;
}
bool CBusiness_Layer::HaveOrgAddressBook() {
  return false;
}

std::string PersonPortraitDataUrl(const std::string&) {
  return std::string();
}
std::string GroupPortraitDataUrl(const std::string&) {
  return std::string();
}
std::string PortraitFileToDataUrl(const std::wstring&) {
  return std::string();
}
std::wstring DefaultPortraitPath() {
  return std::wstring();
}
