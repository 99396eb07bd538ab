// Helpers shared by the UI kernel's tests.
#pragma once

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "platform/uikernel/control/UiKernelControl.h"
#include "uikernel/UIApplication.h"
#include "uikernel/UIObject.h"

namespace uikernel_test {

inline HWND FakeWindow(uintptr_t n) {
  return reinterpret_cast<HWND>(n);
}

// A notify target that records what it got, and may answer or act on it.
class Recorder : public UI::IMessage {
 public:
  struct Seen {
    UINT message = 0;
    UI::IMessage* sender = nullptr;
    UINT code = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    int mapId = 0;
    std::thread::id thread;
  };

  LRESULT ProcessUIMessage(UI::UIMSG* msg, int mapId) override {
    seen.push_back({msg->message, msg->sender, msg->code, msg->wParam, msg->lParam, mapId,
                    std::this_thread::get_id()});
    if (onMessage)
      return onMessage(msg);
    return answer;
  }

  std::vector<Seen> seen;
  LRESULT answer = 0;
  LRESULT (*onMessage)(UI::UIMSG* msg) = nullptr;
};

// Windows in these tests are made-up handles: the kernel neither subclasses them nor
// sends them messages (notices are recorded only).
inline void UseNoWindows() {
  kelui::WindowingCalls none;
  kelui::SetWindowingCalls(&none);
}

// Loads a layout text under a name into a fresh fake window; the root or null.
inline UI::IObject* LoadTextIntoWindow(const std::wstring& name,
                                       const std::string& xml,
                                       HWND window) {
  kelui::SetLayoutText(name, xml);
  UI::IObject* root = nullptr;
  GetUIApplication()->GetDUIRes()->LoadWindowLayout(name.c_str(), window, &root);
  return root;
}

}  // namespace uikernel_test
