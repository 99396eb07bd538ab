// Registering, finding and removing side-bar entries: where each entry's item goes (the
// bar's six positions, then the More list), the sort values, and what the plug-ins hear.
#include "mainwindow/platform/tests/SideBarFixture.h"

namespace sidebar_test {
namespace {

using Ids = std::vector<int64_t>;

// Seven entries: five plug-in items and the More entry on the bar, the sixth entry first
// in the More list; later entries go to the More list.
void ExpectSixPositions(SideBarTest& test) {
  // Six entries fill the bar exactly, so none has to give way and the More entry stays hidden.
  test.Register({1, 2, 3, 4, 5, 6});
  EXPECT_EQ(test.BarIds(), (Ids{1, 2, 3, 4, 5, 6}));
  EXPECT_FALSE(test.MoreEntryShown());

  // The seventh entry needs the More entry, which takes a position itself. Entry 6 therefore
  // leaves the bar, and 7 is added behind it.
  test.Register({7});
  EXPECT_EQ(test.BarIds(), (Ids{1, 2, 3, 4, 5}));
  EXPECT_TRUE(test.MoreEntryShown());
  EXPECT_EQ(test.MoreIds(), (Ids{6, 7}));
  // Sort values count from 0 in each list separately: ids 1 to 5 hold 0 to 4 on the bar, and ids 6
  // and 7 hold 0 and 1 in the More list.
  EXPECT_EQ(test.SortValues(test.bar_), (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(test.SortValues(test.MoreList()), (std::vector<int>{0, 1}));

  // With the More entry already on the bar, a further entry changes only the More list. Its window
  // exists by now, but registering must not show it.
  test.Register({8});
  EXPECT_EQ(test.BarIds(), (Ids{1, 2, 3, 4, 5}));
  EXPECT_EQ(test.MoreIds(), (Ids{6, 7, 8}));
  EXPECT_FALSE(test.MoreWindowShown());
}

TEST_F(SideBarTest, SeventhEntryMovesTheSixthToTheFrontOfTheMoreList) {
  ExpectSixPositions(*this);
}

TEST_F(SideBarTest, ShownChatEntryTakesNoPosition) {
  // The chat entry is added before any plug-in. If it used up a position, entry 6 would already go
  // to the More list and the first expectations below would fail.
  Ui([&] { bar_->AddChatItem(0)->SetVisible(true, true); });
  ExpectSixPositions(*this);
}

TEST_F(SideBarTest, ExplicitListChoiceAndItemRecord) {
  FakeSidePlugin* inMore = MakePlugin(21, L"more@test");
  FakeSidePlugin* inBar = MakePlugin(22, L"bar@test");
  inBar->imageType = 1;
  Ui([&] {
    // The second argument points to the choice: 0 sends the entry to the More list and 1 to the
    // bar, while a null pointer leaves it to the manager.
    const int no = 0;
    const int yes = 1;
    EXPECT_TRUE(Manager().RegisterPlugin(inMore, &no));
    EXPECT_TRUE(Manager().RegisterPlugin(inBar, &yes));
  });
  EXPECT_EQ(BarIds(), (Ids{22}));
  EXPECT_EQ(MoreIds(), (Ids{21}));
  // One entry in the More list is enough to show the More entry, even with five positions of the
  // bar still free.
  EXPECT_TRUE(MoreEntryShown());

  kelui::ItemInfo item;
  // The manager hands the item over through SetListItem while registering, so listItem can be read
  // as soon as RegisterPlugin has returned.
  ASSERT_TRUE(kelui::ReadItem(inBar->listItem, &item));
  EXPECT_EQ(item.key, L"bar@test");
  EXPECT_EQ(item.title, L"title bar@test");
  EXPECT_EQ(item.flag, UI::LISTITEM_FLAG_LEFTSIDE_PLUGIN);
  for (int state = 0; state < 4; ++state) {
    EXPECT_EQ(item.images[state], inBar->images[state]);
    EXPECT_FALSE(item.imageIsBitmap[state]);
  }
  ASSERT_TRUE(kelui::ReadItem(inMore->listItem, &item));
  // This plug-in kept image type 0, which marks its images as bitmaps; type 1 on the other plug-in
  // left the mark off.
  EXPECT_TRUE(item.imageIsBitmap[0]);
  // The plug-in was asked for its own item first.
  EXPECT_EQ(inBar->notified, (std::vector<int>{kel::kNotifyCreateListItem}));
}

TEST_F(SideBarTest, EntryLeftInvisibleIsFoundButHasNoItem) {
  FakeSidePlugin* hidden = MakePlugin(31, L"hidden@test");
  // QueryVisible writes only when the answer is no, so a plug-in that leaves the flag alone counts
  // as visible.
  hidden->queryVisible = false;
  Ui([&] {
    EXPECT_TRUE(Manager().RegisterPlugin(hidden, nullptr));
    EXPECT_EQ(Manager().FindPluginByKey(L"hidden@test"), hidden);
    EXPECT_EQ(Manager().FindPluginById(31), hidden);
    EXPECT_EQ(Manager().GetListItem(hidden), nullptr);
  });
  EXPECT_EQ(hidden->listItem, nullptr);
  EXPECT_TRUE(BarIds().empty());
  // Not even the create-item message is sent, so an invisible plug-in must not count on being
  // asked for an item.
  EXPECT_TRUE(hidden->notified.empty());
}

TEST_F(SideBarTest, KeysAreFoundExactly) {
  FakeSidePlugin* contacts = MakePlugin(kContactsId, L"contact@ombrel");
  Ui([&] {
    ASSERT_TRUE(Manager().RegisterPlugin(contacts, nullptr));
    EXPECT_EQ(Manager().FindPluginByKey(L"contact@ombrel"), contacts);
    // One wrong capital at either end of the key is enough to miss, and a null key finds nothing.
    EXPECT_EQ(Manager().FindPluginByKey(L"Contact@ombrel"), nullptr);
    EXPECT_EQ(Manager().FindPluginByKey(L"contact@ombreL"), nullptr);
    EXPECT_EQ(Manager().FindPluginByKey(nullptr), nullptr);
    EXPECT_EQ(Manager().FindPluginById(kContactsId), contacts);
    EXPECT_EQ(Manager().FindPluginById(5), nullptr);
  });
}

TEST_F(SideBarTest, ItemAnsweredByThePluginIsUsedAsItStands) {
  FakeSidePlugin* own = MakePlugin(41);
  Ui([&] {
    // The item must exist before registration, because the plug-in answers with it during that
    // call. Its id 4141 differs from the plug-in's 41, so a second item made by the manager would
    // show up in the bar's ids.
    own->ownItem = bar_->Add(4141, nullptr, 0);
    own->ownItem->SetSortValue(77);
    ASSERT_TRUE(Manager().RegisterPlugin(own, nullptr));
    EXPECT_EQ(Manager().GetListItem(own), own->ownItem);
  });
  EXPECT_EQ(own->listItem, own->ownItem);
  // No item of the manager's own, and no renumbering.
  EXPECT_EQ(BarIds(), (Ids{4141}));
  // An item numbered by the manager would hold 0 here, as the first on the bar.
  EXPECT_EQ(SortValues(bar_), (std::vector<int>{77}));
}

TEST_F(SideBarTest, BadRegistrationsAnswerFalseAndKeepOneEntry) {
  FakeSidePlugin* plugin = MakePlugin(51);
  FakeSidePlugin* noContent = MakePlugin(52);
  noContent->withContent = false;
  FakeSidePlugin* stranger = MakePlugin(53);
  Ui([&] {
    EXPECT_FALSE(Manager().RegisterPlugin(nullptr, nullptr));
    EXPECT_FALSE(Manager().RegisterPlugin(noContent, nullptr));
    EXPECT_TRUE(Manager().RegisterPlugin(plugin, nullptr));
    // Registering the same plug-in again answers true but adds no second item; the bar's ids below
    // still hold 51 once.
    EXPECT_TRUE(Manager().RegisterPlugin(plugin, nullptr));
    EXPECT_FALSE(Manager().UnregisterPlugin(nullptr));
    EXPECT_FALSE(Manager().UnregisterPlugin(stranger));
    EXPECT_EQ(Manager().GetListItem(nullptr), nullptr);
    EXPECT_EQ(Manager().GetListItem(stranger), nullptr);
    EXPECT_FALSE(Manager().UpdatePluginImage(nullptr));
    EXPECT_FALSE(Manager().UpdatePluginImage(stranger));
    // These four calls answer nothing, so the test only requires that they return and leave the
    // single entry on the bar.
    Manager().GetPluginOrder(nullptr);
    Manager().SetPluginOrder(nullptr);
    Manager().SelectItemOf(nullptr);
    Manager().SelectItemOf(&stranger->content);
  });
  EXPECT_EQ(BarIds(), (Ids{51}));
  // A refused UnregisterPlugin must not reach the plug-in, so OnUnregister was not called.
  EXPECT_EQ(stranger->unregistered, 0);

  // Without a bound side bar nothing registers and the order text is empty.
  Ui([&] { Manager().UnInitialize(); });
  // TearDown calls UnInitialize once more after this test, so the manager has to accept the call
  // when it is already unbound.
  Ui([&] { EXPECT_FALSE(Manager().RegisterPlugin(stranger, nullptr)); });
  EXPECT_EQ(OrderText(), L"");
}

TEST_F(SideBarTest, UnregisteringRemovesTheItemAndHidesAnEmptyMoreEntry) {
  std::vector<FakeSidePlugin*> plugins = Register({1, 2, 3, 4, 5, 6, 7});
  Ui([&] {
    // Ids start at 1, so plugins[6] is entry 7 in the More list and plugins[2] is entry 3 on the
    // bar.
    EXPECT_TRUE(Manager().UnregisterPlugin(plugins[6]));
    EXPECT_TRUE(Manager().UnregisterPlugin(plugins[2]));
  });
  // The place freed by entry 3 is not refilled: entry 6 stays in the More list, and the More entry
  // stays with it.
  EXPECT_EQ(BarIds(), (Ids{1, 2, 4, 5}));
  EXPECT_EQ(MoreIds(), (Ids{6}));
  EXPECT_TRUE(MoreEntryShown());
  EXPECT_EQ(plugins[6]->unregistered, 1);
  EXPECT_EQ(plugins[6]->detached, 1);
  // Unregistering tells the plug-in through OnUnregister and detaches it, but does not call
  // Release.
  EXPECT_EQ(plugins[6]->released, 0);

  Ui([&] { EXPECT_TRUE(Manager().UnregisterPlugin(plugins[5])); });
  EXPECT_TRUE(MoreIds().empty());
  EXPECT_FALSE(MoreEntryShown());
  Ui([&] {
    EXPECT_EQ(Manager().FindPluginById(6), nullptr);
    // The entry is gone after the first call, so unregistering it again is refused.
    EXPECT_FALSE(Manager().UnregisterPlugin(plugins[5]));
  });
}

TEST_F(SideBarTest, UnInitializeDetachesReleasesAndDestroysTheMoreList) {
  std::vector<FakeSidePlugin*> plugins = Register({1, 2, 3, 4, 5, 6, 7});
  // Seven entries make the More window. Without this check, finding no window at the end would
  // prove nothing.
  ASSERT_NE(MoreWindow(), nullptr);
  Ui([&] { Manager().UnInitialize(); });
  for (FakeSidePlugin* plugin : plugins) {
    EXPECT_EQ(plugin->detached, 1);
    EXPECT_EQ(plugin->released, 1);
    // Shutting down releases each plug-in without OnUnregister, the reverse of unregistering a
    // single one.
    EXPECT_EQ(plugin->unregistered, 0);
  }
  EXPECT_EQ(MoreWindow(), nullptr);
  Ui([&] {
    EXPECT_EQ(Manager().SideBarList(), nullptr);
    EXPECT_EQ(Manager().FindPluginById(1), nullptr);
  });
}

TEST_F(SideBarTest, EnumerationFiltersVisibleItemsAndReportsSelection) {
  std::vector<FakeSidePlugin*> plugins = Register({1, 2});
  FakeSidePlugin* hidden = MakePlugin(3);
  hidden->queryVisible = false;
  struct Seen {
    std::vector<std::wstring> keys;
    std::vector<bool> selected;
    void* ctx2 = nullptr;
  };
  // The callback captures nothing and finds its Seen through ctx1. It copies the key, so the
  // results do not depend on the record after the call.
  auto collect = [](kel::LeftSidePluginRecord* record) {
    auto* seen = static_cast<Seen*>(record->ctx1);
    seen->keys.push_back(record->key);
    seen->selected.push_back(record->selected);
    seen->ctx2 = record->ctx2;
  };
  Seen all;
  Seen visible;
  int marker = 0;
  Ui([&] {
    ASSERT_TRUE(Manager().RegisterPlugin(hidden, nullptr));
    Manager().SelectItemOf(&plugins[1]->content);
    EXPECT_EQ(Manager().GetSelectedPlugin(), plugins[1]);
    // A null callback is refused. It is given the same Seen as the next call, so a record
    // delivered here would appear as an extra key below.
    EXPECT_FALSE(Manager().EnumPlugins(0, nullptr, &all, nullptr));
    EXPECT_TRUE(Manager().EnumPlugins(0, collect, &all, &marker));
    // A first argument of 1 keeps only entries whose item is visible, which drops key3; 0 reports
    // it as well, unselected.
    EXPECT_TRUE(Manager().EnumPlugins(1, collect, &visible, &marker));
    Manager().ClearSelection();
    EXPECT_EQ(Manager().GetSelectedPlugin(), nullptr);
  });
  EXPECT_EQ(all.keys, (std::vector<std::wstring>{L"key1@test", L"key2@test", L"key3@test"}));
  EXPECT_EQ(all.selected, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(all.ctx2, &marker);
  EXPECT_EQ(visible.keys, (std::vector<std::wstring>{L"key1@test", L"key2@test"}));
}

TEST_F(SideBarTest, ImageUpdateReplacesTheImagesYetAnswersFalse) {
  FakeSidePlugin* plugin = Register({1})[0];
  plugin->imageType = 1;
  // Both changes come after registration, so the item can show 0x2202 and lose its bitmap mark
  // only if the update asks the plug-in again.
  plugin->images[2] = reinterpret_cast<void*>(0x2202);
  Ui([&] { EXPECT_FALSE(Manager().UpdatePluginImage(plugin)); });
  kelui::ItemInfo item;
  ASSERT_TRUE(kelui::ReadItem(plugin->listItem, &item));
  EXPECT_EQ(item.images[2], reinterpret_cast<void*>(0x2202));
  EXPECT_FALSE(item.imageIsBitmap[2]);
  EXPECT_GE(item.invalidateCount, 1);
}

TEST_F(SideBarTest, SortingFollowsTheSortValues) {
  Register({1, 2, 3});
  Ui([&] {
    // Registration gave the three items 0, 1 and 2. With 9 on the first, the values read 9, 1, 2
    // and sorting yields 2, 3, 1.
    bar_->Find(1)->SetSortValue(9);
    Manager().SortPlugins();
  });
  EXPECT_EQ(BarIds(), (Ids{2, 3, 1}));
}

}  // namespace
}  // namespace sidebar_test
