// Helpers for tests that run pages in the browser host over headless Chromium: pages
// served by a loopback server, and a script's value asked of a page and waited for.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

// OpenSSL (under the loopback server) names a type UI, the browser interfaces a
// namespace: the OpenSSL one is renamed for the includer, which never uses it.
#define UI kel_openssl_UI
#include "platform/loopback/LoopbackHttpServer.h"
#undef UI

#include "platform/host/control/HostControl.h"
#include "webhost/Webhost.h"

namespace webhost_test {

// An HTML answer (UTF-8).
inline kelstub::HttpScriptedAnswer Html(const std::string& body) {
  kelstub::HttpScriptedAnswer answer;
  answer.body = body;
  answer.contentType = "text/html; charset=utf-8";
  return answer;
}

// Asks for the value of `script` through `ask` (a GetJSValue, run on queue 1 with the
// question) and waits up to `wait` for the answer on queue 1. False on time-out (*value
// then untouched); the answer's record is then left to a late answer (never freed).
inline bool AskJsValue(const std::wstring& script,
                       const std::function<void(UI::CEF_GET_JS_ARGS* args)>& ask,
                       std::chrono::milliseconds wait,
                       std::wstring* value) {
  struct Answer {
    std::mutex mutex;
    std::condition_variable done;
    bool answered = false;
    std::wstring value;
  };
  auto* answer = new Answer;
  UI::CEF_GET_JS_ARGS args;
  args.script = script.c_str();
  args.callback = [](const wchar_t* text, void* context) {
    auto* into = static_cast<Answer*>(context);
    std::lock_guard<std::mutex> lock(into->mutex);
    into->answered = true;
    into->value = text ? text : L"";
    into->done.notify_all();
  };
  args.context = answer;
  kelhost::RunOnQueue(1, [&] { ask(&args); });
  {
    std::unique_lock<std::mutex> lock(answer->mutex);
    if (!answer->done.wait_for(lock, wait, [&] { return answer->answered; }))
      return false;
    *value = answer->value;
  }
  delete answer;
  return true;
}

}  // namespace webhost_test
