// The native half of the page bridge (FunRouting.h).
#include "callwindow/window/bridge/FunRouting.h"

#include <cstdio>

#include "callwindow/ipc/IpcText.h"
#include "callwindow/window/bridge/StartupValues.h"

namespace {

// Connects page script with the browser process. OnBridgeContextCreated decides whether a new
// context gets the bridge, installs the native functions, runs the bridge script over them and
// then blocks until the start-up values arrive or time out. Later page calls enter Execute on the
// same thread and leave as process messages without waiting for a reply. In the browser process,
// ReadBridgeMessage turns such a message back into plain strings for ReadBridgeRequest.
void Trace(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

}  // namespace

bool CCef_FunRouting::Execute(const CefString& name,
                              CefRefPtr<CefV8Value> /*object*/,
                              const CefV8ValueList& arguments,
                              CefRefPtr<CefV8Value>& retval,
                              CefString& /*exception*/) {
  std::wstring function = name.ToWString();
  const wchar_t* messageName = nullptr;
  if (function == L"run")
    messageName = L"ajax";
  else if (function == L"exec")
    messageName = L"exec";
  else
    return true;  // testApi: handled, no value
  CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(messageName);
  CefRefPtr<CefListValue> list = message ? message->GetArgumentList() : nullptr;
  if (list) {
    // Sizing the list first keeps argument positions: a value that is no string leaves its entry
    // unset instead of shifting the later ones. A call id passed as the number 5 therefore arrives
    // as no text and is read as id 0.
    list->SetSize(arguments.size());
    for (size_t i = 0; i < arguments.size(); ++i)
      if (arguments[i] && arguments[i]->IsString())
        list->SetString(i, arguments[i]->GetStringValue());
  }
  CefRefPtr<CefV8Value> answer = CefV8Value::CreateArray(3);
  if (answer) {
    answer->SetValue(0, CefV8Value::CreateInt(0));
    answer->SetValue(1, CefV8Value::CreateString(CefString(L"")));
    answer->SetValue(2, CefV8Value::CreateString(CefString(L"")));
  }
  retval = answer;
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  CefRefPtr<CefBrowser> browser = context ? context->GetBrowser() : nullptr;
  // The fixed answer is already in retval, so without a context or browser the message is dropped
  // and the page sees no difference.
  if (browser && message)
    browser->SendProcessMessage(PID_BROWSER, message);  // the result is not the page's
  return true;
}

namespace callwindow {

bool OnBridgeContextCreated(CefRefPtr<CefBrowser> browser,
                            CefRefPtr<CefFrame> frame,
                            CefRefPtr<CefV8Context> context) {
  if (!context || !frame)
    return true;
  std::wstring url = frame->GetURL().ToWString();
  std::wstring securityOrigin = frame->GetSecurityOrigin().ToWString();
  if (!BridgeDocumentAllowed(url, securityOrigin)) {
    if (!IsDevToolsUrl(url)) {
      std::string origin;
      kel::ipc::WstringToUtf8(securityOrigin.empty() ? OriginOf(url) : securityOrigin, origin);
      Trace("Callpane: no page bridge for the frame of origin \"" + origin + "\"\n");
    }
    return true;
  }
  CefRefPtr<CefV8Value> window = context->GetGlobal();
  if (!window)
    return true;
  CefRefPtr<CefV8Value> api = CefV8Value::CreateObject();
  window->SetValue(CefString(L"_TidemoorApi_"), api, V8_PROPERTY_ATTRIBUTE_NONE);
  // One handler serves all three functions; Execute tells them apart by the name each was created
  // with.
  CefRefPtr<CefV8Handler> routing = new CCef_FunRouting;
  for (const wchar_t* name : {L"testApi", L"run", L"exec"})
    api->SetValue(CefString(name), CefV8Value::CreateFunction(CefString(name), routing),
                  V8_PROPERTY_ATTRIBUTE_NONE);
  // Runs after the native functions are in place, so the script can already reach them.
  frame->ExecuteJavaScript(CefString(LoadBridgeScript()), CefString(L"End"), 0);
  // Holds the render thread for the exchange. An empty text makes FillStartupValues add nothing,
  // yet JS_GlobalVal is still installed as an empty object.
  std::wstring text = FetchStartupValues(browser, frame);
  CefRefPtr<CefV8Value> values = CefV8Value::CreateObject();
  FillStartupValues(values, text);
  window->SetValue(CefString(L"JS_GlobalVal"), values, V8_PROPERTY_ATTRIBUTE_NONE);
  return true;
}

bool ReadBridgeMessage(CefRefPtr<CefProcessMessage> message, BridgeRequest* out) {
  if (!message)
    return false;
  CefRefPtr<CefListValue> list = message->GetArgumentList();
  std::vector<std::optional<std::wstring>> arguments;
  // A missing list counts as no arguments, which ReadBridgeRequest refuses as too few.
  size_t size = list ? list->GetSize() : 0;
  for (size_t i = 0; i < size; ++i) {
    if (list->GetType(i) == VTYPE_STRING)
      arguments.emplace_back(list->GetString(i).ToWString());
    else
      arguments.emplace_back(std::nullopt);
  }
  return ReadBridgeRequest(message->GetName().ToWString(), arguments, out);
}

}  // namespace callwindow
