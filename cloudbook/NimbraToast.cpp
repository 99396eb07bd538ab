// The address book's toasts and the callback of their buttons and link.
#include "cloudbook/NimbraToast.h"

#include "basekit/Logger.h"
#include "cloudbook/NimbracardsBiz.h"
#include "cloudbook/NimbracardsUI.h"
#include "cloudbook/public/BizMiscHelper.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "toolkit/TextConv.h"

// Shows the address book's toasts and answers what the user clicks in them. ShowSyncToast fills a
// property object with the text, names the layout and passes the shared CKickoffLogoutScalor as
// callback, which the toast plug-in then calls for buttons and links. The answer tells the plug-in
// whether to close the window; a new log-on goes out as a host message, and the password link
// opens a page. If the plug-in can't be reached, no toast appears.
const wchar_t kNimbraToastLayout[] = L"Scalora_Addrbook";
const char kNimbraDefaultPasswordUrl[] = "http://passport.ombrel.example/password/find";

namespace {

// Host message asking for a new log-on.
constexpr int kRelogonModule = 101;
constexpr int kRelogonMessage = 213;
// How long an address-book toast stays, in milliseconds, and its first match value.
constexpr int32_t kToastDuration = 6000;
// Goes into key1 of the window data; the second key stays 0 and the text keys null.
constexpr int32_t kToastKey = 10;

}  // namespace

void CNimbracardsUI::ShowSyncToast(kel::KelString text) {
  if (text.IsEmpty())
    return;
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  // The cast gives null when the publisher is missing or of another type, and the toast is then
  // dropped silently.
  auto* scalora =
      framework ? dynamic_cast<IScaloraBiz*>(framework->GetBizPublisher("Scalora")) : nullptr;
  if (!scalora)
    return;
  Scalora::IWindowProp* properties = nullptr;
  scalora->CreateWindowProp(&properties);
  if (!properties)
    return;
  properties->SetString(L"content", text.c_str());
  Scalora::WindowData data;
  data.name = kNimbraToastLayout;
  data.order = 0;
  data.flags = 0;
  data.duration = kToastDuration;
  data.key1 = kToastKey;
  data.key2 = 0;
  data.keyText1 = nullptr;
  data.keyText2 = nullptr;
  data.reserved = 0;
  scalora->ShowWindow(&data, properties, CKickoffLogoutScalor::Instance());
  // Gives back the reference from CreateWindowProp once the window has been asked for.
  properties->Release();
}

CKickoffLogoutScalor* CKickoffLogoutScalor::Instance() {
  static CKickoffLogoutScalor instance;
  return &instance;
}

Scalora::BizCallbackResult CKickoffLogoutScalor::OnButton(Scalora::IWindowData* /*data*/,
                                                          Scalora::IWindowProp* /*properties*/,
                                                          const kel::KelString& id) {
  const std::wstring name = id.c_str();
  if (name == L"btn_close")
    return Scalora::kCloseWindow;
  if (name == L"btn_relogon") {
    Relogon(kRelogonModule, kRelogonMessage);
    return Scalora::kCloseWindow;
  }
  // An unknown id leaves the toast open.
  return Scalora::kKeepWindow;
}

Scalora::BizCallbackResult CKickoffLogoutScalor::OnLink(Scalora::IWindowData* /*data*/,
                                                        Scalora::IWindowProp* /*properties*/,
                                                        const kel::KelString& id) {
  if (std::wstring(id.c_str()) != L"modifypswd")
    return Scalora::kKeepWindow;
  ModifyPassword();
  return Scalora::kCloseWindow;
}

void CKickoffLogoutScalor::Relogon(int module, int message) {
  CNimbracardsBiz::Instance()->PostHostMessage(module, message, nullptr, 0, nullptr, 0);
}

// A missing configuration, a missing setting and an empty one all lead to the default page.
std::string CKickoffLogoutScalor::PasswordUrl() {
  IKelConfigData* config = CNimbracardsBiz::GetConfigData(CNimbracardsBiz::Framework());
  IKelServerConfig* server = config ? config->GetServerConfig() : nullptr;
  const char* configured = server ? server->GetValue("passwordFindUrl") : nullptr;
  if (configured && *configured)
    return configured;
  return kNimbraDefaultPasswordUrl;
}

// The address is logged even when no helper is there to open it.
void CKickoffLogoutScalor::ModifyPassword() {
  const std::string url = PasswordUrl();
  if (CBizMiscHelper* helper = CBizMiscHelper::Instance())
    helper->OpenUrl(Utf8StringToWide(url).c_str(), 1);
  KEL_LOG(kel::kLogTrace).Format(L"GetPassword get-pwd-url=%s\r\n", Utf8StringToWide(url).c_str());
}
