// The address-book panel in the host's UI: the grouped list, the form's checks, the
// router's gates, the synchronisation dialog's choices and their statistics.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "cloudbook/NimbracardsBiz.h"
#include "cloudbook/NimbracardsPanel.h"
#include "cloudbook/NimbracardsUI.h"
#include "cloudbook/SynNbAddrbookDlg.h"
#include "cloudbook/tests/NimbraPanelService.h"
#include "platform/host/control/HostControl.h"
#include "platform/hostui/control/HostUiControl.h"
#include "platform/testkit/HostMessages.h"
#include "platform/testkit/HostUiFixture.h"
#include "platform/testkit/UsageCounts.h"
#include "platform/uikernel/control/UiKernelControl.h"
#include "toolkit/TextConv.h"
#include "widgetry/Button.h"
#include "widgetry/Edit.h"
#include "widgetry/Label.h"
#include "widgetry/RcsAddressBookList.h"
#include "win32/WinFile.h"

namespace {

// Drives the real panel in the host's main window against a local service and compares what comes
// out at each end: list lines, control states, router records, host messages, log lines,
// statistics and HTTP requests. SetUp points the biz at the service and builds the panel; a test
// then acts through clicks or tasks on queue 1, waits for idle and reads the results. The
// recorders and the service's request list are shared state that reading empties, so a test clears
// them just before the action it measures. The dialog tests derive from this fixture and add
// lookups inside the dialog's own window.
class NimbraPanelTest : public kelhost::HostUiFixture {
 protected:
  // The single range runs from 13800000000 to 13899999999, so numbers such as 13800000001 pass the
  // panel's check and 12345 fails it. The resource text is the one expected when ShowSyncState
  // reports a failure without a message.
  std::string Settings() override {
    return R"({"owner": {"userId": "10001", "mobile": "13800000001"},
               "numberRanges": {"first": {"13800000000": "13899999999"}},
               "resources": {"IDS_ADDRESS_BOOK_POPTIP_DOWNLOADFAIL": "下载失败"}})";
  }

  void SetUp() override {
    kelhost::HostUiFixture::SetUp();
    // A fatal assertion in the base SetUp returns from that function only, so without this check
    // the lines below would run on a host that did not start.
    if (HasFatalFailure())
      return;
    ASSERT_TRUE(server_.IsListening());
    // The address is set before the panel exists, so that whatever the page requests goes to this
    // test's service.
    ASSERT_TRUE(kelhost::SetServerSetting("addressBookServer", server_.BaseUrl()));
    // The biz is a singleton and outlives the test; contacts left by an earlier one would show up
    // in this one's counts and searches.
    Biz()->ClearAccountState();
    // With 0 as the out value of command 238 a synchronisation may go ahead; the dialog test sets
    // 1 to have it refused.
    kelhost::SetRouterOutValue(238, 0);
    // root_ is assigned inside the task and checked right after the call, which relies on
    // RunOnQueue returning only when the task has run. The helpers below that capture a local by
    // reference rely on it too.
    kelhost::RunOnQueue(1, [this] {
      root_ = CNimbracardsUI::Instance()->CreatePanel(kelui::WindowRoot(kelhost::HostMainWindow()));
    });
    ASSERT_NE(root_, nullptr);
    // The page is shown: without a cache file, the download panel.
    kelhost::RunOnQueue(1, [] { Panel()->ShowListOrDownload(); });
    // Work queued by showing the page has to finish before Drain, or its records would turn up
    // among the first ones the test reads.
    kelhost::WaitIdle();
    Drain();
  }

  // The panel goes first, while the host is still running, and the base fixture last. The router
  // value is set back because a dialog case may have left it at 1, and the biz is cleared because
  // it lives on into the next test.
  void TearDown() override {
    kelhost::RunOnQueue(1, [] { CNimbracardsUI::Instance()->DestroyPanel(); });
    kelhost::WaitIdle();
    kelhost::SetRouterOutValue(238, 0);
    Biz()->ClearAccountState();
    kelhost::HostUiFixture::TearDown();
  }

  static CNimbracardsBiz* Biz() { return CNimbracardsBiz::Instance(); }
  static CNimbracardsPanel* Panel() { return CNimbracardsUI::Instance()->Panel(); }

  // Throws away what has been recorded so far, so that the next read shows only what follows. The
  // service's requests and the usage counts are not covered: they need Requests() and
  // TakeUsageCounts().
  static void Drain() {
    kelhost::TakeHostMessages();
    kelhost::TakeLogLines();
    kelhost::TakeMetricboxEvents();
    kelhost::TakeRouterRecords();
  }

  // Searches from root_, so a test that rebuilds the panel must assign root_ again before the next
  // lookup. The object belongs to the panel, and the pointer must not be used after DestroyPanel.
  UI::IObject* Find(const wchar_t* name) {
    UI::IObject* found = nullptr;
    kelhost::RunOnQueue(1, [&] { found = root_->FindDecendantUIObject(name); });
    return found;
  }
  // The result can be null: Type asserts on it, and Enabled takes it as disabled.
  template <class T>
  T* FindAs(const wchar_t* name) {
    T* found = nullptr;
    kelhost::RunOnQueue(
        1, [&] { found = UI::QueryUIInterface<T>(root_->FindDecendantUIObject(name)); });
    return found;
  }
  UI::IRcsAddressBookList* List() { return FindAs<UI::IRcsAddressBookList>(L"RcsAddressBookList"); }

  // The assertion returns from this helper only. The failure is recorded, but the calling test
  // carries on with the field as it was.
  void Type(const wchar_t* field, const wchar_t* text) {
    UI::IEdit* edit = FindAs<UI::IEdit>(field);
    ASSERT_NE(edit, nullptr);
    kelhost::RunOnQueue(1, [&] { edit->SetText(text); });
  }
  // Find is called from within the task, so RunOnQueue(1) is nested here and has to run the inner
  // task in place when it is already on that queue.
  std::wstring TextOf(const wchar_t* name) {
    kelui::ObjectInfo info;
    kelhost::RunOnQueue(1, [&] { kelui::ReadObject(Find(name), &info); });
    return info.text;
  }
  // A control that is not found counts as hidden, so an EXPECT_FALSE on this also passes for a
  // misspelt name. The tests mostly pair it with an EXPECT_TRUE on the same name elsewhere.
  bool Visible(const wchar_t* name) {
    bool visible = false;
    UI::IObject* object = Find(name);
    kelhost::RunOnQueue(1, [&] { visible = object && object->IsVisible(); });
    return visible;
  }
  // As with Visible, a missing button reads as disabled.
  bool Enabled(const wchar_t* name) {
    bool enabled = false;
    UI::IButton* button = FindAs<UI::IButton>(name);
    kelhost::RunOnQueue(1, [&] { enabled = button && button->IsEnable(); });
    return enabled;
  }
  // Waits until the handlers queued by the click have run, so the caller can read their effects at
  // once. Tests that need several clicks before any handler runs call kelui::Click inside one
  // queue task instead.
  void Click(const wchar_t* name) {
    UI::IObject* object = Find(name);
    ASSERT_NE(object, nullptr);
    kelui::Click(object);
    kelhost::WaitIdle();
  }
  // Hands the contacts straight to the panel, without going through the biz. A test in which the
  // biz has to know them too calls UpdateContacts as well.
  void AddToPanel(std::vector<NimbraAddrbookInfo> contacts) {
    kelhost::RunOnQueue(1, [&] { Panel()->AddContacts(contacts, kNimbraEditNone); });
  }

  // The list as "group" or "name/mobile" lines in list order.
  std::vector<std::string> ListLines() {
    std::vector<std::string> lines;
    UI::IRcsAddressBookList* list = List();
    for (UI::IListItemBase* item : kelui::Items(list)) {
      kelui::ItemInfo info;
      kelui::ReadItem(item, &info);
      // Headings are items in the same sequence as the contacts and differ by their flag, so one
      // contact Alice gives two lines, "[A]" and "Alice/13800000001". Comparing the whole vector
      // therefore checks grouping and order together.
      if (info.flag == UI::LISTITEM_FLAG_ADDRBOOK_GROUP)
        lines.push_back("[" + WideToUtf8(info.title.c_str()) + "]");
      else
        lines.push_back(WideToUtf8(info.name.c_str()) + "/" + info.mobile);
    }
    return lines;
  }

  // A mobile number is stored twice, in the mobile field and as the first entry of tels, tagged
  // "mobile". With an empty mobile both are left out, and the contact has only the numbers passed
  // in tels, as with Home and its homeTel.
  static NimbraAddrbookInfo Contact(const std::string& id,
                                    const std::string& name,
                                    const std::string& mobile,
                                    NimbraTagValueList tels = {}) {
    NimbraAddrbookInfo contact;
    contact.contactId = id;
    contact.name = name;
    contact.mobile = mobile;
    if (!mobile.empty())
      contact.tels.emplace_back("mobile", mobile);
    for (auto& tel : tels)
      contact.tels.push_back(tel);
    return contact;
  }

  // Takes every recorded event but returns only the codes of "RecordEvent", in order. A second
  // call returns only what came later; the dialog tests use this to split off the event of the
  // button that opens the dialog.
  static std::vector<int> EventCodes() {
    std::vector<int> codes;
    for (const auto& event : kelhost::TakeMetricboxEvents()) {
      if (event.operation == "RecordEvent")
        codes.push_back(event.code);
    }
    return codes;
  }
  // Records of other types are taken and dropped along the way, so a test cannot look for them
  // after this call.
  static std::vector<kelhost::RouterRecord> Router104() {
    std::vector<kelhost::RouterRecord> records;
    for (const auto& record : kelhost::TakeRouterRecords()) {
      if (record.type == 104)
        records.push_back(record);
    }
    return records;
  }
  // Takes the whole log, including the lines after the one that matched, so a second call sees
  // only newer lines. To look for several texts in one log, take the lines once and search the
  // copy, as the dialog test does.
  static bool Logged(const std::string& text) {
    for (const auto& line : kelhost::TakeLogLines()) {
      if (line.text.find(text) != std::string::npos)
        return true;
    }
    return false;
  }

  // The requests the service got since the last call, as their last path segment.
  std::vector<std::string> Requests() { return server_.TakeRequests(); }

  // The id is the owner's userId from Settings. As a member, the service is built before SetUp
  // asks whether it listens and is destroyed after TearDown, so it outlives the panel.
  NimbraPanelService server_{"10001"};
  UI::IObject* root_ = nullptr;
};

// The contacts go in out of order, so the expected lines show sorting as well as grouping: 张三
// reads zhangsan and lands under Z, and the "#" group comes after the letters.
TEST_F(NimbraPanelTest, ListsContactsUnderTheirInitialsAndReplacesARepeatedId) {
  AddToPanel({
      Contact("3", "张三", "13800000003"),
      Contact("1", "Alice", "13800000001"),
      // Only a home number: listed under it.
      Contact("4", "Home", "", {{"homeTel", "02012345678"}}),
      // No name: listed under its number, in the "#" group.
      Contact("5", "", "13800000005"),
      // No number at all: not listed.
      Contact("6", "Nobody", ""),
      Contact("2", "Bob", "13800000002"),
  });
  EXPECT_EQ(ListLines(),
            (std::vector<std::string>{"[A]", "Alice/13800000001", "[B]", "Bob/13800000002", "[H]",
                                      "Home/02012345678", "[Z]", "张三/13800000003", "[#]",
                                      "13800000005/13800000005"}));
  EXPECT_TRUE(Visible(L"NimbracardsPlugin"));

  // The same id again replaces its item, here under another group.
  AddToPanel({Contact("2", "Zoe", "13800000009")});
  // Id 2 moves from Bob to Zoe, so the heading [B] disappears with its last contact, and within Z
  // the new item sorts before 张三.
  EXPECT_EQ(ListLines(),
            (std::vector<std::string>{"[A]", "Alice/13800000001", "[H]", "Home/02012345678", "[Z]",
                                      "Zoe/13800000009", "张三/13800000003", "[#]",
                                      "13800000005/13800000005"}));

  // Id 404 is not in the list and has to be passed over without disturbing the rest. Id 4 is the
  // only contact under H, so its heading goes too.
  kelhost::RunOnQueue(1, [] { Panel()->RemoveContacts({"4", "404"}); });
  EXPECT_EQ(ListLines(),
            (std::vector<std::string>{"[A]", "Alice/13800000001", "[Z]", "Zoe/13800000009",
                                      "张三/13800000003", "[#]", "13800000005/13800000005"}));
  kelhost::RunOnQueue(1, [] { Panel()->ClearList(); });
  // Empty means that the headings are gone as well, since ListLines reports them as lines of their
  // own.
  EXPECT_TRUE(ListLines().empty());
}

TEST_F(NimbraPanelTest, ShowsTheCachedListOnceOrTheDownloadPanel) {
  // No cache file yet: the download panel.
  kelhost::RunOnQueue(1, [] { Panel()->ShowListOrDownload(); });
  kelhost::WaitIdle();
  EXPECT_TRUE(Visible(L"DownLoadAddrBookPanel"));
  EXPECT_FALSE(Visible(L"NimbracardsPlugin"));

  // With a cache file the list area shows and the biz publishes its map once; a search
  // finds what the list shows.
  KelUpdateAddrbookInfoArgs change;
  // UpdateContacts puts the two contacts into the biz and SaveAddressBookToLocal writes them out.
  // That file is what later makes ShowListOrDownload choose the list area.
  change.kind = kNimbraEditAdd;
  change.contacts = {Contact("7", "张伟", "13800000007"), Contact("8", "李雷", "13800000008")};
  Biz()->UpdateContacts(change);
  Biz()->SaveAddressBookToLocal();
  const CStringW path = Biz()->GetCacheFilePath(false);
  // Without the file the page can only show the download panel, so the rest of the test would have
  // nothing to check.
  if (path.IsEmpty() || GetFileAttributesW(path.GetString()) == INVALID_FILE_ATTRIBUTES)
    GTEST_SKIP() << "the host has no account folder for the cache file: "
                 << WideToUtf8(path.GetString());
  // The panel from SetUp has already shown its download page. A new one gets its contacts from the
  // biz alone, as this test never calls AddToPanel; root_ must follow, because the old object is
  // gone.
  kelhost::RunOnQueue(1, [] { CNimbracardsUI::Instance()->DestroyPanel(); });
  kelhost::RunOnQueue(1, [this] {
    root_ = CNimbracardsUI::Instance()->CreatePanel(kelui::WindowRoot(kelhost::HostMainWindow()));
    Panel()->ShowListOrDownload();
  });
  kelhost::WaitIdle();
  EXPECT_TRUE(Visible(L"NimbracardsPlugin"));
  EXPECT_FALSE(Visible(L"DownLoadAddrBookPanel"));
  EXPECT_EQ(ListLines(),
            (std::vector<std::string>{"[L]", "李雷/13800000008", "[Z]", "张伟/13800000007"}));
  // The list is emptied first so that a second publishing would be noticed: it would bring 李雷 and
  // 张伟 back.
  kelhost::RunOnQueue(1, [] { Panel()->ClearList(); });
  kelhost::RunOnQueue(1, [] { Panel()->ShowListOrDownload(); });
  kelhost::WaitIdle();
  EXPECT_TRUE(ListLines().empty()) << "the list is published once";

  std::vector<NimbraMatchInfo> found;
  // "zw" are the initials of zhang wei, while 李雷 has "ll", so exactly one contact matches. The
  // panel's list is empty by now, which shows that the search works on the biz's contacts and not
  // on the list items.
  EXPECT_TRUE(Biz()->SearchContacts(CStringW(L"zw"), &found));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].info.contactId, "7");
}

// One attempt to save the form. With both flags false it is expected to be sent; no row sets both,
// because the row without a name has a valid number.
struct FormCase {
  const char* label;
  const wchar_t* name;
  const wchar_t* phone;  // null: leave what OpenForm put there
  bool asksForName;
  bool marksPhone;
};

TEST_F(NimbraPanelTest, SaveChecksNameAndNumberRangeBeforeSending) {
  // Two spaces count as no name, and the single space OpenForm leaves in Phone_Edit counts as no
  // number. The last row has spaces around both values and still passes, so the range check has to
  // see 13800000001 without them.
  const FormCase cases[] = {
      {"empty name", L"  ", L"13800000001", true, false},
      {"blank from the new form", L"李四", nullptr, false, true},
      {"outside the ranges", L"李四", L"12345", false, true},
      {"inside the ranges", L" 李四 ", L" 13800000001 ", false, false},
  };
  for (const FormCase& c : cases) {
    SCOPED_TRACE(c.label);
    Click(L"btn_AddAddressBook");
    EXPECT_TRUE(Visible(L"AddOrUpdatePanel"));
    // Opening the form puts the space back each time, so the number typed in the row before does
    // not carry over. The second row, which types no number, depends on this.
    EXPECT_EQ(TextOf(L"Phone_Edit"), L" ");
    Type(L"Name_Edit", c.name);
    if (c.phone)
      Type(L"Phone_Edit", c.phone);
    // Cleared after the typing and right before Save, so that what is read below comes from the
    // click on Save alone.
    Drain();
    Requests();
    Click(L"Save_Button");
    const std::vector<kelhost::RouterRecord> router = Router104();
    if (c.asksForName) {
      // The missing name is reported through the router as command 239, whose fourth argument
      // repeats the 104 that Router104 filters by. A bad number sends nothing there and is marked
      // in the form instead.
      ASSERT_EQ(router.size(), 1u);
      EXPECT_EQ(router[0].command, 239);
      EXPECT_EQ(router[0].args[3], 104);
    } else {
      EXPECT_TRUE(router.empty());
    }
    EXPECT_EQ(Visible(L"ErrorImageCtrl"), c.marksPhone);
    kelui::ObjectInfo rootInfo;
    kelhost::RunOnQueue(1, [&] { kelui::ReadObject(root_, &rootInfo); });
    // Either failed check stops the saving, so a request is expected only when neither applies.
    const bool sent = !c.asksForName && !c.marksPhone;
    EXPECT_EQ(Requests(), sent ? std::vector<std::string>{"/add"} : std::vector<std::string>{});
    // A refused form stays open; a sent one closes by itself.
    EXPECT_EQ(Visible(L"AddOrUpdatePanel"), !sent);
    if (sent) {
      EXPECT_EQ(TextOf(L"Name_Edit"), L"") << "the form is reset after sending";
    }
    // Also clicked when sending has already closed the form, so every round ends in the same state
    // and the next one can open it afresh.
    Click(L"Btn_CloseAddOrUpdata");
    EXPECT_FALSE(Visible(L"AddOrUpdatePanel"));
  }
}

TEST_F(NimbraPanelTest, PhoneErrorTakesTheFocusAndEditKeepsTheStoredFields) {
  // Only the name is typed. The phone field keeps its single space, so the name check passes and
  // the number check is the one that stops Save.
  Click(L"btn_AddAddressBook");
  Type(L"Name_Edit", L"王五");
  Click(L"Save_Button");
  EXPECT_TRUE(Visible(L"ErrorImageCtrl"));
  kelui::ObjectInfo rootInfo;
  // The focus is read from the root of the main window, not from the panel's root_.
  UI::IObject* window = kelui::WindowRoot(kelhost::HostMainWindow());
  kelhost::RunOnQueue(1, [&] { kelui::ReadObject(window, &rootInfo); });
  EXPECT_EQ(rootInfo.focusObject, Find(L"Phone_Edit"));
  Click(L"Btn_CloseAddOrUpdata");

  // Edit: the only number is a home number; it shows in the first phone field.
  NimbraAddrbookInfo stored = Contact("42", "Home", "", {{"homeTel", "13800000042"}});
  // The company has a field in the form and the email has none, so the update sent later shows
  // whether both kinds of value survive an edit.
  stored.emails.emplace_back("email", "home@example.org");
  stored.companys.emplace_back("company", "Acme");
  KelUpdateAddrbookInfoArgs change;
  change.kind = kNimbraEditAdd;
  change.contacts = {stored};
  // Registered with the biz and shown in the panel, because the edit below starts from a selected
  // list item.
  Biz()->UpdateContacts(change);
  AddToPanel({stored});
  UI::IRcsAddressBookList* list = List();
  // The list looks items up by number: the contact id "42" is found as 42.
  kelhost::RunOnQueue(1, [&] { list->SelectItem(list->FindAddressListItem(42), false, false); });
  kelhost::RunOnQueue(1, [] { CNimbracardsUI::Instance()->EditSelectedContact(); });
  kelhost::WaitIdle();
  EXPECT_TRUE(Visible(L"AddOrUpdatePanel"));
  EXPECT_EQ(TextOf(L"Phone_Edit"), L"13800000042");
  EXPECT_EQ(TextOf(L"OrgInfo_Edit"), L"Acme");
  // Starts as true, the wrong answer, so the check below can pass only if the panel really reports
  // edit mode.
  bool addMode = true;
  kelhost::RunOnQueue(1, [&] { addMode = Panel()->IsAddMode(); });
  EXPECT_FALSE(addMode);

  // Saving sends an update that keeps what the form does not show.
  Requests();
  Type(L"Name_Edit", L"Home Two");
  Click(L"Save_Button");
  EXPECT_EQ(Requests(), std::vector<std::string>{"/update"});
  EXPECT_NE(server_.LastBody().find("Home Two"), std::string::npos);
  EXPECT_NE(server_.LastBody().find("home@example.org"), std::string::npos);
  // The number was typed into no field here: it came from homeTel into Phone_Edit and has to go
  // back under that tag. The whole tels element is compared, so an extra mobile entry beside it
  // would fail as well.
  EXPECT_NE(server_.LastBody().find("<tels><homeTel>13800000042</homeTel></tels>"),
            std::string::npos)
      << "the number keeps its tag";

  // Deleting the selection hands its id to the biz.
  kelhost::RunOnQueue(1, [&] { list->SelectItem(list->FindAddressListItem(42), false, false); });
  kelhost::RunOnQueue(1, [] { CNimbracardsUI::Instance()->DeleteSelectedContacts(); });
  kelhost::WaitIdle();
  EXPECT_EQ(Requests(), std::vector<std::string>{"/delete"});
}

// The whole round trip: the form sends a request, the service answers, and only then do the biz,
// the list and the host's notices change. The steps share one panel and one service, so they must
// run in the order given.
TEST_F(NimbraPanelTest, ContactsAddedEditedOrDeletedInThePageShowInItsListAtOnce) {
  ASSERT_TRUE(
      server_.PutContact("nb7", "<name>Alice</name><tels><mobile>13800000007</mobile></tels>"));
  // The request runs on queue 2 while the list belongs to queue 1, so the wait has to come before
  // the list is read.
  kelhost::RunOnQueue(2, [] { Biz()->RequestGetCloudAddrbookList(); });
  kelhost::WaitIdle();
  ASSERT_EQ(ListLines(), (std::vector<std::string>{"[A]", "Alice/13800000007"}));
  // The download's own requests and notices are dropped here, so the first step starts from
  // nothing.
  Requests();
  Drain();
  UI::IRcsAddressBookList* list = List();
  // The host's change notices (106, 402): kind and mobile of each.
  auto changeNotices = [] {
    std::vector<std::string> notices;
    for (const auto& message : kelhost::TakeHostMessages()) {
      if (message.targetModule != 106 || message.messageId != 402)
        continue;
      NimbraChangeNotice notice;
      // The payload is copied byte for byte into the struct, so its size must match exactly first.
      // A mismatch returns a single "bad payload", which equals none of the expected notices and
      // so fails the step visibly.
      if (message.payload.size() != sizeof(notice))
        return std::vector<std::string>{"bad payload"};
      std::memcpy(&notice, message.payload.data(), sizeof(notice));
      notices.push_back(std::to_string(notice.kind) + ":" + notice.mobile);
    }
    return notices;
  };
  // Looks the item up again on each call, since an edit or a delete may have changed the items
  // since the last one. The contact stored as "nb7" is picked with 7, the number in its id.
  auto select = [&](int64_t id) {
    kelhost::RunOnQueue(1, [&] { list->SelectItem(list->FindAddressListItem(id), false, false); });
  };

  // One action and what it must leave behind. The three vectors are compared whole, so an extra
  // request, line or notice fails just as a missing one does.
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> requests;
    std::vector<std::string> lines;
    std::vector<std::string> notices;
  };
  // Each step builds on the one before: Bob is added and gets id 1001, 1001 becomes Carol with a
  // new number, and 1001 is deleted last. The notices carry kind 2 for the add, 3 for the edit and
  // 4 for the delete; the last one has 13800000009, the number after the edit.
  const Step steps[] = {
      {"added in the form",
       [&] {
         Click(L"btn_AddAddressBook");
         Type(L"Name_Edit", L"Bob");
         Type(L"Phone_Edit", L"13800000008");
         Click(L"Save_Button");
       },
       {"/add"},
       {"[A]", "Alice/13800000007", "[B]", "Bob/13800000008"},
       {"2:13800000008"}},
      {"edited: new name and number",
       [&] {
         select(1001);  // the id the service gave
         kelhost::RunOnQueue(1, [] { CNimbracardsUI::Instance()->EditSelectedContact(); });
         kelhost::WaitIdle();
         Type(L"Name_Edit", L"Carol");
         Type(L"Phone_Edit", L"13800000009");
         Click(L"Save_Button");
       },
       {"/update"},
       {"[A]", "Alice/13800000007", "[C]", "Carol/13800000009"},
       {"3:13800000009"}},
      {"an edit the service refuses",
       [&] {
         // The status is used up by this step's update: the delete in the next step goes through.
         // Alice must keep her name and no notice may go out, so the list follows the service's
         // answer and not what was typed.
         server_.InjectStatus(500);
         select(7);
         kelhost::RunOnQueue(1, [] { CNimbracardsUI::Instance()->EditSelectedContact(); });
         kelhost::WaitIdle();
         Type(L"Name_Edit", L"Zed");
         Click(L"Save_Button");
       },
       {"/update"},
       {"[A]", "Alice/13800000007", "[C]", "Carol/13800000009"},
       {}},
      {"deleted",
       [&] {
         select(1001);
         kelhost::RunOnQueue(1, [] { CNimbracardsUI::Instance()->DeleteSelectedContacts(); });
         kelhost::WaitIdle();
       },
       {"/delete"},
       {"[A]", "Alice/13800000007"},
       {"4:13800000009"}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    // The answer arrives after the form has closed, so the list and the notices are read only once
    // everything queued has run.
    kelhost::WaitIdle();
    EXPECT_EQ(Requests(), step.requests);
    EXPECT_EQ(ListLines(), step.lines);
    EXPECT_EQ(changeNotices(), step.notices);
    EXPECT_TRUE(Visible(L"NimbracardsPlugin"));
    // This holds for the refused edit too: the form closes on sending, whatever the service
    // answers.
    EXPECT_FALSE(Visible(L"AddOrUpdatePanel"));
  }
  EXPECT_EQ(server_.ContactIds(), std::vector<std::string>{"nb7"});
  EXPECT_EQ(Biz()->ContactCount(), 1u);
  // No step reads the log, so the line written for the refused edit is still there after the loop.
  // The 500 in it is the injected status.
  EXPECT_TRUE(Logged("OnUpdateAddrbookResponse Fail: 返回码=500"));

  // An update answered after its contact was removed brings nothing back.
  NimbraAddrbookInfo gone = Contact("1001", "Carol", "13800000009");
  Biz()->ApplyUpdatedContacts({gone});
  kelhost::WaitIdle();
  EXPECT_EQ(ListLines(), (std::vector<std::string>{"[A]", "Alice/13800000007"}));
  EXPECT_FALSE(Biz()->FindContactById("1001", nullptr));
  EXPECT_TRUE(changeNotices().empty());
}

// Two kinds of request from the list: a context request always leads to a router record, while an
// open request sends a host message only if the number passes the range check.
TEST_F(NimbraPanelTest, ListRequestsGoToTheRouterOrOpenAChatInRange) {
  AddToPanel(
      {Contact("1", "Alice", "13800000001"), Contact("2", "Far", "", {{"mobile", "12345"}})});
  UI::IRcsAddressBookList* list = List();
  UI::IListItemBase* alice = nullptr;
  UI::IListItemBase* far = nullptr;
  UI::IListItemBase* group = nullptr;
  kelhost::RunOnQueue(1, [&] {
    alice = list->FindAddressListItem(1);
    far = list->FindAddressListItem(2);
    group = list->FindAddressGroupItem(L'A');
  });
  Drain();
  // Context requests: command 237 with 1 for a contact, 0 for a group.
  kelui::HoverItem(list, alice);
  kelui::HoverItem(list, group);
  const std::vector<kelhost::RouterRecord> router = Router104();
  ASSERT_EQ(router.size(), 2u);
  EXPECT_EQ(router[0].command, 237);
  EXPECT_EQ(router[0].args[0], 1);
  EXPECT_EQ(router[0].args[3], 104);
  EXPECT_EQ(router[1].args[0], 0);

  // Open requests: a chat only for a number in the ranges.
  kelhost::RunOnQueue(1, [&] {
    // The message is built by hand and carries the item as a pointer in wParam, so both items must
    // stay in the list until it is handled. The contact out of range goes first, so the one chat
    // that follows cannot simply be the first request.
    UI::UIMSG msg;
    msg.code = kNimbraListOpenRequest;
    msg.wParam = reinterpret_cast<WPARAM>(far);
    list->DoNotify(&msg);
    msg.wParam = reinterpret_cast<WPARAM>(alice);
    list->DoNotify(&msg);
  });
  kelhost::WaitIdle();
  std::vector<kelhost::RecordedMessage> chats;
  for (const auto& m : kelhost::TakeHostMessages()) {
    if (m.targetModule == 106 && m.messageId == 101)
      chats.push_back(m);
  }
  ASSERT_EQ(chats.size(), 1u);
  // The size is asserted before the offsets are used: both 65 and 259 lie within 260 bytes. The
  // text at 65 is compared up to its terminating zero, and the contact's 13800000001 has to appear
  // there with "tel:+86" in front.
  ASSERT_EQ(chats[0].payload.size(), 260u);
  EXPECT_STREQ(chats[0].payload.data() + 65, "tel:+8613800000001");
  EXPECT_EQ(chats[0].payload[259], 1);
}

TEST_F(NimbraPanelTest, DownloadButtonDisablesBothButtonsUntilTheBizAnswers) {
  // Without a message the label falls back to the text of IDS_ADDRESS_BOOK_POPTIP_DOWNLOADFAIL
  // from Settings; the second call shows that a given message takes its place.
  kelhost::RunOnQueue(1, [] { Panel()->ShowSyncState(true, kel::KelString()); });
  // The label has to be visible only if the download panel is; with the panel hidden this line
  // checks nothing, and the text comparison below still applies.
  EXPECT_TRUE(Visible(L"Label_PhoneDisagreeSync") || !Visible(L"DownLoadAddrBookPanel"));
  EXPECT_EQ(TextOf(L"Label_PhoneDisagreeSync"), L"下载失败");
  kelhost::RunOnQueue(1, [] { Panel()->ShowSyncState(true, kel::KelString(L"没有数据")); });
  EXPECT_EQ(TextOf(L"Label_PhoneDisagreeSync"), L"没有数据");

  Click(L"Button_ApplySync");
  // The other button is disabled along with the one clicked, so a second synchronisation cannot be
  // started from the list area meanwhile.
  EXPECT_FALSE(Enabled(L"Button_ApplySync"));
  EXPECT_FALSE(Enabled(L"btn_SyncAddressBook"));
  UI::ILabel* label = FindAs<UI::ILabel>(L"Label_PhoneDisagreeSync");
  bool labelShown = true;
  // Asks for the label's own state, so a hidden parent cannot make the check pass. The variable
  // starts as true for the same reason: only an answer from the label can turn it.
  kelhost::RunOnQueue(1, [&] { labelShown = label->IsSelfVisible(); });
  EXPECT_FALSE(labelShown);
  EXPECT_EQ(TextOf(L"btn_SyncAddressBook"), L"同步通讯录");
  // Stands for the biz's answer, which enables the buttons again.
  kelhost::RunOnQueue(1, [] { Panel()->EnableSync(true); });
  EXPECT_TRUE(Enabled(L"btn_SyncAddressBook"));
}

// ---- The synchronisation dialog

struct DialogStep {
  const wchar_t* page;  // "Panel_Main", "Panel_Helper", "Panel_1" ...
  // Unique only within its page: btn_close is both on Panel_Main and on Panel_Helper, and
  // Button_Cancle is on the main page and on each help page. That is why a step names the page
  // too.
  const wchar_t* control;
};

// One run of the dialog from opening to its end; the last step of every row is the click that
// closes it. The choice is 0 for none, 1 for import, 2 for download and 3 for upload, and also
// serves as the index into the expected request paths.
struct DialogCase {
  const char* label;
  std::vector<DialogStep> steps;
  bool gateRefuses;
  int choice;               // what the log shows
  std::vector<int> events;  // statistics after the sync button's
  std::vector<std::string> usage;
  // When true, a request must go out and the sync button must stay disabled; when false, neither.
  bool syncStarted;
};

// Adds access to the dialog, which is a window of its own: its controls are not under root_, so
// Find and Visible do not reach them.
class NimbraDialogTest : public NimbraPanelTest {
 protected:
  // Click waits for idle, so the dialog exists by the time the panel is asked for it. The result
  // is null if none was opened; the panel destroys the dialog, so the pointer ends with the user's
  // choice.
  CSynNbAddrbookDlg* OpenDialog() {
    Click(L"btn_SyncAddressBook");
    CSynNbAddrbookDlg* dialog = nullptr;
    kelhost::RunOnQueue(1, [&] { dialog = Panel()->SyncDialog(); });
    return dialog;
  }
  UI::IObject* DialogControl(CSynNbAddrbookDlg* dialog, const wchar_t* page, const wchar_t* name) {
    UI::IObject* found = nullptr;
    kelhost::RunOnQueue(1, [&] {
      // A null parent searches the dialog from its top. A page that is not found must therefore
      // not be passed on as the parent, or a control of the same name on another page could be
      // returned.
      UI::IObject* under = dialog->GetUICtrl(nullptr, page);
      found = under ? dialog->GetUICtrl(under, name) : nullptr;
    });
    return found;
  }
  std::wstring Title(CSynNbAddrbookDlg* dialog) {
    wchar_t text[128] = {};
    kelhost::RunOnQueue(1, [&] { GetWindowTextW(dialog->GetHWND(), text, 128); });
    return text;
  }
};

TEST_F(NimbraDialogTest, ChoicesStartTheirSynchronisationWithTheirStatistics) {
  // The close button goes ahead with a radio already chosen, while Cancel drops it: Radio_Download
  // and btn_close log choice 2 and start, Radio_Upload and Button_Cancle log 0 and start nothing.
  // Only Begin adds a second usage entry. In the refused row the choice is still logged as 1,
  // because the router is asked after it is made.
  const DialogCase cases[] = {
      {"import",
       {{L"Panel_Main", L"Radio_Import"}, {L"Panel_Main", L"Button_Begin"}},
       false,
       1,
       {kNimbraStatImportBegin, kNimbraStatSyncStarted},
       {"contacts_tab_page_sync_address_book", "import_contacts_start_syncing"},
       true},
      {"download",
       {{L"Panel_Main", L"Radio_Download"}, {L"Panel_Main", L"Button_Begin"}},
       false,
       2,
       {kNimbraStatDownloadBegin, kNimbraStatSyncStarted},
       {"contacts_tab_page_sync_address_book", "download_address_book_start_syncing"},
       true},
      {"upload",
       {{L"Panel_Main", L"Radio_Upload"}, {L"Panel_Main", L"Button_Begin"}},
       false,
       3,
       {kNimbraStatUploadBegin, kNimbraStatSyncStarted},
       {"contacts_tab_page_sync_address_book", "upload_contacts_sync"},
       true},
      {"closed after choosing download",
       {{L"Panel_Main", L"Radio_Download"}, {L"Panel_Main", L"btn_close"}},
       false,
       2,
       {kNimbraStatDialogClose, kNimbraStatSyncStarted},
       {"contacts_tab_page_sync_address_book"},
       true},
      {"cancel after a choice",
       {{L"Panel_Main", L"Radio_Upload"}, {L"Panel_Main", L"Button_Cancle"}},
       false,
       0,
       {kNimbraStatDialogCancel},
       {"contacts_tab_page_sync_address_book"},
       false},
      {"begin before a choice is refused, then close",
       {{L"Panel_Main", L"Button_Begin"}, {L"Panel_Main", L"btn_close"}},
       false,
       0,
       {kNimbraStatDialogClose},
       {"contacts_tab_page_sync_address_book"},
       false},
      {"the router refuses",
       {{L"Panel_Main", L"Radio_Import"}, {L"Panel_Main", L"Button_Begin"}},
       true,
       1,
       {kNimbraStatImportBegin, kNimbraStatSyncRefused},
       {"contacts_tab_page_sync_address_book", "import_contacts_start_syncing"},
       false},
      {"help closed after a choice",
       {{L"Panel_Main", L"Radio_Import"},
        {L"Panel_Main", L"Button_Helper"},
        {L"Panel_Helper", L"btn_close"}},
       false,
       1,
       {kNimbraStatSyncStarted},
       {"contacts_tab_page_sync_address_book"},
       true},
  };
  for (const DialogCase& c : cases) {
    SCOPED_TRACE(c.label);
    // Upload sends the PC's cached book (a download before replaced it): one contact.
    KelUpdateAddrbookInfoArgs change;
    change.kind = kNimbraEditAdd;
    change.contacts = {Contact("9", "Nine", "13800000009")};
    Biz()->UpdateContacts(change);
    Biz()->SaveAddressBookToLocal();
    // A started synchronisation leaves the button disabled, and the next row could not open its
    // dialog with it.
    kelhost::RunOnQueue(1, [] { Panel()->EnableSync(true); });
    kelhost::SetRouterOutValue(238, c.gateRefuses ? 1 : 0);
    Drain();
    // Drain covers neither the requests nor the usage counts, so both are emptied separately here.
    Requests();
    kelhost::TakeUsageCounts();
    HWND mainWindow = kelhost::HostMainWindow();
    CSynNbAddrbookDlg* dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    // The main window is blocked while the dialog is open; each way out of the dialog has to
    // release it again, which is checked below.
    EXPECT_FALSE(IsWindowEnabled(mainWindow));
    EXPECT_EQ(Title(dialog), L"同步云端通讯录");
    // Reading the button's event here also removes it, so the later comparison holds only what the
    // dialog and its handler record.
    ASSERT_EQ(EventCodes(), std::vector<int>{kNimbraStatSyncButton});
    for (const DialogStep& step : c.steps) {
      // Looked up right before its click, while the dialog still exists. Pointers kept from the
      // start would be no use after the last click, which leads to the dialog's destruction.
      UI::IObject* control = DialogControl(dialog, step.page, step.control);
      ASSERT_NE(control, nullptr);
      kelui::Click(control);
    }
    // The panel's handler is queued by the last click. It has to run before the dialog pointer,
    // the statistics and the requests are read.
    kelhost::WaitIdle();
    CSynNbAddrbookDlg* still = nullptr;
    kelhost::RunOnQueue(1, [&] { still = Panel()->SyncDialog(); });
    EXPECT_EQ(still, nullptr) << "the handler destroyed the dialog";
    EXPECT_TRUE(IsWindowEnabled(mainWindow));
    EXPECT_EQ(EventCodes(), c.events);
    EXPECT_EQ(kelhost::TakeUsageCounts(), c.usage);
    const std::vector<kelhost::RouterRecord> router = Router104();
    // Without a choice the router is not even asked. With one it is asked exactly once, also in
    // the row where it refuses.
    if (c.choice == 0) {
      EXPECT_TRUE(router.empty());
    } else {
      ASSERT_EQ(router.size(), 1u);
      EXPECT_EQ(router[0].command, 238);
      EXPECT_EQ(router[0].args[3], 104);
    }
    // Taken once and kept, because reading empties the log; the small search below works on this
    // copy.
    const std::vector<kelhost::LogLine> lines = kelhost::TakeLogLines();
    auto logged = [&lines](const std::string& text) {
      for (const auto& line : lines) {
        if (line.text.find(text) != std::string::npos)
          return true;
      }
      return false;
    };
    EXPECT_TRUE(logged("[Nimbra通讯录]--[同步]用户选择了 = " + std::to_string(c.choice)));
    // Stays disabled after a start, since the biz's answer is what enables it. A refusal or a
    // missing choice must leave it usable.
    EXPECT_EQ(Enabled(L"btn_SyncAddressBook"), !c.syncStarted);
    // Indexed by the choice: 1 gives "/merge", 2 "/DownloadFromCloud" and 3 "/override". Slot 0
    // only fills the gap, as no row without a choice starts a synchronisation.
    const char* paths[] = {"", "/merge", "/DownloadFromCloud", "/override"};
    const std::vector<std::string> requests = Requests();
    if (c.syncStarted) {
      ASSERT_FALSE(requests.empty());
      // Only the first request is compared, so further ones sent by the same synchronisation do
      // not matter here.
      EXPECT_EQ(requests.front(), paths[c.choice]);
    } else {
      EXPECT_TRUE(requests.empty());
    }
  }
}

TEST_F(NimbraDialogTest, HelpPagesStepThroughAndASystemCloseReportsNoChoice) {
  CSynNbAddrbookDlg* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  // Like Visible, but looks in the dialog; a page that is not found counts as hidden.
  auto shown = [&](const wchar_t* page) {
    bool visible = false;
    kelhost::RunOnQueue(1, [&] {
      UI::IObject* object = dialog->GetUICtrl(nullptr, page);
      visible = object && object->IsVisible();
    });
    return visible;
  };
  EXPECT_TRUE(shown(L"Panel_Main"));
  kelui::Click(DialogControl(dialog, L"Panel_Main", L"Button_Helper"));
  EXPECT_TRUE(shown(L"Panel_1"));
  EXPECT_FALSE(shown(L"Panel_Main"));
  EXPECT_EQ(Title(dialog), L"如何在 PC 端导入手机通讯录");
  // The button of the same name moves on a page at a time, from 1 to 2 to 3, and on the last page
  // back to the main one. Each lookup names the page now shown, so the right button is clicked.
  kelui::Click(DialogControl(dialog, L"Panel_1", L"Button_Cancle"));
  EXPECT_TRUE(shown(L"Panel_2"));
  EXPECT_FALSE(shown(L"Panel_1"));
  kelui::Click(DialogControl(dialog, L"Panel_2", L"Button_Cancle"));
  EXPECT_TRUE(shown(L"Panel_3"));
  kelui::Click(DialogControl(dialog, L"Panel_3", L"Button_Cancle"));
  EXPECT_TRUE(shown(L"Panel_Main"));
  EXPECT_FALSE(shown(L"Panel_Helper"));
  EXPECT_EQ(Title(dialog), L"同步云端通讯录");
  // Still no choice: Begin stays disabled.
  EXPECT_EQ(kelui::Click(DialogControl(dialog, L"Panel_Main", L"Button_Begin")), 0);
  Drain();

  // The window closed from the system, without a choice: nothing starts, and the main
  // window is usable again.
  HWND window = dialog->GetHWND();
  // SendMessageW returns after the window has dealt with the close, but the panel's handler may
  // still be queued, hence the wait that follows.
  kelhost::RunOnQueue(1, [&] { SendMessageW(window, WM_CLOSE, 0, 0); });
  kelhost::WaitIdle();
  CSynNbAddrbookDlg* still = nullptr;
  kelhost::RunOnQueue(1, [&] { still = Panel()->SyncDialog(); });
  EXPECT_EQ(still, nullptr);
  EXPECT_TRUE(IsWindowEnabled(kelhost::HostMainWindow()));
  EXPECT_TRUE(Router104().empty());
  // The dialog still reports its end, with 0 as the choice. The panel needs that report to destroy
  // it and release the main window.
  EXPECT_TRUE(Logged("用户选择了 = 0"));
  EXPECT_TRUE(Enabled(L"btn_SyncAddressBook"));
}

TEST_F(NimbraDialogTest, ClicksAfterTheChoiceReportNothingMore) {
  CSynNbAddrbookDlg* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  // All three are found beforehand, so the task below holds nothing but the clicks.
  UI::IObject* radio = DialogControl(dialog, L"Panel_Main", L"Radio_Import");
  UI::IObject* begin = DialogControl(dialog, L"Panel_Main", L"Button_Begin");
  UI::IObject* close = DialogControl(dialog, L"Panel_Main", L"btn_close");
  // Drops the event of the button that opened the dialog, so the expected codes start with the
  // choice.
  Drain();
  Requests();
  // Every click lands before the panel's handler runs: the dialog reports once and is
  // destroyed once.
  kelhost::RunOnQueue(1, [&] {
    kelui::Click(radio);
    kelui::Click(begin);
    kelui::Click(begin);
    kelui::Click(close);
  });
  kelhost::WaitIdle();
  int reports = 0;
  for (const auto& line : kelhost::TakeLogLines())
    reports += line.text.find("用户选择了") != std::string::npos ? 1 : 0;
  EXPECT_EQ(reports, 1);
  // The close button was clicked last, yet its own event is absent: after the first Begin the
  // dialog records nothing more.
  EXPECT_EQ(EventCodes(), (std::vector<int>{kNimbraStatImportBegin, kNimbraStatSyncStarted}));
  EXPECT_EQ(Requests(), std::vector<std::string>{"/merge"});
  EXPECT_TRUE(IsWindowEnabled(kelhost::HostMainWindow()));
}

TEST_F(NimbraDialogTest, APanelGoneBeforeTheChoiceStillDestroysTheDialog) {
  CSynNbAddrbookDlg* dialog = OpenDialog();
  ASSERT_NE(dialog, nullptr);
  UI::IObject* cancel = DialogControl(dialog, L"Panel_Main", L"Button_Cancle");
  // The click's handler is queued; the page goes away before it runs.
  kelhost::RunOnQueue(1, [&] {
    kelui::Click(cancel);
    // The handler runs when no panel is left to ask for the dialog, so it has to destroy the
    // dialog without the panel's help.
    CNimbracardsUI::Instance()->DestroyPanel();
  });
  kelhost::WaitIdle();
  // With the panel gone, SyncDialog() cannot be asked; the main window being usable again is the
  // sign that the dialog was taken down.
  EXPECT_TRUE(IsWindowEnabled(kelhost::HostMainWindow()));
  // Built again so that TearDown finds a panel to destroy and root_ no longer points at the one
  // that is gone.
  kelhost::RunOnQueue(1, [this] {
    root_ = CNimbracardsUI::Instance()->CreatePanel(kelui::WindowRoot(kelhost::HostMainWindow()));
  });
}

}  // namespace
