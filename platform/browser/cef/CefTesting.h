// Test helpers of the browser stand-in (tests only; system code never includes this).
#pragma once

#include "cef/CefApp.h"
#include "cef/CefBrowser.h"
#include "cef/CefV8.h"
#include "kel_export.h"

namespace kelcef {

// A context with no page behind it: its global is a plain object, and the values made
// while it is entered (CefV8Value::Create*) are plain in-process values, so code that
// fills a context can be tested without a browser. Enter it to make it current.
KEL_HOST_API CefRefPtr<CefV8Context> MakeLocalContext(CefRefPtr<CefBrowser> browser,
                                                      CefRefPtr<CefFrame> frame);

}  // namespace kelcef

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

namespace kelcef {

// A user's key press (down and up) in the browser's page, as the keyboard would give it.
KEL_HOST_API bool PressKey(CefRefPtr<CefBrowser> browser, int keyCode);
// A right click on the page: the menu as the client's handler left it (command id and
// label per item; empty when it showed none). Waits for the UI thread.
KEL_HOST_API std::vector<std::pair<int, std::string>> OpenContextMenu(
    CefRefPtr<CefBrowser> browser);
// The user picks a context-menu item (OnContextMenuCommand on the UI thread).
KEL_HOST_API void ChooseContextMenuItem(CefRefPtr<CefBrowser> browser, int commandId);
// How often the browser was asked to show its developer tools.
KEL_HOST_API int DevToolsShown(CefRefPtr<CefBrowser> browser);
// How many pages (tabs and popups) the browser holds now.
KEL_HOST_API int PageCount();
// The headless browser's pid (-1 when it does not run).
KEL_HOST_API pid_t BrowserPid();

}  // namespace kelcef
