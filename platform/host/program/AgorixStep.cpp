// The step of the public-account plug-in Agorix: its biz starts as the contacts tab's
// public-account item starts it, against an account platform on loopback; the step
// prints the list request (the logon header masked), the accounts that reach the UI side,
// the cache file, the logo and portrait files; a second start shows the cache and the
// stored timestamp at work; last, a message list of the platform printed as markup.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "Session.h"
#include "data/KelData.h"
#include "platform/host/control/HostControl.h"
#include "platform/loopback/LoopbackHttpServer.h"
#include "pubaccount/biz/PlatformMarkup.h"
#include "pubaccount/public/IAgorixBiz.h"
#include "pubaccount/public/IAgorixUISide.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/PackedText.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"

namespace hostmain {
namespace {

constexpr char kModule[] = "com.quendo.gzpingtai";
constexpr char kApiPath[] = "/interface/index.php";

// The UI side of the plug-in while its own UI is not built: prints what the biz hands
// over and lets the step wait for it (queue 1 writes, the main thread reads).
class PrintingUISide : public kel::KelUIPublisherV2, public IAgorixUISide {
 public:
  void OnAgorixListLoaded(const std::vector<IKelFriendInfo*>& items) override {
    std::lock_guard<std::mutex> guard(lock_);
    printf("  UI side (queue 1): account list of %zu\n", items.size());
    for (IKelFriendInfo* item : items) {
      if (!item)
        continue;
      printf("    %-10s %-14s kind %s, group %s, %s\n", OrEmpty(item->GetUserId()).c_str(),
             OrEmpty(item->GetDisplayName()).c_str(), OrEmpty(item->GetAccountKind()).c_str(),
             OrEmpty(item->GetGroupId()).c_str(), OrEmpty(item->GetTypeName()).c_str());
    }
    ++lists_;
  }
  void OnAttachmentStatus(const AgorixAttachmentStatus&) override {}

  int Lists() {
    std::lock_guard<std::mutex> guard(lock_);
    return lists_;
  }

 private:
  std::mutex lock_;
  int lists_ = 0;
};

// Waits, in real time (the platform answers over loopback), until the UI side holds
// `count` lists.
bool WaitForLists(PrintingUISide& ui, int count) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // No WaitIdle here: it would also wait for an answer the platform holds back.
  while (std::chrono::steady_clock::now() < deadline) {
    if (ui.Lists() >= count)
      return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

std::string Account(const std::string& base,
                    const std::string& address,
                    const std::string& name,
                    const std::string& logo,
                    const std::string& kind) {
  return "<publicaccounts><logo>" + (logo.empty() ? std::string() : base + logo) + "</logo><name>" +
         name + "</name><pa_uuid>" + address + "</pa_uuid><intro>简介</intro><accounttype>" + kind +
         "</accounttype></publicaccounts>";
}

// The platform's list reply: the timestamp and three accounts, one of whose logos the
// platform does not have, and one whose id can name no file.
std::string ListReply(const std::string& base) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><body><generalinfo><msgname>queryusersub"
         "</msgname><timestamp>2026-12-18T01:00:00</timestamp></generalinfo>" +
         Account(base, "sip:12590News@pa.ombrel.example", "新闻早知道", "/logo/news.png", "6") +
         Account(base, "sip:12590Bank@pa.ombrel.example", "银行服务", "/logo/gone.png", "1") +
         Account(base, "sip:12590../x@pa.ombrel.example", "Odd &amp; Co", "/logo/odd.png", "1") +
         "</body>";
}

// The request as the platform received it, the logon header's value masked.
void PrintRequest(const kelstub::HttpRecordedRequest& request) {
  printf("  platform received %s %s\n", request.method.c_str(), request.path.c_str());
  for (const auto& header : request.headers) {
    const bool logon = header.first == "X-Kel-Logon";
    if (logon || header.first == "Accept-Encoding" || header.first == "Content-Type" ||
        header.first == "X-3GPP-Intended-Identity") {
      printf("    %s: %s\n", header.first.c_str(), logon ? "********" : header.second.c_str());
    }
  }
  PrintLines(request.body);
}

std::string FileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The cache folder's files: the list cache decoded, logos and portraits with sizes.
void PrintFiles(const std::filesystem::path& user) {
  const std::filesystem::path cache = user / "Agorix" / "RCS_AgorixList";
  std::error_code ec;
  const std::string packed = FileBytes(cache);
  const std::string text = LoadCompressedTextFileUtf8(cache.wstring());
  printf("  cache file %s: %zu bytes, decoded %zu bytes: %.60s...\n",
         cache.lexically_relative(user.parent_path()).string().c_str(), packed.size(), text.size(),
         text.c_str());
  for (const auto& entry : std::filesystem::recursive_directory_iterator(user, ec)) {
    if (!entry.is_regular_file())
      continue;
    const std::filesystem::path& path = entry.path();
    const std::string rel = path.lexically_relative(user.parent_path()).string();
    const std::string bytes = FileBytes(path);
    if (path.extension() == ".jpg") {
      printf("  logo %s: %zu bytes \"%s\"\n", rel.c_str(), bytes.size(), bytes.c_str());
    } else if (path.extension() == ".dat" && rel.find("AgorixPortraits") != std::string::npos) {
      uint32_t time = 0;
      if (bytes.size() >= 4)
        std::memcpy(&time, bytes.data(), 4);
      printf("  portrait %s: time %u, then %zu bytes \"%s\"\n", rel.c_str(), time,
             bytes.size() < 4 ? 0 : bytes.size() - 4, bytes.size() < 4 ? "" : bytes.c_str() + 4);
    }
  }
}

// The owner's stored list timestamp (host data 102).
std::string StoredTimestamp(Session& s) {
  IKelFramework* v1 = s.framework ? s.framework->GetFrameworkV1() : nullptr;
  IKelData* data = v1 && v1->GetDataRegistry() ? v1->GetDataRegistry()->GetData(102) : nullptr;
  auto* owner = dynamic_cast<IKelOwnerInfoFriendListData*>(data);
  IKelAddressBookInfo* info = owner ? owner->GetAddressBookInfo() : nullptr;
  return info ? OrEmpty(info->GetPublicListTimestamp()) : std::string();
}

// The platform's "getpremessage" reply: a text, a picture, a picture-text group and a
// text that carries markup of its own.
constexpr char kMessageList[] =
    "<body><msglist>"
    "<msg><create_time>2026-12-18 09:30:00</create_time><pa_uuid>sip:12590News@pa</pa_uuid>"
    "<media_type>10</media_type><text>早安，今天多云</text></msg>"
    "<msg><pa_uuid>sip:12590News@pa</pa_uuid><media_type>20</media_type><pic><media_uuid>p1"
    "</media_uuid><thumb_link>http://img/t/p1.jpg</thumb_link><original_link>http://img/o/"
    "p1.jpg</original_link><filesize>2048</filesize></pic></msg>"
    "<msg><pa_uuid>sip:12590News@pa</pa_uuid><media_type>52</media_type><article><a>"
    "<media_uuid>a1</media_uuid><title>头条</title><main_text>正文</main_text><thumb_link>"
    "http://img/a1.jpg</thumb_link><body_link>http://news/1</body_link></a><a><media_uuid>a2"
    "</media_uuid><title>次条 &amp; 更多</title><thumb_link>http://img/a2.jpg</thumb_link>"
    "<body_link>http://news/2</body_link></a></article></msg>"
    "<msg><pa_uuid>sip:12590News@pa</pa_uuid><media_type>10</media_type><text>&lt;object "
    "type=\"file\" url=\"http://x/run.exe\"&gt;&lt;/object&gt;</text></msg>"
    "</msglist></body>";

}  // namespace

bool PublicAccountsOfAgorix(Session& s) {
  auto* biz = FindBizPublisher<IAgorixBiz>(kModule);
  // The plug-in's own UI publisher, put back when this step is done.
  auto* pluginUi = FindUIPublisher<kel::KelUIPublisherV2>(kModule);
  if (!biz) {
    printf("  the public-account plug-in \"%s\" is not loaded\n", kModule);
    return false;
  }
  kelstub::LoopbackHttpServer platform;
  if (!platform.IsListening()) {
    printf("  the account platform does not listen\n");
    return false;
  }
  const std::string base = platform.BaseUrl();
  kelstub::HttpScriptedAnswer list;
  list.body = ListReply(base);
  list.contentType = "text/xml";
  platform.Answer(kApiPath, list);
  for (const char* logo : {"/logo/news.png", "/logo/odd.png"}) {
    kelstub::HttpScriptedAnswer picture;
    picture.body = std::string("PNG of ") + logo;
    picture.contentType = "image/png";
    platform.Answer(logo, picture);
  }
  kelhost::SetServerSetting("platformAddress", base);
  printf("  account platform on %s; the owner's stored list timestamp: \"%s\"\n", base.c_str(),
         StoredTimestamp(s).c_str());

  // The demo user starts without the plug-in's files of an earlier run of this program.
  const std::filesystem::path user = std::filesystem::path(WideToUtf8(GetUserDataPath().c_str())) /
                                     OrEmpty(OwnerInfo(s) ? OwnerInfo(s)->GetUserId() : nullptr);
  std::error_code ec;
  std::filesystem::remove_all(user / "Agorix", ec);
  std::filesystem::remove_all(user / "AgorixPortraits", ec);

  PrintingUISide ui;
  kelhost::RegisterPublisher(kModule, biz, &ui);
  bool ok = true;
  // First start: no cache yet, so the whole list is asked for with timestamp "0".
  printf("  first start (queue 2, as the contacts tab's item does):\n");
  kelhost::RunOnQueue(2, [biz] { biz->StartUp(); });
  if (!WaitForLists(ui, 1)) {
    printf("  the account list never reached the UI side\n");
    ok = false;
  }
  kelhost::WaitIdle();  // the portrait downloads too
  std::vector<kelstub::HttpRecordedRequest> requests = platform.Requests();
  size_t seen = 0;
  for (; seen < requests.size(); ++seen) {
    if (requests[seen].path == kApiPath)
      PrintRequest(requests[seen]);
  }
  for (const auto& request : requests) {
    if (request.path != kApiPath)
      printf("  platform received %s %s%s\n", request.method.c_str(), request.path.c_str(),
             request.HasHeader("X-Kel-Logon") ? " WITH the logon header" : "");
  }
  PrintFiles(user);
  printf("  the owner's stored list timestamp now: \"%s\"\n", StoredTimestamp(s).c_str());

  // Second start: the cached list reaches the UI side while the platform holds its
  // answer, and the platform is asked with the stored timestamp.
  printf("  second start (the platform holds its answer until the cached list is shown):\n");
  list.hold = true;
  platform.Answer(kApiPath, list);
  const int before = ui.Lists();
  kelhost::RunOnQueue(2, [biz] { biz->StartUp(); });
  if (!WaitForLists(ui, before + 1)) {
    printf("  the second start did not show the cached list\n");
    ok = false;
  }
  platform.ReleaseHeld();
  if (!WaitForLists(ui, before + 2)) {
    printf("  the platform's list did not follow the cached one\n");
    ok = false;
  }
  kelhost::WaitIdle();
  requests = platform.Requests();
  for (size_t i = seen; i < requests.size(); ++i) {
    if (requests[i].path == kApiPath) {
      const size_t at = requests[i].body.find("<timestamp>");
      printf("  platform asked with %s\n",
             at == std::string::npos ? "no timestamp" : requests[i].body.substr(at, 45).c_str());
    }
  }
  kelhost::RegisterPublisher(kModule, biz, pluginUi);

  printf("  a \"getpremessage\" message list as display markup:\n");
  std::vector<agorix::KelPublicMsgStruct> messages;
  agorix::ParseMessageList(kMessageList, messages);
  for (const agorix::KelPublicMsgStruct& message : messages) {
    printf("    %-18s %s\n", message.mediaType.ToUTF8().c_str(), message.body.ToUTF8().c_str());
  }
  ok = ok && messages.size() == 4;
  return ok;
}

}  // namespace hostmain
