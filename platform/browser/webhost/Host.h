// The browser host behind hostapi/webhost/Webhost.h: the browsers, their owners and
// hooks, and the hand-over of engine reports to queue 1.
//
// Threads: the browsers and the maps below are touched on queue 1 only; the EngineSink
// operations may be called from any thread and only post to queue 1 (or wait for it).
#pragma once

#include <map>
#include <memory>

#include "platform/browser/webhost/Engine.h"
#include "webhost/Webhost.h"

namespace kelweb {

class RecordingEngine;
class Browser;

class Host : public UI::ICefApplication, public EngineSink {
 public:
  // The process's one host.
  static Host& Instance();

  bool CreateBrowser(UI::ICefBrowserCallback* callback,
                     const wchar_t* url,
                     HWND parent,
                     UI::ICefClient** browser,
                     UI::ICefOsr** view) override;
  bool DestroyBrowser(UI::ICefBrowserCallback* callback) override;
  // Destroys every browser (on queue 1 when the host runs).
  void DestroyAll();

  bool RaiseEvent(int page, const EngineEvent& event) override;
  bool ModifyHeaders(int page, OutgoingRequest* request) override;
  void AnswerValue(int page, int query, const std::vector<std::wstring>& values) override;

  // Switches to the headless Chromium engine (true) or back to the recording one; false,
  // changing nothing, while browsers live. The Chromium engine ends (its browser with
  // it) when the host stops or on the switch back. Any thread but queue 1 (the engine
  // that goes is ended on the caller's thread).
  bool UseChromium(bool use);

  Engine& engine() { return *engine_; }
  // The recording engine (null when another engine runs).
  RecordingEngine* recording() { return recording_; }
  // Queue 1 only.
  int PageOf(UI::ICefBrowserCallback* callback) const;

 private:
  Host();
  ~Host() override;
  void Deliver(int page, const EngineEvent& event);
  Browser* Find(int page) const;

  std::unique_ptr<Engine> engine_;
  RecordingEngine* recording_ = nullptr;
  std::map<int, std::unique_ptr<Browser>> browsers_;
  std::map<UI::ICefBrowserCallback*, int> pages_;
  int nextPage_ = 1;
};

// True on queue 1 (the UI thread) of the running host.
bool OnUiThread();

}  // namespace kelweb
