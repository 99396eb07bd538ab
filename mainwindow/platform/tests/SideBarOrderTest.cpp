// The order text {"v":1,"d":[{"id":n, "s":1 or 0},...]}: written from the bar and the
// More list, applied back exactly, and ignored when it is not such a text.
#include "mainwindow/platform/tests/SideBarFixture.h"

namespace sidebar_test {
namespace {

using Ids = std::vector<int64_t>;

// The contacts, organisation and app tabs and two more entries on the bar, two entries
// in the More list.
class SideBarOrderTest : public SideBarTest {
 public:
  void SetUp() override {
    SideBarTest::SetUp();
    // A failed assertion in the base SetUp only returns from that function, and without a bound
    // bar the registrations below would make no sense.
    if (HasFatalFailure())
      return;
    // The first five stay on the bar. Registering 104 as the seventh moves 103 to the More list,
    // with 104 behind it.
    Register({kContactsId, kOrgId, kAppId, 101, 102, 103, 104});
  }
};

// The ids are written in decimal: 157170958 is kOrgId and 162161106 is kAppId. The bar's entries
// come first with "s" 1, then the More list's with 0.
const wchar_t kStartOrder[] =
    L"{\"v\":1,\"d\":[{\"id\":-3, \"s\":1},{\"id\":157170958, \"s\":1},"
    L"{\"id\":162161106, \"s\":1},{\"id\":101, \"s\":1},{\"id\":102, \"s\":1},"
    L"{\"id\":103, \"s\":0},{\"id\":104, \"s\":0}]}";

TEST_F(SideBarOrderTest, OrderTextsAreAppliedAndWrittenBack) {
  struct Case {
    const char* what;
    std::wstring text;
    Ids bar;
    Ids more;
    bool moreEntry;
    std::wstring written;
  };
  const Ids bar0{kContactsId, kOrgId, kAppId, 101, 102};
  const Ids more0{103, 104};
  // An element's place among the objects becomes its sort value. With 104 and 103 listed for the
  // bar they get 0 and 1, tie with contacts (0) and organisation (1), and land right behind them.
  // Unknown objects still count: after 55 and the one without an id, 103 gets 2 and follows the
  // app tab, while 7 and "x" take no number. Applying an order does not enforce the six positions,
  // so seven entries can stand on the bar.
  const std::vector<Case> cases = {
      {"the text written", kStartOrder, bar0, more0, true, kStartOrder},
      {"entries swap lists and places",
       L"{\"v\":1,\"d\":[{\"id\":-3,\"s\":1},{\"id\":103,\"s\":1},{\"id\":157170958,\"s\":1},"
       L"{\"id\":162161106,\"s\":1},{\"id\":102,\"s\":1},{\"id\":104,\"s\":0},"
       L"{\"id\":101,\"s\":0}]}",
       Ids{kContactsId, 103, kOrgId, kAppId, 102}, Ids{104, 101}, true,
       L"{\"v\":1,\"d\":[{\"id\":-3, \"s\":1},{\"id\":103, \"s\":1},"
       L"{\"id\":157170958, \"s\":1},{\"id\":162161106, \"s\":1},{\"id\":102, \"s\":1},"
       L"{\"id\":104, \"s\":0},{\"id\":101, \"s\":0}]}"},
      {"everything on the bar", L"{\"v\":1,\"d\":[{\"id\":104,\"s\":1},{\"id\":103,\"s\":1}]}",
       // Equal sort values keep their list order.
       Ids{kContactsId, 104, kOrgId, 103, kAppId, 101, 102}, Ids{}, false,
       L"{\"v\":1,\"d\":[{\"id\":-3, \"s\":1},{\"id\":104, \"s\":1},{\"id\":157170958, \"s\":1},"
       L"{\"id\":103, \"s\":1},{\"id\":162161106, \"s\":1},{\"id\":101, \"s\":1},"
       L"{\"id\":102, \"s\":1}]}"},
      {"an element without \"s\" goes to the More list",
       L"{\"v\":1,\"d\":[{\"id\":104,\"s\":0},{\"id\":101}]}",
       Ids{kContactsId, kOrgId, kAppId, 102}, Ids{103, 104, 101}, true,
       L"{\"v\":1,\"d\":[{\"id\":-3, \"s\":1},{\"id\":157170958, \"s\":1},"
       L"{\"id\":162161106, \"s\":1},{\"id\":102, \"s\":1},{\"id\":103, \"s\":0},"
       L"{\"id\":104, \"s\":0},{\"id\":101, \"s\":0}]}"},
      {"elements that are no objects are skipped, unknown ids change nothing",
       L"{\"v\":1,\"d\":[7,\"x\",{\"id\":55,\"s\":1},{\"s\":1},{\"id\":103,\"s\":1},[1]]}",
       Ids{kContactsId, kOrgId, kAppId, 103, 101, 102}, Ids{104}, true,
       L"{\"v\":1,\"d\":[{\"id\":-3, \"s\":1},{\"id\":157170958, \"s\":1},"
       L"{\"id\":162161106, \"s\":1},{\"id\":103, \"s\":1},{\"id\":101, \"s\":1},"
       L"{\"id\":102, \"s\":1},{\"id\":104, \"s\":0}]}"},
      {"the bar's own entries are not moved",
       L"{\"v\":1,\"d\":[{\"id\":-2,\"s\":0},{\"id\":-1,\"s\":0}]}", bar0, more0, true,
       kStartOrder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs the untouched start order, so the fixture is restarted by hand. The first
    // TearDown undoes the framework's own SetUp, and the framework's final TearDown undoes the
    // last SetUp here.
    TearDown();
    SetUp();
    ASSERT_FALSE(HasFatalFailure());
    ApplyOrder(c.text);
    EXPECT_EQ(BarIds(), c.bar);
    EXPECT_EQ(MoreIds(), c.more);
    EXPECT_EQ(MoreEntryShown(), c.moreEntry);
    EXPECT_EQ(OrderText(), c.written);
  }
}

TEST_F(SideBarOrderTest, TextsThatAreNoOrderChangeNothing) {
  // The texts run one after another without a restart, so each must leave the order intact for the
  // next. The id 99999999999 does not fit a 32-bit int, and 103.5 must not be cut down to 103,
  // which would move that entry to the bar. The text lacking its last brace is refused whole,
  // although its one element is complete.
  const std::vector<std::wstring> texts = {
      L"{\"v\":2,\"d\":[{\"id\":103,\"s\":1}]}",
      L"{\"d\":[{\"id\":103,\"s\":1}]}",
      L"{\"v\":1,\"d\":{\"id\":103,\"s\":1}}",
      L"{\"v\":1,\"d\":\"[]\"}",
      L"{\"v\":1}",
      L"{\"v\":1,\"d\":[]}",
      L"{\"v\":1,\"d\":[{\"id\":99999999999,\"s\":1},{\"id\":103.5,\"s\":1}]}",
      L"[{\"id\":103,\"s\":1}]",
      L"{\"v\":1,\"d\":[{\"id\":103,\"s\":1}]",
      L"not json",
      L"",
  };
  for (const std::wstring& text : texts) {
    // Copying wide characters one by one into a narrow string works because these texts are plain
    // ASCII.
    SCOPED_TRACE(std::string(text.begin(), text.end()));
    ApplyOrder(text);
    EXPECT_EQ(OrderText(), kStartOrder);
    EXPECT_TRUE(MoreEntryShown());
  }
}

TEST_F(SideBarTest, EmptyBarWritesAnEmptyOrder) {
  EXPECT_EQ(OrderText(), L"{\"v\":1,\"d\":[]}");
  ApplyOrder(L"{\"v\":1,\"d\":[]}");
  EXPECT_EQ(OrderText(), L"{\"v\":1,\"d\":[]}");
  // Neither writing nor applying an empty order may create the More window.
  EXPECT_EQ(MoreWindow(), nullptr);
}

TEST_F(SideBarOrderTest, SelectedItemMovedToTheBarStaysSelected) {
  IListItemBase* item = Item(MoreList(), 104);
  // The selection is made in the More list, so the move has to carry it across to the other list.
  Ui([&] { MoreList()->SelectItem(item, false, false); });
  ApplyOrder(L"{\"v\":1,\"d\":[{\"id\":104,\"s\":1}]}");
  Ui([&] {
    // Comparing pointers shows that the item itself changes lists and is not made anew, so
    // pointers held to it stay good.
    EXPECT_EQ(bar_->GetFirstSelectItem(), item);
    EXPECT_EQ(Manager().GetSelectedPlugin(), Manager().FindPluginById(104));
  });
}

}  // namespace
}  // namespace sidebar_test
