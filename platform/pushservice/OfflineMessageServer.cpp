#include "platform/pushservice/OfflineMessageServer.h"

#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "basekit/KelRunnable.h"
#include "platform/host/runtime/MessageLoop.h"
#include "platform/relaykit/common/Fields.h"
#include "platform/relaykit/common/SchemaSet.h"
#include "platform/win32/control/Win32Control.h"
#include "toolkit/AsciiCase.h"

namespace kelpush {

namespace pb = google::protobuf;
using relaykit::FieldNamed;
using relaykit::SetInt;
using relaykit::SetLong;
using relaykit::SetText;

namespace {

// readlink writes no terminating zero, so the text is made from the returned length.
// "/opt/app/host" gives "/opt/app"; a program in the root folder gives an empty text, which still
// works as a prefix of "/net/...".
std::string ExeFolder() {
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0)
    return ".";
  std::string text(path, static_cast<size_t>(length));
  const size_t slash = text.rfind('/');
  return slash == std::string::npos ? "." : text.substr(0, slash);
}

void FillMessage(pb::Message* element, const OfflineMessage& m) {
  // The with... flags leave a field out of the message altogether, which a reader can tell from a
  // zero.
  if (m.withMsgId)
    SetLong(element, "msgId", m.msgId);
  SetLong(element, "ownerId", m.ownerId);
  SetLong(element, "time", m.time);
  SetInt(element, "direction", m.direction);
  SetInt(element, "messageType", m.messageType);
  SetInt(element, "options", m.options);
  SetText(element, "peerUri", m.peerUri);
  if (!m.withContent)
    return;
  // MutableMessage creates the nested message, so content is present even when its texts are
  // empty.
  pb::Message* content =
      element->GetReflection()->MutableMessage(element, FieldNamed(*element, "content"));
  SetText(content, "uuid", m.uuid);
  SetText(content, "fromUri", m.fromUri);
  SetText(content, "fromEpid", m.fromEpid);
  SetText(content, "contentType", m.contentType);
  SetText(content, "summary", m.summary);
  SetText(content, "fromNickname", m.fromNickname);  // bytes are set as strings
  SetText(content, "contentBuffer", m.contentBuffer);
}

// Percent-decoding; "+" stays "+". A broken "%" sequence is kept as it is.
std::string PercentDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    // Two more characters must follow the "%": "%41b" becomes "Ab" (4 * 16 + 1 = 65), while "%4"
    // at the end stays as it is.
    const int hi =
        text[i] == '%' && i + 2 < text.size() ? kel::win32::HexDigitValue(text[i + 1]) : -1;
    const int lo = hi >= 0 ? kel::win32::HexDigitValue(text[i + 2]) : -1;
    if (lo >= 0) {
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Splits first and decodes afterwards, so an encoded "&" or "=" stays inside its value. The first
// of several equal names wins: "a=1&b&a=2" gives a = "1" and an empty b.
std::map<std::string, std::string> ParseQuery(const std::string& query) {
  std::map<std::string, std::string> params;
  size_t start = 0;
  while (start <= query.size()) {
    size_t end = query.find('&', start);
    std::string pair = query.substr(start, end == std::string::npos ? end : end - start);
    size_t eq = pair.find('=');
    if (!pair.empty())
      params.emplace(PercentDecode(pair.substr(0, eq)),
                     eq == std::string::npos ? std::string() : PercentDecode(pair.substr(eq + 1)));
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  return params;
}

// A decimal number (with an optional "-"), within int64.
bool ParseNumber(const std::string& text, int64_t* value) {
  // The longest int64, the smallest negative one, has 20 characters with its sign. A 20-digit
  // number without a sign passes here and is caught by the ERANGE check.
  if (text.empty() || text.size() > 20)
    return false;
  size_t i = text[0] == '-' ? 1 : 0;
  if (i == text.size())
    return false;
  for (size_t k = i; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9')
      return false;
  }
  errno = 0;
  long long parsed = strtoll(text.c_str(), nullptr, 10);
  if (errno == ERANGE)
    return false;
  *value = parsed;
  return true;
}

std::string WithoutBlanks(const std::string& text) {
  std::string out;
  // Taken as unsigned char because isspace is undefined for negative values, which UTF-8 bytes
  // would be where char is signed.
  for (unsigned char c : text) {
    if (!std::isspace(c))
      out += static_cast<char>(c);
  }
  return out;
}

// Answers handed out one per request, in order. Once they are used up Take returns false and
// requests get the normal answer again.
struct Script {
  std::vector<OfflineAnswer> answers;
  size_t next = 0;
  bool Take(OfflineAnswer* answer) {
    if (next >= answers.size())
      return false;
    *answer = answers[next++];
    return true;
  }
};

}  // namespace

// State shared by the caller's threads, the server's workers and the timer loop. The lock guards
// the fields declared after it, and also the flags of waiting answers. The server, thread, loop
// and port change only in Start and Stop.
struct OfflineMessageServer::Core {
  relaykit::SchemaSet schemas;
  std::unique_ptr<httplib::Server> server;
  std::thread thread;
  std::unique_ptr<kelhost::MessageLoop> loop;
  int port = -1;

  mutable std::mutex lock;
  mutable std::condition_variable changed;
  bool stopping = false;
  bool acceptLoopUp = false;
  // A "Name: value" line that requests must carry; empty means that no header is asked for.
  std::string logonHeader;
  // user id -> topic -> messages in holding order
  std::map<std::string, std::map<std::string, std::vector<OfflineMessage>>> held;
  Script fetchScript;
  Script deleteScript;
  std::vector<OfflineRequest> requests;

  // Takes no lock, so Fetch can call it with the lock held and PageBytes without it.
  std::string Page(const OfflinePage& page) const;
  void Serve(const httplib::Request& req, httplib::Response& res, bool isFetch);
  // Under `lock`: the answer served from the held messages.
  void Fetch(const std::string& user,
             const std::string& topic,
             const std::string& query,
             int* status,
             std::string* body);
  void Delete(const std::string& user,
              const std::string& topic,
              const std::string& query,
              int* status);
  bool LogonHeaderMissing(const httplib::Request& req) const;
};

namespace {

// Opens a waiting answer when its delay has passed on the host clock.
class OpenGate : public kel::KelRunnable {
 public:
  // `core` outlives the timer: Stop ends the loop, deleting its timers, first.
  OpenGate(kelhost::MessageLoop* loop, OfflineMessageServer::Core* core, std::shared_ptr<bool> open)
      : loop_(loop), core_(core), open_(std::move(open)) {}
  void OnRunning() override;

 private:
  kelhost::MessageLoop* loop_;
  OfflineMessageServer::Core* core_;
  // Shared with the waiting request, so the flag lives until both the timer and the request are
  // done with it.
  std::shared_ptr<bool> open_;
};

}  // namespace

void OpenGate::OnRunning() {
  {
    // The flag changes under the lock the waiter checks it with; otherwise the wake-up could fall
    // between its check and its sleep and be lost.
    std::lock_guard<std::mutex> guard(core_->lock);
    *open_ = true;
  }
  core_->changed.notify_all();
  loop_->KillTimer(this);  // deleted once this run returns
}

std::string OfflineMessageServer::Core::Page(const OfflinePage& page) const {
  std::unique_ptr<pb::Message> result = schemas.New("GetMessagesResult");
  // A schema without this message type gives an empty text and no error.
  if (!result)
    return std::string();
  if (page.withCode)
    SetInt(result.get(), "code", page.code);
  if (page.withHasMore)
    SetInt(result.get(), "hasMore", page.hasMore);
  if (page.withLastMsgId)
    SetLong(result.get(), "lastMsgId", page.lastMsgId);
  const pb::FieldDescriptor* messages = FieldNamed(*result, "messages");
  for (const OfflineMessage& m : page.messages)
    FillMessage(result->GetReflection()->AddMessage(result.get(), messages), m);
  std::string bytes;
  result->SerializeToString(&bytes);
  return bytes;
}

bool OfflineMessageServer::Core::LogonHeaderMissing(const httplib::Request& req) const {
  if (logonHeader.empty())
    return false;
  // A line without a colon is all name, with an empty value to match.
  const size_t colon = logonHeader.find(':');
  std::string name = logonHeader.substr(0, colon);
  std::string value = colon == std::string::npos ? std::string() : logonHeader.substr(colon + 1);
  while (!value.empty() && value.front() == ' ')
    value.erase(0, 1);
  for (const auto& header : req.headers) {
    // The name matches in any case, the value exactly. With repeated headers one match is enough.
    if (AsciiEqualsIgnoreCase(header.first, name) && header.second == value)
      return false;
  }
  return true;
}

void OfflineMessageServer::Core::Fetch(const std::string& user,
                                       const std::string& topic,
                                       const std::string& query,
                                       int* status,
                                       std::string* body) {
  std::map<std::string, std::string> params = ParseQuery(query);
  int64_t count = 0;
  int64_t forward = 0;
  // A missing parameter reads as an empty text, which ParseNumber refuses, so count and forward
  // are both required. Nothing but the exact encoding is accepted.
  if (!ParseNumber(params["count"], &count) || count < 1 || count > 1000 ||
      !ParseNumber(params["forward"], &forward) || params["encoding"] != "protobuf") {
    *status = 400;
    *body = "bad query";
    return;
  }
  // Asked before params["peer"] could create the entry: no peer means everyone's messages, while
  // an empty one selects only messages with a blank peer.
  const bool onePeer = params.count("peer") > 0;
  const std::string peer = onePeer ? params["peer"] : std::string();
  std::vector<OfflineMessage> selected;
  auto userIt = held.find(user);
  if (userIt != held.end()) {
    auto topicIt = userIt->second.find(topic);
    if (topicIt != userIt->second.end()) {
      for (const OfflineMessage& m : topicIt->second) {
        // Blanks are dropped from the held peer only; the one in the query has to come without
        // them. A held "+86 10" matches "+8610".
        if (!onePeer || WithoutBlanks(m.peerUri) == peer)
          selected.push_back(m);
      }
    }
  }
  // Only forward = 1 puts the oldest first; any other number puts the newest first. Messages of
  // equal time keep their holding order either way.
  std::stable_sort(selected.begin(), selected.end(),
                   [forward](const OfflineMessage& a, const OfflineMessage& b) {
                     return forward == 1 ? a.time < b.time : a.time > b.time;
                   });
  OfflinePage page;
  // With three messages selected and a count of 2, hasMore is 1 and the first two in sorted order
  // are sent.
  page.hasMore = static_cast<int64_t>(selected.size()) > count ? 1 : 0;
  if (page.hasMore)
    selected.resize(static_cast<size_t>(count));
  for (const OfflineMessage& m : selected) {
    // The largest id in the page, not the id of its last message: newest first with ids 9 and 8
    // gives 9. Messages sent without an id do not count.
    if (m.withMsgId)
      page.lastMsgId = std::max(page.lastMsgId, m.msgId);
  }
  page.messages = std::move(selected);
  *status = 200;
  *body = Page(page);
}

void OfflineMessageServer::Core::Delete(const std::string& user,
                                        const std::string& topic,
                                        const std::string& query,
                                        int* status) {
  std::map<std::string, std::string> params = ParseQuery(query);
  std::set<int64_t> ids;
  const std::string& list = params["id"];
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(',', start);
    int64_t id = 0;
    // The whole list is read before anything is removed, so one bad entry deletes nothing. A
    // missing list, "5,,7" and "5," all have an empty entry and answer 400.
    if (!ParseNumber(list.substr(start, end == std::string::npos ? end : end - start), &id)) {
      *status = 400;
      return;
    }
    ids.insert(id);
    if (end == std::string::npos)
      break;
    start = end + 1;
  }
  // An unknown user or topic gets an empty list here and the answer is still 200; ids that are not
  // held are ignored too.
  std::vector<OfflineMessage>& messages = held[user][topic];
  messages.erase(std::remove_if(messages.begin(), messages.end(),
                                [&](const OfflineMessage& m) {
                                  // A message held without an id is never matched, whatever its
                                  // msgId field says.
                                  return m.withMsgId && ids.count(m.msgId) > 0;
                                }),
                 messages.end());
  *status = 200;
}

void OfflineMessageServer::Core::Serve(const httplib::Request& req,
                                       httplib::Response& res,
                                       bool isFetch) {
  OfflineRequest record;
  record.method = req.method;
  record.target = req.target;
  record.path = req.path;
  const size_t q = req.target.find('?');
  if (q != std::string::npos)
    record.query = req.target.substr(q + 1);
  for (const auto& h : req.headers)
    record.headers.emplace_back(h.first, h.second);
  // The route's match has three entries: the whole path, the user and the topic.
  const std::string user = req.matches.size() > 2 ? req.matches[1].str() : std::string();
  const std::string topic = req.matches.size() > 2 ? req.matches[2].str() : std::string();

  int status = 0;
  std::string body;
  std::shared_ptr<bool> open;
  {
    std::lock_guard<std::mutex> guard(lock);
    OfflineAnswer scripted;
    // Taken before the header check, so a request refused with 401 uses up a scripted answer as
    // well.
    const bool hasScript = (isFetch ? fetchScript : deleteScript).Take(&scripted);
    if (LogonHeaderMissing(req)) {
      status = 401;
      body = "logon header missing";
    } else if (hasScript && scripted.status != 0) {
      // A scripted status other than 0 replaces the normal handling, so a scripted delete removes
      // nothing. Status 0 keeps the normal answer and lets the script add only its delay.
      status = scripted.status;
      body = scripted.body;
    } else if (isFetch) {
      Fetch(user, topic, record.query, &status, &body);
    } else {
      Delete(user, topic, record.query, &status);
    }
    if (hasScript && scripted.delayMs > 0 && loop) {
      open = std::make_shared<bool>(false);
      // Set before the request shows in the records: whoever sees it may move the clock.
      loop->SetTimer(new OpenGate(loop.get(), this, open), scripted.delayMs);
    }
    // Recorded before the wait below: a test sees a delayed request, and the effect of a delayed
    // delete, while the client is still waiting for its answer.
    record.status = status;
    requests.push_back(record);
  }
  changed.notify_all();
  if (open) {
    std::unique_lock<std::mutex> guard(lock);
    // Waits with the lock given back, so other requests go on. Stop ends the wait too, and the
    // answer is then sent without its full delay.
    changed.wait(guard, [&] { return *open || stopping; });
  }
  res.status = status;
  res.set_content(body, isFetch && status == 200 ? "application/x-protobuf" : "text/plain");
}

std::string OfflineRequest::Header(const std::string& name) const {
  for (const auto& h : headers) {
    if (AsciiEqualsIgnoreCase(h.first, name))
      return h.second;
  }
  return std::string();
}

// Tells an absent header from one with an empty value; Header answers an empty text for both.
bool OfflineRequest::HasHeader(const std::string& name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return AsciiEqualsIgnoreCase(h.first, name); });
}

OfflineMessageServer::OfflineMessageServer() : core_(std::make_shared<Core>()) {}

OfflineMessageServer::~OfflineMessageServer() {
  Stop();
}

bool OfflineMessageServer::Start(const Options& options, std::string* error) {
  std::string ignored;
  std::string& why = error ? *error : ignored;
  Core& core = *core_;
  if (core.server) {
    why = "the offline-message server runs already";
    return false;
  }
  const std::string schemaFile = options.schemaFile.empty()
                                     ? ExeFolder() + "/net/scripts.bundle/rly_contents.pb"
                                     : options.schemaFile;
  // The schemas stay loaded across Stop and a new Start, so a different schema file given later is
  // not read.
  if (!core.schemas.Loaded() && !core.schemas.Load(schemaFile, &why))
    return false;
  {
    // Each start begins empty, so the logon header, held messages and scripts have to be set after
    // Start.
    std::lock_guard<std::mutex> guard(core.lock);
    core.stopping = false;
    core.acceptLoopUp = false;
    core.logonHeader.clear();
    core.held.clear();
    core.fetchScript = Script();
    core.deleteScript = Script();
    core.requests.clear();
  }
  // Runs before the server does, because the first request may already need a timer on it.
  core.loop = std::make_unique<kelhost::MessageLoop>("offlinemsgs");
  core.loop->Start();
  core.server = std::make_unique<httplib::Server>();
  httplib::Server& server = *core.server;
  // One request per connection, so that stopping does not have to wait for idle clients.
  server.set_keep_alive_max_count(1);
  server.set_keep_alive_timeout(1);
  Core* raw = &core;
  // User and topic are single path segments: "/messages-offline/u1/PC/t1" gives "u1" and "t1".
  const std::string route = R"(/messages-offline/([^/]+)/PC/([^/]+))";
  server.Get(route, [raw](const httplib::Request& req, httplib::Response& res) {
    raw->Serve(req, res, true);
  });
  server.Delete(route, [raw](const httplib::Request& req, httplib::Response& res) {
    raw->Serve(req, res, false);
  });
  core.port = server.bind_to_any_port("127.0.0.1");
  // Undoes what was set up so far, so that a later Start is not refused as already running.
  if (core.port <= 0) {
    why = "no port for the offline-message server";
    core.server.reset();
    core.loop->Stop();
    core.loop.reset();
    return false;
  }
  // stop() only works once the accept loop runs; the loop asks for its worker pool
  // right after it marked itself running.
  server.new_task_queue = [raw] {
    {
      std::lock_guard<std::mutex> guard(raw->lock);
      raw->acceptLoopUp = true;
    }
    raw->changed.notify_all();
    return new httplib::ThreadPool(CPPHTTPLIB_THREAD_POOL_COUNT);
  };
  core.thread = std::thread([raw] {
    raw->server->listen_after_bind();
    // Reached when the loop ends, also when it could not start; without this Start would wait
    // forever in that case.
    std::lock_guard<std::mutex> guard(raw->lock);
    raw->acceptLoopUp = true;
    raw->changed.notify_all();
  });
  std::unique_lock<std::mutex> guard(core.lock);
  // Once this returns, Stop can be called straight away and takes effect.
  core.changed.wait(guard, [&] { return core.acceptLoopUp; });
  return true;
}

void OfflineMessageServer::Stop() {
  Core& core = *core_;
  if (!core.server)
    return;
  {
    std::lock_guard<std::mutex> guard(core.lock);
    // Set before the server is stopped: its workers may be waiting in Serve for a clock that
    // nobody moves, and the join below would never end.
    core.stopping = true;
  }
  core.changed.notify_all();
  core.server->stop();
  if (core.thread.joinable())
    core.thread.join();
  core.server.reset();
  // Only now, with the server's threads gone, can no request set another timer on the loop.
  // Records and held messages stay readable until the next Start.
  core.loop->Stop();
  core.loop.reset();
  core.port = -1;
}

int OfflineMessageServer::Port() const {
  return core_->port;
}

std::string OfflineMessageServer::BaseUrl() const {
  return "http://127.0.0.1:" + std::to_string(core_->port);
}

void OfflineMessageServer::SetLogonHeader(const std::string& line) {
  std::lock_guard<std::mutex> guard(core_->lock);
  core_->logonHeader = line;
}

void OfflineMessageServer::Hold(const std::string& userId,
                                const std::string& topic,
                                const OfflineMessage& message) {
  std::lock_guard<std::mutex> guard(core_->lock);
  // Appended at the end; this order decides between messages of equal time in a fetch.
  core_->held[userId][topic].push_back(message);
}

std::vector<int64_t> OfflineMessageServer::HeldIds(const std::string& userId,
                                                   const std::string& topic) const {
  std::lock_guard<std::mutex> guard(core_->lock);
  std::vector<int64_t> ids;
  auto user = core_->held.find(userId);
  if (user == core_->held.end())
    return ids;
  auto messages = user->second.find(topic);
  if (messages == user->second.end())
    return ids;
  // Lists messages held without an id too, with whatever their msgId field contains.
  for (const OfflineMessage& m : messages->second)
    ids.push_back(m.msgId);
  return ids;
}

void OfflineMessageServer::ScriptFetch(std::vector<OfflineAnswer> answers) {
  std::lock_guard<std::mutex> guard(core_->lock);
  // Replaces what was left of an earlier script and begins with the first answer.
  core_->fetchScript = Script{std::move(answers), 0};
}

void OfflineMessageServer::ScriptDelete(std::vector<OfflineAnswer> answers) {
  std::lock_guard<std::mutex> guard(core_->lock);
  core_->deleteScript = Script{std::move(answers), 0};
}

std::vector<OfflineRequest> OfflineMessageServer::Requests() const {
  std::lock_guard<std::mutex> guard(core_->lock);
  return core_->requests;
}

bool OfflineMessageServer::WaitForRequests(size_t count, int ms) const {
  std::unique_lock<std::mutex> guard(core_->lock);
  // Counts requests since Start, so it returns at once when enough have arrived already. The limit
  // runs in real time, not on the host clock.
  return core_->changed.wait_for(guard, std::chrono::milliseconds(ms),
                                 [&] { return core_->requests.size() >= count; });
}

// Encodes a page just as a fetch would, for use as a scripted body. It needs the schemas, so call
// it after a successful Start.
std::string OfflineMessageServer::PageBytes(const OfflinePage& page) const {
  return core_->Page(page);
}

}  // namespace kelpush
