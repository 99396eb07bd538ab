// The business operations under test: the host with its manual clock, the browser
// host's recording engine and one browser control ("page") in a host window, showing a
// page whose URL the test chooses. Requests are taken by the bridge's request table on
// queue 1 as the bridge takes them; operations run on queue 2 as the router queues
// them; answers are read from the scripts the page was asked to run.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/browser/webhost/control/WebhostControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostFixture.h"
#include "platform/testkit/HostMessages.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "toolkit/TextConv.h"
#include "uikernel/UIApplication.h"
#include "webpage/browserctl/public/ICefCtrl.h"
#include "webpage/jsbridge/business/BridgeFiles.h"
#include "webpage/jsbridge/business/BusinessLayer.h"
#include "webpage/jsbridge/public/Pagebridge.h"
#include "win32/WinUser.h"

namespace business_test {

// A page whose URL may carry the logon header (loopback) and one that may not.
constexpr wchar_t kTrustedPage[] = L"https://127.0.0.1:8443/app/index.html";
constexpr wchar_t kForeignPage[] = L"https://pages.example.net/app/index.html";

// The owner of the host settings below.
constexpr char kOwnerId[] = "20001";
constexpr char kOwnerMobile[] = "13900000001";

// A notification the control's owner received, with its text copied while valid.
struct Notice {
  UINT code = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::wstring text;
  bool onUiThread = false;
};

// Keeps the notices the bridge sends through the control (navigation bar, close);
// the control's own notifications (loads, addresses) are left out.
class Owner : public UI::IMessage {
 public:
  LRESULT ProcessUIMessage(UI::UIMSG* msg, int) override {
    if (msg->code != UI::CEFCTRL_NOTIFY_SET_NAVBAR && msg->code != UI::CEFCTRL_NOTIFY_CLOSE)
      return 0;
    Notice notice;
    notice.code = msg->code;
    notice.wParam = msg->wParam;
    notice.lParam = msg->lParam;
    if (msg->code == UI::CEFCTRL_NOTIFY_SET_NAVBAR && msg->lParam)
      notice.text = reinterpret_cast<const wchar_t*>(msg->lParam);
    notice.onUiThread = std::this_thread::get_id() == kelhost::QueueThreadId(1);
    notices.push_back(std::move(notice));
    return 0;
  }
  std::vector<Notice> notices;
};

inline LRESULT PageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

class PageTest : public kelhost::HostFixture {
 protected:
  std::string Settings() override {
    return R"({"config": {"client": {"epid": "PC-epid-7"}},
      "owner": {"uri": "uid:20001;tel=+8613900000001", "userId": "20001",
                "mobile": "13900000001", "displayName": "Lin Wei", "nickname": "lw",
                "memberStatus": "1", "memberLevel": "3", "gender": "f",
                "impresa": "on \"call\"", "birthDate": "1990-02-03"}})";
  }

  void SetUp() override {
    HostFixture::SetUp();
    if (HasFatalFailure())
      return;
    kelweb::ClearRecords();
    kelui::SetLayoutText(L"BusinessTestPage",
                         "<layout><Window id='root' rect='0,0,640,480'>"
                         "<CefCtrl id='page' rect='0,0,640,480'/></Window></layout>");
    Ui([this] {
      WNDCLASSEXW windowClass{};
      windowClass.cbSize = sizeof(windowClass);
      windowClass.lpfnWndProc = &PageWindowProc;
      windowClass.lpszClassName = L"BusinessTestHost";
      RegisterClassExW(&windowClass);
      ASSERT_TRUE(RegisterUIObject(GetUIApplication()));
      window_ = CreateWindowExW(0, L"BusinessTestHost", L"", WS_POPUP, 0, 0, 640, 480, nullptr,
                                nullptr, nullptr, nullptr);
      ASSERT_NE(window_, nullptr);
      UI::IObject* root = nullptr;
      ASSERT_TRUE(
          GetUIApplication()->GetDUIRes()->LoadWindowLayout(L"BusinessTestPage", window_, &root))
          << kelui::LastLayoutError();
      page_ = dynamic_cast<UI::ICefCtrl*>(root->FindDecendantUIObject(L"page"));
      ASSERT_NE(page_, nullptr);
      page_->SetNotify(&owner_, 0);
    });
    if (HasFatalFailure())
      return;
    ShowPage(kTrustedPage);
    // The operations answer through the bridge's request table: it must keep a request
    // and run its answer in the page before any operation can be judged.
    unsigned long probe = 0;
    Ui([&] {
      probe =
          Cmap_CallbackData::get()->NewJsArgs(L"{\"action\":\"probe\",\"script\":\"cb0\"}", page_);
    });
    ASSERT_TRUE(Stored(probe)) << "the bridge's request table keeps no requests";
    Cmap_CallbackData::get()->RunCallback_Biz(probe, std::string("ready"));
    kelhost::WaitIdle();
    ASSERT_TRUE(AnswerOf(0) == std::optional<std::string>("ready"))
        << "the bridge's request table runs no answers in the page";
    kelhost::TakeHostMessages();
    kelhost::TakeLogLines();
  }

  void TearDown() override {
    if (kelhost::IsHostRunning()) {
      Ui([this] {
        if (window_)
          DestroyWindow(window_);
      });
    }
    HostFixture::TearDown();
  }

  static void Ui(const std::function<void()>& fn) { kelhost::RunOnQueue(1, fn); }

  void ShowPage(const std::wstring& url) {
    Ui([&] { EXPECT_TRUE(page_->LoadUrl(url.c_str())); });
    kelhost::WaitIdle();
  }

  // Takes a page request as the bridge does (queue 1); its answer function is "cb<n>".
  unsigned long Request(const std::string& action, const std::string& data = "{}") {
    const std::string text = "{\"action\":\"" + action + "\",\"script\":\"cb" +
                             std::to_string(++requests_) + "\",\"data\":" + data + "}";
    unsigned long id = 0;
    Ui([&] { id = Cmap_CallbackData::get()->NewJsArgs(Utf8ToWide(text.c_str()).c_str(), page_); });
    EXPECT_NE(id, 0u);
    EXPECT_NE(id, 0xFFFFFFFFul);
    return id;
  }

  // Runs an operation on queue 2, as the router queues it, and waits for everything it
  // started (the answer on queue 1 included).
  void Run(const std::function<void(CBusiness_Layer&)>& operation) {
    kelhost::RunOnQueue(2, [&] {
      CBusiness_Layer business;
      operation(business);
    });
    kelhost::WaitIdle();
  }

  bool Stored(unsigned long id) { return Cmap_CallbackData::get()->GetJsData(id) != nullptr; }

  // The scripts the page's browser (the one live browser) was asked to run.
  std::vector<std::wstring> Scripts() {
    for (const kelweb::BrowserRecord& record : kelweb::Browsers()) {
      if (record.alive)
        return record.scripts;
    }
    ADD_FAILURE() << "no browser";
    return {};
  }

  // The answer the page's function "cb<n>" of the newest request received (UTF-8), or
  // nothing when no script called it.
  std::optional<std::string> Answer() { return AnswerOf(requests_); }

  std::optional<std::string> AnswerOf(int request) {
    const std::wstring head = L"cb" + std::to_wstring(request) + L"(\"";
    const std::wstring guard = L"if(location.origin===\"";
    for (std::wstring script : Scripts()) {
      // Past the head that lets the answer run only in a document of the asking origin.
      if (script.compare(0, guard.size(), guard) == 0) {
        const size_t end = script.find(L"\")", guard.size());
        if (end != std::wstring::npos)
          script.erase(0, end + 2);
      }
      if (script.compare(0, head.size(), head) != 0 || script.size() < head.size() + 2 ||
          script.compare(script.size() - 2, 2, L"\")") != 0)
        continue;
      return WideToUtf8(
          Unescape(script.substr(head.size(), script.size() - head.size() - 2)).c_str());
    }
    return std::nullopt;
  }

  // The JavaScript string literal's text.
  static std::wstring Unescape(const std::wstring& literal) {
    std::wstring text;
    for (size_t i = 0; i < literal.size(); ++i) {
      if (literal[i] != L'\\' || i + 1 == literal.size()) {
        text.push_back(literal[i]);
        continue;
      }
      const wchar_t next = literal[++i];
      if (next == L'u' && i + 4 < literal.size()) {
        text.push_back(static_cast<wchar_t>(std::stoul(literal.substr(i + 1, 4), nullptr, 16)));
        i += 4;
      } else {
        text.push_back(next);
      }
    }
    return text;
  }

  // The account's portrait file of a key and kind, with the given bytes.
  static void WritePortrait(const char* key, int kind, const std::string& bytes) {
    const std::wstring path = GetPortraitFolder(kOwnerId, key, kind).Std();
    ASSERT_FALSE(path.empty());
    std::ofstream(WideToUtf8(path.c_str()), std::ios::binary) << bytes;
  }

  HWND window_ = nullptr;
  UI::ICefCtrl* page_ = nullptr;
  Owner owner_;
  int requests_ = 0;
};

}  // namespace business_test
