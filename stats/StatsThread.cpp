// StatsThread's worker: the loop, the cache files, the identify, the upload passes and
// the answers of the analytics service.
#include "StatsThread.h"

#include <chrono>
#include <cstring>
#include <memory>

#include "StatsLog.h"
#include "SystemFacts.h"
#include "basekit/KelString.h"
#include "data/KelData.h"
#include "framework/IKelFramework.h"
#include "framework/KelFrameworkV2.h"
#include "http/IKelHttpService.h"
#include "publishers/ILogonV2UI.h"
#include "toolkit/Base64.h"
#include "toolkit/FileUtil.h"
#include "toolkit/HostPublishers.h"
#include "toolkit/HttpRequest.h"
#include "toolkit/LogonHeaderRule.h"
#include "toolkit/TextConv.h"
#include "toolkit/UrlForLog.h"
#include "toolkit/UserPath.h"
#include "win32/WinFile.h"
#include "win32/WinThread.h"
#include "win32/WinUser.h"

namespace {

constexpr int kConfigDataId = 101;
constexpr size_t kClientTextSize = 64;
// In milliseconds: 10 s from a login to the first timed pass, then 10 minutes between passes, or 2
// s while the marker file exists.
constexpr unsigned kFirstUploadMs = 10000;
constexpr unsigned kUploadPeriodMs = 600000;
constexpr unsigned kDebugUploadPeriodMs = 2000;
constexpr const char* kDefaultSdk = "web";
// The marker file that makes passes frequent and documents carry debug 1.
constexpr const wchar_t* kMarkerFile = L"C:\\stat.txt";

// The worker's own messages, after the publishers' ones.
constexpr UINT kStatsStopTimer = WM_USER + 8;  // the identify was refused
// Has to stay the highest of the worker's numbers: Run hands only kStatsSetNetworkAddress to
// kStatsSettle (1025 to 1033) to HandleMessage, and a message beyond that range would be
// dispatched instead and its payload never freed.
constexpr UINT kStatsSettle = WM_USER + 9;     // wParam: WaitUntilSettled's number

// The worker whose loop runs on this thread (its thread timer's procedure finds it here).
thread_local StatsThread* t_worker = nullptr;

// Deletes what a message of the worker carries.
void FreePayload(UINT message, WPARAM wParam) {
  // A message that carries a pointer needs a case here with the exact type its sender allocated.
  // The others must not get one: kStatsSettle carries a plain number in wParam, which must not be
  // deleted.
  switch (message) {
    case kStatsSetNetworkAddress:
    case kStatsAppendRecord:
    case kStatsUploadNow:
      delete reinterpret_cast<kel::KelString*>(wParam);
      break;
    case kStatsLogin:
      delete reinterpret_cast<StatsLogin*>(wParam);
      break;
    default:
      break;
  }
}

// Null when a link of the chain is missing. The callers store the result in configData_ and look
// again while it is null, so a framework that comes up later is still found.
IKelConfigData* FindConfigData() {
  kel::KelFrameworkV2* framework = kel::globalFrameworkV2();
  IKelFramework* v1 = framework ? framework->GetFrameworkV1() : nullptr;
  IKelDataRegistry* registry = v1 ? v1->GetDataRegistry() : nullptr;
  return registry ? dynamic_cast<IKelConfigData*>(registry->GetData(kConfigDataId)) : nullptr;
}

std::string TextOrEmpty(const char* text) {
  return text ? text : std::string();
}

bool FolderExists(const std::wstring& path) {
  if (path.empty())
    return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  // INVALID_FILE_ATTRIBUTES has every bit set, the directory bit included, so it has to be ruled
  // out first or a missing path would pass as a folder.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The statistics folder: the user data folder, "Misc/Metricbox/"; empty without one.
std::wstring StatsFolder() {
  const std::wstring root = GetUserPath();
  return root.empty() ? std::wstring() : root + L"Misc/Metricbox/";
}

void PostToWorker(DWORD threadId, UINT message) {
  if (threadId != 0)
    PostThreadMessageW(threadId, message, 0, 0);
}

}  // namespace

// The thread's entry, the timer procedure and the queue's drop function.
struct StatsThreadEntry {
  static DWORD Start(void* self) {
    static_cast<StatsThread*>(self)->Run();
    return 0;
  }
  // Called from DispatchMessageW in Run, thus on the worker itself, which is why OnTimer may touch
  // the worker-only members without a lock.
  static void OnTimer(HWND, UINT, UINT_PTR, DWORD) {
    if (t_worker)
      t_worker->OnTimer();
  }
  static void DropQueued(const MSG* message, void*) {
    // Only thread messages, which have no window, carry the worker's payloads. A window message
    // may use the same number with an unrelated wParam.
    if (message && !message->hwnd)
      FreePayload(message->message, message->wParam);
  }
};

StatsThread& StatsThread::Instance() {
  static StatsThread instance;
  return instance;
}

StatsThread::StatsThread() {
  DWORD id = 0;
  // The thread starts in the constructor's body, when all members already have their initial
  // values, since Run uses them at once.
  thread_ = CreateThread(nullptr, 0, &StatsThreadEntry::Start, this, 0, &id);
  // Must return before the wait below: without a thread nobody sets started_ and the wait would
  // never end.
  if (!thread_) {
    STATS_LOG(kel::kLogError) << "the statistics thread could not be started";
    return;
  }
  std::unique_lock<std::mutex> lock(settleLock_);
  settled_.wait(lock, [this] { return started_; });
}

StatsThread::~StatsThread() {
  if (thread_) {
    const DWORD id = GetThreadId();
    if (id != 0)
      PostThreadMessageW(id, WM_QUIT, 0, 0);
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    thread_ = nullptr;
  }
  // An answer still on its way calls back into this object: wait for it (the HTTP
  // service answers every accepted request once, a transport error included).
  std::unique_lock<std::mutex> lock(settleLock_);
  // The worker has ended by now and it alone sends requests, so the count can only fall.
  settled_.wait(lock, [this] { return requestsOut_.load() == 0; });
}

void StatsThread::Run() {
  MSG message{};
  // Makes the queue before the id is published, so a post never meets no queue.
  PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE);
  t_worker = this;
  // The release store pairs with the acquire load in GetThreadId: whoever sees the id also finds
  // the queue made above.
  threadId_.store(GetCurrentThreadId(), std::memory_order_release);
  {
    std::lock_guard<std::mutex> lock(settleLock_);
    started_ = true;
  }
  settled_.notify_all();

  for (;;) {
    // 0 means WM_QUIT, which the destructor posts, and -1 an error. Both end the loop.
    const BOOL got = GetMessageW(&message, nullptr, 0, 0);
    if (got == 0 || got == -1)
      break;
    if (!message.hwnd && message.message >= kStatsSetNetworkAddress &&
        message.message <= kStatsSettle) {
      HandleMessage(message.message, message.wParam, message.lParam);
    } else {
      // Timer messages come this way: dispatching one calls StatsThreadEntry::OnTimer.
      DispatchMessageW(&message);
    }
  }

  CloseCacheFile();
  // Cleared before the queue is closed, so new callers drop their calls early. One that read the
  // id just before gets a refused post and frees its own payload.
  threadId_.store(0, std::memory_order_release);
  // What is still queued is ours: free it. Posts from here on fail (the sender keeps
  // its payload), and the queue's timers go with it.
  KelCloseThreadQueue(&StatsThreadEntry::DropQueued, nullptr);
  timerId_ = 0;
  pending_.clear();
  passRunning_ = false;
  t_worker = nullptr;
  {
    std::lock_guard<std::mutex> lock(settleLock_);
    // Wakes a WaitUntilSettled whose message was dropped with the queue; it would otherwise sit
    // out its whole time-out.
    stopped_ = true;
  }
  settled_.notify_all();
}

void StatsThread::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case kStatsSetNetworkAddress:
      if (auto* text = reinterpret_cast<kel::KelString*>(wParam))
        SetNetworkAddress(text->str());
      break;
    case kStatsAppendRecord:
      if (auto* text = reinterpret_cast<kel::KelString*>(wParam))
        AppendRecord(text->str());
      break;
    case kStatsLogin:
      if (auto* login = reinterpret_cast<StatsLogin*>(wParam))
        Login(*login);
      break;
    case kStatsUploadPass:
      CollectPendingFiles();
      break;
    case kStatsUploadNext:
      upload_next();
      break;
    case kStatsClearPending:
      EndPass();
      break;
    case kStatsUploadNow:
      if (auto* text = reinterpret_cast<kel::KelString*>(wParam))
        UploadRecordNow(text->str());
      break;
    case kStatsStopTimer:
      KillUploadTimer();
      break;
    case kStatsSettle: {
      // Messages are handled in posting order, so getting here proves that everything posted
      // before this number was handled. The pass state is stored under the same lock so that the
      // waiter reads a number and a state that belong together.
      std::lock_guard<std::mutex> lock(settleLock_);
      settleDone_ = static_cast<uint64_t>(wParam);
      passBusy_ = passRunning_ || requestInFlight_.load();
      settled_.notify_all();
      break;
    }
    default:
      break;
  }
  // The one place where a handled payload is freed. The handlers above only borrow it, so they
  // must not delete it or keep a reference, and a case must leave by `break` rather than `return`.
  FreePayload(message, wParam);
}

// --- Login facts and the cache file ---

void StatsThread::SetNetworkAddress(const std::wstring& address) {
  if (address.empty())
    return;
  const std::string narrow = WideToAnsi(address.c_str());
  {
    std::lock_guard<std::mutex> lock(factsLock_);
    if (facts_.networkAddress == narrow)
      return;
    facts_.networkAddress = narrow;
  }
  // Done after factsLock_ is released: init_user_file may reach CollectClientInfo, which takes the
  // same non-recursive mutex to store the client version.
  if (!cacheFile_)
    init_user_file();
}

void StatsThread::AppendRecord(const std::wstring& record) {
  if (record.empty())
    return;
  // The file is created with the first record that needs it, for example after a login or a pass
  // has closed the previous one. Without a file the record is dropped.
  if (!cacheFile_ && !init_user_file())
    return;
  // Records are written back to back, each with its closing comma. ReadCacheFileText later cuts
  // the last character and adds brackets, so {a},{b}, is read as [{a},{b}]. Anything written
  // between records would break that.
  const std::string bytes = WideToUtf8(record.c_str());
  DWORD written = 0;
  WriteFile(cacheFile_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

void StatsThread::CollectClientInfo() {
  // A non-empty client text marks the facts as collected. While it is empty, each call tries
  // again.
  if (!clientText_.empty())
    return;
  if (!configData_)
    configData_ = FindConfigData();
  IKelClientConfig* client = configData_ ? configData_->GetClientConfig() : nullptr;
  if (!client)
    return;
  char buffer[kClientTextSize] = {};
  client->CopyClientText(buffer, static_cast<int>(sizeof buffer));
  // Ends the text whatever the call wrote, which leaves room for at most 63 bytes.
  buffer[sizeof buffer - 1] = '\0';
  clientText_ = buffer;
  if (const char* version = client->GetClientVersion()) {
    // The version is the only fact here that the formatters read on other threads. The remaining
    // members belong to the worker and need no lock.
    std::lock_guard<std::mutex> lock(factsLock_);
    facts_.clientVersion = version;
  }
  osName_ = GetOsName();
  channel_ = GetReleaseChannel();
}

bool StatsThread::init_user_file() {
  // Has to come first, because the file name is built from clientText_.
  CollectClientInfo();
  const std::wstring folder = StatsFolder();
  const std::wstring name = MakeCacheFileName(account_, clientText_, StatsNowSeconds());
  HANDLE file = INVALID_HANDLE_VALUE;
  if (!folder.empty() && !name.empty() && CreateDirectoryRecursive(folder.c_str())) {
    // CREATE_NEW fails on an existing name, so an earlier file is never overwritten. Share mode 0
    // keeps the file exclusive while it is open; NextPendingFile therefore has to close this
    // handle before it can open the file again.
    file = CreateFileW((folder + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                       CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  }
  // CreateFileW reports failure as INVALID_HANDLE_VALUE while cacheFile_ uses null for "no file",
  // so the member is set only after this check.
  if (file == INVALID_HANDLE_VALUE) {
    STATS_LOG(kel::kLogError) << "Create File Failed.";
    return false;
  }
  cacheFile_ = file;
  cacheFilePath_ = folder + name;
  return true;
}

void StatsThread::CloseCacheFile() {
  if (!cacheFile_)
    return;
  FlushFileBuffers(cacheFile_);
  CloseHandle(cacheFile_);
  cacheFile_ = nullptr;  // the path stays remembered until a new file is opened
}

// --- Login ---

void StatsThread::Login(const StatsLogin& login) {
  // The order matters: the identify document carries the client id from SetUser and the keys, sdk
  // and debug flag from LoadServerSettings. The timer comes last and replaces the one of an
  // earlier login, so the first pass is counted from this login.
  SetUser(login.first, login.second);
  LoadServerSettings();
  RegisterUser();
  RestartTimer(kFirstUploadMs);
}

void StatsThread::SetUser(const std::string& account, const std::string& userId) {
  // Makes the next record open a file named after the new account. The records of the previous
  // user stay in the closed file, which a pass picks up like the others.
  CloseCacheFile();
  if (!account.empty())
    account_ = account;
  if (!userId.empty())
    clientId_ = "14" + userId;
  int carrier = 0;
  if (auto* logon = FindUIPublisher<ILogonV2UI>("logonV2")) {
    const int type = logon->GetCarrierType(account_.c_str());
    // Types outside 1 to 3 are stored as 0, no carrier.
    if (type >= 1 && type <= 3)
      carrier = type;
  }
  // Looked up before factsLock_ is taken, so formatters on other threads do not wait for the file
  // system.
  const bool localCache = FolderExists(GetAccountDataPath(clientId_.c_str()));
  {
    std::lock_guard<std::mutex> lock(factsLock_);
    facts_.carrierType = carrier;
    facts_.localCache = localCache;
  }
  osName_ = GetOsName();
  channel_ = GetReleaseChannel();
}

void StatsThread::LoadServerSettings() {
  IKelServerConfig* server = ServerConfig();
  const char* text = server ? server->GetStatisticsSettings() : nullptr;
  // Without settings text everything keeps its earlier value, debug_ included.
  if (!text || !*text)
    return;
  StatsSettings settings;
  if (ReadSettingsDocument(text, settings)) {
    // An element that is missing leaves its member; a present one replaces it.
    if (settings.hasAppKey)
      appKey_ = settings.appKey;
    if (settings.hasSecretKey)
      secretKey_ = settings.secretKey;
    if (settings.hasSdk)
      sdk_ = settings.sdk;
  } else {
    STATS_LOG(kel::kLogWarning) << "[数据统计]--statistics settings are no Base64 XML document";
  }
  // Read at login only: a marker file created later changes the timer period at the next tick, but
  // the documents' debug value only at the next login.
  debug_ = MarkerFileExists() ? 1 : 0;
}

void StatsThread::RegisterUser() {
  if (CopyFacts().clientVersion.empty())
    CollectClientInfo();
  // One time stamp serves both the identify entry and the document around it.
  const std::string ts = std::to_string(StatsNowSeconds());
  Json::Value facts(Json::objectValue);
  facts["客户端版本号"] = CopyFacts().clientVersion;
  facts["发布渠道"] = channel_;
  facts["设备操作系统信息"] = osName_;
  Json::Value identify(Json::objectValue);
  identify["et"] = "idf";
  identify["cuid"] = clientId_;
  identify["ts"] = ts;
  identify["pr"] = facts;
  Json::Value data(Json::arrayValue);
  data.append(identify);
  const Json::Value document = MakeDocument(ts, data);
  STATS_LOG(kel::kLogTrace) << "[数据统计]--用户identify，内容：" << MaskDocumentForLog(document);
  // With a null context SendDocument leaves requestInFlight_ alone, so a pending identify does not
  // hold back an upload pass.
  SendDocument(document, &StatsThread::on_register_callback_biz, nullptr);
}

// --- Timer and passes ---

bool StatsThread::MarkerFileExists() const {
  return GetFileAttributesW(kMarkerFile) != INVALID_FILE_ATTRIBUTES;
}

void StatsThread::RestartTimer(unsigned periodMs) {
  KillUploadTimer();
  // Without a window SetTimer ignores the given id and makes a new timer each time. The old one
  // must therefore be killed first, or both would keep firing.
  timerId_ = SetTimer(nullptr, 0, periodMs, &StatsThreadEntry::OnTimer);
}

void StatsThread::KillUploadTimer() {
  if (timerId_ != 0) {
    KillTimer(nullptr, timerId_);
    timerId_ = 0;
  }
}

void StatsThread::OnTimer() {
  CollectPendingFiles();
  // Set anew on every tick, so that creating or removing the marker file changes the period
  // without a new login.
  RestartTimer(MarkerFileExists() ? kDebugUploadPeriodMs : kUploadPeriodMs);
}

void StatsThread::CollectPendingFiles() {
  // Both tests are needed: EndPass can clear passRunning_ while the request of that pass is still
  // unanswered.
  if (passRunning_ || requestInFlight_.load())
    return;  // one pass at a time
  const std::wstring folder = StatsFolder();
  if (folder.empty())
    return;
  WIN32_FIND_DATAW entry{};
  // Every entry ("*.*" on Windows matches names without a dot too).
  HANDLE find = FindFirstFileW((folder + L"*").c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      // The path is put together just as init_user_file does it, because NextPendingFile
      // recognises the current cache file by comparing the two strings.
      if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        pending_.push_back(folder + entry.cFileName);
    } while (FindNextFileW(find, &entry));
    FindClose(find);
  }
  if (pending_.empty())
    return;
  passRunning_ = true;
  upload_next();
}

bool StatsThread::NextPendingFile(HANDLE& file, std::wstring& path) {
  while (!pending_.empty()) {
    path = pending_.back();
    // Taken off the list before it is opened, so a file that cannot be opened is not tried again
    // within this pass. The list is worked through from its end.
    pending_.pop_back();
    if (path == cacheFilePath_) {
      // The current cache file: the next record opens a new one. Its handle was made for
      // appending; it is read from the start through a handle of its own.
      CloseCacheFile();
      cacheFilePath_.clear();
    }
    file = CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
    if (file != INVALID_HANDLE_VALUE)
      return true;  // else skipped: the file stays for a later pass
  }
  return false;
}

void StatsThread::upload_next() {
  if (requestInFlight_.load())
    return;  // a step left over from a pass that was ended while its request ran
  HANDLE file = nullptr;
  std::wstring path;
  if (!NextPendingFile(file, path)) {
    EndPass();
    return;
  }
  DWORD high = 0;
  // 0xFFFFFFFF is also a valid low half, as for a file of 4 GB minus one byte. Only the last error
  // tells it from a failure, so a stale error has to be cleared first.
  SetLastError(ERROR_SUCCESS);
  const DWORD low = GetFileSize(file, &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != ERROR_SUCCESS) {
    // Unknown size: the records stay for a later pass; go on with the next file.
    CloseHandle(file);
    // Posted instead of called, so many files in a row do not deepen the stack and other messages
    // get their turn in between.
    PostToWorker(GetThreadId(), kStatsUploadNext);
    return;
  }
  const uint64_t size = (static_cast<uint64_t>(high) << 32) | low;
  if (size == 0) {
    delete_stat_file(file, path);
    return;
  }
  std::string text;
  // Below 2 GB the size fits the DWORD length that ReadFile takes. A larger file is left on disk.
  bool readAll = size < (uint64_t{1} << 31);
  if (readAll) {
    text.resize(static_cast<size_t>(size));
    size_t at = 0;
    // ReadFile may deliver less than asked for, so it is repeated until the text is full. An error
    // or an early end leaves `at` short, and the file is then kept rather than sent in part.
    while (at < text.size()) {
      DWORD got = 0;
      if (!ReadFile(file, &text[at], static_cast<DWORD>(text.size() - at), &got, nullptr) ||
          got == 0)
        break;
      at += got;
    }
    readAll = at == text.size();
  }
  if (!readAll) {
    CloseHandle(file);
    PostToWorker(GetThreadId(), kStatsUploadNext);
    return;
  }
  // The records carry what the user did and with whom: the log names the file's size and
  // how many records it holds, never their text.
  Json::Value records;
  if (!ReadCacheFileText(text, records)) {
    STATS_LOG(kel::kLogTrace) << "[数据统计]--无法解析该文件，内容："
                              << static_cast<long long>(size) << " 字节";
    // Deleted, since the same bytes would fail to parse in every later pass too.
    delete_stat_file(file, path);
    return;
  }
  STATS_LOG(kel::kLogTrace) << "[数据统计]--打开上报缓存文件，内容："
                            << static_cast<long long>(size) << " 字节，"
                            << static_cast<long long>(records.size()) << " 条记录";
  const Json::Value document = MakeDocument(std::to_string(StatsNowSeconds()), records);
  // From here the context owns the open handle. It is released by the answer handler, or by
  // SendDocument when nothing goes out, so this method must not close the file again.
  auto* context = new StatsUploadContext{file, path};
  if (!upload_http(document, context))
    EndPass();  // nothing was sent: the file stays for a later pass
}

void StatsThread::EndPass() {
  // requestInFlight_ is left as it is: a request may still be on its way, and only its answer may
  // clear the flag.
  pending_.clear();
  passRunning_ = false;
}

void StatsThread::delete_stat_file(HANDLE file, const std::wstring& path) {
  // The handle was opened with share mode 0, so Windows refuses the deletion while it is open.
  CloseHandle(file);
  if (!DeleteFileW(path.c_str())) {
    const DWORD error = GetLastError();
    STATS_LOG(kel::kLogWarning)
        .Format(L"[数据统计]--删除文件失败, 文件路径：%ls，错误码：%d。", path.c_str(),
                static_cast<int>(error));
  }
  // Posted even when the deletion failed: the path is already off the list, so the pass goes on
  // with the next file.
  PostToWorker(GetThreadId(), kStatsUploadNext);
}

void StatsThread::UploadRecordNow(const std::wstring& record) {
  if (record.empty())
    return;
  CollectClientInfo();
  // The record's object; the comma after it is not part of it.
  Json::Value parsed;
  Json::CharReaderBuilder builder;
  builder["collectComments"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string text = WideToUtf8(record.c_str());
  // A record ends in a comma, which is no part of its JSON: {a}, becomes {a} before parsing.
  while (!text.empty() && (text.back() == ',' || text.back() == ' ' || text.back() == '\n' ||
                           text.back() == '\r' || text.back() == '\t'))
    text.pop_back();
  std::string errors;
  if (text.empty() || !reader->parse(text.data(), text.data() + text.size(), &parsed, &errors))
    return;
  Json::Value data(Json::arrayValue);
  data.append(parsed);
  // No context means no cache file behind the record and no claim on requestInFlight_, so it can
  // go out beside a running pass. When the send fails the record is not kept.
  upload_http(MakeDocument(std::to_string(StatsNowSeconds()), data), nullptr);
}

// --- Requests ---

IKelServerConfig* StatsThread::ServerConfig() {
  if (!configData_)
    configData_ = FindConfigData();
  return configData_ ? configData_->GetServerConfig() : nullptr;
}

std::string StatsThread::AppKeyToSend() {
  if (!appKey_.empty())
    return appKey_;
  IKelServerConfig* server = ServerConfig();
  return server ? TextOrEmpty(server->GetStatisticsAppKey()) : std::string();
}

Json::Value StatsThread::MakeDocument(const std::string& ts, const Json::Value& data) {
  Json::Value document(Json::objectValue);
  document["ts"] = ts;
  document["cuid"] = clientId_;
  document["ak"] = AppKeyToSend();
  document["sdk"] = sdk_.empty() ? std::string(kDefaultSdk) : sdk_;
  document["debug"] = debug_;
  document["data"] = data;
  return document;
}

bool StatsThread::upload_http(const Json::Value& document, StatsUploadContext* context) {
  // The records are counted, not shown (as when their file was opened).
  Json::Value shown = document;
  // Works on the copy only; three records are logged as "3 records" while the document that is
  // sent keeps them.
  if (shown.isObject() && shown["data"].isArray())
    shown["data"] = std::to_string(shown["data"].size()) + " records";
  STATS_LOG(kel::kLogTrace) << "[数据统计]--准备上报，内容：" << MaskDocumentForLog(shown);
  return SendDocument(document, &StatsThread::on_upload_callback_biz, context);
}

template <class Handler>
bool StatsThread::SendDocument(const Json::Value& document,
                               Handler handler,
                               StatsUploadContext* context) {
  // Releases the context of a request that does not go: the file stays on disk.
  auto release = [context] {
    // The handle has to be closed here, or its exclusive share mode would keep later passes from
    // opening the file. The lambda returns false so that each early exit can release and report
    // failure in one statement.
    if (context) {
      CloseHandle(context->file);
      delete context;
    }
    return false;
  };
  IKelServerConfig* server = ServerConfig();
  std::string url = server ? TextOrEmpty(server->GetStatisticsUploadUrl()) : std::string();
  if (url.empty() && server)
    url = TextOrEmpty(server->GetStatisticsDefaultUploadUrl());
  if (url.empty()) {
    STATS_LOG(kel::kLogWarning) << "[数据统计]--no upload address: nothing sent";
    return release();
  }
  // Checked before the credentials are put together, so no header is ever built for an address
  // that is refused.
  if (!IsLogonHeaderAllowed(url.c_str())) {
    STATS_LOG(kel::kLogWarning) << "[数据统计]--the server settings do not name "
                                << UrlForLog(url.c_str(), true) << ": nothing sent";
    return release();
  }
  const std::string appKey = AppKeyToSend();
  std::string secretKey =
      secretKey_.empty() && server ? TextOrEmpty(server->GetStatisticsSecretKey()) : secretKey_;
  if (appKey.empty() || secretKey.empty()) {
    STATS_LOG(kel::kLogWarning) << "[数据统计]--no application or secret key: nothing sent";
    WipeSecret(&secretKey[0], secretKey.size());
    return release();
  }
  CHttpRequest http;
  if (!http.request) {
    WipeSecret(&secretKey[0], secretKey.size());
    return release();
  }
  // Basic authentication joins the two with a colon and encodes the result: "a" and "b" give
  // "a:b", sent as "YTpi". A line break inside the value would split the header, hence the flag.
  std::string credentials = appKey + ":" + secretKey;
  std::string header =
      "Authorization: Basic " +
      Base64EncodeToString(reinterpret_cast<const uint8_t*>(credentials.data()),
                           static_cast<int>(credentials.size()), kBase64NoLineBreaks);
  http.request->AddHeader(header.c_str(), kHttpHeaderFlag);
  // Overwrites the local copies once the header is handed over. An exit added between building
  // these strings and this point would have to wipe them too.
  WipeSecret(&header[0], header.size());
  WipeSecret(&credentials[0], credentials.size());
  WipeSecret(&secretKey[0], secretKey.size());

  Json::FastWriter writer;
  const std::string text = writer.write(document);
  const std::string body =
      "data=" + Base64EncodeToString(reinterpret_cast<const uint8_t*>(text.data()),
                                     static_cast<int>(text.size()), kBase64NoLineBreaks);
  http.request->SetBody(body.data(), body.size());
  http.request->SetContentType("application/x-www-form-urlencoded");
  // The request goes back to the service after the call; the handler runs once, with
  // the final answer.
  http.SetCallback(this, handler, true, true);
  http.context = context;
  // Counted and flagged before Send, because the answer arrives on another thread and may be
  // handled before Send returns. Done afterwards, the flag could be set when its answer had
  // already cleared it, and no further pass would start.
  requestsOut_.fetch_add(1);
  if (context)
    requestInFlight_.store(true);
  if (http.Send(url.c_str(), kHttpPost))
    return true;
  if (context)
    requestInFlight_.store(false);
  // Takes back the count for a request that was refused, or the destructor and WaitUntilSettled
  // would wait for an answer that does not come.
  FinishRequest();
  return release();
}

void StatsThread::FinishRequest() {
  // Notifying under the lock keeps the destructor's wait from returning, and the condition
  // variable from being destroyed, until notify_all is done.
  std::lock_guard<std::mutex> lock(settleLock_);
  requestsOut_.fetch_sub(1);
  settled_.notify_all();
}

// --- Answers (the HTTP completion thread) ---

void StatsThread::on_upload_callback_biz(KelHttpResult* result) {
  auto* context = result ? static_cast<StatsUploadContext*>(result->context) : nullptr;
  if (!context) {
    FinishRequest();  // a single record: the answer is not acted on
    return;
  }
  CloseHandle(context->file);
  // Copied because the path is needed after the context is deleted.
  const std::wstring path = context->path;
  delete context;
  std::string message;
  // Ending the pass is the default; only a file that was really deleted moves it on to the next
  // one.
  UINT next = kStatsClearPending;
  switch (ReadServiceAnswer(result, &message)) {
    case StatsAnswer::kTransportError:
    case StatsAnswer::kNotJson:
      break;  // the file stays for a later pass
    case StatsAnswer::kRejected:
      STATS_LOG(kel::kLogWarning) << "[数据统计]--文件上传失败, 失败原因：" << message << "。";
      [[fallthrough]];
    case StatsAnswer::kAccepted:
      if (DeleteFileW(path.c_str())) {
        next = kStatsUploadNext;
      } else {
        const DWORD error = GetLastError();
        STATS_LOG(kel::kLogWarning)
            .Format(L"[数据统计]--删除文件失败, 文件路径：%ls，错误码：%d。", path.c_str(),
                    static_cast<int>(error));
      }
      break;
  }
  // Cleared before the next step is posted: upload_next returns at once while the flag is set, and
  // the pass would then stand still with passRunning_ true.
  requestInFlight_.store(false);
  PostToWorker(GetThreadId(), next);
  // Has to stay last. Once the count reaches 0 the destructor may go on, so no member may be
  // touched after this call.
  FinishRequest();
}

void StatsThread::on_register_callback_biz(KelHttpResult* result) {
  std::string message;
  switch (ReadServiceAnswer(result, &message)) {
    case StatsAnswer::kTransportError:
      // Ends a running pass but leaves the timer alone, so the next tick tries the files again.
      PostToWorker(GetThreadId(), kStatsClearPending);
      STATS_LOG(kel::kLogTrace) << "[数据统计]--诸葛IO平台认证请求失败。";
      break;
    case StatsAnswer::kNotJson:
      PostToWorker(GetThreadId(), kStatsClearPending);
      STATS_LOG(kel::kLogTrace) << "[数据统计]--诸葛IO平台认证请求,返回Json解析失败。";
      break;
    case StatsAnswer::kRejected:
      STATS_LOG(kel::kLogWarning) << "[数据统计]--诸葛IO平台认证失败, 失败原因：" << message
                                  << "。";
      PostToWorker(GetThreadId(), kStatsClearPending);
      // Only a refusal stops the timed passes, until the next login starts the timer again. A
      // posted kStatsUploadPass still works meanwhile.
      PostToWorker(GetThreadId(), kStatsStopTimer);
      break;
    case StatsAnswer::kAccepted:
      break;
  }
  FinishRequest();
}

// --- Tests' hand-shake ---

bool StatsThread::WaitUntilSettled(unsigned timeoutMs) {
  // One deadline for all rounds of the loop, so repeated rounds do not extend the time-out.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock<std::mutex> lock(settleLock_);
  for (;;) {
    if (!settled_.wait_until(lock, deadline, [this] { return requestsOut_.load() == 0; }))
      return false;
    const DWORD id = GetThreadId();
    if (id == 0 || stopped_)
      return false;
    // An answer handler posts its follow-up step before it lowers the count waited for above, so
    // this numbered message queues behind that step.
    const uint64_t asked = ++settleAsked_;
    // The worker needs settleLock_ to answer, and so do the answer handlers.
    lock.unlock();
    const bool posted = PostThreadMessageW(id, kStatsSettle, static_cast<WPARAM>(asked), 0);
    lock.lock();
    if (!posted)
      return false;
    if (!settled_.wait_until(lock, deadline, [&] { return settleDone_ >= asked || stopped_; }) ||
        stopped_)
      return false;
    // Otherwise another round is needed. After a posted login, for instance, the first round sees
    // the login handled but the identify just sent, so the count is 1 and the loop waits for its
    // answer.
    if (!passBusy_ && requestsOut_.load() == 0)
      return true;
  }
}
