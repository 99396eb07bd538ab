// The public-account chat views (one per account, copies of what each command carries,
// the window answered to 541) and the history view (taking the record lists it is given).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "framework/IKelFramework.h"
#include "framework/IKelUIComponentManager.h"
#include "framework/KelFrameworkV2.h"
#include "platform/hostui/control/HostUiControl.h"
#include "platform/hostui/control/PubChatViewControl.h"
#include "platform/testkit/HostUiFixture.h"
#include "views/PubChatView.h"
#include "win32/WinUser.h"

namespace kelhost {
namespace {

// Tests the two component views through the calls a plug-in would make: the component manager
// finds, creates and releases a view by type and key, and Execute hands it numbered commands with
// a pointer payload. The calls run in a block on a fixture queue, and what the views kept is then
// read back through the control functions. The tests are chiefly about lifetime: which data a view
// has to copy, which list it takes over, and when its window goes.
IKelUIComponentManager* Manager() {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  IKelFramework* v1 = framework ? framework->GetFrameworkV1() : nullptr;
  return v1 ? v1->GetUIComponentManager() : nullptr;
}

KelComponentKey Key(const char* name) {
  KelComponentKey key;
  strncpy(key.name, name, sizeof(key.name) - 1);
  return key;
}

// The payload's address travels as the first argument and the return value is the view's answer,
// so a command that asks for something gets a pointer back through the same integer.
intptr_t Send(IBizUiRouter* view, int command, const void* payload) {
  RouterCommand c;
  c.command = command;
  c.args[0] = reinterpret_cast<intptr_t>(payload);
  return view->Execute(&c);
}

class PubChatViewTest : public HostUiFixture {};

TEST_F(PubChatViewTest, ChatViewsAreKeyedByAccountAndKeepCopies) {
  std::vector<PubChatViewCommandRecord> records;
  HWND window = nullptr;
  // The locals captured by reference are read after this call, so the test relies on the block
  // having finished by then.
  RunOnQueue(1, [&] {
    IKelUIComponentManager* manager = Manager();
    const KelComponentKey acc1 = Key("acc1");
    const KelComponentKey acc2 = Key("acc2");
    IBizUiRouter* found = nullptr;
    EXPECT_NE(manager->FindComponent(kPubChatViewType, &acc1, &found), 0);
    // A null key has to fail as well as an unknown account, and neither lookup may create a view:
    // both creations below still have to succeed.
    EXPECT_NE(manager->FindComponent(kPubChatViewType, nullptr, &found), 0);
    IBizUiRouter* one = nullptr;
    IBizUiRouter* two = nullptr;
    // A failed ASSERT in here leaves only the lambda; the checks after RunOnQueue still run.
    ASSERT_EQ(manager->CreateComponent(kPubChatViewType, &acc1, &one), 0);
    ASSERT_EQ(manager->CreateComponent(kPubChatViewType, &acc2, &two), 0);
    EXPECT_NE(one, two);
    EXPECT_EQ(manager->FindComponent(kPubChatViewType, &acc1, &found), 0);
    EXPECT_EQ(found, one);
    EXPECT_EQ(PubChatViewKeys(), (std::vector<std::string>{"acc1", "acc2"}));

    {
      // What the commands carry is the caller's: it goes away right after the call.
      auto message = std::make_unique<PubMsgViewRecord>();
      message->body = L"<b>你好</b>";
      message->accountId = L"acc1";
      message->direction = 2;
      Send(one, kPubChatCmdNewMessage, message.get());
      auto menu = std::make_unique<PubMenuViewRecord>();
      memset(menu->accountId, 'x', sizeof(menu->accountId));  // no terminating zero
      menu->menus.resize(1);
      menu->menus[0].title = L"菜单";
      menu->menus[0].submenu.resize(2);
      Send(one, kPubChatCmdMenus, menu.get());
      std::string state = "1";
      Send(one, kPubChatCmdOnlineState, state.c_str());
      // A null payload is a case of its own, recorded as a command without a payload and not as an
      // empty text.
      Send(one, kPubChatCmdOnlineState, nullptr);
    }
    auto* provider = reinterpret_cast<IPubChatViewWindow*>(Send(one, kPubChatCmdWindow, nullptr));
    ASSERT_NE(provider, nullptr);
    window = provider->GetWindow();
    EXPECT_NE(window, nullptr);
    EXPECT_EQ(reinterpret_cast<IPubChatViewWindow*>(Send(one, kPubChatCmdWindow, nullptr)),
              provider);
    EXPECT_EQ(provider->GetWindow(), window) << "one window per view";
    EXPECT_EQ(PubChatViewWindow("acc1"), window);

    // Account and type are not enough to release a view: without its pointer the call fails and
    // the view stays, so the release after it can still succeed.
    EXPECT_NE(manager->ReleaseComponent(kPubChatViewType, &acc1, nullptr), 0);
    EXPECT_EQ(manager->ReleaseComponent(kPubChatViewType, &acc1, one), 0);
    EXPECT_NE(manager->FindComponent(kPubChatViewType, &acc1, &found), 0);
  });
  records = TakePubChatViewCommands();
  // Six commands went to the view: message, menus, two online states and two window requests. The
  // records outlive the view, which is already released here.
  ASSERT_EQ(records.size(), 6u);
  EXPECT_EQ(records[0].command, kPubChatCmdNewMessage);
  EXPECT_EQ(records[0].accountId, "acc1");
  EXPECT_EQ(records[0].message.body.ToUTF8(), "<b>你好</b>");
  EXPECT_EQ(records[0].message.direction, 2);
  // The field was filled to its last byte, so the copy has to stop at the field's size, 128, and
  // not look for a zero.
  EXPECT_EQ(records[1].menuAccountId, std::string(128, 'x'));
  ASSERT_EQ(records[1].menus.size(), 1u);
  EXPECT_EQ(records[1].menus[0].title.ToUTF8(), "菜单");
  EXPECT_EQ(records[1].menus[0].submenu.size(), 2u);
  EXPECT_EQ(records[2].text, "1");
  EXPECT_FALSE(records[3].payload);
  EXPECT_NE(records[4].answer, 0);
  // Only the first view was released, so the second account's view must remain.
  EXPECT_EQ(PubChatViewKeys(), std::vector<std::string>{"acc2"});
  EXPECT_EQ(PubChatViewWindow("acc1"), nullptr);
  EXPECT_FALSE(IsWindow(window)) << "the view's window goes with the view";
}

TEST_F(PubChatViewTest, HistoryViewTakesTheListsItIsGiven) {
  RunOnQueue(1, [&] {
    IKelUIComponentManager* manager = Manager();
    auto list = [](const wchar_t* body) {
      auto* records = new std::vector<PubMsgViewRecord>(1);
      (*records)[0].body = body;
      return records;
    };
    KelComponentKey key;
    std::unique_ptr<std::vector<PubMsgViewRecord>> first(list(L"一"));
    // The key carries the list's address in word2, so finding or creating a view also hands over
    // data.
    key.word2 = reinterpret_cast<intptr_t>(first.get());
    IBizUiRouter* view = nullptr;
    // No view yet: the list stays the caller's.
    EXPECT_NE(manager->FindComponent(kPubHistoryViewType, &key, &view), 0);
    EXPECT_EQ(PubHistoryViewListCount(), 0);
    ASSERT_EQ(manager->CreateComponent(kPubHistoryViewType, &key, &view), 0);
    // Creation succeeded, so the view owns the list now; without this release it would be deleted
    // twice. Had the ASSERT failed, the pointer would still free it.
    first.release();
    // Found, it takes the next list in place of the first.
    key.word2 = reinterpret_cast<intptr_t>(list(L"二"));
    EXPECT_EQ(manager->FindComponent(kPubHistoryViewType, &key, &view), 0);
  });
  // Both lists were taken, but only the second one's single record is kept: a new list replaces
  // the old and is not appended.
  EXPECT_EQ(PubHistoryViewListCount(), 2);
  const std::vector<PubMsgViewRecord> kept = PubHistoryViewRecords();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].body.ToUTF8(), "二");
}

}  // namespace
}  // namespace kelhost
