// Shared pieces of the window stand-in's tests: a host fixture whose helpers run on
// the UI thread, and a journal of what window procedures received.
#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "platform/winuser/control/WinUserControl.h"
#include "win32/WinError.h"
#include "win32/WinUser.h"

namespace winusertest {

struct Received {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  std::string by;  // which procedure saw it
};

// Written on the UI thread only; the test reads it after RunOnQueue / WaitIdle.
inline std::vector<Received>& Journal() {
  static std::vector<Received> journal;
  return journal;
}

// The messages of one window (or all with null), in order, as numbers.
inline std::vector<UINT> MessagesOf(HWND window, const std::string& by = std::string()) {
  std::vector<UINT> out;
  for (const Received& r : Journal())
    if ((!window || r.window == window) && (by.empty() || r.by == by))
      out.push_back(r.message);
  return out;
}

inline bool Saw(HWND window, UINT message) {
  for (const Received& r : Journal())
    if (r.window == window && r.message == message)
      return true;
  return false;
}

// The class procedure: notes everything except the noisy creation messages, then
// answers as DefWindowProcW.
inline LRESULT JournalProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  Journal().push_back(Received{window, message, wParam, lParam, "class"});
  return DefWindowProcW(window, message, wParam, lParam);
}

class WindowFixture : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    kelhost::HostFixture::SetUp();
    Journal().clear();
    OnUi([] {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof(wc);
      wc.lpfnWndProc = &JournalProc;
      wc.lpszClassName = L"JournalWindow";
      ASSERT_NE(RegisterClassExW(&wc), 0);
    });
  }

  void TearDown() override {
    kelhost::HostFixture::TearDown();
    Journal().clear();
  }

  static void OnUi(const std::function<void()>& fn) { kelhost::RunOnQueue(1, fn); }

  // A window of the journal class, made on the UI thread.
  static HWND Make(DWORD style,
                   RECT rect,
                   HWND parent = nullptr,
                   DWORD exStyle = 0,
                   const wchar_t* title = L"") {
    HWND window = nullptr;
    OnUi([&] {
      window = CreateWindowExW(exStyle, L"JournalWindow", title, style, rect.left, rect.top,
                               rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                               nullptr, nullptr);
    });
    EXPECT_NE(window, nullptr);
    return window;
  }
};

}  // namespace winusertest
