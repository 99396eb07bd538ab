// The engine behind the browser host: what makes, drives and ends pages. The host
// (Webhost.cpp) keeps the browsers, the owners' callbacks and the header hooks, and turns
// what an engine reports into events on queue 1; an engine only knows pages by number.
// Two engines: the recording one here (RecordingEngine.h) and the headless Chromium one.
//
// Threads: the host calls an engine on queue 1 only. An engine may report (EngineSink)
// from any thread; the sink copies what it is given before it returns.
// Ownership: the host owns the engine and the sink outlives it. Arguments are borrowed
// for the call.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cef/CefRequest.h"
#include "win32/WinTypes.h"
#include "win32/WinUser.h"

namespace kelweb {

// One argument of an event: an integer, a wide text or a rectangle list (or none).
struct EventArg {
  enum class Kind { None, Integer, Text, Rects };
  Kind kind = Kind::None;
  intptr_t integer = 0;
  std::wstring text;
  std::vector<RECT> rects;

  static EventArg Int(intptr_t value) {
    EventArg arg;
    arg.kind = Kind::Integer;
    arg.integer = value;
    return arg;
  }
  static EventArg Text(std::wstring value) {
    EventArg arg;
    arg.kind = Kind::Text;
    arg.text = std::move(value);
    return arg;
  }
  static EventArg Rects(std::vector<RECT> value) {
    EventArg arg;
    arg.kind = Kind::Rects;
    arg.rects = std::move(value);
    return arg;
  }
};

// An event as an engine raises it: id and arguments 1 to 5 (index 0 is argument 1).
struct EngineEvent {
  UINT id = 0;
  std::array<EventArg, 5> args;
};

// A request as it leaves a page, for the header hook.
struct OutgoingRequest {
  std::string url;  // UTF-8
  std::string method;
  std::vector<std::pair<std::string, std::string>> headers;  // UTF-8 name, value
};

class EngineSink {
 public:
  virtual ~EngineSink() = default;
  // An event of page `page`, delivered to its owner on queue 1 in raising order. False
  // when the host cannot deliver (no queue 1). Any thread.
  virtual bool RaiseEvent(int page, const EngineEvent& event) = 0;
  // Runs the page's header hook on `request` (on queue 1, waited for) and answers true
  // when a hook ran; `request` then holds the headers as the hook left them. Any thread
  // (on queue 1 the hook runs at once).
  virtual bool ModifyHeaders(int page, OutgoingRequest* request) = 0;
  // The answer to a value question (GetHtmlValue, GetJSValue) `query` of page `page`.
  virtual void AnswerValue(int page, int query, const std::vector<std::wstring>& values) = 0;
};

enum class Navigation { Back, Forward, Reload, Stop, Print };

// How a page is shown: its area in the host window, visibility and zoom level (0 is
// 100 %), and the owner's switches.
struct Placement {
  RECT rect{};
  bool visible = true;
  double zoom = 0;
  RECT corners{};
  bool consoleLog = false;
  bool fileDrop = false;
};

class Engine {
 public:
  virtual ~Engine() = default;
  // Makes page `page` (a number the host never gives twice) loading `url` (may be empty).
  virtual bool CreatePage(int page, const std::wstring& url, HWND parent, bool offscreen) = 0;
  virtual void DestroyPage(int page) = 0;
  virtual void LoadUrl(int page, const std::wstring& url) = 0;
  virtual void LoadRequest(int page, const OutgoingRequest& request) = 0;
  virtual void Navigate(int page, Navigation what) = 0;
  virtual void RunScript(int page, const std::wstring& script) = 0;
  // A value question; the answer goes to EngineSink::AnswerValue with `query`. `script`
  // is the script whose value is asked for (GetHtmlValue asks for a list of values).
  virtual void AskValue(int page, int query, const std::wstring& script) = 0;
  // Whether requests of the page go through EngineSink::ModifyHeaders.
  virtual void SetHeaderHook(int page, bool active) = 0;
  virtual void Place(int page, const Placement& placement) = 0;
  // The page's own window (null when it has none, and off screen).
  virtual HWND PageWindow(int page) = 0;
  virtual bool DevToolsAvailable(int page) = 0;
  virtual void ShowDevTools(int page, bool show) = 0;
};

}  // namespace kelweb
