// The host with a manual clock, the UI kernel, a frame whose "DirectUiPluginContent"
// holds the tab's page, the main-window platform's double under "MainPlatform" and a
// recording UI component manager; plus readers of the tab's page, list and reports.
//
// The tab runs on queue 1: tests call it through OnUi (kelhost::RunOnQueue), the user's
// actions go through the UI kernel's control header, which does the same.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "CRolodeskUI.h"
#include "RolodeskFakes.h"
#include "platform/host/runtime/MessageLoop.h"
#include "platform/testkit/HostFixture.h"
#include "platform/testkit/UsageCounts.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "widgetry/RolodeskList.h"

namespace rolodesktest {

// A function item as the list shows it.
struct FunctionItem {
  int64_t id = 0;
  std::wstring name;
  bool operator==(const FunctionItem& o) const { return id == o.id && name == o.name; }
};

inline std::ostream& operator<<(std::ostream& out, const FunctionItem& item) {
  out << "{" << item.id << ", " << item.name.size() << " units}";
  return out;
}

class RolodeskFixture : public kelhost::HostFixture {
 protected:
  static constexpr intptr_t kFrameWindow = 0x5150;
  kelhost::ContentFrame frame{L"RolodeskTestFrame", kFrameWindow};

  void SetUp() override {
    HostFixture::SetUp();
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(frame.Load()) << kelui::LastLayoutError();
    frame_ = frame.root;
    container_ = frame.container;
    platform_.manager.container = container_;
    kelhost::RegisterPublisher("MainPlatform", nullptr, &platform_);
    kelhost::SetUIComponentManager(&components_);
    TakeUsageCounts();
    kelhost::TakeMetricboxEvents();
  }

  void TearDown() override {
    if (frame_)
      OnUi([] { rolodesk::CRolodeskUI::Instance()->UnInitialize(); });
    frame.Unload();
    kelhost::SetUIComponentManager(nullptr);
    HostFixture::TearDown();
  }

  static void OnUi(const std::function<void()>& fn) { kelhost::RunOnQueue(1, fn); }
  static rolodesk::CRolodeskUI* Tab() { return rolodesk::CRolodeskUI::Instance(); }
  void Initialize() {
    OnUi([] { Tab()->Initialize(); });
  }

  // Publishers of the sub-plug-ins, registered under their names.
  void RegisterBuddyin() { kelhost::RegisterPublisher("Buddyin", nullptr, &buddyin_); }
  void RegisterNimbracards() { kelhost::RegisterPublisher("Nimbracards", nullptr, &nimbracards_); }
  void RegisterAddrbook() { kelhost::RegisterPublisher("Addrbook", nullptr, &addrbook_); }
  void RegisterAll() {
    RegisterBuddyin();
    RegisterNimbracards();
    RegisterAddrbook();
  }

  // The page's objects under the frame (null while there is no page).
  UI::IObject* PageObject(const wchar_t* name) { return kelui::FindObject(container_, name); }
  UI::IRolodeskList* List() {
    return UI::QueryUIInterface<UI::IRolodeskList>(PageObject(L"RolodeskList"));
  }

  std::vector<FunctionItem> FunctionItems() {
    std::vector<FunctionItem> items;
    UI::IRolodeskList* list = List();
    if (!list)
      return items;
    for (UI::IListItemBase* item : kelui::Items(list)) {
      kelui::ItemInfo info;
      if (kelui::ReadItem(item, &info) && info.flag == UI::LISTITEM_FLAG_ROLODESK_FUNCTION)
        items.push_back({info.id, info.title});
    }
    return items;
  }
  UI::IListItemBase* FunctionItemOf(int id) {
    UI::IRolodeskList* list = List();
    return list ? list->FindFunctionItem(id) : nullptr;
  }
  void SelectByUser(UI::IListItemBase* item) {
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(kelui::SelectByUser(List(), item));
  }

  // The visible children of "PanelRight" (the panel shown).
  std::vector<UI::IObject*> VisiblePanels() {
    std::vector<UI::IObject*> shown;
    for (UI::IObject* child : kelui::Children(PageObject(L"PanelRight"))) {
      kelui::ObjectInfo info;
      if (kelui::ReadObject(child, &info) && info.selfVisible)
        shown.push_back(child);
    }
    return shown;
  }

  // Statistics codes recorded on "Metricbox" since the last call.
  static std::vector<int> TakeStatistics() {
    std::vector<int> codes;
    for (const kelhost::MetricboxEvent& e : kelhost::TakeMetricboxEvents()) {
      if (e.operation == "RecordEvent") {
        EXPECT_TRUE(e.text.empty()) << "no parameter text";
        codes.push_back(e.code);
      }
    }
    return codes;
  }
  // Usage names posted to the host since the last call.
  static std::vector<std::string> TakeUsageCounts() { return kelhost::TakeUsageCounts(); }

  UI::IObject* frame_ = nullptr;
  UI::IObject* container_ = nullptr;
  FakePlatform platform_;
  FakeComponentManager components_;
  FakeSubPlugin buddyinPlugin_{0, L"新的好友"};
  FakeSubPlugin nimbracardsPlugin_{5, L"云通讯录"};
  FakeSubPlugin addrbookPlugin_{5, L"通讯录"};
  FakeBuddyinUI buddyin_;
  FakeNimbracardsUI nimbracards_;
  FakeAddrbookUI addrbook_;

 public:
  RolodeskFixture() {
    buddyin_.plugin = &buddyinPlugin_;
    nimbracards_.plugin = &nimbracardsPlugin_;
    addrbook_.plugin = &addrbookPlugin_;
  }
};

// The fixture with every sub-plug-in publisher registered and the tab initialised, under
// the edition switch EditionFlag answers.
class StartedRolodeskFixture : public RolodeskFixture {
 protected:
  virtual const char* EditionFlag() { return "0"; }
  void SetUp() override {
    RolodeskFixture::SetUp();
    if (HasFatalFailure())
      return;
    RegisterAll();
    kelhost::SetServerSetting("editionFlag", EditionFlag());
    Initialize();
  }
};

}  // namespace rolodesktest
