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
