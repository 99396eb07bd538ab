// The shared CEF types: the string's conversions and the request object.
#include <atomic>
#include <vector>

#include "cef/CefBase.h"
#include "cef/CefRequest.h"
#include "toolkit/TextConv.h"
#include "win32/WinText.h"

namespace {

// Copies unit by unit and decodes nothing, so the result has as many units as the input, embedded
// nulls included.
std::u16string FromWide(const std::wstring& wide) {
  std::u16string units;
  units.reserve(wide.size());
  for (wchar_t unit : wide)
    units.push_back(static_cast<char16_t>(unit));
  return units;
}

std::wstring ToWide(const std::u16string& units) {
  return std::wstring(units.begin(), units.end());
}

// The count starts at 0, so whoever makes a Request must take the first reference before handing
// it on; the Release that drops the last one deletes the object.
class Request : public CefRequest {
 public:
  void AddRef() const override { count_.fetch_add(1, std::memory_order_relaxed); }
  bool Release() const override {
    // fetch_sub answers the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes what other threads wrote before their own Release visible to
    // the delete.
    if (count_.fetch_sub(1, std::memory_order_acq_rel) != 1)
      return false;
    delete this;
    return true;
  }
  bool HasOneRef() const override { return count_.load(std::memory_order_acquire) == 1; }

  CefString GetURL() override { return url_; }
  void SetURL(const CefString& url) override { url_ = url; }
  CefString GetMethod() override { return method_; }
  void SetMethod(const CefString& method) override { method_ = method; }
  void GetHeaderMap(HeaderMap& headers) override { headers = headers_; }
  void SetHeaderMap(const HeaderMap& headers) override { headers_ = headers; }

 private:
  mutable std::atomic<int> count_{0};
  CefString url_;
  CefString method_ = "GET";
  HeaderMap headers_;
};

}  // namespace

CefBaseRefCounted::~CefBaseRefCounted() = default;
CefRequest::~CefRequest() = default;

// A null pointer becomes an empty string here, because building a std::string from null is
// undefined.
CefString::CefString(const char* utf8) : CefString(utf8 ? std::string(utf8) : std::string()) {}
CefString::CefString(const std::string& utf8)
    : units_(FromWide(CodePageToWide(CP_UTF8, utf8.data(), utf8.size()))) {}
CefString::CefString(const wchar_t* wide) : CefString(wide ? std::wstring(wide) : std::wstring()) {}
CefString::CefString(const std::wstring& wide) : units_(FromWide(wide)) {}
CefString::CefString(const char16_t* utf16) : units_(utf16 ? utf16 : u"") {}
CefString::CefString(const std::u16string& utf16) : units_(utf16) {}

std::string CefString::ToString() const {
  std::wstring wide = ToWide(units_);
  return WideToCodePage(CP_UTF8, wide.data(), wide.size());
}

std::wstring CefString::ToWString() const {
  return ToWide(units_);
}

CefRefPtr<CefRequest> CefRequest::Create() {
  return CefRefPtr<CefRequest>(new Request());
}

bool CreateCefRequest(UI::ICefRequest** request) {
  if (!request)
    return false;
  CefRequest* made = new Request();
  // The caller gets a bare pointer, so no CefRefPtr counts for it: the reference added here is the
  // caller's, who gives it back with one Release.
  made->AddRef();
  *request = made;
  return true;
}
