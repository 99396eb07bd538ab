// Plug-in control classes: registration, creation from a layout, the kernel messages a
// control gets over its life, its properties read from the layout, and the DPI.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/uikernel/control/UiKernelControl.h"
#include "platform/uikernel/tests/KernelTestUtil.h"
#include "uikernel/UIApplication.h"
#include "uikernel/UIControl.h"

namespace {

using uikernel_test::FakeWindow;
using uikernel_test::LoadTextIntoWindow;
using uikernel_test::UseNoWindows;

constexpr GUID kTestClsid = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};

// Holds a copy taken while the message is handled. The id is copied into a string of its own, so a
// test can still compare it after the control itself has been destroyed.
struct Event {
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  std::wstring id;
};
// Points at the running fixture's vector between SetUp and TearDown and is null otherwise, in
// which case TestCtrl handles messages without recording them.
std::vector<Event>* g_events = nullptr;
// What TestCtrl answers to the create message. A negative value refuses creation; SetUp puts it
// back to 0, so a refusal set in one test does not carry over to the next.
LRESULT g_createAnswer = 0;

// A control as a plug-in writes one: properties bound to its fields.
class TestCtrl : public UI::IControl {
 public:
  // Creates in two steps: CreateImpl first, then the create message with the application in
  // wParam, which the control may refuse with a negative answer. A refused control is deleted and
  // *out stays unwritten. The return value is 0 either way, so a caller can tell a refusal only by
  // setting *out to null beforehand.
  static long CreateInstance(UI::IUIApplication* app, TestCtrl** out, long flags) {
    auto* made = new UI::UIObjCreator<TestCtrl>;
    made->CreateImpl(nullptr, flags);
    if (UI::UISendMessage(made, UI::UI_MSG_CONTROL_CREATE, reinterpret_cast<WPARAM>(app), 0) < 0) {
      delete made;
      return 0;
    }
    *out = made;
    return 0;
  }

  // Records first and decides afterwards, so messages answered early, such as create and props,
  // appear in the events as well. Visibility messages and the rest go on to the base class
  // handler.
  LRESULT virtualProcessMessage(UI::UIMSG* msg, int mapId, bool hook) override {
    if (g_events)
      g_events->push_back({msg->message, msg->wParam, msg->lParam, GetId()});
    if (msg->message == UI::UI_MSG_CONTROL_CREATE)
      return g_createAnswer;
    // Reads the state while the message is being handled. A test can thus check that the
    // visibility had already changed when the control was told, not just afterwards.
    if (msg->message == UI::UI_MSG_CONTROL_VISIBLE)
      seenVisible = IsVisible();
    if (msg->message == UI::UI_MSG_CONTROL_PROPS) {
      // The group's prefix and the property's name together make the attribute name: "test." and
      // "osr" read test.osr from the element. Each property is bound to the address of a field,
      // which the kernel fills from the layout. The unknown type 99 has to be refused without
      // spoiling the two properties declared before it.
      UI::UIPropGroup* group = CreateGroupProp(L"test.", nullptr, true);
      EXPECT_TRUE(CreateUIProp(group, L"osr", UI::UI_PROP_BOOL, L"switch", &osr));
      EXPECT_TRUE(CreateUIProp(group, L"corner", UI::UI_PROP_RECT, L"corners", &corner));
      EXPECT_FALSE(CreateUIProp(group, L"other", 99, L"unknown type", &osr));
      return 0;
    }
    return IControl::nvProcessMessage(msg, mapId, hook);
  }

  bool osr = false;
  RECT corner{};
  bool seenVisible = false;
};

// Registers TestCtrl and collects its messages for one test. It does not unload windows, so a test
// whose layout loads must unload its window itself.
class ControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseNoWindows();
    g_events = &events_;
    g_createAnswer = 0;
    // SetUp runs before each test, so the same name and class id are registered repeatedly when
    // the tests share a process. Registration has to succeed each time, since the tests need the
    // element name.
    ASSERT_TRUE(GetUIApplication()->RegisterUIObjectCreateData(L"TestCtrl", L"高级控件", kTestClsid,
                                                               &UI::CreateUIObjectOf<TestCtrl>));
  }
  // Cut before events_ is destroyed with the fixture; a control told something later would
  // otherwise write into a dead vector.
  void TearDown() override { g_events = nullptr; }

  std::vector<Event> events_;
};

// Rects are left, top, right, bottom relative to the parent. The page is 100 wide and 50 high, and
// its offset in the window is the sum of its own and the holder's.
const char kLayout[] =
    "<layout><Window id='root' rect='0,0,400,300'>"
    "<Panel id='holder' rect='10,10,210,110'>"
    "<TestCtrl id='page' rect='5,5,105,55' test.osr='1' test.corner='1,2,3,4'/>"
    "</Panel></Window></layout>";

TEST_F(ControlTest, LayoutMakesTheControlAndTellsItCreationVisibilityAndDestruction) {
  const HWND window = FakeWindow(0xC7001);
  IObject* root = LoadTextIntoWindow(L"ControlTest.Life", kLayout, window);
  ASSERT_NE(root, nullptr) << kelui::LastLayoutError();
  IObject* found = root->FindDecendantUIObject(L"page");
  auto* control = dynamic_cast<TestCtrl*>(found);
  ASSERT_NE(control, nullptr);
  // The control is an object of the tree like any other.
  EXPECT_EQ(control->GetParentUIObject(), root->FindDecendantUIObject(L"holder"));
  EXPECT_EQ(control->GetHWND(), window);
  RECT inWindow{};
  // The holder starts at 10,10 and the page spans 5,5 to 105,55 inside it, so left is 10 + 5 = 15
  // and bottom is 10 + 55 = 65.
  control->GetClientRectInWindow(&inWindow);
  EXPECT_EQ(inWindow.left, 15);
  EXPECT_EQ(inWindow.bottom, 65);
  EXPECT_EQ(control->GetWidth(), 100);
  // Properties came from the element's attributes.
  EXPECT_TRUE(control->osr);
  EXPECT_EQ(control->corner.left, 1);
  EXPECT_EQ(control->corner.bottom, 4);

  // Hiding an ancestor changes the control's visibility; hiding it again does not.
  IObject* holder = root->FindDecendantUIObject(L"holder");
  // Visibility is the control's own flag combined with its ancestors'. Of the five calls here,
  // just the first and the last change the result: the first hide sends wParam 0, and the final
  // show, made when the holder is visible again, sends wParam 1.
  holder->SetVisible(false, false);
  holder->SetVisible(false, false);
  control->SetVisible(false, false);  // still invisible: no message
  holder->SetVisible(true, false);    // still hidden by its own flag: no message
  control->SetVisibleAndRedraw(true);
  EXPECT_TRUE(control->seenVisible);

  // A new size is told with WM_SIZE; a move that keeps the size is not.
  const RECT moved{20, 20, 120, 70};
  // 20,20 to 120,70 is again 100 by 50, so this is a pure move. The next rect, 20,20 to 220,90, is
  // 200 by 70 and produces the one size message.
  control->SetObjectPos(&moved, 0);
  const RECT resized{20, 20, 220, 90};
  control->SetObjectPos(&resized, 0);

  // Notifications of the control reach its notify target with the control as sender.
  uikernel_test::Recorder owner;
  // The target is not owned by the control. It is declared in the test body and outlives the
  // unload below, so the control never holds a dangling target. The 7 given here has to come back
  // as the map id.
  control->SetNotify(&owner, 7);
  UI::UIMSG msg;
  msg.code = 0x99C7E25;
  control->DoNotify(&msg);
  ASSERT_EQ(owner.seen.size(), 1u);
  EXPECT_EQ(owner.seen[0].sender, control);
  EXPECT_EQ(owner.seen[0].mapId, 7);

  // Unloading comes before the comparison because the destroy message is part of the expected
  // list. From here on the control is gone, and the checks use the recorded copies.
  ASSERT_TRUE(kelui::UnloadWindowLayout(window));
  constexpr UINT kSize = 5;
  // The whole sequence is compared, not just its members. A message for the repeated hide, for the
  // move without a new size or for the control's own notification would change the count and fail
  // the test.
  const std::vector<UINT> expected = {UI::UI_MSG_CONTROL_CREATE,
                                      UI::UI_MSG_CONTROL_PROPS,
                                      UI::UI_MSG_CONTROL_VISIBLE,
                                      UI::UI_MSG_CONTROL_VISIBLE,
                                      kSize,
                                      UI::UI_MSG_CONTROL_DESTROY};
  // Has to stop the test on a mismatch, because the lines below index events_ up to 5.
  ASSERT_EQ(events_.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i)
    EXPECT_EQ(events_[i].message, expected[i]) << i;
  EXPECT_EQ(events_[0].wParam, reinterpret_cast<WPARAM>(GetUIApplication()));
  EXPECT_EQ(events_[2].wParam, 0u);
  EXPECT_EQ(events_[3].wParam, 1u);
  // WM_SIZE packs the height into the high word and the width into the low word: 70 high and 200
  // wide.
  EXPECT_EQ(events_[4].lParam, (70 << 16) | 200);
  // The control still answers as itself while it is told of its destruction.
  EXPECT_EQ(events_[5].id, L"page");
}

// Here the control is the target and not the sender. The click on the button has to arrive in
// virtualProcessMessage, the place where events are recorded.
TEST_F(ControlTest, ControlNotifiedByAButtonGetsItThroughItsHook) {
  const HWND window = FakeWindow(0xC7002);
  IObject* root = LoadTextIntoWindow(
      L"ControlTest.Button",
      "<layout><Window id='root'><Button id='reload'/><TestCtrl id='page'/></Window></layout>",
      window);
  ASSERT_NE(root, nullptr) << kelui::LastLayoutError();
  IObject* control = root->FindDecendantUIObject(L"page");
  IObject* button = root->FindDecendantUIObject(L"reload");
  button->SetNotify(control, 0x9AA8910);
  // Drops the messages of loading, so the count below covers the click alone.
  events_.clear();
  kelui::Click(button);
  ASSERT_EQ(events_.size(), 1u);
  EXPECT_EQ(events_[0].message, UI::UI_MSG_NOTIFY);
  EXPECT_TRUE(kelui::UnloadWindowLayout(window));
}

// A load can fail before a control exists, during its creation or while its attributes are read.
// In each case the answer is a null root with an exact error text, and a control that was already
// made still gets one destroy message.
TEST_F(ControlTest, LayoutFailsForUnknownKindsRefusedCreationAndBadPropertyValues) {
  struct Case {
    const char* name;
    const char* element;
    LRESULT createAnswer;
    const char* error;
    // How many destroy messages the failed load has to send: 0 when no control was made, 1 when
    // one was, even if it refused its creation.
    size_t destroyed;
  };
  const std::vector<Case> cases = {
      {"unknown", "<NoSuchCtrl id='x'/>", 0, "unknown element <NoSuchCtrl>", 0},
      {"refused", "<TestCtrl id='x'/>", -1, "control <TestCtrl> was not created", 1},
      {"bad switch", "<TestCtrl id='x' test.osr='yes'/>", 0, "bad test.osr \"yes\" on <TestCtrl>",
       1},
      {"bad rect", "<TestCtrl id='x' test.corner='1,2'/>", 0,
       "bad test.corner \"1,2\" on <TestCtrl>", 1},
  };
  // The cases share one layout name and one window handle, so a failed load also has to leave the
  // window free for the next one.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events_.clear();
    // Set before loading, because the create message is sent during the load.
    g_createAnswer = c.createAnswer;
    IObject* root = LoadTextIntoWindow(
        L"ControlTest.Bad",
        std::string("<layout><Window id='root'>") + c.element + "</Window></layout>",
        FakeWindow(0xC7003));
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(kelui::LastLayoutError(), c.error);
    size_t destroyed = 0;
    for (const Event& e : events_)
      destroyed += e.message == UI::UI_MSG_CONTROL_DESTROY;
    EXPECT_EQ(destroyed, c.destroyed);
  }
}

TEST_F(ControlTest, RegistrationRefusesBadArgumentsAndTheKernelsOwnKinds) {
  UI::IUIApplication* app = GetUIApplication();
  EXPECT_FALSE(
      app->RegisterUIObjectCreateData(nullptr, L"g", kTestClsid, &UI::CreateUIObjectOf<TestCtrl>));
  EXPECT_FALSE(
      app->RegisterUIObjectCreateData(L"", L"g", kTestClsid, &UI::CreateUIObjectOf<TestCtrl>));
  EXPECT_FALSE(app->RegisterUIObjectCreateData(L"X", L"g", kTestClsid, nullptr));
  // The arguments are valid here; the name alone is refused, because Panel is a kind the kernel
  // provides itself.
  EXPECT_FALSE(
      app->RegisterUIObjectCreateData(L"Panel", L"g", kTestClsid, &UI::CreateUIObjectOf<TestCtrl>));
}

// This control is made directly and not by a layout, so no props message is being handled.
// Declaring a group then answers null, declaring a property answers false, and the control has no
// parent.
TEST_F(ControlTest, PropertiesCanOnlyBeDeclaredWhileTheKernelAsks) {
  UI::UIObjCreator<TestCtrl> loose;
  bool value = false;
  EXPECT_EQ(loose.CreateGroupProp(L"test.", nullptr, true), nullptr);
  EXPECT_FALSE(loose.CreateUIProp(nullptr, L"osr", UI::UI_PROP_BOOL, L"", &value));
  EXPECT_EQ(loose.GetParentUIObject(), nullptr);
}

// The DPI outlives a single test. The first check needs a process in which it was not changed
// before, and the last lines put 96 back for tests that follow. Zero and negative values are
// refused and leave the 144 in place.
TEST(DpiTest, DefaultsTo96AndTakesTheControlHeadersValue) {
  EXPECT_EQ(GetDpi(), 96);
  EXPECT_TRUE(kelui::SetDpi(144));
  EXPECT_EQ(GetDpi(), 144);
  EXPECT_FALSE(kelui::SetDpi(0));
  EXPECT_FALSE(kelui::SetDpi(-96));
  EXPECT_EQ(GetDpi(), 144);
  EXPECT_TRUE(kelui::SetDpi(96));
  EXPECT_EQ(GetDpi(), 96);
}

}  // namespace
