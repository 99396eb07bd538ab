// StatsThread: the statistics plug-in's worker. One thread with a Windows-style message
// loop receives what the publishers post, appends event records to a per-login cache
// file below the user data folder, identifies the user to the analytics service at
// login and uploads every cache file it finds, one request at a time, deleting a file
// once the service has answered for it.
//
// Threads:
//  - The worker thread (started by the constructor) owns the cache file, the pending
//    list, the upload timer, the keys and the user members; only it touches them.
//  - Any thread may call GetThreadId, format_user_action and the static readers. The
//    formatters read the four login facts (carrier type, network address, local-cache
//    flag, client version) under the one lock that the worker takes to change them,
//    held for the copy only.
//  - The HTTP answer handlers run on the host's HTTP completion thread; they only close
//    handles, delete files, log and post thread messages to the worker.
//
// Posting (the publishers' side): read GetThreadId(); when it is 0 the thread does not
// run and the call is dropped. Otherwise allocate the payload with `new`, post it with
// PostThreadMessageW(id, message, (WPARAM)payload, 0), and delete it yourself when the
// post fails. From an accepted post on the payload belongs to the worker, which deletes
// it after handling, and also when the message is still queued as the thread ends.
//
// Guarantees:
//  - Messages are handled one at a time in posting order; records of one posting
//    thread land in the cache file in its call order.
//  - One upload request is in flight per pass; the next file goes only after the
//    previous answer. A pass asked for while one runs is ignored.
//  - A file goes as a JSON array of exactly its records. Return code 0 or 1 (any code)
//    deletes it; a transport error or an answer that is not a JSON object keeps it and
//    ends the pass; an empty file is deleted without a request; a file whose size
//    cannot be read is kept.
//  - The Basic header (application key and secret key) is built at send time, goes
//    only where IsLogonHeaderAllowed (toolkit/LogonHeaderRule.h) allows, and is never
//    stored or logged. Where it may not go nothing is sent and the file stays.
//  - Logged documents show "ak" as its first 4 characters and "…".
//  - Nothing outside the statistics folder is created, written or deleted.
#pragma once

#include <json/json.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "win32/WinTypes.h"

namespace kel {
class KelString;
}
struct KelHttpResult;
class IKelConfigData;
class IKelServerConfig;

// The worker's thread messages (WM_USER + 1 to + 7) and what wParam carries. Every
// payload is allocated by the sender with `new` and deleted by the worker.
enum StatsThreadMessage : UINT {
  kStatsSetNetworkAddress = 1025,  // kel::KelString*: the client's network address
  kStatsAppendRecord = 1026,       // kel::KelString*: a formatted record (may be empty)
  kStatsLogin = 1027,              // StatsLogin*: account and user id (UTF-8)
  kStatsUploadPass = 1028,         // none: collect the cache files and upload them
  kStatsUploadNext = 1029,         // none: upload the next pending file
  kStatsClearPending = 1030,       // none: end the pass (clear the pending list)
  kStatsUploadNow = 1031,          // kel::KelString*: one record to upload at once
};

// Payload of kStatsLogin: {account, user id}, both UTF-8.
using StatsLogin = std::pair<std::string, std::string>;

// What a settings document (Base64 of XML) carries: the text of each element that is
// present (an element without text gives the empty text).
struct StatsSettings {
  bool hasAppKey = false;
  std::string appKey;
  bool hasSecretKey = false;
  std::string secretKey;
  bool hasSdk = false;
  std::string sdk;
  bool hasDebug = false;
  std::string debug;  // read, not used: the marker file decides the debug flag
};

// How the analytics service answered one request.
enum class StatsAnswer {
  kTransportError,  // no answer reached us, or it carried no body
  kNotJson,         // the body is not a JSON object
  kAccepted,        // "return_code" 0
  kRejected,        // "return_code" non-zero (message: "return_message")
};

// A cache file handed with the request that decides over it: the worker allocates it,
// the answer handler (or the sender, when nothing was sent) closes the handle and
// deletes it. The path stays usable for the handler's own steps.
struct StatsUploadContext {
  HANDLE file = nullptr;
  std::wstring path;
};

class StatsThread {
 public:
  // The process's one object: created on the first call (the plug-in calls this when
  // it loads) and destroyed when the library is unloaded.
  static StatsThread& Instance();

  // Starts the worker thread and waits until it has published its thread id (or has
  // failed to start: the id stays 0 and every post is dropped). Call on any thread
  // after the host runtime is up.
  StatsThread();
  // Ends the worker (posts WM_QUIT to it and waits for it): the open cache file is
  // flushed and closed, the timer killed, queued payloads deleted, the id set to 0.
  // Not on the worker thread.
  ~StatsThread();
  StatsThread(const StatsThread&) = delete;
  StatsThread& operator=(const StatsThread&) = delete;

  // The worker's thread id; 0 while its loop does not run. Any thread.
  DWORD GetThreadId() const { return threadId_.load(std::memory_order_acquire); }

  // Formats one event record (wide text ending in ","), stamped with the current time.
  // Any thread. With custom parameters (JSON members without braces): form B when they
  // parse as the members of an object and are not empty, else form A (and one log line
  // when they did not parse). With a custom pair: form C when key and value are both
  // non-empty, else the empty text (no record).
  std::wstring format_user_action(int module, int page, int action, const wchar_t* params);
  std::wstring format_user_action(int module,
                                  int page,
                                  int action,
                                  const wchar_t* key,
                                  const wchar_t* value);

  // Waits (up to `timeoutMs` of real time, as a guard only) until the worker has
  // handled everything posted before this call and no upload request of a pass is in
  // flight. False on time-out or when the thread does not run. Not on the worker.
  bool WaitUntilSettled(unsigned timeoutMs = 30000);

  // --- Readers and formatters, usable without a thread (any thread) ---

  // "P%02d%03d%05d" of module, page and action (wider values are not cut).
  static std::wstring MakeEventId(int module, int page, int action);
  // JSON string content (without the surrounding quotes) of UTF-16 text: the bytes of
  // text without quotes, backslashes and control characters stay as they are.
  static std::wstring EscapeJsonText(const std::wstring& text);
  // Reads a settings document (Base64 of XML). False, `out` untouched, for a null or
  // empty text, text that decodes to nothing or XML that does not parse.
  static bool ReadSettingsDocument(const char* base64Text, StatsSettings& out);
  // Reads a cache file's bytes as the array of its records ("[" + text without its last
  // character + "]"). False for an empty text and text that is not such an array.
  static bool ReadCacheFileText(const std::string& text, Json::Value& records);
  // Classifies an answer of the service; `message` gets "return_message" when rejected.
  static StatsAnswer ReadServiceAnswer(const KelHttpResult* result, std::string* message);
  // The cache file name "<account>_<client text>_<seconds>" (both texts UTF-8), with "/",
  // "\", ":" and control characters made "_". Empty (refused) when either text is "."
  // or "..".
  static std::wstring MakeCacheFileName(const std::string& account,
                                        const std::string& clientText,
                                        int64_t seconds);
  // The document text as it may be logged: "ak" cut to its first 4 characters and "…".
  static std::string MaskDocumentForLog(const Json::Value& document);

  // --- HTTP answer handlers (the host's HTTP completion thread) ---

  // Answer to a file upload (context: StatsUploadContext*, owned and released here) or
  // a single-record upload (no context, nothing done).
  void on_upload_callback_biz(KelHttpResult* result);
  // Answer to the identify request.
  void on_register_callback_biz(KelHttpResult* result);

 private:
  friend struct StatsThreadEntry;  // the thread's entry and the timer procedure

  // Worker thread.
  void Run();
  void HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  void SetNetworkAddress(const std::wstring& address);
  void AppendRecord(const std::wstring& record);
  void Login(const StatsLogin& login);
  void SetUser(const std::string& account, const std::string& userId);
  void LoadServerSettings();
  void RegisterUser();
  void CollectClientInfo();
  bool init_user_file();
  void CloseCacheFile();
  void RestartTimer(unsigned periodMs);
  void KillUploadTimer();
  void OnTimer();
  void CollectPendingFiles();
  bool NextPendingFile(HANDLE& file, std::wstring& path);
  void upload_next();
  void EndPass();
  void delete_stat_file(HANDLE file, const std::wstring& path);
  void UploadRecordNow(const std::wstring& record);
  // Sends a document to the upload address; false when nothing was sent (the context,
  // if any, is then released here: the file closed and left on disk).
  bool upload_http(const Json::Value& document, StatsUploadContext* context);
  // Steps shared by the identify and the uploads: header, body, callback, send.
  template <class Handler>
  bool SendDocument(const Json::Value& document, Handler handler, StatsUploadContext* context);
  Json::Value MakeDocument(const std::string& ts, const Json::Value& data);
  // The application key that is sent: the settings' one, else the host's default.
  std::string AppKeyToSend();
  IKelServerConfig* ServerConfig();
  bool MarkerFileExists() const;
  // An answer was handled (or a request was not sent after all): one fewer out.
  void FinishRequest();

  // Published to every thread.
  std::atomic<DWORD> threadId_{0};
  HANDLE thread_ = nullptr;

  // The login facts the formatters read; guarded by factsLock_.
  struct LoginFacts {
    int carrierType = 0;  // 0 none, 1 to 3 a known carrier
    std::string networkAddress;
    bool localCache = false;
    std::string clientVersion;
  };
  LoginFacts CopyFacts();
  std::mutex factsLock_;
  LoginFacts facts_;

  // Worker only.
  uintptr_t timerId_ = 0;
  std::string clientText_;
  std::string osName_;
  std::string channel_;
  std::string account_;
  std::string clientId_;
  HANDLE cacheFile_ = nullptr;
  std::wstring cacheFilePath_;
  std::vector<std::wstring> pending_;
  bool passRunning_ = false;
  std::string appKey_;
  std::string secretKey_;
  std::string sdk_;
  int debug_ = 0;
  IKelConfigData* configData_ = nullptr;

  // Set by the worker when a pass's request goes out, cleared by its answer handler.
  std::atomic<bool> requestInFlight_{false};
  // Requests sent and not yet answered (identify, files, single records).
  std::atomic<int> requestsOut_{0};

  // The start, the end and WaitUntilSettled's hand-shake with the worker; also
  // signalled when an answer was handled.
  std::mutex settleLock_;
  std::condition_variable settled_;
  bool started_ = false;  // the worker published its id (or could not start)
  bool stopped_ = false;  // the worker's loop ended
  uint64_t settleAsked_ = 0;
  uint64_t settleDone_ = 0;
  bool passBusy_ = false;  // a pass ran when the worker answered settleDone_
};
