// The native half of the page bridge, in the render process: for every V8 context of an
// allowed frame it installs the object _TidemoorApi_ (functions testApi, run, exec), runs
// the bridge script compiled into the program (resource "JAVASCRIPT" 104), which defines
// the page object TM, and installs the start-up values as JS_GlobalVal (StartupValues.h).
// TM.ajax and TM.exec reach the browser process as the process messages "ajax"
// [callId, path, command, txt, body] and "exec" [path, command, txt, body].
//
// A frame whose document is not allowed (BridgeDocumentAllowed: decided by its security
// origin, so a sandboxed frame of the page's own address is refused) gets nothing: no
// _TidemoorApi_, no TM, no JS_GlobalVal, and no request for values; a log line says so.
//
// Threads: the render thread, inside the context (OnContextCreated or a page call).
// Ownership: reference-counted CEF objects; the handler holds no state.
#pragma once

#include <string>

#include "callwindow/window/bridge/BridgeRequest.h"
#include "cef/CefBrowser.h"
#include "cef/CefV8.h"
#include "cef/CefValues.h"

class CCef_FunRouting : public CefV8Handler {
 public:
  // "run" sends "ajax", "exec" sends "exec", each with the text arguments (other values as
  // empty entries), and answers [0, "", ""]; any other name is handled with no value.
  bool Execute(const CefString& name,
               CefRefPtr<CefV8Value> object,
               const CefV8ValueList& arguments,
               CefRefPtr<CefV8Value>& retval,
               CefString& exception) override;

 private:
  IMPLEMENT_REFCOUNTING(CCef_FunRouting);
};

namespace callwindow {

// The context-created callback the program's entry hands to InitCef: installs the bridge
// and the start-up values in an allowed frame. Always answers true.
bool OnBridgeContextCreated(CefRefPtr<CefBrowser> browser,
                            CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefV8Context> context);

// The same from a received process message.
bool ReadBridgeMessage(CefRefPtr<CefProcessMessage> message, BridgeRequest* out);

}  // namespace callwindow
