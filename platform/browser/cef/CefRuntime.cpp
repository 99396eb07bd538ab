// The browser's start and end in a process (provisional: no browser yet).
#include "cef/CefApp.h"
#include "cef/CefClient.h"

bool cef_initialize(const CefMainArgs&, const CefSettings&, CefRefPtr<CefApp>, void*) {
  return false;
}

void cef_shutdown() {}

bool CefCurrentlyOn(CefThreadId) {
  return false;
}

bool CefPostTask(CefThreadId, std::function<void()>) {
  return false;
}

bool CefBrowserHost::CreateBrowser(const CefWindowInfo&,
                                   CefRefPtr<CefClient>,
                                   const CefString&,
                                   const CefBrowserSettings&,
                                   CefRefPtr<CefRequestContext>) {
  return false;
}
