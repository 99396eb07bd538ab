// One request through the host's HTTP service (service 2), and the callback
// that turns its completion into a call of a member function.
//
// Typical use, on any one thread:
//   CHttpRequest http;                       // takes a request from the service
//   AddLogonHeader(http);                    // first header; sent with or without it
//   http.request->SetContentType("text/json");  // when `request` is not null
//   http.SetCallback(&biz, &Biz::OnAnswer, true, false);
//   http.Send(url, kHttpPost);               // the service owns request and callback now
//
// CHttpCallback<T>::OnResponse runs on the HTTP service's completion thread; the
// handler copies what it needs from the result (which lives only during the
// call) and posts further work to a host queue.
//
// The logon header is a credential: nothing here logs or keeps a copy of it.
#pragma once

#include <type_traits>

#include "http/IKelHttpService.h"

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
  // Hands a request that was never sent back to the service, and deletes a callback
  // that was never sent. After Send both belong to the service.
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

  // Sends with `callback` and `context` (method: KelHttpMethod). Nothing happens
  // without a request. Answers the service's answer (false: not sent; the service
  // deleted the callback).
  bool Send(const char* url, int method);

  IKelHttpRequest* request = nullptr;
  IKelHttpCallback* callback = nullptr;
  void* context = nullptr;
  bool detached = false;
};

// Adds the current logon header line from the host's "logonV2" publisher as the
// request's header. Answers false, adding nothing, when there is no publisher,
// no logged-on user (empty line) or no request.
bool AddLogonHeader(CHttpRequest& http);
