// The workbench page: the layout "OrgdeskMainPanel" with its browser control "CefCtrl"
// showing the enterprise server's workbench page, logged in with the user's token, and
// the portrait button "CirclePortraitButton". The panel is the notify target of the
// layout's objects: the control's page requests go to the embedded page bridge, its
// page exec calls open a web app in the host's browser window, show the groups page or
// start a multi-party call, its ajax calls ask which client features exist, and its
// context menu offers the developer tools.
//
// Threads: UI thread (queue 1) only. Ownership: COrgdeskUI owns the panel; the panel
// owns its bridge (made and destroyed with it); the layout's objects are the UI
// kernel's until Destroy.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "uikernel/UIObject.h"
#include "webpage/jsbridge/public/Pagebridge.h"

namespace UI {
class ICefCtrl;
class ICirclePortraitButton;
class IDUIImageBase;
struct CEFCTRL_PAGE_EXEC;
struct CEFCTRL_PAGE_AJAX;
}  // namespace UI
namespace Gdiplus {
class Bitmap;
}

namespace orgdesk {

// The ajax answers of the two feature questions, JavaScript object literals that go
// into the page's answer script unchanged.
constexpr wchar_t kAjaxReplyMsg[] = L"{foundation:\"replyMsg\", canUse:true}";
constexpr wchar_t kAjaxMultiAV[] = L"{foundation:\"multiAV\", canUse:true}";

// The id of the context menu's developer-tools item.
constexpr int kShowDevToolsItem = 0;

class COrgdesk_MainPanel : public UI::IMessage {
 public:
  COrgdesk_MainPanel();
  // Destroys the bridge (its requests in flight are forgotten) after the layout, when
  // Destroy was not called.
  ~COrgdesk_MainPanel() override;
  COrgdesk_MainPanel(const COrgdesk_MainPanel&) = delete;
  COrgdesk_MainPanel& operator=(const COrgdesk_MainPanel&) = delete;

  // Loads the layout under `parent` with this panel as notify target, binds the control
  // to the bridge and sets the portrait; records the statistics event and the usage
  // count. Answers whether the layout loaded (false for a null parent). The page is
  // loaded on activation (Reload), not here.
  bool Create(UI::IObject* parent);
  UI::IObject* GetRoot() const { return root_; }
  // Loads the workbench page into the control: the workbench address with the user's
  // token (only when the address may carry it) and a "t" parameter, the tick count (one
  // more than the last load's when the tick count did not move). Nothing without a
  // control, an address, the "logonV2" publisher or a token.
  void Reload();
  // Unloads the layout; answers whether there was one.
  bool Destroy();

  // The kernel's entry: a notification of the browser control goes to OnPageNotify.
  LRESULT ProcessUIMessage(UI::UIMSG* msg, int mapId) override;
  LRESULT virtualProcessMessage(UI::UIMSG* msg, int mapId, bool hook);

  LRESULT OnPageNotify(UI::UIMSG* msg);
  // Acts on the page's exec calls of module "Orgdesk" only when the document that made
  // the call is one the bridge serves (the workbench's origin); others do nothing.
  int OnPageExec(const UI::CEFCTRL_PAGE_EXEC* exec);
  int OnPageAjax(UI::ICefCtrl* control, const UI::CEFCTRL_PAGE_AJAX* ajax);
  void ShowContextMenu();
  // Opens the web app at `txt` in the host's browser window when `json` parses and
  // `txt` is an absolute http or https address.
  void OpenBrowser(const wchar_t* txt, const wchar_t* json);
  void ShowGroupPage();
  // Opens the host's multi-party call picker unless a call window is open.
  void StartMultiAV();

  UI::ICefCtrl* CefCtrl() const { return cefCtrl_; }

 private:
  // The "AVChat" publisher's answer whether a call window is open (0 when the
  // publisher is missing).
  int CheckAVHasOpen(bool flag);

  UI::IObject* root_ = nullptr;
  UI::ICefCtrl* cefCtrl_ = nullptr;
  UI::ICirclePortraitButton* portraitButton_ = nullptr;
  // The bitmap the portrait button shows (it borrows it).
  std::unique_ptr<Gdiplus::Bitmap> portrait_;
  // The "t" of the last load (a tick count) and the number of loads.
  uint32_t lastTick_ = 0;
  uint64_t loads_ = 0;
  // The address whose origin the bridge was told to allow.
  std::wstring allowedUrl_;
  CPagebridge bridge_;
};

}  // namespace orgdesk
