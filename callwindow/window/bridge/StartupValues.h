// The start-up values exchange: every allowed page context of the window program gets the
// parent's page values (window argument "js_global_val") as the object JS_GlobalVal before
// its own scripts run. The values live in the browser process; the render process asks
// for them while it creates the context, which must finish synchronously, so the answer
// bypasses the asynchronous process messages:
//
//   render process                               browser process (CEF's UI thread)
//   creates GUID+"_Browser" and GUID+"_Render"
//   sends "GetJSInitGlobalVal" [GUID]   ------>  opens both events
//   waits on "_Browser" (bounded)                writes GUID+"_SIZE" (4 bytes, LE length in
//                                                bytes) and GUID+"_DATA" (UTF-16LE text)
//                                       <------  sets "_Browser", waits on "_Render" (bounded)
//   reads both sections, sets both events  ---->  closes what it made
//
// The answer text is a JSON object with one string member per value, in ascending key
// order, written in the indented form; keys are taken literally (a dot in a key is part of
// the member name, and an empty key is left out with a log line).
//
// Both waits are bounded (SetStartupExchangeWaitMs, 5 s by default): a side that dies or
// hangs mid-exchange releases the other, which then answers empty; the page gets an empty
// JS_GlobalVal. Waits count on the host clock (win32/WinSync.h).
//
// Threads: the render side runs on the render thread, the browser side on CEF's UI
// thread; each holds its thread for the exchange. The values map is the caller's, read
// only. Nothing is shared between the two sides but the named objects.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "cef/CefBrowser.h"
#include "cef/CefV8.h"
#include "cef/CefValues.h"

namespace callwindow {

// The process message the render side sends, with the GUID text as its one argument.
extern const wchar_t kStartupValuesMessage[];  // "GetJSInitGlobalVal"

// The bound of each side's wait, in milliseconds of the host clock. Any thread.
void SetStartupExchangeWaitMs(uint32_t ms);
uint32_t StartupExchangeWaitMs();

// The answer text for `values`: false (text empty) when nothing can be written.
bool BuildStartupValuesText(const std::map<std::wstring, std::wstring>& values, std::wstring* text);

// Render side, without CEF: makes both events for `guid`, calls `send` (false: refused),
// waits for the answer and reads it; empty on any failure or time-out. Releases every
// object it made before it answers.
std::wstring RequestStartupValues(const std::wstring& guid, const std::function<bool()>& send);

// Browser side, without CEF: answers the request `guid` with `text` (an empty text writes
// nothing and only sets the events). False when the request's events cannot be opened.
bool AnswerStartupValues(const std::wstring& guid, const std::wstring& text);

// Reads the answer text: the top-level members of a JSON object in order, each member's
// text as its value (a nested object or array gives ""). False, `members` empty, when the
// text is no JSON object. A character above U+FFFF comes back as its surrogate pair.
bool ReadStartupValuesText(const std::wstring& text,
                           std::vector<std::pair<std::wstring, std::wstring>>* members);

// Render side for a frame: empty for a developer-tools page or a frame whose document is not
// allowed (BridgeDocumentAllowed) without sending anything; otherwise a new GUID, the message
// sent through `browser`, and the answer.
std::wstring FetchStartupValues(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame);

// Fills `object` with the top-level members of the JSON object `text`: each member's text
// as a string (a nested object or array gives ""). False, leaving `object` empty, when the
// text is no JSON object.
bool FillStartupValues(CefRefPtr<CefV8Value> object, const std::wstring& text);

// Browser side for a received "GetJSInitGlobalVal": answers with `values` when the sending
// frame's document is allowed (BridgeDocumentAllowed); another is refused with a log line.
// Answers true (the message is handled) whatever the outcome, false for another message.
bool HandleStartupValuesRequest(CefRefPtr<CefFrame> frame,
                                CefRefPtr<CefProcessMessage> message,
                                const std::map<std::wstring, std::wstring>& values);

// Origins that get the bridge and the start-up values: the origin of the page address the
// window was given, and the origins configured beside it. The browser process sets them
// (SetBridgeOrigins); render processes, started by it, take them from their environment
// ("KEL_CALLPANE_ORIGINS", set by SetBridgeOrigins). Any thread.
void SetBridgeOrigins(const std::wstring& pageUrl, const std::wstring& configuredOrigins);
// The origin "scheme://host[:port]" of an address, lower case, default ports dropped;
// empty for an address without a host (about:blank, data:, a malformed one).
std::wstring OriginOf(const std::wstring& url);
bool BridgeOriginAllowed(const std::wstring& url);
// Whether a frame's document gets the bridge and the start-up values: its security origin
// (CefFrame::GetSecurityOrigin) is an allowed origin and the one its address names. An
// opaque origin ("null": a sandboxed frame, a data: document) or an unknown one gets
// nothing, whatever the address; so does a document whose address names no origin.
bool BridgeDocumentAllowed(const std::wstring& url, const std::wstring& securityOrigin);
// Developer-tools pages ("chrome-devtools://devtools..." or "devtools://devtools...").
bool IsDevToolsUrl(const std::wstring& url);

}  // namespace callwindow
