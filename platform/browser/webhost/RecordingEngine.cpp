/*
 * Keeps a record for each page of what the host asked of it, and turns test commands into calls on
 * the sink. Operations find a page through LivePage and change its record under lock_, while
 * Records and Read hand out copies. Raise, CallHook, Answer and a failing load check the page
 * under the lock and release it before they call the sink. A destroyed page stays in pages_ as a
 * dead record until ForgetOldDestroyed or Clear erases it.
 */
#include "platform/browser/webhost/RecordingEngine.h"

namespace kelweb {
namespace {

// Records and destroyed browsers kept, so that a long test does not grow.
constexpr size_t kKeptEntries = 256;
constexpr size_t kKeptDestroyed = 64;
// The error code a failing load reports (a refused connection).
constexpr intptr_t kLoadFailedCode = -105;

// Holds a list at its limit by dropping the oldest entry: with 256 kept, the next call erases the
// first and the size stays 256.
template <class T>
void Keep(std::vector<T>& list, T entry) {
  if (list.size() >= kKeptEntries)
    list.erase(list.begin());
  list.push_back(std::move(entry));
}

std::wstring Widen(const std::string& text) {
  return CefString(text).ToWString();
}

}  // namespace

RecordingEngine::RecordingEngine(EngineSink* sink) : sink_(sink) {}

// The caller must hold lock_; it is not taken here because a std::mutex cannot be locked twice by
// one thread. A destroyed page gives null even while its record is kept. The pointer must not be
// used once the lock is released.
RecordingEngine::Page* RecordingEngine::LivePage(int page) {
  auto found = pages_.find(page);
  if (found == pages_.end() || !found->second.record.alive)
    return nullptr;
  return &found->second;
}

// Drops records in the order of destruction: the 65th destroyed page pushes out the first.
void RecordingEngine::ForgetOldDestroyed() {
  while (destroyed_.size() > kKeptDestroyed) {
    pages_.erase(destroyed_.front());
    destroyed_.pop_front();
  }
}

bool RecordingEngine::CreatePage(int page, const std::wstring& url, HWND parent, bool offscreen) {
  std::lock_guard<std::mutex> guard(lock_);
  // A number stays taken while the record of its destroyed page is still kept.
  if (pages_.count(page))
    return false;
  Page& entry = pages_[page];
  entry.record.id = page;
  entry.record.alive = true;
  entry.record.parent = parent;
  entry.record.offscreen = offscreen;
  entry.record.initialUrl = url;
  return true;
}

void RecordingEngine::DestroyPage(int page) {
  std::lock_guard<std::mutex> guard(lock_);
  Page* entry = LivePage(page);
  if (!entry)
    return;
  entry->record.alive = false;
  entry->record.valueQuestions.clear();
  entry->questions.clear();
  destroyed_.push_back(page);
  ForgetOldDestroyed();
}

void RecordingEngine::LoadUrl(int page, const std::wstring& url) {
  bool fails = false;
  {
    std::lock_guard<std::mutex> guard(lock_);
    Page* entry = LivePage(page);
    if (!entry)
      return;
    Keep(entry->record.loadedUrls, url);
    fails = failing_.count(url) != 0;
  }
  // Raised after the block above has released lock_. The args array counts from 0 and the owner
  // from 1, so args[0] is argument 1 and args[2] is argument 3.
  if (fails) {
    EngineEvent event;
    event.id = UI::CEF_EVT_LOAD_FAILED;
    event.args[0] = EventArg::Int(kLoadFailedCode);
    event.args[2] = EventArg::Text(url);
    sink_->RaiseEvent(page, event);
  }
}

void RecordingEngine::LoadRequest(int page, const OutgoingRequest& request) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    Page* entry = LivePage(page);
    if (!entry)
      return;
    Keep(entry->record.loadedRequests, request);
  }
  // LoadUrl locks again, so the block above must have ended. Going through it also puts the URL in
  // loadedUrls and lets a failing URL fail here too.
  LoadUrl(page, Widen(request.url));
}

void RecordingEngine::Navigate(int page, Navigation what) {
  std::lock_guard<std::mutex> guard(lock_);
  if (Page* entry = LivePage(page))
    Keep(entry->record.navigations, what);
}

void RecordingEngine::RunScript(int page, const std::wstring& script) {
  std::lock_guard<std::mutex> guard(lock_);
  if (Page* entry = LivePage(page))
    Keep(entry->record.scripts, script);
}

void RecordingEngine::AskValue(int page, int query, const std::wstring& script) {
  std::lock_guard<std::mutex> guard(lock_);
  Page* entry = LivePage(page);
  if (!entry)
    return;
  // questions and valueQuestions run in step, number and script at the same position, so both lose
  // their first entry together. Otherwise Answer would remove the script of another question.
  if (entry->questions.size() >= kKeptEntries) {
    entry->questions.pop_front();
    entry->record.valueQuestions.erase(entry->record.valueQuestions.begin());
  }
  entry->questions.push_back(query);
  entry->record.valueQuestions.push_back(script);
}

void RecordingEngine::SetHeaderHook(int page, bool active) {
  std::lock_guard<std::mutex> guard(lock_);
  if (Page* entry = LivePage(page))
    entry->record.headerHook = active;
}

void RecordingEngine::Place(int page, const Placement& placement) {
  std::lock_guard<std::mutex> guard(lock_);
  if (Page* entry = LivePage(page))
    entry->record.placement = placement;
}

HWND RecordingEngine::PageWindow(int) {
  return nullptr;
}

bool RecordingEngine::DevToolsAvailable(int page) {
  std::lock_guard<std::mutex> guard(lock_);
  return LivePage(page) && devTools_;
}

void RecordingEngine::ShowDevTools(int page, bool show) {
  std::lock_guard<std::mutex> guard(lock_);
  Page* entry = LivePage(page);
  if (entry && devTools_)
    entry->record.devToolsOpen = show;
}

std::vector<BrowserRecord> RecordingEngine::Records() {
  std::lock_guard<std::mutex> guard(lock_);
  std::vector<BrowserRecord> records;
  for (const auto& entry : pages_)
    records.push_back(entry.second.record);
  return records;
}

bool RecordingEngine::Read(int page, BrowserRecord* record) {
  std::lock_guard<std::mutex> guard(lock_);
  auto found = pages_.find(page);
  if (found == pages_.end() || !record)
    return false;
  *record = found->second.record;
  return true;
}

void RecordingEngine::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  // destroyed_ names the dead pages, so it is emptied after they are erased. Live pages keep their
  // records in full.
  for (int page : destroyed_)
    pages_.erase(page);
  destroyed_.clear();
  failing_.clear();
}

bool RecordingEngine::Raise(int page, const EngineEvent& event) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!LivePage(page))
      return false;
  }
  return sink_->RaiseEvent(page, event);
}

// The host runs the hook on queue 1 and waits for it. Holding lock_ meanwhile would deadlock with
// work on that queue that calls this engine.
bool RecordingEngine::CallHook(int page, OutgoingRequest* request) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    Page* entry = LivePage(page);
    if (!entry || !entry->record.headerHook || !request)
      return false;
  }
  return sink_->ModifyHeaders(page, request);
}

void RecordingEngine::SetUrlFails(const std::wstring& url, bool fail) {
  std::lock_guard<std::mutex> guard(lock_);
  if (fail) {
    failing_.insert(url);
  } else {
    failing_.erase(url);
  }
}

void RecordingEngine::SetDevTools(bool available) {
  std::lock_guard<std::mutex> guard(lock_);
  devTools_ = available;
  if (!available) {
    for (auto& entry : pages_)
      entry.second.record.devToolsOpen = false;
  }
}

bool RecordingEngine::DevTools() {
  std::lock_guard<std::mutex> guard(lock_);
  return devTools_;
}

bool RecordingEngine::Answer(int page, const std::vector<std::wstring>& values) {
  int query = 0;
  {
    std::lock_guard<std::mutex> guard(lock_);
    Page* entry = LivePage(page);
    if (!entry || entry->questions.empty())
      return false;
    // The question is taken off before the sink is called, so a second Answer gets the next one.
    query = entry->questions.front();
    entry->questions.pop_front();
    entry->record.valueQuestions.erase(entry->record.valueQuestions.begin());
  }
  sink_->AnswerValue(page, query, values);
  return true;
}

}  // namespace kelweb
