// A host with a manual clock, a scripted analytics service on loopback and one
// statistics worker, for the worker's tests.
#pragma once

#include <gtest/gtest.h>
#include <json/json.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "StatsThread.h"
#include "basekit/KelString.h"
#include "platform/host/control/HostControl.h"
#include "platform/loopback/LoopbackHttpServer.h"
#include "platform/testkit/HostFixture.h"
#include "toolkit/AutoBuffer.h"
#include "toolkit/Base64.h"
#include "toolkit/TextConv.h"
#include "toolkit/UserPath.h"
#include "win32/WinUser.h"

namespace statstest {

// Both the address given to the host and the scripted answers use this path, so a request to
// another path would not meet the answer a test set.
constexpr const char* kUploadPath = "/open/v1/event_statis_srv/upload_event";
// Dummy deployment values of the tests (the host's own defaults are not used here).
constexpr const char* kAppKey = "0123456789abcdef0123456789abcdef";
constexpr const char* kSecretKey = "fedcba9876543210fedcba9876543210";

// One request the service received, decoded.
struct Upload {
  kelstub::HttpRecordedRequest request;
  // A null document does not drop the request, so a test can still look at its headers and raw
  // body.
  Json::Value document;  // null when the body was no "data=" Base64 JSON text
};

// On a parse error a fresh null value is returned, not the partly filled one, so isObject() or
// isArray() is enough to tell a failure.
inline Json::Value ParseJson(const std::string& text) {
  Json::Value value;
  Json::CharReaderBuilder builder;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  if (!reader->parse(text.data(), text.data() + text.size(), &value, &errors))
    return Json::Value();
  return value;
}

// Line breaks are turned off because the result is compared with a header value, which is one
// line.
inline std::string Base64(const std::string& text) {
  return Base64EncodeToString(reinterpret_cast<const uint8_t*>(text.data()),
                              static_cast<int>(text.size()), kBase64NoLineBreaks);
}

class StatsThreadTest : public kelhost::HostFixture {
 protected:
  void SetUp() override {
    HostFixture::SetUp();
    // A fatal failure in the base SetUp only leaves that function, so it is checked here before a
    // server is built on a half-made host.
    if (HasFatalFailure())
      return;
    server_ = std::make_unique<kelstub::LoopbackHttpServer>();
    ASSERT_TRUE(server_->IsListening());
    kelhost::SetServerSetting("statisticsUploadUrl", server_->Url(kUploadPath));
    kelhost::SetServerSetting("statisticsAppKey", kAppKey);
    kelhost::SetServerSetting("statisticsSecretKey", kSecretKey);
    kelhost::SetClientSetting("clientText", "PC");
    kelhost::SetClientSetting("clientVersion", "6.2.0.1");
    AnswerWith(0);
  }

  void TearDown() override {
    // The worker goes first because it still uses the service and the host while it ends. A test
    // may already have reset it, and a second reset does nothing.
    worker_.reset();
    server_.reset();
    HostFixture::TearDown();
  }

  // The worker, started on first use.
  StatsThread& Worker() {
    // Starting late lets a test change settings or write files before the worker exists. The first
    // post also starts it, since the posting helpers call Worker().
    if (!worker_)
      worker_ = std::make_unique<StatsThread>();
    return *worker_;
  }

  // The message is put into the JSON text without escaping, so it must hold no quote or backslash.
  // AnswerWith(0) gives {"return_code":0,"return_message":""}.
  void AnswerWith(int returnCode, const std::string& message = std::string()) {
    kelstub::HttpScriptedAnswer answer;
    answer.body = "{\"return_code\":" + std::to_string(returnCode) + ",\"return_message\":\"" +
                  message + "\"}";
    answer.contentType = "application/json";
    server_->Answer(kUploadPath, answer);
  }
  // The body is sent as given, which is how tests answer with pages that are not JSON or with an
  // error status.
  void AnswerRaw(int status, const std::string& body) {
    kelstub::HttpScriptedAnswer answer;
    answer.status = status;
    answer.body = body;
    server_->Answer(kUploadPath, answer);
  }

  // Posts as a publisher does: the payload is the worker's once the post is accepted.
  bool PostText(UINT message, const std::wstring& text) {
    auto* payload = new kel::KelString(text);
    if (PostThreadMessageW(Worker().GetThreadId(), message, reinterpret_cast<WPARAM>(payload), 0))
      return true;
    // A refused post leaves the payload with the caller, so it is freed here; after an accepted
    // post, touching it would race with the worker.
    delete payload;
    return false;
  }
  bool PostPlain(UINT message) {
    return PostThreadMessageW(Worker().GetThreadId(), message, 0, 0) != FALSE;
  }
  void Record(const std::wstring& record) { ASSERT_TRUE(PostText(kStatsAppendRecord, record)); }
  // Returns only after the worker has settled, so the identify request started by the login is
  // already in Uploads() when the server runs.
  void Login(const std::string& account, const std::string& userId) {
    auto* payload = new StatsLogin(account, userId);
    if (!PostThreadMessageW(Worker().GetThreadId(), kStatsLogin, reinterpret_cast<WPARAM>(payload),
                            0)) {
      delete payload;
      FAIL() << "login not posted";
    }
    ASSERT_TRUE(Worker().WaitUntilSettled());
  }
  void Settle() { ASSERT_TRUE(Worker().WaitUntilSettled()); }
  // When this returns, the whole pass is over, so request counts and remaining files can be
  // checked directly. With a held answer, post kStatsUploadPass instead, as this would wait for
  // it.
  void Pass() {
    ASSERT_TRUE(PostPlain(kStatsUploadPass));
    Settle();
  }
  // Moves the host clock (timers of the worker run on the way), then waits for the
  // requests they started.
  void Advance(uint64_t ms) {
    kelhost::AdvanceClock(ms);
    Settle();
  }

  std::wstring StatsFolder() const { return GetUserPath() + L"Misc/Metricbox/"; }
  std::filesystem::path StatsFolderPath() const {
    return std::filesystem::path(WideToUtf8(StatsFolder().c_str()));
  }
  // The names of the files in the statistics folder, sorted.
  std::vector<std::string> CacheFiles() const {
    std::vector<std::string> names;
    std::error_code ec;
    // The error code overload makes a missing folder an empty list instead of an exception, which
    // matters before the first record and after a test removes the folder.
    for (const auto& entry : std::filesystem::directory_iterator(StatsFolderPath(), ec)) {
      if (entry.is_regular_file())
        names.push_back(entry.path().filename().string());
    }
    // The file system gives no fixed order, and tests address files by index.
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string ReadFile(const std::string& name) const {
    std::string text;
    FILE* file = std::fopen((StatsFolderPath() / name).c_str(), "rb");
    // A file that cannot be opened reads as empty text, the same as an empty file, so check
    // CacheFiles() first where the difference counts.
    if (!file)
      return text;
    char buffer[4096];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      text.append(buffer, got);
    std::fclose(file);
    return text;
  }
  void WriteFile(const std::string& name, const std::string& text) const {
    // The worker may not have made the folder yet when a test plants a file.
    std::filesystem::create_directories(StatsFolderPath());
    FILE* file = std::fopen((StatsFolderPath() / name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }

  // Every request the service received, with its document decoded.
  std::vector<Upload> Uploads() const {
    std::vector<Upload> uploads;
    for (const auto& request : server_->Requests()) {
      Upload upload{request, Json::Value()};
      const std::string prefix = "data=";
      if (request.body.compare(0, prefix.size(), prefix) == 0) {
        CAutoBuffer decoded;
        if (Base64DecodeToBuffer(request.body.substr(prefix.size()), decoded)) {
          std::string text;
          decoded.ToString(text);
          upload.document = ParseJson(text);
        }
      }
      // Undecodable requests are kept too, so the index here equals the order of arrival.
      uploads.push_back(upload);
    }
    return uploads;
  }

  // The log lines of the worker since the last call.
  std::vector<std::string> WorkerLog() {
    // Taking the lines also empties the log, so tests call this once before a step to discard what
    // came earlier.
    std::vector<std::string> lines;
    for (const auto& line : kelhost::TakeLogLines())
      lines.push_back(line.text);
    return lines;
  }
  static size_t CountContaining(const std::vector<std::string>& lines, const std::string& part) {
    // Counts lines, not occurrences: a line holding the part twice counts once.
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const auto& line) {
      return line.find(part) != std::string::npos;
    }));
  }

  // The host clock counts 100 ns units, 10,000,000 to a second, and the division drops the rest:
  // 25,000,000 units give 2.
  static int64_t NowSeconds() { return kelhost::NowUnix100ns() / 10000000; }

  std::unique_ptr<kelstub::LoopbackHttpServer> server_;
  // Declared after the server so that implicit destruction, which runs in reverse order, also ends
  // the worker first.
  std::unique_ptr<StatsThread> worker_;
};

}  // namespace statstest
