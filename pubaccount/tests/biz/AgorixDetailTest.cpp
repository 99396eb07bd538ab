// An account's detail and menu files, the menu read for the chat view, the detail
// refresh against an account platform on loopback, and opening a conversation.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/KelData.h"
#include "framework/KelCompatibleEvent.h"
#include "platform/host/control/HostControl.h"
#include "platform/loopback/LoopbackHttpServer.h"
#include "platform/testkit/HostFixture.h"
#include "platform/testkit/UsageCounts.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "pubaccount/biz/AgorixDetail.h"
#include "pubaccount/biz/AgorixRequest.h"
#include "pubaccount/util/AgorixUtil.h"
#include "toolkit/TextConv.h"
#include "toolkit/TransportFileUtil.h"
#include "toolkit/UserPath.h"

namespace {

namespace fs = std::filesystem;

// Stands in for the window side and writes down what it is told. Calls arrive on the host's queue
// threads while the test body runs on its own, so the text log, the menus and the thread ids are
// touched under one lock.
class RecordingUISide : public kel::KelUIPublisherV2, public IAgorixUISide {
 public:
  void OnAgorixListLoaded(const std::vector<IKelFriendInfo*>&) override {}
  void OnAttachmentStatus(const AgorixAttachmentStatus&) override {}
  void SetCurrentAccount(const std::string& accountId) override { Note("current " + accountId); }
  void OpenSubscribeChatDlg(const kel::KelString& accountId,
                            const kel::KelString& displayName) override {
    Note("subscribe-chat " + accountId.ToUTF8() + " " + displayName.ToUTF8());
  }
  void OpenChatFromList(const kel::KelString& accountId) override {
    Note("chat " + accountId.ToUTF8());
  }
  // Keeps a full copy of the menu list, because the reference is only good for the duration of the
  // call. Menus go into their own vectors and not into the text log, so TakeCalls does not report
  // them.
  void OnMenusLoaded(const std::string& address,
                     const std::vector<AgorixMenuItem>& menus) override {
    std::lock_guard<std::mutex> guard(lock);
    menuAddresses.push_back(address);
    this->menus.push_back(menus);
    threads.push_back(std::this_thread::get_id());
  }
  void Note(const std::string& text) {
    std::lock_guard<std::mutex> guard(lock);
    calls.push_back(text);
    threads.push_back(std::this_thread::get_id());
  }
  // Hands over the log and leaves it empty in one locked step, so a call that arrives meanwhile
  // lands in the next batch and is not lost. The thread ids stay behind and keep growing.
  std::vector<std::string> TakeCalls() {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> out;
    out.swap(calls);
    return out;
  }

  std::mutex lock;
  std::vector<std::string> calls;
  std::vector<std::string> menuAddresses;
  std::vector<std::vector<AgorixMenuItem>> menus;
  // One id per recorded call or menu delivery, in order of arrival. It is cleared by hand where a
  // test needs index 0 to belong to the current case.
  std::vector<std::thread::id> threads;
};

// Replaces the biz's own lookups once passed to SetPeerOps. It has no lock, so tests fill the
// contacts before they queue work and read the records after the queues have gone idle.
class RecordingPeerOps : public agorix::IAgorixPeerOps {
 public:
  bool FindAccountContact(const std::string& account, agorix::AccountContact& out) override {
    for (const auto& known : contacts) {
      if (known.userId == account) {
        out = known;
        return true;
      }
    }
    return false;
  }
  // Joins id and recent kind into one string, for instance "sub6 6", so a test can compare a whole
  // list of updates at once.
  void UpdateRecentContact(const agorix::KelPublicMsgStruct& record) override {
    recents.push_back(record.accountId.ToUTF8() + " " + std::to_string(record.recentKind));
  }
  void SaveChatMsgToHistory(const ExplodedTime&,
                            const std::string&,
                            const kel::KelString&,
                            const std::string&,
                            bool,
                            const kel::KelString&) override {}
  void GetPublicDetail(const kel::KelString& accountId) override {
    details.push_back(accountId.ToUTF8());
  }
  std::vector<agorix::AccountContact> contacts;
  std::vector<std::string> recents;
  std::vector<std::string> details;
};

// Learns which thread serves a queue by running a task there. The task writes a local through a
// reference, so this depends on RunOnQueue returning only after the task has run.
std::thread::id QueueThread(int queue) {
  std::thread::id id;
  kelhost::RunOnQueue(queue, [&] { id = std::this_thread::get_id(); });
  return id;
}

class AgorixDetailTest : public kelhost::HostFixture {
 protected:
  // Prepares the owner, the platform number and the two recorders. The owner id 10001 must match
  // the one in Folder, and 12590 is the prefix that the tests' long account ids carry.
  void SetUp() override {
    HostFixture::SetUp();
    ASSERT_TRUE(kelhost::SetOwnerRecord({{"userId", "10001"}, {"mobile", "8613800000001"}}));
    ASSERT_TRUE(kelhost::SetServerSetting("platformNumber", "12590"));
    kelhost::RegisterPublisher(kAgorixModuleName, Biz(), &ui_);
    Biz()->SetPeerOps(&ops_);
    // The biz is one shared instance, so a "subscribed just now" mark may survive from an earlier
    // test. Taking it here clears it, otherwise the first detail reply could open a conversation
    // nobody asked for.
    Biz()->TakeSubscribedJustNow();
    SetOnline(3);
  }
  // The order matters: the queues are drained first, because a late task could still call the
  // recorders, which are members of this fixture and die with it. Only then are they detached from
  // the biz.
  void TearDown() override {
    kelhost::WaitIdle();
    Biz()->SetPeerOps(nullptr);
    Biz()->TakeSubscribedJustNow();
    kelhost::UnregisterPublisher(kAgorixModuleName);
    HostFixture::TearDown();
  }
  // Sends the login state the way the host does, as a command object. The tests use 3 for logged
  // on and 4 for logged off.
  void SetOnline(int state) {
    // The state object lives on the stack, so Release does nothing; a Release that deleted it
    // would free memory that was never allocated. The command is handled before this function
    // returns.
    struct State : IKelCompatibleState {
      void Release() override {}
    } value;
    value.state = state;
    kel::KelCommandObjectV2 command(2, kCompatibleEventCommandName, &value);
    Biz()->OnCommandObjExecute(&command);
  }
  static AgorixBiz* Biz() { return AgorixBiz::Instance(); }
  static std::wstring Folder(const std::string& id) {
    return agorix::GetAgorixAccountFolder("10001", id);
  }
  // Lists the paths of everything under the data root, folders included, so a stray empty folder
  // shows up as a change too. Contents are not compared, only paths.
  std::vector<std::string> AllFiles() {
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dataRoot(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      out.push_back(it->path().string());
    return out;
  }

  RecordingUISide ui_;
  RecordingPeerOps ops_;
};

TEST_F(AgorixDetailTest, MenuAndDetailFilesGoToTheAccountFolder) {
  const std::string menu = "<body><pa_uuid>x</pa_uuid><menulist/></body>";
  const std::string detail = "<body><publicaccount><name>名字</name></publicaccount></body>";
  kelhost::RunOnQueue(2, [&] {
    // The menu's id is normalised; the detail's is used as given.
    Biz()->SaveMenuFile(menu, "sip:12590Acc7@pa.example");
    Biz()->SaveDetailFile(detail, "acc7");
  });
  EXPECT_EQ(agorix::LoadCompressedTextFile(Folder("acc7") + L"PubMenu"), Utf8StringToWide(menu));
  EXPECT_EQ(agorix::LoadCompressedTextFile(Folder("acc7") + L"Info"), Utf8StringToWide(detail));
  // The lookup normalises its argument as well, and the scheme may be in capitals: "PUB:12590acc7"
  // finds the file saved under "acc7".
  EXPECT_TRUE(agorix::HasDetailFile("PUB:12590acc7"));
  EXPECT_FALSE(agorix::HasDetailFile("acc8"));
  fs::create_directories(fs::path(Folder("acc9")) / "Info");
  EXPECT_FALSE(agorix::HasDetailFile("acc9")) << "a folder named Info is no detail file";

  // Ids that could leave the cache folder write nothing anywhere.
  const std::vector<std::string> before = AllFiles();
  // Covers parent folders, both kinds of separator, the empty id and a control character. Both
  // savers get each id, since one normalises it and the other takes it as given and so each needs
  // its own check.
  for (const char* id : {"../evil", "a/b", "..", "a\\b", "", "x\x01y"}) {
    kelhost::RunOnQueue(2, [&] {
      Biz()->SaveMenuFile(menu, id);
      Biz()->SaveDetailFile(detail, id);
    });
    EXPECT_FALSE(agorix::HasDetailFile(id)) << id;
  }
  EXPECT_EQ(AllFiles(), before);

  // Without an owner nothing is written.
  ASSERT_TRUE(kelhost::SetOwnerRecord({}));
  // "acc10" is a well-formed id, so the missing owner is the only thing that can stop this write.
  kelhost::RunOnQueue(2, [&] { Biz()->SaveDetailFile(detail, "acc10"); });
  EXPECT_EQ(AllFiles(), before);
}

TEST_F(AgorixDetailTest, AMenuTextReachesTheChatViewAsACopy) {
  // Fetched before the loop so that each delivery can be compared with queue 1, although the
  // parsing itself runs on queue 2.
  const std::thread::id uiThread = QueueThread(1);
  struct Case {
    std::string text;
    bool posted;
    std::string address;
    std::vector<std::string> shape;  // per item: "commandid|title|type|priority|children"
  };
  // The entities are escaped twice to show how often each field is decoded. The XML parser turns
  // "a&amp;amp;b" into "a&amp;b"; the command id is decoded once more to "a&b", while the title
  // stops at "t&amp;".
  const std::string item =
      "<item><commandid>a&amp;amp;b</commandid><title>t&amp;amp;</title>"
      "<type>1</type><priority>2</priority></item>";
  // A list is posted when the root is "body" and it holds a "menulist", even an empty one. Numbers
  // that do not parse become 0 and oversized ones stop at the int limits, so 99999999999 gives
  // 2147483647. The item "c2" counts three children, the last being "c3", whose own submenu is
  // dropped.
  const std::vector<Case> cases = {
      {"<body><pa_uuid>acc1</pa_uuid><menulist>" + item +
           "<item><commandid>c2</commandid><title>二</title><type>2</type><priority>x</priority>"
           "<submenu>" +
           item + item + "<item><commandid>c3</commandid><submenu>" + item +
           "</submenu></item>"
           "</submenu></item></menulist></body>",
       true,
       "acc1",
       {"a&b|t&amp;|1|2|0", "c2|二|2|0|3"}},
      {"<body><menulist/></body>", true, "", {}},
      {"<body><pa_uuid>acc1</pa_uuid><menulist><item><type>99999999999</type>"
       "<priority>-99999999999</priority></item></menulist></body>",
       true,
       "acc1",
       {"||2147483647|-2147483648|0"}},
      {"<body><pa_uuid>acc1</pa_uuid></body>", false, "", {}},
      {"<other><menulist/></other>", false, "", {}},
      {"not xml at all", false, "", {}},
      {"", false, "", {}},
      {"<body><menulist>" + item + "<item><commandid>cut",
       true,
       "",
       {"a&b|t&amp;|1|2|0", "cut|||0|0|0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    {
      // Empties the earlier case's results so that index 0 and the size check below speak of this
      // case alone.
      std::lock_guard<std::mutex> guard(ui_.lock);
      ui_.menus.clear();
      ui_.menuAddresses.clear();
      ui_.threads.clear();
    }
    // Parsing runs on queue 2 and posts the result to queue 1, so the idle wait after it is needed
    // before anything is read.
    kelhost::RunOnQueue(2,
                        [&] { Biz()->ParsePublicMenu(kel::KelString(Utf8StringToWide(c.text))); });
    kelhost::WaitIdle();
    std::lock_guard<std::mutex> guard(ui_.lock);
    if (!c.posted) {
      EXPECT_TRUE(ui_.menus.empty());
      continue;
    }
    ASSERT_EQ(ui_.menus.size(), 1u);
    EXPECT_EQ(ui_.threads[0], uiThread);
    EXPECT_EQ(ui_.menuAddresses[0], c.address);
    std::vector<std::string> shape;
    for (const AgorixMenuItem& menu : ui_.menus[0]) {
      shape.push_back(menu.commandid.ToUTF8() + "|" + menu.title.ToUTF8() + "|" +
                      std::to_string(menu.type) + "|" + std::to_string(menu.priority) + "|" +
                      std::to_string(menu.submenu.size()));
      // The item "c3" in the first case carries a submenu of its own; it must arrive as a child
      // without children.
      for (const AgorixMenuItem& child : menu.submenu)
        EXPECT_TRUE(child.submenu.empty()) << "only two levels are read";
    }
    // For text that breaks off inside an item only the complete item before the break is compared.
    // How much of the broken one survives is left open.
    if (c.text.find("cut") != std::string::npos) {
      ASSERT_GE(shape.size(), 1u);
      EXPECT_EQ(shape[0], c.shape[0]);
    } else {
      EXPECT_EQ(shape, c.shape);
    }
  }
}

TEST_F(AgorixDetailTest, OpeningAConversationFollowsTheAccountKind) {
  // Each contact is id, name and kind. Kind "6" is opened as a subscription and "1" as an ordinary
  // chat; the quotes in the second name check that a name with quotes does no harm on the way.
  ops_.contacts = {{"sub6", "订阅号", "6"}, {"svc1", "Service \"1\"", "1"}};
  // Gives "svc1" stored details, so opening it must not ask for them again, while "sub6" has none
  // and must trigger one request.
  kelhost::RunOnQueue(2, [] { AgorixBiz::Instance()->SaveDetailFile("<body/>", "svc1"); });
  // Discards what was counted before, so the loop sees only the events and counts its own openings
  // cause.
  kelhost::TakeUsageCounts();
  kelhost::TakeMetricboxEvents();
  const std::thread::id uiThread = QueueThread(1);
  struct Case {
    std::string account;
    int online;
    std::vector<std::string> calls;
    std::vector<std::string> recents;
    std::vector<std::string> details;  // detail requests: only without an "Info" file
    std::string event;                 // "" when none
  };
  // Kind "6" gives recent kind 6 and two window calls, first making the account current and then
  // opening it. Kind "1" gives recent kind 5 and a single call. The three last cases stop before
  // any side effect.
  const std::vector<Case> cases = {
      {"sub6",
       3,
       {"current sub6", "subscribe-chat sub6 订阅号"},
       {"sub6 6"},
       {"sub6"},
       "\"公众号ID\":\"sub6\",\"公众号类型\":\"6\""},
      {"svc1", 3, {"chat svc1"}, {"svc1 5"}, {}, "\"公众号ID\":\"svc1\",\"公众号类型\":\"1\""},
      {"sub6", 4, {}, {}, {}, ""},     // logged off: only a log line
      {"", 3, {}, {}, {}, ""},         // no account
      {"unknown", 3, {}, {}, {}, ""},  // not in the host's list
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account + " " + std::to_string(c.online));
    // Set for each case, since the state outlives a case: without it the two cases after the
    // logged-off one would stop for the wrong reason.
    SetOnline(c.online);
    ops_.recents.clear();
    ops_.details.clear();
    kelhost::TakeLogLines();
    kelhost::RunOnQueue(2, [&] { Biz()->OnAgorixListOpenChatDlg(c.account); });
    kelhost::WaitIdle();
    EXPECT_EQ(ui_.TakeCalls(), c.calls);
    EXPECT_EQ(ops_.recents, c.recents);
    EXPECT_EQ(ops_.details, c.details);
    // Taken in every case, also when none is expected, so that a stray event fails the case that
    // caused it and does not leak into the next.
    const std::vector<kelhost::MetricboxEvent> events = kelhost::TakeMetricboxEvents();
    const std::vector<std::string> counts = kelhost::TakeUsageCounts();
    if (c.event.empty()) {
      EXPECT_TRUE(events.empty());
      EXPECT_TRUE(counts.empty());
    } else {
      ASSERT_EQ(events.size(), 1u);
      EXPECT_EQ(events[0].code, 0x0A010002);
      EXPECT_EQ(events[0].text, c.event);
      EXPECT_EQ(counts, std::vector<std::string>{"NewContactTab_PublicSign_ChoosePublicSign"});
    }
    if (c.online == 4) {
      bool logged = false;
      for (const kelhost::LogLine& line : kelhost::TakeLogLines())
        logged = logged || line.text.find("[公众号]--[登录状态] bLogon= 0") != std::string::npos;
      EXPECT_TRUE(logged);
    }
    std::lock_guard<std::mutex> guard(ui_.lock);
    // The ids pile up over all cases because TakeCalls leaves them in place, so this covers each
    // window call made so far.
    for (const std::thread::id& id : ui_.threads)
      EXPECT_EQ(id, uiThread);
  }
  // Statistics values are JSON text: a quote in the kind stays inside its value.
  EXPECT_EQ(agorix::OpenChatUsageText("a\"b", "6\\").ToUTF8(),
            "\"公众号ID\":\"a\\\"b\",\"公众号类型\":\"6\\\\\"");
}

// The detail refresh: the request's fields in order; a reply adds the account to the
// host's list under its normalised id, stores "Info" and the logo; right after a
// subscription it opens the conversation once.
TEST_F(AgorixDetailTest, ADetailRefreshStoresTheAccountAndOpensItOnceAfterSubscribing) {
  kelstub::LoopbackHttpServer platform;
  ASSERT_TRUE(platform.IsListening());
  // Points the biz at the loopback server, so the request and the logo download can both be
  // answered and recorded here.
  ASSERT_TRUE(kelhost::SetServerSetting("platformAddress", platform.BaseUrl()));
  const std::string reply =
      "<body><publicaccount><pa_uuid>sip:12590accd@pa.example</pa_uuid><intro>简介</intro>"
      "<name>Detail</name><accounttype>6</accounttype><logo>" +
      platform.BaseUrl() + "/logo/d.jpg</logo></publicaccount></body>";
  kelstub::HttpScriptedAnswer answer;
  answer.body = reply;
  answer.contentType = "text/xml";
  platform.Answer("/interface/index.php", answer);
  kelstub::HttpScriptedAnswer logo;
  logo.body = "JPEG-D";
  logo.contentType = "image/jpeg";
  platform.Answer("/logo/d.jpg", logo);
  // The opener looks the account up through the peer ops, which do not see the list the reply is
  // added to. Without this entry the conversation would not open.
  ops_.contacts = {{"accd", "Detail", "6"}};

  // Must be set before the refresh, because the reply handler takes the mark when it decides
  // whether to open the conversation.
  Biz()->SetSubscribedJustNow();
  kelhost::RunOnQueue(
      2, [] { AgorixBiz::Instance()->RefreshPublicDetail("sip:12590accd@pa.example"); });
  kelhost::WaitIdle();
  kelhost::WaitIdle();  // the logo after the reply
  std::vector<kelstub::HttpRecordedRequest> requests = platform.Requests();
  ASSERT_GE(requests.size(), 2u);
  const std::string& body = requests[0].body;
  EXPECT_NE(body.find("<msgname>getpublicdetail</msgname>"), std::string::npos);
  const size_t id = body.find("<pa_uuid>sip:12590accd@pa.example</pa_uuid>");
  const size_t time = body.find("<updatetime>");
  ASSERT_NE(id, std::string::npos) << body;
  ASSERT_NE(time, std::string::npos) << body;
  // Both fields are present by now, so comparing their offsets checks the order in which they are
  // written.
  EXPECT_LT(id, time);
  EXPECT_EQ(requests[1].path, "/logo/d.jpg");
  // The logo address comes out of the reply and may name some other host, so the user's identity
  // header must not go along with the download.
  EXPECT_TRUE(requests[1].Header("X-3GPP-Intended-Identity").empty());

  IKelPublicAccountList* list = agorix::FriendListData()->GetPublicAccountList();
  ASSERT_NE(list, nullptr);
  IKelFriendInfo* entry = nullptr;
  for (int i = 0; i < list->GetCount(); ++i)
    if (list->GetItem(i) && std::string(list->GetItem(i)->GetUserId()) == "accd")
      entry = list->GetItem(i);
  ASSERT_NE(entry, nullptr);
  EXPECT_STREQ(entry->GetDisplayName(), "Detail");
  EXPECT_STREQ(entry->GetImpresa(), "简介");
  EXPECT_STREQ(entry->GetAccountKind(), "6");
  EXPECT_STREQ(entry->GetGroupId(), "9999980");
  EXPECT_STREQ(entry->GetTypeName(), "FriendList");
  // The file holds the reply's text as received, not a version rebuilt from the parsed fields.
  EXPECT_EQ(agorix::LoadCompressedTextFile(Folder("accd") + L"Info"), Utf8StringToWide(reply));
  std::string bytes;
  ASSERT_TRUE(ReadFileToString((Folder("accd") + L"accd.jpg").c_str(), bytes));
  EXPECT_EQ(bytes, "JPEG-D");
  EXPECT_EQ(ui_.TakeCalls(),
            (std::vector<std::string>{"current accd", "subscribe-chat accd Detail"}));
  EXPECT_TRUE(ops_.details.empty()) << "the opener found the stored details";

  // A second reply opens nothing; a failed logo download keeps the logo there is.
  logo.status = 404;
  logo.body = "";
  platform.Answer("/logo/d.jpg", logo);
  kelhost::RunOnQueue(2, [] { AgorixBiz::Instance()->RefreshPublicDetail("accd"); });
  kelhost::WaitIdle();
  kelhost::WaitIdle();
  // The first reply used up the mark and nobody set it again, so a plain refresh updates the data
  // without opening a window.
  EXPECT_TRUE(ui_.TakeCalls().empty());
  ASSERT_TRUE(ReadFileToString((Folder("accd") + L"accd.jpg").c_str(), bytes));
  EXPECT_EQ(bytes, "JPEG-D");

  // Replies that are no detail: nothing stored, nothing added, the old file kept.
  const int count = list->GetCount();
  // Each pair is a status and a body. {500, reply} carries a perfectly good document, so it shows
  // that the status alone is enough to reject it; the others fail on their content with status
  // 200.
  for (const std::pair<int, std::string>& bad : std::vector<std::pair<int, std::string>>{
           {200, "not xml"}, {200, "<body><other/></body>"}, {500, reply}, {200, ""}}) {
    answer.status = bad.first;
    answer.body = bad.second;
    platform.Answer("/interface/index.php", answer);
    kelhost::RunOnQueue(2, [] { AgorixBiz::Instance()->RefreshPublicDetail("accd"); });
    kelhost::WaitIdle();
    EXPECT_EQ(list->GetCount(), count) << bad.second;
  }
  EXPECT_EQ(agorix::LoadCompressedTextFile(Folder("accd") + L"Info"), Utf8StringToWide(reply));

  // With the biz's own lookups the account just added is found in the host's list.
  Biz()->SetPeerOps(nullptr);
  // The last bad answer was an empty body, so the good one is restored before the next refresh.
  answer.status = 200;
  answer.body = reply;
  platform.Answer("/interface/index.php", answer);
  Biz()->SetSubscribedJustNow();
  kelhost::RunOnQueue(2, [] { AgorixBiz::Instance()->RefreshPublicDetail("accd"); });
  kelhost::WaitIdle();
  kelhost::WaitIdle();
  // The peer ops are gone, so the opener can only know name and kind from the entry that the first
  // refresh put into the host's list. The calls must be the same as with the recorder.
  EXPECT_EQ(ui_.TakeCalls(),
            (std::vector<std::string>{"current accd", "subscribe-chat accd Detail"}));

  // A logo address that is not http or https is never fetched.
  const size_t asked = platform.Requests().size();
  kelhost::RunOnQueue(2, [] {
    AgorixBiz::Instance()->ApplyDetail(kel::KelString(L"file:///etc/passwd"),
                                       kel::KelString(L"accd"));
    // An account without a logo has an empty address, which must not lead to a request either.
    AgorixBiz::Instance()->ApplyDetail(kel::KelString(), kel::KelString(L"accd"));
  });
  kelhost::WaitIdle();
  EXPECT_EQ(platform.Requests().size(), asked);
}

}  // namespace
