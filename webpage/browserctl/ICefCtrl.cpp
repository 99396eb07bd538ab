// UI::ICefCtrl, its creator and the library's entries.
#include "webpage/browserctl/public/ICefCtrl.h"

#include <string>

#include "basekit/DevTools.h"
#include "basekit/Logger.h"
#include "toolkit/TextConv.h"
#include "toolkit/UrlForLog.h"
#include "webpage/browserctl/CefCtrl.h"

namespace UI {

namespace {

// {D26E2351-E7E6-4B3B-A698-E6718D3C4BB0}
constexpr GUID kCefCtrlClsid = {0xD26E2351,
                                0xE7E6,
                                0x4B3B,
                                {0xA6, 0x98, 0xE6, 0x71, 0x8D, 0x3C, 0x4B, 0xB0}};

// A URL as a log line may show it: no query or fragment (pages carry tokens there) and
// no user information.
std::string LoggedUrl(const wchar_t* url) {
  // The temporary UTF-8 string lives until the end of the full expression, so the pointer taken
  // from it stays valid for the call.
  return UrlPathForLog(WideToUtf8(url).c_str());
}

}  // namespace

ICefCtrl::ICefCtrl() = default;

// ownsImpl_ keeps its default 0 here, so destroying the copy leaves the implementation alone. The
// implementation's owner is still the control that CreateImpl bound to it, and the copy's impl_ is
// usable only while that implementation exists.
ICefCtrl::ICefCtrl(const ICefCtrl& other) : IControl(other), impl_(other.impl_) {}

ICefCtrl& ICefCtrl::operator=(const ICefCtrl& other) {
  if (this == &other)
    return *this;
  IControl::operator=(other);
  // When both controls already share one implementation, deleting it would leave the pointer taken
  // from other dangling.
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

// The answer is 0 on the failure path too, where *out is not written. A caller that must tell the
// two apart sets *out to null beforehand. With a null out the control is created, sent its create
// message and deleted again.
long ICefCtrl::CreateInstance(IUIApplication* app, ICefCtrl** out, long flags) {
  auto* made = new UIObjCreator<ICefCtrl>;
  // The implementation has to exist before the create message is sent, because without one
  // nvProcessMessage passes messages to the base control alone.
  made->CreateImpl(nullptr, flags);
  if (UISendMessage(made, UI_MSG_CONTROL_CREATE, reinterpret_cast<WPARAM>(app), 0) < 0) {
    delete made;
    return 0;
  }
  if (out)
    *out = made;
  else
    delete made;
  return 0;
}

long ICefCtrl::CreateImpl(CefCtrl* impl, long flags) {
  IControl::CreateImpl(nullptr, flags);
  if (!impl) {
    // A repeated call with a null impl replaces the implementation this control owns, so the old
    // one is deleted first. Pages, flags and the URL stored in it go with it, since the new one
    // starts from its defaults.
    if (ownsImpl_)
      delete impl_;
    impl = new CefCtrl;
    ownsImpl_ = 1;
  }
  impl_ = impl;
  // The back pointer is what the implementation uses to reach the window, the geometry and the
  // notification target, so it is set before any message can arrive.
  impl_->owner = this;
  return 0;
}

CefCtrl* ICefCtrl::GetImpl() {
  return impl_;
}

LRESULT ICefCtrl::nvProcessMessage(UIMSG* msg, int mapId, bool hook) {
  if (!msg)
    return 0;
  // Without an implementation the base class answers, with hook passed as false and its result
  // reduced to 1 or 0.
  if (!impl_)
    return IControl::nvProcessMessage(msg, mapId, false) ? 1 : 0;
  // Handling one message can send another to this same control. Saving both values and putting
  // them back afterwards lets the outer handler find its own message and handled flag again once
  // the nested call returns.
  UIMSG* const previous = GetCurMsg();
  const bool previousHandled = IsMsgHandled();
  SetCurMsg(msg);
  SetMsgHandled(false);
  const LRESULT result = impl_->ProcessMessage(msg, mapId, hook);
  SetCurMsg(previous);
  SetMsgHandled(previousHandled);
  return result;
}

bool ICefCtrl::LoadUrl(const wchar_t* url) {
  if (!url)
    return false;
  kel::Logger(kel::kLogTrace, "UI::ICefCtrl::LoadUrl", "Src\\icefctrl", 13)
      << "[CEF]--[LoadUrl]--Url:" << LoggedUrl(url);
  if (impl_)
    impl_->LoadUrl(url);
  // True says only that url was not null, even when no implementation exists. A load that fails is
  // reported later through CEFCTRL_NOTIFY_LOAD_FAILED.
  return true;
}

bool ICefCtrl::LoadRequest(ICefRequest* request) {
  if (impl_)
    impl_->LoadRequest(request);
  return true;
}

void ICefCtrl::CreateRequest(ICefRequest** request) {
  CreateCefRequest(request);
}

void ICefCtrl::DestroyBrowser() {
  if (impl_)
    impl_->DestroyBrowser();
}

void ICefCtrl::Reload(bool back) {
  if (impl_)
    impl_->Reload(back);
}

void ICefCtrl::StopLoad() {
  if (impl_ && impl_->browser)
    impl_->browser->StopLoad();
}

void ICefCtrl::GoBack() {
  if (impl_ && impl_->browser)
    impl_->browser->GoBack();
}

void ICefCtrl::GoForward() {
  if (impl_ && impl_->browser)
    impl_->browser->GoForward();
}

void ICefCtrl::Print() {
  if (impl_ && impl_->browser)
    impl_->browser->Print();
}

HWND ICefCtrl::GetCefWindow() {
  return impl_ && impl_->browser ? impl_->browser->GetCefWindowHandle() : nullptr;
}

void ICefCtrl::SetLoaddingPage(IObject* page) {
  if (impl_)
    impl_->loadingPage = page;
}

void ICefCtrl::SetFailedPage(IObject* page) {
  if (impl_)
    impl_->failedPage = page;
}

void ICefCtrl::SetFailedPage(const wchar_t* url) {
  // A std::wstring cannot be assigned a null pointer, so null is stored as an empty string and
  // clears an earlier URL.
  if (impl_)
    impl_->failedPageUrl = url ? url : L"";
}

void ICefCtrl::SetReloadButton(IObject* button) {
  // The button reports to this control under its own map id, which lets the message map tell its
  // clicks from other notifications.
  if (button)
    button->SetNotify(this, CEFCTRL_RELOAD_BUTTON_MAP);
}

void ICefCtrl::EnableConsoleLog(bool enable) {
  if (!impl_)
    return;
  // The flag is stored even when no browser exists, and an existing browser is told directly as
  // well.
  impl_->consoleLog = enable;
  if (impl_->browser)
    impl_->browser->EnableConsoleLog(enable);
}

void ICefCtrl::HookFileDropEvent() {
  if (!impl_)
    return;
  impl_->fileDropHook = true;
  if (impl_->browser)
    impl_->browser->HookFileDropEvent();
}

void ICefCtrl::ExecuteJavaScript(const wchar_t* script) {
  if (impl_ && script && impl_->browser)
    impl_->browser->ExecuteJavaScript(script);
}

void ICefCtrl::SendAjaxResponse(long id, long status, const wchar_t* txt, const wchar_t* json) {
  if (impl_)
    impl_->SendAjaxResponse(id, status, txt, json);
}

std::wstring ICefCtrl::GetUrl() {
  return impl_ ? impl_->url : std::wstring();
}

std::wstring ICefCtrl::GetCallerUrl() {
  // The result is a copy, so it stays usable after the notification ends and callerUrl is null
  // again.
  return impl_ && impl_->callerUrl ? std::wstring(impl_->callerUrl) : std::wstring();
}

void ICefCtrl::GetHtmlValue(const wchar_t* name, HtmlValueCallback callback, void* context) {
  if (impl_ && impl_->browser)
    impl_->browser->GetHtmlValue(name, callback, context);
}

void ICefCtrl::SetHtmlValue(const wchar_t* name, const wchar_t* property, const wchar_t* value) {
  if (impl_ && impl_->browser)
    impl_->browser->SetHtmlValue(name, property, value);
}

void ICefCtrl::GetJSValue(CEF_GET_JS_ARGS* args) {
  if (impl_ && impl_->browser)
    impl_->browser->GetJSValue(args);
}

void ICefCtrl::RegModifyHeaderCallback_Pub(ModifyHeaderCallback hook) {
  if (impl_)
    impl_->headerHook = hook;
}

bool ICefCtrl::IsSuppetDevTools() {
  // The browser is asked first and the host's switch last; either one alone can keep the tools
  // off.
  return impl_ && impl_->browser && impl_->browser->IsSuppetDevTools() &&
         kel::IsEnableShowDevTools();
}

void ICefCtrl::OpenDevTools() {
  if (impl_ && impl_->browser)
    impl_->browser->OpenDevTools();
}

void ICefCtrl::CloseDevTools() {
  if (impl_ && impl_->browser)
    impl_->browser->CloseDevTools();
}

}  // namespace UI

bool RegisterUIObject(UI::IUIApplication* app) {
  if (!app)
    return false;
  // The kernel gets the class name layouts use, a display category, the class id and the function
  // that makes instances.
  app->RegisterUIObjectCreateData(L"CefCtrl", L"高级控件", UI::kCefCtrlClsid,
                                  &UI::CreateUIObjectOf<UI::ICefCtrl>);
  return true;
}

bool Webpanel_RegisterUIObject(UI::IUIApplication* app) {
  return RegisterUIObject(app);
}

void UnloadBrowser() {
  GetICefApplication();
  UI::ICefApplication::UnloadBrowser();
}
