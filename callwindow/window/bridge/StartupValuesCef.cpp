// The start-up values exchange, its CEF side (StartupValues.h).
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "callwindow/ipc/IpcText.h"
#include "callwindow/window/bridge/StartupValues.h"
#include "toolkit/GuidText.h"

namespace callwindow {
namespace {

// Joins the start-up exchange to CEF frames, messages and page objects. In the render process
// FetchStartupValues sends a fresh GUID and blocks for the text, which FillStartupValues copies
// onto the page object. In the browser process HandleStartupValuesRequest checks the frame again
// by itself and answers under the received GUID.
void Trace(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fflush(stdout);
}

std::string Utf8(const std::wstring& text) {
  std::string out;
  kel::ipc::WstringToUtf8(text, out);
  return out;
}

}  // namespace

std::wstring FetchStartupValues(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame) {
  if (!browser || !frame)
    return std::wstring();
  std::wstring url = frame->GetURL().ToWString();
  if (IsDevToolsUrl(url) || !BridgeDocumentAllowed(url, frame->GetSecurityOrigin().ToWString()))
    return std::wstring();
  std::string guid;
  NewGuidString(guid);
  // Widens character by character, which suits GUID text because it is plain ASCII.
  std::wstring wideGuid(guid.begin(), guid.end());
  // Capturing by reference works because RequestStartupValues calls this before it returns and
  // does not keep it.
  return RequestStartupValues(wideGuid, [&] {
    CefRefPtr<CefProcessMessage> message = CefProcessMessage::Create(kStartupValuesMessage);
    if (!message)
      return false;
    message->GetArgumentList()->SetString(0, wideGuid);
    return browser->SendProcessMessage(PID_BROWSER, message);
  });
}

bool FillStartupValues(CefRefPtr<CefV8Value> object, const std::wstring& text) {
  if (!object)
    return false;
  std::vector<std::pair<std::wstring, std::wstring>> members;
  // The whole text is parsed before the object is touched, so bad text adds no members.
  if (!ReadStartupValuesText(text, &members))
    return false;
  for (const auto& member : members)
    object->SetValue(CefString(member.first), CefV8Value::CreateString(CefString(member.second)),
                     V8_PROPERTY_ATTRIBUTE_NONE);
  return true;
}

bool HandleStartupValuesRequest(CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefProcessMessage> message,
                                const std::map<std::wstring, std::wstring>& values) {
  if (!message || message->GetName().ToWString() != kStartupValuesMessage)
    return false;
  CefRefPtr<CefListValue> arguments = message->GetArgumentList();
  // Without a GUID there are no events to open, so the message counts as handled and nothing is
  // answered.
  if (!arguments || arguments->GetSize() < 1 || arguments->GetType(0) != VTYPE_STRING)
    return true;
  std::wstring guid = arguments->GetString(0).ToWString();
  if (guid.empty())
    return true;
  std::wstring url = frame ? frame->GetURL().ToWString() : std::wstring();
  std::wstring origin = frame ? frame->GetSecurityOrigin().ToWString() : std::wstring();
  std::wstring text;
  if (!BridgeDocumentAllowed(url, origin) || IsDevToolsUrl(url)) {
    Trace("Callpane: start-up values refused to " + Utf8(origin.empty() ? OriginOf(url) : origin) +
          "\n");
  } else if (!BuildStartupValuesText(values, &text)) {
    text.clear();
  }
  // Reached for a refused frame too: the empty text wakes the waiting render thread at once
  // instead of leaving it to run out its wait, 5000 ms by default.
  AnswerStartupValues(guid, text);
  return true;
}

}  // namespace callwindow
