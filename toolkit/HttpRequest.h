// One request through the host's HTTP service (service 2), and the callback
// that turns its completion into a call of a member function.
//
// Typical use, on any one thread:
//   CHttpRequest http;                       // takes a request from the service
//   AddLogonHeader(http);                    // held for Send; sent with or without it
//   http.request->SetContentType("text/json");  // when `request` is not null
//   http.SetCallback(&biz, &Biz::OnAnswer, true, false);
//   if (!http.Send(url, kHttpPost)) ...      // refused: no handler will run
//
// Ownership: after a Send that answered true, the request and the callback
// belong to the HTTP service (the callback releases the request when
// freeResponse is set). After a refused Send the wrapper has handed the request
// back to the service itself and the service deleted the callback: nothing is
// left allocated and the handler never runs, so a caller waiting for its answer
// must go on at once.
//
// CHttpCallback<T>::OnResponse runs on the HTTP service's completion thread; the
// handler copies what it needs from the result (which lives only during the
// call) and posts further work to a host queue.
//
// The logon header is a credential: it goes only where IsLogonHeaderAllowed
// (toolkit/LogonHeaderRule.h) lets it, and nothing here logs it or keeps a copy
// beyond the Send.
#pragma once

#include <type_traits>

#include "http/IKelHttpService.h"
#include "toolkit/LogonHeaderRule.h"

// The HTTP service of the host (service 2), or null when any step of the
// lookup (framework, first-generation interface, service registry, service) fails.
IKelHttpService* GetKelHttpService();

// Completion callback bound to a member function of `owner` (a process singleton
// that outlives the request). `Handler` is a pointer to a member function taking
// KelHttpResult*; its result is ignored.
template <class T, class Handler = void (T::*)(KelHttpResult*)>
class CHttpCallback : public IKelHttpCallback {
  static_assert(std::is_member_function_pointer<Handler>::value,
                "the handler is a member function taking KelHttpResult*");

 public:
  CHttpCallback() = default;
  CHttpCallback(T* owner_, Handler handler_, bool freeResponse_, bool onlyWhenDone_)
      : owner(owner_),
        handler(handler_),
        freeResponse(freeResponse_),
        onlyWhenDone(onlyWhenDone_) {}

  // Completion thread. Calls the handler (for every result, or with onlyWhenDone
  // only for completed ones; a null result always reaches it), then hands the
  // request back to the service when freeResponse is set. Always answers true.
  bool OnResponse(KelHttpResult* result) override {
    if (!onlyWhenDone || !result || result->state == kHttpStateCompleted) {
      if (owner && handler)
        (owner->*handler)(result);
    }
    if (freeResponse && result && result->request) {
      if (IKelHttpService* service = GetKelHttpService())
        service->ReleaseRequest(result->request);
    }
    return true;
  }

  ~CHttpCallback() override = default;

  T* owner = nullptr;
  Handler handler = nullptr;
  bool freeResponse = false;
  bool onlyWhenDone = false;
};

// Holds one request of the host's HTTP service; used as a local variable on one thread.
class CHttpRequest {
 public:
  // Takes a new request from the HTTP service; `request` stays null when there is none.
  CHttpRequest();
  // Hands a request that was never sent back to the service, deletes a callback
  // that was never sent, and wipes a logon header still held. After an accepted
  // Send the request and the callback belong to the service.
  ~CHttpRequest();
  CHttpRequest(const CHttpRequest&) = delete;
  CHttpRequest& operator=(const CHttpRequest&) = delete;

  // Replaces the callback (an earlier one is deleted) with one that calls `handler`
  // on `owner`.
  template <class T, class Handler>
  void SetCallback(T* owner, Handler handler, bool freeResponse, bool onlyWhenDone) {
    delete callback;
    callback = new CHttpCallback<T, Handler>(owner, handler, freeResponse, onlyWhenDone);
  }

  // Sends with `callback` and `context` (method: KelHttpMethod). A logon header
  // held by AddLogonHeader is added first when IsLogonHeaderAllowed(url), else
  // the request goes without it and a warning is logged; the held copy is wiped
  // either way. Answers true when the service accepted the request (`detached`
  // is set; the handler will run once). Answers false when nothing was sent:
  // without a request (the callback stays with the wrapper), or when the
  // service refused it (the service deleted the callback, the wrapper handed
  // the request back and `request` is null).
  bool Send(const char* url, int method);

  IKelHttpRequest* request = nullptr;
  IKelHttpCallback* callback = nullptr;
  void* context = nullptr;
  bool detached = false;

 private:
  friend bool AddLogonHeader(CHttpRequest& http);
  void WipeLogonHeader();

  IKelHttpService* service_ = nullptr;  // the service `request` came from
  char logonHeader_[kLogonHeaderBufferSize] = {};
};

// Takes the current logon header line from the host's "logonV2" publisher and
// holds it in the wrapper; Send adds it to the request when the URL allows it.
// Answers false, holding nothing, when there is no publisher, no logged-on
// user (empty line), a line that is not one clean header line (CR, LF or
// another control character; logged without the line) or no request.
bool AddLogonHeader(CHttpRequest& http);
