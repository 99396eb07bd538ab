// The file-transfer plug-in (Docferry): a group upload in the cloud-file library's
// local-copy mode (its certificate request, progress, share notice and group file record),
// an offline download of the stored copy with its two closing requests, and a running
// transfer cancelled when the user logs off.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Session.h"
#include "filetransfer/public/IKelDocferry.h"
#include "platform/host/control/FileTransferControl.h"
#include "platform/host/control/HostControl.h"
#include "platform/skyshelf/SkyshelfControl.h"

namespace hostmain {
namespace {

// What the session's subscriber saw, in order (filled on queue 2).
struct Seen {
  // The message id, which WaitFor compares; the line is the finished text that is printed and
  // searched later.
  int event = 0;
  std::string line;
};
// Guards g_seen, which Record fills on the event queue while the step's own thread empties it
// through TakeSeen.
std::mutex g_seenLock;
std::vector<Seen> g_seen;

std::string Utf8(const kel::KelString& text) {
  return text.ToUTF8();
}

// Turns an event into text at once, so nothing kept in g_seen points into the event's arguments.
// Events of modules other than 77, the id the step subscribes with, are dropped.
void Record(const KelMessage& message, KelEventArgs* args) {
  if (!args || message.targetModule != 77)
    return;
  DocferryEventArgs* arg = DocferryEventArgs::FromPayload(args);
  char line[512] = "";
  switch (message.messageId) {
    case kDocferryProgress: {
      const KelTransferInfo& i = static_cast<KelOfflineFileProgressArg*>(arg)->info;
      // The step searches these words for "state 3" and "ferry-down-1: state 3" to learn that a
      // transfer finished, so a change of format here must be made there too.
      snprintf(line, sizeof(line), "2002 progress %s: state %d, %lld of %lld bytes",
               Utf8(i.transferId).c_str(), i.state, static_cast<long long>(i.progress),
               static_cast<long long>(i.fileSize));
      break;
    }
    case kDocferryFailure: {
      const KelTransferInfo& i = static_cast<KelOfflineFileExcpetionArg*>(arg)->info;
      snprintf(line, sizeof(line), "2003 failure %s: %d %s", Utf8(i.transferId).c_str(),
               i.errorCode, Utf8(i.errorText).c_str());
      break;
    }
    case kDocferryGroupFileInfo: {
      const KelGroupFileInfo& g = static_cast<KelOffGroupFileInfoEventArg*>(arg)->info;
      snprintf(line, sizeof(line),
               "2005 group file: action %d, group %s, file id %s, type \"%s\", %lld bytes",
               g.action, Utf8(g.uri).c_str(), Utf8(g.fileId).c_str(), Utf8(g.fileType).c_str(),
               static_cast<long long>(g.fileSize));
      break;
    }
    default:
      snprintf(line, sizeof(line), "%d", message.messageId);
      break;
  }
  std::lock_guard<std::mutex> guard(g_seenLock);
  g_seen.push_back({message.messageId, line});
}

std::vector<Seen> TakeSeen() {
  std::lock_guard<std::mutex> guard(g_seenLock);
  std::vector<Seen> out;
  // The swap leaves g_seen empty, so each event is handed out once and callers must keep what they
  // take.
  out.swap(g_seen);
  return out;
}

// Waits (up to ten seconds) until the subscriber saw `event`; prints what it saw.
bool WaitFor(int event, std::vector<Seen>* all) {
  // Events are added to *all and the whole of it is searched, so an event kept from an earlier
  // call ends the wait after one pass. The deadline is tested after the search, so what the last
  // pass brought still counts.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (true) {
    // The library is waited for before the host's queues, so that events its work raises can reach
    // Record before TakeSeen runs.
    kelskyshelf::WaitIdle();
    kelhost::WaitIdle();
    for (Seen& seen : TakeSeen())
      all->push_back(seen);
    for (const Seen& seen : *all)
      if (seen.event == event)
        return true;
    if (std::chrono::steady_clock::now() > deadline)
      return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

void PrintRequest(const char* what, const std::string& text) {
  printf("  %s:\n", what);
  size_t at = 0;
  // With <=, a text that ends in CRLF shows its last, empty line: "A\r\n" has size 3, prints "A",
  // moves to 3 and prints an empty line, then stops at 5. An empty text prints one empty line.
  while (at <= text.size()) {
    size_t end = text.find("\r\n", at);
    if (end == std::string::npos)
      end = text.size();
    printf("    | %s\n", text.substr(at, end - at).c_str());
    at = end + 2;
  }
}

// The data is the address of the caller's parameter pointer, not the pointer itself. The command
// lives on the stack and is gone when this returns.
void Execute(IKelDocferry* component, int id, void* data) {
  KelLayerCommand command;
  command.id = id;
  command.data = data;
  component->Execute(&command);
}

}  // namespace

bool FileTransferOfDocferry(Session& s) {
  // Each lookup passes on a null from the one before, so the single test of the component covers
  // every missing link.
  IKelFramework* framework = s.framework ? s.framework->GetFrameworkV1() : nullptr;
  IKelLayerRegistry* layers = framework ? framework->GetLayerRegistry() : nullptr;
  IKelComponentBase* found = layers ? layers->GetLayerComponent(kDocferryLayerId) : nullptr;
  if (!found) {
    printf("  Docferry is not loaded: no layer component %d\n", kDocferryLayerId);
    return false;
  }
  // Both downcasts are unchecked: they hold only because the object was found under Docferry's own
  // layer id.
  auto* component = static_cast<IKelDocferry*>(static_cast<IKelLayerComponent*>(found));
  printf("  Docferry loaded: layer component %d\n", kDocferryLayerId);

  const std::filesystem::path root = std::filesystem::path(kelhost::DataRoot()) / "docferry";
  std::error_code ec;
  std::filesystem::create_directories(root / "store", ec);
  std::filesystem::create_directories(root / "downloads", ec);
  kelskyshelf::SetLocalCopyMode((root / "store").string(), 16384);
  // The offline-file certificate the runtime hands out (a secret: never printed).
  kelhost::SetRuntimeLookupText("offline.certificate", "demo-offline-certificate");
  // Set before the subscriptions and the first transfer, so that no early event is missed.
  kelhost::SetEventHandler(&Record);
  for (int event : {kDocferryProgress, kDocferryFailure, kDocferryGroupFileInfo}) {
    KelEventListener listener;
    listener.messageId = event;
    listener.moduleId = 77;
    listener.registry = layers;
    component->SubscribeId(event, &listener);
  }
  bool ok = true;

  // A group upload: one certificate request, the copy's progress, the share notice, 2005.
  const std::filesystem::path local = root / "季度报告.txt";
  // The unnamed stream closes at the end of the statement, so all 40000 bytes are written before
  // the upload opens the file.
  std::ofstream(local, std::ios::binary) << std::string(40000, 'r');
  kelhost::SipcAnswer certificate;
  certificate.body = "<results><group Certificate=\"demo-group-certificate\"/></results>";
  // The answer must be queued before the upload starts, because the certificate request waits for
  // it. Taking the requests next discards older ones, so the later list starts with this upload.
  kelhost::QueueSipcAnswer(certificate);
  kelhost::TakeSipcRequests();
  auto* upload = new KelOfflineFileUploadParam;  // the component frees it
  upload->serviceType = 3;
  upload->serviceCode = 3;
  upload->target = L"sip:PG20003@sipc.ombrel.example";
  upload->localPath = kel::KelString::FromUTF8(local.string().c_str());
  upload->transferId = L"ferry-up-1";
  Execute(component, kDocferryUpload, &upload);
  std::vector<Seen> seen;
  const bool uploaded = WaitFor(kDocferryGroupFileInfo, &seen) && WaitFor(kDocferryProgress, &seen);
  // Progress and requests can still follow the events waited for, so both sides are drained once
  // more before the results are judged.
  kelskyshelf::WaitIdle();
  kelhost::WaitIdle();
  for (Seen& more : TakeSeen())
    seen.push_back(more);
  auto requests = kelhost::TakeSipcRequests();
  std::string fileId;
  bool certificateAsked = false;
  bool shared = false;
  for (const auto& request : requests) {
    if (request.waited && request.text.find("N: PGGetCertificate") != std::string::npos) {
      PrintRequest("certificate request (SIP-C service, waiting)", request.text);
      certificateAsked = true;
    } else if (request.text.find("N: PGShareFile") != std::string::npos) {
      PrintRequest("share notice (SIP-C client)", request.text);
      shared = true;
      // The marker fileid=" is 8 characters long: in fileid="abc" found at 0, the closing quote is
      // at 11 and the length is 11 - 0 - 8 = 3. The download below needs this id and is skipped
      // without it.
      const size_t at = request.text.find("fileid=\"");
      if (at != std::string::npos)
        fileId = request.text.substr(at + 8, request.text.find('"', at + 8) - at - 8);
    }
  }
  bool finished = false;
  for (const Seen& one : seen) {
    printf("  %s\n", one.line.c_str());
    finished |= one.line.find("state 3") != std::string::npos;
  }
  // A failure is only noted, so the cancel check and the cleanup at the end still run.
  if (!uploaded || !certificateAsked || !shared || !finished || fileId.empty()) {
    printf("  the group upload did not go through\n");
    ok = false;
  }

  // An offline download of the stored copy: its finish notice and "SetFileDownloaded".
  if (!fileId.empty()) {
    auto* download = new KelOfflineFileDownloadParam;
    download->serviceType = 2;
    download->serviceCode = 1;
    download->target = L"uid:10002;tel=+8613800000002";
    download->savePath =
        kel::KelString::FromUTF8((root / "downloads" / "季度报告.txt").string().c_str());
    download->transferId = L"ferry-down-1";
    download->fileSize = L"40000";
    download->fileId = kel::KelString::FromUTF8(fileId.c_str());
    download->messageId = L"offline-msg-1";
    Execute(component, kDocferryDownload, &download);
    // Without this, the upload's progress events would satisfy the wait for the download.
    seen.clear();
    const bool downloaded = WaitFor(kDocferryProgress, &seen);
    // WaitFor is content with the first progress event, so this loop keeps collecting until the
    // download itself reports state 3, for at most 1000 rounds.
    for (int tries = 0; tries < 1000; ++tries) {
      bool done = false;
      for (const Seen& one : seen)
        done |= one.line.find("ferry-down-1: state 3") != std::string::npos;
      if (done)
        break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      WaitFor(kDocferryProgress, &seen);
    }
    printf("  %zu progress events of the download\n", seen.size());
    requests = kelhost::TakeSipcRequests();
    for (const auto& request : requests)
      PrintRequest(request.text.compare(0, 3, "IN ") == 0 ? "finish notice (SIP-C client)"
                                                          : "service request (SIP-C client)",
                   request.text);
    // With the error code given, a missing file yields the largest value instead of an exception,
    // and so compares unequal to 40000.
    const bool copied =
        std::filesystem::file_size(root / "downloads" / "季度报告.txt", ec) == 40000;
    if (!downloaded || requests.size() != 2 || !copied) {
      printf("  the offline download did not close as it should\n");
      ok = false;
    }
  }

  // A transfer still running when the user logs off is cancelled.
  kelskyshelf::SetLocalCopyMode(std::string());
  // Drops the calls of the earlier transfers, so that only those of the new one are examined.
  kelskyshelf::TakeCalls();
  auto* running = new KelOfflineFileUploadParam;
  running->serviceType = 1;
  running->target = L"uid:10002;tel=+8613800000002";
  running->localPath = kel::KelString::FromUTF8(local.string().c_str());
  running->transferId = L"ferry-up-2";
  Execute(component, kDocferryUpload, &running);
  // No wait follows: the cancel must have been recorded by the time this call returns.
  kelhost::RaiseLogonStateChange(4, 1);
  bool cancelled = false;
  for (const auto& call : kelskyshelf::TakeCalls()) {
    if (call.operation == "CancelSession") {
      printf("  logged off: CancelSession %s\n", kel::KelString(call.id).ToUTF8().c_str());
      cancelled |= call.id == L"ferry-up-2";
    }
  }
  // Swaps the two states back, so later steps do not run logged off.
  kelhost::RaiseLogonStateChange(1, 4);
  if (!cancelled) {
    printf("  logging off cancelled nothing\n");
    ok = false;
  }
  for (int event : {kDocferryProgress, kDocferryFailure, kDocferryGroupFileInfo})
    component->UnsubscribeId(event, 77, layers);
  // Queued events are drained while the handler is still set; the last TakeSeen then empties the
  // list, which outlives this step.
  kelhost::WaitIdle();
  kelhost::SetEventHandler(nullptr);
  TakeSeen();
  return ok;
}

}  // namespace hostmain
