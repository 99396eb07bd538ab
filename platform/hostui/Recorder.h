// What the plug-ins asked of the host's UI side, kept for the control header's readers.
//
// Threads: the UI thread records, any thread reads (Take* answer copies and empty the
// list); one lock guards every list. Each list keeps at most its last kMaxRecords
// entries, so it does not grow with traffic when nobody reads it.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "platform/hostui/control/HostUiControl.h"

namespace kelhost {
namespace hostui {

class Recorder {
 public:
  static constexpr size_t kMaxRecords = 1024;

  void Router(const RouterRecord& record) { Add(routers_, record); }
  void Portrait(const PortraitLookup& lookup) { Add(portraits_, lookup); }
  void Image(const ImageLookup& lookup) { Add(images_, lookup); }
  void Call(const char* publisher,
            const char* operation,
            intptr_t a0 = 0,
            intptr_t a1 = 0,
            intptr_t a2 = 0);
  void MainWindowMessage(const MainWindowMessageRecord& record) { Add(mainMessages_, record); }
  void Browser(const BrowserRecord& record) { Add(browser_, record); }

  std::vector<RouterRecord> TakeRouters() { return Take(routers_); }
  std::vector<PortraitLookup> TakePortraits() { return Take(portraits_); }
  std::vector<ImageLookup> TakeImages() { return Take(images_); }
  std::vector<PublisherCall> TakeCalls() { return Take(calls_); }
  std::vector<MainWindowMessageRecord> TakeMainWindowMessages() { return Take(mainMessages_); }
  std::vector<BrowserRecord> TakeBrowser() { return Take(browser_); }
  void Clear();

 private:
  template <class T>
  void Add(std::deque<T>& list, const T& item) {
    std::lock_guard<std::mutex> guard(lock_);
    if (list.size() == kMaxRecords)
      list.pop_front();
    list.push_back(item);
  }
  template <class T>
  std::vector<T> Take(std::deque<T>& list) {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<T> out(list.begin(), list.end());
    list.clear();
    return out;
  }

  std::mutex lock_;
  std::deque<RouterRecord> routers_;
  std::deque<PortraitLookup> portraits_;
  std::deque<ImageLookup> images_;
  std::deque<PublisherCall> calls_;
  std::deque<MainWindowMessageRecord> mainMessages_;
  std::deque<BrowserRecord> browser_;
};

// The process's one recorder.
Recorder& Records();

}  // namespace hostui
}  // namespace kelhost
