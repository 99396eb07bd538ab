// The public-account biz publisher inside a host stand-in: its registrations, the host's
// commands, the UI side it reports to on queue 1, usage counts, the markup settings it
// supplies, and its start against an account platform on loopback.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "data/KelData.h"
#include "framework/KelAttachmentStatus.h"
#include "framework/KelCompatibleEvent.h"
#include "framework/KelServices.h"
#include "platform/host/control/HostControl.h"
#include "platform/host/control/ServiceControl.h"
#include "platform/loopback/LoopbackHttpServer.h"
#include "platform/testkit/HostFixture.h"
#include "platform/testkit/UsageCounts.h"
#include "pubaccount/biz/AgorixBiz.h"
#include "toolkit/MicroTime.h"

namespace {

// The plug-in's UI side as the tests see it: what the biz handed over, and on which
// thread.
class RecordingUISide : public kel::KelUIPublisherV2, public IAgorixUISide {
 public:
  // Copies the ids during the call and keeps no item pointers, so later checks don't depend on how
  // long the items live. A null item or a null id is recorded as an empty string, which keeps the
  // positions in the list intact.
  void OnAgorixListLoaded(const std::vector<IKelFriendInfo*>& items) override {
    std::lock_guard<std::mutex> guard(lock);
    std::vector<std::string> ids;
    for (IKelFriendInfo* item : items)
      ids.push_back(item && item->GetUserId() ? item->GetUserId() : "");
    lists.push_back(ids);
    threads.push_back(std::this_thread::get_id());
  }
  void OnAttachmentStatus(const AgorixAttachmentStatus& status) override {
    std::lock_guard<std::mutex> guard(lock);
    statuses.push_back(status);
    threads.push_back(std::this_thread::get_id());
  }

  // Guards the three vectors, which queue threads fill and the test thread reads. Both callbacks
  // push to threads, so an index into it matches an index into lists only as long as no attachment
  // status has arrived.
  std::mutex lock;
  std::vector<std::vector<std::string>> lists;
  std::vector<AgorixAttachmentStatus> statuses;
  std::vector<std::thread::id> threads;
};

// A host object handed over with a command, counting its releases.
class CountingEvent : public IKelCompatibleEvent {
 public:
  // Counts and does not delete, so tests can put the event on the stack and check exactly how
  // often the biz let go of it.
  void Release() override { ++releases; }
  int releases = 0;
};

class CountingState : public IKelCompatibleState {
 public:
  // The state value lives in the base class, where the biz reads it; the constructor only fills it
  // in.
  explicit CountingState(int value) { state = value; }
  void Release() override { ++releases; }
  int releases = 0;
};

// The id is a local captured by reference, which relies on RunOnQueue returning only after the
// function has run.
std::thread::id QueueThread(int queue) {
  std::thread::id id;
  kelhost::RunOnQueue(queue, [&] { id = std::this_thread::get_id(); });
  return id;
}

class AgorixBizTest : public kelhost::HostFixture {
 protected:
  // Registering the publisher may itself leave registrations behind, so both records are emptied
  // here and a test sees just what it causes.
  void SetUp() override {
    HostFixture::SetUp();
    kelhost::RegisterPublisher(kAgorixModuleName, AgorixBiz::Instance(), &ui_);
    kelhost::TakeNameRegistrations();
    kelhost::TakeEventSubscriptions();
  }
  // The biz outlives each test, so its state is reset for the next one. The wait comes first to
  // let queued work end, and the reset runs on queue 2, the queue the tests also use for StartUp.
  void TearDown() override {
    kelhost::WaitIdle();
    kelhost::RunOnQueue(2, [] { AgorixBiz::Instance()->ResetState(); });
    HostFixture::TearDown();
  }

  // Sends the host's logon command with the given state: 3 brings the biz online and 4 takes it
  // offline. The state object lives on the stack and is valid only during the call.
  void SetOnline(int value) {
    CountingState state(value);
    kel::KelCommandObjectV2 command(2, kCompatibleEventCommandName, &state);
    ASSERT_TRUE(Biz()->OnCommandObjExecute(&command));
  }

  static AgorixBiz* Biz() { return AgorixBiz::Instance(); }
  RecordingUISide ui_;
};

TEST_F(AgorixBizTest, RegistersItsModuleWithNameServiceAndEventLayer) {
  // One call must register exactly once with each service, under the same module name. The Take
  // calls empty their records, so the later steps count from zero again.
  Biz()->RegisterWithHost();
  const std::vector<kelhost::NameRegistration> names = kelhost::TakeNameRegistrations();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(names[0].event, 200);
  EXPECT_EQ(names[0].kind, 1);
  EXPECT_EQ(names[0].module, 0);
  EXPECT_EQ(names[0].registry, 0);
  EXPECT_EQ(names[0].name, "com.quendo.gzpingtai");
  const std::vector<kelhost::NameRegistration> events = kelhost::TakeEventSubscriptions();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].event, 100);
  EXPECT_EQ(events[0].kind, 2);
  EXPECT_EQ(events[0].module, 0);
  EXPECT_EQ(events[0].name, "com.quendo.gzpingtai");

  // Without the name service the event layer still gets its subscription; without the
  // framework nothing happens.
  kelhost::SetServiceAbsent(kKelNameServiceId, true);
  Biz()->RegisterWithHost();
  EXPECT_TRUE(kelhost::TakeNameRegistrations().empty());
  EXPECT_EQ(kelhost::TakeEventSubscriptions().size(), 1u);
  kelhost::SetServiceAbsent(kKelNameServiceId, false);
  // The framework is hidden just for the one call and put back before the checks, so the teardown
  // finds it again.
  kelhost::SetFrameworkV1Absent(true);
  Biz()->RegisterWithHost();
  kelhost::SetFrameworkV1Absent(false);
  EXPECT_TRUE(kelhost::TakeNameRegistrations().empty());
  EXPECT_TRUE(kelhost::TakeEventSubscriptions().empty());
}

TEST_F(AgorixBizTest, LogonStateFollowsCommandTwo) {
  struct Case {
    int start;
    int state;
    int online;
  };
  // State 3 means online; 4 and 0 mean offline; the other values tried here (7, 1 and -3) leave
  // the earlier state as it was. State 7 is tried from both sides: from 0 it stays 0, from 1 it
  // stays 1.
  const std::vector<Case> cases = {
      {0, 3, 1}, {1, 4, 0}, {1, 0, 0}, {0, 7, 0}, {1, 7, 1}, {1, 1, 1}, {0, -3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.start << " with state " << c.state);
    // Brings the shared instance to the starting state through the command itself, as 3 gives
    // online and 4 offline.
    SetOnline(c.start == 1 ? 3 : 4);
    CountingState state(c.state);
    kel::KelCommandObjectV2 command(2, kCompatibleEventCommandName, &state);
    EXPECT_TRUE(Biz()->OnCommandObjExecute(&command));
    EXPECT_EQ(Biz()->online(), c.online);
    // The object is released once for ignored states as well, so a host that sends an unknown
    // value doesn't leak it.
    EXPECT_EQ(state.releases, 1);
  }
  // Leaves the shared instance online, since the last case ends offline.
  SetOnline(3);
}

TEST_F(AgorixBizTest, CommandsOfOtherNamesOrIdsTouchNothing) {
  // Starting online makes the check further down meaningful: had any of the refused commands
  // carrying state 4 been obeyed, online() would have become 0.
  SetOnline(3);
  CountingState state(4);
  CountingEvent event;
  struct Case {
    int id;
    const wchar_t* name;
    void* payload;
    bool handled;
  };
  // Name and id must both match before a payload is touched; a name that differs in its last
  // letter is refused. The right name with id 1 or 2 and a null payload counts as handled although
  // there is nothing to read or release.
  const std::vector<Case> cases = {
      {1, L"__CompatibleEvent_2_BIZV", &event, false},
      {1, L"", &event, false},
      {2, L"other", &state, false},
      {3, kCompatibleEventCommandName, &state, false},
      {208, kCompatibleEventCommandName, &state, false},  // not an attachment command
      {1, kCompatibleEventCommandName, nullptr, true},
      {2, kCompatibleEventCommandName, nullptr, true},
  };
  for (const Case& c : cases) {
    kel::KelCommandObjectV2 command(c.id, c.name, c.payload);
    EXPECT_EQ(Biz()->OnCommandObjExecute(&command), c.handled) << c.id;
  }
  EXPECT_FALSE(Biz()->OnCommandObjExecute(nullptr));
  // Refused commands leave ownership with the sender, so releasing the payload here would make the
  // sender's own release one too many.
  EXPECT_EQ(event.releases, 0);
  EXPECT_EQ(state.releases, 0);
  EXPECT_EQ(Biz()->online(), 1);
  EXPECT_FALSE(Biz()->OnSubscriptionObjEmit(nullptr));

  // The same event under the right name and id is released once, which shows that the zero above
  // came from the mismatch and not from the event.
  kel::KelCommandObjectV2 command(1, kCompatibleEventCommandName, &event);
  EXPECT_TRUE(Biz()->OnCommandObjExecute(&command));
  EXPECT_EQ(event.releases, 1);
}

TEST_F(AgorixBizTest, AttachmentStateReachesTheUISideAsACopy) {
  const std::thread::id uiThread = QueueThread(1);
  // The name plays no part for an attachment command: an empty one, an arbitrary one and the one
  // used for host events are handled alike.
  for (const wchar_t* name : {L"", L"attachment", kCompatibleEventCommandName}) {
    auto* command = new CmdAttachmentStatusUpdateInfo(name);
    command->first = L"C:/f/a.jpg";
    command->second = L"二";
    command->third = L"http://files/a.jpg";
    command->fourth = L"acc-1";
    command->firstValue = 2;
    command->secondValue = -5;
    EXPECT_TRUE(Biz()->OnCommandObjExecute(command));
    // The delete comes before WaitIdle, so a UI call that still pointed into the command would
    // read freed memory; the values have to be copied before OnCommandObjExecute returns.
    delete command;  // the host's command lives only during the call
  }
  kelhost::WaitIdle();
  std::lock_guard<std::mutex> guard(ui_.lock);
  ASSERT_EQ(ui_.statuses.size(), 3u);
  for (const AgorixAttachmentStatus& status : ui_.statuses) {
    EXPECT_EQ(status.first.str(), L"C:/f/a.jpg");
    EXPECT_EQ(status.second.str(), L"二");
    EXPECT_EQ(status.third.str(), L"http://files/a.jpg");
    EXPECT_EQ(status.fourth.str(), L"acc-1");
    EXPECT_EQ(status.firstValue, 2);
    EXPECT_EQ(status.secondValue, -5);
  }
  // The command is executed on the test's own thread, yet the results must show up on the thread
  // of queue 1.
  for (std::thread::id id : ui_.threads)
    EXPECT_EQ(id, uiThread);
}

TEST_F(AgorixBizTest, ResultsWithoutAUISideAreDropped) {
  // A UI publisher of another kind, then none at all.
  kel::KelUIPublisherV2 other;
  // Takes the place of ui_ with a publisher that does not implement IAgorixUISide, so the biz has
  // to check what kind of publisher it finds before calling it.
  kelhost::RegisterPublisher(kAgorixModuleName, Biz(), &other);
  CmdAttachmentStatusUpdateInfo command(L"");
  EXPECT_TRUE(Biz()->OnCommandObjExecute(&command));
  kelhost::RunOnQueue(2, [] { AgorixBiz::Instance()->OnAgorixListLoaded({}); });
  kelhost::UnregisterPublisher(kAgorixModuleName);
  // Still true with no publisher at all: the return value says that the command was recognised,
  // not that anyone received its result.
  EXPECT_TRUE(Biz()->OnCommandObjExecute(&command));
  // Has to come before the end of the test, since other and command are locals that queued work
  // must not outlive.
  kelhost::WaitIdle();
  std::lock_guard<std::mutex> guard(ui_.lock);
  EXPECT_TRUE(ui_.statuses.empty());
  EXPECT_TRUE(ui_.lists.empty());
}

TEST(CopyBounded128Test, CopiesAtMost128BytesAndTerminates) {
  struct Case {
    std::string source;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {std::string(200, 'a'), std::string(128, 'a')},
      {std::string(128, 'b'), std::string(128, 'b')},
      {std::string(127, 'c'), std::string(127, 'c')},
      {"acc-1", "acc-1"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // Room for 128 characters, the terminator at index 128 and one guard byte at 129. For the
    // source of 200 characters, index 127 holds the last "a", index 128 the zero and index 129
    // must still be "x".
    char destination[130];
    std::memset(destination, 'x', sizeof destination);
    CopyBounded128(destination, c.source.c_str());
    EXPECT_EQ(std::string(destination), c.expected);
    EXPECT_EQ(destination[129], 'x') << "nothing written past the 129 bytes";
  }
  char kept[129] = "kept";
  // A null source leaves the destination as it was instead of emptying it, and a null destination
  // is simply ignored.
  CopyBounded128(kept, nullptr);
  EXPECT_STREQ(kept, "kept");
  CopyBounded128(nullptr, "x");
}

TEST_F(AgorixBizTest, CountsUsageAndReportsEventsThroughTheHost) {
  Biz()->CountUsage("公众号-列表");
  // Names are cut to 63 characters, so 100 times "n" is counted as 63. The empty and the null name
  // are not counted, which leaves two entries from four calls.
  Biz()->CountUsage(std::string(100, 'n').c_str());
  Biz()->CountUsage("");
  Biz()->CountUsage(nullptr);
  const std::vector<std::string> counts = kelhost::TakeUsageCounts();
  ASSERT_EQ(counts.size(), 2u);
  EXPECT_EQ(counts[0], "公众号-列表");
  EXPECT_EQ(counts[1], std::string(63, 'n'));

  // Throws away events recorded so far, so that the single event expected below is the one
  // reported next.
  kelhost::TakeMetricboxEvents();
  Biz()->ReportUsageEvent(L"\"pa_uuid\":\"acc-1\"");
  const std::vector<kelhost::MetricboxEvent> events = kelhost::TakeMetricboxEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].operation, "RecordEvent");
  EXPECT_EQ(events[0].code, 0x0A010002);
  EXPECT_EQ(events[0].text, "\"pa_uuid\":\"acc-1\"");

  // With the receiving publisher gone the event is dropped quietly; reporting must not depend on
  // it being there.
  kelhost::UnregisterPublisher("Metricbox");
  Biz()->ReportUsageEvent(L"dropped");
  EXPECT_TRUE(kelhost::TakeMetricboxEvents().empty());
}

TEST_F(AgorixBizTest, ServiceAddressIsReadOnceWhileSet) {
  // The embedded settings name one; a later change of the setting is not seen.
  const std::string first = Biz()->GetServiceUri();
  EXPECT_EQ(first, "@pa.ombrel.example");
  // The setting is changed after the first read, so getting the old address back proves that the
  // value is kept and not looked up again.
  ASSERT_TRUE(kelhost::SetServerSetting("customerServiceAddress", "@other.example"));
  EXPECT_EQ(Biz()->GetServiceUri(), first);
}

TEST_F(AgorixBizTest, MarkupTakesThePrefixTheHostTextAndTheYear) {
  ASSERT_TRUE(kelhost::SetServerSetting("platformNumber", "12590"));
  // The rendering depends on the current year, so the input is built from the local clock; a fixed
  // year would stop matching when the year changes.
  const int year = CMicroTime::Now().ExplodeLocal().year;
  const std::string text =
      "<msg_content><create_time>" + std::to_string(year) +
      "-05-06 07:08:09</create_time><pa_uuid>sip:12590AcC-1@pa.example</pa_uuid>"
      "<media_type>10</media_type></msg_content>";
  agorix::KelPublicMsgStruct record;
  Biz()->RenderPlatformBody(text.c_str(), record);
  EXPECT_EQ(record.accountId.ToUTF8(), "acc-1");
  EXPECT_EQ(record.mediaType.ToUTF8(), "text/plain");
  // This message has no text element, so its body falls back to the host's own error text. The
  // expected value is fetched from the same resource, and the check after it makes sure that the
  // two are not equal merely by both being empty.
  EXPECT_EQ(record.body.ToUTF8(),
            kel::KelString::FromUTF8(kel::globalFrameworkV2()->GetFrameworkV1()->GetResourceString(
                                         "IDS_CHATHISTORY_RECV_ERRORMSG", -1))
                .ToUTF8());
  EXPECT_FALSE(record.body.IsEmpty());

  const std::string article =
      "<article><item><media_uuid>f1</media_uuid><title>T</title></item></article>";
  // A date in the current year is written without the year, while an older one carries it. If the
  // year were 2030, the two passes would expect 5月6日 and 2029年5月6日. Month and day lose their
  // leading zeros.
  for (int offset : {0, -1}) {
    const std::string single = "<msg_content><create_time>" + std::to_string(year + offset) +
                               "-05-06 07:08:09</create_time><media_type>51</media_type>" +
                               article + "</msg_content>";
    agorix::KelPublicMsgStruct focus;
    Biz()->RenderPlatformBody(single.c_str(), focus);
    const std::string expected = offset == 0
                                     ? "createtime=\"5月6日\""
                                     : "createtime=\"" + std::to_string(year - 1) + "年5月6日\"";
    // The searched text includes the opening quote, so a date that wrongly carried the year would
    // not match in the first pass.
    EXPECT_NE(focus.body.ToUTF8().find(expected), std::string::npos) << focus.body.ToUTF8();
  }

  std::vector<agorix::KelPublicMsgStruct> list;
  // A list entry is treated differently from a single message: the account keeps its full address
  // with its letter case, and the text stays escaped, so a&lt;b is not turned back into a bare
  // "<".
  Biz()->ParseMessageList(
      "<body><msglist><m><pa_uuid>sip:12590AcC-1@pa.example</pa_uuid><media_type>10</media_type>"
      "<text>a&lt;b</text></m></msglist></body>",
      list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].accountId.ToUTF8(), "sip:12590AcC-1@pa.example");
  EXPECT_EQ(list[0].body.ToUTF8(), "a&lt;b");
}

// Waits, in real time, for what the platform on loopback answers to reach the UI side.
bool WaitForLists(RecordingUISide& ui, size_t count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // No WaitIdle here: it would also wait for an answer the platform holds back.
  while (std::chrono::steady_clock::now() < deadline) {
    {
      // The lock ends with the inner block, before the sleep; held through the sleep, it would
      // keep the UI side from recording the very list being waited for.
      std::lock_guard<std::mutex> guard(ui.lock);
      if (ui.lists.size() >= count)
        return true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

// What the platform received and the host logged, for a failure's message.
std::string Seen(const kelstub::LoopbackHttpServer& platform) {
  // Evaluated only when an assertion fails, because gtest runs the streamed part on failure alone.
  // Bodies are cut to 400 characters to keep the message readable.
  std::string text;
  for (const kelstub::HttpRecordedRequest& request : platform.Requests())
    text += request.path + " " + request.body.substr(0, 400) + "\n";
  for (const kelhost::LogLine& line : kelhost::TakeLogLines())
    text += line.text + "\n";
  return text;
}

// One account entry of the platform's reply. The logo address is built on the loopback server's
// own base, so the download goes to the same server as the request.
std::string Account(const std::string& base, const std::string& id, const std::string& logo) {
  return "<publicaccounts><logo>" + base + logo + "</logo><name>N" + id +
         "</name><pa_uuid>sip:12590" + id +
         "@pa.example</pa_uuid><intro>I</intro>"
         "<accounttype>6</accounttype></publicaccounts>";
}

// The biz started as the contacts tab starts it: the list from the platform reaches the
// UI side on queue 1 once the logos are fetched, also past a logo that fails; a second
// start shows the cache at once and asks the platform with the stored timestamp.
TEST_F(AgorixBizTest, StartUpBringsTheListToTheUISide) {
  kelstub::LoopbackHttpServer platform;
  ASSERT_TRUE(platform.IsListening());
  ASSERT_TRUE(kelhost::SetServerSetting("platformAddress", platform.BaseUrl()));
  ASSERT_TRUE(kelhost::SetServerSetting("platformNumber", "12590"));
  // acc-b stands before acc-a on purpose: the list must arrive in the platform's order, which a
  // sort by id would reverse. No answer is scripted for missing.jpg, so that logo is the one that
  // fails.
  const std::string reply = "<body><generalinfo><timestamp>20261218</timestamp></generalinfo>" +
                            Account(platform.BaseUrl(), "acc-b", "/logo/b.jpg") +
                            Account(platform.BaseUrl(), "acc-a", "/logo/missing.jpg") + "</body>";
  kelstub::HttpScriptedAnswer answer;
  answer.body = reply;
  answer.contentType = "text/xml";
  platform.Answer("/interface/index.php", answer);
  kelstub::HttpScriptedAnswer logo;
  logo.body = "JPEG";
  logo.contentType = "image/jpeg";
  platform.Answer("/logo/b.jpg", logo);

  const std::thread::id uiThread = QueueThread(1);
  bool started = false;
  // StartUp runs on queue 2, and started can be captured by reference because RunOnQueue returns
  // after the function is done.
  kelhost::RunOnQueue(2, [&] { started = AgorixBiz::Instance()->StartUp(); });
  EXPECT_TRUE(started);
  ASSERT_TRUE(WaitForLists(ui_, 1)) << Seen(platform);
  kelhost::WaitIdle();  // the portrait downloads too
  {
    std::lock_guard<std::mutex> guard(ui_.lock);
    // Exactly one list for two accounts: the finished downloads don't each cause another report.
    ASSERT_EQ(ui_.lists.size(), 1u);
    EXPECT_EQ(ui_.lists[0], (std::vector<std::string>{"acc-b", "acc-a"}));
    EXPECT_EQ(ui_.threads[0], uiThread);
    // Clearing lets the waits of the second start count from one again. The threads entries stay,
    // but they are not looked at after this.
    ui_.lists.clear();
  }
  std::vector<kelstub::HttpRecordedRequest> requests = platform.Requests();
  ASSERT_FALSE(requests.empty());
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_NE(requests[0].body.find("<msgname>queryusersub</msgname>"), std::string::npos);
  // Nothing has been stored for this user yet, so the first request carries timestamp 0.
  EXPECT_NE(requests[0].body.find("<timestamp>0</timestamp>"), std::string::npos);

  // A new start of the same user: the cached list goes to the UI side while the platform
  // holds its answer, and the platform is asked with the stored timestamp.
  answer.hold = true;
  // The server is given the answer again because changing the local object alone isn't relied on
  // to reach it. With the answer held, a list that arrives now can't have come from the platform.
  platform.Answer("/interface/index.php", answer);
  // Plays the part of a restart: the biz drops its state in memory, while the stored list and
  // timestamp have to survive for the checks below to pass.
  kelhost::RunOnQueue(2, [] { AgorixBiz::Instance()->ResetState(); });
  // Remembers where the second start's requests begin, so the first start's request with timestamp
  // 0 is not checked against the stored one.
  const size_t before = platform.Requests().size();
  kelhost::RunOnQueue(2, [] { AgorixBiz::Instance()->StartUp(); });
  ASSERT_TRUE(WaitForLists(ui_, 1)) << Seen(platform);
  // Released only after the cached list has been seen; the second list then has to come from the
  // platform's answer.
  platform.ReleaseHeld();
  ASSERT_TRUE(WaitForLists(ui_, 2)) << Seen(platform);
  requests = platform.Requests();
  // Guards the loop: without it the test would pass if the second start sent no request at all.
  bool asked = false;
  for (size_t i = before; i < requests.size(); ++i) {
    if (requests[i].path == "/interface/index.php") {
      asked = true;
      EXPECT_NE(requests[i].body.find("<timestamp>20261218</timestamp>"), std::string::npos)
          << requests[i].body;
    }
  }
  EXPECT_TRUE(asked);
  std::lock_guard<std::mutex> guard(ui_.lock);
  // The cached list and the refreshed one must be identical, order included, so the refresh
  // neither doubles nor reorders the accounts.
  for (const std::vector<std::string>& list : ui_.lists)
    EXPECT_EQ(list, (std::vector<std::string>{"acc-b", "acc-a"}));
}

}  // namespace
