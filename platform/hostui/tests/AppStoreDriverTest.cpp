// The app store's driver of content plug-ins: it asks the plug-in's UI publisher once for
// the plug-in object, starts it with the store's code, brackets its panel in the main
// window's content area, and refuses publishers that offer no content.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/control/HostControl.h"
#include "platform/hostui/control/AppStoreControl.h"
#include "platform/testkit/HostUiFixture.h"
#include "publishers/IAppStoreContent.h"
#include "uikernel/UIObject.h"

namespace kelhost {
namespace {

// A content plug-in that records what the store calls, and its publisher.
class FakePlugin : public IAppStoreContentPlugin {
 public:
  int GetId() override { return 169191446; }
  const wchar_t* GetTitle() override { return L"群发助手"; }
  const wchar_t* GetIconName() override { return L"rcs.appstore.bulksend.icon"; }
  int Reserved() override { return 0; }
  // Answers the parent itself as the panel, so the driver's answer can be compared with
  // contentRoot and there is no second object to free.
  UI::IObject* CreatePanel(UI::IObject* parent) override {
    calls.push_back("CreatePanel");
    parents.push_back(parent);
    return parent;
  }
  void DestroyPanel() override { calls.push_back("DestroyPanel"); }
  int Notify(int code, intptr_t arg1, intptr_t arg2) override {
    // Only the code goes into the log; arg1 and arg2 are dropped, so the tests check which
    // notifications came and in what order, not their arguments.
    calls.push_back("Notify " + std::to_string(code));
    // 7 differs from the -1 that NotifyAppStoreContent answers for a refused publisher, so a 7
    // seen by a test came from the plug-in.
    return 7;
  }
  std::vector<std::string> calls;
  std::vector<UI::IObject*> parents;
};

class FakeProvider : public IAppStoreContentProvider {
 public:
  IAppStoreContentPlugin* GetAppPlugin() override {
    ++asked;
    return answer;
  }
  // Null until a test sets it: a provider left as it was made stands for a publisher that has no
  // plug-in to give.
  IAppStoreContentPlugin* answer = nullptr;
  int asked = 0;
};

class AppStoreDriverTest : public HostUiFixture {
 protected:
  void SetUp() override {
    HostUiFixture::SetUp();
    provider_.answer = &plugin_;
    // Registered for both tests, so the refusal test also runs with a working publisher present
    // and can show that it is left alone.
    RegisterPublisher("Content", nullptr, &provider_);
  }
  void TearDown() override {
    UnregisterPublisher("Content");
    UnregisterPublisher("NoPlugin");
    HostUiFixture::TearDown();
  }
  FakePlugin plugin_;
  FakeProvider provider_;
};

TEST_F(AppStoreDriverTest, StartsThePluginOnceAndBracketsItsPanel) {
  AppStoreContentInfo info;
  std::string error;
  ASSERT_TRUE(StartAppStoreContent("Content", &info, &error)) << error;
  EXPECT_EQ(info.id, 169191446);
  EXPECT_EQ(info.title, L"群发助手");
  EXPECT_EQ(info.iconName, L"rcs.appstore.bulksend.icon");
  EXPECT_EQ(info.notifyAnswer, 7);
  ASSERT_TRUE(StartAppStoreContent("Content"));  // a second start notifies again
  // Two starts have run but the publisher was asked once, so the second start reused the plug-in
  // object of the first.
  EXPECT_EQ(provider_.asked, 1);
  EXPECT_EQ(NotifyAppStoreContent("Content", 5, 1, 2), 7);

  // The plug-in must be given the main window's content root as parent; since CreatePanel echoes
  // its parent, the same pointer has to come back from the show call.
  UI::IObject* content = HostMainPlatformInfo().contentRoot;
  ASSERT_NE(content, nullptr);
  EXPECT_EQ(ShowAppStoreContentPanel("Content"), content);
  EXPECT_TRUE(HideAppStoreContentPanel("Content"));
  const std::string start = "Notify " + std::to_string(kAppStoreContentStartCode);
  // The whole log in order: one start notification for each of the two starts, the explicit code
  // 5, then the panel made and destroyed once each.
  EXPECT_EQ(plugin_.calls,
            (std::vector<std::string>{start, start, "Notify 5", "CreatePanel", "DestroyPanel"}));
  EXPECT_EQ(plugin_.parents, std::vector<UI::IObject*>{content});
}

TEST_F(AppStoreDriverTest, RefusesPublishersWithoutContent) {
  FakeProvider empty;
  RegisterPublisher("NoPlugin", nullptr, &empty);
  struct Case {
    const char* name;
    const char* error;
  };
  // Three stages at which a start can fail: no such name, a publisher of another kind, and a
  // content publisher whose plug-in is null. Each has its own message.
  const Case cases[] = {
      {"Missing", "no UI publisher named \"Missing\""},
      {"AppStore", "the UI publisher \"AppStore\" offers no app-store content"},
      {"NoPlugin", "the UI publisher \"NoPlugin\" answered no plug-in object"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    EXPECT_FALSE(StartAppStoreContent(c.name, nullptr, &error));
    EXPECT_EQ(error, c.error);
    // A publisher that could not be started refuses the other calls too: -1, null and false, with
    // no crash on the missing plug-in.
    EXPECT_EQ(NotifyAppStoreContent(c.name, kAppStoreContentStartCode), -1);
    EXPECT_EQ(ShowAppStoreContentPanel(c.name), nullptr);
    EXPECT_FALSE(HideAppStoreContentPanel(c.name));
  }
  std::string error;
  // A library that cannot be loaded must fail with a message; its wording is left open because
  // only its presence is checked.
  EXPECT_FALSE(LoadAppStoreContent("/nonexistent/libNothing.so", "Nothing", nullptr, &error));
  EXPECT_FALSE(error.empty());
  // No call above names "Content", so its plug-in must have seen nothing.
  EXPECT_TRUE(plugin_.calls.empty());
}

}  // namespace
}  // namespace kelhost
