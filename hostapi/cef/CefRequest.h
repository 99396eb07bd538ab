// A request of the embedded browser: its URL, method and header lines. The browser host
// (webhost/Webhost.h) hands one to a browser's header hook for each request the page
// sends, and a page can be loaded with a prepared one (UI::ICefClient::LoadRequest).
//
// Threads: a request is used by one thread at a time (the header hook runs on queue 1,
// the UI thread). Ownership: reference-counted (cef/CefBase.h); a hook that keeps the
// request beyond its call holds a CefRefPtr to it.
#pragma once

#include <map>

#include "cef/CefBase.h"
#include "kel_export.h"

class KEL_IFACE CefRequest : public CefBaseRefCounted {
 public:
  // Header name to value; a name may occur more than once, and every occurrence is sent.
  typedef std::multimap<CefString, CefString> HeaderMap;

  // A new empty request (method "GET", no URL, no header).
  static CefRefPtr<CefRequest> Create();

  virtual CefString GetURL() = 0;
  virtual void SetURL(const CefString& url) = 0;
  virtual CefString GetMethod() = 0;
  virtual void SetMethod(const CefString& method) = 0;
  // Copies the header lines into `headers` (replacing what it held).
  virtual void GetHeaderMap(HeaderMap& headers) = 0;
  // Replaces every header line by those of `headers`.
  virtual void SetHeaderMap(const HeaderMap& headers) = 0;

 protected:
  ~CefRequest() override;
};

namespace UI {
// The request type of the browser host's interfaces.
typedef ::CefRequest ICefRequest;
}  // namespace UI

// Makes a new empty request (as CefRequest::Create) and hands the caller one reference
// in *request (give it back with Release). Null `request` answers false.
KEL_HOST_API bool CreateCefRequest(UI::ICefRequest** request);
