// UI::CefCtrl: browser creation, loads, the message map and the browser's events.
#include "webpage/browserctl/CefCtrl.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwctype>
#include <limits>

#include "win32/GdiPlus.h"
#include "win32/WinUser.h"

namespace UI {

namespace {

// Kernel messages the map knows besides those of UIControl.h.
constexpr UINT kMsgBaseFirst = 0x8C57FB5;
// GiveToView turns this message into kMsgToViewAs before the off-screen view receives it.
constexpr UINT kMsgToView = 0x8E4064E;
constexpr UINT kMsgToViewAs = 0x99BBB28;
// The screen DPI at which pages are drawn at 100 %.
constexpr int kBaseDpi = 96;
// Each zoom level is a factor of 1.2.
constexpr double kZoomStep = 1.2;

// The file-drop event handed to the owner: arguments 1 and 2 of the event.
class CCefFileDropTargetData : public CefFileDropTargetData {
 public:
  explicit CCefFileDropTargetData(ICefBrowserEvent* event) : event_(event) {}
  const wchar_t* GetDropFiles() const override { return event_->GetArgText(1); }
  int GetDropFileCount() const override { return static_cast<int>(event_->GetArg(2)); }

 private:
  // Borrowed, not owned: the object lives on the stack of OnBrowserEvent for one notification, so
  // an owner must not keep it or use it after returning.
  ICefBrowserEvent* event_;
};

// The decimal value at the start of text, as the C runtime's _wtoi reads it (leading
// white space, a sign, digits), held to the range of int; 0 for null or no digits.
int WideToInt(const wchar_t* text) {
  if (!text)
    return 0;
  while (*text && std::iswspace(static_cast<wint_t>(*text)))
    ++text;
  bool negative = false;
  if (*text == L'-' || *text == L'+')
    negative = *text++ == L'-';
  int64_t value = 0;
  // 2147483648, one above the largest int, is the size of the smallest int, so a negative value
  // can reach its full range.
  constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int>::max()) + 1;
  for (; *text >= L'0' && *text <= L'9'; ++text) {
    // Held at every digit, so the product cannot overflow 64 bits however long the text is:
    // "99999999999" ends as 2147483647 and "-99999999999" as -2147483648.
    value = std::min<int64_t>(value * 10 + (*text - L'0'), kLimit);
  }
  if (negative)
    return static_cast<int>(-value);
  return static_cast<int>(std::min<int64_t>(value, std::numeric_limits<int>::max()));
}

// Only the lowest byte counts: 0x100 is false and 0x101 is true.
bool ByteSet(intptr_t word) {
  return (word & 0xFF) != 0;
}

}  // namespace

CefCtrl::CefCtrl() = default;

CefCtrl::~CefCtrl() {
  DestroyBrowser();
}

// Can be called again without effect, because browser is cleared; the destructor relies on that
// after an earlier explicit call.
void CefCtrl::DestroyBrowser() {
  if (!browser)
    return;
  GetICefApplication()->DestroyBrowser(this);
  browser = nullptr;
  // The browser host ends the view with its browser.
  view = nullptr;
}

// Needs a non-null owner. The message is a local and DoNotify is called directly, which is why
// callers pass addresses of their own locals or of event text in lParam.
LRESULT CefCtrl::Notify(UINT code, LPARAM lParam) {
  UIMSG msg;
  msg.message = UI_MSG_NOTIFY;
  msg.sender = owner;
  msg.code = code;
  msg.wParam = reinterpret_cast<WPARAM>(owner);
  msg.lParam = lParam;
  return owner->DoNotify(&msg);
}

LRESULT CefCtrl::NotifyCall(UINT code, LPARAM lParam, const wchar_t* caller) {
  // Restored afterwards: an owner may run a nested loop that delivers further calls.
  const wchar_t* outer = callerUrl;
  callerUrl = caller;
  const LRESULT result = Notify(code, lParam);
  callerUrl = outer;
  return result;
}

// Called last, after the page, the loading page and the failed page have been swapped, so the
// parent is updated once for the whole change.
void CefCtrl::UpdateParent() {
  if (IObject* parent = owner->GetParentUIObject())
    parent->UpdateObject(true);
}

// The answer tells the caller whether visibility was changed and the parent needs an update.
// Without a loading page the owner stays as it is.
bool CefCtrl::ShowLoadingPage() {
  if (!loadingPage)
    return false;
  owner->SetVisible(false, false);
  loadingPage->SetVisible(true, false);
  if (failedPage)
    failedPage->SetVisible(false, false);
  return true;
}

// An off-screen browser has both pointers set, and then the view alone takes the rectangle. Before
// creation both are null and nothing happens.
void CefCtrl::Place() {
  RECT rect{};
  owner->GetClientRectInWindow(&rect);
  if (view)
    view->SetRect(&rect);
  else if (browser)
    browser->SetRect(&rect);
}

// Draws for the off-screen page only. The white ground goes down first because the page is
// rendered over it.
void CefCtrl::Paint(HDC dc) {
  if (!view)
    return;
  Gdiplus::Graphics graphics(dc);
  Gdiplus::SolidBrush brush(Gdiplus::Color(0xFE, 0xFF, 0xFF, 0xFF));
  graphics.FillRectangle(&brush, 0, 0, owner->GetWidth(), owner->GetHeight());
  view->Render2DC(dc, 0, 0);
}

void CefCtrl::CreateBrowser() {
  // Without a host window there is no style to read, so offscreenSwitch alone decides.
  HWND host = owner->GetHWND();
  // A host window that does not clip its children would paint over a child browser.
  const bool offscreen =
      offscreenSwitch || (host && !(GetWindowLongW(host, GWL_STYLE) & WS_CLIPCHILDREN));
  ICefClient* made = nullptr;
  // Stays null for a child browser. The other methods test view to tell the two modes apart.
  ICefOsr* madeView = nullptr;
  GetICefApplication()->CreateBrowser(this, url.c_str(), host, &made,
                                      offscreen ? &madeView : nullptr);
  if (!made)
    return;  // the next load tries again
  // Both members are set before Place, which reads them to find what to position.
  browser = made;
  view = madeView;
  browser->RegModifyHeaderCallback_Pub(headerHook);
  browser->SetWindowAeroRoundCorner(&roundCorners);
  browser->EnableConsoleLog(consoleLog);
  if (fileDropHook)
    browser->HookFileDropEvent();
  Place();
}

void CefCtrl::Load(const std::wstring& target) {
  // Stored first, because CreateBrowser passes url along when it makes the browser.
  url = target;
  if (!browser)
    CreateBrowser();
  const bool shown = ShowLoadingPage();
  // Tested again since creation can fail; the owner is told of the load start either way.
  if (browser)
    browser->LoadUrl(url.c_str());
  Notify(CEFCTRL_NOTIFY_LOAD_START, 0);
  if (shown)
    UpdateParent();
}

void CefCtrl::LoadUrl(const wchar_t* target) {
  // A load asked for from outside earns the failed page one new try. Load leaves the flag alone
  // because OnLoadFailed uses it to show that very page.
  failedPageUrlLoaded_ = false;
  Load(target ? target : L"");
}

void CefCtrl::LoadRequest(ICefRequest* request) {
  failedPageUrlLoaded_ = false;
  // A request has no address text to keep here, and a browser created for it needs some url to
  // start with.
  url = L"about:blank";
  if (!browser)
    CreateBrowser();
  const bool shown = ShowLoadingPage();
  if (browser)
    browser->LoadRequest(request);
  Notify(CEFCTRL_NOTIFY_LOAD_START, 0);
  if (shown)
    UpdateParent();
}

// Unlike Load and LoadRequest, this works on an existing browser only and never creates one.
void CefCtrl::Reload(bool back) {
  failedPageUrlLoaded_ = false;
  const bool shown = ShowLoadingPage();
  if (browser) {
    if (back)
      browser->GoBack();
    else
      browser->Reload();
  }
  Notify(CEFCTRL_NOTIFY_LOAD_START, 0);
  if (shown)
    UpdateParent();
}

void CefCtrl::SendAjaxResponse(long id, long status, const wchar_t* txt, const wchar_t* json) {
  // WideToInt gives 0 for a call id that is missing or not a number, so such calls get no answer.
  if (id == 0)
    return;
  std::wstring text = txt ? txt : L"";
  text.erase(std::remove(text.begin(), text.end(), L'\''), text.end());
  std::wstring value = json ? json : L"";
  // The value stands in the script as a bare expression, so an empty one would leave the last
  // argument blank. Id 7, status 200 and text "ok" without json give TM._api_._run_callback_('7',
  // 200, 'ok', {});
  if (value.empty())
    value = L"{}";
  // Call ids and statuses are 32-bit values.
  const std::wstring script =
      L"TM._api_._run_callback_('" + std::to_wstring(static_cast<int32_t>(id)) + L"', " +
      std::to_wstring(static_cast<int32_t>(status)) + L", '" + text + L"', " + value + L");";
  if (browser)
    browser->ExecuteJavaScript(script.c_str());
}

// view must not be null here; ProcessMessage tests it before calling.
bool CefCtrl::GiveToView(UIMSG* msg) {
  UINT message = msg->message;
  LPARAM lParam = msg->lParam;
  unsigned char scratch[20] = {};
  if (message == kMsgToView) {
    message = kMsgToViewAs;
    // The view gets the address of a zeroed local block instead of the sender's pointer. A null
    // lParam stays null.
    if (lParam)
      lParam = reinterpret_cast<LPARAM>(scratch);
  }
  bool handled = false;
  view->ProcessWindowMessage(message, msg->wParam, lParam, &handled);
  return handled;
}

LRESULT CefCtrl::ProcessMessage(UIMSG* msg, int mapId, bool hook) {
  // The hook comes before the map and ends the message when it takes it.
  if (hook && owner->DoHook(msg, mapId))
    return 1;
  if (mapId == 0) {
    bool matched = true;
    // Painting is tested ahead of the view, so the page never receives WM_PAINT. Other messages of
    // map 0 go to an off-screen view first, and the branches below see only what it leaves.
    if (msg->message == WM_PAINT) {
      // Set before the work in each branch, so that code run by the branch can clear it again; the
      // common exit reads it back.
      owner->SetMsgHandled(true);
      Paint(reinterpret_cast<HDC>(msg->wParam));
    } else if (view && GiveToView(msg)) {
      return 1;  // the off-screen page took the message
    } else if (msg->message == kMsgBaseFirst) {
      owner->SetMsgHandled(true);
      owner->IControl::nvProcessMessage(owner->GetCurMsg(), 0, false);
      // Set again because the base handler may have cleared it; its own result is not used.
      owner->SetMsgHandled(true);
    } else if (msg->message == UI_MSG_CONTROL_VISIBLE) {
      owner->SetMsgHandled(true);
      if (browser) {
        if (view)
          view->VisibleChanged(owner->IsVisible());
        else
          browser->VisibleChanged(owner->IsVisible());
      }
    } else if (msg->message == WM_SIZE) {
      owner->SetMsgHandled(true);
      Place();
    } else if (msg->message == UI_MSG_CONTROL_PROPS) {
      owner->SetMsgHandled(true);
      UIPropGroup* group = owner->CreateGroupProp(L"cef.", nullptr, true);
      // CreateBrowser reads this switch when it makes a browser, so changing it does not convert
      // one that already exists.
      owner->CreateUIProp(group, L"osr", UI_PROP_BOOL, L"是否启用无窗口模式", &offscreenSwitch);
      owner->CreateUIProp(group, L"aero.roundcorner", UI_PROP_RECT,
                          L"在窗口模式下面，窗口的圆角配置", &roundCorners);
    } else {
      matched = false;
    }
    if (matched)
      return owner->IsMsgHandled() ? 1 : 0;
  } else if (mapId == CEFCTRL_RELOAD_BUTTON_MAP && msg->message == UI_MSG_NOTIFY &&
             msg->code == 0) {
    // Code 0 from the reload button's map runs a full Reload, with the loading page and the
    // load-start notification.
    owner->SetMsgHandled(true);
    Reload(false);
    return owner->IsMsgHandled() ? 1 : 0;
  }
  return owner->IControl::nvProcessMessage(msg, mapId, false) ? 1 : 0;
}

void CefCtrl::OnShowPage() {
  Place();
  bool shown = false;
  // The owner is hidden when a loading or failed page has taken its place. If it is already
  // visible, those pages are left alone and the parent needs no update.
  if (!owner->IsSelfVisible()) {
    owner->SetVisible(true, false);
    if (failedPage)
      failedPage->SetVisible(false, false);
    if (loadingPage)
      loadingPage->SetVisible(false, false);
    shown = true;
  }
  // An off-screen page is drawn at the screen's DPI; a child window scales itself.
  double zoom = 0;
  const int dpi = GetDpi();
  // Solves 1.2 to the power of zoom = dpi / 96: at 144 DPI the level is log 1.5 / log 1.2, about
  // 2.22. In the other cases level 0 is set, which is 100 %.
  if (view && dpi > 0 && dpi != kBaseDpi)
    zoom = std::log(static_cast<double>(dpi) / kBaseDpi) / std::log(kZoomStep);
  if (browser)
    browser->SetZoomLevel(zoom);
  if (shown)
    UpdateParent();
}

void CefCtrl::OnLoadFailed() {
  bool shown = false;
  // A failed-page control has precedence over a failed-page address, which is used only without
  // one.
  if (failedPage) {
    owner->SetVisible(false, false);
    failedPage->SetVisible(true, false);
    if (loadingPage)
      loadingPage->SetVisible(false, false);
    shown = true;
  } else if (!failedPageUrl.empty() && !failedPageUrlLoaded_) {
    // Once per load: when the failed page fails as well, the control stays as it is.
    failedPageUrlLoaded_ = true;
    // Load and not LoadUrl, which would clear the flag just set and let a failing page be loaded
    // over and over. The owner sees a load start for this page before the failure notification
    // below.
    Load(failedPageUrl);
  }
  Notify(CEFCTRL_NOTIFY_LOAD_FAILED, 0);
  if (shown)
    UpdateParent();
}

void CefCtrl::OnNotifySize(ICefBrowserEvent* event) {
  Notify(CEFCTRL_NOTIFY_SIZE_EVENT, static_cast<LPARAM>(event->GetArg(1)));
  HWND host = owner->GetHWND();
  RECT rect{};
  if (!host || !GetWindowRect(host, &rect))
    return;
  // Height in the upper word and width in the lower: 800 by 600 gives 600 * 65536 + 800 =
  // 39322400.
  const LPARAM size =
      (static_cast<LPARAM>(rect.bottom - rect.top) << 16) + (rect.right - rect.left);
  // The first message is one pixel narrower, so the second is a change of size even when the
  // window kept its own. Both are posted, so they are handled after this call and not inside it.
  PostMessageW(host, WM_SIZE, 0, size - 1);
  PostMessageW(host, WM_SIZE, 0, size);
}

LRESULT CefCtrl::OnBrowserEvent(ICefBrowserEvent* event) {
  if (!event || !owner)
    return 0;
  switch (event->GetEventId()) {
    case CEF_EVT_INVALIDATE: {
      // A set first argument asks for the whole control to be redrawn, and the rectangles are then
      // not read.
      if (ByteSet(event->GetArg(1))) {
        owner->UpdateObject(true);
        break;
      }
      const intptr_t count = event->GetArg(2);
      if (count == 0)
        break;
      size_t given = 0;
      const RECT* rects = event->GetArgRects(4, &given);
      if (!rects || count < 0)
        break;  // a count without rectangles
      // The event's stated count and the rectangles really given can differ, and the smaller is
      // used: 5 stated and 3 given update 3. Negative counts were turned away above, since as
      // size_t they would become huge.
      owner->UpdateObjectEx(rects, static_cast<int>(std::min<size_t>(given, count)), true);
      break;
    }
    case CEF_EVT_SHOW_PAGE:
      OnShowPage();
      break;
    case CEF_EVT_LOAD_FAILED:
      OnLoadFailed();
      break;
    case CEF_EVT_NOTIFY_SIZE:
      OnNotifySize(event);
      break;
    case CEF_EVT_ADDRESS: {
      const wchar_t* address = event->GetArgText(3);
      if (!address)
        break;
      // Kept so that a later CEF_EVT_RELOAD_URL without a target loads the page the browser moved
      // to, not the one first asked for.
      url = address;
      Notify(CEFCTRL_NOTIFY_ADDRESS, reinterpret_cast<LPARAM>(address));
      break;
    }
    case CEF_EVT_TITLE:
      if (const wchar_t* title = event->GetArgText(3))
        Notify(CEFCTRL_NOTIFY_TITLE, reinterpret_cast<LPARAM>(title));
      break;
    case CEF_EVT_RELOAD_URL: {
      if (!browser)
        break;
      const wchar_t* target = event->GetArgText(3);
      // Goes straight to the browser: no loading page, no load-start notification, and the
      // failed-page flag stays as it was.
      if (target && *target)
        browser->LoadUrl(target);
      else if (!url.empty())
        browser->LoadUrl(url.c_str());
      break;
    }
    case CEF_EVT_PAGE_EXEC: {
      CEFCTRL_PAGE_EXEC record;
      record.module = event->GetArgText(1);
      record.command = event->GetArgText(2);
      record.txt = event->GetArgText(3);
      record.json = event->GetArgText(4);
      record.url = event->GetArgText(5);
      // Module and command are required; the other fields may reach the owner as null. The texts
      // are the event's own, so the record is good only during the call.
      if (record.module && record.command)
        NotifyCall(CEFCTRL_NOTIFY_PAGE_EXEC, reinterpret_cast<LPARAM>(&record), record.url);
      break;
    }
    case CEF_EVT_PAGE_AJAX: {
      CEFCTRL_PAGE_AJAX record;
      record.id = WideToInt(event->GetArgText(1));
      record.module = event->GetArgText(2);
      record.command = event->GetArgText(3);
      record.txt = event->GetArgText(4);
      record.json = event->GetArgText(5);
      // Sent with Notify, so callerUrl is not set for this call as it is for CEF_EVT_PAGE_EXEC.
      if (record.module && record.command)
        Notify(CEFCTRL_NOTIFY_PAGE_AJAX, reinterpret_cast<LPARAM>(&record));
      break;
    }
    case CEF_EVT_PAGE_REQUEST:
      if (const wchar_t* request = event->GetArgText(3))
        NotifyCall(CEFCTRL_NOTIFY_PAGE_REQUEST, reinterpret_cast<LPARAM>(request),
                   event->GetArgText(5));
      break;
    case CEF_EVT_FORWARD3: {
      // Reduced to exactly 0 or 1; lParam points to the first of the three values, which last only
      // as long as the notification.
      int32_t values[3] = {ByteSet(event->GetArg(1)) ? 1 : 0, ByteSet(event->GetArg(2)) ? 1 : 0,
                           ByteSet(event->GetArg(3)) ? 1 : 0};
      Notify(CEFCTRL_NOTIFY_FORWARD3, reinterpret_cast<LPARAM>(values));
      break;
    }
    case CEF_EVT_FILE_DROP: {
      if (!event->GetArgText(1))
        break;  // no dropped paths
      CCefFileDropTargetData data(event);
      // Cast to the interface before it becomes an integer, so an owner that casts lParam back to
      // CefFileDropTargetData gets the right address.
      Notify(CEFCTRL_NOTIFY_FILE_DROP,
             reinterpret_cast<LPARAM>(static_cast<CefFileDropTargetData*>(&data)));
      break;
    }
    case CEF_EVT_CONTEXT_MENU:
      Notify(CEFCTRL_NOTIFY_CONTEXT_MENU, 0);
      break;
    default:
      break;
  }
  return 0;
}

}  // namespace UI
