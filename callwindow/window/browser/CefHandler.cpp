#include "callwindow/window/browser/CefHandler.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <utility>

#include "callwindow/ipc/IpcText.h"
#include "callwindow/window/CallWindowMessages.h"
#include "callwindow/window/bridge/FunRouting.h"
#include "callwindow/window/bridge/StartupValues.h"
#include "win32/WinModule.h"

namespace {

void Trace(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

std::string Utf8(const std::wstring& text) {
  std::string out;
  kel::ipc::WstringToUtf8(text, out);
  return out;
}

std::wstring EscapeHtml(const std::wstring& text) {
  std::wstring out;
  out.reserve(text.size());
  for (wchar_t c : text) {
    switch (c) {
      case L'&':
        out += L"&amp;";
        break;
      case L'<':
        out += L"&lt;";
        break;
      case L'>':
        out += L"&gt;";
        break;
      case L'"':
        out += L"&quot;";
        break;
      case L'\'':
        out += L"&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Whether `frame` shows a document of the page's own origin: the main frame does; another
// frame when its security origin is the main frame's (an opaque one never is).
bool OfThePageOrigin(CefRefPtr<CefFrame> frame, CefRefPtr<CefFrame> main) {
  if (!frame)
    return false;
  if (frame->IsMain())
    return true;
  if (!main)
    return false;
  std::wstring origin = callwindow::OriginOf(frame->GetSecurityOrigin().ToWString());
  return !origin.empty() && origin == callwindow::OriginOf(main->GetSecurityOrigin().ToWString());
}

}  // namespace

CCefHandler::CCefHandler(HWND postTarget, const std::map<std::wstring, std::wstring>& values)
    : postTarget_(postTarget), values_(values) {}

bool CCefHandler::OnProcessMessageReceived(CefRefPtr<CefBrowser>,
                                           CefRefPtr<CefFrame> frame,
                                           CefProcessId source_process,
                                           CefRefPtr<CefProcessMessage> message) {
  if (source_process != PID_RENDERER || !message)
    return false;
  std::wstring name = message->GetName().ToWString();
  if (name == callwindow::kStartupValuesMessage)
    return callwindow::HandleStartupValuesRequest(frame, message, values_);
  if (name != L"exec" && name != L"ajax")
    return false;
  std::wstring url = frame ? frame->GetURL().ToWString() : std::wstring();
  std::wstring origin = frame ? frame->GetSecurityOrigin().ToWString() : std::wstring();
  if (!callwindow::BridgeDocumentAllowed(url, origin)) {
    Trace("CCefHandler: refused \"" + Utf8(name) + "\" from the origin \"" +
          Utf8(origin.empty() ? callwindow::OriginOf(url) : origin) + "\"\n");
    return false;
  }
  callwindow::BridgeRequest request;
  if (!callwindow::ReadBridgeMessage(message, &request))
    return false;
  if (request.ajax) {
    auto record = std::make_unique<CefAjax_Args>();
    record->id = request.id;
    record->module = std::move(request.module);
    record->command = std::move(request.command);
    record->txt = std::move(request.txt);
    record->json = std::move(request.json);
    callwindow::PostRecord(postTarget_, WM_CEF_AJAX, std::move(record));
  } else {
    auto record = std::make_unique<CefExec_Args>();
    record->module = std::move(request.module);
    record->command = std::move(request.command);
    record->txt = std::move(request.txt);
    record->json = std::move(request.json);
    callwindow::PostRecord(postTarget_, WM_CEF_EXEC, std::move(record));
  }
  return true;
}

void CCefHandler::OnTitleChange(CefRefPtr<CefBrowser>, const CefString& title) {
  std::wstring text = title.ToWString();
  if (text.empty())
    return;
  callwindow::PostTitle(postTarget_, text);
}

bool CCefHandler::OnBeforePopup(CefRefPtr<CefBrowser>,
                                CefRefPtr<CefFrame>,
                                const CefString& target_url,
                                const CefString&,
                                cef_window_open_disposition_t,
                                bool,
                                const CefPopupFeatures&,
                                CefWindowInfo&,
                                CefRefPtr<CefClient>&,
                                CefBrowserSettings&,
                                bool*) {
  std::wstring url = target_url.ToWString();
  // A popup opened before its address is known (window.open() without one) shows
  // about:blank first; it gets no bridge there, and where it goes next is put to
  // OnBeforeBrowse as its main frame's navigation, under the same rule.
  if (url.empty() || url == L"about:blank" || callwindow::BridgeOriginAllowed(url))
    return false;
  Trace("CCefHandler: refused a popup to the origin \"" + Utf8(callwindow::OriginOf(url)) + "\"\n");
  return true;
}

void CCefHandler::OnAfterCreated(CefRefPtr<CefBrowser> browser) {
  {
    base::AutoLock guard(lock2_);
    browser_ = browser;
  }
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  browserWindow_.store(host ? host->GetWindowHandle() : nullptr);
  PostMessageW(postTarget_, WM_CEF_CREATED, 0, 0);
}

void CCefHandler::OnBeforeClose(CefRefPtr<CefBrowser>) {
  {
    base::AutoLock guard(lock2_);
    browser_ = nullptr;
  }
  ClearLastFrame();
  {
    std::lock_guard<std::mutex> guard(closeMutex_);
    closed_ = true;
  }
  closeCv_.notify_all();
}

void CCefHandler::OnLoadEnd(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int) {
  // The host's scripts and answers are the page's: a frame of another origin inside it (an
  // advert, a widget, a sandboxed frame) never becomes their target, and the frame that
  // was the target and moved to another origin hands it back to the main frame.
  CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr;
  bool own = OfThePageOrigin(frame, main);
  int64_t id = frame ? frame->GetIdentifier() : 0;
  {
    base::AutoLock guard(*this);
    if (own)
      lastFrame_ = frame;
    else if (main && (!lastFrame_ || lastFrame_->GetIdentifier() == id))
      lastFrame_ = main;
  }
  PostMessageW(postTarget_, WM_CEF_LOADEND, 0, 0);
}

std::wstring CCefHandler::ErrorPage(const std::wstring& failedUrl,
                                    const std::wstring& errorText,
                                    int errorCode) {
  return L"<html><body bgcolor=\"white\"><h2>Failed to load URL " + EscapeHtml(failedUrl) +
         L" with error " + EscapeHtml(errorText) + L" (" + std::to_wstring(errorCode) +
         L").</h2></body></html>";
}

void CCefHandler::OnLoadError(CefRefPtr<CefBrowser>,
                              CefRefPtr<CefFrame> frame,
                              ErrorCode errorCode,
                              const CefString& errorText,
                              const CefString& failedUrl) {
  if (errorCode == ERR_ABORTED || !frame)
    return;
  frame->LoadString(ErrorPage(failedUrl.ToWString(), errorText.ToWString(), errorCode), failedUrl);
}

bool CCefHandler::OnBeforeBrowse(CefRefPtr<CefBrowser>,
                                 CefRefPtr<CefFrame> frame,
                                 CefRefPtr<CefRequest> request,
                                 bool) {
  // The page, and every popup it opened, may move within the origins that get the bridge;
  // a main-frame navigation anywhere else is refused (a frame inside the page may load, but
  // gets no bridge).
  if (!frame || !frame->IsMain() || !request)
    return false;
  std::wstring url = request->GetURL().ToWString();
  if (callwindow::BridgeOriginAllowed(url))
    return false;
  Trace("CCefHandler: refused a navigation to the origin \"" + Utf8(callwindow::OriginOf(url)) +
        "\"\n");
  return true;
}

bool CCefHandler::DevToolsAvailable() {
  wchar_t path[2048] = {0};
  DWORD n = GetModuleFileNameW(nullptr, path, 2048);
  if (n == 0 || n >= 2048)
    return false;
  std::wstring file(path, n);
  size_t cut = file.find_last_of(L"/\\");
  if (cut == std::wstring::npos)
    return false;
  std::string pak = Utf8(file.substr(0, cut)) + "/devtools_resources.pak";
  std::FILE* f = std::fopen(pak.c_str(), "rb");
  if (!f)
    return false;
  std::fclose(f);
  return true;
}

void CCefHandler::OnBeforeContextMenu(CefRefPtr<CefBrowser>,
                                      CefRefPtr<CefFrame>,
                                      CefRefPtr<CefContextMenuParams>,
                                      CefRefPtr<CefMenuModel> model) {
  if (!model)
    return;
  if (DevToolsAvailable()) {
    model->AddItem(kShowDevTools, "&Show DevTools");
    model->AddItem(kCloseDevTools, "Close DevTools");
  } else {
    model->Clear();
  }
}

bool CCefHandler::OnContextMenuCommand(CefRefPtr<CefBrowser> browser,
                                       CefRefPtr<CefFrame>,
                                       CefRefPtr<CefContextMenuParams>,
                                       int command_id,
                                       int) {
  if (command_id == kShowDevTools) {
    CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
    if (host) {
      CefWindowInfo info;
      info.SetAsPopup(postTarget_, "CefDevTools");
      host->ShowDevTools(info, new CCeKelvToolsClient(), CefBrowserSettings(), CefPoint(0, 0));
    }
    return true;
  }
  return command_id == kCloseDevTools;
}

bool CCefHandler::OnKeyEvent(CefRefPtr<CefBrowser>, const CefKeyEvent&, CefEventHandle os_event) {
  if (os_event && os_event->wParam == VK_ESCAPE)
    PostMessageW(postTarget_, os_event->message, VK_ESCAPE, os_event->lParam);
  return false;
}

CefRefPtr<CefBrowser> CCefHandler::Browser() {
  base::AutoLock guard(lock2_);
  return browser_;
}

void CCefHandler::ExecuteJavaScript(const std::wstring& script) {
  CefRefPtr<CefFrame> frame;
  {
    base::AutoLock guard(*this);
    frame = lastFrame_;
  }
  if (!frame)
    return;
  if (!frame->IsMain()) {
    // The frame may have gone, or moved to another origin, since it finished loading.
    CefRefPtr<CefBrowser> browser = frame->GetBrowser();
    CefRefPtr<CefFrame> main = browser ? browser->GetMainFrame() : nullptr;
    if (main && (!frame->IsValid() || !OfThePageOrigin(frame, main)))
      frame = main;
  }
  frame->ExecuteJavaScript(script, CefString(), 0);
}

void CCefHandler::ClearLastFrame() {
  base::AutoLock guard(*this);
  lastFrame_ = nullptr;
}

bool CCefHandler::CloseAndWait(int waitMs) {
  CefRefPtr<CefBrowser> browser = Browser();
  CefRefPtr<CefBrowserHost> host = browser ? browser->GetHost() : nullptr;
  if (!host)
    return true;
  host->CloseBrowser(true);
  std::unique_lock<std::mutex> guard(closeMutex_);
  return closeCv_.wait_for(guard, std::chrono::milliseconds(waitMs), [this] { return closed_; });
}
