// A test plug-in: hands out its own UI and biz singletons through the loader glue.
#include <atomic>
#include <mutex>
#include <string>
#include <typeinfo>

#include "basekit/Logger.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "platform/host/plugins/ITestPlugin.h"
#include "toolkit/HttpRequest.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/KelLoaderGlue.h"
#include "toolkit/PackedText.h"
#include "toolkit/TagParser.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"

namespace {

// Commands handed to the biz object are recorded for the query methods, then dispatched by id to
// an HTTP fetch, a packed-file round trip or a tag parse, and each of these reports through the
// log. The file and parse jobs finish inside the command handler, while the fetch continues later
// in OnFetched, which posts Report. The biz and UI objects are function-local statics, built when
// their accessor first runs. This counter goes up in the biz constructor, so it shows whether more
// than one was made.
std::atomic<int> g_bizBuilt{0};

class CTestBiz : public ITestPluginBiz {
 public:
  // The mutex member rules out copying, so a second object would have to pass through here and
  // BuiltCount() would answer 2.
  CTestBiz() { ++g_bizBuilt; }
  static CTestBiz* Instance() {
    static CTestBiz instance;
    return &instance;
  }
  const char* PluginName() override { return KEL_TEST_PLUGIN_NAME; }
  int BuiltCount() override { return g_bizBuilt.load(); }
  int LastCommand() override { return lastCommand_.load(); }
  // The payload may hold zero bytes, and a caller reading this as a C string sees the text up to
  // the first one.
  const char* LastPayloadText() override {
    std::lock_guard<std::mutex> guard(lock_);
    return lastPayload_.c_str();
  }
  // The cast runs in this library on an object another may have built. A missing framework, a null
  // publisher and one of another type all end in null, because dynamic_cast passes null through.
  const char* PeerName(const char* publisher) override {
    kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
    auto* peer =
        dynamic_cast<ITestPluginBiz*>(framework ? framework->GetBizPublisher(publisher) : nullptr);
    return peer ? peer->PluginName() : nullptr;
  }
  const void* InterfaceType() override { return &typeid(ITestPluginBiz); }
  // Recording comes before dispatch and covers ids with no job here; those also answer true. A
  // null command resets the last number to 0.
  bool OnCommandObjExecute(kel::KelCommandObjectV2* command) override {
    lastCommand_ = command ? command->GetId() : 0;
    // A command that fails this test leaves the earlier payload text in place.
    if (command && command->CarriesPayload() && command->GetPayload()) {
      std::lock_guard<std::mutex> guard(lock_);
      lastPayload_.assign(static_cast<const char*>(command->GetPayload()),
                          command->GetPayloadSize());
    }
    if (command && command->GetId() == kTestCommandFetch && command->GetPayload()) {
      Fetch(static_cast<const char*>(command->GetPayload()));
    }
    // The id alone decides how the payload is read: narrow characters for 100, wide ones for 101
    // to 103. The wide text is copied up to its terminating zero, without consulting the payload
    // size.
    if (command && command->GetId() == kTestCommandCache && command->GetPayload()) {
      CacheRoundTrip(static_cast<const wchar_t*>(command->GetPayload()));
    }
    if (command && command->GetPayload() &&
        (command->GetId() == kTestCommandPlainTextFiltered ||
         command->GetId() == kTestCommandPlainText)) {
      PlainText(static_cast<const wchar_t*>(command->GetPayload()),
                command->GetId() == kTestCommandPlainTextFiltered ? 1 : 0);
    }
    return true;
  }

 private:
  void Fetch(const char* url) {
    CHttpRequest http;
    AddLogonHeader(http);
    // The callback is bound to the singleton, which outlives the local request object.
    http.SetCallback(this, &CTestBiz::OnFetched, true, true);
    http.Send(url, kHttpGet);
  }

  void CacheRoundTrip(const std::wstring& text) {
    const char* userId = nullptr;
    if (kel::KelFrameworkV2* framework = kel::globalFrameworkV2()) {
      if (IKelFramework* v1 = framework->GetFrameworkV1()) {
        auto* owner =
            dynamic_cast<IKelOwnerInfoFriendListData*>(v1->GetDataRegistry()->GetData(102));
        if (owner && owner->GetOwnerInfo())
          userId = owner->GetOwnerInfo()->GetUserId();
      }
    }
    // userId is still null if the framework, data 102 or the owner info was missing; an empty id
    // is passed then.
    const std::wstring folder = GetAccountDataPath(userId ? userId : "");
    KEL_LOG(1) << "[test plug-in " KEL_TEST_PLUGIN_NAME "] data folder " << GetUserDataPath()
               << ", account folder " << folder;
    // Tested after the log line, so the folders are reported even when the round trip is skipped.
    if (folder.empty())
      return;
    const bool saved = SaveCompressedTextFile(folder, L"cache.txt", text);
    // The name is appended without a separator, so the folder must end in one. The read runs even
    // after a failed save, which makes "written" and "whole" separate verdicts.
    const std::wstring back = LoadCompressedTextFile(folder + L"cache.txt");
    KEL_LOG(1) << "[test plug-in " KEL_TEST_PLUGIN_NAME "] packed cache file "
               << (saved ? "written" : "not written") << ", read back "
               << (back == text ? "whole" : "damaged") << " (" << static_cast<int>(text.size())
               << " characters)";
  }

  // The host's tag context: configuration data 101, its info 13 as the
  // singleton info; null when any step is missing.
  static CTagParserCache* HostTagContext() {
    kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
    IKelFramework* v1 = framework ? framework->GetFrameworkV1() : nullptr;
    IKelDataRegistry* registry = v1 ? v1->GetDataRegistry() : nullptr;
    auto* config = dynamic_cast<IKelConfigData*>(registry ? registry->GetData(101) : nullptr);
    auto* singletons =
        dynamic_cast<IKelSingletonInfo*>(config ? config->GetConfigInfo(13) : nullptr);
    return singletons ? singletons->GetTagContext() : nullptr;
  }

  void PlainText(const std::wstring& body, int filter) {
    CTagParserCache* cache = HostTagContext();
    CSharedPtr<CTagParser> parser;
    GetTagParser(parser, cache, body, filter);
    CTagNodeCollection nodes = parser->GetNodes();
    std::wstring text;
    // Node texts are joined in order with nothing between them: "ab" and "cd" give "abcd".
    for (int i = 0; i < nodes.GetCount(); ++i)
      text += nodes.GetItem(i)->GetText();
    KEL_LOG(1) << "[test plug-in " KEL_TEST_PLUGIN_NAME "] plain text (filter " << filter
               << (cache ? ", host cache" : ", no cache") << "): " << text;
  }

  // HTTP completion thread: copy what is needed, report on the UI thread.
  void OnFetched(KelHttpResult* result) {
    // -1 marks a missing result or response; the body then stays empty and Report still runs.
    int status = result && result->response ? result->response->GetStatusCode() : -1;
    std::string body;
    if (result && result->response && result->body) {
      body.assign(result->body, static_cast<size_t>(result->response->GetContentLength()));
    }
    kel::PostMemberCall(1, this, &CTestBiz::Report, status, body);
  }

  void Report(int status, std::string body) {
    KEL_LOG(1) << "[test plug-in " KEL_TEST_PLUGIN_NAME "] fetched: status " << status
               << ", body \"" << body << "\"";
  }

  std::atomic<int> lastCommand_{0};
  // Guards lastPayload_ only. The command number is stored separately, so a reader on another
  // thread can see a new number beside the previous text.
  std::mutex lock_;
  std::string lastPayload_;
};

class CTestUI : public ITestPluginUI {
 public:
  static CTestUI* Instance() {
    static CTestUI instance;
    return &instance;
  }
  const char* PluginName() override { return KEL_TEST_PLUGIN_NAME; }
};

kel::KelUIPublisherV2* UIInstance() {
  return CTestUI::Instance();
}
kel::KelBizPublisherV2* BizInstance() {
  return CTestBiz::Instance();
}

}  // namespace

// The glue receives the accessor functions, not the objects, so naming them here constructs
// nothing.
KEL_DEFINE_COMPONENT_LOADER(KelLoadModuleV2ByName, UIInstance, BizInstance)
