// The three synchronisations against the loopback service: the HTTP answer of each
// kind and status, the finish notices that close them, the list answers with their
// prompts, and the toast with its buttons and link.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cloudbook/NimbraToast.h"
#include "cloudbook/NimbracardsBiz.h"
#include "cloudbook/tests/NimbraSyncFixture.h"
#include "platform/win32/control/Win32Control.h"

namespace {

using Kind = CNimbracardsBiz::SyncKind;
using kelstub::AddressBookServer;

// These must equal the resource texts in the fixture's settings; the biz reads its labels and
// toast text from there.
const wchar_t kSuccess[] = L"同步成功";
const wchar_t kEmptyList[] = L"通讯录为空";
const wchar_t kNetError[] = L"网络错误";

const char* KindName(Kind kind) {
  return kind == CNimbracardsBiz::kSyncDownload ? "download"
         : kind == CNimbracardsBiz::kSyncMerge  ? "merge"
                                                : "override";
}

// Maps a kind to its request, its notice handler and its path, so that the case tables below can
// run the three synchronisations through one loop.
class NimbraSync : public NimbraSyncFixture {
 protected:
  // A contact on the service and one in the local cache (the upload sends the cache).
  void PrepareBooks() {
    // The two books hold one contact each under different ids, so a count of 1 does not tell which
    // book is loaded. Looking up "7" does: it is the service's "nb7" without the prefix.
    ASSERT_TRUE(server_.PutContact("nb7", "<name>Seven</name>"));
    KelUpdateAddrbookInfoArgs local;
    local.kind = kNimbraEditAdd;
    NimbraAddrbookInfo mine;
    mine.contactId = "42";
    mine.contactIdPrefix = "nb";
    mine.name = "Mine";
    local.contacts.push_back(mine);
    Biz()->UpdateContacts(local);
    // The override sends the cache file and not the map in memory, so adding the contact alone
    // would leave it nothing to upload.
    Biz()->SaveAddressBookToLocal();
    ASSERT_FALSE(Biz()->LoadLocalList().IsEmpty());
    Reset();
  }

  static void Start(Kind kind) {
    // OnWorker waits for the queues to go idle, so the HTTP answer has been handled when Start
    // returns and the waiting state can be checked at once.
    OnWorker([kind] {
      if (kind == CNimbracardsBiz::kSyncDownload)
        Biz()->RequetDownloadFromCloud();
      else if (kind == CNimbracardsBiz::kSyncMerge)
        Biz()->RequestMerge();
      else
        Biz()->RequestOverride();
    });
  }

  static void Deliver(Kind kind, TestFinishNotice* notice) {
    // The notice is passed by pointer and usually lives on the caller's stack. That works because
    // OnWorker returns after the handler is done with it.
    OnWorker([kind, notice] {
      if (kind == CNimbracardsBiz::kSyncDownload)
        Biz()->DoToCloudFinishNotify(notice);
      else if (kind == CNimbracardsBiz::kSyncMerge)
        Biz()->DoMergeFinishedNotify(notice);
      else
        Biz()->DoOverrideFinishedNotify(notice);
    });
  }

  static std::string PathOf(Kind kind) {
    return kind == CNimbracardsBiz::kSyncDownload ? "/DownloadFromCloud"
           : kind == CNimbracardsBiz::kSyncMerge  ? "/merge"
                                                  : "/override";
  }

  std::vector<std::wstring> ToastTexts() {
    std::vector<std::wstring> texts;
    // Take empties the record, so each call reports the toasts since the previous one.
    for (const auto& toast : scalora_.Take())
      texts.push_back(toast.content);
    return texts;
  }
};

// A synchronisation has two steps. The HTTP answer merely says that the service took the job, and
// the later notice closes the wait with the counts. The test checks the state after each step,
// then repeats the notice to show that the wait can be closed just once.
TEST_F(NimbraSync, EachKindWaitsForItsNoticeAndEndsWithThePromptOfItsCounts) {
  struct Case {
    const char* what;
    Kind kind;
    TestFinishNotice notice;
    bool listRequested;
    std::wstring toast;
  };
  // Counts that a kind does not use are given as empty texts, not null, because a null text in a
  // count that is needed makes the handler reject the notice.
  auto notice = [](const char* status, const char* download, const char* fail, const char* success,
                   const char* added, const char* merged) {
    TestFinishNotice n;
    n.status = status;
    n.download = download;
    n.fail = fail;
    n.success = success;
    n.added = added;
    n.merged = merged;
    return n;
  };
  // A count of "0" is left out of the toast, and with no count left the success text stands alone.
  // Merge and override take "0" as well as "200" for success. An override is not followed by a
  // list request; the other two are.
  const Case cases[] = {
      {"download", CNimbracardsBiz::kSyncDownload, notice("200", "4", "", "", "", ""), true,
       L"同步成功\r\n下载数:4"},
      {"download of nothing", CNimbracardsBiz::kSyncDownload, notice("200", "0", "", "", "", ""),
       true, kSuccess},
      {"merge, added only", CNimbracardsBiz::kSyncMerge, notice("0", "", "", "", "3", "0"), true,
       L"同步成功\r\n新增数:3"},
      {"merge, merged only", CNimbracardsBiz::kSyncMerge, notice("200", "", "", "", "0", "5"), true,
       L"同步成功\r\n合并数:5"},
      {"merge, both", CNimbracardsBiz::kSyncMerge, notice("200", "", "", "", "2", "5"), true,
       L"同步成功\r\n新增数:2 合并数:5"},
      {"merge, neither", CNimbracardsBiz::kSyncMerge, notice("0", "", "", "", "0", "0"), true,
       kSuccess},
      {"override, failed and succeeded", CNimbracardsBiz::kSyncOverride,
       notice("0", "", "2", "5", "", ""), false, L"同步成功\r\n失败数:2 成功数:5"},
      {"override, succeeded only", CNimbracardsBiz::kSyncOverride,
       notice("200", "", "0", "7", "", ""), false, L"同步成功\r\n成功数:7"},
      {"override, failed only", CNimbracardsBiz::kSyncOverride, notice("200", "", "3", "0", "", ""),
       false, L"同步成功\r\n失败数:3"},
      {"override, nothing", CNimbracardsBiz::kSyncOverride, notice("0", "", "0", "0", "", ""),
       false, kSuccess},
  };
  PrepareBooks();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Start(c.kind);
    // NewRequests also moves the mark forward, so the check after the notice sees only what the
    // notice caused.
    EXPECT_EQ(NewRequests(), std::vector<std::string>{PathOf(c.kind)});
    // Taken by the service: the button stays disabled and nothing is shown yet.
    EXPECT_TRUE(Biz()->IsSyncWaiting(c.kind));
    EXPECT_TRUE(Events().empty());
    EXPECT_TRUE(ToastTexts().empty());

    // The table is const and Deliver needs a pointer it may write through, so the notice is
    // copied. The same copy is delivered twice.
    TestFinishNotice finish = c.notice;
    Deliver(c.kind, &finish);
    EXPECT_FALSE(Biz()->IsSyncWaiting(c.kind));
    EXPECT_EQ(NewRequests(),
              c.listRequested ? std::vector<std::string>{"/List"} : std::vector<std::string>());
    EXPECT_EQ(ToastTexts(), std::vector<std::wstring>{c.toast});
    EXPECT_TRUE(EnabledAtEnd(Events()));
    // The map started with contact 42. Finding "7" with a count of 1 shows that the list replaced
    // the map and was not added to it.
    if (c.listRequested) {
      EXPECT_TRUE(Biz()->FindContactById("7", nullptr));  // the service's book replaced ours
      EXPECT_EQ(Biz()->ContactCount(), 1u);
    }
    // The same notice again finds nothing waiting.
    Deliver(c.kind, &finish);
    EXPECT_TRUE(NewRequests().empty());
    EXPECT_TRUE(ToastTexts().empty());
    EXPECT_TRUE(Events().empty());
  }
}

// The status is compared as a whole text, not as a number: "200 " with a trailing blank and "00"
// are refused although they would parse as accepted values. A refusal ends the wait, asks for no
// list and shows no toast.
TEST_F(NimbraSync, RefusedNoticesEndTheSynchronisationWithTheFailureLabel) {
  struct Case {
    Kind kind;
    const char* status;
  };
  // Only "200" counts for a download; "0" and "200" for the others.
  const Case cases[] = {
      {CNimbracardsBiz::kSyncDownload, "0"},   {CNimbracardsBiz::kSyncDownload, "500"},
      {CNimbracardsBiz::kSyncDownload, ""},    {CNimbracardsBiz::kSyncMerge, "1"},
      {CNimbracardsBiz::kSyncMerge, "404"},    {CNimbracardsBiz::kSyncMerge, "200 "},
      {CNimbracardsBiz::kSyncOverride, "500"}, {CNimbracardsBiz::kSyncOverride, "00"},
  };
  PrepareBooks();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(KindName(c.kind)) + " " + c.status);
    Start(c.kind);
    // Discards the request that Start sent, so that the empty check below speaks for the notice
    // alone.
    NewRequests();
    TestFinishNotice notice;
    notice.status = c.status;
    Deliver(c.kind, &notice);
    EXPECT_TRUE(NewRequests().empty());
    EXPECT_TRUE(ToastTexts().empty());
    const auto events = Events();
    // Exactly one change is expected: the button was not touched while waiting, and the refusal
    // enables it and sets the label in the same step.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].enabled);
    EXPECT_TRUE(events[0].hasLabel);
    EXPECT_EQ(events[0].label, L"");  // the panel shows its failure text
    EXPECT_FALSE(Biz()->IsSyncWaiting(c.kind));
  }
  EXPECT_EQ(Biz()->ContactCount(), 1u);  // nothing replaced the book
}

// Two ways for a notice to have no effect: nothing is waiting for it, or a text it needs is null.
// The second differs from a refused status, because the wait goes on and a later notice can still
// close it.
TEST_F(NimbraSync, NoticesWithoutAWaitingSynchronisationOrWithAbsentTextsChangeNothing) {
  PrepareBooks();
  struct Case {
    const char* what;
    Kind kind;
    bool start;
    std::function<void(TestFinishNotice&)> spoil;
    const char* logged;  // null: nothing at error level expected
  };
  // The cases that start nothing come first. The spoilt ones leave their kind waiting, and an
  // unstarted case placed after them would find that wait still open.
  const Case cases[] = {
      {"download not started", CNimbracardsBiz::kSyncDownload, false, nullptr, nullptr},
      {"merge not started", CNimbracardsBiz::kSyncMerge, false, nullptr, nullptr},
      {"override not started", CNimbracardsBiz::kSyncOverride, false, nullptr, nullptr},
      {"download without count", CNimbracardsBiz::kSyncDownload, true,
       [](TestFinishNotice& n) { n.download = nullptr; },
       "[导入]接收服务器第二次MQTT通知数据为空!"},
      {"merge without status", CNimbracardsBiz::kSyncMerge, true,
       [](TestFinishNotice& n) { n.status = nullptr; }, "[合并] MQTT返回的数据错误"},
      {"merge without merged count", CNimbracardsBiz::kSyncMerge, true,
       [](TestFinishNotice& n) { n.merged = nullptr; }, "[合并]接收服务器第二次MQTT通知数据为空!"},
      {"override without status", CNimbracardsBiz::kSyncOverride, true,
       [](TestFinishNotice& n) { n.status = nullptr; },
       "[覆盖云端]接收服务器第二次MQTT通知数据为空"},
      {"override without success count", CNimbracardsBiz::kSyncOverride, true,
       [](TestFinishNotice& n) { n.success = nullptr; },
       "[覆盖云端]接收服务器第二次MQTT通知数据为空!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.start)
      Start(c.kind);
    // Start has sent a request of its own; dropping it here makes the empty checks below about the
    // notice.
    Reset();
    // Log lines are emptied too, so a line from an earlier case cannot satisfy the search for this
    // one.
    kelhost::TakeLogLines();
    TestFinishNotice notice;
    if (c.spoil)
      c.spoil(notice);
    Deliver(c.kind, &notice);
    EXPECT_TRUE(NewRequests().empty());
    EXPECT_TRUE(ToastTexts().empty());
    EXPECT_TRUE(Events().empty());
    // A spoilt notice leaves the synchronisation waiting for a sound one.
    EXPECT_EQ(Biz()->IsSyncWaiting(c.kind), c.start);
    bool found = false;
    for (const auto& line : kelhost::TakeLogLines())
      found = found || (c.logged && line.text.find(c.logged) != std::string::npos);
    EXPECT_EQ(found, c.logged != nullptr);
  }
  // A null record is passed over too.
  for (Kind kind : {CNimbracardsBiz::kSyncDownload, CNimbracardsBiz::kSyncMerge,
                    CNimbracardsBiz::kSyncOverride})
    Deliver(kind, nullptr);
  // All three kinds are still waiting after the spoilt cases, so a null record taken for an answer
  // would show up here as a request or an event.
  EXPECT_TRUE(NewRequests().empty());
  EXPECT_TRUE(Events().empty());
}

// Here the service refuses the first HTTP answer, so no wait is left open and no notice is needed
// to enable the button.
TEST_F(NimbraSync, EachRefusedAnswerEndsTheSynchronisationWithItsLabel) {
  struct Case {
    Kind kind;
    int status;
    std::wstring label;
    bool emptied;  // 404 of merge and override: an empty book, with the success toast
  };
  std::vector<Case> cases;
  // A download treats every one of these statuses alike: the empty label, no toast, and the book
  // kept. That includes 404, which means an empty book for the other two kinds.
  for (int status : {400, 401, 403, 404, 500, 302})
    cases.push_back({CNimbracardsBiz::kSyncDownload, status, L"", false});
  for (Kind kind : {CNimbracardsBiz::kSyncMerge, CNimbracardsBiz::kSyncOverride}) {
    // For merge and override, 400, 401 and 403 show the empty-list label but keep the contacts.
    // 404 shows the same label, clears the map and brings up the success toast; 500 and 405 fall
    // back to the empty label.
    for (int status : {400, 401, 403})
      cases.push_back({kind, status, kEmptyList, false});
    cases.push_back({kind, 404, kEmptyList, true});
    cases.push_back({kind, 500, L"", false});
    cases.push_back({kind, 405, L"", false});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(KindName(c.kind)) + " " + std::to_string(c.status));
    // Set up again for each case, because a 404 empties the map and the next case counts on one
    // contact being there.
    PrepareBooks();
    // The status has to be in place before Start, since it is meant for the synchronisation
    // request itself.
    server_.InjectStatus(c.status);
    Start(c.kind);
    EXPECT_FALSE(Biz()->IsSyncWaiting(c.kind));
    const auto events = Events();
    ASSERT_FALSE(events.empty());
    EXPECT_TRUE(EnabledAtEnd(events));
    // A refusal may report the label and the enabled button as separate changes, so the label is
    // looked for in any of them, while the last one must leave the button enabled.
    bool labelled = false;
    for (const auto& event : events)
      labelled = labelled || (event.hasLabel && event.label == c.label);
    EXPECT_TRUE(labelled);
    EXPECT_EQ(ToastTexts(),
              c.emptied ? std::vector<std::wstring>{kSuccess} : std::vector<std::wstring>());
    EXPECT_EQ(Biz()->ContactCount(), c.emptied ? 0u : 1u);
    // The cache keeps the book either way.
    EXPECT_FALSE(Biz()->LoadLocalList().IsEmpty());
    // A notice that follows a refused answer finds nothing waiting.
    TestFinishNotice late;
    // An untouched notice has status "200" and would be accepted if the kind were still waiting,
    // so silence here proves that the wait is closed.
    Deliver(c.kind, &late);
    EXPECT_TRUE(Events().empty());
    NewRequests();
  }
}

TEST_F(NimbraSync, AServiceOutOfReachShowsTheNetworkErrorAndEnablesTheButton) {
  PrepareBooks();
  // A loopback port with no service behind it: the connection itself fails and no HTTP status ever
  // comes back, which is a different path from the refused answers above.
  ASSERT_TRUE(kelhost::SetServerSetting("addressBookServer", "http://127.0.0.1:1"));
  Biz()->ClearAccountState();  // forgets the cached address
  // The books are prepared again after the account state was cleared: the override needs a cache
  // file to send, and the last check counts one contact.
  PrepareBooks();
  for (Kind kind : {CNimbracardsBiz::kSyncDownload, CNimbracardsBiz::kSyncMerge,
                    CNimbracardsBiz::kSyncOverride}) {
    SCOPED_TRACE(KindName(kind));
    Start(kind);
    const auto events = Events();
    ASSERT_FALSE(events.empty());
    // The network label has to come with the first change, and whatever follows must leave the
    // button enabled.
    EXPECT_TRUE(events.front().hasLabel);
    EXPECT_EQ(events.front().label, kNetError);
    EXPECT_TRUE(EnabledAtEnd(events));
    EXPECT_FALSE(Biz()->IsSyncWaiting(kind));
  }
  // A plain list request, which has no wait of its own, takes the same error path and leaves the
  // contacts in place.
  OnWorker([] { Biz()->RequestGetCloudAddrbookList(); });
  const auto events = Events();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front().label, kNetError);
  EXPECT_TRUE(EnabledAtEnd(events));
  EXPECT_EQ(Biz()->ContactCount(), 1u);
}

TEST_F(NimbraSync, AnUploadWithoutALocalBookEndsAtOnce) {
  // SetUp cleared the account state and PrepareBooks is not called, so there is no cached book to
  // upload. The override must then end before it sends anything: no notice would come for a
  // request that was never made, and the button would stay disabled.
  Start(CNimbracardsBiz::kSyncOverride);
  EXPECT_TRUE(NewRequests().empty());
  EXPECT_FALSE(Biz()->IsSyncWaiting(CNimbracardsBiz::kSyncOverride));
  EXPECT_TRUE(EnabledAtEnd(Events()));
}

TEST_F(NimbraSync, TheFirstListAfterStartIsQuietAndEveryLaterOneIsAnnounced) {
  ASSERT_TRUE(server_.PutContact("nb7", "<name>Seven</name>"));
  // The start rule loads the book without a toast, yet still enables the button and posts one host
  // message.
  OnWorker([] { Biz()->InitAddrbookData(); });
  EXPECT_EQ(NewRequests(), std::vector<std::string>{"/List"});
  EXPECT_EQ(Biz()->ContactCount(), 1u);
  EXPECT_TRUE(ToastTexts().empty());
  EXPECT_TRUE(EnabledAtEnd(Events()));
  auto messages = kelhost::TakeHostMessages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].messageId, 401);

  // Two rounds show that the toast comes with each later list, not just with the first one after
  // the quiet start. No notice came before these lists, so there are no counts to add to the text.
  for (int i = 0; i < 2; ++i) {
    OnWorker([] { Biz()->RequestGetCloudAddrbookList(); });
    EXPECT_EQ(ToastTexts(), std::vector<std::wstring>{kSuccess});  // the success text alone
    EXPECT_EQ(kelhost::TakeHostMessages().size(), 1u);
  }
}

// The list request is the second half of a download, so its answers are tried after an accepted
// notice. The empty label stands for failure and the empty-list text for a book that is missing or
// refused.
TEST_F(NimbraSync, ListAnswersByStatus) {
  struct Case {
    const char* what;
    std::function<void(AddressBookServer&)> script;
    std::wstring label;  // of the last labelled event; "-" none
    bool toast;
    size_t contactsAfter;
  };
  // Two answers empty the map: 404, with the success toast, and a 200 without a body, without the
  // toast. The other answers leave the one local contact alone, even where they show the same
  // empty-list label.
  const Case cases[] = {
      {"404: an empty book", [](AddressBookServer& s) { s.InjectStatus(404); }, kEmptyList, true,
       0},
      {"401", [](AddressBookServer& s) { s.InjectStatus(401); }, kEmptyList, false, 1},
      {"403", [](AddressBookServer& s) { s.InjectStatus(403); }, kEmptyList, false, 1},
      {"400", [](AddressBookServer& s) { s.InjectStatus(400); }, kEmptyList, false, 1},
      {"500", [](AddressBookServer& s) { s.InjectStatus(500); }, L"", false, 1},
      {"unreadable", [](AddressBookServer& s) { s.InjectFault(AddressBookServer::kNotXml); }, L"",
       false, 1},
      {"empty body", [](AddressBookServer& s) { s.InjectStatus(200); }, kEmptyList, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The contact is added again in each round because some cases empty the map, and an expected
    // count of 1 or 0 means something only if one contact was there before.
    KelUpdateAddrbookInfoArgs local;
    local.kind = kNimbraEditAdd;
    local.contacts.resize(1);
    local.contacts[0].contactId = "42";
    Biz()->UpdateContacts(local);
    Reset();
    // The list that follows a download notice answers as scripted.
    Start(CNimbracardsBiz::kSyncDownload);
    // Scripted after Start on purpose: set earlier, it would answer the download request, and the
    // synchronisation would end before any list was asked for.
    c.script(server_);
    TestFinishNotice notice;
    notice.download = "4";
    Deliver(CNimbracardsBiz::kSyncDownload, &notice);
    EXPECT_EQ(Biz()->ContactCount(), c.contactsAfter);
    EXPECT_EQ(ToastTexts().size(), c.toast ? 1u : 0u);
    const auto events = Events();
    EXPECT_TRUE(EnabledAtEnd(events));
    // The marker for no label at all. An empty text would not do, since that is the label expected
    // after a failure. The loop overwrites it, so the last label counts.
    std::wstring label = L"-";
    for (const auto& event : events) {
      if (event.hasLabel)
        label = event.label;
    }
    EXPECT_EQ(label, c.label);
  }
}

// ---- The wait limit -----------------------------------------------------------

constexpr uint64_t kDefaultWaitMs = 5 * 60 * 1000;

bool Logged(const char* text) {
  bool found = false;
  // Taking the lines empties the log, so each call covers just the time since the previous one,
  // and a second search for a line already taken finds nothing.
  for (const auto& line : kelhost::TakeLogLines())
    found = found || line.text.find(text) != std::string::npos;
  return found;
}

TEST_F(NimbraSync, AWaitWithoutANoticeEndsAtItsLimitWithTheFailureLabel) {
  PrepareBooks();
  // Timers that the host or the biz already runs are counted first, so the checks below measure
  // only the one timer that a wait adds.
  const size_t timersBefore = kelhost::LiveTimerCount();
  for (Kind kind : {CNimbracardsBiz::kSyncDownload, CNimbracardsBiz::kSyncMerge,
                    CNimbracardsBiz::kSyncOverride}) {
    SCOPED_TRACE(KindName(kind));
    Start(kind);
    EXPECT_EQ(NewRequests(), std::vector<std::string>{PathOf(kind)});
    EXPECT_EQ(kelhost::LiveTimerCount(), timersBefore + 1);
    // The clock is moved by hand, so the edge can be tested exactly: at 299999 ms the wait is
    // still open, and the next millisecond makes 300000 and ends it.
    kelhost::AdvanceClock(kDefaultWaitMs - 1);
    kelhost::WaitIdle();
    EXPECT_TRUE(Biz()->IsSyncWaiting(kind));
    EXPECT_TRUE(Events().empty());
    // Clears the log so that the time-out line found below was written by the last millisecond.
    kelhost::TakeLogLines();

    kelhost::AdvanceClock(1);
    kelhost::WaitIdle();
    EXPECT_FALSE(Biz()->IsSyncWaiting(kind));
    const auto events = Events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].enabled);
    EXPECT_TRUE(events[0].hasLabel);
    EXPECT_EQ(events[0].label, L"");  // the panel shows its failure text
    EXPECT_TRUE(Logged("等待服务器通知超时"));
    EXPECT_EQ(kelhost::LiveTimerCount(), timersBefore) << "the limit runs once";

    // The notice that comes after the limit finds nothing waiting: logged, ignored.
    TestFinishNotice late;
    // This notice would have been accepted in time. After the limit it must not ask for the list
    // or show a toast, because the panel has already reported a failure.
    Deliver(kind, &late);
    EXPECT_TRUE(Logged("忽略通知"));
    EXPECT_TRUE(NewRequests().empty());
    EXPECT_TRUE(ToastTexts().empty());
    EXPECT_TRUE(Events().empty());
    // Another full limit passes to show that the timer does not fire again.
    kelhost::AdvanceClock(kDefaultWaitMs);
    kelhost::WaitIdle();
    EXPECT_TRUE(Events().empty());
  }
  EXPECT_EQ(Biz()->ContactCount(), 1u);
}

// An ending by notice or by refused answer must also stop the timer. A timer left running would
// later report a failure for a synchronisation that is over, or cut short the next one.
TEST_F(NimbraSync, EveryOtherEndingStopsTheLimitAndARestartCountsAfresh) {
  struct Case {
    const char* what;
    Kind kind;
    bool beforeStart;           // scripts the first answer instead of a later notice
    std::function<void()> end;  // ends the wait before its limit
  };
  const Case cases[] = {
      {"late accepted download notice", CNimbracardsBiz::kSyncDownload, false,
       [] {
         TestFinishNotice n;
         n.download = "1";
         Deliver(CNimbracardsBiz::kSyncDownload, &n);
       }},
      {"late refused merge notice", CNimbracardsBiz::kSyncMerge, false,
       [] {
         TestFinishNotice n;
         n.status = "500";
         Deliver(CNimbracardsBiz::kSyncMerge, &n);
       }},
      {"late override notice", CNimbracardsBiz::kSyncOverride, false,
       [] {
         TestFinishNotice n;
         n.success = "1";
         Deliver(CNimbracardsBiz::kSyncOverride, &n);
       }},
      {"refused first answer", CNimbracardsBiz::kSyncMerge, true,
       [this] { server_.InjectStatus(403); }},
  };
  PrepareBooks();
  const size_t timersBefore = kelhost::LiveTimerCount();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The refused answer has to be scripted before the request goes out; the other cases act on a
    // wait that is already open.
    if (c.beforeStart)
      c.end();
    Start(c.kind);
    if (!c.beforeStart) {
      // That is 299000 of 300000 ms, so a timer that was not stopped would have one second left to
      // run.
      kelhost::AdvanceClock(kDefaultWaitMs - 1000);  // late, but inside the limit
      kelhost::WaitIdle();
      EXPECT_TRUE(Biz()->IsSyncWaiting(c.kind));
      c.end();
    }
    EXPECT_FALSE(Biz()->IsSyncWaiting(c.kind));
    EXPECT_TRUE(EnabledAtEnd(Events()));
    EXPECT_EQ(kelhost::LiveTimerCount(), timersBefore);
    Reset();
    // Twice the limit is well past the moment at which a forgotten timer would have fired.
    kelhost::AdvanceClock(2 * kDefaultWaitMs);
    kelhost::WaitIdle();
    EXPECT_TRUE(Events().empty()) << "no second ending";
  }

  // A synchronisation started again waits its own full limit.
  const Kind kind = CNimbracardsBiz::kSyncDownload;
  // The first start would end at 300000 ms. The second comes at 150000 and moves the end to
  // 450000, so at 449999 the wait is still open although the first limit has long passed. One
  // extra timer, not two, shows that the restart replaced the old one.
  Start(kind);
  kelhost::AdvanceClock(kDefaultWaitMs / 2);
  Start(kind);
  EXPECT_EQ(kelhost::LiveTimerCount(), timersBefore + 1);
  kelhost::AdvanceClock(kDefaultWaitMs - 1);
  kelhost::WaitIdle();
  EXPECT_TRUE(Biz()->IsSyncWaiting(kind));
  // Drops what was seen up to here, so that the enabled button below is the work of the last
  // millisecond.
  Reset();
  kelhost::AdvanceClock(1);
  kelhost::WaitIdle();
  EXPECT_FALSE(Biz()->IsSyncWaiting(kind));
  EXPECT_TRUE(EnabledAtEnd(Events()));
  EXPECT_EQ(kelhost::LiveTimerCount(), timersBefore);
}

class NimbraSyncShortWait : public NimbraSync {
 protected:
  // This replaces the base settings as a whole: the empty-list and network texts are not defined
  // here, so tests on this fixture should not compare those labels.
  std::string Settings() override {
    return R"({"owner": {"userId": "10001", "uri": "uid:10001;tel=+8613800000001"},
               "config": {"client": {"addressBookSyncWaitSeconds": 30}},
               "resources": {"IDS_POP_INFO_ADDRBOOK_SUCCESS": "同步成功"}})";
  }
};

TEST_F(NimbraSyncShortWait, TheLimitFollowsTheSetting) {
  EXPECT_EQ(CNimbracardsBiz::SyncWaitLimitMs(), 30000u);
  Start(CNimbracardsBiz::kSyncDownload);
  // 30 seconds give 30000 ms, so one millisecond less must still find the wait open.
  kelhost::AdvanceClock(29999);
  kelhost::WaitIdle();
  EXPECT_TRUE(Biz()->IsSyncWaiting(CNimbracardsBiz::kSyncDownload));
  kelhost::AdvanceClock(1);
  kelhost::WaitIdle();
  EXPECT_FALSE(Biz()->IsSyncWaiting(CNimbracardsBiz::kSyncDownload));
  EXPECT_TRUE(EnabledAtEnd(Events()));
}

// The notice and the timer may both try to end the same wait at the same moment, on different
// threads. Whichever comes first must close it, and the other must find nothing waiting. Twenty
// rounds give the two a chance to meet in different orders.
TEST_F(NimbraSyncShortWait, ANoticeRacingTheLimitEndsTheWaitOnce) {
  const size_t timersBefore = kelhost::LiveTimerCount();
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Start(CNimbracardsBiz::kSyncMerge);
    // Leaves one millisecond, so that the single step below fires the limit while the notifier
    // thread is running.
    kelhost::AdvanceClock(29999);
    Reset();
    // The host may deliver a notice on any thread; this one is refused, so either
    // ending shows the failure label exactly once.
    std::thread notifier([] {
      // The handler is called directly on this thread. Deliver would queue it on the worker and
      // wait for idle, and the two endings would no longer overlap.
      TestFinishNotice refused;
      refused.status = "500";
      Biz()->DoMergeFinishedNotify(&refused);
    });
    kelhost::AdvanceClock(1);
    // Joined before WaitIdle, so that whatever the notifier posted is already queued when the wait
    // for idle begins.
    notifier.join();
    kelhost::WaitIdle();
    EXPECT_FALSE(Biz()->IsSyncWaiting(CNimbracardsBiz::kSyncMerge));
    const auto events = Events();
    // Two events would mean that both endings got through, and none that each left the work to the
    // other.
    ASSERT_EQ(events.size(), 1u);
    EXPECT_TRUE(events[0].enabled);
    EXPECT_EQ(kelhost::LiveTimerCount(), timersBefore);
  }
}

// A plain test without the fixture, because each value needs a host started with its own settings.
TEST(NimbraSyncWaitSetting, WholeSecondsInRangeElseFiveMinutes) {
  struct Case {
    const char* value;  // JSON of the setting; null: absent
    unsigned limitMs;
  };
  // The limit in milliseconds must fit 32 bits: 4294967 seconds give 4294967000, just below
  // 4294967295, while 4294968 would give 4294968000 and falls back to 300000. A quoted whole
  // number is accepted, but not with a blank, a letter or nothing in it. Zero, negative and
  // fractional values also get the default.
  const Case cases[] = {
      {nullptr, 300000},       {"1", 1000},         {"\"45\"", 45000},
      {"4294967", 4294967000}, {"4294968", 300000}, {"99999999999999999999", 300000},
      {"0", 300000},           {"-5", 300000},      {"1.5", 300000},
      {"\"12x\"", 300000},     {"\"\"", 300000},    {"\" 7\"", 300000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? c.value : "absent");
    // mkdtemp writes the directory name into this array, so it has to be writable and must be made
    // anew, with its X's, in each round.
    char pattern[] = "/tmp/kelhost-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    kelhost::HostOptions options;
    options.manualClock = true;
    options.dataRoot = pattern;
    // The value goes into the JSON as it stands, so the table decides its type: 1 becomes a
    // number, while the entry with escaped quotes becomes a string.
    options.settingsJson =
        c.value ? std::string(R"({"config": {"client": {"addressBookSyncWaitSeconds": )") +
                      c.value + "}}}"
                : std::string("{}");
    std::string error;
    // The host may refuse to start with a malformed value. That is accepted only where the default
    // is expected; a value that should set its own limit must get through.
    if (kelhost::StartHost(options, &error)) {
      EXPECT_EQ(CNimbracardsBiz::SyncWaitLimitMs(), c.limitMs);
      kelhost::StopHost();
    } else {
      EXPECT_EQ(c.limitMs, 300000u) << "refused: " << error;  // the host refused the value
    }
    std::error_code ec;
    // Runs after the host has stopped, when it no longer uses the directory. The error code keeps
    // a failed removal from throwing out of the test.
    std::filesystem::remove_all(pattern, ec);
  }
}

TEST(NimbraSyncLines, CountLinesFollowTheCountsGiven) {
  struct ListCase {
    const wchar_t *added, *merged, *downloaded, *line;
  };
  // An empty text means that the count was not given, which is not the same as "0". The download
  // count is shown when the other two are empty. With 3 added, merged empty and 9 downloaded there
  // is no line at all.
  const ListCase lists[] = {
      {L"0", L"4", L"", L"\r\n合并数:4"},
      {L"3", L"0", L"", L"\r\n新增数:3"},
      {L"3", L"4", L"", L"\r\n新增数:3 合并数:4"},
      {L"0", L"0", L"", L""},
      {L"", L"", L"9", L"\r\n下载数:9"},
      {L"", L"", L"0", L""},
      {L"3", L"", L"9", L""},
  };
  for (const ListCase& c : lists) {
    NimbraListCountContext counts;
    counts.addedCount = c.added;
    counts.mergedCount = c.merged;
    counts.downloadCount = c.downloaded;
    EXPECT_EQ(CNimbracardsBiz::ListCountLine(counts), c.line)
        << "A=" << c.added << " M=" << c.merged << " D=" << c.downloaded;
  }
  struct OverrideCase {
    const char *fail, *success;
    const wchar_t* line;
  };
  // Failures come before successes, and a count of "0" is left out together with its caption, so
  // no stray blank remains between the parts.
  const OverrideCase overrides[] = {
      {"0", "5", L"\r\n成功数:5"},
      {"2", "0", L"\r\n失败数:2"},
      {"2", "5", L"\r\n失败数:2 成功数:5"},
      {"0", "0", L""},
  };
  for (const OverrideCase& c : overrides)
    EXPECT_EQ(CNimbracardsBiz::OverrideCountLine(c.fail, c.success), c.line)
        << "F=" << c.fail << " S=" << c.success;
}

TEST_F(NimbraSync, TheToastCarriesTheAddressBookLayoutAndItsText) {
  // No WaitIdle follows, so both calls must have reached the publisher by the time RunOnQueue
  // returns.
  kelhost::RunOnQueue(1, [] {
    ShowNimbraToast(L"同步成功\r\n新增数:3");
    ShowNimbraToast(L"");
  });
  const auto toasts = scalora_.Take();
  ASSERT_EQ(toasts.size(), 1u);  // an empty text shows nothing
  EXPECT_EQ(toasts[0].layout, L"Scalora_Addrbook");
  EXPECT_EQ(toasts[0].order, 0);
  EXPECT_EQ(toasts[0].flags, 0u);
  EXPECT_EQ(toasts[0].duration, 6000);
  EXPECT_EQ(toasts[0].key1, 10);
  EXPECT_EQ(toasts[0].key2, 0);
  EXPECT_TRUE(toasts[0].keyTextsNull);
  EXPECT_EQ(toasts[0].content, L"同步成功\r\n新增数:3");
  EXPECT_EQ(toasts[0].callback, CKickoffLogoutScalor::Instance());

  // Without a property bag or without the toast plug-in nothing is shown.
  scalora_.refuseProps = true;
  kelhost::RunOnQueue(1, [] { ShowNimbraToast(L"x"); });
  // Restored before the plug-in is withdrawn, so that the second attempt fails for the missing
  // publisher alone and not for the refused bag.
  scalora_.refuseProps = false;
  kelhost::UnregisterPublisher("Scalora");
  kelhost::RunOnQueue(1, [] { ShowNimbraToast(L"x"); });
  EXPECT_TRUE(scalora_.Take().empty());
}

TEST_F(NimbraSync, ToastButtonsAndLinkAnswerByName) {
  struct Case {
    bool link;
    const wchar_t* name;
    Scalora::BizCallbackResult answer;
    size_t relogons;
    size_t pagesOpened;
  };
  // Names are matched whole and with their case: "btn_Close" and "modifypswd " with a blank do
  // nothing. Buttons and links also have separate sets of names, so "modifypswd" has no effect as
  // a button, nor "btn_relogon" as a link. An unknown name keeps the toast open.
  const Case cases[] = {
      {false, L"btn_close", Scalora::kCloseWindow, 0, 0},
      {false, L"btn_relogon", Scalora::kCloseWindow, 1, 0},
      {false, L"btn_Close", Scalora::kKeepWindow, 0, 0},
      {false, L"modifypswd", Scalora::kKeepWindow, 0, 0},
      {false, L"", Scalora::kKeepWindow, 0, 0},
      {true, L"modifypswd", Scalora::kCloseWindow, 0, 1},
      {true, L"btn_relogon", Scalora::kKeepWindow, 0, 0},
      {true, L"modifypswd ", Scalora::kKeepWindow, 0, 0},
  };
  CKickoffLogoutScalor* callback = CKickoffLogoutScalor::Instance();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.link ? "link " : "button ") + std::to_string(c.answer));
    // Launches and host messages are emptied in each round, since the checks below compare totals
    // for this one case.
    kel::win32::ResetLaunchStandIns();
    kelhost::TakeHostMessages();
    const kel::KelString name(c.name);
    const auto answer = c.link ? callback->OnLink(nullptr, nullptr, name)
                               : callback->OnButton(nullptr, nullptr, name);
    EXPECT_EQ(answer, c.answer);
    // The message may still be on its way through a queue when the callback returns, so the count
    // is taken after the host goes idle.
    kelhost::WaitIdle();
    const auto messages = kelhost::TakeHostMessages();
    ASSERT_EQ(messages.size(), c.relogons);
    if (!messages.empty()) {
      EXPECT_EQ(messages[0].targetModule, 101);
      EXPECT_EQ(messages[0].messageId, 213);
      EXPECT_TRUE(messages[0].payload.empty());
    }
    EXPECT_EQ(kel::win32::TakeLaunchCalls().size(), c.pagesOpened);
  }
}

TEST_F(NimbraSync, ThePasswordPageIsTheConfiguredOneElseTheDefault) {
  // An empty setting counts as not configured, and the built-in page is opened in its place.
  ASSERT_TRUE(kelhost::SetServerSetting("passwordFindUrl", ""));
  kel::win32::ResetLaunchStandIns();
  kelhost::TakeLogLines();
  CKickoffLogoutScalor::Instance()->ModifyPassword();
  auto calls = kel::win32::TakeLaunchCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file, L"http://passport.ombrel.example/password/find");
  EXPECT_EQ(calls[0].showCommand, 1);
  bool logged = false;
  // The log must carry the address that was really chosen, here the default, not the empty
  // setting.
  for (const auto& line : kelhost::TakeLogLines())
    logged = logged || line.text.find(
                           "GetPassword get-pwd-url=http://passport.ombrel.example/"
                           "password/find") != std::string::npos;
  EXPECT_TRUE(logged);

  // The setting changes without clearing the account state or restarting, so ModifyPassword has to
  // read it on each call and not keep the first answer.
  ASSERT_TRUE(kelhost::SetServerSetting("passwordFindUrl", "https://pw.example/password/find"));
  CKickoffLogoutScalor::Instance()->ModifyPassword();
  calls = kel::win32::TakeLaunchCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].file, L"https://pw.example/password/find");
}

}  // namespace
