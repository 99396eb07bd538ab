// CPagebridge: the page request entry and its routing.
#include "webpage/jsbridge/public/Pagebridge.h"

CPagebridge::CPagebridge() = default;

CPagebridge::~CPagebridge() {
  Cmap_CallbackData::get()->DelJsCallbacksOf(this);
}

CPagebridge& CPagebridge::operator=(const CPagebridge& other) {
  if (this == &other)
    return *this;
  control_ = other.control_;
  ownerWindow_ = other.ownerWindow_;
  allowedOrigins_ = other.allowedOrigins_;
  return *this;
}

void CPagebridge::SetCefCtrl(UI::ICefCtrl* control, HWND owner) {
  control_ = control;
  ownerWindow_ = owner;
}

bool CPagebridge::AllowOrigin(const std::wstring& url) {
  return false;
}

bool CPagebridge::PublicUrl(std::wstring url) {
  return false;
}

bool CPagebridge::JsReq(const wchar_t* text) {
  return false;
}

void CPagebridge::Ref_SelectContectDlg(
    int refType,
    std::vector<std::pair<unsigned long long, std::wstring>>& members,
    void* context) {}

bool CPagebridge::RoutingReqest(unsigned long id) {
  return false;
}

bool CPagebridge::PubInterface(unsigned long id, bool& passOn) {
  passOn = true;
  return false;
}

bool CPagebridge::OtherInterface(unsigned long id, bool& passOn) {
  passOn = false;
  return RoutingReqest(id);
}

bool CPagebridge::QueueBusiness(unsigned long id, void (*operation)(CPagebridge*, unsigned long)) {
  return false;
}

bool CPagebridge::OnLoadUrl(unsigned long id) {
  return false;
}

bool CPagebridge::OnGoHomePage(unsigned long id) {
  return false;
}

bool CPagebridge::IsAllowedOrigin(const std::string& origin) const {
  return false;
}
