// Inside the browser stand-in: how a context makes its values. A local context (no page)
// makes plain in-process values; a page context of the render process makes values that
// live in the page.
//
// Threads: the render thread (or the test's thread for a local context).
#pragma once

#include "cef/CefV8.h"

namespace kelcef {

class ContextImpl : public CefV8Context {
 public:
  virtual CefRefPtr<CefV8Value> NewObject() = 0;
  virtual CefRefPtr<CefV8Value> NewArray(int length) = 0;
  virtual CefRefPtr<CefV8Value> NewFunction(const CefString& name,
                                            CefRefPtr<CefV8Handler> handler) = 0;
};

// The current context stack of this thread.
void PushContext(CefRefPtr<ContextImpl> context);
void PopContext();
CefRefPtr<ContextImpl> CurrentContext();

// Plain values, also used for a page's primitives.
CefRefPtr<CefV8Value> LocalUndefined();
CefRefPtr<CefV8Value> LocalNull();
CefRefPtr<CefV8Value> LocalBool(bool value);
CefRefPtr<CefV8Value> LocalInt(int32_t value);
CefRefPtr<CefV8Value> LocalUInt(uint32_t value);
CefRefPtr<CefV8Value> LocalDouble(double value);
CefRefPtr<CefV8Value> LocalString(const CefString& value);
CefRefPtr<CefV8Value> LocalObject();
CefRefPtr<CefV8Value> LocalArray(int length);
CefRefPtr<CefV8Value> LocalFunction(const CefString& name, CefRefPtr<CefV8Handler> handler);

}  // namespace kelcef
