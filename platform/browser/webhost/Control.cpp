// The control of the recording engine (control/WebhostControl.h).
#include "platform/browser/webhost/ChromiumEngine.h"
#include "platform/browser/webhost/Host.h"
#include "platform/browser/webhost/RecordingEngine.h"
#include "platform/browser/webhost/control/WebhostControl.h"
#include "platform/host/control/HostControl.h"

namespace kelweb {
namespace {

// Null while the Chromium engine runs. The functions below that use it then answer false or an
// empty list, or do nothing.
RecordingEngine* Recording() {
  return Host::Instance().recording();
}

}  // namespace

bool UseChromiumEngine(bool use) {
  return Host::Instance().UseChromium(use);
}

int ChromiumEnginePid() {
  Host& host = Host::Instance();
  // With the recording engine there is no process to ask about, and without a loop on queue 1 the
  // engine cannot be looked up.
  if (host.recording() || !kelhost::HostQueueLoop(1))
    return -1;
  ChromiumEngine* engine = nullptr;
  // Only the lookup runs on queue 1. BrowserPid waits for the engine's own loop, so it is called
  // afterwards on this thread to keep queue 1 from waiting for Chromium.
  kelhost::RunOnQueue(1, [&] { engine = dynamic_cast<ChromiumEngine*>(&host.engine()); });
  return engine ? engine->BrowserPid() : -1;
}

std::vector<BrowserRecord> Browsers() {
  RecordingEngine* engine = Recording();
  return engine ? engine->Records() : std::vector<BrowserRecord>();
}

bool ReadBrowser(int id, BrowserRecord* record) {
  RecordingEngine* engine = Recording();
  return engine && engine->Read(id, record);
}

int BrowserOf(UI::ICefBrowserCallback* callback) {
  if (!callback || !kelhost::HostQueueLoop(1))
    return 0;
  // 0 can stand for no page because Host numbers its pages from 1.
  int page = 0;
  kelhost::RunOnQueue(1, [&] { page = Host::Instance().PageOf(callback); });
  return page;
}

void ClearRecords() {
  if (RecordingEngine* engine = Recording())
    engine->Clear();
}

bool RaiseEvent(int browser, UINT id, const std::vector<EventArg>& args) {
  RecordingEngine* engine = Recording();
  EngineEvent event;
  // An event has five argument slots; a sixth argument refuses the whole call instead of being cut
  // off. Slots not given keep Kind::None.
  if (!engine || args.size() > event.args.size())
    return false;
  event.id = id;
  for (size_t index = 0; index < args.size(); ++index)
    event.args[index] = args[index];
  return engine->Raise(browser, event);
}

bool CallHeaderHook(int browser,
                    const std::string& url,
                    std::vector<std::pair<std::string, std::string>>* headers) {
  RecordingEngine* engine = Recording();
  if (!engine || !headers)
    return false;
  OutgoingRequest request;
  request.url = url;
  request.method = "GET";
  // The hook works on a copy, and the result is moved back only when CallHook answers true, so on
  // false the caller's headers are as they were.
  request.headers = *headers;
  if (!engine->CallHook(browser, &request))
    return false;
  *headers = std::move(request.headers);
  return true;
}

void SetUrlFails(const std::wstring& url, bool fail) {
  if (RecordingEngine* engine = Recording())
    engine->SetUrlFails(url, fail);
}

void SetDevToolsAvailable(bool available) {
  if (RecordingEngine* engine = Recording())
    engine->SetDevTools(available);
}

bool DevToolsAvailable() {
  RecordingEngine* engine = Recording();
  return engine && engine->DevTools();
}

bool AnswerValueQuestion(int browser, const std::vector<std::wstring>& values) {
  RecordingEngine* engine = Recording();
  return engine && engine->Answer(browser, values);
}

}  // namespace kelweb
