// The statistics worker on a host with a manual clock, against a scripted analytics
// service on loopback: records and their forms, cache files, the identify at login,
// the upload passes with every kind of answer, the timer and the header rule.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "StatsThreadFixture.h"

namespace statstest {
namespace {

const std::string kAccount = "13800138000";

// A record's object (the text without its ending comma), parsed.
Json::Value RecordObject(const std::wstring& record) {
  // Records end with a comma so that they can be appended one after another; that comma is not
  // part of the object and is cut before parsing.
  std::string text = WideToUtf8(record.c_str());
  if (!text.empty() && text.back() == ',')
    text.pop_back();
  return ParseJson(text);
}

class StatsRecords : public StatsThreadTest {
 protected:
  // Logs in as kAccount (carrier 2, account folder present) with the network address
  // "10.0.0.1", so that every login fact has a value.
  void LogInWithFacts() {
    // The carrier and the account folder are set up before the login because the facts are
    // gathered for the account that logs in. The folder is named "14u1" for the user id "u1", the
    // same text the uploads carry as cuid.
    kelhost::SetCarrierType(kAccount, 2);
    std::filesystem::create_directories(WideToUtf8(GetAccountDataPath("14u1").c_str()));
    Login(kAccount, "u1");
    ASSERT_TRUE(PostText(kStatsSetNetworkAddress, L"10.0.0.1"));
    Settle();
    // Drops the log lines of the login, so the cases count only their own.
    WorkerLog();
  }
};

// Form A writes carrier and cache flag as bare numbers and puts the version last. Forms B and C
// write both as strings and place the parameters between the cache flag and the version. The texts
// are compared exactly, so member order and spacing count as well.
TEST_F(StatsRecords, FormsCarryTheLoginFactsAsEachFormQuotesThem) {
  LogInWithFacts();
  // Taken once for all cases: the manual clock does not move in this test, so each record carries
  // this same second.
  const std::wstring ts = std::to_wstring(NowSeconds());
  const std::wstring factsA =
      L"\"pr\":{\"运营商\":2,\"网络地址\":\"10.0.0.1\",\"本地缓存\":1,\"版本\":\"6.2.0.1\"}},";
  const std::wstring quoted =
      L"\"pr\":{\"运营商\":\"2\",\"网络地址\":\"10.0.0.1\",\"本地缓存\":\"1\",";
  struct Case {
    std::string name;
    int module, page, action;
    const wchar_t* params;  // the parameter form when key is null
    const wchar_t* key;
    const wchar_t* value;
    std::wstring record;  // "" : no record
    bool logged;          // "无法解析该自定义参数" logged
  };
  // The event id is "P", the module, the page padded to three digits and the action padded to
  // five: 10, 2, 9 give P 10 002 00009, and 14, 2, 15 give P 14 002 00015.
  const std::wstring headA = L"{\"et\":\"cus\",\"eid\":\"P1000200009\",\"ts\":\"" + ts + L"\",";
  const std::wstring headB = L"{\"et\":\"cus\",\"eid\":\"P1400200015\",\"ts\":\"" + ts + L"\",";
  // Parameter text that does not form exactly one object falls back to form A with a log line. The
  // case "a":1},{"b":2 shows why a look at the ends is not enough: put between braces, it reads as
  // two objects. An empty key or value in the pair form gives no record and no log line.
  const std::vector<Case> cases = {
      {"no parameters: form A", 10, 2, 9, nullptr, nullptr, nullptr, headA + factsA, false},
      {"one member: form B, verbatim", 14, 2, 15, L"\"发送状态\":1", nullptr, nullptr,
       headB + quoted + L"\"发送状态\":1,\"版本\":\"6.2.0.1\"}},", false},
      {"two members: form B", 14, 2, 15, L"\"发送状态\":1, \"选择人数\":20", nullptr, nullptr,
       headB + quoted + L"\"发送状态\":1, \"选择人数\":20,\"版本\":\"6.2.0.1\"}},", false},
      {"empty parameters: form A", 10, 2, 9, L"", nullptr, nullptr, headA + factsA, false},
      {"not a member list: form A", 10, 2, 9, L"发送状态=1", nullptr, nullptr, headA + factsA,
       true},
      {"two objects in disguise: form A", 10, 2, 9, L"\"a\":1},{\"b\":2", nullptr, nullptr,
       headA + factsA, true},
      {"pair: form C", 14, 2, 15, nullptr, L"结果", L"成功",
       headB + quoted + L"\"结果\":\"成功\",\"版本\":\"6.2.0.1\"}},", false},
      {"pair with quotes and backslashes: escaped", 14, 2, 15, nullptr, L"say \"x\"", L"a\\b",
       headB + quoted + L"\"say \\\"x\\\"\":\"a\\\\b\",\"版本\":\"6.2.0.1\"}},", false},
      {"pair without key: no record", 14, 2, 15, nullptr, L"", L"v", L"", false},
      {"pair without value: no record", 14, 2, 15, nullptr, L"k", L"", L"", false},
  };
  for (const Case& c : cases) {
    // A non-null key selects the overload with key and value; otherwise params is passed, which
    // may itself be null for a record without parameters.
    const std::wstring record =
        c.key ? Worker().format_user_action(c.module, c.page, c.action, c.key, c.value)
              : Worker().format_user_action(c.module, c.page, c.action, c.params);
    EXPECT_EQ(record, c.record) << c.name;
    // An empty record parses to null, so only real records are checked for being an object.
    if (!record.empty()) {
      EXPECT_TRUE(RecordObject(record).isObject()) << c.name;
    }
    // Taking the log in each round keeps one case's lines out of the next case's count.
    const auto log = WorkerLog();
    EXPECT_EQ(CountContaining(log, "[数据统计]--无法解析该自定义参数，内容："), c.logged ? 1u : 0u)
        << c.name;
  }
}

TEST_F(StatsRecords, AddressAndVersionWithQuotesStayInsideTheirStrings) {
  // Set before the first post, which starts the worker.
  kelhost::SetClientSetting("clientVersion", "6.2 \"beta\"\\1");
  ASSERT_TRUE(PostText(kStatsSetNetworkAddress, L"10.0.0.1\"x"));
  // The address is set on the worker's thread, while format_user_action is called from this one;
  // waiting makes sure the new fact is in place.
  Settle();
  // The version is collected with the first cache file; the address opened it.
  const Json::Value record = RecordObject(Worker().format_user_action(10, 2, 9, nullptr));
  // An unescaped quote in either value would end its string early and the record would no longer
  // parse.
  ASSERT_TRUE(record.isObject());
  EXPECT_EQ(record["pr"]["网络地址"].asString(), "10.0.0.1\"x");
  EXPECT_EQ(record["pr"]["版本"].asString(), "6.2 \"beta\"\\1");
}

TEST_F(StatsRecords, RecordsLandInOneCacheFileNamedAfterAccountClientTextAndSecond) {
  // Read before the first record; the clock stands still, so the file name must carry exactly this
  // second.
  const int64_t opened = NowSeconds();
  Record(L"{\"a\":1},");
  Record(L"");  // an empty record is no record
  Record(L"{\"b\":\"中\"},");
  Settle();
  const auto files = CacheFiles();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], "_PC_" + std::to_string(opened));  // before any login: no account
  // The records are joined byte for byte, with the trailing comma kept and the Chinese text in
  // UTF-8.
  EXPECT_EQ(ReadFile(files[0]), "{\"a\":1},{\"b\":\"中\"},");
}

TEST_F(StatsRecords, ANameTakenInTheSameSecondFailsAndTheNextRecordTriesAgain) {
  // Occupies the very name the worker would choose now: no account, the client text and the
  // current second.
  WriteFile("_PC_" + std::to_string(NowSeconds()), "{\"old\":1},");
  WorkerLog();
  Record(L"{\"lost\":1},");
  Settle();
  EXPECT_EQ(CountContaining(WorkerLog(), "Create File Failed."), 1u);
  // One second on, the worker comes to a different name. The failed record is not written later:
  // the new file holds only the second one.
  kelhost::AdvanceClock(1000);
  Record(L"{\"kept\":1},");
  Settle();
  const auto files = CacheFiles();
  ASSERT_EQ(files.size(), 2u);
  // The sort puts the earlier second first, so index 0 is the planted file, which must be left
  // unchanged.
  EXPECT_EQ(ReadFile(files[0]), "{\"old\":1},");
  EXPECT_EQ(ReadFile(files[1]), "{\"kept\":1},");
}

TEST_F(StatsRecords, AccountsCannotLeadFilesOutOfTheStatisticsFolder) {
  struct Case {
    std::string account;
    bool created;
  };
  // The first two accounts hold separators or a colon and still get a file inside the folder. For
  // ".." the expected result is a failed creation and one log line.
  const std::vector<Case> cases = {{"../../evil", true}, {"a\\b:c", true}, {"..", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.account);
    // The same worker serves all three accounts; each login closes the open file, so the next
    // record needs a new one under the new account.
    Login(c.account, "u1");
    WorkerLog();
    Record(L"{\"a\":1},");
    Settle();
    const auto log = WorkerLog();
    EXPECT_EQ(CountContaining(log, "Create File Failed."), c.created ? 0u : 1u);
    for (const auto& name : CacheFiles()) {
      EXPECT_EQ(name.find('/'), std::string::npos);
      EXPECT_EQ(name.find('\\'), std::string::npos);
    }
    Pass();  // uploads and removes what was written
  }
  // Every file went into the statistics folder and is uploaded now: none is left
  // anywhere below the user data folder.
  std::error_code ec;
  const std::filesystem::path userFolder(WideToUtf8(GetUserPath().c_str()));
  // The search starts at the user folder, above the statistics folder, so a file written to a
  // neighbouring folder would be found. Empty folders may remain.
  for (const auto& entry : std::filesystem::recursive_directory_iterator(userFolder, ec)) {
    if (entry.is_regular_file())
      ADD_FAILURE() << "a file left behind: " << entry.path();
  }
}

class StatsUploads : public StatsThreadTest {};

TEST_F(StatsUploads, AFileGoesAsAnArrayOfExactlyItsRecordsWithTheBasicHeader) {
  Login(kAccount, "u1");
  Record(L"{\"et\":\"cus\",\"eid\":\"P1\"},");
  Record(L"{\"et\":\"cus\",\"eid\":\"P2\"},");
  Settle();
  ASSERT_EQ(CacheFiles().size(), 1u);
  Pass();
  const auto uploads = Uploads();
  // Checked as fatal because the second element is used right after.
  ASSERT_EQ(uploads.size(), 2u);  // the identify, then the file
  const Upload& upload = uploads[1];
  EXPECT_EQ(upload.request.method, "POST");
  EXPECT_EQ(upload.request.path, kUploadPath);
  // Basic authentication is the Base64 of user and password joined by a colon; here the app key is
  // the user and the secret key the password.
  EXPECT_EQ(upload.request.Header("Authorization"),
            "Basic " + Base64(std::string(kAppKey) + ":" + kSecretKey));
  EXPECT_EQ(upload.request.Header("Content-Type"), "application/x-www-form-urlencoded");
  const Json::Value& document = upload.document;
  ASSERT_TRUE(document.isObject()) << upload.request.body;
  ASSERT_TRUE(document["data"].isArray());
  ASSERT_EQ(document["data"].size(), 2u);
  EXPECT_EQ(document["data"][0]["eid"].asString(), "P1");
  EXPECT_EQ(document["data"][1]["eid"].asString(), "P2");
  EXPECT_EQ(document["cuid"].asString(), "14u1");
  EXPECT_EQ(document["ak"].asString(), kAppKey);
  EXPECT_EQ(document["sdk"].asString(), "web");
  // Compared as a JSON value, so the type counts as well: the string "0" would not pass.
  EXPECT_EQ(document["debug"], Json::Value(0));
  // The clock has not moved since the records were made, so the upload time can be compared
  // exactly.
  EXPECT_EQ(document["ts"].asString(), std::to_string(NowSeconds()));
  EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(StatsUploads, EachAnswerDecidesOverTheFileAndThePass) {
  struct Case {
    std::string name;
    int status;
    std::string body;  // the answer to every upload
    bool stopServer;   // no answer at all
    size_t requests;   // upload requests of the pass (two files)
    size_t filesLeft;
    const char* logged;  // a line expected once per request, or null
  };
  // An answer that is a JSON object with a return_code settles the file, even when the code is an
  // error, and the pass goes on: two requests, no file left. Any of the other answers leaves both
  // files and ends the pass after one request. A stopped service counts no request at all.
  const std::vector<Case> cases = {
      {"code 0 deletes and goes on", 200, "{\"return_code\":0}", false, 2, 0, nullptr},
      {"code 1 deletes too and goes on", 200, "{\"return_code\":1,\"return_message\":\"bad data\"}",
       false, 2, 0, "[数据统计]--文件上传失败, 失败原因：bad data。"},
      {"not JSON keeps the file and ends the pass", 200, "<html>busy</html>", false, 1, 2, nullptr},
      {"a JSON array is no answer", 200, "[0]", false, 1, 2, nullptr},
      {"an error page keeps the file", 500, "Internal Server Error", false, 1, 2, nullptr},
      {"no service keeps every file", 200, "", true, 0, 2, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server starts its count at zero. It is built before the old one is destroyed, so its
    // address can differ and the setting must be written again; the worker is kept over all cases
    // and has to pick up the new address.
    server_ = std::make_unique<kelstub::LoopbackHttpServer>();
    kelhost::SetServerSetting("statisticsUploadUrl", server_->Url(kUploadPath));
    AnswerRaw(c.status, c.body);
    WriteFile("a_PC_1", "{\"n\":1},");
    WriteFile("b_PC_2", "{\"n\":2},");
    if (c.stopServer)
      server_->Stop();
    WorkerLog();
    Pass();
    // No login happens in this test, so no identify request is mixed into the count.
    EXPECT_EQ(server_->RequestCount(), c.requests);
    EXPECT_EQ(CacheFiles().size(), c.filesLeft);
    if (c.logged) {
      EXPECT_EQ(CountContaining(WorkerLog(), c.logged), c.requests);
    }
    // Removes files a failed upload kept, so that each case begins with exactly two.
    std::filesystem::remove_all(StatsFolderPath());
  }
}

TEST_F(StatsUploads, EmptyAndDamagedFilesGoWithoutARequestAndThePassGoesOn) {
  WriteFile("a_PC_1", "");
  WriteFile("b_PC_2", "{\"n\":1},{\"n\":");  // cut mid-record
  WriteFile("c_PC_3", "not a record,");      // a foreign file
  WriteFile("d_PC_4", "{\"n\":4},");
  WorkerLog();
  Pass();
  // One request for four files: only the fourth holds whole records. The count is asserted before
  // Uploads()[0] is read.
  ASSERT_EQ(server_->RequestCount(), 1u);
  EXPECT_EQ(Uploads()[0].document["data"][0]["n"].asInt(), 4);
  EXPECT_TRUE(CacheFiles().empty());
  const auto log = WorkerLog();
  // The cut file and the foreign one are logged; the empty file is removed without such a line.
  EXPECT_EQ(CountContaining(log, "[数据统计]--无法解析该文件，内容："), 2u);
  // Both damaged texts happen to have 13 bytes: {"n":1}, is 8 and {"n": is 5, while "not a
  // record," is 13 characters. The log gives this size instead of the text.
  EXPECT_EQ(CountContaining(log, "[数据统计]--无法解析该文件，内容：13 字节"), 2u);
}

// A cache file holds what the user did: the log names its size and record count, and
// no line shows a record's text, whether the file is uploaded or dropped as damaged.
TEST_F(StatsUploads, TheLogCountsACacheFilesRecordsAndNeverShowsThem) {
  const std::string secret = "13812345678";
  const std::string record = "{\"n\":1,\"tel\":\"" + secret + "\"},";
  struct Case {
    std::string name;
    std::string file;
    size_t uploads;
    std::vector<std::string> lines;  // each expected once
  };
  // One record is 28 bytes: 14 before the number, 11 digits and 3 after it. Two of them are logged
  // as 56 bytes with 2 records. The damaged file is one whole record, 8 bytes of a second one and
  // the 11 digits, together 47.
  const std::vector<Case> cases = {
      {"two records uploaded",
       record + record,
       1,
       {"[数据统计]--打开上报缓存文件，内容：" + std::to_string(2 * record.size()) +
            " 字节，2 条记录",
        "\"data\":\"2 records\""}},
      {"a damaged file dropped",
       record + "{\"tel\":\"" + secret,
       0,
       {"[数据统计]--无法解析该文件，内容：" + std::to_string(record.size() + 8 + secret.size()) +
        " 字节"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The server is shared by both cases, so each one compares against the count before it.
    const size_t before = server_->RequestCount();
    WriteFile("a_PC_1", c.file);
    WorkerLog();
    Pass();
    EXPECT_EQ(server_->RequestCount() - before, c.uploads);
    EXPECT_TRUE(CacheFiles().empty());
    const auto log = WorkerLog();
    for (const std::string& line : c.lines)
      EXPECT_EQ(CountContaining(log, line), 1u) << line;
    EXPECT_EQ(CountContaining(log, secret), 0u);
  }
  // The records did reach the service.
  ASSERT_FALSE(Uploads().empty());
  // The damaged file sent nothing, so the last upload is still that of the first case, and index 1
  // is its second record.
  EXPECT_EQ(Uploads().back().document["data"][1]["tel"].asString(), secret);
}

TEST_F(StatsUploads, TheOpenCacheFileIsTakenOverAndTheNextRecordOpensANewOne) {
  Record(L"{\"n\":1},");
  Settle();
  Pass();
  ASSERT_EQ(server_->RequestCount(), 1u);
  EXPECT_TRUE(CacheFiles().empty());
  kelhost::AdvanceClock(1000);
  Record(L"{\"n\":2},");
  Settle();
  const auto files = CacheFiles();
  ASSERT_EQ(files.size(), 1u);
  // Only the second record is here: the worker let go of the uploaded file and did not go on
  // writing to it.
  EXPECT_EQ(ReadFile(files[0]), "{\"n\":2},");
}

TEST_F(StatsUploads, AFileClosedByTheLoginIsUploadedLikeAnyOther) {
  Record(L"{\"n\":1},");
  Settle();
  Login(kAccount, "u1");  // closes the open file; its path stays remembered
  Pass();
  const auto uploads = Uploads();
  ASSERT_EQ(uploads.size(), 2u);
  // Index 0 is the identify of the login. The record written before the login follows in the pass.
  EXPECT_EQ(uploads[1].document["data"][0]["n"].asInt(), 1);
  EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(StatsUploads, OnePassAtATimeAndOneRequestInFlight) {
  kelstub::HttpScriptedAnswer held;
  held.body = "{\"return_code\":0}";
  // The answer is held back until ReleaseHeld(), which keeps the first upload in flight for as
  // long as the test needs.
  held.hold = true;
  server_->Answer(kUploadPath, held);
  WriteFile("a_PC_1", "{\"n\":1},");
  WriteFile("b_PC_2", "{\"n\":2},");
  ASSERT_TRUE(PostPlain(kStatsUploadPass));
  // Waiting for the first request makes sure a pass is running before the next two are posted;
  // otherwise they might simply start it.
  ASSERT_TRUE(server_->WaitForRequests(1));
  ASSERT_TRUE(PostPlain(kStatsUploadPass));  // ignored: a pass runs
  ASSERT_TRUE(PostPlain(kStatsUploadPass));
  EXPECT_EQ(server_->RequestCount(), 1u);
  server_->ReleaseHeld();
  Settle();
  // Two requests for two files: the extra passes neither sent a file twice nor ran again
  // afterwards.
  EXPECT_EQ(server_->RequestCount(), 2u);
  EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(StatsUploads, ARecordUploadedAtOnceGoesAloneWithoutACacheFile) {
  ASSERT_TRUE(PostText(kStatsUploadNow, L"{\"et\":\"cus\",\"eid\":\"P9\"},"));
  ASSERT_TRUE(PostText(kStatsUploadNow, L"{\"broken\":"));  // dropped
  ASSERT_TRUE(PostText(kStatsUploadNow, L""));              // ignored
  Settle();
  const auto uploads = Uploads();
  // Of the three posts only the whole record leads to a request; the broken and the empty text
  // send nothing.
  ASSERT_EQ(uploads.size(), 1u);
  ASSERT_EQ(uploads[0].document["data"].size(), 1u);
  EXPECT_EQ(uploads[0].document["data"][0]["eid"].asString(), "P9");
  EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(StatsUploads, NoKeyAndNoSecretReachTheLog) {
  Login(kAccount, "u1");
  Record(L"{\"n\":1},");
  Settle();
  Pass();
  ASSERT_EQ(server_->RequestCount(), 2u);
  const auto log = WorkerLog();
  // The header value is looked for too, since Base64 is easily turned back into both keys but
  // would not match a search for either one.
  const std::string basic = Base64(std::string(kAppKey) + ":" + kSecretKey);
  // The log shows the first four characters of the app key followed by an ellipsis, here as its
  // three UTF-8 bytes.
  EXPECT_EQ(CountContaining(log, "\"ak\":\"0123\xE2\x80\xA6\""), 2u);  // identify, upload
  for (const auto& line : log) {
    EXPECT_EQ(line.find(kAppKey), std::string::npos) << line;
    EXPECT_EQ(line.find(kSecretKey), std::string::npos) << line;
    EXPECT_EQ(line.find(basic), std::string::npos) << line;
  }
}

TEST_F(StatsUploads, WhereTheKeysMayNotGoNothingIsSentAndTheFileStays) {
  struct Case {
    std::string name;
    std::string url;
    std::string secretKey;
    bool sent;
  };
  const std::vector<Case> cases = {
      {"another scheme", "ftp://127.0.0.1/upload", kSecretKey, false},
      {"a blank in the host", "http://127.0.0.1 x/upload", kSecretKey, false},
      {"no secret key", server_->Url(kUploadPath), "", false},
      {"loopback with both keys", server_->Url(kUploadPath), kSecretKey, true},
  };
  // Written once, before the loop: the file must outlast the three refused cases, and the last
  // case then uploads it. The order of the cases therefore matters, and the count of 1 is for the
  // whole test.
  WriteFile("a_PC_1", "{\"n\":1},");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kelhost::SetServerSetting("statisticsUploadUrl", c.url);
    kelhost::SetServerSetting("statisticsSecretKey", c.secretKey);
    WorkerLog();
    Pass();
    EXPECT_EQ(server_->RequestCount(), c.sent ? 1u : 0u);
    EXPECT_EQ(CacheFiles().size(), c.sent ? 0u : 1u);
    if (!c.sent) {
      const auto log = WorkerLog();
      EXPECT_EQ(CountContaining(log, "nothing sent"), 1u);
      // The refusal may be logged, but not the address with its path; "/upload" matches both the
      // made-up addresses and kUploadPath.
      for (const auto& line : log)
        EXPECT_EQ(line.find("/upload"), std::string::npos) << line;  // no path shown
    }
  }
}

class StatsAtLogin : public StatsThreadTest {};

TEST_F(StatsAtLogin, LoginIdentifiesAndClosesTheOpenFile) {
  // These settings carry their own app key, secret key and sdk, which take the place of the
  // separate server settings after the login. They are Base64 over XML.
  kelhost::SetServerSetting("statisticsSettings",
                            Base64("<settings><appKey>settingsappkey00000000000000000000"
                                   "</appKey><secretKey>settingssecret</secretKey>"
                                   "<sdk>pc</sdk></settings>"));
  Record(L"{\"n\":1},");
  Settle();
  WorkerLog();
  Login(kAccount, "u1");
  // One second is far below the ten of the first timed pass, so both files are still there when
  // they are counted.
  kelhost::AdvanceClock(1000);
  Record(L"{\"n\":2},");  // a new file: the login closed the first one
  Settle();
  EXPECT_EQ(CacheFiles().size(), 2u);

  const auto uploads = Uploads();
  ASSERT_EQ(uploads.size(), 1u);
  const Json::Value& identify = uploads[0].document;
  EXPECT_EQ(uploads[0].request.Header("Authorization"),
            "Basic " + Base64("settingsappkey00000000000000000000:settingssecret"));
  EXPECT_EQ(identify["ak"].asString(), "settingsappkey00000000000000000000");
  EXPECT_EQ(identify["sdk"].asString(), "pc");
  EXPECT_EQ(identify["cuid"].asString(), "14u1");
  ASSERT_EQ(identify["data"].size(), 1u);
  const Json::Value& event = identify["data"][0];
  EXPECT_EQ(event["et"].asString(), "idf");
  EXPECT_EQ(event["cuid"].asString(), "14u1");
  // Event and document must name the same second.
  EXPECT_EQ(event["ts"], identify["ts"]);
  EXPECT_EQ(event["pr"]["客户端版本号"].asString(), "6.2.0.1");
  // Only the presence of these two members is checked, not their values.
  EXPECT_TRUE(event["pr"].isMember("发布渠道"));
  EXPECT_TRUE(event["pr"].isMember("设备操作系统信息"));
  EXPECT_EQ(CountContaining(WorkerLog(), "[数据统计]--用户identify，内容："), 1u);
}

TEST_F(StatsAtLogin, TheTimerRunsTheFirstPassAfterTenSecondsThenEveryTenMinutes) {
  Login(kAccount, "u1");
  WriteFile("a_PC_1", "{\"n\":1},");
  // One millisecond short of ten seconds: nothing may have been sent beyond the identify. The next
  // step reaches 10,000 ms exactly.
  Advance(9999);
  EXPECT_EQ(server_->RequestCount(), 1u);  // the identify only
  Advance(1);
  EXPECT_EQ(server_->RequestCount(), 2u);
  WriteFile("b_PC_2", "{\"n\":2},");
  // Again one millisecond short, now of 600,000 ms, counted from the first pass.
  Advance(599999);
  EXPECT_EQ(server_->RequestCount(), 2u);
  Advance(1);
  EXPECT_EQ(server_->RequestCount(), 3u);
  EXPECT_TRUE(CacheFiles().empty());
}

TEST_F(StatsAtLogin, TheMarkerFileMakesPassesFrequentAndTheDebugFlagOne) {
  const std::filesystem::path marker = std::filesystem::path(dataRoot()) / "C" / "stat.txt";
  std::filesystem::create_directories(marker.parent_path());
  // The temporary stream is closed at the end of the statement, so the file is complete before the
  // login, whose identify already carries the debug flag.
  std::ofstream(marker.string()) << "x";
  kelhost::SetServerSetting("statisticsSettings", Base64("<s><sdk>web</sdk></s>"));
  Login(kAccount, "u1");
  EXPECT_EQ(Uploads()[0].document["debug"], Json::Value(1));
  // The first pass finds no cache file and sends nothing, so the count stays at 1. The file
  // written next goes with the pass two seconds later, which the ten-minute interval would not
  // reach.
  Advance(10000);  // the first pass, then every 2 s
  WriteFile("a_PC_1", "{\"n\":1},");
  Advance(2000);
  ASSERT_EQ(server_->RequestCount(), 2u);
  EXPECT_EQ(Uploads()[1].document["debug"], Json::Value(1));
}

TEST_F(StatsAtLogin, IdentifyAnswersDecideOverTheTimer) {
  struct Case {
    std::string name;
    std::string body;
    bool stopServer;  // no answer at all
    bool timerRuns;
    const char* logged;
  };
  // Only a readable rejection stops the timer. An unreadable answer or none at all is logged, and
  // the timed pass still comes.
  const std::vector<Case> cases = {
      {"accepted", "{\"return_code\":0}", false, true, nullptr},
      {"rejected stops the periodic upload", "{\"return_code\":401,\"return_message\":\"bad key\"}",
       false, false, "[数据统计]--诸葛IO平台认证失败, 失败原因：bad key。"},
      {"not JSON", "oops", false, true, "[数据统计]--诸葛IO平台认证请求,返回Json解析失败。"},
      {"no answer", "", true, true, "[数据统计]--诸葛IO平台认证请求失败。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_ = std::make_unique<kelstub::LoopbackHttpServer>();
    kelhost::SetServerSetting("statisticsUploadUrl", server_->Url(kUploadPath));
    AnswerRaw(200, c.body);
    if (c.stopServer)
      server_->Stop();
    WorkerLog();
    Login(kAccount, "u1");
    if (c.logged) {
      EXPECT_EQ(CountContaining(WorkerLog(), c.logged), 1u);
    }
    if (c.stopServer) {  // the service is back for the passes
      // The replacement server never saw the identify, so its count starts at 0 and the expected
      // sum below leaves the identify out.
      server_ = std::make_unique<kelstub::LoopbackHttpServer>();
      kelhost::SetServerSetting("statisticsUploadUrl", server_->Url(kUploadPath));
    }
    // The login has already been answered; from here on uploads are accepted, so only the timer
    // decides whether the file goes.
    AnswerWith(0);
    WriteFile("a_PC_1", "{\"n\":1},");
    Advance(10000);
    const size_t identify = c.stopServer ? 0 : 1;
    // The sums are 1 + 1 for accepted, 1 + 0 for rejected, 1 + 1 for not JSON and 0 + 1 for no
    // answer.
    EXPECT_EQ(server_->RequestCount(), identify + (c.timerRuns ? 1u : 0u));
    // The rejected case leaves its file behind, which would otherwise be uploaded in the next one.
    std::filesystem::remove_all(StatsFolderPath());
  }
}

TEST_F(StatsAtLogin, UnreadableSettingsKeepTheDefaultsWithOneLogLine) {
  // The first text fails at the Base64 step; the second decodes but is not XML. Both must end with
  // the same single log line.
  for (const std::string& settings : {std::string("%%%not base64%%%"), Base64("plain text")}) {
    SCOPED_TRACE(settings);
    kelhost::SetServerSetting("statisticsSettings", settings);
    WorkerLog();
    const size_t before = server_->RequestCount();
    Login(kAccount, "u1");
    EXPECT_EQ(CountContaining(WorkerLog(), "statistics settings"), 1u);
    // The identify is still sent, with the app key of the separate setting, so unreadable settings
    // do not block the login.
    ASSERT_EQ(server_->RequestCount(), before + 1);
    EXPECT_EQ(Uploads().back().document["ak"].asString(), kAppKey);
  }
}

}  // namespace
}  // namespace statstest
