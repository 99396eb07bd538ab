// The browser control under test: the host with its manual clock and the browser host's
// recording engine, the class "CefCtrl" registered with the UI kernel, and a host window
// holding a layout with one control ("page") between a loading page ("loading"), a
// failed page ("failed") and a reload button ("reload"). The owner records every
// notification with copies of what it carried.
//
// Everything that touches the UI runs on queue 1 through Ui(); events raised through
// the engine's control are waited for with Raise().
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/browser/webhost/control/WebhostControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "uikernel/UIApplication.h"
#include "webpage/browserctl/CefCtrl.h"
#include "webpage/browserctl/public/ICefCtrl.h"
#include "win32/WinUser.h"

namespace cefctrl_test {

// A notification as the owner saw it, payloads copied while they were valid.
struct Seen {
  UINT code = 0;
  UI::IMessage* sender = nullptr;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::wstring text;                // title, address, page request
  std::vector<std::wstring> texts;  // exec: module, command, txt, json; ajax: the four texts
  std::vector<bool> present;        // which of texts were non-null
  int ajaxId = 0;
  std::wstring execUrl;    // exec: the record's calling document (empty when null)
  std::wstring callerUrl;  // the control's GetCallerUrl during the notification
  std::vector<int> flags;  // forward3
  std::wstring files;      // file drop
  int fileCount = 0;
};

class Owner : public UI::IMessage {
 public:
  LRESULT ProcessUIMessage(UI::UIMSG* msg, int) override {
    Seen seen;
    seen.code = msg->code;
    seen.sender = msg->sender;
    seen.wParam = msg->wParam;
    seen.lParam = msg->lParam;
    if (auto* control = dynamic_cast<UI::ICefCtrl*>(msg->sender))
      seen.callerUrl = control->GetCallerUrl();
    auto copy = [&seen](const wchar_t* text) {
      seen.present.push_back(text != nullptr);
      seen.texts.push_back(text ? text : L"");
    };
    switch (msg->code) {
      case UI::CEFCTRL_NOTIFY_TITLE:
      case UI::CEFCTRL_NOTIFY_ADDRESS:
      case UI::CEFCTRL_NOTIFY_PAGE_REQUEST:
        seen.text = reinterpret_cast<const wchar_t*>(msg->lParam);
        break;
      case UI::CEFCTRL_NOTIFY_PAGE_EXEC: {
        auto* record = reinterpret_cast<UI::CEFCTRL_PAGE_EXEC*>(msg->lParam);
        for (const wchar_t* text : {record->module, record->command, record->txt, record->json})
          copy(text);
        seen.execUrl = record->url ? record->url : L"";
        break;
      }
      case UI::CEFCTRL_NOTIFY_PAGE_AJAX: {
        auto* record = reinterpret_cast<UI::CEFCTRL_PAGE_AJAX*>(msg->lParam);
        seen.ajaxId = record->id;
        for (const wchar_t* text : {record->module, record->command, record->txt, record->json})
          copy(text);
        break;
      }
      case UI::CEFCTRL_NOTIFY_FORWARD3: {
        auto* values = reinterpret_cast<const int32_t*>(msg->lParam);
        seen.flags.assign(values, values + 3);
        break;
      }
      case UI::CEFCTRL_NOTIFY_FILE_DROP: {
        auto* data = reinterpret_cast<UI::CefFileDropTargetData*>(msg->lParam);
        seen.files = data->GetDropFiles() ? data->GetDropFiles() : L"";
        seen.fileCount = data->GetDropFileCount();
        break;
      }
      default:
        break;
    }
    notices.push_back(std::move(seen));
    return 0;
  }

  std::vector<UINT> Codes() const {
    std::vector<UINT> codes;
    for (const Seen& seen : notices)
      codes.push_back(seen.code);
    return codes;
  }

  std::vector<Seen> notices;
};

// Window messages the host window received (queue 1 only).
inline std::vector<std::pair<UINT, LPARAM>>& HostMessages() {
  static std::vector<std::pair<UINT, LPARAM>> messages;
  return messages;
}

inline LRESULT HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SIZE)
    HostMessages().emplace_back(message, lParam);
  return DefWindowProcW(window, message, wParam, lParam);
}

// The control's attributes and the host window's style.
struct PageSetup {
  std::string attributes;  // on the CefCtrl element
  bool clipChildren = true;
};

class CefCtrlTest : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    if (HasFatalFailure())
      return;
    kelweb::ClearRecords();
    kelweb::SetDevToolsAvailable(true);
    Ui([] {
      WNDCLASSEXW windowClass{};
      windowClass.cbSize = sizeof(windowClass);
      windowClass.lpfnWndProc = &HostWindowProc;
      windowClass.lpszClassName = L"CefCtrlTestHost";
      RegisterClassExW(&windowClass);
      HostMessages().clear();
      ASSERT_TRUE(RegisterUIObject(GetUIApplication()));
    });
  }

  void TearDown() override {
    if (kelhost::IsHostRunning()) {
      Ui([this] {
        if (window_)
          DestroyWindow(window_);
      });
    }
    kelui::SetDpi(96);
    kelweb::SetDevToolsAvailable(true);
    HostFixture::TearDown();
  }

  static void Ui(const std::function<void()>& fn) { kelhost::RunOnQueue(1, fn); }

  // Makes the host window and loads the layout into it; the control's notifications
  // go to owner_.
  void MakePage(const PageSetup& setup) {
    const std::string xml =
        "<layout><Window id='root' rect='0,0,640,480'>"
        "<Button id='reload' rect='0,0,40,20'/>"
        "<Panel id='holder' rect='10,20,610,460'>"
        "<Panel id='loading' rect='0,0,600,440'/>"
        "<Panel id='failed' rect='0,0,600,440'/>"
        "<CefCtrl id='page' rect='5,5,505,305' " +
        setup.attributes + "/></Panel></Window></layout>";
    kelui::SetLayoutText(L"CefCtrlTest", xml);
    Ui([&] {
      const DWORD style = WS_POPUP | (setup.clipChildren ? WS_CLIPCHILDREN : 0);
      window_ = CreateWindowExW(0, L"CefCtrlTestHost", L"", style, 100, 50, 640, 480, nullptr,
                                nullptr, nullptr, nullptr);
      ASSERT_NE(window_, nullptr);
      UI::IObject* root = nullptr;
      ASSERT_TRUE(GetUIApplication()->GetDUIRes()->LoadWindowLayout(L"CefCtrlTest", window_, &root))
          << kelui::LastLayoutError();
      root_ = root;
      page_ = dynamic_cast<UI::ICefCtrl*>(root->FindDecendantUIObject(L"page"));
      ASSERT_NE(page_, nullptr);
      page_->SetNotify(&owner_, 0);
    });
  }

  UI::IObject* Find(const wchar_t* name) {
    UI::IObject* found = nullptr;
    Ui([&] { found = root_->FindDecendantUIObject(name); });
    return found;
  }

  // The recording engine's id of the control's live browser (0: none).
  int BrowserId() {
    int id = 0;
    Ui([&] { id = kelweb::BrowserOf(page_->GetImpl()); });
    return id;
  }

  kelweb::BrowserRecord Record() {
    kelweb::BrowserRecord record;
    EXPECT_TRUE(kelweb::ReadBrowser(BrowserId(), &record));
    return record;
  }

  // Raises an event for the control's browser and waits until it was handled.
  void Raise(UINT id, const std::vector<kelweb::EventArg>& args = {}) {
    const int browser = BrowserId();
    ASSERT_NE(browser, 0);
    ASSERT_TRUE(kelweb::RaiseEvent(browser, id, args));
    kelhost::WaitIdle();
  }

  void LoadUrl(const std::wstring& url) {
    Ui([&] { EXPECT_TRUE(page_->LoadUrl(url.c_str())); });
    kelhost::WaitIdle();
  }

  bool Visible(const wchar_t* name) {
    kelui::ObjectInfo info;
    EXPECT_TRUE(kelui::ReadObject(Find(name), &info));
    return info.selfVisible;
  }

  int UpdateCount(UI::IObject* object) {
    kelui::ObjectInfo info;
    EXPECT_TRUE(kelui::ReadObject(object, &info));
    return info.updateCount;
  }

  HWND window_ = nullptr;
  UI::IObject* root_ = nullptr;
  UI::ICefCtrl* page_ = nullptr;
  Owner owner_;
};

}  // namespace cefctrl_test
