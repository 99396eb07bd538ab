// Start-up of the contacts tab: what it registers, which function items it gathers in
// which order, which panel it shows, and how it copes with missing or odd pieces.
#include <dlfcn.h>

#include "RolodeskFixture.h"
#include "RolodeskPlugins.h"

namespace rolodesktest {
namespace {

using Items = std::vector<FunctionItem>;
using Notices = std::vector<int>;

class RolodeskInit : public RolodeskFixture {
 protected:
  // Loads the public-account double under "com.quendo.gzpingtai"; answers its notices reader.
  void LoadAgorixDouble() {
    kelhost::PluginInfo info;
    std::string error;
    ASSERT_TRUE(kelhost::LoadPlugin(std::string(KEL_BIN_DIR) + "/librolodesk_agorix_double.so",
                                    "com.quendo.gzpingtai", &info, &error))
        << error;
    takeAgorixNotices_ = reinterpret_cast<void (*)(std::vector<int>*)>(
        dlsym(info.handle, "AgorixDoubleTakeNotices"));
    ASSERT_NE(takeAgorixNotices_, nullptr);
  }
  Notices AgorixNotices() {
    Notices notices;
    takeAgorixNotices_(&notices);
    return notices;
  }

  void (*takeAgorixNotices_)(std::vector<int>*) = nullptr;
};

TEST_F(RolodeskInit, TheEditionSwitchChoosesTheTagsNameAndTheAddressBook) {
  struct Case {
    const char* editionFlag;
    Items items;
    Notices cloudNotices;
    Notices hostBookNotices;
  };
  const std::vector<Case> cases = {
      {"1",
       {{0, L"新的好友"}, {1, L"Ombrel好友"}, {2, L"群聊"}, {3, L"公众号"}, {5, L"云通讯录"}},
       {kRolodeskNotifyAdded, kRolodeskNotifyTabInitialized},
       {}},
      {"0",
       {{0, L"新的好友"}, {1, L"标签"}, {2, L"群聊"}, {3, L"公众号"}, {5, L"通讯录"}},
       {},
       {kRolodeskNotifyAdded}},
  };
  LoadAgorixDouble();
  RegisterAll();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("edition flag ") + c.editionFlag);
    kelhost::SetServerSetting("editionFlag", c.editionFlag);
    nimbracardsPlugin_.notices.clear();
    addrbookPlugin_.notices.clear();
    Initialize();
    EXPECT_EQ(FunctionItems(), c.items);
    EXPECT_EQ(nimbracardsPlugin_.notices, c.cloudNotices);
    EXPECT_EQ(addrbookPlugin_.notices, c.hostBookNotices);
    // Public accounts: added once; their panel is never shown at start-up.
    EXPECT_EQ(AgorixNotices(), Notices{kRolodeskNotifyAdded});
    // The content plug-in is registered and the page is made hidden in the container.
    ASSERT_FALSE(platform_.manager.registered.empty());
    EXPECT_EQ(platform_.manager.registered.back(), rolodesk::RolodeskContentPlugin::Instance());
    kelui::ObjectInfo page;
    ASSERT_TRUE(kelui::ReadObject(kelui::Children(container_).at(0), &page));
    EXPECT_FALSE(page.selfVisible);
    OnUi([] { Tab()->UnInitialize(); });
    EXPECT_EQ(PageObject(L"RolodeskList"), nullptr) << "the page goes at UnInitialize";
  }
}

TEST_F(RolodeskInit, TheTagsPanelIsShownAfterStartUpAndNewFriendsWereShownFirst) {
  RegisterAll();
  Initialize();
  // New friends were activated first (300 before their panel), then the tags took over.
  EXPECT_EQ(buddyinPlugin_.notices, (Notices{kRolodeskNotifyAdded, kRolodeskNotifyPanelShowing}));
  EXPECT_EQ(Tab()->CurrentSubPlugin()->GetId(), kRolodeskIdTags);
  std::vector<UI::IObject*> shown = VisiblePanels();
  ASSERT_EQ(shown.size(), 1u);
  kelui::ObjectInfo panel;
  ASSERT_TRUE(kelui::ReadObject(shown[0], &panel));
  EXPECT_EQ(panel.id, L"RolodeskTagPanel");
  kelui::ItemInfo tags;
  ASSERT_TRUE(kelui::ReadItem(FunctionItemOf(kRolodeskIdTags), &tags));
  EXPECT_TRUE(tags.selected);
  // The groups panel exists, hidden.
  EXPECT_NE(kelui::FindObject(PageObject(L"PanelRight"), L"RolodeskGroupPanel"), nullptr);
  EXPECT_TRUE(TakeStatistics().empty()) << "no statistics without a user's selection";
}

TEST_F(RolodeskInit, MissingPublishersLeaveTheTabsOwnItems) {
  // No "Buddyin", no public accounts, no address book; then no platform either.
  Initialize();
  EXPECT_EQ(FunctionItems(), (Items{{1, L"标签"}, {2, L"群聊"}}));
  EXPECT_EQ(Tab()->CurrentSubPlugin()->GetId(), kRolodeskIdTags);
  OnUi([] { Tab()->UnInitialize(); });

  kelhost::UnregisterPublisher("MainPlatform");
  Initialize();  // no container: no page, so no items, and nothing breaks
  EXPECT_EQ(PageObject(L"RolodeskList"), nullptr);
  OnUi([] {
    Tab()->ShowGroupPage();
    Tab()->ActivateBuddyin();
    Tab()->SetBuddyinUnreadCount(3);
    Tab()->ShowNimbracardsContact("13800000000", "A");
    std::vector<RolodeskContactRecord> none(1);
    Tab()->UpdateContacts(&none);
    EXPECT_EQ(Tab()->FindContactItem(1), nullptr);
  });
}

TEST_F(RolodeskInit, NullAndDoubledSubPluginsAreListedOnceOrNotAtAll) {
  // "Buddyin" answers null; the address book answers the same plug-in as the cloud one.
  buddyin_.plugin = nullptr;
  addrbook_.plugin = &nimbracardsPlugin_;
  RegisterAll();
  Initialize();
  EXPECT_EQ(FunctionItems(), (Items{{1, L"标签"}, {2, L"群聊"}, {5, L"云通讯录"}}));
  // Initialize again: nothing is listed twice, the tags stay shown.
  Initialize();
  EXPECT_EQ(FunctionItems(), (Items{{1, L"标签"}, {2, L"群聊"}, {5, L"云通讯录"}}));
  EXPECT_EQ(nimbracardsPlugin_.notices, Notices{kRolodeskNotifyAdded});
  // A plug-in with an id already listed gets no item.
  FakeSubPlugin twin(2, L"twin");
  OnUi([&] { EXPECT_FALSE(Tab()->AddSubPlugin(&twin)); });
  OnUi([] { EXPECT_FALSE(Tab()->AddSubPlugin(nullptr)); });
  EXPECT_TRUE(twin.notices.empty());
  // Activating what is not listed does nothing.
  OnUi([&] {
    EXPECT_FALSE(Tab()->ActivateSubPlugin(&twin));
    EXPECT_FALSE(Tab()->ActivateSubPlugin(nullptr));
  });
  EXPECT_EQ(Tab()->CurrentSubPlugin()->GetId(), kRolodeskIdTags);
}

TEST_F(RolodeskInit, APageLayoutThatFailsLeavesNoPageAndNoItems) {
  kelui::SetLayoutText(L"RolodeskPanel", "<layout><Panel id=\"broken\"");
  RegisterAll();
  Initialize();
  EXPECT_TRUE(kelui::Children(container_).empty());
  EXPECT_TRUE(buddyinPlugin_.notices.empty());
  OnUi([] {
    EXPECT_EQ(rolodesk::RolodeskContentPlugin::Instance()->CreateContent(nullptr), nullptr);
  });
  kelui::SetLayoutText(L"RolodeskPanel", "");
}

TEST_F(RolodeskInit, PanelsAreLetGoBeforeThePageWhenThePlatformDestroysItFirst) {
  RegisterAll();
  Initialize();
  OnUi([] { Tab()->ActivateBuddyin(); });
  ASSERT_NE(buddyinPlugin_.panel, nullptr);
  // The platform stops first: its content manager uninitialises the tab's content plug-in.
  OnUi([] { rolodesk::RolodeskContentPlugin::Instance()->UnInitialize(); });
  EXPECT_EQ(buddyinPlugin_.destroyPanelCalls, 1);
  EXPECT_EQ(buddyinPlugin_.unloadAnswers, std::vector<bool>{true})
      << "the panel was unloaded while its page still existed";
  EXPECT_TRUE(kelui::Children(container_).empty());
  // Then the host stops the tab: nothing is destroyed twice, nothing is left.
  OnUi([] { Tab()->UnInitialize(); });
  EXPECT_EQ(buddyinPlugin_.destroyPanelCalls, 1);
  EXPECT_EQ(Tab()->CurrentSubPlugin(), nullptr);
}

TEST_F(RolodeskInit, TheSideBarEntryShowsThePageWithItsImagesAndForwardsPanelNotices) {
  RegisterAll();
  Initialize();
  rolodesk::RolodeskContentPlugin* content = rolodesk::RolodeskContentPlugin::Instance();
  EXPECT_EQ(content->GetId(), -3);
  EXPECT_EQ(std::wstring(content->GetKey()), L"rolodesk@ombrel");
  EXPECT_EQ(content->GetLeftSidePlugin()->GetContentPlugin(), content);
  OnUi([&] {
    kel::IMainLeftSidePlugin* side = content->GetLeftSidePlugin();
    for (int state = 0; state < 4; ++state)
      EXPECT_NE(side->GetImage(state), nullptr) << "state " << state;
    EXPECT_EQ(side->GetImage(4), nullptr);
    EXPECT_EQ(side->GetImage(-1), nullptr);
    // The page the content manager asks for is the page made at start-up.
    EXPECT_EQ(content->CreateContent(container_), kelui::Children(container_).at(0));
    Tab()->ActivateBuddyin();
    content->Notify(kRolodeskNotifyPanelShowing, 7, 9);
    content->Notify(301, 0, 0);
  });
  EXPECT_EQ(buddyinPlugin_.notices.back(), kRolodeskNotifyPanelShowing);
  EXPECT_EQ(std::count(buddyinPlugin_.notices.begin(), buddyinPlugin_.notices.end(),
                       kRolodeskNotifyPanelShowing),
            3)
      << "start-up, ActivateBuddyin, the forwarded 300; never 301";
}

}  // namespace
}  // namespace rolodesktest
