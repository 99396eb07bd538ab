// The cloud-file adapter against the Skyshelf stand-in and the host's SIP-C pieces:
// certificates, tasks, cancels, configuration and the events its callbacks turn into.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DocferryTestHost.h"
#include "filetransfer/cloudfile/CSkyshelfManager.h"
#include "filetransfer/public/KelDocferryQueryResult.h"
#include "platform/skyshelf/SkyshelfControl.h"
#include "platform/win32/control/Win32Control.h"
#include "toolkit/TextConv.h"
#include "win32/WinInet.h"

namespace {

// What the subscribers received, copied on queue 2.
struct SeenEvent {
  // Message id from 2000 to 2005. It tells which of the fields below were filled; the others keep
  // their defaults.
  int id = 0;
  KelTransferInfo info;        // 2002, 2003
  KelGroupFileInfo groupFile;  // 2005
  int32_t code = 0;            // 2000
  std::wstring text;           // 2000
  shelfns::TUserConfig query;  // 2001
  std::wstring uri;            // 2001
};

class Adapter : public DocferryHost {
 protected:
  void SetUp() override {
    DocferryHost::SetUp();
    kelskyshelf::Reset();
    // Certificate for transfers to a person; the tests that use a tel: target see it and make no
    // SIP-C exchange for one.
    kelhost::SetRuntimeLookupText("offline.cert", "OFFCERT");
    for (int id = 2000; id <= 2005; ++id) {
      KelEventListener listener{};
      listener.messageId = id;
      listener.moduleId = 77;
      listener.registry = Framework()->GetLayerRegistry();
      CKelDocferry::Instance().SubscribeId(id, &listener);
    }
    // The handler runs on the host's queue, and what the tests need is copied out of the arguments
    // before it returns. A cast that does not match gives null, as does a cast of a null pointer,
    // so just the fitting blocks run.
    kelhost::SetEventHandler([this](const KelMessage& message, KelEventArgs* arguments) {
      SeenEvent seen;
      seen.id = message.messageId;
      DocferryEventArgs* args = arguments ? DocferryEventArgs::FromPayload(arguments) : nullptr;
      if (auto* progress = dynamic_cast<KelOfflineFileProgressArg*>(args))
        seen.info = progress->info;
      if (auto* failure = dynamic_cast<KelOfflineFileExcpetionArg*>(args))
        seen.info = failure->info;
      if (auto* group = dynamic_cast<KelOffGroupFileInfoEventArg*>(args))
        seen.groupFile = group->info;
      if (auto* query = dynamic_cast<KelQueryGroupFileInfoResultArg*>(args)) {
        seen.query = query->result;
        seen.uri = query->uri.str();
      }
      if (auto* result = dynamic_cast<KelGroupOperateResultArg*>(args)) {
        seen.code = result->code;
        seen.text = result->text.str();
      }
      std::lock_guard<std::mutex> guard(lock_);
      events_.push_back(seen);
    });
    // A logon registers the configuration and the callbacks again.
    manager().OnLogonStateChanged(0, 4);
    // Drops what the logon itself recorded, so the exact counts in the tests start at zero.
    kelskyshelf::TakeCalls();
    kelhost::TakeSipcRequests();
  }

  void TearDown() override {
    // Comes first, because a send that is still held back could keep the steps below from
    // finishing.
    kelhost::SetSipcBlocked(false);
    manager().CancelAll();
    // Late callbacks must be through before the base class tears down, because the event handler
    // writes to this object's members.
    Settle();
    kelskyshelf::Reset();
    DocferryHost::TearDown();
  }

  static CSkyshelfManager& manager() { return CSkyshelfManager::GetInstance(); }

  // Lets the library's thread and the host's queues run dry.
  static void Settle() {
    // A library callback can post work to the host and that work can call the library again, so
    // one pass over both is not enough.
    for (int i = 0; i < 3; ++i) {
      kelskyshelf::WaitIdle();
      kelhost::WaitIdle();
    }
  }

  std::vector<SeenEvent> TakeEvents() {
    // Must happen before the lock is taken. The handler needs the same lock, so waiting for it
    // while holding the lock would never end.
    Settle();
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<SeenEvent> out;
    out.swap(events_);
    return out;
  }

  // Takes the whole record and keeps only the named operation; the calls of other names are lost.
  // A test that cares about several operations or their order uses TakeCalls directly.
  static std::vector<kelskyshelf::RecordedCall> Calls(const std::string& operation) {
    std::vector<kelskyshelf::RecordedCall> out;
    for (auto& call : kelskyshelf::TakeCalls()) {
      if (call.operation == operation)
        out.push_back(call);
    }
    return out;
  }

  // Answers are handed out in the order queued, one per exchange, so this has to run before the
  // exchange that is to receive the certificate.
  static void QueueCertificate(const std::string& certificate) {
    kelhost::SipcAnswer answer;
    answer.body = "<results><group Certificate=\"" + certificate + "\"/></results>";
    kelhost::QueueSipcAnswer(answer);
  }

  static KelOfflineFileUploadParam Upload(
      int serviceType,
      const std::wstring& id,
      const std::wstring& path = L"/data/report.pdf",
      const std::wstring& target = L"sip:PG1@sipc.example.com") {
    KelOfflineFileUploadParam record;
    record.serviceType = serviceType;
    record.serviceCode = 12;
    record.contentKind = 0;
    record.target = target;
    record.localPath = path;
    record.transferId = id;
    return record;
  }

  static bool WaitFor(const std::function<bool()>& done) {
    // 2000 tries of 5 ms give up after about ten seconds, so a thread that never arrives fails the
    // test instead of leaving it waiting here.
    for (int i = 0; i < 2000; ++i) {
      if (done())
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // Guards events_, which the host's queue fills and the test thread empties.
  std::mutex lock_;
  std::vector<SeenEvent> events_;
};

TEST_F(Adapter, GroupUploadFetchesOneCertificateAndUploadsWithTheGroupsOwner) {
  QueueCertificate("CERT-1");
  const KelOfflineFileUploadParam record = Upload(3, L"t-1");
  manager().AsyncDoUploadFile(&record);

  const auto requests = kelhost::TakeSipcRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].waited);
  EXPECT_NE(requests[0].text.find("N: PGGetCertificate\r\n"), std::string::npos);
  EXPECT_NE(requests[0].text.find("<args><group uri=\"sip:PG1@sipc.example.com\"/></args>"),
            std::string::npos);

  const auto uploads = Calls("AsyncDoUpload");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].id, L"t-1");
  EXPECT_EQ(uploads[0].path, L"/data/report.pdf");
  EXPECT_EQ(uploads[0].certificate, L"CERT-1");
  // The record names only the group's URI; the manager looked the owner up itself.
  EXPECT_EQ(uploads[0].owners, std::vector<std::wstring>{L"owner-g1"});
  EXPECT_EQ(uploads[0].serviceCode, 12);
  EXPECT_EQ(uploads[0].option, 0);
  EXPECT_EQ(manager().TaskCount(), 1u);
}

TEST_F(Adapter, ProgressIsCopiedToQueueTwoAndEndsTheTaskOnState4) {
  QueueCertificate("CERT-1");
  const KelOfflineFileUploadParam record = Upload(3, L"t-2", L"/data/folder/plan.xlsx");
  manager().AsyncDoUploadFile(&record);
  kelhost::TakeSipcRequests();

  kelskyshelf::FireProgress(L"t-2", 2, 100);
  auto events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, kDocferryProgress);
  // The event state is one below the library's: 2 becomes 1 here, 4 becomes 3 at the end, and 3
  // becomes 2 in a later test.
  EXPECT_EQ(events[0].info.state, 1);
  EXPECT_EQ(events[0].info.progress, 100);
  EXPECT_EQ(events[0].info.fileName.str(), L"plan.xlsx");
  EXPECT_EQ(events[0].info.transferId.str(), L"t-2");

  kelskyshelf::FireProgress(L"t-2", 4, 300, L"FID-9");
  events = TakeEvents();
  // The end of a group upload gives two events, and the group file entry with the new file id
  // comes ahead of the final progress.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].id, kDocferryGroupFileInfo);
  EXPECT_EQ(events[0].groupFile.action, 2);
  EXPECT_EQ(events[0].groupFile.fileId.str(), L"FID-9");
  EXPECT_EQ(events[0].groupFile.fileType.str(), L"1");
  EXPECT_EQ(events[1].id, kDocferryProgress);
  EXPECT_EQ(events[1].info.state, 3);
  const auto requests = kelhost::TakeSipcRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_NE(requests[0].text.find("N: PGShareFile\r\n"), std::string::npos);
  EXPECT_EQ(manager().TaskCount(), 0u);

  // The transfer is over: later reports for its id change nothing.
  kelskyshelf::FireProgress(L"t-2", 2, 400);
  kelskyshelf::FireFailure(L"t-2", 5, L"late");
  EXPECT_TRUE(TakeEvents().empty());
}

TEST_F(Adapter, FourEmptyCertificatesFailWithGetCFailed) {
  // No scripted answer: every exchange fails.
  const KelOfflineFileUploadParam record = Upload(3, L"t-3");
  manager().AsyncDoUploadFile(&record);
  // The manager tries four times in all before it gives up, and no upload is started.
  EXPECT_EQ(kelhost::TakeSipcRequests().size(), 4u);
  EXPECT_TRUE(Calls("AsyncDoUpload").empty());
  const auto events = TakeEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].id, kDocferryFailure);
  EXPECT_EQ(events[0].info.errorCode, 999999999);
  EXPECT_EQ(events[0].info.errorText.str(), L"Get C Failed");
  EXPECT_EQ(manager().TaskCount(), 0u);
}

TEST_F(Adapter, ACertificateOnTheThirdTryIsUsed) {
  kelhost::SipcAnswer empty;
  // An answer whose body holds no certificate counts as a failed try, just like the 404 after it.
  // Two misses and a hit make three requests.
  empty.body = "<results/>";
  kelhost::QueueSipcAnswer(empty);
  kelhost::SipcAnswer notFound;
  notFound.status = 404;
  kelhost::QueueSipcAnswer(notFound);
  QueueCertificate("LATE");
  const KelOfflineFileUploadParam record = Upload(3, L"t-4");
  manager().AsyncDoUploadFile(&record);
  EXPECT_EQ(kelhost::TakeSipcRequests().size(), 3u);
  const auto uploads = Calls("AsyncDoUpload");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].certificate, L"LATE");
}

TEST_F(Adapter, ARepeatedRequestStopsTheEarlierOneSilently) {
  kelhost::SetSipcBlocked(true);
  const KelOfflineFileUploadParam first = Upload(3, L"same", L"/data/first.bin");
  const KelOfflineFileUploadParam second = Upload(3, L"same", L"/data/second.bin");
  std::thread a([&] { manager().AsyncDoUploadFile(&first); });
  // Waiting until the first request is inside its exchange fixes which one is earlier; without it
  // the second thread could get ahead.
  ASSERT_TRUE(WaitFor([] { return kelhost::BlockedSipcSends() == 1; }));
  std::thread b([&] { manager().AsyncDoUploadFile(&second); });
  ASSERT_TRUE(WaitFor([] { return kelhost::BlockedSipcSends() == 2; }));
  // Both answers are queued while sends are still held, so neither thread can run into an empty
  // queue. Which thread gets C-A is left open, and the test does not check the certificate.
  QueueCertificate("C-A");
  QueueCertificate("C-B");
  kelhost::SetSipcBlocked(false);
  a.join();
  b.join();
  const auto uploads = Calls("AsyncDoUpload");
  ASSERT_EQ(uploads.size(), 1u);
  EXPECT_EQ(uploads[0].path, L"/data/second.bin");
  // The id lives on in the second request, so the earlier one ends without a failure event; only
  // the log line mentions it.
  EXPECT_TRUE(TakeEvents().empty());
  bool logged = false;
  for (const auto& line : kelhost::TakeLogLines())
    logged = logged || line.text.find("重复操作了") != std::string::npos;
  EXPECT_TRUE(logged);
  EXPECT_EQ(manager().TaskCount(), 1u);
}

TEST_F(Adapter, ACancelWhileTheCertificateIsFetchedStopsTheRequest) {
  kelhost::SetSipcBlocked(true);
  const KelOfflineFileUploadParam record = Upload(3, L"t-5");
  std::thread a([&] { manager().AsyncDoUploadFile(&record); });
  ASSERT_TRUE(WaitFor([] { return kelhost::BlockedSipcSends() == 1; }));
  manager().CancelFile(L"t-5");
  QueueCertificate("C");
  kelhost::SetSipcBlocked(false);
  a.join();
  // All calls are taken here: the cancel must be the only one, since an upload started after it
  // would run with no task to track it.
  const auto calls = kelskyshelf::TakeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].operation, "CancelSession");
  EXPECT_EQ(calls[0].id, L"t-5");
  EXPECT_TRUE(TakeEvents().empty());
  EXPECT_EQ(manager().TaskCount(), 0u);
}

TEST_F(Adapter, CancellingAnUnknownIdCallsNothing) {
  manager().CancelFile(L"nobody");
  EXPECT_TRUE(kelskyshelf::TakeCalls().empty());
  kelskyshelf::FireProgress(L"nobody", 2, 1);
  kelskyshelf::FireFailure(L"nobody", 5, L"x");
  EXPECT_TRUE(TakeEvents().empty());
}

// Starts b before a, so the cancels in the order a, b show that the id decides, not the order of
// starting.
TEST_F(Adapter, LeavingLogonCancelsEveryRunningTransferInIdOrder) {
  const KelOfflineFileUploadParam b = Upload(1, L"b", L"/data/b", L"tel:+8613800000002");
  const KelOfflineFileUploadParam a = Upload(1, L"a", L"/data/a", L"tel:+8613800000002");
  manager().AsyncDoUploadFile(&b);
  manager().AsyncDoUploadFile(&a);
  const auto uploads = Calls("AsyncDoUpload");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].certificate, L"OFFCERT");  // the offline certificate needs no exchange
  EXPECT_TRUE(kelhost::TakeSipcRequests().empty());

  EXPECT_EQ(kelhost::RaiseLogonStateChange(4, 1), 1);
  const auto cancels = Calls("CancelSession");
  ASSERT_EQ(cancels.size(), 2u);
  EXPECT_EQ(cancels[0].id, L"a");
  EXPECT_EQ(cancels[1].id, L"b");
  EXPECT_EQ(manager().TaskCount(), 0u);
  kelskyshelf::FireProgress(L"a", 2, 10);
  EXPECT_TRUE(TakeEvents().empty());

  // Entering logon again registers the library's configuration once more.
  EXPECT_EQ(kelhost::RaiseLogonStateChange(1, 4), 1);
  const auto calls = kelskyshelf::TakeCalls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].operation, "RegisterOfflineFileCallBackSet");
  EXPECT_EQ(calls[1].operation, "RegisterLocalConfig");
  EXPECT_EQ(calls[1].local.userId, L"u100");
  EXPECT_EQ(calls[2].operation, "RegisterServerConfig");
  EXPECT_EQ(calls[2].server.fileServer, L"https://files.example.com");
}

TEST_F(Adapter, OfflineDownloadEndsWithTheFinishNoticeAndSetFileDownloaded) {
  KelOfflineFileDownloadParam record;
  record.serviceType = 2;
  record.serviceCode = 1;
  record.target = L"tel:+8613800000002";
  // The quotes in the name test two paths: the library gets them as they are, while the XML notice
  // gets them escaped.
  record.savePath = L"/home/me/Downloads/q\"1\".txt";
  record.transferId = L"d-1";
  record.fileSize = L"2048";
  record.fileId = L"F-7";
  record.messageId = L"M-3";
  record.downloadOption = 5;
  manager().AsyncDoDownloadFile(&record);
  const auto downloads = Calls("AsyncDoDownload");
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0].fileId, L"F-7");
  EXPECT_EQ(downloads[0].fileName, L"q\"1\".txt");
  EXPECT_EQ(downloads[0].option, 5);
  EXPECT_EQ(downloads[0].certificate, L"OFFCERT");

  kelskyshelf::FireProgress(L"d-1", 4, 2048);
  const auto events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].info.state, 3);
  EXPECT_EQ(events[0].info.fileSize, 2048);
  const auto requests = kelhost::TakeSipcRequests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].text.rfind("IN ", 0), 0u);
  EXPECT_NE(requests[0].text.find("N: Offlinefile\r\n"), std::string::npos);
  EXPECT_NE(requests[0].text.find("XI: M-3\r\n"), std::string::npos);
  EXPECT_EQ(requests[1].text.rfind("S ", 0), 0u);
  EXPECT_NE(requests[1].text.find("N: SetFileDownloaded\r\n"), std::string::npos);
  // The search text begins with the empty line, which ties the action element to the very start of
  // the body. The sender is the record's target, and xi is its message id.
  EXPECT_NE(requests[1].text.find(
                "\r\n\r\n<action type=\"FIN\"><file id=\"F-7\" filename=\"q&quot;1&quot;.txt\" "
                "filesize=\"2048\" xi=\"M-3\" sender=\"tel:+8613800000002\" desc=\"\" "
                "servicetype=\"0\"/></action>"),
            std::string::npos)
      << requests[1].text;
}

TEST_F(Adapter, APathWithoutSeparatorGivesAnEmptyFileName) {
  KelOfflineFileDownloadParam record;
  record.serviceType = 2;
  record.target = L"tel:+8613800000002";
  // No slash means no file name to cut out; the result is empty rather than the whole path.
  record.savePath = L"plain";
  record.transferId = L"d-2";
  record.fileSize = L"not a number";
  manager().AsyncDoDownloadFile(&record);
  const auto downloads = Calls("AsyncDoDownload");
  ASSERT_EQ(downloads.size(), 1u);
  EXPECT_EQ(downloads[0].fileName, L"");
  kelskyshelf::FireProgress(L"d-2", 3, 1);
  const auto events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].info.fileName.str(), L"");
  EXPECT_EQ(events[0].info.fileSize, 0);
  EXPECT_EQ(events[0].info.state, 2);
}

TEST_F(Adapter, GroupOperationsReachTheLibraryWithTheGroupsOwner) {
  struct Case {
    int operation;
    const char* call;  // null: nothing called, answered false
  };
  for (const Case& c :
       {Case{2, "AsyncRemoveFile"}, Case{4, "AsyncModifyFileName"}, Case{3, nullptr}}) {
    QueueCertificate("GC");
    KelGroupOperateParam record;
    record.serviceType = 3;
    record.serviceCode = 9;
    record.operation = c.operation;
    record.target = L"sip:PG1@sipc.example.com";
    record.fileId = L"F1";
    record.operationId = L"op-1";
    record.newName = L"new.txt";
    EXPECT_EQ(manager().OperateGroupFile(&record), c.call != nullptr);
    const auto calls = kelskyshelf::TakeCalls();
    if (!c.call) {
      EXPECT_TRUE(calls.empty());
      continue;
    }
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].operation, c.call);
    EXPECT_EQ(calls[0].id, L"op-1");
    EXPECT_EQ(calls[0].fileId, L"F1");
    EXPECT_EQ(calls[0].certificate, L"GC");
    EXPECT_EQ(calls[0].serviceCode, 9);
    EXPECT_EQ(calls[0].owners, std::vector<std::wstring>{L"owner-g1"});
  }
  shelfns::TOperateResult result;
  result.code = 3;
  result.text = L"F1";
  kelskyshelf::FireOperateResult(L"op-1", result);
  const auto events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, kDocferryGroupOperateResult);
  EXPECT_EQ(events[0].code, 3);
  EXPECT_EQ(events[0].text, L"F1");
}

TEST_F(Adapter, AFileListQueryGoesOutWithTheGroupsCertificateAndComesBackAs2001) {
  QueueCertificate("QC");
  auto* record = new KelQueryGroupFileInfoParam;
  record->serviceType = 3;
  record->serviceCode = 6;
  record->requestId = L"q-1";
  record->uri = L"sip:PG1@sipc.example.com";
  KelQueryGroupFileInfoParam* pointer = record;
  KelLayerCommand command;
  command.id = kDocferryQueryGroupFiles;
  // The command carries the address of a pointer to the record, not the record's own address, so
  // the extra variable has to stay alive during Execute.
  command.data = &pointer;
  CKelDocferry::Instance().Execute(&command);
  delete record;  // command 106's record stays the caller's
  const auto calls = kelskyshelf::TakeCalls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].operation, "AsyncQueryCloudCentreInfo");
  EXPECT_EQ(calls[0].id, L"q-1");
  EXPECT_EQ(calls[0].certificate, L"QC");
  EXPECT_EQ(calls[0].serviceCode, 6);
  EXPECT_EQ(calls[0].path, L"");

  shelfns::TUserConfig answer;
  answer.fileCount = 3;
  answer.files = L"a;b;c";
  // The record was deleted before this answer, so the URI in the event comes from what was kept
  // when the query went out.
  kelskyshelf::FireQueryResult(L"q-1", answer);
  const auto events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, kDocferryQueryResult);
  EXPECT_EQ(events[0].uri, L"sip:PG1@sipc.example.com");
  EXPECT_EQ(events[0].query.fileCount, 3);
  EXPECT_EQ(events[0].query.files, L"a;b;c");
}

TEST_F(Adapter, RejectRemovesWithTheSendersUserIdAndEndsTheTransfer) {
  KelOfflineFileDownloadParam download;
  download.serviceType = 2;
  download.target = L"tel:+8613800000002";
  download.savePath = L"/tmp/x";
  // The transfer id equals the file id on purpose. The reject record names only a file, and that
  // id is also what finds the running download to cancel.
  download.transferId = L"F-5";
  manager().AsyncDoDownloadFile(&download);
  kelskyshelf::TakeCalls();
  KelOfflineFileRejectParam record;
  record.fileId = L"F-5";
  record.sender = L"nobody-known";
  manager().RejectOfflineFile(&record);
  const auto calls = kelskyshelf::TakeCalls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].operation, "AsyncRemoveFile");
  EXPECT_EQ(calls[0].fileId, L"F-5");
  EXPECT_EQ(calls[0].id, L"F-5");
  EXPECT_EQ(calls[0].serviceCode, 1);
  EXPECT_EQ(calls[0].certificate, L"OFFCERT");
  // An unknown sender still gives one owner, an empty one, rather than an empty list.
  EXPECT_EQ(calls[0].owners, std::vector<std::wstring>{L""});  // no such contact
  EXPECT_EQ(calls[1].operation, "CancelSession");
  EXPECT_EQ(manager().TaskCount(), 0u);
}

TEST_F(Adapter, StrbankTextsComeFromTheLibraryBesideTheProgram) {
  EXPECT_EQ(manager().GetStringByKey("IDS_CHAT_MSGTIME_TODAY"), L"今天");
  EXPECT_EQ(manager().GetStringByKey("NO_SUCH_KEY"), L"");
}

// The proxy settings the library gets, by connection type.
struct ProxyCase {
  // Becomes the test's name suffix through the generator at the end of the list, so it may hold
  // letters, digits and underscores only.
  const char* name;
  // 0 is a direct connection, 1 the system's proxy, 2 the proxy table in the host's configuration.
  const char* connectionType;
  std::string systemProxy;  // empty: none set
  std::string host, port, user, password;
  std::wstring expectedHost;
  uint16_t expectedPort;
  std::wstring expectedUser;
  std::wstring expectedPassword;
};

class ProxyConfig : public Adapter, public ::testing::WithParamInterface<ProxyCase> {
 protected:
  // The case's proxy table in the host's configuration.
  std::string Settings() override {
    const ProxyCase& c = GetParam();
    std::string settings = DocferryHost::Settings();
    const std::string proxy = "\"proxy\": {\"host\": \"" + c.host + "\", \"port\": \"" + c.port +
                              "\", \"userName\": \"" + c.user + "\", \"password\": \"" +
                              c.password + "\"},";
    // The table goes in ahead of the client key and brings its own trailing comma, so the JSON
    // stays valid. The values are not escaped, so a case must not put quotes or backslashes in
    // them. If the client key were gone, find would give npos and insert would throw.
    settings.insert(settings.find("\"client\""), proxy);
    return settings;
  }
};

TEST_P(ProxyConfig, RegistersTheProxyOfTheConnectionType) {
  const ProxyCase& c = GetParam();
  // The system proxy setting outlives the test, so it is saved here and put back right after the
  // call that reads it.
  const kel::win32::InternetProxySetting before = kel::win32::InternetProxyOptions();
  kel::win32::InternetProxySetting system;
  if (!c.systemProxy.empty()) {
    system.connectionFlags = PROXY_TYPE_PROXY;
    system.proxyServer = c.systemProxy;
  }
  kel::win32::SetInternetProxyOptions(system);
  kelhost::SetRuntimeSetting("connectionType", c.connectionType);
  kelhost::TakeLogLines();

  EXPECT_TRUE(manager().InitServerAddr());
  kel::win32::SetInternetProxyOptions(before);
  const auto configs = Calls("RegisterServerConfig");
  ASSERT_EQ(configs.size(), 1u);
  EXPECT_EQ(configs[0].server.proxyHost, c.expectedHost);
  EXPECT_EQ(configs[0].server.proxyPort, c.expectedPort);
  EXPECT_EQ(configs[0].server.proxyUserName, c.expectedUser);
  EXPECT_EQ(configs[0].server.proxyPassword, c.expectedPassword);
  for (const auto& line : kelhost::TakeLogLines()) {
    // An empty password would be found in any line, as find matches empty text at position 0, and
    // the check would fail for no reason.
    if (!c.password.empty()) {
      EXPECT_EQ(line.text.find(c.password), std::string::npos) << line.text;
    }
  }
}

// A system host without a port gets 80. A list by protocol is searched for http alone:
// ftp=f:21;http=web.example:8080 gives web.example and 8080, and a list with just https gives no
// proxy at all. For the configured type the fields stand apart: port, user and password pass
// through even with no host, and a port that is no number becomes 0. Direct ignores both sources,
// though both are filled in.
INSTANTIATE_TEST_SUITE_P(
    Types,
    ProxyConfig,
    ::testing::Values(
        ProxyCase{"Direct", "0", "proxy.example:3128", "h", "1", "u", "pw", L"", 0, L"", L""},
        ProxyCase{"SystemHostPort", "1", "proxy.example:3128", "", "", "", "", L"proxy.example",
                  3128, L"", L""},
        ProxyCase{"SystemHostOnly", "1", "proxy.example", "", "", "", "", L"proxy.example", 80, L"",
                  L""},
        ProxyCase{"SystemPerProtocol", "1", "ftp=f:21;http=web.example:8080;https=s:443", "", "",
                  "", "", L"web.example", 8080, L"", L""},
        ProxyCase{"SystemPerProtocolWithoutHttp", "1", "https=s:443", "", "", "", "", L"", 0, L"",
                  L""},
        ProxyCase{"SystemNone", "1", "", "", "", "", "", L"", 0, L"", L""},
        ProxyCase{"Configured", "2", "", "cfg.example", "8888", "alice", "s3cret-pw",
                  L"cfg.example", 8888, L"alice", L"s3cret-pw"},
        ProxyCase{"ConfiguredWithoutHost", "2", "", "", "8080", "bob", "hidden-pw", L"", 8080,
                  L"bob", L"hidden-pw"},
        ProxyCase{"ConfiguredBadPort", "2", "", "cfg.example", "port", "", "", L"cfg.example", 0,
                  L"", L""}),
    [](const ::testing::TestParamInfo<ProxyCase>& info) { return std::string(info.param.name); });

TEST_F(Adapter, WithoutBothFileServersNothingIsRegistered) {
  // One blank file server is enough to make InitServerAddr answer false without a call to the
  // library.
  ASSERT_TRUE(kelhost::SetServerSetting("fileServer2", ""));
  EXPECT_FALSE(manager().InitServerAddr());
  EXPECT_TRUE(kelskyshelf::TakeCalls().empty());
}

// Commands on several threads while the library reports on its own: the table stays
// whole (run under ThreadSanitizer).
TEST_F(Adapter, CommandsAndCallbacksAtOnceKeepTheTableWhole) {
  constexpr int kThreads = 4;
  constexpr int kRounds = 60;
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &go] {
      while (!go)
        std::this_thread::yield();
      for (int i = 0; i < kRounds; ++i) {
        // 240 rounds share 17 ids, so threads collide: round 17 of thread 0 and round 8 of thread
        // 1 (60 + 8 = 68, or 4 times 17) both use c0. Starts, ends and cancels of one id can
        // therefore overlap.
        const std::wstring id = L"c" + std::to_wstring((t * kRounds + i) % 17);
        const KelOfflineFileUploadParam record = Upload(1, id, L"/data/x", L"tel:+8613800000002");
        manager().AsyncDoUploadFile(&record);
        kelskyshelf::FireProgress(id, i % 3 == 0 ? 4 : 2, i);
        if (i % 5 == 0)
          manager().CancelFile(id);
        if (i % 7 == 0)
          kelskyshelf::FireFailure(id, 32, L"busy");
      }
    });
  }
  go = true;
  for (std::thread& thread : threads)
    thread.join();
  Settle();
  // How many tasks are left depends on timing; the number of ids is the one firm bound.
  EXPECT_LE(manager().TaskCount(), 17u);
  manager().CancelAll();
  EXPECT_EQ(manager().TaskCount(), 0u);
  TakeEvents();
}

// Local-copy mode: a real file goes into the store and comes back, with real progress.
class LocalCopy : public Adapter {
 protected:
  void SetUp() override {
    // The base SetUp resets the library, so it has to run before copy mode is switched on. The
    // 1000 passed below is the chunk size behind the progress steps the test expects.
    Adapter::SetUp();
    store_ = dataRoot() + "/store";
    std::filesystem::create_directories(store_);
    kelskyshelf::SetLocalCopyMode(store_, 1000);
  }
  std::string store_;
};

TEST_F(LocalCopy, UploadAndDownloadMoveTheBytesAndReportProgress) {
  const std::string source = dataRoot() + "/source.bin";
  std::string bytes(2500, '\0');
  // The pattern repeats every 256 bytes and the later chunks start at 1000 and 2000, which are no
  // multiples of 256, so a swapped or repeated chunk changes the content.
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<char>(i * 7);
  // The temporary stream closes at the end of the statement, so the file is complete before the
  // upload reads it.
  std::ofstream(source, std::ios::binary) << bytes;

  const KelOfflineFileUploadParam up =
      Upload(1, L"u-1", Utf8ToWide(source.c_str()), L"tel:+8613800000002");
  manager().AsyncDoUploadFile(&up);
  auto events = TakeEvents();
  ASSERT_EQ(events.size(), 4u);  // three chunks, then the end
  EXPECT_EQ(events[0].info.progress, 1000);
  EXPECT_EQ(events[2].info.progress, 2500);
  EXPECT_EQ(events[3].info.state, 3);
  EXPECT_EQ(events[3].info.fileSize, 2500);
  std::wstring fileId;
  for (const auto& request : kelhost::TakeSipcRequests()) {
    // The test learns the store's file id from the closing notice. The marker is 10 characters
    // long, so the id starts at at + 10 and runs to the next quote.
    const size_t at = request.text.find("<file id=\"");
    if (at != std::string::npos)
      fileId = Utf8ToWide(
          request.text.substr(at + 10, request.text.find('"', at + 10) - at - 10).c_str());
  }
  ASSERT_FALSE(fileId.empty());

  const std::string target = dataRoot() + "/back.bin";
  KelOfflineFileDownloadParam down;
  down.serviceType = 2;
  down.target = L"tel:+8613800000002";
  down.savePath = Utf8ToWide(target.c_str());
  down.transferId = L"d-9";
  down.fileId = fileId;
  down.fileSize = L"2500";
  down.contentKind = 1;  // a picture: no closing notice
  manager().AsyncDoDownloadFile(&down);
  events = TakeEvents();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().info.state, 3);
  std::ifstream in(target, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), bytes);
  EXPECT_TRUE(kelhost::TakeSipcRequests().empty());
}

TEST_F(LocalCopy, AFileIdOutsideTheStoreFailsAndWritesNothing) {
  std::ofstream(dataRoot() + "/secret.txt") << "keep";
  KelOfflineFileDownloadParam down;
  down.serviceType = 2;
  down.target = L"tel:+8613800000002";
  down.savePath = Utf8ToWide((dataRoot() + "/out.txt").c_str());
  down.transferId = L"d-10";
  // Seen from the store folder, this id points at secret.txt one level up, a file that exists. The
  // failure therefore comes from the id leaving the store, not from a missing file.
  down.fileId = L"../secret.txt";
  manager().AsyncDoDownloadFile(&down);
  const auto events = TakeEvents();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].id, kDocferryFailure);
  EXPECT_EQ(events[0].info.errorCode, 5);
  EXPECT_FALSE(std::filesystem::exists(dataRoot() + "/out.txt"));
  EXPECT_FALSE(std::filesystem::exists(dataRoot() + "/out.txt.part"));
  EXPECT_EQ(manager().TaskCount(), 0u);
}

}  // namespace
