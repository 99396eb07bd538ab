// The contact list: the host's additions and removals, the card of the selected contact
// and what goes to the host's view routers, portraits and VIP marks.
#include "RolodeskFixture.h"

namespace rolodesktest {
namespace {

// A group descriptor as the host keeps it: the group's 16-bit id first.
struct GroupDescriptor {
  uint16_t id;
  uint16_t spare;
};

class RolodeskContacts : public StartedRolodeskFixture {
 protected:
  RolodeskContactRecord Record(intptr_t action, const char* id, const GroupDescriptor* group) {
    RolodeskContactRecord record;
    record.action = action;
    record.id = id;
    record.name = L"张三";
    record.mobile = L"13800138000";
    record.groupDescriptor = group;
    return record;
  }
  void Update(const std::vector<RolodeskContactRecord>& records) {
    OnUi([&] { Tab()->UpdateContacts(&records); });
  }
  // Contact ids in list order, and group items by id.
  std::vector<int64_t> ContactIds() {
    std::vector<int64_t> ids;
    for (UI::IListItemBase* item : kelui::Items(List())) {
      kelui::ItemInfo info;
      if (kelui::ReadItem(item, &info) && info.flag == UI::LISTITEM_FLAG_ROLODESK_CONTACT)
        ids.push_back(info.id);
    }
    return ids;
  }
  bool HasGroup(int id) { return List()->FindContactGroupItem(id) != nullptr; }
  std::vector<RouterCall> TakeRouterCalls() { return std::exchange(components_.calls, {}); }
  bool ContactInfoShown() {
    kelui::ObjectInfo info;
    return kelui::ReadObject(PageObject(L"PanelContactInfo"), &info) && info.selfVisible;
  }

  GroupDescriptor friends_{7, 0};
  GroupDescriptor colleagues_{0x8001, 0};
};

TEST_F(RolodeskContacts, AddsAndRemovesContactsAndTheirGroups) {
  Update({Record(kRolodeskContactAdd, "1001", &friends_),
          Record(kRolodeskContactAdd, "1002", &friends_),
          Record(kRolodeskContactAdd, "2001", &colleagues_)});
  EXPECT_EQ(ContactIds(), (std::vector<int64_t>{1001, 1002, 2001}));
  EXPECT_TRUE(HasGroup(7));
  EXPECT_TRUE(HasGroup(0x8001)) << "the id is the descriptor's unsigned 16-bit word";
  const int sorts = kelui::SortCount(List());
  // A contact that is not listed, a record of an unknown action, records without id or
  // group: nothing changes, and the list still sorts once.
  Update({Record(kRolodeskContactRemove, "999", &friends_), Record(7, "1001", &friends_),
          Record(kRolodeskContactAdd, nullptr, &friends_),
          Record(kRolodeskContactAdd, "3001", nullptr),
          Record(kRolodeskContactAdd, "no digits", &friends_),
          Record(kRolodeskContactRemove, nullptr, &friends_)});
  EXPECT_EQ(ContactIds(), (std::vector<int64_t>{1001, 1002, 2001}));
  EXPECT_EQ(kelui::SortCount(List()), sorts + 1);
  // Removing one of two keeps the group; removing the last one removes it.
  Update({Record(kRolodeskContactRemove, "1001", &friends_)});
  EXPECT_TRUE(HasGroup(7));
  Update({Record(kRolodeskContactRemove, "1002", &friends_),
          Record(kRolodeskContactRemove, "2001", &colleagues_)});
  EXPECT_TRUE(ContactIds().empty());
  EXPECT_FALSE(HasGroup(7));
  EXPECT_FALSE(HasGroup(0x8001));
  OnUi([] { Tab()->UpdateContacts(nullptr); });
}

TEST_F(RolodeskContacts, TheCardRouterIsMadeOnceAndShowsTheSelectedContact) {
  Update({Record(kRolodeskContactAdd, "1001", &friends_),
          Record(kRolodeskContactAdd, "1002", &friends_)});
  UI::IRolodeskContactItem* first = List()->FindContactItem(1001);
  UI::IRolodeskContactItem* second = List()->FindContactItem(1002);
  SelectByUser(first);
  SelectByUser(second);
  std::vector<RouterCall> calls = TakeRouterCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].type, 207);
  EXPECT_EQ(calls[0].command, 544);
  EXPECT_EQ(calls[1].command, 546);
  EXPECT_EQ(calls[1].text, "1001");
  EXPECT_EQ(calls[2].command, 546);
  EXPECT_EQ(calls[2].text, "1002");
  for (const RouterCall& call : calls)
    EXPECT_EQ(call.args[1] | call.args[2] | call.args[3], 0);
  EXPECT_EQ(components_.createCalls, 1);
  EXPECT_EQ(components_.createdKind, 0);
  EXPECT_EQ(components_.createdWord1, -3);
  // The card's window is held by "InfoDlgPlaceholder", shown; so is the card panel.
  kelui::ObjectInfo holder;
  ASSERT_TRUE(kelui::ReadObject(PageObject(L"InfoDlgPlaceholder"), &holder));
  EXPECT_EQ(reinterpret_cast<intptr_t>(holder.hostWindow), FakeComponentManager::kCardWindow);
  EXPECT_TRUE(holder.hostShown);
  EXPECT_TRUE(ContactInfoShown());
  // A function item hides the card again.
  SelectByUser(FunctionItemOf(kRolodeskIdGroups));
  EXPECT_FALSE(ContactInfoShown());
  // The page goes: the card router hears 545.
  OnUi([] { Tab()->UnInitialize(); });
  calls = TakeRouterCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].type, 207);
  EXPECT_EQ(calls[0].command, 545);
  EXPECT_EQ(calls[0].args[0], 0);
}

TEST_F(RolodeskContacts, BusinessIdsAreCutToSixtyThreeBytesInEveryRouterCommand) {
  // Ids whose texts run past their digits, 70 and 63 bytes long.
  const std::string longId = "41" + std::string(68, 'a');
  const std::string exact = "42" + std::string(61, 'b');
  Update({Record(kRolodeskContactAdd, longId.c_str(), &friends_),
          Record(kRolodeskContactAdd, exact.c_str(), &colleagues_)});
  struct Case {
    const std::string* id;
    std::string expected;
  };
  const std::vector<Case> cases = {{&longId, longId.substr(0, 63)}, {&exact, exact}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id->size());
    UI::IListItemBase* item = nullptr;
    for (UI::IListItemBase* candidate : kelui::Items(List())) {
      kelui::ItemInfo info;
      if (kelui::ReadItem(candidate, &info) && info.bizId == *c.id)
        item = candidate;
    }
    ASSERT_NE(item, nullptr);
    ASSERT_TRUE(kelui::HoverItem(List(), item));
    ASSERT_EQ(
        kelui::RaiseNotify(List(), UI::UI_LCN_ITEM_DBLCLICK, reinterpret_cast<WPARAM>(item), 0), 0);
    SelectByUser(item);
    std::vector<RouterCall> calls = TakeRouterCalls();
    calls.erase(std::remove_if(calls.begin(), calls.end(),
                               [](const RouterCall& call) { return call.command == 544; }),
                calls.end());
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].type, 104);
    EXPECT_EQ(calls[0].command, 234);
    EXPECT_EQ(calls[0].args[3], 104);
    EXPECT_EQ(calls[1].type, 104);
    EXPECT_EQ(calls[1].command, 233);
    EXPECT_EQ(calls[1].args[3], 104);
    EXPECT_EQ(calls[2].type, 207);
    EXPECT_EQ(calls[2].command, 546);
    for (const RouterCall& call : calls)
      EXPECT_EQ(call.text, c.expected);
  }
}

TEST_F(RolodeskContacts, RoutersThatAreMissingOrFailLeaveTheCardEmptyUntilTheNextSelection) {
  Update({Record(kRolodeskContactAdd, "1001", &friends_),
          Record(kRolodeskContactAdd, "1002", &friends_)});
  components_.hoverRouterPresent = false;
  components_.cardRouterPresent = false;
  UI::IListItemBase* item = List()->FindContactItem(1001);
  ASSERT_TRUE(kelui::HoverItem(List(), item));
  SelectByUser(item);
  EXPECT_TRUE(TakeRouterCalls().empty());
  EXPECT_FALSE(ContactInfoShown());
  // Hovering a function item or no item goes nowhere either.
  components_.hoverRouterPresent = true;
  ASSERT_TRUE(kelui::HoverItem(List(), FunctionItemOf(kRolodeskIdTags)));
  kelui::RaiseNotify(List(), UI::UI_LCN_HOVERITEMCHANGED, 0, 0);
  kelui::RaiseNotify(List(), UI::UI_LCN_ITEM_NEEDPORTRAIT, 0, 0);
  EXPECT_TRUE(TakeRouterCalls().empty());
  // The card router can be made now: the next selection asks again.
  components_.cardRouterPresent = true;
  SelectByUser(List()->FindContactItem(1002));
  std::vector<RouterCall> calls = TakeRouterCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].command, 544);
  EXPECT_EQ(calls[1].text, "1002");
  EXPECT_EQ(components_.createCalls, 2);
  // Without a component manager the card is not asked for at all.
  OnUi([] { Tab()->UnInitialize(); });
  TakeRouterCalls();
  kelhost::SetUIComponentManager(nullptr);
  Initialize();
  Update({Record(kRolodeskContactAdd, "1001", &friends_)});
  SelectByUser(List()->FindContactItem(1001));
  EXPECT_TRUE(TakeRouterCalls().empty());
}

TEST_F(RolodeskContacts, TheSelectedContactsCardIsRefreshedByItsUpdatesAndVipMark) {
  Update({Record(kRolodeskContactAdd, "12ab", &friends_),
          Record(kRolodeskContactAdd, "1002", &friends_)});
  SelectByUser(List()->FindContactItem(12));
  TakeRouterCalls();
  // The same contact again (its id text compared without regard to case) refreshes its
  // card; another one does not.
  Update({Record(kRolodeskContactAdd, "12AB", &friends_),
          Record(kRolodeskContactAdd, "1003", &friends_)});
  std::vector<RouterCall> calls = TakeRouterCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].command, 546);
  EXPECT_EQ(calls[0].text, "12AB");
  // VIP: set on the item; the card is refreshed only for the selected contact.
  OnUi([] {
    Tab()->SetContactVip(1003, 1);
    Tab()->SetContactVip(12, 2);
    Tab()->SetContactVip(4242, 1);
  });
  kelui::ItemInfo info;
  ASSERT_TRUE(kelui::ReadItem(List()->FindContactItem(1003), &info));
  EXPECT_EQ(info.vip, 1);
  calls = TakeRouterCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].text, "12AB");
  OnUi([] { EXPECT_NE(Tab()->FindContactItem(1003), nullptr); });
}

TEST_F(RolodeskContacts, AGroupItemSelectedHidesTheCardAndReportsNothing) {
  // A group whose id is also a function item's id.
  GroupDescriptor groupTwo{kRolodeskIdGroups, 0};
  Update({Record(kRolodeskContactAdd, "1001", &groupTwo)});
  SelectByUser(List()->FindContactItem(1001));
  ASSERT_TRUE(ContactInfoShown());
  TakeStatistics();
  TakeUsageCounts();
  UI::IListItemBase* group = List()->FindContactGroupItem(kRolodeskIdGroups);
  ASSERT_NE(group, nullptr);
  SelectByUser(group);
  EXPECT_FALSE(ContactInfoShown());
  EXPECT_TRUE(TakeStatistics().empty());
  EXPECT_TRUE(TakeUsageCounts().empty());
  EXPECT_EQ(Tab()->CurrentSubPlugin()->GetId(), kRolodeskIdTags);
}

TEST_F(RolodeskContacts, PortraitsComeFromTheHostsCacheByMobileAndChecksum) {
  static char bitmapStandIn;
  auto* bitmap = reinterpret_cast<Gdiplus::Bitmap*>(&bitmapStandIn);
  components_.portraits.entry.bitmap = bitmap;
  Update({Record(kRolodeskContactAdd, "1001", &friends_)});
  UI::IListItemBase* item = List()->FindContactItem(1001);
  kelui::RaiseNotify(List(), UI::UI_LCN_ITEM_NEEDPORTRAIT, reinterpret_cast<WPARAM>(item), 0);
  ASSERT_EQ(components_.portraits.lookups.size(), 1u);
  EXPECT_EQ(components_.portraits.lookups[0].first, "13800138000");
  kelui::ItemInfo info;
  ASSERT_TRUE(kelui::ReadItem(item, &info));
  EXPECT_EQ(info.portrait, bitmap);
  // The host hands a new portrait by contact id.
  static char otherStandIn;
  auto* other = reinterpret_cast<Gdiplus::Bitmap*>(&otherStandIn);
  OnUi([&] { Tab()->UpdatePortrait(1001, other); });
  ASSERT_TRUE(kelui::ReadItem(item, &info));
  EXPECT_EQ(info.portrait, other);
}

}  // namespace
}  // namespace rolodesktest
