// The user's selections in the contact list: panels shown, statistics and usage names
// sent, the cloud address book told, and the pages opened from other plug-ins.
#include <dlfcn.h>

#include "RolodeskFixture.h"
#include "RolodeskPlugins.h"

namespace rolodesktest {
namespace {

using Codes = std::vector<int>;
using Names = std::vector<std::string>;
using Notices = std::vector<int>;

class RolodeskSelection : public StartedRolodeskFixture {
 protected:
  const char* EditionFlag() override { return "1"; }
};

TEST_F(RolodeskSelection, EachFunctionItemReportsItsStatisticsAndShowsItsPanel) {
  struct Case {
    int id;
    int code;
    const char* usageName;
  };
  const std::vector<Case> cases = {
      {kRolodeskIdGroups, 0x0F02000E, "MainDlg_Group"},
      {kRolodeskIdTags, 0x0F02000D, "MainDlg_Ombrel_Friends"},
      {kRolodeskIdCloudAddrbook, 0x0F020010, "MainDlg_Address"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usageName);
    SelectByUser(FunctionItemOf(c.id));
    EXPECT_EQ(TakeStatistics(), Codes{c.code});
    EXPECT_EQ(TakeUsageCounts(), Names{c.usageName});
    EXPECT_EQ(Tab()->CurrentSubPlugin()->GetId(), c.id);
    EXPECT_EQ(VisiblePanels().size(), 1u);
  }
  EXPECT_EQ(nimbracardsPlugin_.notices,
            (Notices{kRolodeskNotifyAdded, kRolodeskNotifyTabInitialized,
                     kRolodeskNotifyPanelShowing, kRolodeskNotifyItemSelected}));
}

TEST_F(RolodeskSelection, ReselectingTheCurrentItemOnlyReportsAgain) {
  SelectByUser(FunctionItemOf(kRolodeskIdCloudAddrbook));
  TakeStatistics();
  TakeUsageCounts();
  nimbracardsPlugin_.notices.clear();
  const int panelCalls = nimbracardsPlugin_.createPanelCalls;
  for (int round = 0; round < 2; ++round) {
    SelectByUser(FunctionItemOf(kRolodeskIdCloudAddrbook));
    EXPECT_EQ(TakeStatistics(), Codes{0x0F020010});
    EXPECT_EQ(TakeUsageCounts(), Names{"MainDlg_Address"});
  }
  // No 300 again, no new panel; 16112112 each time.
  EXPECT_EQ(nimbracardsPlugin_.notices,
            (Notices{kRolodeskNotifyItemSelected, kRolodeskNotifyItemSelected}));
  EXPECT_EQ(nimbracardsPlugin_.createPanelCalls, panelCalls);
  // The tags item reselected: the same, without 16112112 to anyone.
  SelectByUser(FunctionItemOf(kRolodeskIdTags));
  SelectByUser(FunctionItemOf(kRolodeskIdTags));
  EXPECT_EQ(TakeStatistics(), (Codes{0x0F02000D, 0x0F02000D}));
  EXPECT_EQ(nimbracardsPlugin_.notices,
            (Notices{kRolodeskNotifyItemSelected, kRolodeskNotifyItemSelected}));
}

// The new friends' item counts from its second selection after the library was loaded:
// the deliverable is loaded afresh here, so its count starts at this test.
TEST_F(RolodeskSelection, NewFriendsReportFromTheirSecondSelectionAfterLoading) {
  OnUi([] { Tab()->UnInitialize(); });
  buddyinPlugin_.createPanelCalls = 0;
  kelhost::PluginInfo info;
  std::string error;
  ASSERT_TRUE(
      kelhost::LoadPlugin(std::string(KEL_BIN_DIR) + "/libRolodesk.so", "Rolodesk", &info, &error))
      << error;
  auto* tab = dynamic_cast<IRolodeskUI*>(info.ui);
  ASSERT_NE(tab, nullptr);
  ASSERT_NE(dynamic_cast<IRolodeskBiz*>(info.biz), nullptr);
  OnUi([&] { tab->Initialize(); });
  const Codes buddyin = {0x0F02000C};
  const Names buddyinName = {"MainDlg_Buddyins"};
  struct Step {
    int id;
    Codes codes;
    Names names;
  };
  const std::vector<Step> steps = {
      {kRolodeskIdBuddyin, {}, {}},  // the first selection since loading
      {kRolodeskIdGroups, {0x0F02000E}, {"MainDlg_Group"}},
      {kRolodeskIdBuddyin, buddyin, buddyinName},
      {kRolodeskIdBuddyin, buddyin, buddyinName},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE("selection " + std::to_string(i + 1));
    SelectByUser(FunctionItemOf(steps[i].id));
    EXPECT_EQ(TakeStatistics(), steps[i].codes);
    EXPECT_EQ(TakeUsageCounts(), steps[i].names);
  }
  // Its panel was shown on the first selection all the same.
  EXPECT_EQ(buddyinPlugin_.createPanelCalls, 3)
      << "start-up, the first selection and the return after the groups";
  OnUi([&] { tab->UnInitialize(); });
}

TEST_F(RolodeskSelection, OtherPluginsOpenTheGroupsAndTheAddressBookForm) {
  // The workbench opens the groups page: the platform shows the tab, then the groups panel.
  OnUi([] { Tab()->ShowGroupPage(); });
  ASSERT_EQ(platform_.manager.activated.size(), 1u);
  EXPECT_EQ(platform_.manager.activated[0], rolodesk::RolodeskContentPlugin::Instance());
  EXPECT_EQ(Tab()->CurrentSubPlugin()->GetId(), kRolodeskIdGroups);
  // A platform that does not show the tab leaves the panel as it is.
  platform_.manager.activateAnswer = false;
  OnUi([] {
    Tab()->ActivateBuddyin();
    Tab()->ShowGroupPage();
  });
  EXPECT_EQ(Tab()->CurrentSubPlugin()->GetId(), kRolodeskIdBuddyin);

  // The host shows a phone number in the cloud address book's form.
  OnUi([] { Tab()->ShowNimbracardsContact("", "nobody"); });
  EXPECT_TRUE(nimbracards_.shown.empty());
  OnUi([] { Tab()->ShowNimbracardsContact("13800138000", "张三"); });
  EXPECT_EQ(Tab()->CurrentSubPlugin()->GetId(), kRolodeskIdCloudAddrbook);
  ASSERT_EQ(nimbracards_.shown.size(), 1u);
  EXPECT_EQ(nimbracards_.shown[0].first, "13800138000");
  EXPECT_EQ(nimbracards_.shown[0].second, "张三");
  kelhost::UnregisterPublisher("Nimbracards");
  OnUi([] { Tab()->ShowNimbracardsContact("13800138000", "张三"); });
  EXPECT_EQ(nimbracards_.shown.size(), 1u);

  // The new-friend plug-in's unread count reaches the new friends' item.
  OnUi([] { Tab()->SetBuddyinUnreadCount(4); });
  kelui::ItemInfo item;
  ASSERT_TRUE(kelui::ReadItem(FunctionItemOf(kRolodeskIdBuddyin), &item));
  EXPECT_EQ(item.unreadCount, 4);
}

}  // namespace
}  // namespace rolodesktest
