// The side-bar entry, its content plug-in and the page they make, on a host whose
// main-window platform is a double and whose UI kernel loads the real skin.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "orgbook/ui/COrgrosterPanel.h"
#include "orgbook/ui/OrgrosterPlugins.h"
#include "orgbook/ui/OrgrosterUI.h"
#include "platform/testkit/HostFixture.h"
#include "platform/testkit/MainPlatformDouble.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "uikernel/UIApplication.h"

namespace {

// Runs the side-bar entry, its content plug-in and the page they share through start, reuse,
// unloading and failed loading. Initialize looks for a registered platform, registers the content
// plug-in there and loads the page hidden into the platform's container; CreateContent later
// returns that page or makes a new one. The plug-ins and COrgrosterUI are single instances that
// outlive a test, so each test must end with the page unloaded. Work on UI objects goes through
// queue 1, and a test that wants a platform must call RegisterPlatform before Initialize.
class OrgrosterUITest : public kelhost::HostFixture {
 protected:
  static constexpr intptr_t kFrameWindow = 0x5171;
  kelhost::ContentFrame frame{L"OrgrosterTestFrame", kFrameWindow};

  void SetUp() override {
    HostFixture::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it has to be asked for here
    // before the frame is loaded.
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(frame.Load()) << kelui::LastLayoutError();
    platform_.manager.container = frame.container;
  }

  void TearDown() override {
    // The page sits inside the frame, so it is unloaded first, while its parent still exists.
    OnUi([] { Content()->UnInitialize(); });
    kelui::SetLayoutText(kOrgrosterPanelLayout, "");
    frame.Unload();
    HostFixture::TearDown();
  }

  void RegisterPlatform() { kelhost::RegisterPublisher("MainPlatform", nullptr, &platform_); }
  static void OnUi(const std::function<void()>& fn) { kelhost::RunOnQueue(1, fn); }
  static RcsEnterpriseAddressPlugin* Content() { return RcsEnterpriseAddressPlugin::Instance(); }
  static RcsEnterpriseAddressLeftSidePlugin* Side() {
    return RcsEnterpriseAddressLeftSidePlugin::Instance();
  }
  // A missing image becomes a visible marker, so states with and without one fit the same table.
  static std::wstring ImageName(void* image) {
    return image ? static_cast<UI::IDUIImageBase*>(image)->GetName() : L"(none)";
  }
  int ChildCount(UI::IObject* object) {
    int count = 0;
    // The count is captured by reference and read right after, which relies on the queue call
    // returning only when the function has run.
    OnUi([&] { count = object->GetChildCount(); });
    return count;
  }

  kelhost::FakePlatform platform_;
};

TEST_F(OrgrosterUITest, PluginsDescribeTheOrganisationEntry) {
  EXPECT_EQ(Content()->GetId(), 0x095E3D0E);
  EXPECT_STREQ(Content()->GetKey(), L"enterprise@ombrel");
  EXPECT_STREQ(Content()->GetTitle(), L"组织架构");
  EXPECT_EQ(Content()->GetContentType(), 0);
  EXPECT_EQ(Content()->GetPlacement(), 1);
  EXPECT_EQ(Content()->GetPluginKind(), 0);
  EXPECT_EQ(Content()->GetLeftSidePlugin(), Side());
  EXPECT_EQ(Side()->GetContentPlugin(), Content());
  EXPECT_EQ(Side()->GetPluginKind(), 4);
  EXPECT_EQ(Side()->GetImageType(), 1);
  EXPECT_EQ(Side()->AddRef(), 1);
  // The count falls to 0 here, yet the entry is used again below: releasing it does not end the
  // single instance.
  EXPECT_EQ(Side()->Release(), 0);
  bool visible = true;
  Side()->QueryVisible(&visible);
  EXPECT_TRUE(visible);

  struct {
    int state;
    std::wstring image;
  } images[] = {{0, L"rcs.Main.App.Enterprise.SmallNormal"},
                {1, L"rcs.Main.App.Enterprise.SmallSelect"},
                {2, L"rcs.Main.App.Enterprise.SmallNormal"},
                {3, L"rcs.Main.App.Enterprise.SmallSelect"},
                {5, L"(none)"},
                {-1, L"(none)"}};
  // States 2 and 3 repeat the images of 0 and 1; values outside 0 to 3, such as 5 and -1, have
  // none.
  for (const auto& c : images) {
    std::wstring name;
    OnUi([&] { name = ImageName(Side()->GetImage(c.state)); });
    EXPECT_EQ(name, c.image) << "state " << c.state;
  }
}

TEST_F(OrgrosterUITest, InitializeRegistersTheEntryAndHidesTheLoadedPage) {
  RegisterPlatform();
  OnUi([] { COrgrosterUI::Instance()->Initialize(nullptr); });
  ASSERT_EQ(platform_.manager.registered.size(), 1u);
  EXPECT_EQ(platform_.manager.registered[0], Content());

  COrgrosterPanel* panel = COrgrosterUI::Instance()->Panel();
  ASSERT_NE(panel, nullptr);
  ASSERT_NE(panel->GetRoot(), nullptr);
  ASSERT_NE(panel->GetDeptList(), nullptr);
  EXPECT_EQ(ChildCount(frame.container), 1);
  // Starts as true, so the false expected below must come from the page.
  bool selfVisible = true;
  std::wstring rootName;
  OnUi([&] {
    selfVisible = panel->GetRoot()->IsSelfVisible();
    rootName = panel->GetRoot()->GetId();
  });
  EXPECT_FALSE(selfVisible);
  EXPECT_EQ(rootName, L"OrgrosterPanel");

  // The content plug-in answers the same page; no second one is loaded.
  UI::IObject* root = nullptr;
  OnUi([&] { root = Content()->CreateContent(frame.container); });
  EXPECT_EQ(root, panel->GetRoot());
  EXPECT_EQ(ChildCount(frame.container), 1);
}

TEST_F(OrgrosterUITest, WithoutThePlatformNothingIsRegisteredOrMade) {
  // No platform was registered, and Initialize then stops before it makes a panel.
  OnUi([] { COrgrosterUI::Instance()->Initialize(nullptr); });
  EXPECT_TRUE(platform_.manager.registered.empty());
  EXPECT_EQ(COrgrosterUI::Instance()->Panel(), nullptr);
  EXPECT_EQ(ChildCount(frame.container), 0);
}

TEST_F(OrgrosterUITest, UnInitializeUnloadsAndCreateContentMakesAFreshPage) {
  RegisterPlatform();
  OnUi([] { COrgrosterUI::Instance()->Initialize(nullptr); });
  ASSERT_EQ(ChildCount(frame.container), 1);

  OnUi([] { Content()->UnInitialize(); });
  EXPECT_EQ(COrgrosterUI::Instance()->Panel(), nullptr);
  EXPECT_EQ(ChildCount(frame.container), 0);
  OnUi([] { Content()->UnInitialize(); });  // nothing left to unload

  // The page comes back under the parent the platform gives now.
  UI::IObject* root = nullptr;
  // A parent other than the first one shows that the page goes where this call says and not into
  // the container used before.
  OnUi([&] { root = Content()->CreateContent(frame.root); });
  ASSERT_NE(root, nullptr);
  UI::IObject* parent = nullptr;
  OnUi([&] { parent = root->GetParentUIObject(); });
  EXPECT_EQ(parent, frame.root);
  EXPECT_EQ(ChildCount(frame.container), 0);
}

TEST_F(OrgrosterUITest, ASkinWithoutThePageLeavesNoRoot) {
  // Must be set before Initialize, since the page is loaded there.
  kelui::SetLayoutText(kOrgrosterPanelLayout, "not a layout");
  RegisterPlatform();
  OnUi([] { COrgrosterUI::Instance()->Initialize(nullptr); });
  EXPECT_EQ(platform_.manager.registered.size(), 1u);
  // The panel object remains although its layout failed, so a panel that exists does not prove
  // there is a root; the entry is registered all the same.
  ASSERT_NE(COrgrosterUI::Instance()->Panel(), nullptr);
  EXPECT_EQ(COrgrosterUI::Instance()->Panel()->GetRoot(), nullptr);
  // A non-null marker that is never dereferenced; only an answer from CreateContent can turn it
  // into null.
  UI::IObject* root = reinterpret_cast<UI::IObject*>(1);
  OnUi([&] { root = Content()->CreateContent(frame.container); });
  EXPECT_EQ(root, nullptr);
  EXPECT_EQ(ChildCount(frame.container), 0);
}

TEST_F(OrgrosterUITest, PanelLoadRefusesANullParent) {
  // Both flags start as true, so each false below is the panel's own answer. Unload also answers
  // false when nothing was loaded.
  bool loaded = true;
  bool unloaded = true;
  OnUi([&] {
    COrgrosterPanel panel;
    loaded = panel.Load(nullptr);
    unloaded = panel.Unload();
  });
  EXPECT_FALSE(loaded);
  EXPECT_FALSE(unloaded);
}

}  // namespace
