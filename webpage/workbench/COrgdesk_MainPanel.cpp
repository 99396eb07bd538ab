/*
 * Hosts the workbench web page in a browser control and answers what that page asks of the desktop
 * client. Create loads the layout and ties its control to the bridge; Reload tells the bridge
 * which origin to serve and then loads the page. The control's notifications come in through
 * virtualProcessMessage and OnPageNotify, which passes requests to the bridge and exec, ajax and
 * menu events to the panel's own handlers. cefCtrl_ gates both paths: it is null before Create and
 * after Destroy, and then nothing is loaded or dispatched.
 */
#include "COrgdesk_MainPanel.h"

#include <json/reader.h>

#include <cstring>
#include <memory>
#include <string>

#include "OrgdeskModule.h"
#include "basekit/Logger.h"
#include "framework/IKelFramework.h"
#include "framework/IKelUIComponentManager.h"
#include "framework/KelHostMessages.h"
#include "mainwindow/public/IRolodeskUI.h"
#include "publishers/IAVChatUI.h"
#include "publishers/IBrowserUI.h"
#include "publishers/IKelLogonBiz.h"
#include "stats/public/IMetricboxUI.h"
#include "toolkit/LogonHeaderRule.h"
#include "toolkit/TextConv.h"
#include "toolkit/UrlForLog.h"
#include "toolkit/UsageCount.h"
#include "uikernel/UIApplication.h"
#include "webpage/browserctl/public/ICefCtrl.h"
#include "widgetry/CirclePortraitButton.h"
#include "widgetry/Menu.h"
#include "win32/GdiPlus.h"
#include "win32/WinTime.h"
#include "win32/WinUser.h"

namespace orgdesk {

namespace {

constexpr wchar_t kLayout[] = L"OrgdeskMainPanel";
constexpr wchar_t kCefCtrlName[] = L"CefCtrl";
constexpr wchar_t kPortraitButtonName[] = L"CirclePortraitButton";
constexpr wchar_t kPortraitImage[] = L"Orgdesk.Orgdesk.ico";
constexpr wchar_t kModule[] = L"Orgdesk";

// Case-sensitive, and a null text matches nothing, so a page call without a module or command
// falls through every comparison.
bool Equals(const wchar_t* text, const wchar_t* expected) {
  return text && std::wcscmp(text, expected) == 0;
}

// Null when any link of the chain is missing; the context menu and the call picker then go without
// an owner window.
HWND HostMainWindow() {
  IKelFramework* v1 = FrameworkV1();
  IKelUIComponentManager* components = v1 ? v1->GetUIComponentManager() : nullptr;
  return components ? components->GetMainWindow() : nullptr;
}

// An absolute http or https address with a host, and no blank or control character.
bool IsWebAddress(const std::string& url) {
  // The bytes are read as unsigned because a signed char would make UTF-8 bytes from 0x80 up
  // negative, and the test against 0x20 would refuse them.
  for (unsigned char c : url) {
    if (c <= 0x20 || c == 0x7F)
      return false;
  }
  size_t hostAt = 0;
  if (url.compare(0, 7, "http://") == 0 || url.compare(0, 7, "HTTP://") == 0)
    hostAt = 7;
  else if (url.compare(0, 8, "https://") == 0 || url.compare(0, 8, "HTTPS://") == 0)
    hostAt = 8;
  else
    return false;
  return hostAt < url.size() && url[hostAt] != '/' && url[hostAt] != '?' && url[hostAt] != '#';
}

// A GDI+ bitmap of a kernel image (its name and size); null when the image is missing.
std::unique_ptr<Gdiplus::Bitmap> LoadBitmapByName(const wchar_t* name) {
  UI::IDUIImageBase* image = LoadImageByName(name);
  if (!image)
    return nullptr;
  return std::make_unique<Gdiplus::Bitmap>(image->GetWidth(), image->GetHeight(), image->GetName());
}

}  // namespace

COrgdesk_MainPanel::COrgdesk_MainPanel() = default;

COrgdesk_MainPanel::~COrgdesk_MainPanel() {
  // Does nothing after an explicit Destroy, since root_ is null by then.
  Destroy();
}

bool COrgdesk_MainPanel::Create(UI::IObject* parent) {
  if (!parent)
    return false;
  UI::IUIApplication* app = UiApplication();
  root_ = app ? app->LoadVirtualChildWnd(parent, kLayout, this) : nullptr;
  if (root_) {
    // A layout without this object leaves cefCtrl_ null; Create still answers true, but Reload
    // will load nothing.
    cefCtrl_ = dynamic_cast<UI::ICefCtrl*>(root_->FindDecendantUIObject(kCefCtrlName));
    bridge_.SetCefCtrl(cefCtrl_, nullptr);
    portraitButton_ = UI::QueryUIInterface<UI::ICirclePortraitButton>(
        root_->FindDecendantUIObject(kPortraitButtonName));
    if (portraitButton_) {
      portrait_ = LoadBitmapByName(kPortraitImage);
      portraitButton_->SetPortrait(portrait_.get());
    }
  }
  // The event and the usage count are recorded even when the layout did not load.
  if (auto* metricbox = FindUIPublisher<IMetricboxUI>("Metricbox"))
    metricbox->RecordEvent(kStatisticsWorkbenchTab, nullptr);
  SendUsageCount(kUsageWorkbenchTab);
  return root_ != nullptr;
}

void COrgdesk_MainPanel::Reload() {
  const std::wstring url = WorkbenchUrl();
  if (url.empty() || !cefCtrl_)
    return;
  auto* logon = FindBizPublisher<IKelLogonBiz>("logonV2");
  if (!logon)
    return;
  // Zero-filled, so if GetToken writes nothing the token reads as empty and the load stops below.
  char token[kLogonHeaderBufferSize] = {};
  logon->GetToken(-1, token);
  // Ends the text inside the buffer even if GetToken filled it to the last byte.
  token[sizeof token - 1] = '\0';
  // An empty token stops the load even for an address that would not carry it.
  if (!token[0])
    return;
  const std::string address = WideToUtf8(url.c_str());
  // The first load always gets here, as allowedUrl_ starts empty and url is not. The origin has to
  // be set before LoadUrl, because OnPageExec refuses calls from documents the bridge does not
  // allow.
  if (allowedUrl_ != url) {
    bridge_.AllowOrigin(url);
    allowedUrl_ = url;
  }
  const bool withToken = IsLogonHeaderAllowed(address.c_str());
  if (!withToken) {
    KEL_LOG(kel::kLogWarning) << "workbench page loaded without the token: the server "
                                 "settings do not name "
                              << UrlForLog(address.c_str(), true);
  }
  // Every load is a new address, also when the tick count did not move since the last.
  uint32_t tick = GetTickCount();
  // With a last tick of 5000 and a current one of 5000, this load uses 5001. The loads_ test keeps
  // a first tick count of 0 from passing for a repeat of lastTick_'s initial 0.
  if (loads_ > 0 && tick == lastTick_)
    tick = lastTick_ + 1;
  lastTick_ = tick;
  ++loads_;
  // Tick counts from 2147483648 up, reached after about 24.9 days of uptime, turn negative in the
  // cast but stay distinct.
  std::string page = WorkbenchPageUrl(address, token, withToken, static_cast<int32_t>(tick));
  // The token buffer, then the page address built from it, is overwritten as soon as the next copy
  // exists, so neither wipe may move above the line that reads it.
  WipeSecret(token, sizeof token);
  std::wstring wide = Utf8ToWide(page.c_str());
  WipeSecret(&page[0], page.size());
  cefCtrl_->LoadUrl(wide.c_str());
  for (wchar_t& unit : wide)
    unit = 0;
}

bool COrgdesk_MainPanel::Destroy() {
  if (!root_)
    return false;
  // The members are cleared before the unload, so a notification arriving while the layout goes
  // down finds cefCtrl_ null and is not dispatched, and the bridge no longer holds the control.
  UI::IObject* root = root_;
  root_ = nullptr;
  cefCtrl_ = nullptr;
  portraitButton_ = nullptr;
  bridge_.SetCefCtrl(nullptr, nullptr);
  if (UI::IUIApplication* app = UiApplication())
    app->UnloadVirtualChildWnd(root);
  // Freed only after the unload, because the button borrows this bitmap for as long as the layout
  // lives.
  portrait_.reset();
  return true;
}

LRESULT COrgdesk_MainPanel::ProcessUIMessage(UI::UIMSG* msg, int mapId) {
  return virtualProcessMessage(msg, mapId, false);
}

LRESULT COrgdesk_MainPanel::virtualProcessMessage(UI::UIMSG* msg, int mapId, bool hook) {
  // Only notifications sent by the panel's own control are handled; everything else, including all
  // messages while cefCtrl_ is null, gets 1.
  if (msg && cefCtrl_ && msg->sender == static_cast<UI::IMessage*>(cefCtrl_) &&
      msg->message == UI::UI_MSG_NOTIFY) {
    return OnPageNotify(msg);
  }
  return 1;
}

LRESULT COrgdesk_MainPanel::OnPageNotify(UI::UIMSG* msg) {
  switch (msg->code) {
    // The code decides how lParam is read: as text for a request, as a struct for exec and ajax.
    // Only ajax also takes the sending control, from wParam.
    case UI::CEFCTRL_NOTIFY_PAGE_REQUEST:
      bridge_.JsReq(reinterpret_cast<const wchar_t*>(msg->lParam));
      break;
    case UI::CEFCTRL_NOTIFY_PAGE_EXEC:
      OnPageExec(reinterpret_cast<const UI::CEFCTRL_PAGE_EXEC*>(msg->lParam));
      break;
    case UI::CEFCTRL_NOTIFY_PAGE_AJAX:
      OnPageAjax(reinterpret_cast<UI::ICefCtrl*>(msg->wParam),
                 reinterpret_cast<const UI::CEFCTRL_PAGE_AJAX*>(msg->lParam));
      break;
    case UI::CEFCTRL_NOTIFY_CONTEXT_MENU:
      ShowContextMenu();
      break;
    default:
      break;
  }
  return 0;
}

int COrgdesk_MainPanel::OnPageExec(const UI::CEFCTRL_PAGE_EXEC* exec) {
  if (!exec)
    return 1;
  // Tested before the origin, so calls meant for another module end here without a logged warning.
  if (!Equals(exec->module, kModule))
    return 0;
  // Decided by the document that made the call: the control's address may still name
  // the workbench after the page went elsewhere, or already name it before it arrives.
  if (!bridge_.AllowsDocument(exec->url ? exec->url : L"")) {
    KEL_LOG(kel::kLogWarning) << "[工作台] exec refused: the page that called is not of the "
                                 "workbench's origin";
    return 0;
  }
  if (Equals(exec->command, L"OpenRCSBrowser"))
    OpenBrowser(exec->txt, exec->json);
  else if (Equals(exec->command, L"activeGroupList"))
    ShowGroupPage();
  else if (Equals(exec->command, L"startMultiAV"))
    StartMultiAV();
  return 0;
}

// Answers through the control that raised the call, with the call's own id; a command that matches
// neither question gets no response.
int COrgdesk_MainPanel::OnPageAjax(UI::ICefCtrl* control, const UI::CEFCTRL_PAGE_AJAX* ajax) {
  if (!ajax)
    return 1;
  if (!control || !Equals(ajax->module, kModule))
    return 0;
  if (Equals(ajax->command, L"isEnableReplyMsg"))
    control->SendAjaxResponse(ajax->id, 200, L"", kAjaxReplyMsg);
  else if (Equals(ajax->command, L"isEnableMultiAV"))
    control->SendAjaxResponse(ajax->id, 200, L"", kAjaxMultiAV);
  return 0;
}

void COrgdesk_MainPanel::ShowContextMenu() {
  const HWND mainWindow = HostMainWindow();
  std::unique_ptr<UI::IMenu> menu(LoadDefaultMenu(mainWindow, 0));
  if (!menu)
    return;
  // Read once, so the item is acted on only if it was really added to this menu.
  const bool devTools = cefCtrl_ && cefCtrl_->IsSuppetDevTools();
  if (devTools)
    menu->AppendString(L"ShowDevTools", kShowDevToolsItem);
  POINT cursor = {};
  GetCursorPos(&cursor);
  const int chosen = menu->TrackPopupMenu(UI::UI_TPM_RETURNCMD, cursor.x, cursor.y, mainWindow);
  if (devTools && chosen == kShowDevToolsItem && cefCtrl_)
    cefCtrl_->OpenDevTools();
}

void COrgdesk_MainPanel::OpenBrowser(const wchar_t* txt, const wchar_t* json) {
  const std::string jsonText = WideToUtf8(json);
  Json::Value parsed;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  // The parsed value is not used further; the parse only decides whether the call goes on.
  if (!reader->parse(jsonText.data(), jsonText.data() + jsonText.size(), &parsed, nullptr))
    return;
  auto* browser = FindUIPublisher<IBrowserUI>("Browser");
  if (!browser)
    return;
  const std::string url = WideToUtf8(txt);
  // Checked on the converted text, the same string that is handed to SetUrl below.
  if (!IsWebAddress(url)) {
    KEL_LOG(kel::kLogWarning) << "OpenRCSBrowser refused: not an http or https address: "
                              << UrlForLog(url.c_str(), true);
    return;
  }
  IBrowserOpenArgs* args = browser->CreateOpenArgs();
  if (!args)
    return;
  args->SetUrl(url.c_str());
  browser->OpenWithArgs(args);
}

void COrgdesk_MainPanel::ShowGroupPage() {
  if (auto* rolodesk = FindUIPublisher<IRolodeskUI>("Rolodesk"))
    rolodesk->ShowGroupPage();
}

int COrgdesk_MainPanel::CheckAVHasOpen(bool flag) {
  auto* avchat =
      kel::globalFrameworkV2() ? kel::globalFrameworkV2()->GetUIPublisher("AVChat") : nullptr;
  // A missing publisher counts as no open call, so StartMultiAV goes on to the picker.
  if (!avchat)
    return 0;
  CommandCheckAVHasOpen command;
  command.flag = flag ? 1 : 0;
  CommandCheckAVHasOpenResult result;
  avchat->ObjExecute(&command, &result);
  return result.status;
}

void COrgdesk_MainPanel::StartMultiAV() {
  if (CheckAVHasOpen(true) != 0)
    return;
  ContactPickerRequest request = {};
  // The field has 32 bits; Windows window handles have only 32 significant bits even in 64-bit
  // processes, so the cast loses nothing. Without a main window it is 0.
  request.ownerWindow = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(HostMainWindow()));
  request.kind = kContactPickerMultiCall;
  request.callFlag = 1;
  PostHostMessage(kHostModuleChat, kHostMessageContactPicker, &request, sizeof request);
}

}  // namespace orgdesk
