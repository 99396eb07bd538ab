// The public accounts' page of the contacts tab: the list and its title, removal, the
// search page, the message box, the page's buttons and what they post to the platform.
#include <memory>
#include <string>
#include <vector>

#include "PanelsFixture.h"
#include "pubaccount/ui/CAgorixListPanel.h"
#include "pubaccount/ui/CAgorixReportDlg.h"
#include "widgetry/RcsAgorixList.h"

namespace agorixpaneltest {
namespace {

// The panel is created without a window; each test decides when to call Load, because entries may
// arrive before or after it. The helpers wrap the panel's calls in OnUi and hand back results
// through captured references.
class ListPanelTest : public PanelsFixture {
 protected:
  void SetUp() override {
    PanelsFixture::SetUp();
    if (HasFatalFailure())
      return;
    OnUi([this] { panel_ = std::make_unique<CAgorixListPanel>(); });
  }
  void TearDown() override {
    // The window is unloaded before the panel object is destroyed. The pointer may be null here
    // when SetUp stopped early.
    OnUi([this] {
      if (panel_)
        panel_->UnloadWindow();
      panel_.reset();
    });
    PanelsFixture::TearDown();
  }

  UI::IObject* Load() {
    UI::IObject* root = nullptr;
    OnUi([&] { root = panel_->Load(container_); });
    return root;
  }
  void Save(const std::vector<IKelFriendInfo*>& entries) {
    OnUi([&] { panel_->OnSavePubListsByVector(entries); });
  }
  // Gives null while no layout is loaded, so callers that go on to read the items must have called
  // Load.
  UI::IListCtrlBase* List() {
    return panel_->Root() ? UI::QueryUIInterface<UI::IListCtrlBase>(
                                kelui::FindObject(panel_->Root(), L"RcsAgorixList"))
                          : nullptr;
  }
  // The listed items as "bizId name intro", in list order.
  std::vector<std::string> Listed() {
    // The three parts are always joined with spaces, so an entry without an introduction ends in
    // one: "tax" and "税务" become "tax 税务 ".
    std::vector<std::string> out;
    for (UI::IListItemBase* item : kelui::Items(List())) {
      kelui::ItemInfo info;
      kelui::ReadItem(item, &info);
      out.push_back(info.bizId + " " + WideToUtf8(info.name.c_str()) + " " +
                    WideToUtf8(info.intro.c_str()));
    }
    return out;
  }
  std::string Title() { return TextOf(panel_->Root(), L"btn_title"); }
  void SetCurrentAccount(const std::string& id) {
    OnUi([&] { AgorixUI::Instance().SetCurrentAccount(id); });
  }

  std::unique_ptr<CAgorixListPanel> panel_;
};

TEST_F(ListPanelTest, ListsNewAccountsOnceAndCountsThemInTheTitle) {
  ASSERT_NE(Load(), nullptr);
  const std::string before = Title();
  Save({});
  EXPECT_EQ(Title(), before) << "an empty list leaves the title";

  IKelFriendInfo* bank = Entry("bank", "银行", "存取款");
  IKelFriendInfo* post = Entry("post", "<b>邮局</b> & \"快递\"", "寄<信>");
  Save({bank, post});
  EXPECT_EQ(Title(), "已关注的公众号(2)");
  EXPECT_EQ(Listed(),
            (std::vector<std::string>{"bank 银行 存取款", "post <b>邮局</b> & \"快递\" 寄<信>"}))
      << "names and introductions are shown as they are, markup characters included";
  // One portrait lookup is made for each item added, in list order. The later steps use this
  // record to tell whether items were created again.
  EXPECT_EQ(components_.portraits.lookups,
            (std::vector<std::string>{"bank|(null)|2", "post|(null)|2"}));
  kelui::ItemInfo first;
  ASSERT_TRUE(kelui::ReadItem(kelui::Items(List())[0], &first));
  EXPECT_EQ(first.portrait, &components_.portraits.bitmap);
  EXPECT_EQ(first.sortValue, 0x7FFFFFFF);

  // The same list again adds nothing; a longer one adds only the new account, and an
  // entry already listed keeps its item even when its name changed.
  components_.portraits.lookups.clear();
  // The lookups were cleared just before, so an empty record shows that known accounts are skipped
  // before any portrait is fetched.
  Save({bank, post});
  EXPECT_EQ(Listed().size(), 2u);
  EXPECT_TRUE(components_.portraits.lookups.empty());
  // Accounts are matched by id: "bank" arrives with a new name but keeps its old text, "post" is
  // known, and only "tax" is added. The title counts the listed accounts, so it goes from 2 to 3
  // and not to 5.
  Save({Entry("bank", "新名字"), post, Entry("tax", "税务")});
  EXPECT_EQ(Listed(), (std::vector<std::string>{
                          "bank 银行 存取款", "post <b>邮局</b> & \"快递\" 寄<信>", "tax 税务 "}));
  EXPECT_EQ(Title(), "已关注的公众号(3)");
}

TEST_F(ListPanelTest, AListGivenBeforeTheWindowIsShownAtTheNextLoad) {
  // Without a window the entries are only kept in the panel; Load then fills the list and sets the
  // title from them.
  Save({Entry("bank", "银行")});
  ASSERT_NE(Load(), nullptr);
  EXPECT_EQ(Listed(), std::vector<std::string>{"bank 银行 "});
  EXPECT_EQ(Title(), "已关注的公众号(1)");

  // After the window went, a new load lists the kept entries again.
  OnUi([this] { panel_->UnloadWindow(); });
  // Unloading takes the layout out of the container but leaves the panel's entries, which is why
  // the next Load can list them without another Save.
  EXPECT_EQ(kelui::FindObject(container_, L"AgorixDlg"), nullptr);
  ASSERT_NE(Load(), nullptr);
  EXPECT_EQ(Listed(), std::vector<std::string>{"bank 银行 "});
}

TEST_F(ListPanelTest, ANullEntryEndsTheLoadWithoutTheTitle) {
  ASSERT_NE(Load(), nullptr);
  const std::string before = Title();
  // Entries are handled in order, and a null stops the work at once: "bank" before it is listed,
  // "post" after it is not, and the title, set only after a complete pass, keeps its old text.
  Save({Entry("bank", "银行"), nullptr, Entry("post", "邮局")});
  EXPECT_EQ(Listed(), std::vector<std::string>{"bank 银行 "});
  EXPECT_EQ(Title(), before);
}

TEST_F(ListPanelTest, ANullParentAnswersTheRootAndAMissingLayoutIsTriedAgain) {
  UI::IObject* root = nullptr;
  // With a null parent, Load creates nothing and just answers the current root: null at this
  // point, and the loaded root further down.
  OnUi([&] { root = panel_->Load(nullptr); });
  EXPECT_EQ(root, nullptr);
  kelui::SetLayoutText(L"AgorixDlg", "<layout><Panel id=\"AgorixDlg\"><Broken");
  // A layout that cannot be parsed gives null, and the failure must not be remembered, since a
  // later Load has to succeed on the same panel.
  EXPECT_EQ(Load(), nullptr);
  kelui::SetLayoutText(L"AgorixDlg", "");
  UI::IObject* loaded = Load();
  ASSERT_NE(loaded, nullptr);
  OnUi([&] { root = panel_->Load(nullptr); });
  EXPECT_EQ(root, loaded);
  EXPECT_EQ(Load(), loaded) << "a second load keeps the root";
}

// Removal compares the normalised forms of the notified id and the listed ids.
TEST_F(ListPanelTest, RemovalFindsTheAccountInAnyIdForm) {
  struct Case {
    const char* listed;
    const char* notified;
    bool removed;
  };
  const Case cases[] = {
      {"bank", "bank", true},
      {"bank", "sip:12590bank@pa.ombrel.example", true},
      {"bank", "PUB:BANK@pa.ombrel.example", true},
      {"sip:12590bank@pa.ombrel.example", "bank", true},
      {"bank", "post", false},
      {"bank", "", false},
  };
  ASSERT_NE(Load(), nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.listed) + " <- " + c.notified);
    Save({Entry(c.listed, "银行"), Entry("tax", "税务")});
    // Requests accumulate over the rows, so the count is taken before each removal and compared
    // with the one after it.
    const size_t listRequests = Requests("queryusersub").size();
    OnUi([&] { panel_->RemoveAccount(c.notified); });
    // A match is handled locally, with the item and the kept entry both removed and no request
    // sent. When nothing matches, the panel cannot tell what changed and asks for the whole list
    // once.
    if (c.removed) {
      EXPECT_EQ(Listed(), std::vector<std::string>{"tax 税务 "});
      EXPECT_EQ(panel_->Entries().size(), 1u);
      EXPECT_EQ(Requests("queryusersub").size(), listRequests);
    } else {
      EXPECT_EQ(Listed().size(), 2u) << "nothing is removed";
      EXPECT_EQ(Requests("queryusersub").size(), listRequests + 1) << "the whole list is fetched";
    }
    // Each row gets a new panel, because the old one keeps its entries after unloading and would
    // list them again at the next Load.
    OnUi([this] { panel_->UnloadWindow(); });
    OnUi([this] { panel_ = std::make_unique<CAgorixListPanel>(); });
    ASSERT_NE(Load(), nullptr);
  }
}

TEST_F(ListPanelTest, RemovalWithoutTheListControlDoesNothing) {
  Save({Entry("bank", "银行")});
  // The account is among the kept entries, but no window was loaded. The call stops before
  // touching them and does not fall back to fetching the list either.
  OnUi([this] { panel_->RemoveAccount("bank"); });
  EXPECT_EQ(panel_->Entries().size(), 1u);
  EXPECT_TRUE(Requests("queryusersub").empty());
}

TEST_F(ListPanelTest, TheSearchPageLoadsOnEveryClickWithTheSearchHost) {
  ASSERT_TRUE(kelhost::SetServerSetting("searchHost", "search.ombrel.example"));
  UI::IObject* root = Load();
  ASSERT_NE(root, nullptr);
  Click(root, L"btn_add_agorix");
  EXPECT_TRUE(SelfVisible(root, L"SearchAgorix"));
  Click(root, L"btn_add_agorix");
  std::vector<kelweb::BrowserRecord> browsers = kelweb::Browsers();
  // Two clicks leave one browser with two loaded addresses: the control is reused and the page is
  // loaded afresh each time.
  ASSERT_EQ(browsers.size(), 1u);
  EXPECT_EQ(browsers[0].loadedUrls,
            (std::vector<std::wstring>{L"https://search.ombrel.example//Pc/PcshowV2/search",
                                       L"https://search.ombrel.example//Pc/PcshowV2/search"}));
  EXPECT_TRUE(browsers[0].headerHook);
  Click(root, L"btn_close_search");
  EXPECT_TRUE(SelfVisible(root, L"MainPanelAgorix"));
}

// The search page's requests carry the logon header only where the shared rule lets it.
TEST_F(ListPanelTest, TheSearchPageSendsTheLogonHeaderOnlyToNamedHosts) {
  struct Case {
    const char* setting;
    const char* request;
    bool withHeader;
  };
  const Case cases[] = {
      {"search.ombrel.example", "https://search.ombrel.example/Pc/x", true},
      {"search.ombrel.example", "http://search.ombrel.example/Pc/x", false},
      {"search.ombrel.example", "https://elsewhere.example/track", false},
      {"http://search.ombrel.example", "http://search.ombrel.example/Pc/x", true},
      {"search.ombrel.example", "http://127.0.0.1:8080/x", true},
  };
  ASSERT_TRUE(kelhost::SetLogonHeader("X-Kel-Logon: secret-ticket"));
  UI::IObject* root = Load();
  ASSERT_NE(root, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.setting) + " " + c.request);
    ASSERT_TRUE(kelhost::SetServerSetting("searchHost", c.setting));
    Click(root, L"btn_add_agorix");
    std::vector<kelweb::BrowserRecord> browsers = kelweb::Browsers();
    ASSERT_FALSE(browsers.empty());
    // The list starts with an ordinary header, as a real request would, and the result is searched
    // by name and value so that the position of an added header does not matter.
    std::vector<std::pair<std::string, std::string>> headers = {{"Accept", "*/*"}};
    ASSERT_TRUE(kelweb::CallHeaderHook(browsers.back().id, c.request, &headers));
    bool found = false;
    for (const auto& header : headers)
      found = found || (header.first == "X-Kel-Logon" && header.second == "secret-ticket");
    EXPECT_EQ(found, c.withHeader);
  }
  // The header is a credential, so no log line written during these requests may contain it.
  for (const kelhost::LogLine& line : kelhost::TakeLogLines())
    EXPECT_EQ(line.text.find("secret-ticket"), std::string::npos) << line.text;
}

TEST_F(ListPanelTest, SearchAddresses) {
  struct Case {
    const char* host;
    const char* url;
  };
  // A host without a scheme gets https in front, and its port is kept. A scheme already present
  // stays exactly as written, capitals included. The double slash before "Pc" belongs to the
  // expected address.
  const Case cases[] = {
      {"search.example", "https://search.example//Pc/PcshowV2/search"},
      {"search.example:8443", "https://search.example:8443//Pc/PcshowV2/search"},
      {"http://search.example", "http://search.example//Pc/PcshowV2/search"},
      {"HTTPS://search.example", "HTTPS://search.example//Pc/PcshowV2/search"},
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(AgorixSearchUrl(c.host), c.url) << c.host;
}

TEST_F(ListPanelTest, WithoutASearchHostNothingIsLoaded) {
  ASSERT_TRUE(kelhost::SetServerSetting("searchHost", ""));
  UI::IObject* root = Load();
  ASSERT_NE(root, nullptr);
  // Discards what was logged while loading, so the message found below must come from the click.
  kelhost::TakeLogLines();
  Click(root, L"btn_add_agorix");
  for (const kelweb::BrowserRecord& record : kelweb::Browsers())
    EXPECT_TRUE(record.loadedUrls.empty());
  EXPECT_TRUE(Logged("no search host"));
}

TEST_F(ListPanelTest, TheMessageBoxSendsItsRecordAndAnswersTheUsersChoice) {
  ASSERT_NE(Load(), nullptr);
  // One scripted answer is queued for the first box; 7 differs from the initial 0, so it can only
  // have come back through the call.
  Alertwin()->ScriptAnswers({7});
  int answer = 0;
  OnUi([&] { answer = panel_->ShowMessageBox(kAgorixReportOkTitle, kAgorixReportOkText); });
  EXPECT_EQ(answer, 7);
  std::vector<std::vector<uint8_t>> requests = Alertwin()->TakeRequests();
  ASSERT_EQ(requests.size(), 1u);
  const std::vector<uint8_t>& record = requests[0];
  // The record has a fixed layout: 4 bytes for the window, 256 for the title, 1024 for the text,
  // 352 zero bytes, four 32-bit words and two single bytes, which add up to 1654. The fields
  // therefore start at 0, 4, 260, 1284, 1636 and 1652.
  ASSERT_EQ(record.size(), 1654u);
  // Puts a number together from its bytes, lowest first, so the result does not depend on
  // alignment or on the machine's byte order. The widening before each shift keeps a high top byte
  // out of the sign bit.
  auto word = [&](size_t at) {
    return static_cast<uint32_t>(record[at]) | static_cast<uint32_t>(record[at + 1]) << 8 |
           static_cast<uint32_t>(record[at + 2]) << 16 |
           static_cast<uint32_t>(record[at + 3]) << 24;
  };
  EXPECT_EQ(word(0), static_cast<uint32_t>(kFrameWindow)) << "the parent's window";
  EXPECT_STREQ(reinterpret_cast<const char*>(&record[4]), "提示");
  EXPECT_STREQ(reinterpret_cast<const char*>(&record[260]), kAgorixReportOkText);
  EXPECT_EQ(word(1636), 0u);
  EXPECT_EQ(word(1640), 64u);
  EXPECT_EQ(word(1644), 0u);
  EXPECT_EQ(word(1648), 1u);
  EXPECT_EQ(record[1652], 0);
  EXPECT_EQ(record[1653], 0);
  // The assertion is fatal so that a misplaced field reports its first wrong byte and not hundreds
  // of them.
  for (size_t at = 1284; at < 1636; ++at)
    ASSERT_EQ(record[at], 0) << at;

  // Later boxes answer 1 once the script is used up.
  OnUi([&] { answer = panel_->ShowMessageBox("t", "x"); });
  EXPECT_EQ(answer, 1);
}

TEST_F(ListPanelTest, LongTextsAreCutAtACharacterInTheirFields) {
  std::string title;
  for (int i = 0; i < 100; ++i)
    title += "提";  // 3 bytes each: 300 bytes
  // The record is built directly, without showing a box. The title of 300 bytes exceeds its
  // 256-byte field, where one byte is needed for the closing zero; the remaining 255 hold exactly
  // 85 characters of three bytes.
  const std::vector<uint8_t> record =
      BuildAgorixMessageBoxRecord(0x1234, title, std::string(2000, 'a'));
  ASSERT_EQ(record.size(), 1654u);
  const std::string cutTitle(reinterpret_cast<const char*>(&record[4]));
  EXPECT_EQ(cutTitle.size(), 255u) << "85 whole characters";
  EXPECT_EQ(cutTitle, title.substr(0, 255));
  // Byte 259 is the last of the title field and 1283 the last of the text field. Both must be
  // zero, or reading one text would run on into what follows it.
  EXPECT_EQ(record[259], 0);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&record[260])).size(), 1023u);
  EXPECT_EQ(record[1283], 0);
  // The window value 0x1234 is stored lowest byte first, giving 34 and then 12.
  EXPECT_EQ(record[0], 0x34);
  EXPECT_EQ(record[1], 0x12);
}

TEST_F(ListPanelTest, WithoutTheMessageBoxLibraryNoBoxIsShownAndALineIsLogged) {
  kelhost::SetExecutablePath(dataRoot() + "/nowhere/program");
  // Starts at -1 so that the 0 expected below is known to come from the call.
  int answer = -1;
  kelhost::TakeLogLines();
  OnUi([&] { answer = panel_->ShowMessageBox("提示", "x"); });
  kelhost::SetExecutablePath("");
  EXPECT_EQ(answer, 0);
  EXPECT_TRUE(Alertwin()->TakeRequests().empty());
  EXPECT_TRUE(Logged("message-box library not loaded"));
}

// The details page's buttons and the chat area, with the current account of AgorixUI.
TEST_F(ListPanelTest, TheButtonsPostTheirRequestsForTheCurrentAccount) {
  UI::IObject* root = Load();
  ASSERT_NE(root, nullptr);
  // No account is listed or selected here; the buttons take their account from AgorixUI, so it
  // must be set before the first click.
  SetCurrentAccount("bank");

  Click(root, L"btn_Attention");
  std::vector<kelstub::PlatformRecordedRequest> subscribe = Requests("addsubscribe");
  ASSERT_EQ(subscribe.size(), 1u);
  EXPECT_EQ(subscribe[0].Field("pa_uuid"), "bank");

  Click(root, L"btn_history");
  Click(root, L"icon_arrow");
  std::vector<kelstub::PlatformRecordedRequest> history = Requests("getpremessage");
  // Both the history button and the arrow send this request, so there are two, and index 1 belongs
  // to the arrow.
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(history[1].Field("pa_uuid"), "bank");

  // The receive switch sends whether the box is now ticked.
  const bool ticked = InfoOf(root, L"NotRecvPubMsgCheckBox").checked;
  Click(root, L"NotRecvPubMsgCheckBox");
  // The box has already changed when its state is sent. Two clicks bring it back to where it
  // began, so the two requests must carry opposite states.
  EXPECT_EQ(InfoOf(root, L"NotRecvPubMsgCheckBox").checked, !ticked);
  Click(root, L"NotRecvPubMsgCheckBox");
  std::vector<kelstub::PlatformRecordedRequest> accept = Requests("setacceptstatus");
  ASSERT_EQ(accept.size(), 2u);
  EXPECT_EQ(accept[0].Field("pa_uuid"), "bank");
  EXPECT_NE(accept[0].body, accept[1].body) << "the two states differ";

  // The details page's close and chat buttons show the chat area.
  OnUi([&] { kelui::FindObject(root, L"PanelChat")->SetVisible(false, false); });
  Click(root, L"btn_close");
  EXPECT_TRUE(SelfVisible(root, L"PanelChat"));
  // The chat area is hidden again between the clicks; otherwise the second button would pass on
  // the work of the first.
  OnUi([&] { kelui::FindObject(root, L"PanelChat")->SetVisible(false, false); });
  Click(root, L"btn_gotochat");
  EXPECT_TRUE(SelfVisible(root, L"PanelChat"));
}

TEST_F(ListPanelTest, ClosingTheChatReleasesTheChatViewAndShowsTheMainPage) {
  UI::IObject* root = Load();
  ASSERT_NE(root, nullptr);
  SetCurrentAccount("bank");
  UI::IWindowHost* placeholder = nullptr;
  OnUi([&] {
    placeholder = root->FindDecendantOldControl(L"ChatDlgPlaceholder");
    ASSERT_NE(placeholder, nullptr);
    // A made-up handle marks the placeholder as occupied, so finding null after the click proves
    // that the host was released. The main page is hidden for the same reason, to make its return
    // visible.
    placeholder->Attach(reinterpret_cast<HWND>(0x7711), 0);
    kelui::FindObject(root, L"MainPanelAgorix")->SetVisible(false, false);
  });
  // The chat's close button differs from the details page's "btn_close" only in its capitals, so
  // the spelling of the id matters.
  Click(root, L"Btn_Close");
  OnUi([&] { EXPECT_EQ(placeholder->GetHostWnd(), nullptr); });
  EXPECT_TRUE(SelfVisible(root, L"MainPanelAgorix"));
  std::string current = "x";
  OnUi([&] { current = AgorixUI::Instance().GetCurrentAccountId(); });
  EXPECT_EQ(current, "") << "the chat is closed for the account";
}

TEST_F(ListPanelTest, ActivatingAnAccountOpensItsChatAndAnEmptyNotificationIsRefused) {
  Save({ListedEntry("bank", "银行")});
  ASSERT_NE(Load(), nullptr);
  std::vector<UI::IListItemBase*> items = kelui::Items(List());
  ASSERT_EQ(items.size(), 1u);
  // Drops events from loading the list, so that the one searched for below belongs to the click.
  kelhost::TakeMetricboxEvents();
  EXPECT_TRUE(kelui::ClickItem(List(), items[0]));
  // The click may leave work queued behind it, so the events are read only after that has run.
  kelhost::WaitIdle();
  // The biz opened the account's conversation: it reports the choice with the id.
  bool opened = false;
  for (const kelhost::MetricboxEvent& event : kelhost::TakeMetricboxEvents())
    opened = opened || (event.code == 0x0A010002 && event.text.find("bank") != std::string::npos);
  EXPECT_TRUE(opened);

  // Starts at 1 to show that the 0 is the handler's answer. The notification carries no item, and
  // the handler must refuse it instead of using it as an entry.
  LRESULT answer = 1;
  OnUi([&] { answer = kelui::RaiseNotify(List(), UI::UI_LCN_CLICK, 0, 0); });
  EXPECT_EQ(answer, 0);
}

TEST_F(ListPanelTest, ReportOpensADialogForTheCurrentAccount) {
  UI::IObject* root = Load();
  ASSERT_NE(root, nullptr);
  SetCurrentAccount("bank");
  Click(root, L"btn_Report");
  Click(root, L"btn_Report");
  std::vector<CAgorixReportDlg*> open;
  OnUi([&] { open = CAgorixReportDlg::OpenDialogs(); });
  ASSERT_EQ(open.size(), 2u) << "one dialog per click";
  // The loop runs over the test's own copy of the dialog list, so closing a dialog cannot disturb
  // the iteration.
  OnUi([&] {
    for (CAgorixReportDlg* dialog : open) {
      EXPECT_EQ(dialog->accountId(), L"bank");
      dialog->Close();
    }
  });
  // Waits for the closing to finish before the open dialogs are asked for again.
  kelhost::WaitIdle();
  OnUi([&] { open = CAgorixReportDlg::OpenDialogs(); });
  EXPECT_TRUE(open.empty());
}

}  // namespace
}  // namespace agorixpaneltest
