// The toast plug-in's test fixture: the host with its UI side on the manual clock, one
// monitor whose work area ends above a task bar, the pointer away from any toast, a
// toast layout of 300 x 120, and a callback that records its calls on queue 2.
#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "CScaloraBiz.h"
#include "CScaloraUI.h"
#include "StairWindow.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostUiFixture.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "platform/winuser/control/WinUserControl.h"

namespace scalora_test {

constexpr const wchar_t* kLayout = L"ScaloraTestToast";
// The work area's right and bottom edges, and where a 300 x 120 toast ends up.
constexpr LONG kWorkRight = 1600;
constexpr LONG kWorkBottom = 860;
constexpr RECT kFinalRect = {kWorkRight - 10 - 300, kWorkBottom - 120, kWorkRight - 10,
                             kWorkBottom};

// Records each call (any thread) and answers what `answer` holds.
class RecordingCallback : public Scalora::IBizCalllback {
 public:
  struct Call {
    bool link = false;
    std::wstring id;
    std::wstring layout;
    std::wstring title;  // the bag's "title", when there is a bag
    std::thread::id thread;
    bool windowEnabled = true;  // the toast's window while the callback runs
  };

  Scalora::BizCallbackResult OnButton(Scalora::IWindowData* data,
                                      Scalora::IWindowProp* properties,
                                      const kel::KelString& id) override {
    return Record(false, data, properties, id);
  }
  Scalora::BizCallbackResult OnLink(Scalora::IWindowData* data,
                                    Scalora::IWindowProp* properties,
                                    const kel::KelString& id) override {
    return Record(true, data, properties, id);
  }

  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> guard(lock_);
    return calls_;
  }

  Scalora::BizCallbackResult answer = Scalora::kKeepWindow;
  HWND window = nullptr;         // read while the callback runs
  std::function<void()> during;  // runs inside the callback (queue 2)

 private:
  Scalora::BizCallbackResult Record(bool link,
                                    Scalora::IWindowData* data,
                                    Scalora::IWindowProp* properties,
                                    const kel::KelString& id) {
    Call call;
    call.link = link;
    call.id = id.str();
    call.layout = data ? data->GetName() : L"";
    const wchar_t* title = properties ? properties->GetString(L"title") : nullptr;
    call.title = title ? title : L"";
    call.thread = std::this_thread::get_id();
    kelhost::WindowInfo info;
    if (window && kelhost::ReadWindow(window, &info))
      call.windowEnabled = info.enabled;
    if (during)
      during();
    std::lock_guard<std::mutex> guard(lock_);
    calls_.push_back(call);
    return answer;
  }

  std::mutex lock_;
  std::vector<Call> calls_;
};

class ScaloraFixture : public kelhost::HostUiFixture {
 protected:
  void SetUp() override {
    kelhost::HostUiFixture::SetUp();
    if (HasFatalFailure())
      return;
    // The window base registers its class once per library, and each test's host starts
    // without classes: the class is registered here as another library would.
    kelhost::RunOnQueue(1, [] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &DefWindowProcW;
      wc.lpszClassName = L"KelWindow";
      RegisterClassExW(&wc);
    });
    kelhost::SetMonitors({{RECT{0, 0, 1600, 900}, RECT{0, 0, kWorkRight, kWorkBottom}}});
    kelhost::SetCursorPosition(POINT{5, 5});
    kelui::SetLayoutText(kLayout, R"(<?xml version="1.0" encoding="utf-8"?>
<layout>
  <Window id="ScaloraTestToast" rect="0,0,300,120">
    <CirclePortraitButton id="portrait" rect="10,10,50,50"/>
    <Label id="title" rect="60,10,290,30"/>
    <Label id="content" rect="60,30,290,50"/>
    <Panel id="description" rect="60,50,290,70"/>
    <Button id="btnOk" rect="120,90,200,110"/>
    <RichText id="text" rect="60,70,290,90" links="more,help"/>
  </Window>
</layout>)");
  }

  void TearDown() override {
    // Toasts still open go before the host stops: the list is the plug-in's for the
    // whole process.
    kelhost::RunOnQueue(1, [] {
      for (scalora::StairWindow* window : scalora::CScaloraUI::Instance()->Windows())
        window->Close();
    });
    kelhost::WaitIdle();
    EXPECT_TRUE(Toasts().empty());
    kelhost::HostUiFixture::TearDown();
  }

  static Scalora::WindowData Record(int32_t order = 0,
                                    int32_t duration = 0,
                                    uint32_t flags = 0,
                                    int32_t key1 = 0,
                                    const char* keyText1 = nullptr) {
    Scalora::WindowData data;
    data.name = kLayout;
    data.order = order;
    data.duration = duration;
    data.flags = flags;
    data.key1 = key1;
    data.keyText1 = keyText1;
    return data;
  }

  // Asks for a toast as another plug-in would and lets the UI thread make it; answers
  // the toast made (null when none).
  scalora::StairWindow* Show(const Scalora::WindowData& data,
                             Scalora::IWindowProp* properties = nullptr,
                             Scalora::IBizCalllback* callback = nullptr) {
    const auto before = Toasts();
    scalora::CScaloraBiz::Instance()->ShowWindow(&data, properties,
                                                 callback ? callback : &callback_);
    kelhost::WaitIdle();
    for (scalora::StairWindow* window : Toasts()) {
      if (std::find(before.begin(), before.end(), window) == before.end())
        return window;
    }
    return nullptr;
  }

  static std::vector<scalora::StairWindow*> Toasts() {
    std::vector<scalora::StairWindow*> windows;
    kelhost::RunOnQueue(1, [&] { windows = scalora::CScaloraUI::Instance()->Windows(); });
    return windows;
  }

  static bool Listed(scalora::StairWindow* window) {
    auto windows = Toasts();
    return std::find(windows.begin(), windows.end(), window) != windows.end();
  }

  static HWND WindowOf(scalora::StairWindow* window) {
    HWND hwnd = nullptr;
    kelhost::RunOnQueue(1, [&] { hwnd = window->GetHWND(); });
    return hwnd;
  }

  static kelhost::WindowInfo Info(HWND hwnd) {
    kelhost::WindowInfo info;
    EXPECT_TRUE(kelhost::ReadWindow(hwnd, &info));
    return info;
  }

  static BYTE Opacity(HWND hwnd) {
    kelui::ObjectInfo info;
    kelui::ReadObject(kelui::WindowRoot(hwnd), &info);
    return info.opacity;
  }

  // The storyboards of this toast's window.
  static std::vector<kelui::StoryboardInfo> StoryboardsOf(scalora::StairWindow* window) {
    std::vector<kelui::StoryboardInfo> mine;
    for (const auto& board : kelui::Storyboards()) {
      if (board.callback == static_cast<UI::IAnimateCallback*>(window))
        mine.push_back(board);
    }
    return mine;
  }

  RecordingCallback callback_;
};

}  // namespace scalora_test
