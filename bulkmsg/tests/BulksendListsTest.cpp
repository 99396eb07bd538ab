// The mass lists against the configuration server's stand-in, the host's chat history
// and the host's mass-message view: requests, the version handshake and file, and the
// result command of every list operation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bulkmsg/BulksendBiz.h"
#include "bulkmsg/BulksendUI.h"
#include "bulkmsg/MassListSync.h"
#include "data/KelHistoryData.h"
#include "framework/KelFrameworkV2.h"
#include "platform/host/control/HistoryControl.h"
#include "platform/hostui/control/BulksendViewControl.h"
#include "platform/testkit/HostUiFixture.h"
#include "support/ListServer.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"

namespace {

// The same id names the account folder that holds the version file and is part of the request
// path, /config/v6/10001/MassMessageList.
constexpr char kUserId[] = "10001";  // the embedded settings' owner
// The UTF-8 byte order mark. Version files written by the code under test start with it, while the
// cases below show that a file without it is read as well.
const std::string kBom = "\xEF\xBB\xBF";

// Builds the inner JSON of one list. Names go in unescaped, so they must hold no quote or
// backslash. Numbers get the +86 prefix here, but the store and the history are compared with the
// bare number.
std::string ListValue(int64_t time, const std::vector<std::pair<std::string, std::string>>& m) {
  std::string members;
  for (const auto& p : m)
    members += std::string(members.empty() ? "" : ",") + "{\"name\":\"" + p.first +
               "\",\"uri\":\"tel:+86" + p.second + "\"}";
  return "{\"lastMsgTime\":" + std::to_string(time) + ",\"massName\":\"n\",\"members\":[" +
         members + "]}";
}

// Wraps a list value the way the server sends it: the value is JSON carried inside a JSON string,
// so its quotes need a backslash. For example {"a":1} becomes {\"a\":1}. Nothing but quotes is
// escaped, so the value must not contain backslashes of its own.
std::string OneListDocument(const std::string& id, const std::string& value) {
  std::string escaped;
  for (char c : value) {
    if (c == '"')
      escaped += '\\';
    escaped += c;
  }
  return "{\"listItems\":[{\"id\":\"" + id + "\",\"value\":\"" + escaped + "\"}]}";
}

// Gives each test a fresh list server, cleared account state and an open panel. The biz object and
// the panel are process-wide instances, so what a test leaves in them has to be undone here rather
// than by destruction.
class BulksendListsTest : public kelhost::HostUiFixture {
 protected:
  void SetUp() override {
    HostUiFixture::SetUp();
    // A fatal assertion in the base SetUp returns from that function alone, so the failure has to
    // be checked before going on. TearDown still runs afterwards, with biz_ null.
    if (HasFatalFailure())
      return;
    server_ = std::make_unique<bulktest::ListServer>(kUserId);
    ASSERT_TRUE(server_->IsListening());
    // The address is known once the server listens, so the setting can only follow its
    // construction.
    ASSERT_TRUE(kelhost::SetServerSetting("configServer", server_->BaseUrl()));
    biz_ = CBulksendBiz::Instance();
    biz_->ClearAccountState();
    OpenPanel();
    // Drops whatever opening the panel sent to the view, so that a test's first Commands() call
    // returns its own results alone.
    Commands();
  }

  // Closes the panel first and waits for the queues, then settles a refresh that is still pending.
  // The server is released last because that settling may fetch from it.
  void TearDown() override {
    kelhost::RunOnQueue(1, [] { CBulksendUI::Instance()->DestroyPanel(); });
    kelhost::WaitIdle();
    // An announcement a test left pending is answered here, so the next test starts clean.
    if (biz_ && biz_->RefreshPending()) {
      // A pending refresh is completed by a fetch while the panel exists; without the panel it
      // would stay pending, as RefreshWaitsForThePanel shows.
      OpenPanel();
      OnWorker([this] { biz_->LoadListsFromServer(); });
      kelhost::RunOnQueue(1, [] { CBulksendUI::Instance()->DestroyPanel(); });
      kelhost::WaitIdle();
    }
    server_.reset();
    HostUiFixture::TearDown();
  }

  void OpenPanel() {
    kelhost::RunOnQueue(1, [] {
      CBulksendUI::Instance()->CreatePanel(kelhost::HostMainPlatformInfo().contentRoot);
    });
  }

  // Runs on the worker (queue 2) and waits until the answers and results are through.
  void OnWorker(const std::function<void()>& fn) {
    // Because the call returns after the queues are idle, lambdas may safely use this, and
    // structures may point at the caller's locals, such as the members map in the add tests.
    kelhost::RunOnQueue(2, fn);
    kelhost::WaitIdle();
  }

  // The view commands since the last call, without the view lookups.
  std::vector<kelhost::BulksendViewRecord> Commands() {
    std::vector<kelhost::BulksendViewRecord> out;
    // Taking the records empties the host's log. A test that needs a command twice must keep the
    // returned vector, and a call made just to discard old commands is enough to start afresh.
    for (auto& r : kelhost::TakeBulksendViewRecords()) {
      // View lookups are left out because their number depends on how often the code asks for its
      // view, not on the result being tested.
      if (r.command != kBulksendGetView)
        out.push_back(std::move(r));
    }
    return out;
  }
  std::vector<int> CommandNumbers() {
    std::vector<int> out;
    for (const auto& r : Commands())
      out.push_back(r.command);
    return out;
  }

  std::string VersionFile() const {
    return WideToUtf8((GetAccountDataPath(kUserId) + kMassListVersionFileName).c_str());
  }
  // The file's bytes; "<none>" when it does not exist.
  std::string VersionFileBytes() const {
    // Binary mode keeps the byte order mark and any line ends as they are, so the tests compare
    // the file byte for byte.
    std::ifstream in(VersionFile(), std::ios::binary);
    if (!in)
      return "<none>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void WriteVersionFile(const std::string& bytes) {
    const std::wstring folder = GetAccountDataPath(kUserId);
    // The account folder may not exist before the first write; an existing one is accepted without
    // error.
    std::filesystem::create_directories(WideToUtf8(folder.c_str()));
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the code under test opens it. Earlier content is replaced.
    std::ofstream(VersionFile(), std::ios::binary) << bytes;
  }

  std::vector<std::string> HistoryIds() {
    std::vector<std::string> ids;
    for (const auto& c : kelhost::MassHistory())
      ids.push_back(c.listId);
    return ids;
  }

  // The store holds the list: the server has it and an announcement brings it in.
  void StoreList(const std::string& id, const std::string& value) {
    server_->PutList(id, value);
    OnWorker([this] { biz_->CheckListVersion(server_->Version()); });
    kelhost::ClearMassHistory();
    Commands();
    server_->Requests();
  }

  // May be replaced within a test. A new server has a new address, so the configServer setting
  // must then be written again.
  std::unique_ptr<bulktest::ListServer> server_;
  // Not owned. It stays null when SetUp stops early, which is why TearDown checks it before use.
  CBulksendBiz* biz_ = nullptr;
};

// Follows one fetch from version file to request header and back. The stored version goes out as
// text, the answer is compared with it as a number, and both history and file change when the
// answer is newer.
TEST_F(BulksendListsTest, FetchSendsTheStoredVersionAndKeepsTheNewOne) {
  struct Case {
    const char* name;
    const char* file;  // null: no file
    int64_t serverVersion;
    const char* sent;  // the request's version header
    bool applied;
    std::string fileAfter;
  };
  // Every serverVersion is raised by one when the list is put, so 5 is answered as 6 and 9 as 10.
  // A missing file sends "0", whereas a file that exists but yields no version sends an empty
  // header. The 9 to 10 case would fail under text comparison, where "10" sorts before "9"; with
  // 12 on file, the answer 10 is older and is ignored.
  const std::vector<Case> cases = {
      {"no file", nullptr, 5, "0", true, kBom + "<bulksend-list version=\"6\" />"},
      {"older version", "<bulksend-list version=\"3\" />", 5, "3", true,
       kBom + "<bulksend-list version=\"6\" />"},
      {"empty file", "", 5, "", true, kBom + "<bulksend-list version=\"6\" />"},
      {"no element", "<other />", 5, "", true, kBom + "<bulksend-list version=\"6\" />"},
      {"corrupt file", "\x01\xFF\xFE garbage", 5, "", true,
       kBom + "<bulksend-list version=\"6\" />"},
      {"9 before 10 as numbers", "\xEF\xBB\xBF<bulksend-list version=\"9\" />", 9, "9", true,
       kBom + "<bulksend-list version=\"10\" />"},
      {"newer file kept", "\xEF\xBB\xBF<bulksend-list version=\"12\" />", 9, "12", false,
       "\xEF\xBB\xBF<bulksend-list version=\"12\" />"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    biz_->ClearAccountState();
    kelhost::ClearMassHistory();
    // Removing a file that is not there is no error, so the first case needs no check.
    std::filesystem::remove(VersionFile());
    if (c.file)
      WriteVersionFile(c.file);
    // A new server also starts with an empty request log, which lets each case expect exactly one
    // request.
    server_ = std::make_unique<bulktest::ListServer>(kUserId);
    kelhost::SetServerSetting("configServer", server_->BaseUrl());
    server_->SetVersion(c.serverVersion);
    server_->PutList("list-a", ListValue(1700000000123, {{"甲", "13800000011"}}));

    OnWorker([this] { biz_->LoadListsFromServer(); });
    const auto requests = server_->Requests();
    // A fatal check, since the lines below index the first request.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/config/v6/10001/MassMessageList");
    EXPECT_EQ(requests[0].query, "epid=PC");
    // An unreadable file sends the header empty (the host's HTTP service writes the line
    // without a value); the loopback server keeps no header without a value and answers
    // as for no version, which is what an empty one means to it.
    if (*c.sent) {
      EXPECT_TRUE(requests[0].HasHeader("X-Config-Version"));
    }
    EXPECT_EQ(requests[0].Header("X-Config-Version"), c.sent);
    EXPECT_EQ(requests[0].Header("Accept"), "text/json");
    EXPECT_EQ(HistoryIds(),
              c.applied ? std::vector<std::string>{"list-a"} : std::vector<std::string>{});
    EXPECT_EQ(VersionFileBytes(), c.fileAfter);
    EXPECT_TRUE(Commands().empty());  // the fetch itself tells the view nothing
  }
}

TEST_F(BulksendListsTest, FailedFetchesChangeNothing) {
  struct Case {
    const char* name;
    std::function<void(bulktest::ListServer&)> arrange;
  };
  const std::vector<Case> cases = {
      {"500", [](auto& s) { s.InjectFault(bulktest::ListFault::kServerError); }},
      {"closed mid-answer", [](auto& s) { s.InjectFault(bulktest::ListFault::kCloseMidAnswer); }},
      {"not JSON", [](auto& s) { s.InjectFault(bulktest::ListFault::kNotJson); }},
  };
  // Written once, before the loop: since no failure may change the file, each case also starts
  // from version 2.
  WriteVersionFile(kBom + "<bulksend-list version=\"2\" />");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Puts the version back to 4, so that adding the list makes it 5 in each round. That is above
    // the stored 2, so the answer would be applied if the fetch did not fail.
    server_->SetVersion(4);
    server_->PutList("list-a", ListValue(1, {{"甲", "13800000011"}}));
    c.arrange(*server_);
    OnWorker([this] { biz_->LoadListsFromServer(); });
    EXPECT_TRUE(HistoryIds().empty());
    EXPECT_EQ(VersionFileBytes(), kBom + "<bulksend-list version=\"2\" />");
    EXPECT_TRUE(Commands().empty());
  }
  // Nothing listening: a transport error.
  kelhost::SetServerSetting("configServer", "http://127.0.0.1:1");
  // Port 1 on the loopback address stands for a server that refuses connections, so no HTTP answer
  // arrives at all.
  OnWorker([this] { biz_->LoadListsFromServer(); });
  EXPECT_TRUE(HistoryIds().empty());
  EXPECT_EQ(VersionFileBytes(), kBom + "<bulksend-list version=\"2\" />");
  // A refusing history keeps the old version, so the lists come again next time.
  kelhost::SetServerSetting("configServer", server_->BaseUrl());
  kelhost::SetHistoryRefusing(true);
  OnWorker([this] { biz_->LoadListsFromServer(); });
  kelhost::SetHistoryRefusing(false);
  EXPECT_EQ(VersionFileBytes(), kBom + "<bulksend-list version=\"2\" />");
  // The file still says 2 while the server is at 5, so the same list is delivered again and the
  // history takes it this time. Had the refused attempt stored 5, the list would have been lost to
  // the history.
  OnWorker([this] { biz_->LoadListsFromServer(); });
  EXPECT_EQ(HistoryIds(), std::vector<std::string>{"list-a"});
}

TEST_F(BulksendListsTest, AnnouncedVersionFetchesWhenNewerAndRefreshesTheStore) {
  WriteVersionFile(kBom + "<bulksend-list version=\"9\" />");
  server_->SetVersion(9);
  server_->PutList("list-a", ListValue(7, {{"甲", "13800000011"}}));  // version 10
  struct Case {
    int64_t announced;
    size_t requests;
  };
  // With 9 on file, none of 8, 9 and -1 is newer, so nothing is requested. The announcement still
  // marks the refresh as pending, and it stays so until a fetch completes it.
  for (const Case& c : std::vector<Case>{{8, 0}, {9, 0}, {-1, 0}}) {
    SCOPED_TRACE(c.announced);
    const int64_t v = c.announced;
    OnWorker([this, v] { biz_->OnListVersion(&v); });
    EXPECT_EQ(server_->Requests().size(), c.requests);
    EXPECT_TRUE(biz_->RefreshPending());
  }
  const int64_t newer = 10;
  OnWorker([this, newer] { biz_->OnListVersion(&newer); });
  // Requests() keeps its log between calls, so a size of one also proves that the three earlier
  // announcements sent nothing.
  ASSERT_EQ(server_->Requests().size(), 1u);
  EXPECT_EQ(server_->Requests()[0].Header("X-Config-Version"), "9");
  EXPECT_FALSE(biz_->RefreshPending());
  MassInfo entry;
  ASSERT_TRUE(biz_->GetListStore()->Get("list-a", entry));
  EXPECT_EQ(entry.lastTime, 7);
  // An entry brought in by a refresh carries origin -1; one read from the history carries 2, as
  // ListViewFromHistoryFillsTheStore checks.
  EXPECT_EQ(entry.origin, -1);
  const auto commands = Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].command, kBulksendListsChanged);
  EXPECT_EQ(commands[0].lists, (std::map<std::string, bool>{{"list-a", false}}));
  EXPECT_EQ(VersionFileBytes(), kBom + "<bulksend-list version=\"10\" />");
}

// The history and the store are filled separately. Without a panel the fetched list goes to the
// history, but the store stays as it was and the refresh remains pending; the next fetch with a
// panel open completes it.
TEST_F(BulksendListsTest, RefreshWaitsForThePanel) {
  kelhost::RunOnQueue(1, [] { CBulksendUI::Instance()->DestroyPanel(); });
  server_->PutList("list-a", ListValue(7, {{"甲", "13800000011"}}));
  const int64_t v = server_->Version();
  OnWorker([this, v] { biz_->OnListVersion(&v); });
  EXPECT_TRUE(biz_->RefreshPending());
  EXPECT_FALSE(biz_->GetListStore()->Contains("list-a"));
  EXPECT_EQ(HistoryIds(), std::vector<std::string>{"list-a"});
  OpenPanel();
  Commands();
  server_->PutList("list-b", ListValue(8, {{"乙", "13800000012"}}));
  OnWorker([this] { biz_->LoadListsFromServer(); });
  EXPECT_FALSE(biz_->RefreshPending());
  EXPECT_TRUE(biz_->GetListStore()->Contains("list-b"));
  const auto commands = Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].command, kBulksendListsChanged);
  // The view is told of list-b alone, although list-a had reached the history earlier without any
  // command.
  EXPECT_EQ(commands[0].lists, (std::map<std::string, bool>{{"list-b", false}}));
}

// A save sends the body unchanged, then takes list and version from the outcome. The context given
// by the caller comes back as the command's value, so the view can match the answer to its
// request.
TEST_F(BulksendListsTest, SaveListPostsItsResultAndKeepsTheVersion) {
  const std::string longId(70, 'L');
  SYNC_BULKSEND_LIST save;
  save.massId = longId;
  save.body = OneListDocument("list-s", ListValue(1700000000000, {{"甲", "13800000011"}}));
  save.context = 0x1234;
  OnWorker([this, save] { biz_->SaveMassList(save); });
  ASSERT_EQ(server_->Requests().size(), 1u);
  EXPECT_EQ(server_->Requests()[0].method, "PUT");
  EXPECT_EQ(server_->Requests()[0].body, save.body);
  EXPECT_EQ(server_->Requests()[0].Header("Content-Type"), "text/json");
  auto commands = Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].command, kBulksendListSaved);
  // The command's id is a fixed field that holds 63 bytes of text, so the 70-byte id arrives
  // shortened.
  EXPECT_EQ(commands[0].id, longId.substr(0, 63));
  EXPECT_EQ(commands[0].value, 0x1234);
  // The history takes its id from the document, list-s, and not from massId.
  EXPECT_EQ(HistoryIds(), std::vector<std::string>{"list-s"});
  EXPECT_EQ(VersionFileBytes(),
            kBom + "<bulksend-list version=\"" + std::to_string(server_->Version()) + "\" />");

  // Failures: the server refuses the body, answers 500, or cannot be reached.
  save.body = "not a list document";
  OnWorker([this, save] { biz_->SaveMassList(save); });
  server_->InjectFault(bulktest::ListFault::kServerError);
  OnWorker([this, save] { biz_->SaveMassList(save); });
  kelhost::SetServerSetting("configServer", "http://127.0.0.1:1");
  OnWorker([this, save] { biz_->SaveMassList(save); });
  // The commands are collected after all three attempts, so this also checks that each failure
  // reports once and that no success is mixed in.
  EXPECT_EQ(CommandNumbers(),
            (std::vector<int>{kBulksendSaveFailed, kBulksendSaveFailed, kBulksendSaveFailed}));
  EXPECT_EQ(HistoryIds(), std::vector<std::string>{"list-s"});
}

TEST_F(BulksendListsTest, ASavedListsLongIdIsCutOnACharacterBoundary) {
  // 62 bytes and a character of three: the field's 63 bytes would end inside it.
  SYNC_BULKSEND_LIST save;
  // The id is 65 bytes long. A plain cut at 63 would leave the first byte of the last character on
  // its own, which is not valid UTF-8, so the cut falls back to 62.
  save.massId = std::string(62, 'L') + "\xE7\x94\xB2";
  save.body = OneListDocument("list-c", ListValue(1700000000000, {{"甲", "13800000011"}}));
  OnWorker([this, save] { biz_->SaveMassList(save); });
  const auto commands = Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].command, kBulksendListSaved);
  EXPECT_EQ(commands[0].id, std::string(62, 'L'));
}

// Numbers decide who is already a member. An existing member keeps its stored entry, a new one is
// appended with its contact data, and the view still gets every name that was passed in.
TEST_F(BulksendListsTest, AddMembersMergesContactsAndReportsEveryName) {
  StoreList("list-a", ListValue(5, {{"甲", "13800000011"}}));
  std::map<std::string, std::string> members = {{"13800000011", "甲again"},
                                                {"13800000002", "李华"}};
  SYNC_ADD_BULKSEND_MEMBER add;
  add.massId = "list-a";
  add.body =
      OneListDocument("list-a", ListValue(5, {{"甲", "13800000011"}, {"李华", "13800000002"}}));
  // Only a pointer is stored, so the map must outlive the call on the worker. OnWorker waits,
  // which keeps this local valid.
  add.members = &members;
  OnWorker([this, add] { biz_->AddMembers(add); });
  auto commands = Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].command, kBulksendMembersChanged);
  EXPECT_EQ(commands[0].id, "list-a");
  EXPECT_EQ(commands[0].code, 0);
  // The names follow the map's key order: 13800000002 sorts before 13800000011, so the new member
  // comes first. The text is the name passed in, "甲again", even though the stored name stays as it
  // was.
  EXPECT_EQ(commands[0].texts, (std::vector<std::string>{"李华", "甲again"}));
  MassInfo entry;
  ASSERT_TRUE(biz_->GetListStore()->Get("list-a", entry));
  ASSERT_EQ(entry.members.size(), 2u);
  EXPECT_EQ(entry.members[0].name, "甲");  // already a member: unchanged
  EXPECT_EQ(entry.members[1].name, "李华");
  // Neither the request nor the document contains this id or the text below; they are looked up
  // among the contacts by number.
  EXPECT_EQ(entry.members[1].userId, "10002");
  EXPECT_EQ(entry.members[1].extra, "在开会");
  const auto history = kelhost::MassHistory();
  // One entry, because StoreList cleared the history after filling the store.
  ASSERT_EQ(history.size(), 1u);
  ASSERT_EQ(history[0].members.size(), 2u);
  EXPECT_EQ(history[0].members[1].userId, "10002");
  EXPECT_EQ(history[0].members[1].number, "13800000002");
  EXPECT_NE(VersionFileBytes(), "<none>");

  server_->InjectFault(bulktest::ListFault::kServerError);
  OnWorker([this, add] { biz_->AddMembers(add); });
  EXPECT_EQ(CommandNumbers(), std::vector<int>{kBulksendListChangeFailed});
  add.members = nullptr;  // nothing to merge: nothing told
  OnWorker([this, add] { biz_->AddMembers(add); });
  EXPECT_TRUE(Commands().empty());
}

// A list's last time is in milliseconds whichever way it came: the received message's
// time (100 ns units since 1970) is cut to the millisecond, and a member change writes
// the list to the history at that time, so the list view keeps its place and its label.
TEST_F(BulksendListsTest, AReceivedMessagesTimeReachesTheHistoryInMilliseconds) {
  StoreList("list-t", ListValue(1700000000123, {{"甲", "13800000011"}}));
  const int64_t received = 17000000054567891;  // 2023-11-14 22:13:25.4567891 UTC
  OnWorker(
      [this, received] { biz_->UpdateLastMessage(L"text/plain", L"hi", L"list-t", received); });
  MassInfo entry;
  ASSERT_TRUE(biz_->GetListStore()->Get("list-t", entry));
  // 17000000054567891 / 10000 is 1700000005456.7891, and the fraction is dropped.
  EXPECT_EQ(entry.lastTime, 1700000005456);

  std::map<std::string, std::string> members = {{"13800000002", "李华"}};
  SYNC_ADD_BULKSEND_MEMBER add;
  add.massId = "list-t";
  // The document still carries the older time, 1700000000123. The history must nevertheless get
  // the time of the received message, which the store holds.
  add.body = OneListDocument(
      "list-t", ListValue(1700000000123, {{"甲", "13800000011"}, {"李华", "13800000002"}}));
  add.members = &members;
  OnWorker([this, add] { biz_->AddMembers(add); });
  EXPECT_EQ(CommandNumbers(), std::vector<int>{kBulksendMembersChanged});
  const auto history = kelhost::MassHistory();
  ASSERT_EQ(history.size(), 1u);
  ASSERT_FALSE(history[0].messages.empty());
  // The stored 1700000005456 ms times 10000. The digits below a millisecond are zero because they
  // were cut when the message arrived.
  EXPECT_EQ(history[0].messages.back().time, 17000000054560000);
}

TEST_F(BulksendListsTest, RemoveMembersStopsAtTheFirstUnknownNumber) {
  StoreList("list-a",
            ListValue(5, {{"A", "13800000011"}, {"B", "13800000012"}, {"C", "13800000013"}}));
  SYNC_DELETE_BULKSEND_MEMBER remove;
  remove.massId = "list-a";
  remove.body = OneListDocument("list-a", ListValue(5, {{"C", "13800000013"}}));
  // The first number is a member, the second is not, and the third is a member again. Work stops
  // at the second, so A is removed and B stays although it was asked for.
  remove.numbers = {"13800000011", "13900000000", "13800000012"};
  OnWorker([this, remove] { biz_->RemoveMembers(remove); });
  auto commands = Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].command, kBulksendMembersChanged);
  // Code 1 tells the view that the removal was incomplete; the texts name those who were removed
  // before the stop.
  EXPECT_EQ(commands[0].code, 1);
  EXPECT_EQ(commands[0].texts, std::vector<std::string>{"A"});
  MassInfo entry;
  ASSERT_TRUE(biz_->GetListStore()->Get("list-a", entry));
  // The name is rebuilt from the remaining members. B is still there although the document sent to
  // the server lists C alone, so the store follows the numbers and not the body.
  EXPECT_EQ(entry.name.ToUTF8(), "B,C");
  ASSERT_EQ(entry.members.size(), 2u);
  ASSERT_EQ(kelhost::MassHistory().size(), 1u);
  EXPECT_EQ(kelhost::MassHistory()[0].members.size(), 2u);

  server_->InjectFault(bulktest::ListFault::kServerError);
  OnWorker([this, remove] { biz_->RemoveMembers(remove); });
  EXPECT_EQ(CommandNumbers(), std::vector<int>{kBulksendListChangeFailed});
  const size_t before = server_->Requests().size();
  remove.massId = "unknown";  // no entry: nothing sent
  OnWorker([this, remove] { biz_->RemoveMembers(remove); });
  EXPECT_EQ(server_->Requests().size(), before);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(BulksendListsTest, DeleteOneOrManyLists) {
  const std::string longId(70, 'x');
  SYNC_BULKSEND_LIST save;
  save.massId = longId;
  save.body = OneListDocument(longId, ListValue(1, {{"甲", "13800000011"}}));
  OnWorker([this, save] { biz_->SaveMassList(save); });
  Commands();
  KelDeleteMsgArgs one{};
  // Copies no terminator; the zero-initialised structure supplies it. The same holds for the
  // shorter ids in the cases below.
  std::memcpy(one.massId, longId.data(), longId.size());
  OnWorker([this, one] { biz_->DeleteMassList(one); });
  EXPECT_EQ(server_->Requests().back().method, "DELETE");
  // The server receives the whole 70-byte id, while the command to the view below carries the
  // shortened one. Sending the short form would name a different list.
  EXPECT_EQ(server_->Requests().back().Header("X-Config-Ids"), longId);
  auto commands = Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].command, kBulksendListDeleted);
  EXPECT_EQ(commands[0].id, longId.substr(0, 63));
  EXPECT_TRUE(HistoryIds().empty());

  struct Case {
    const char* name;
    std::string ids;
    bool fault;
    std::vector<int> one;
    std::vector<int> many;
  };
  // Deleting one list and deleting several report through different commands, so each case names
  // the expected result for both. An id with a line break could not be sent as one header line,
  // and it ends in the same failure commands as a server error.
  const std::vector<Case> cases = {
      {"deleted", "a", false, {kBulksendListDeleted}, {kBulksendListsDeleted}},
      {"500", "a", true, {kBulksendListChangeFailed}, {kBulksendDeleteListsFailed}},
      {"line break refused",
       "a\r\nX-Evil: 1",
       false,
       {kBulksendListChangeFailed},
       {kBulksendDeleteListsFailed}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = server_->Requests().size();
    KelDeleteMsgArgs args{};
    std::memcpy(args.massId, c.ids.data(), c.ids.size());
    if (c.fault)
      server_->InjectFault(bulktest::ListFault::kServerError);
    OnWorker([this, args] { biz_->DeleteMassList(args); });
    EXPECT_EQ(CommandNumbers(), c.one);
    // An injected fault covers one request, so the second deletion needs its own.
    if (c.fault)
      server_->InjectFault(bulktest::ListFault::kServerError);
    // Several ids travel as one comma-separated string.
    SYNC_DEL_BULKSEND_LIST many{c.ids + ",b"};
    OnWorker([this, many] { biz_->DeleteMassLists(many); });
    EXPECT_EQ(CommandNumbers(), c.many);
    // Building a string makes this compare the text; two plain character pointers would be
    // compared by address.
    if (c.name == std::string("line break refused")) {
      // The id is refused before anything is sent, so the count from before both calls still
      // holds.
      EXPECT_EQ(server_->Requests().size(), before);
    }
  }
}

TEST_F(BulksendListsTest, DeleteMessageTellsTheViewOnceTheHistoryDeletedIt) {
  KelDeleteMsgArgs args{};
  std::strcpy(args.messageId, "uuid-1");
  OnWorker([this, args] { biz_->DeleteMessage(args); });
  EXPECT_EQ(CommandNumbers(), std::vector<int>{kBulksendMessageDeleted});
  kelhost::SetHistoryRefusing(true);
  // A refusing history here and an absent one below must both stay silent. The single check at the
  // end covers the two attempts.
  OnWorker([this, args] { biz_->DeleteMessage(args); });
  kelhost::SetHistoryRefusing(false);
  kelhost::SetHistoryAbsent(true);
  OnWorker([this, args] { biz_->DeleteMessage(args); });
  kelhost::SetHistoryAbsent(false);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(BulksendListsTest, ListViewFromHistoryFillsTheStore) {
  SYNC_BULKSEND_LIST save;
  save.massId = "list-v";
  save.body =
      OneListDocument("list-v", ListValue(1, {{"甲", "13800000011"}, {"乙", "13800000012"}}));
  OnWorker([this, save] { biz_->SaveMassList(save); });
  Commands();
  // Empties the store but not the history, so the entry found at the end can only have come from
  // loading the history.
  biz_->ClearAccountState();
  // Handed over to LoadMassLists; the test does not touch it again. Its two numbers come back as
  // the command's code and value.
  auto* request = new UPDATE_MASS_LIST_ST{7, 9};
  OnWorker([this, request] { biz_->LoadMassLists(request); });
  auto commands = Commands();
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].command, kBulksendListsLoaded);
  EXPECT_EQ(commands[0].code, 7);
  EXPECT_EQ(commands[0].value, 9);
  EXPECT_NE(commands[0].text.find("\"mass_id\" : \"list-v\""), std::string::npos);
  EXPECT_NE(commands[0].text.find("\"mass_name\" : \"\\u7532, \\u4e59\""), std::string::npos)
      << commands[0].text;
  EXPECT_NE(commands[0].text.find("\"receivers_count\" : 2"), std::string::npos);
  MassInfo entry;
  ASSERT_TRUE(biz_->GetListStore()->Get("list-v", entry));
  EXPECT_EQ(entry.origin, 2);

  // An empty or refusing history tells the view nothing.
  kelhost::ClearMassHistory();
  OnWorker([this] { biz_->LoadMassLists(new UPDATE_MASS_LIST_ST{}); });
  kelhost::SetHistoryRefusing(true);
  OnWorker([this] { biz_->LoadMassLists(new UPDATE_MASS_LIST_ST{}); });
  kelhost::SetHistoryRefusing(false);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(BulksendListsTest, LastMessageAndLabels) {
  MassInfo info;
  info.id = L"list-m";
  info.lastText = L"old";
  biz_->GetListStore()->Insert(info);
  struct Case {
    const wchar_t* type;
    const wchar_t* id;
    int64_t time;
    const char* text;
    int64_t stored;
  };
  // Message times in 100 ns units; the store keeps milliseconds.
  const std::vector<Case> cases = {
      {L"text/plain", L"list-m", 17000000009999999, "hello", 1700000000999},
      {L"image/jpeg", L"list-m", 17000000050000000, "hello", 1700000005000},  // time only
      {L"text/plain", L"other", 1, "hello", 1700000005000},                   // no entry
      {L"text/plain", L"list-m", -19999, "neg", -1},
  };
  for (const Case& c : cases) {
    // The image is sent with the text "pic", yet the case expects "hello" to remain, so text of
    // another type would be noticed if it were stored.
    const std::wstring text = Utf8ToWide(c.type == std::wstring(L"image/jpeg") ? "pic" : c.text);
    OnWorker([this, c, text] { biz_->UpdateLastMessage(c.type, text, c.id, c.time); });
    MassInfo got;
    ASSERT_TRUE(biz_->GetListStore()->Get("list-m", got));
    EXPECT_EQ(got.lastText.ToUTF8(), c.text);
    EXPECT_EQ(got.lastTime, c.stored);
  }
  EXPECT_EQ(biz_->GetLocalizedString("IDS_CHAT_MSGTIME_TODAY").ToUTF8(), "今天");
  // An unknown key gives an empty text, not the key itself.
  EXPECT_EQ(biz_->GetLocalizedString("no such key").ToUTF8(), "");
}

}  // namespace

namespace {

// The store and the list-operation fields are shared by the worker, the HTTP service's
// thread and readers elsewhere (run under ThreadSanitizer by scripts/tsan.sh).
TEST_F(BulksendListsTest, WorkerAndHttpAnswersShareTheStore) {
  for (int i = 0; i < 20; ++i)
    server_->PutList("list-" + std::to_string(i), ListValue(i, {{"甲", "13800000011"}}));
  std::atomic<bool> done{false};
  // Reads the store and the stored version without pause while the worker and the HTTP thread
  // write. A failed assertion in here leaves the lambda only, so the main thread carries on and
  // can still join.
  std::thread reader([&] {
    while (!done) {
      for (const MassInfo& entry : biz_->GetListStore()->Snapshot())
        ASSERT_FALSE(entry.id.str().empty());
      biz_->StoredVersion();
    }
  });
  for (int round = 0; round < 5; ++round) {
    // Raises the server's version in each round, so the check below finds something newer and
    // fetches again.
    server_->PutList("list-0", ListValue(100 + round, {{"乙", "13800000012"}}));
    kelhost::RunOnQueue(2, [this] {
      biz_->CheckListVersion(server_->Version());
      // Runs on the worker while the answer to the fetch may be arriving on the HTTP thread. In
      // the first round some lists may not be stored yet; updates for those change nothing.
      for (int i = 0; i < 200; ++i)
        biz_->UpdateLastMessage(L"text/plain", L"hi", L"list-" + std::to_wstring(i % 20),
                                int64_t{1000} * i);
    });
    kelhost::WaitIdle();
  }
  done = true;
  // The thread refers to locals of this test by reference, so it must end before they do.
  reader.join();
  // Twenty different lists were put on the server; neither repeated fetches nor the 1000 updates
  // may add an entry.
  EXPECT_EQ(biz_->GetListStore()->Size(), 20u);
  EXPECT_FALSE(biz_->RefreshPending());
}

}  // namespace

namespace {

// Answers whose version header is missing or unusable never move the history or the
// version file; a pending refresh still reaches the store.
TEST_F(BulksendListsTest, UnusableVersionHeadersLeaveHistoryAndFile) {
  bulktest::ScriptedListServer scripted(kUserId);
  kelhost::SetServerSetting("configServer", scripted.BaseUrl());
  const std::string document = OneListDocument("list-h", ListValue(3, {{"甲", "13800000011"}}));
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> headers;
    bool applied;
  };
  // Counting the leading blank, 254 characters make 255 and pass, while 255 make 256 and are
  // refused. A run of 254 digits is far beyond any 64-bit integer, so it shows that versions are
  // kept as text and written back digit for digit.
  const std::vector<Case> cases = {
      {"missing", {}, false},
      // The raw value after the colon counts its leading blank.
      {"255 characters", {{"X-Config-Version", std::string(255, '7')}}, false},
      {"not printable", {{"X-Config-Version", "7\x01"}}, false},
      {"254 characters", {{"X-Config-Version", std::string(254, '7')}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    biz_->ClearAccountState();
    kelhost::ClearMassHistory();
    std::filesystem::remove(VersionFile());
    scripted.Answer(200, document, c.headers);
    const int64_t announced = 1;  // above the "0" of a missing file
    OnWorker([this, announced] { biz_->OnListVersion(&announced); });
    EXPECT_EQ(HistoryIds(),
              c.applied ? std::vector<std::string>{"list-h"} : std::vector<std::string>{});
    EXPECT_EQ(VersionFileBytes(),
              c.applied ? kBom + "<bulksend-list version=\"" + std::string(254, '7') + "\" />"
                        : std::string("<none>"));
    // Holds for each case, including those with an unusable header: the pending refresh takes the
    // lists from the answer's body, whatever becomes of the version.
    EXPECT_TRUE(biz_->GetListStore()->Contains("list-h"));
    EXPECT_EQ(CommandNumbers(), std::vector<int>{kBulksendListsChanged});
  }
  // 200 with an empty body changes nothing and leaves the refresh pending.
  biz_->ClearAccountState();
  // The header is usable here, so the missing body is what stops the answer from being applied.
  // The file keeps the version from the last case above.
  scripted.Answer(200, "", {{"X-Config-Version", "8"}});
  OnWorker([this] { biz_->LoadListsFromServer(); });
  EXPECT_EQ(VersionFileBytes(),
            kBom + "<bulksend-list version=\"" + std::string(254, '7') + "\" />");
  EXPECT_TRUE(Commands().empty());
}

}  // namespace
