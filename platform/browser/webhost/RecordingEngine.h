// The recording engine: pages that do nothing by themselves and a record of everything
// they were asked to do, read and driven through control/WebhostControl.h.
//
// Threads: the host calls the Engine operations on queue 1; the control reads and raises
// from any thread. One lock guards the records; the sink is never called under it.
#pragma once

#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "platform/browser/webhost/Engine.h"
#include "platform/browser/webhost/control/WebhostControl.h"

namespace kelweb {

class RecordingEngine : public Engine {
 public:
  explicit RecordingEngine(EngineSink* sink);

  bool CreatePage(int page, const std::wstring& url, HWND parent, bool offscreen) override;
  void DestroyPage(int page) override;
  void LoadUrl(int page, const std::wstring& url) override;
  void LoadRequest(int page, const OutgoingRequest& request) override;
  void Navigate(int page, Navigation what) override;
  void RunScript(int page, const std::wstring& script) override;
  void AskValue(int page, int query, const std::wstring& script) override;
  void SetHeaderHook(int page, bool active) override;
  void Place(int page, const Placement& placement) override;
  HWND PageWindow(int page) override;
  bool DevToolsAvailable(int page) override;
  void ShowDevTools(int page, bool show) override;

  // The control's operations (see WebhostControl.h).
  std::vector<BrowserRecord> Records();
  bool Read(int page, BrowserRecord* record);
  void Clear();
  bool Raise(int page, const EngineEvent& event);
  bool CallHook(int page, OutgoingRequest* request);
  void SetUrlFails(const std::wstring& url, bool fail);
  void SetDevTools(bool available);
  bool DevTools();
  bool Answer(int page, const std::vector<std::wstring>& values);

 private:
  struct Page {
    BrowserRecord record;
    std::deque<int> questions;  // query numbers, oldest first
  };
  // Under lock_.
  Page* LivePage(int page);
  void ForgetOldDestroyed();

  EngineSink* sink_;
  std::mutex lock_;
  std::map<int, Page> pages_;
  std::deque<int> destroyed_;
  std::set<std::wstring> failing_;
  bool devTools_ = true;
};

}  // namespace kelweb
