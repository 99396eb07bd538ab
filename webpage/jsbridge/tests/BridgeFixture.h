// The bridge under test: the host with its manual clock and the browser host's recording
// engine, the class "CefCtrl" registered with the UI kernel, a host window holding one
// control ("page") that shows https://pages.example/app, and a bridge for that control
// whose owner allowed the page's origin. The host's settings name the public-account
// pages ("pa.example.com/pages") and a logged-on owner.
//
// Queue 1 is the UI thread: everything that touches the control or the bridge runs there
// through Ui(); answers are waited for with kelhost::WaitIdle().
#pragma once

#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/browser/webhost/control/WebhostControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "uikernel/UIApplication.h"
#include "webpage/browserctl/CefCtrl.h"
#include "webpage/browserctl/public/ICefCtrl.h"
#include "webpage/jsbridge/public/Pagebridge.h"
#include "win32/WinUser.h"

namespace bridge_test {

constexpr const wchar_t* kPageUrl = L"https://pages.example/app?token=page-secret";
constexpr const char* kOwnerMobile = "13900000001";

// The host's settings for every test of the bridge.
inline std::string BridgeSettings() {
  return R"({"config": {"server": {"publicPageMatch": "pa.example.com/pages",
                                   "configServer": "https://pa.example.com"},
                        "client": {"epid": "PC-bridge"}},
             "owner": {"uri": "tel:+86)" +
         std::string(kOwnerMobile) + R"(", "userId": "10001", "mobile": ")" + kOwnerMobile +
         R"(", "displayName": "Owner"},
             "logonHeader": "X-Auth: logon-secret"})";
}

// Notifications the control sent its owner (queue 1 only).
class Owner : public UI::IMessage {
 public:
  LRESULT ProcessUIMessage(UI::UIMSG* msg, int) override {
    codes.push_back(msg->code);
    return 0;
  }
  std::vector<UINT> codes;
};

class BridgeTest : public kelhost::HostFixture {
 protected:
  std::string Settings() override { return BridgeSettings(); }

  void SetUp() override {
    HostFixture::SetUp();
    if (HasFatalFailure())
      return;
    kelweb::ClearRecords();
    Ui([this] {
      WNDCLASSEXW windowClass{};
      windowClass.cbSize = sizeof(windowClass);
      windowClass.lpfnWndProc = DefWindowProcW;
      windowClass.lpszClassName = L"BridgeTestHost";
      RegisterClassExW(&windowClass);
      ASSERT_TRUE(RegisterUIObject(GetUIApplication()));
    });
    kelui::SetLayoutText(L"BridgeTest",
                         "<layout><Window id='root' rect='0,0,640,480'>"
                         "<CefCtrl id='page' rect='0,0,640,480'/></Window></layout>");
    Ui([this] {
      window_ = CreateWindowExW(0, L"BridgeTestHost", L"", WS_POPUP | WS_CLIPCHILDREN, 0, 0, 640,
                                480, nullptr, nullptr, nullptr, nullptr);
      ASSERT_NE(window_, nullptr);
      UI::IObject* root = nullptr;
      ASSERT_TRUE(GetUIApplication()->GetDUIRes()->LoadWindowLayout(L"BridgeTest", window_, &root))
          << kelui::LastLayoutError();
      page_ = dynamic_cast<UI::ICefCtrl*>(root->FindDecendantUIObject(L"page"));
      ASSERT_NE(page_, nullptr);
      page_->SetNotify(&owner_, 0);
      ASSERT_TRUE(page_->LoadUrl(kPageUrl));
      bridge_ = std::make_unique<CPagebridge>();
      bridge_->SetCefCtrl(page_, nullptr);
      ASSERT_TRUE(bridge_->AllowOrigin(L"https://pages.example/"));
    });
    kelhost::WaitIdle();
    kelhost::TakeLogLines();
  }

  void TearDown() override {
    if (kelhost::IsHostRunning()) {
      kelhost::WaitIdle();
      Ui([this] {
        bridge_.reset();
        if (window_)
          DestroyWindow(window_);
      });
    }
    HostFixture::TearDown();
  }

  static void Ui(const std::function<void()>& fn) { kelhost::RunOnQueue(1, fn); }

  // JsReq on the UI thread, made by the document the control shows.
  bool Request(const std::wstring& text) {
    bool taken = false;
    Ui([&] { taken = bridge_->JsReq(text.c_str(), page_->GetUrl()); });
    return taken;
  }

  // The id the next stored request gets (ids are handed out in order).
  static unsigned long NextId() {
    Cmap_CallbackData* table = Cmap_CallbackData::get();
    unsigned long probe = table->AddJsCallback(std::make_shared<CEF_JSTONATIVE_V2>());
    table->DelJsCallback(probe);
    return probe + 1;
  }

  static bool Stored(unsigned long id) {
    return Cmap_CallbackData::get()->GetJsData(id) != nullptr;
  }

  // The scripts run in the page's browser, in order.
  std::vector<std::wstring> Scripts() {
    int browser = 0;
    Ui([&] { browser = kelweb::BrowserOf(page_->GetImpl()); });
    kelweb::BrowserRecord record;
    EXPECT_TRUE(kelweb::ReadBrowser(browser, &record));
    return record.scripts;
  }

  // Moves the page to another address, as a navigation inside the page would.
  void Navigate(const std::wstring& url) {
    Ui([&] { ASSERT_TRUE(page_->LoadUrl(url.c_str())); });
    kelhost::WaitIdle();
  }

  // A record as the bridge stores one for this page.
  std::shared_ptr<CEF_JSTONATIVE_V2> Record(const std::wstring& script,
                                            const std::string& origin = "https://pages.example") {
    auto record = std::make_shared<CEF_JSTONATIVE_V2>();
    record->action = L"win_selectContact";
    record->script = script;
    record->control = page_;
    record->origin = origin;
    return record;
  }

  HWND window_ = nullptr;
  UI::ICefCtrl* page_ = nullptr;
  Owner owner_;
  std::unique_ptr<CPagebridge> bridge_;
};

// Holds queue 2 until Release (or the end of the scope), so that what a request queued
// there is seen before it runs.
class WorkerGate {
 public:
  WorkerGate() {
    std::shared_future<void> open = open_.get_future().share();
    auto* runnable = new kel::KelFunctionalRunnable__([open] { open.wait(); });
    EXPECT_TRUE(kel::queueNonWorkflowRunnable(2, runnable, false));
  }
  ~WorkerGate() { Release(); }
  void Release() {
    if (!released_) {
      released_ = true;
      open_.set_value();
    }
  }

 private:
  std::promise<void> open_;
  bool released_ = false;
};

// The lines logged since the last call, as text.
inline std::vector<std::string> LogTexts() {
  std::vector<std::string> texts;
  for (const kelhost::LogLine& line : kelhost::TakeLogLines())
    texts.push_back(line.text);
  return texts;
}

inline bool Logged(const std::vector<std::string>& texts, const std::string& part) {
  for (const std::string& text : texts) {
    if (text.find(part) != std::string::npos)
      return true;
  }
  return false;
}

}  // namespace bridge_test
