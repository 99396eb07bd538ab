// A test plug-in: hands out its own UI and biz singletons through the loader glue.
#include <atomic>
#include <string>

#include "basekit/Logger.h"
#include "platform/host/tests/plugins/ITestPlugin.h"
#include "toolkit/HttpRequest.h"
#include "toolkit/KelFunctionalRunnable.h"
#include "toolkit/KelLoaderGlue.h"

namespace {

// Gives the host a small library with one UI and one biz object, each a function-local static
// built on first use. The loader glue at the end receives the functions that return them. A fetch
// command starts an HTTP request whose completion runs on another thread; that thread copies
// status and body and posts the report to queue 1. The counter here and lastCommand_ are atomic,
// so they can be read from any thread.
std::atomic<int> g_bizBuilt{0};

class CTestBiz : public ITestPluginBiz {
 public:
  CTestBiz() { ++g_bizBuilt; }
  static CTestBiz* Instance() {
    static CTestBiz instance;
    return &instance;
  }
  const char* PluginName() override { return KEL_TEST_PLUGIN_NAME; }
  int BuiltCount() override { return g_bizBuilt.load(); }
  int LastCommand() override { return lastCommand_.load(); }
  bool OnCommandObjExecute(kel::KelCommandObjectV2* command) override {
    // A null command is recorded as 0, the same value as no command yet. Every command is answered
    // with true, including ones that start no work.
    lastCommand_ = command ? command->GetId() : 0;
    if (command && command->GetId() == kTestCommandFetch && command->GetPayload()) {
      Fetch(static_cast<const char*>(command->GetPayload()));
    }
    return true;
  }

 private:
  void Fetch(const char* url) {
    CHttpRequest http;
    AddLogonHeader(http);
    http.SetCallback(this, &CTestBiz::OnFetched, true, true);
    http.Send(url, kHttpGet);
  }

  // HTTP completion thread: copy what is needed, report on the UI thread.
  void OnFetched(KelHttpResult* result) {
    // -1 stands for a completion without a response, so it cannot be confused with an HTTP status.
    int status = result && result->response ? result->response->GetStatusCode() : -1;
    std::string body;
    if (result && result->response && result->body) {
      // Copies by length and not up to a zero byte, so a body containing zeros is kept in full.
      body.assign(result->body, static_cast<size_t>(result->response->GetContentLength()));
    }
    kel::PostMemberCall(1, this, &CTestBiz::Report, status, body);
  }

  void Report(int status, std::string body) {
    KEL_LOG(1) << "[test plug-in " KEL_TEST_PLUGIN_NAME "] fetched: status " << status << ", body \""
               << body << "\"";
  }

  std::atomic<int> lastCommand_{0};
};

class CTestUI : public ITestPluginUI {
 public:
  static CTestUI* Instance() {
    static CTestUI instance;
    return &instance;
  }
  const char* PluginName() override { return KEL_TEST_PLUGIN_NAME; }
};

kel::KelUIPublisherV2* UIInstance() { return CTestUI::Instance(); }
kel::KelBizPublisherV2* BizInstance() { return CTestBiz::Instance(); }

}  // namespace

// Receives functions, not objects, so neither singleton is built until its function is called.
KEL_DEFINE_COMPONENT_LOADER(KelLoadModuleV2ByName, UIInstance, BizInstance)
