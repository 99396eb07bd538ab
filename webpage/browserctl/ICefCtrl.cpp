// UI::ICefCtrl and the library's entries.
#include "webpage/browserctl/public/ICefCtrl.h"

#include "webpage/browserctl/CefCtrl.h"

namespace UI {

CefCtrl::CefCtrl() = default;
CefCtrl::~CefCtrl() = default;
LRESULT CefCtrl::OnBrowserEvent(ICefBrowserEvent*) {
  return 0;
}

ICefCtrl::ICefCtrl() = default;
ICefCtrl::ICefCtrl(const ICefCtrl& other) : IControl(other), impl_(other.impl_) {}
ICefCtrl& ICefCtrl::operator=(const ICefCtrl& other) {
  IControl::operator=(other);
  if (ownsImpl_ && impl_ != other.impl_)
    delete impl_;
  impl_ = other.impl_;
  ownsImpl_ = 0;
  return *this;
}
ICefCtrl::~ICefCtrl() {
  if (ownsImpl_)
    delete impl_;
}
LRESULT ICefCtrl::virtualProcessMessage(UIMSG* msg, int mapId, bool hook) {
  return nvProcessMessage(msg, mapId, hook);
}
long ICefCtrl::CreateInstance(IUIApplication*, ICefCtrl**, long) {
  return 0;
}
long ICefCtrl::CreateImpl(CefCtrl* impl, long flags) {
  IControl::CreateImpl(nullptr, flags);
  if (!impl) {
    impl = new CefCtrl;
    ownsImpl_ = 1;
  }
  impl_ = impl;
  impl_->owner = this;
  impl_->ownerMessage = this;
  return 0;
}
CefCtrl* ICefCtrl::GetImpl() {
  return impl_;
}
LRESULT ICefCtrl::nvProcessMessage(UIMSG* msg, int mapId, bool hook) {
  return IControl::nvProcessMessage(msg, mapId, hook);
}
bool ICefCtrl::LoadUrl(const wchar_t* url) {
  return url != nullptr;
}
bool ICefCtrl::LoadRequest(ICefRequest*) {
  return true;
}
void ICefCtrl::CreateRequest(ICefRequest** request) {
  CreateCefRequest(request);
}
void ICefCtrl::DestroyBrowser() {}
void ICefCtrl::Reload(bool) {}
void ICefCtrl::StopLoad() {}
void ICefCtrl::GoBack() {}
void ICefCtrl::GoForward() {}
void ICefCtrl::Print() {}
HWND ICefCtrl::GetCefWindow() {
  return nullptr;
}
void ICefCtrl::SetLoaddingPage(IObject*) {}
void ICefCtrl::SetFailedPage(IObject*) {}
void ICefCtrl::SetFailedPage(const wchar_t*) {}
void ICefCtrl::SetReloadButton(IObject*) {}
void ICefCtrl::EnableConsoleLog(bool) {}
void ICefCtrl::HookFileDropEvent() {}
void ICefCtrl::ExecuteJavaScript(const wchar_t*) {}
void ICefCtrl::SendAjaxResponse(long, long, const wchar_t*, const wchar_t*) {}
std::wstring ICefCtrl::GetUrl() {
  return std::wstring();
}
void ICefCtrl::GetHtmlValue(const wchar_t*, HtmlValueCallback, void*) {}
void ICefCtrl::SetHtmlValue(const wchar_t*, const wchar_t*, const wchar_t*) {}
void ICefCtrl::GetJSValue(CEF_GET_JS_ARGS*) {}
void ICefCtrl::RegModifyHeaderCallback_Pub(ModifyHeaderCallback) {}
bool ICefCtrl::IsSuppetDevTools() {
  return false;
}
void ICefCtrl::OpenDevTools() {}
void ICefCtrl::CloseDevTools() {}

}  // namespace UI

bool RegisterUIObject(UI::IUIApplication*) {
  return true;
}
bool Webpanel_RegisterUIObject(UI::IUIApplication* app) {
  return RegisterUIObject(app);
}
void UnloadBrowser() {
  GetICefApplication();
  UI::ICefApplication::UnloadBrowser();
}
