// Transfers through the component, the adapter and the per-kind processes, against the
// host's SIP-C stand-ins and the cloud-file library's stand-in.
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DocferryTestHost.h"
#include "filetransfer/cloudfile/CSkyshelfManager.h"
#include "platform/skyshelf/SkyshelfControl.h"

namespace {

// What a subscriber saw of one event.
struct Seen {
  // Decides which of the members below is filled; the others keep their defaults. Event 2001 is
  // recorded by its number alone.
  int event = 0;
  KelTransferInfo info;             // 2002, 2003
  KelGroupFileInfo group;           // 2005
  KelOfflineFileEventInfo offline;  // 2004
  int code = 0;                     // 2000
  std::wstring text;                // 2000
};

class FileProcess : public DocferryHost {
 protected:
  void SetUp() override {
    DocferryHost::SetUp();
    kelskyshelf::Reset();
    CSkyshelfManager::GetInstance().OnLogonStateChanged(0, 4);  // callbacks and servers
    // Throws away the calls that the logon itself made, so a test counts just its own.
    kelskyshelf::TakeCalls();
    // Offline transfers use this text as their certificate, where group uploads ask the server for
    // one.
    kelhost::SetRuntimeLookupText("offline.cert", "OFFLINE-CERT");
    // One module subscribes to the whole range of events, so an unexpected extra event also shows
    // up in a test's count.
    for (int event = 2000; event <= 2005; ++event) {
      KelEventListener listener;
      listener.messageId = event;
      listener.moduleId = 50;
      listener.registry = Framework()->GetLayerRegistry();
      CKelDocferry::Instance().SubscribeId(event, &listener);
    }
    // The handler captures the fixture, so no event may arrive after the fixture is gone; the
    // teardown settles everything for that reason.
    kelhost::SetEventHandler([this](const KelMessage& message, KelEventArgs* args) {
      Seen seen;
      seen.event = message.messageId;
      // The event number decides which class the argument is cast to, and static_cast checks
      // nothing. A new event needs its own case here with the matching class.
      DocferryEventArgs* arg = DocferryEventArgs::FromPayload(args);
      switch (seen.event) {
        case 2002:
          seen.info = static_cast<KelOfflineFileProgressArg*>(arg)->info;
          break;
        case 2003:
          seen.info = static_cast<KelOfflineFileExcpetionArg*>(arg)->info;
          break;
        case 2004:
          seen.offline = static_cast<KelOfflineFileEventInfoArg*>(arg)->info;
          break;
        case 2005:
          seen.group = static_cast<KelOffGroupFileInfoEventArg*>(arg)->info;
          break;
        case 2000:
          seen.code = static_cast<KelGroupOperateResultArg*>(arg)->code;
          seen.text = static_cast<KelGroupOperateResultArg*>(arg)->text.str();
          break;
        default:
          break;
      }
      // Events can arrive while the test's own thread is taking the list. The lock is held just
      // for the append, after the fields have been copied.
      std::lock_guard<std::mutex> guard(lock_);
      seen_.push_back(seen);
    });
    char folder[] = "/tmp/docferry-test-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(folder));
    folder_ = folder;
  }

  void TearDown() override {
    CSkyshelfManager::GetInstance().CancelAll();
    Settle();
    kelskyshelf::Reset();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    // A folder that cannot be removed fails the test instead of being left behind in silence.
    EXPECT_FALSE(ec) << ec.message();
    DocferryHost::TearDown();
  }

  // Lets the library's thread and the host's queues finish what they have.
  static void Settle() {
    // The library goes first because its callbacks put work into the host's queues. In the other
    // order, a late callback could queue an event after the host had been found idle.
    kelskyshelf::WaitIdle();
    kelhost::WaitIdle();
  }

  // Empties the list, so each call returns what happened since the last one. It settles before it
  // takes the lock: the event handler needs the same lock, and waiting for it with the lock held
  // would never end.
  std::vector<Seen> TakeSeen() {
    Settle();
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Seen> out;
    out.swap(seen_);
    return out;
  }

  std::wstring MakeFile(const std::string& name, size_t bytes) {
    const std::string path = folder_ + "/" + name;
    // The contents do not matter, just the length, which the upload later reports as the file's
    // size.
    std::ofstream(path, std::ios::binary) << std::string(bytes, 'z');
    return kel::KelString::FromUTF8(path.c_str()).str();
  }

  // What "data" points to depends on the command: for the record commands it is the address of the
  // caller's record pointer, for a cancel the narrow text of the transfer id.
  static void Run(int id, void* record) {
    KelLayerCommand command;
    command.id = id;
    command.data = record;
    EXPECT_EQ(0, CKelDocferry::Instance().Execute(&command));
  }

  // The service type picks the process: the tests use 1 for an offline upload, 3 for a group and 6
  // for a discussion group. No file size is passed, so it has to come from the file itself.
  static void Upload(int serviceType,
                     const wchar_t* target,
                     const std::wstring& path,
                     const wchar_t* id,
                     int contentKind = 0) {
    auto* record = new KelOfflineFileUploadParam;
    record->serviceType = serviceType;
    record->serviceCode = 9;
    record->contentKind = contentKind;
    record->target = target;
    record->localPath = path;
    record->transferId = id;
    Run(kDocferryUpload, &record);  // the component frees the record
  }

  static void Download(int serviceType, const std::wstring& path, const wchar_t* id, int kind) {
    // The size, file id and message id come from the record and return in the closing requests,
    // which is where the tests look for them.
    auto* record = new KelOfflineFileDownloadParam;
    record->serviceType = serviceType;
    record->serviceCode = 1;
    record->contentKind = kind;
    record->target = L"sip:200@sipc.example.com";
    record->savePath = path;
    record->transferId = id;
    record->fileSize = L"2048";
    record->fileId = L"FID-1";
    record->messageId = L"MSG-1";
    record->downloadOption = 3;
    Run(kDocferryDownload, &record);
  }

  // Queues one answer for the next certificate request, so it has to be called before the command
  // that asks. The attribute's case matters: groups read "Certificate" and discussion groups
  // "certificate". The value is put in without escaping and must hold no markup.
  static void Certificate(const char* attribute, const char* value) {
    kelhost::SipcAnswer answer;
    answer.body = std::string("<results><group ") + attribute + "=\"" + value + "\"/></results>";
    kelhost::QueueSipcAnswer(answer);
  }

  std::mutex lock_;
  std::vector<Seen> seen_;
  std::string folder_;
};

// Follows one upload from start to end: certificate request, library call, progress, then the
// share notice with the file id that the library gave.
TEST_F(FileProcess, GroupUploadSharesTheFileAndReportsItsProgress) {
  Certificate("Certificate", "CERT-G1");
  const std::wstring path = MakeFile("report.txt", 1234);
  Upload(3, L"sip:PG1@sipc.example.com", path, L"t1");

  auto requests = kelhost::TakeSipcRequests();
  ASSERT_EQ(1u, requests.size());
  // The certificate is waited for because the upload cannot start without it. The share notice at
  // the end is sent without waiting.
  EXPECT_TRUE(requests[0].waited);
  EXPECT_NE(std::string::npos, requests[0].text.find("\r\nN: PGGetCertificate\r\n"));
  EXPECT_NE(std::string::npos,
            requests[0].text.find("<args><group uri=\"sip:PG1@sipc.example.com\"/></args>"));
  auto calls = kelskyshelf::TakeCalls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("AsyncDoUpload", calls[0].operation);
  EXPECT_EQ(L"CERT-G1", calls[0].certificate);
  // The record carries no owner; it is found from the target, PG1 giving "owner-g1" here and DG2
  // "owner-g2" in the next test.
  EXPECT_EQ(std::vector<std::wstring>{L"owner-g1"}, calls[0].owners);
  EXPECT_EQ(9, calls[0].serviceCode);

  // The library's state 2 becomes state 1 in the event. The callback passes just the 500 bytes
  // done, so the total of 1234 comes from the file on disk.
  kelskyshelf::FireProgress(L"t1", 2, 500);
  auto seen = TakeSeen();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(2002, seen[0].event);
  EXPECT_EQ(1, seen[0].info.state);
  EXPECT_EQ(500, seen[0].info.progress);
  EXPECT_EQ(1234, seen[0].info.fileSize);
  EXPECT_EQ(L"report.txt", seen[0].info.fileName.str());

  // The library's state 4 ends the transfer and becomes state 3. It also brings the file id, which
  // both the event and the notice to the group need.
  kelskyshelf::FireProgress(L"t1", 4, 1234, L"F-77");
  seen = TakeSeen();
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(2005, seen[0].event);  // the share record comes before the last progress
  EXPECT_EQ(2, seen[0].group.action);
  EXPECT_EQ(L"F-77", seen[0].group.fileId.str());
  EXPECT_EQ(L"1", seen[0].group.fileType.str());
  EXPECT_EQ(L"sip:100@sipc.example.com", seen[0].group.uploader.str());
  EXPECT_EQ(L"sip:PG1@sipc.example.com", seen[0].group.uri.str());
  // The local event keeps the full path, while the request to the group carries the bare file
  // name.
  EXPECT_EQ(path, seen[0].group.fileName.str());
  EXPECT_EQ(1234, seen[0].group.fileSize);
  EXPECT_EQ(2002, seen[1].event);
  EXPECT_EQ(3, seen[1].info.state);

  requests = kelhost::TakeSipcRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_FALSE(requests[0].waited);
  // A position of 0 means that the request starts with this line.
  EXPECT_EQ(0u, requests[0].text.find("IN sipc.example.com SIP-C/4.0\r\n"));
  EXPECT_NE(std::string::npos, requests[0].text.find("\r\nT: sip:PG1@sipc.example.com\r\n"
                                                     "N: PGShareFile\r\n"));
  EXPECT_NE(std::string::npos, requests[0].text.find("fileid=\"F-77\""));
  EXPECT_NE(std::string::npos, requests[0].text.find("filename=\"report.txt\""));

  kelskyshelf::FireProgress(L"t1", 2, 1);  // the transfer is over: nothing happens
  EXPECT_TRUE(TakeSeen().empty());
  EXPECT_TRUE(kelhost::TakeSipcRequests().empty());
}

// The same path as for a group, with the differences checked: the lower-case attribute, the DG
// event names, the "ShareFile" wrapper and an empty file type.
TEST_F(FileProcess, DiscussGroupUploadUsesItsOwnEventsAndNoFileType) {
  Certificate("certificate", "CERT-D2");
  Upload(6, L"sip:DG2@sipc.example.com", MakeFile("a.bin", 10), L"t2");
  auto requests = kelhost::TakeSipcRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_NE(std::string::npos, requests[0].text.find("\r\nN: DGGetCertificate\r\n"));
  auto calls = kelskyshelf::TakeCalls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(L"CERT-D2", calls[0].certificate);
  EXPECT_EQ(std::vector<std::wstring>{L"owner-g2"}, calls[0].owners);
  kelskyshelf::FireProgress(L"t2", 4, 10, L"F-9");
  const auto seen = TakeSeen();
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(2005, seen[0].event);
  EXPECT_TRUE(seen[0].group.fileType.IsEmpty());
  requests = kelhost::TakeSipcRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_NE(std::string::npos, requests[0].text.find("\r\nN: DGShareFile\r\n"));
  EXPECT_NE(std::string::npos,
            requests[0].text.find("<args><ShareFile action=\"CompleteUpload\">"));
}

TEST_F(FileProcess, FourEmptyCertificatesFailTheUpload) {
  // No answer queued: every exchange fails. A wrong-attribute answer counts as empty too.
  Certificate("certificate", "wrong-case");
  // The first try gets an answer with the wrong attribute and the next three get none, which makes
  // the four requests counted below. After that the upload gives up without calling the library.
  Upload(3, L"sip:PG1@sipc.example.com", MakeFile("x", 1), L"t3");
  EXPECT_EQ(4u, kelhost::TakeSipcRequests().size());
  EXPECT_TRUE(kelskyshelf::TakeCalls().empty());
  const auto seen = TakeSeen();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(2003, seen[0].event);
  EXPECT_EQ(999999999, seen[0].info.errorCode);
  EXPECT_EQ(L"Get C Failed", seen[0].info.errorText.str());
  // A failed start must not leave its entry in the task table.
  EXPECT_EQ(0u, CSkyshelfManager::GetInstance().TaskCount());
}

struct FailureCase {
  // The code the library reports, while "stored" is the code the event carries. They differ for
  // codes that have no text of their own.
  int code;
  int serviceType;
  // The library's own message. It is shown for unknown codes, and for 57041413 it is read as a
  // byte count.
  const wchar_t* message;
  const wchar_t* text;
  int stored;
};

class FileProcessFailures : public FileProcess,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(FileProcessFailures, CodesBecomeTheirTexts) {
  const FailureCase& c = GetParam();
  // Type 1 is an upload and needs a real file; the other rows are downloads, where the path is
  // just the place to save to. Both use the same id, so the failure below fits either.
  if (c.serviceType == 1)
    Upload(1, L"sip:200@sipc.example.com", MakeFile("f.txt", 3), L"tf");
  else
    Download(c.serviceType, kel::KelString::FromUTF8((folder_ + "/f.txt").c_str()).str(), L"tf", 0);
  kelskyshelf::FireFailure(L"tf", c.code, c.message);
  const auto seen = TakeSeen();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(2003, seen[0].event);
  EXPECT_EQ(c.stored, seen[0].info.errorCode);
  EXPECT_EQ(std::wstring(c.text), seen[0].info.errorText.str());
  EXPECT_EQ(0u, CSkyshelfManager::GetInstance().TaskCount());
}

// For 57041413 the message "1536" goes through the size text and shows as 2KB, and a message that
// is no number counts as 0 bytes. Codes without a text of their own show the library's message and
// are stored as 999999999. Some codes give different texts for sending and receiving, so they
// appear with both service types.
INSTANTIATE_TEST_SUITE_P(
    Codes,
    FileProcessFailures,
    ::testing::Values(FailureCase{5, 1, L"", L"发送文件失败，文件读取错误", 5},
                      // A text with a "%" is shown as it is, never used as a format.
                      FailureCase{5, 2, L"", L"接收文件失败，文件无法访问 (已完成 0%)", 5},
                      FailureCase{32, 1, L"", L"文件正在被使用，发送失败", 32},
                      FailureCase{32, 2, L"", L"文件正在被使用，接收失败", 32},
                      FailureCase{112, 1, L"", L"磁盘空间不足",
                                  112},  // the receive text for uploads too
                      FailureCase{57021404, 2, L"", L"离线文件已不存在", 57021404},
                      FailureCase{57041413, 1, L"1536", L"云端空间不足，文件大小2KB", 57041413},
                      FailureCase{57041413, 1, L"%s%n", L"云端空间不足，文件大小0B", 57041413},
                      FailureCase{57101504, 2, L"", L"文件传输超时", 57101504},
                      FailureCase{4242, 1, L"library says no", L"library says no", 999999999},
                      FailureCase{90000001, 2, L"%s%s%n", L"%s%s%n", 999999999}));

TEST_F(FileProcess, CancellingAnUnknownIdCallsNothing) {
  auto* id = "never-started";
  Run(kDocferryCancel, const_cast<char*>(id));
  EXPECT_TRUE(kelskyshelf::TakeCalls().empty());
  Upload(1, L"sip:200@sipc.example.com", MakeFile("c.txt", 3), L"tc");
  kelskyshelf::TakeCalls();
  // The command takes the id as narrow text, and it must reach the library as the same wide id the
  // upload was started with.
  Run(kDocferryCancel, const_cast<char*>("tc"));
  const auto calls = kelskyshelf::TakeCalls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("CancelSession", calls[0].operation);
  EXPECT_EQ(L"tc", calls[0].id);
}

// The arguments are the old and the new logon state. Just the change away from 4 cancels; a change
// from 3 to 1 leaves the transfers running.
TEST_F(FileProcess, LeavingLogonStateFourCancelsEveryTransfer) {
  Upload(1, L"sip:200@sipc.example.com", MakeFile("1.txt", 3), L"ta");
  Upload(1, L"sip:200@sipc.example.com", MakeFile("2.txt", 3), L"tb");
  kelskyshelf::TakeCalls();
  EXPECT_EQ(1, kelhost::RaiseLogonStateChange(3, 1));  // neither left nor entered 4
  EXPECT_TRUE(kelskyshelf::TakeCalls().empty());
  EXPECT_EQ(1, kelhost::RaiseLogonStateChange(4, 0));  // through the name service as 2006
  const auto calls = kelskyshelf::TakeCalls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ("CancelSession", calls[0].operation);
  EXPECT_EQ(L"ta", calls[0].id);
  EXPECT_EQ(L"tb", calls[1].id);
  // The entries are gone as soon as the change has been handled, without waiting for the library
  // to confirm. A progress report that arrives later finds no task and raises no event.
  EXPECT_EQ(0u, CSkyshelfManager::GetInstance().TaskCount());
  kelskyshelf::FireProgress(L"ta", 2, 1);
  EXPECT_TRUE(TakeSeen().empty());
}

TEST_F(FileProcess, OfflineDownloadSendsItsTwoClosingRequests) {
  const std::wstring path =
      kel::KelString::FromUTF8((folder_ + "/in/name \"q\".txt").c_str()).str();
  Download(2, path, L"d1", 0);
  auto calls = kelskyshelf::TakeCalls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("AsyncDoDownload", calls[0].operation);
  EXPECT_EQ(L"OFFLINE-CERT", calls[0].certificate);
  // The library gets the name with its plain quotes; they are escaped just in the XML of the
  // closing requests.
  EXPECT_EQ(L"name \"q\".txt", calls[0].fileName);
  EXPECT_EQ(std::vector<std::wstring>{L"u200"}, calls[0].owners);
  kelskyshelf::FireProgress(L"d1", 4, 2048);
  const auto seen = TakeSeen();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(3, seen[0].info.state);
  const auto requests = kelhost::TakeSipcRequests();
  // The first request tells the sender that the file has arrived and names that person in its T
  // line. The second goes to the server without a T line and carries the sender inside its body.
  ASSERT_EQ(2u, requests.size());
  // The full text is compared, so header order and line ends count. L is the length of the body
  // after escaping: each quote in the name counts as the six characters of &quot;, and the first
  // body comes to 99.
  EXPECT_EQ(
      "IN sipc.example.com SIP-C/4.0\r\n"
      "F: sip:100@sipc.example.com\r\n"
      "I: 1\r\n"
      "Q: 1 IN\r\n"
      "T: sip:200@sipc.example.com\r\n"
      "N: Offlinefile\r\n"
      "XI: MSG-1\r\n"
      "L: 99\r\n\r\n"
      "<action type=\"finish\"><file id=\"FID-1\" name=\"name &quot;q&quot;.txt\" size=\"2048\" "
      "desc=\"\"/></action>",
      requests[0].text);
  EXPECT_EQ(
      "S sipc.example.com SIP-C/4.0\r\n"
      "F: sip:100@sipc.example.com\r\n"
      "I: 2\r\n"
      "Q: 1 S\r\n"
      "N: SetFileDownloaded\r\n"
      "L: 165\r\n\r\n"
      "<action type=\"FIN\"><file id=\"FID-1\" filename=\"name &quot;q&quot;.txt\" "
      "filesize=\"2048\" xi=\"MSG-1\" sender=\"sip:200@sipc.example.com\" desc=\"\" "
      "servicetype=\"0\"/></action>",
      requests[1].text);
}

// Differs from the test before in the content kind of 1. The final progress event still arrives,
// but neither closing request is sent.
TEST_F(FileProcess, DownloadedOfflinePictureSendsNoNotice) {
  Download(2, MakeFile("p.jpg", 1), L"d2", 1);
  kelskyshelf::FireProgress(L"d2", 4, 1);
  EXPECT_EQ(1u, TakeSeen().size());
  EXPECT_TRUE(kelhost::TakeSipcRequests().empty());
}

TEST_F(FileProcess, OfflineUploadWhoseNoticeFailsReportsAFailureThenTheEnd) {
  Upload(1, L"sip:200@sipc.example.com", MakeFile("u.txt", 7), L"u1");
  // Set after the upload has started, so it affects the notice sent when the transfer ends.
  kelhost::SetSipcClientAnswer(3);
  kelskyshelf::FireProgress(L"u1", 4, 7, L"F-5");
  const auto seen = TakeSeen();
  // Listeners get both events: the failure for the notice that could not be delivered, then the
  // normal end, since the file itself did reach the library's store. A failure event is therefore
  // not always the last one for a transfer.
  ASSERT_EQ(2u, seen.size());
  EXPECT_EQ(2003, seen[0].event);
  EXPECT_EQ(2002, seen[1].event);
  EXPECT_EQ(3, seen[1].info.state);
  const auto requests = kelhost::TakeSipcRequests();
  ASSERT_EQ(1u, requests.size());
  EXPECT_NE(std::string::npos, requests[0].text.find("\r\nN: SendOfflinefile\r\n"));
  // An upload record has no message id, so the header line for it is left out.
  EXPECT_EQ(std::string::npos, requests[0].text.find("XI:"));
  EXPECT_NE(std::string::npos,
            requests[0].text.find(
                "<action type=\"SendOfflinefile\"><file id=\"F-5\" name=\"u.txt\" size=\"7\""));
}

TEST_F(FileProcess, OtherProgressStatesKeepTheLastState) {
  Upload(1, L"sip:200@sipc.example.com", MakeFile("s.txt", 3), L"s1");
  for (int state : {3, 0, 1, 5, 2, 7})
    kelskyshelf::FireProgress(L"s1", state, state);
  const auto seen = TakeSeen();
  ASSERT_EQ(6u, seen.size());
  // The task starts in state 2, and 3, 0, 1 and 5 leave it there. The library's 2 changes it to 1,
  // and 7 keeps that 1. Each callback still raises an event, so six are seen.
  const int expected[] = {2, 2, 2, 2, 1, 1};
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(expected[i], seen[i].info.state) << i;
}

// The record's kind picks the reader: 1 for a group, 2 for a discussion group, 0 for an offline
// notice.
TEST_F(FileProcess, IncomingNoticesBecomeEvents) {
  auto* group = new KelOfflineFileReceiveParam;
  group->kind = 1;
  group->peer = L"sip:PG1@sipc.example.com";
  group->body =
      L"<events><event type=\"CompleteUpload\"><group fileid=\"F1\" "
      L"filename=\"..\\..\\evil/&lt;b&gt;.txt\" uploader=\"sip:9@x\" filesize=\"12\"/>"
      L"</event></events>";
  Run(kDocferryReceiveInfo, &group);
  auto* broken = new KelOfflineFileReceiveParam;
  broken->kind = 2;
  broken->peer = L"sip:DG2@sipc.example.com";
  broken->body = L"<args><ShareFile";  // no XML
  Run(kDocferryReceiveInfo, &broken);
  auto* offline = new KelOfflineFileReceiveParam;
  offline->kind = 0;
  offline->peer = L"sip:200@sipc.example.com";
  offline->extra = L"x";
  offline->body =
      L"<action type=\"finish\"><file id=\"F2\" name=\"n\" size=\"3\" desc=\"d\"/></action>";
  Run(kDocferryReceiveInfo, &offline);
  const auto seen = TakeSeen();
  ASSERT_EQ(3u, seen.size());
  EXPECT_EQ(2005, seen[0].event);
  EXPECT_EQ(2, seen[0].group.action);
  EXPECT_EQ(L"sip:PG1@sipc.example.com", seen[0].group.uri.str());   // from the peer
  EXPECT_EQ(L"..\\..\\evil/<b>.txt", seen[0].group.fileName.str());  // a display name only
  EXPECT_EQ(12, seen[0].group.fileSize);
  // A body that cannot be parsed still raises its event, with the uri from the peer and empty file
  // fields, so listeners must expect an empty file id.
  EXPECT_EQ(2005, seen[1].event);
  EXPECT_EQ(L"sip:DG2@sipc.example.com", seen[1].group.uri.str());
  EXPECT_TRUE(seen[1].group.fileId.IsEmpty());
  EXPECT_EQ(2004, seen[2].event);
  EXPECT_EQ(3, seen[2].offline.kind);
  EXPECT_EQ(L"F2", seen[2].offline.fileId.str());
  // This entry is a pointer to a text, and the info has been copied into the list by now, so it
  // must still lead to a valid text after copying.
  ASSERT_NE(nullptr, seen[2].offline.texts[3]);
  EXPECT_EQ(L"x", seen[2].offline.texts[3]->str());
}

// Operation 7 is neither of the two the library carries out, so the answer comes back at once with
// code 0 and the file id as its text.
TEST_F(FileProcess, GroupOperationsOtherThanRemoveOrRenameAnswerAtOnce) {
  Certificate("Certificate", "C");
  auto* record = new KelGroupOperateParam;
  record->serviceType = 3;
  record->operation = 7;
  record->target = L"sip:PG1@sipc.example.com";
  record->fileId = L"F-OP";
  Run(kDocferryGroupOperate, &record);
  const auto seen = TakeSeen();
  ASSERT_EQ(1u, seen.size());
  EXPECT_EQ(2000, seen[0].event);
  EXPECT_EQ(0, seen[0].code);
  EXPECT_EQ(L"F-OP", seen[0].text);
  EXPECT_TRUE(kelskyshelf::TakeCalls().empty());
}

TEST_F(FileProcess, QueryResultCarriesTheUriAndEndsItsEntry) {
  Certificate("Certificate", "C");
  auto* record = new KelQueryGroupFileInfoParam;
  record->serviceType = 3;
  record->requestId = L"q1";
  record->uri = L"sip:PG1@sipc.example.com";
  Run(kDocferryQueryGroupFiles, &record);
  delete record;  // command 106's record stays with the caller
  // The pending entry ties the request id to the uri, because the library's result names just the
  // id. The first result for "q1" uses the entry up.
  EXPECT_EQ(1u, CKelDocferry::Instance().PendingQueryCount());
  shelfns::TUserConfig result;
  result.fileCount = 4;
  kelskyshelf::FireQueryResult(L"q1", result);
  kelskyshelf::FireQueryResult(L"unknown", result);
  Settle();
  EXPECT_EQ(0u, CKelDocferry::Instance().PendingQueryCount());
  // Both results were emitted (2001); the log shows the uri for the first only.
  int lines = 0;
  for (const auto& line : kelhost::TakeLogLines())
    if (line.text.find("获取列表结果--uri:sip:PG1@sipc.example.com") != std::string::npos)
      ++lines;
  EXPECT_EQ(1, lines);
}

// Commands on several threads while the library reports from its own: the task table,
// the subscriptions and the pending queries stay whole (run under ThreadSanitizer).
TEST_F(FileProcess, CommandsAndLibraryCallbacksAtOnce) {
  const std::wstring path = MakeFile("busy.txt", 5);
  std::atomic<bool> stop{false};
  std::thread reporter([&] {
    int n = 0;
    while (!stop.load()) {
      // Both sides draw from the same eight ids, so reports often hit a transfer that is just
      // being started, cancelled or finished.
      const std::wstring id = L"busy" + std::to_wstring(n++ % 8);
      // n has already been raised above, so the states run through 2, 3 and 4: progress, a state
      // that changes nothing, and the end of the transfer. Every fifth round adds a failure.
      kelskyshelf::FireProgress(id, 2 + n % 3, n);
      if (n % 5 == 0)
        kelskyshelf::FireFailure(id, 112, L"");
    }
  });
  std::vector<std::thread> commanders;
  for (int t = 0; t < 2; ++t) {
    // The thread number shifts the ids, so the two threads tend to work on neighbouring transfers
    // at any moment and still meet on the same ones over time.
    commanders.emplace_back([&, t] {
      for (int i = 0; i < 60; ++i) {
        const std::wstring id = L"busy" + std::to_wstring((i + t) % 8);
        Upload(1, L"sip:200@sipc.example.com", path, id.c_str());
        if (i % 3 == 0) {
          // The ids are plain ASCII, so copying character by character is enough. The string has
          // to outlive the Run call, which gets a pointer into it.
          const std::string narrow(id.begin(), id.end());
          Run(kDocferryCancel, const_cast<char*>(narrow.c_str()));
        }
        KelEventListener listener;
        // Each thread subscribes and removes a module number of its own, so it cannot take away
        // the other's subscription or that of module 50 from the setup.
        listener.messageId = 3000 + t;
        listener.moduleId = 60 + t;
        listener.registry = Framework()->GetLayerRegistry();
        CKelDocferry::Instance().SubscribeId(2002, &listener);
        CKelDocferry::Instance().UnsubscribeId(2002, 60 + t, Framework()->GetLayerRegistry());
      }
    });
  }
  // The command threads are joined first, so the reporter keeps firing for as long as commands
  // run; after that it is told to stop.
  for (std::thread& t : commanders)
    t.join();
  stop = true;
  reporter.join();
  // Which uploads are still open depends on timing, so they are all cancelled before the count. No
  // number of events is checked for the same reason.
  CSkyshelfManager::GetInstance().CancelAll();
  Settle();
  EXPECT_EQ(0u, CSkyshelfManager::GetInstance().TaskCount());
}

}  // namespace
