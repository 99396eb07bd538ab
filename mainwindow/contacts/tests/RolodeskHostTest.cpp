// The contacts tab in the host: the platform (Sidedock) and the tab (Rolodesk) loaded as
// the host loads them, on the host's main window, with the host's "Addrbook" publisher
// and the host's recording view routers.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mainwindow/public/IMainPlatformUI.h"
#include "mainwindow/public/IRolodeskUI.h"
#include "platform/testkit/HostUiFixture.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "widgetry/RolodeskList.h"

namespace rolodesktest {
namespace {

class RolodeskInHost : public kelhost::HostUiFixture {
 protected:
  void SetUp() override {
    HostUiFixture::SetUp();
    if (HasFatalFailure())
      return;
    kelhost::PluginInfo platform;
    kelhost::PluginInfo tab;
    std::string error;
    ASSERT_TRUE(kelhost::LoadPlugin(std::string(KEL_BIN_DIR) + "/libSidedock.so", "MainPlatform",
                                    &platform, &error))
        << error;
    ASSERT_TRUE(
        kelhost::LoadPlugin(std::string(KEL_BIN_DIR) + "/libRolodesk.so", "Rolodesk", &tab, &error))
        << error;
    platform_ = dynamic_cast<kel::IMainPlatformUI*>(platform.ui);
    tab_ = dynamic_cast<IRolodeskUI*>(tab.ui);
    ASSERT_NE(platform_, nullptr);
    ASSERT_NE(tab_, nullptr);
    info_ = kelhost::HostMainPlatformInfo();
    kelhost::RunOnQueue(1, [this] {
      platform_->Initialize(&info_);
      tab_->Initialize();
    });
    kelhost::TakeRouterRecords();
  }

  void TearDown() override {
    if (platform_ && tab_) {
      kelhost::RunOnQueue(1, [this] {
        platform_->UnInitialize();
        tab_->UnInitialize();
      });
    }
    HostUiFixture::TearDown();
  }

  UI::IRolodeskList* List() {
    return UI::QueryUIInterface<UI::IRolodeskList>(
        kelui::FindObject(info_.contentRoot, L"RolodeskList"));
  }

  kel::IMainPlatformUI* platform_ = nullptr;
  IRolodeskUI* tab_ = nullptr;
  kel::MainPlatformUIInfo info_;
};

TEST_F(RolodeskInHost, TheHostsRoutersHearTheCardAndContactCommands) {
  ASSERT_NE(List(), nullptr);
  // Without the edition switch the host's address book is the last function item.
  kelui::ItemInfo book;
  ASSERT_TRUE(kelui::ReadItem(List()->FindFunctionItem(kelhost::kHostAddrbookId), &book));
  EXPECT_EQ(book.title, std::wstring(kelhost::kHostAddrbookName));

  // The workbench opens the groups page: the platform shows the tab's page.
  kelhost::RunOnQueue(1, [this] { tab_->ShowGroupPage(); });
  kelui::ObjectInfo page;
  ASSERT_TRUE(kelui::ReadObject(kelui::FindObject(info_.contentRoot, L"RolodeskPanelRoot"), &page));
  EXPECT_TRUE(page.visible);

  const uint16_t group[2] = {3, 0};
  const std::string longId = "77" + std::string(70, 'c');
  std::vector<RolodeskContactRecord> records(1);
  records[0].id = longId.c_str();
  records[0].mobile = L"13800138000";
  records[0].groupDescriptor = group;
  kelhost::RunOnQueue(1, [&] { tab_->UpdateContacts(&records); });
  UI::IListItemBase* item = List()->FindContactItem(77);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(kelui::HoverItem(List(), item));
  kelui::RaiseNotify(List(), UI::UI_LCN_ITEM_DBLCLICK, reinterpret_cast<WPARAM>(item), 0);
  ASSERT_TRUE(kelui::SelectByUser(List(), item));

  const std::string cut = longId.substr(0, 63);
  std::vector<kelhost::RouterRecord> records1 = kelhost::TakeRouterRecords();
  ASSERT_EQ(records1.size(), 4u);
  EXPECT_EQ(records1[0].type, kelhost::kRecentContactRouterType);
  EXPECT_EQ(records1[0].command, 234);
  EXPECT_EQ(records1[0].text, cut);
  EXPECT_EQ(records1[0].args[3], 104);
  EXPECT_EQ(records1[1].command, 233);
  EXPECT_EQ(records1[1].text, cut);
  EXPECT_EQ(records1[2].type, kelhost::kContactCardRouterType);
  EXPECT_EQ(records1[2].command, kelhost::kCardCommandCreateWindow);
  EXPECT_EQ(records1[3].command, kelhost::kCardCommandShowContact);
  EXPECT_EQ(records1[3].text, cut);
  // The card's window sits in the page's placeholder.
  kelui::ObjectInfo holder;
  ASSERT_TRUE(
      kelui::ReadObject(kelui::FindObject(info_.contentRoot, L"InfoDlgPlaceholder"), &holder));
  EXPECT_EQ(holder.hostWindow, kelhost::CardWindow());
  EXPECT_NE(holder.hostWindow, nullptr);

  // The platform stops first and takes the page with it: the card router hears 545.
  kelhost::RunOnQueue(1, [this] { platform_->UnInitialize(); });
  std::vector<kelhost::RouterRecord> records2 = kelhost::TakeRouterRecords();
  ASSERT_EQ(records2.size(), 1u);
  EXPECT_EQ(records2[0].command, kelhost::kCardCommandPageDestroyed);
  EXPECT_EQ(kelui::FindObject(info_.contentRoot, L"RolodeskList"), nullptr);
}

}  // namespace
}  // namespace rolodesktest
