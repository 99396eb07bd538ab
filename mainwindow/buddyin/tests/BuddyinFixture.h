// The new-friend plug-in's test fixture: the host with its UI side on the manual clock
// (owner "10001" of the embedded settings), a pair of publishers of the fixture's own,
// and a recording "Rolodesk" UI publisher that keeps the unread counts it is given.
#pragma once

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CBuddyinBiz.h"
#include "CBuddyinUI.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "mainwindow/public/IRolodeskUI.h"
#include "platform/host/control/HostControl.h"
#include "platform/testkit/HostUiFixture.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"
#include "win32/WinUser.h"

namespace buddyin_test {

// Keeps the counts the contacts tab is given (UI thread; read after WaitIdle).
class RecordingRolodeskUI : public IRolodeskUI {
 public:
  void Initialize() override {}
  void UnInitialize() override {}
  void UpdateContacts(const std::vector<RolodeskContactRecord>*) override {}
  bool ActivateSubPlugin(IRolodeskPlugin*) override { return false; }
  void ActivateBuddyin() override {}
  void SetBuddyinUnreadCount(int count) override { counts.push_back(count); }
  void UpdatePortrait(int64_t, Gdiplus::Bitmap*) override {}
  void SetContactVip(int64_t, int) override {}
  UI::IRolodeskContactItem* FindContactItem(int64_t) override { return nullptr; }
  void ShowNimbracardsContact(std::string, std::string) override {}
  void ShowGroupPage() override {}
  std::vector<int> counts;
};

inline BuddyinData Entry(const std::string& id,
                         bool read,
                         const std::string& action = "3",
                         int32_t time = 0) {
  BuddyinData entry;
  entry.read = read;
  entry.userID = id;
  entry.mobileNo = "139" + id;
  entry.name = "名" + id;
  entry.crc = "c" + id;
  entry.phrase = "我是" + id;
  entry.actionType = action;
  entry.requestTime = time;
  return entry;
}

class BuddyinFixture : public kelhost::HostUiFixture {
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
    kelhost::RegisterPublisher("Rolodesk", nullptr, &rolodesk_);
    MakePublishers();
  }

  void TearDown() override {
    kelhost::WaitIdle();
    kelhost::RunOnQueue(1, [&] { ui_.reset(); });
    biz_.reset();
    kelhost::UnregisterPublisher("Rolodesk");
    kelhost::HostUiFixture::TearDown();
  }

  // A fresh pair, as after a restart of the plug-in.
  void MakePublishers() {
    kelhost::WaitIdle();
    kelhost::RunOnQueue(1, [&] { ui_.reset(); });
    biz_.reset();
    kel::KelFrameworkV2* v2 = kel::globalFrameworkV2();
    IKelFramework* framework = v2 ? v2->GetFrameworkV1() : nullptr;
    kelhost::RunOnQueue(1, [&] {
      ui_ = std::make_unique<buddyin::CBuddyinUI>(framework->GetUIComponentManager());
    });
    biz_ = std::make_unique<buddyin::CBuddyinBiz>(framework, ui_.get());
    ui_->SetBiz(biz_.get());
  }

  // Runs fn on queue 2 (where the biz publisher lives) and lets every posted change land.
  void OnBiz(const std::function<void(buddyin::CBuddyinBiz*)>& fn) {
    kelhost::RunOnQueue(2, [&] { fn(biz_.get()); });
    kelhost::WaitIdle();
  }
  void OnUi(const std::function<void()>& fn) {
    kelhost::RunOnQueue(1, fn);
    kelhost::WaitIdle();
  }

  std::string FilePath() const {
    return WideToUtf8((GetUserDataPathOnHost() + L"10001/RCS_Buddyin.dat").c_str());
  }
  static std::wstring GetUserDataPathOnHost() { return GetUserDataPath(); }

  std::string ReadFileBytes() const {
    std::ifstream in(FilePath(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  void WriteFileBytes(const std::string& bytes) const {
    std::filesystem::create_directories(std::filesystem::path(FilePath()).parent_path());
    std::ofstream out(FilePath(), std::ios::binary | std::ios::trunc);
    out << bytes;
  }

  RecordingRolodeskUI rolodesk_;
  std::unique_ptr<buddyin::CBuddyinUI> ui_;
  std::unique_ptr<buddyin::CBuddyinBiz> biz_;
};

}  // namespace buddyin_test
